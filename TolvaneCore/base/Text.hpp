#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

namespace Text {

/// Folds free text into one display line of at most `max` user-perceived characters (grapheme
/// clusters), followed by "…" when more of the text was left out. Leading white space is dropped,
/// every run of white space and line breaks becomes one space, and spaces and tabs are trimmed from
/// both ends. A text that folds to exactly `max` characters comes back without the ellipsis; a `max`
/// of 0 or less turns any non-empty text into "…".
std::string titleLine(std::string_view text, int max);

/// The number of user-perceived characters (grapheme clusters) of a UTF-8 text.
size_t characterCount(std::string_view text);
/// The first `n` user-perceived characters (the whole text when it has fewer).
std::string prefix(std::string_view text, size_t n);
/// The last `n` user-perceived characters (the whole text when it has fewer).
std::string suffix(std::string_view text, size_t n);

/// The integer in plain ASCII digits ("-" before a negative one), without grouping or locale.
std::string digits(int64_t value);

/// The last component of a path, as a path library gives it: trailing slashes are ignored ("a/b/" gives
/// "b"), "/" stays "/", and a path without a slash is its own last component.
std::string_view lastPathComponent(std::string_view path);

/// The text without any of the bytes in `chars` (spaces and tabs unless given) at either end.
std::string_view trim(std::string_view text, std::string_view chars = " \t");

}  // namespace Text
}  // namespace tolvane
