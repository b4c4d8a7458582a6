/*
 * Turns baselines, alert records, mute state, rules and notification status into the alerts page's
 * texts and show-or-hide decisions. These functions create no widgets and read nothing but their
 * arguments and the Fmt and Brand helpers.
 */
#include "TolvaneApp/pages/alerts/AlertsRules.hpp"

#include <QStringList>

#include <algorithm>

#include "TolvaneApp/model/Fmt.hpp"
#include "TolvaneCore/base/Brand.hpp"

namespace tolvane::AlertsRules {

namespace {
QString text(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

QString baselineText(const std::optional<UsageBaseline>& baseline) {
    // An empty optional means no baseline has been computed yet.
    if (!baseline) return QStringLiteral("正在计算你的用量基线…");
    QStringList parts;
    if (baseline->peakHour) parts << QStringLiteral("高峰小时 ") + text(Fmt::tokens(*baseline->peakHour)) + QStringLiteral(" token");
    if (baseline->typicalDay) parts << QStringLiteral("平日 ") + text(Fmt::tokens(*baseline->typicalDay)) + QStringLiteral(" token");
    // A baseline that exists but has neither figure gets the too-little-history note instead of an
    // empty list.
    if (parts.isEmpty())
        return QStringLiteral("历史数据还不够（需要至少 24 个有用量的小时和 5 个有用量的日子），暂时只有额度、运行过久和项目过多三类预警。");
    return QStringLiteral("你的基线（近 14 天）：") + parts.join(QStringLiteral(" · "));
}

QString footnote(const AlertRecord& record) {
    QString out = text(Fmt::dateTime(record.firstSeen)) + QStringLiteral(" 出现");
    // A resolved record shows its end time and never the count. The count shows only from two
    // notifications on. For example, an unresolved record notified 3 times reads "<time> 出现 · 已提醒
    // 3 次".
    if (record.resolvedAt)
        out += QStringLiteral(" · ") + text(Fmt::dateTime(*record.resolvedAt)) + QStringLiteral(" 解除");
    else if (record.notifyCount >= 2)
        out += QStringLiteral(" · 已提醒 ") + QString::number(record.notifyCount) + QStringLiteral(" 次");
    return out;
}

bool showsAcknowledge(const AlertRecord& record, bool hasAction) {
    return hasAction && !record.resolvedAt && !record.acknowledged;
}

// The end must be strictly later than now: a mute ending exactly at `now` counts as over, and no
// end means not muted.
bool isMuted(std::optional<double> mutedUntil, double now) { return mutedUntil && *mutedUntil > now; }

std::vector<MuteItem> muteItems(std::optional<double> mutedUntil, double now) {
    // An empty hours value is the request to end the mute.
    if (isMuted(mutedUntil, now)) return {{QStringLiteral("取消静音"), std::nullopt}};
    return {{QStringLiteral("静音 1 小时"), 1.0}, {QStringLiteral("静音 4 小时"), 4.0}, {QStringLiteral("静音 12 小时"), 12.0}};
}

MuteLabel muteLabel(bool muted) {
    if (muted) return {QStringLiteral("已静音"), QStringLiteral("bell.slash")};
    return {QStringLiteral("静音"), QStringLiteral("bell")};
}

std::optional<QString> muteNote(std::optional<double> mutedUntil, double now) {
    if (!isMuted(mutedUntil, now)) return std::nullopt;
    return QStringLiteral("已静音到 ") + text(Fmt::dateTime(*mutedUntil)) + QStringLiteral("，期间照常记录但不弹通知");
}

std::optional<QString> activeTrailing(size_t count) {
    if (count == 0) return std::nullopt;
    return QString::number(count) + QStringLiteral(" 条");
}

QString allClearTitle(const AlertRules& rules) {
    return rules.enabledAny() ? QStringLiteral("一切正常") : QStringLiteral("预警已全部关闭");
}

bool showsNotificationWarning(const AlertRules& rules, Notifying::Status status) {
    return rules.systemNotifications && status == Notifying::Status::denied;
}

QString notificationWarningText() {
    return QStringLiteral("系统没有允许 ") + text(std::string(Brand::name)) +
           QStringLiteral(" 发通知，预警只会显示在这里和面板里。");
}

// For example, 20 records give 12 rows and "最近 12 条", while 5 records give 5.
size_t historyRows(size_t count) { return std::min(count, historyLimit); }

QString historyTrailing(size_t count) {
    return QStringLiteral("最近 ") + QString::number(historyRows(count)) + QStringLiteral(" 条");
}

}  // namespace tolvane::AlertsRules
