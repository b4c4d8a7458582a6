#pragma once
// The presentation rules of the app's frame: the tray icon and its text, the sidebar's rows, badge and
// footer, and the panel's header, alert strip and list height. Pure functions of model values; the
// widgets only place their results.
#include <optional>
#include <string>
#include <vector>

#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/model/Section.hpp"
#include "TolvaneCore/alerts/AlertCenter.hpp"
#include "TolvaneCore/usage/UsageQueryTypes.hpp"

namespace tolvane::ShellRules {

/// The money text of a usage row: "—" when only unpriced usage exists, else the cost with "+" when
/// some tokens had no price.
std::string amountText(const UsageRow& row);
/// The total token count and " token".
std::string tokenText(const Tokens& tokens);

/// The tray's symbol: the warning triangle for a warning or critical alert unless notifications are
/// muted until a later moment, else the gauge.
std::string trayIconName(std::optional<AlertSeverity> top, std::optional<double> mutedUntil, double now);
/// The tray's cost text: today's cost alone, never "+" or "—".
std::string trayLabelText(const UsageRow& todayTotal);
/// The title of the panel's window where no system tray exists: never exactly the product name, which
/// belongs to the main window.
std::string standInTitle(const UsageRow& todayTotal);

/// One row of the sidebar.
struct SidebarEntry {
    Section section;
    const char* title;
    const char* symbol;
};
struct SidebarGroup {
    const char* title;
    std::vector<SidebarEntry> entries;
};
/// "用量" and "管理" with their pages, in the order shown.
const std::vector<SidebarGroup>& sidebarGroups();
/// The row title of a page ("概览", "模型", ...).
std::string pageTitle(Section section);
/// The selected page: none counts as the overview.
Section selectedSection(std::optional<Section> section);

/// The unseen-alert badge of the alerts row.
struct Badge {
    std::string text;
    DS::Palette::Token background;
    std::string accessibleName;
    friend bool operator==(const Badge&, const Badge&) = default;
};
std::optional<Badge> sidebarBadge(const std::vector<AlertRecord>& active);

/// "今天 · 演示数据" in sandbox mode, else "今天".
std::string panelHeaderLabel(bool sandbox);
/// "缓存命中 " and the share of cache reads in the context tokens ("75%"), or "—" without any.
std::string cacheHitText(const Tokens& tokens);
/// The most the tool list may take: max(200, min(H − 470, 460)) for a screen's visible height H,
/// 330 without a screen.
int panelListCap(std::optional<int> screenHeight);
/// The list's shown height: its natural height, but no more than the cap.
int shownListHeight(int cap, int natural);

/// The strip that leads the panel while alerts are active; it describes the first (most severe) one.
struct AlertStrip {
    AlertSeverity severity = AlertSeverity::info;
    std::string title;
    std::string message;
    std::optional<std::string> badge;
    std::string accessibleName;
    DS::Palette::Token tint = DS::Palette::Token::tintCream;
    friend bool operator==(const AlertStrip&, const AlertStrip&) = default;
};
std::optional<AlertStrip> alertStrip(const std::vector<AlertRecord>& active);

}  // namespace tolvane::ShellRules
