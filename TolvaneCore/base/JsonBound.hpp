#pragma once
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolvane::JsonBound {

// Parsing of documents read whole from files. A parsed tree can take many times the size of its text
// (a file of "[0,0,0,…]" about sixteen times), so the tree's memory is counted while it is built, and a
// document whose tree would outgrow `budget` of its text is given up at once, like one that is not JSON.

/// The most memory a document of `textSize` bytes may take as a tree: six times its size, plus 4 MiB so
/// that no real settings, state or login file comes near it.
size_t budget(size_t textSize);

/// The document, or a discarded value (`is_discarded()`) when the text is not JSON or outgrows the budget.
nlohmann::json parse(std::string_view text);
/// The most members one object may have in an ordered parse, whose time grows with their square (a
/// real `.claude.json` has some hundreds of projects).
inline constexpr size_t maxOrderedMembers = 20'000;

/// The same, keeping the order of object members (for files written back with their members in place);
/// an object of more than `maxOrderedMembers` members is given up too.
nlohmann::ordered_json parseOrdered(std::string_view text);

}  // namespace tolvane::JsonBound
