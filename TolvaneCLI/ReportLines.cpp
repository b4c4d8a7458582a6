/*
 * Formats the output lines of the reporting commands from data the callers have already loaded:
 * account rows, quota snapshots, alert reports, process counts and the rules-failure notice.
 * Columns are aligned with pad, which measures terminal width, so CJK text takes two columns per
 * character. Moments are written through ICU in the user's locale, and percentages through the
 * C-locale format helper.
 */
#include "TolvaneCLI/ReportLines.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

#include "TolvaneCLI/TextCells.hpp"
#include "TolvaneCore/alerts/AlertEngine.hpp"
#include "TolvaneCore/accounts/PlanName.hpp"
#include "TolvaneCore/base/Saturating.hpp"
#include "TolvaneCore/base/Text.hpp"
#include "TolvaneCore/base/UserLocale.hpp"

namespace tolvane::cli {

std::string accountLine(const AccountIdentity& identity) {
    // The columns are 12, 34 and 14 wide. pad never cuts, so a longer value pushes the later
    // columns to the right.
    return pad(displayName(identity.agent), 12, true) + " " + pad(identity.email.value_or("(未登录)"), 34, true) +
           " " + pad(identity.plan.value_or("-"), 14, true) + " " + identity.detail.value_or("");
}

std::vector<std::string> quotaLines(const QuotaSnapshot& snapshot) {
    std::vector<std::string> lines;
    // No third argument is passed to PlanName::display. When it yields nothing, the header shows
    // "-".
    const auto plan = PlanName::display(snapshot.agent, snapshot.plan, std::nullopt);
    // Only the first 8 characters of the account are shown, and the ellipsis is appended even when
    // the account is shorter.
    lines.push_back(std::string(displayName(snapshot.agent)) + " · " + plan.value_or("-") + " · 账号 " +
                    Text::prefix(snapshot.account, 8) + "… · 观测于 " + shortDateTime(snapshot.observedAt));
    for (const auto& w : snapshot.windows) {
        // The used share is rounded to a whole percent, so 37.6 prints as "38%".
        lines.push_back("  " + pad(w.label, 8, true) + "  已用 " + format("%.0f%%", w.usedPercent) + "  重置 " +
                        (w.resetsAt ? shortDateTime(*w.resetsAt) : "-"));
    }
    return lines;
}

std::vector<std::string> alertLines(const AlertRules& rules, const UsageBaseline& baseline,
                                    const std::vector<UsageAlert>& alerts) {
    std::vector<std::string> lines;
    // A baseline value the data cannot yet provide prints "数据不足" instead of a token amount.
    const auto amount = [](const std::optional<int64_t>& v) { return v ? AlertEngine::tokens(*v) : "数据不足"; };
    lines.push_back("基线（近 14 天）：高峰小时 " + amount(baseline.peakHour) + " · 平日 " +
                    amount(baseline.typicalDay) + " · " + Text::digits(baseline.activeHours) +
                    " 个活跃小时 / " + Text::digits(baseline.activeDays) + " 个活跃日");
    const auto preset = rules.preset();
    // Rules that match no preset are labelled "自定义".
    lines.push_back("规则：" + (preset ? std::string(AlertRules::title(*preset)) : std::string("自定义")));
    if (alerts.empty()) {
        lines.push_back("当前没有预警");
        return lines;
    }
    for (const auto& a : alerts)
        lines.push_back("[" + std::string(title(a.severity)) + "] " + a.title + "\n    " + a.message);
    return lines;
}

std::string rulesFailureLine(const std::string& failure) {
    return "注意：无法读取提醒规则 " + failure + "，已改用标准规则";
}

std::string procsLine(Agent agent, const std::vector<std::string>& processes) {
    std::string line = std::string(displayName(agent)) + ": " +
                       Text::digits(static_cast<int64_t>(processes.size())) + " 个进程在运行";
    if (processes.empty()) return line;
    line += "（";
    // At most the first six names are listed. The closing "…）" is added whenever any process runs,
    // so two processes print as "（a、b…）".
    for (size_t i = 0; i < processes.size() && i < 6; ++i) {
        if (i > 0) line += "、";
        line += processes[i];
    }
    return line + "…）";
}

std::string shortDateTime(double timestamp) {
    const icu::Locale locale(userLocaleName().c_str());
    // A new formatter is created on each call, with a medium date and a short time.
    std::unique_ptr<icu::DateFormat> f(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
    // If ICU cannot create a formatter, the timestamp is printed as its whole seconds.
    if (!f) return Text::digits(saturatingTruncate(timestamp));
    icu::UnicodeString out;
    // ICU's UDate counts milliseconds, while the timestamp is in seconds.
    f->format(static_cast<UDate>(timestamp * 1000.0), out);
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

}  // namespace tolvane::cli
