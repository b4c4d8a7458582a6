#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <simdjson.h>

namespace tolvane {

/// Typed lookups of one member of a parsed JSON object. They read the element in place and never
/// throw; a missing member, a mistyped one or an element that is not an object reads as none (0).
/// The views returned point into the parser's buffer: they live as long as the parsed document.
namespace Json {

/// The member when it is a non-empty string. Numbers are not converted.
std::optional<std::string_view> str(simdjson::dom::element object, std::string_view key);

/// The member when it is a number or a boolean (true = 1), cut towards zero. A double outside the
/// int64 range saturates, NaN gives 0, an unsigned value above INT64_MAX gives INT64_MAX.
/// Missing or anything else (a numeric string too) gives 0.
int64_t integer(simdjson::dom::element object, std::string_view key);

/// A token counter of a log: the member read as `integer` reads it, except that a number that is
/// negative or does not fit a signed 64-bit integer (-1000, 18446744073709551615, 1e19) gives none: no
/// tool logs such a count, so the usage that holds it cannot be trusted.
std::optional<int64_t> count(simdjson::dom::element object, std::string_view key);

/// The member when it is an object.
std::optional<simdjson::dom::object> dict(simdjson::dom::element object, std::string_view key);

/// The member when it is an object, kept as an element (for code that takes elements).
std::optional<simdjson::dom::element> objectElement(simdjson::dom::element object, std::string_view key);

/// The same lookups on an object already in hand (such as one `dict` returned).
std::optional<std::string_view> str(simdjson::dom::object object, std::string_view key);
int64_t integer(simdjson::dom::object object, std::string_view key);
std::optional<simdjson::dom::object> dict(simdjson::dom::object object, std::string_view key);

}  // namespace Json

/// The first string member named `key` anywhere in raw JSON bytes, found without parsing: the text
/// after `"key":"` (no white space allowed) up to the closing quote, escapes kept as written,
/// invalid UTF-8 replaced by U+FFFD. Bytes that end inside the value give the rest, unless they end
/// in a backslash that escapes nothing. None for empty bytes or when the member is not there.
std::optional<std::string> scrapeString(std::string_view bytes, std::string_view key);

}  // namespace tolvane
