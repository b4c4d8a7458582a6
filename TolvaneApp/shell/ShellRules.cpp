/*
 * Turns model values into the strings, colour tokens and pixel sizes that the tray, sidebar and
 * panel display, keeping no state. The only stored data is the static sidebar table, which
 * pageTitle also searches.
 */
#include "TolvaneApp/shell/ShellRules.hpp"

#include <algorithm>
#include <cstdio>

#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/model/Fmt.hpp"
#include "TolvaneApp/pages/tables/BreakdownRules.hpp"
#include "TolvaneApp/pages/frame/PageRules.hpp"
#include "TolvaneCore/base/Brand.hpp"

namespace tolvane::ShellRules {

std::string amountText(const UsageRow& row) { return PageRules::amountText(row).toStdString(); }

std::string tokenText(const Tokens& tokens) { return Fmt::tokens(tokens.total()) + " token"; }

std::string trayIconName(std::optional<AlertSeverity> top, std::optional<double> mutedUntil, double now) {
    const char* gauge = "gauge.with.dots.needle.33percent";
    // A missing mutedUntil counts as 0, so the triangle shows unless now is before the mute's end.
    // Info alerts and no alert keep the gauge.
    if (top == AlertSeverity::warning || top == AlertSeverity::critical)
        return now < mutedUntil.value_or(0) ? gauge : "exclamationmark.triangle.fill";
    return gauge;
}

std::string trayLabelText(const UsageRow& todayTotal) { return Fmt::cost(todayTotal.cost); }

std::string standInTitle(const UsageRow& todayTotal) {
    return std::string(Brand::name) + " · " + trayLabelText(todayTotal);
}

// The table is built on first call and returned by reference; its order is the sidebar's row
// order.
const std::vector<SidebarGroup>& sidebarGroups() {
    static const std::vector<SidebarGroup> groups{
        {"用量",
         {{Section::overview, "概览", "chart.bar"},
          {Section::models, "模型", "cpu"},
          {Section::projects, "项目", "folder"},
          {Section::sessions, "会话", "text.bubble"}}},
        {"管理",
         {{Section::alerts, "预警", "bell"}, {Section::accounts, "账号", "person.2"}, {Section::settings, "设置", "gearshape"}}},
    };
    return groups;
}

std::string pageTitle(Section section) {
    // The search is linear; a section not in the table gets an empty title.
    for (const SidebarGroup& g : sidebarGroups())
        for (const SidebarEntry& e : g.entries)
            if (e.section == section) return e.title;
    return {};
}

Section selectedSection(std::optional<Section> section) { return section.value_or(Section::overview); }

std::optional<Badge> sidebarBadge(const std::vector<AlertRecord>& active) {
    // Only unseen alerts count, and the pill's colour follows topSeverity of those. For example,
    // three unseen with a critical one among them give "3" on the critical token.
    const std::vector<AlertRecord> records = unseenAlerts(active);
    if (records.empty()) return std::nullopt;
    using DS::Palette::Token;
    Token background = Token::inkSecondary;
    switch (*topSeverity(records)) {
        case AlertSeverity::critical: background = Token::critical; break;
        case AlertSeverity::warning: background = Token::warningText; break;
        case AlertSeverity::info: background = Token::inkSecondary; break;
    }
    const std::string count = std::to_string(records.size());
    return Badge{count, background, count + " 条未读预警"};
}

std::string panelHeaderLabel(bool sandbox) { return sandbox ? "今天 · 演示数据" : "今天"; }

std::string cacheHitText(const Tokens& tokens) { return "缓存命中 " + BreakdownRules::hitRate(tokens); }

int panelListCap(std::optional<int> screenHeight) {
    // A 900-px screen gives min(430, 460) = 430, kept since it exceeds 200. A 600-px screen gives
    // 130, raised to 200. No screen gives 330.
    if (!screenHeight) return 330;
    return std::max(200, std::min(*screenHeight - 470, 460));
}

int shownListHeight(int cap, int natural) { return std::min(cap, natural); }

std::optional<AlertStrip> alertStrip(const std::vector<AlertRecord>& active) {
    // The strip describes only the first record. With two or more, the badge counts the others, so
    // three active alerts give "另有 2 条".
    if (active.empty()) return std::nullopt;
    const UsageAlert& lead = active.front().alert;
    AlertStrip strip;
    strip.severity = lead.severity;
    strip.title = lead.title;
    strip.message = lead.message;
    if (active.size() >= 2) strip.badge = "另有 " + std::to_string(active.size() - 1) + " 条";
    strip.accessibleName = std::to_string(active.size()) + " 条预警，最严重的是：" + lead.title + "。点按查看";
    // A critical lead gets the peach tint; warning and info share cream.
    strip.tint = lead.severity == AlertSeverity::critical ? DS::Palette::Token::tintPeach : DS::Palette::Token::tintCream;
    return strip;
}

}  // namespace tolvane::ShellRules
