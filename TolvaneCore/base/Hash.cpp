#include "TolvaneCore/base/Hash.hpp"

namespace tolvane {

int64_t fnv1a64(std::string_view text) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    return static_cast<int64_t>(hash);  // two's complement reinterpretation (well defined in C++20)
}

}  // namespace tolvane
