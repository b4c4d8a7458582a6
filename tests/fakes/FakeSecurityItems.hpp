#pragma once
// Where the fake `security` program keeps its items; the tests that look at an item directly use the same
// naming.
#include <filesystem>
#include <string>

namespace fake_security {

/// The file of the item (service, account) in the fake's folder: items/<hex of service>-<hex of account>.
inline std::filesystem::path itemFile(const std::filesystem::path& dir, const std::string& service,
                                      const std::string& account) {
    const auto hex = [](const std::string& text) {
        static constexpr char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned char c : text) {
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
        return out;
    };
    return dir / "items" / (hex(service) + "-" + hex(account));
}

}  // namespace fake_security
