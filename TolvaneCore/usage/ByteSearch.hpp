#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

#include "TolvaneCore/base/FunctionRef.hpp"

namespace tolvane {

/// The first occurrence of `needle` in `haystack` (nullptr when there is none; the haystack's start
/// for an empty needle). Candidates are found 16 or 32 bytes at a time by matching the needle's first and
/// last bytes together, which skips JSON text much faster than memmem when the needle's first byte
/// is a quote that occurs everywhere.
const char* findBytes(std::string_view haystack, std::string_view needle);

/// Calls `visit` with the offset of every three-byte sequence `"us`, `"ty` and `\u0` in the text, in
/// order, until it returns true; the result is whether one did. One pass finds where the names
/// "usage" and "type" may begin and where \u escapes of ASCII characters begin, 16 or 32 bytes at a
/// time.
bool anyNameOrEscapeStart(std::string_view text, FunctionRef<bool(size_t)> visit);

/// The value of the member whose name (`quotedKey`, quotes included: "\"usage\"") begins at offset
/// `at`, from its first byte to the end of the text, whatever JSON white space surrounds the colon;
/// none when no member of that name begins there. Found without parsing: a string value that
/// happens to equal the name followed by a colon counts as a name.
std::optional<std::string_view> memberValueAt(std::string_view text, size_t at, std::string_view quotedKey);

/// Whether the text holds a \u escape of a printable ASCII character (U+0020 to U+007F): the only way
/// a JSON text can spell a letter, digit or hyphen of a member's name or value other than as itself,
/// and so the only way a byte marker made of such characters can miss a member that is there.
bool hasEscapedPrintable(std::string_view text);

/// Whether such an escape begins at offset `at`.
bool escapedPrintableAt(std::string_view text, size_t at);

}  // namespace tolvane
