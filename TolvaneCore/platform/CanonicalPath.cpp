/*
 * Wraps realpath with a null buffer so the C library allocates the result, which unique_ptr then
 * frees with free.
 */
#include "TolvaneCore/platform/CanonicalPath.hpp"

#include <stdlib.h>

#include <memory>

namespace tolvane {

std::optional<std::string> canonicalPath(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

}  // namespace tolvane
