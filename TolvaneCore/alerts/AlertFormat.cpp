/*
 * Formats token counts, durations, quota names and project names for alert messages in Chinese
 * units, using ICU to tell whether a quota label starts with a numeric character.
 */
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>

#include "TolvaneCore/alerts/AlertEngine.hpp"
#include "TolvaneCore/alerts/AlertNumbers.hpp"
#include "TolvaneCore/base/Saturating.hpp"
#include "TolvaneCore/base/Text.hpp"

namespace tolvane::AlertEngine {

using AlertNumbers::fixed;
using Text::digits;

std::string tokens(int64_t count) {
    const double x = static_cast<double>(count);
    const double magnitude = std::fabs(x);
    if (magnitude < 1e4) return digits(count);
    // Example: 12345 gives 1.2 万 and 1500000 gives 150 万; the 亿 form keeps two decimals up to
    // 9,999,999,999, as in 1.25 亿.
    if (magnitude < 1e8) return fixed(x / 1e4, count <= 999'999 ? 1 : 0) + " 万";
    return fixed(x / 1e8, count <= 9'999'999'999 ? 2 : 0) + " 亿";
}

std::string duration(double seconds) {
    // Truncates to whole minutes. For example, 30 s shows as 1 分钟, 5400 s as 1 小时 30 分, and 3000
    // minutes as 2 天 2 小时.
    const int64_t m = saturatingTruncate(seconds / 60);
    if (m < 60) return digits(m < 1 ? 1 : m) + " 分钟";
    if (m < 360) {
        const int64_t r = m % 60;
        return digits(m / 60) + (r == 0 ? " 小时" : " 小时 " + digits(r) + " 分");
    }
    if (m < 2880) return digits(m / 60) + " 小时";
    const int64_t h = (m / 60) % 24;
    return digits(m / 1440) + (h == 0 ? " 天" : " 天 " + digits(h) + " 小时");
}

std::string quotaName(Agent agent, std::string_view label) {
    bool numeric = false;
    if (!label.empty()) {
        int32_t i = 0;
        UChar32 c;
        // Decodes only the first code point within the first 8 bytes; an ill-formed sequence gives
        // a negative c, which counts as not numeric.
        U8_NEXT(label.data(), i, static_cast<int32_t>(std::min<size_t>(label.size(), 8)), c);
        numeric = c >= 0 && u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
    }
    std::string out(displayName(agent));
    out += " 的";
    if (numeric) out += ' ';
    out += label;
    out += "额度";
    return out;
}

std::string projectName(std::string_view path) {
    const std::string_view last = Text::lastPathComponent(path);
    if (last.empty()) return "未知项目";
    return std::string(last);
}

}  // namespace tolvane::AlertEngine
