#pragma once
#include <cstdint>
#include <string_view>

namespace tolvane {

/// 64-bit FNV-1a over the text's bytes, reinterpreted as a signed value (about half of all keys are
/// negative). The empty text hashes to the offset basis.
int64_t fnv1a64(std::string_view text);

}  // namespace tolvane
