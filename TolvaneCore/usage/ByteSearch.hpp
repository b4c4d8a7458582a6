#pragma once
#include <cstddef>
#include <string_view>

#include "TolvaneCore/base/FunctionRef.hpp"

namespace tolvane {

/// The first occurrence of `needle` in `haystack` (nullptr when there is none; the haystack's start
/// for an empty needle). Candidates are found 16 or 32 bytes at a time by matching the needle's first and
/// last bytes together, which skips JSON text much faster than memmem when the needle's first byte
/// is a quote that occurs everywhere.
const char* findBytes(std::string_view haystack, std::string_view needle);

/// The values of the members named `quotedKey` (the name with its quotes, "\"type\""), found without
/// parsing and whatever JSON white space surrounds the colon: `visit` gets the text from each value's
/// first byte to the end, until it returns true; the result is whether one did. The name is matched as
/// written: a name spelled with escapes is not found (see `hasEscapedPrintable`), and a string value
/// that happens to equal the name followed by a colon counts as a name.
bool anyMemberValue(std::string_view text, std::string_view quotedKey, FunctionRef<bool(std::string_view)> visit);

/// Whether a member named `quotedKey` has a value that begins with `valueStart` (see `anyMemberValue`).
bool hasMemberValue(std::string_view text, std::string_view quotedKey, std::string_view valueStart);

/// Whether the text holds a \u escape of a printable ASCII character (U+0020 to U+007F): the only way
/// a JSON text can spell a letter, digit or hyphen of a member's name or value other than as itself,
/// and so the only way a byte marker made of such characters can miss a member that is there.
bool hasEscapedPrintable(std::string_view text);

}  // namespace tolvane
