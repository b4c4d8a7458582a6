#pragma once
#include <charconv>
#include <cstdint>
#include <string>

namespace tolvane::AlertNumbers {

// Number texts of the alert rules, which never depend on the locale.

/// printf's "%.Nf".
inline std::string fixed(double v, int precision) {
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, precision);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

}  // namespace tolvane::AlertNumbers
