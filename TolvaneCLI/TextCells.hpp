#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::cli {

/// Display width of a text in a terminal table: every Unicode scalar above U+2E80 counts two
/// columns, every other scalar one.
size_t displayWidth(std::string_view text);

/// The text brought to `width` columns with spaces; `left` puts the text on the left. A text that is
/// already as wide or wider comes back unchanged, never cut.
std::string pad(std::string_view text, size_t width, bool left);

/// A count with the grouping separators of the user's locale (en_US grouping under the C locale).
std::string fmt(int64_t value);

/// printf-style formatting in the C locale, independent of the process locale.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tolvane::cli
