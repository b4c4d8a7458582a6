#include "TolvaneCore/base/Brand.hpp"

#include <cctype>

#include "TolvaneCore/base/BuildConfig.hpp"

namespace tolvane {

namespace Brand {

std::string website() { return build::website; }

std::string hostOf(std::string_view url) {
    const auto scheme = url.find("://");
    // Text without "://", or with nothing before it, has no scheme and is returned unchanged.
    if (scheme == std::string_view::npos || scheme == 0) return std::string(url);
    // The scheme may contain only letters, digits, '+', '-' and '.'; any other character means the
    // text is not treated as an address.
    for (char c : url.substr(0, scheme)) {
        const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
        if (!ok) return std::string(url);
    }
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    if (!rest.empty() && rest.front() == '[') {
        auto close = rest.find(']');
        // An unclosed bracket leaves an empty host, which falls back to the whole text.
        rest = close == std::string_view::npos ? std::string_view{} : rest.substr(1, close - 1);
    } else {
        rest = rest.substr(0, rest.find(':'));
    }
    if (rest.empty()) return std::string(url);
    return std::string(rest);
}

std::string websiteHost() { return hostOf(build::website); }

}  // namespace Brand

}  // namespace tolvane
