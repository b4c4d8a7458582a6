#pragma once
#include <cstddef>
#include <string_view>

namespace tolvane {

/// The first occurrence of `needle` in `haystack` (nullptr when there is none; the haystack's start
/// for an empty needle). Candidates are found 16 or 32 bytes at a time by matching the needle's first and
/// last bytes together, which skips JSON text much faster than memmem when the needle's first byte
/// is a quote that occurs everywhere.
const char* findBytes(std::string_view haystack, std::string_view needle);

}  // namespace tolvane
