/*
 * Pure rules that turn the loaded bundle, the card options and the last status into what the share
 * dialog shows, holding no state of their own. The summary card is a style but is chosen through
 * the period tabs: periodSelection maps it to the empty tab and selectPeriod maps the empty tab
 * back to it, so both controls stay consistent through one ShareOptions value.
 */
#include "TolvaneApp/cards/ShareSheetRules.hpp"

namespace tolvane::ShareSheetRules {

ShareOptions initialOptions() { return ShareOptions{}; }

std::vector<std::pair<std::optional<SharePeriod>, QString>> periodChoices() {
    std::vector<std::pair<std::optional<SharePeriod>, QString>> choices;
    for (SharePeriod period : SharePeriodInfo::allCases)
        choices.emplace_back(period, QString::fromUtf8(title(period)));
    // The empty period stands for the summary card, which has no period of its own.
    choices.emplace_back(std::nullopt, QStringLiteral("汇总"));
    return choices;
}

std::vector<std::pair<ShareStyle, QString>> styleChoices() {
    std::vector<std::pair<ShareStyle, QString>> choices;
    for (ShareStyle style : {ShareStyle::ledger, ShareStyle::receipt, ShareStyle::persona})
        choices.emplace_back(style, QString::fromUtf8(title(style)));
    return choices;
}

std::optional<SharePeriod> periodSelection(const ShareOptions& options) {
    if (options.style == ShareStyle::summary) return std::nullopt;
    return options.period;
}

ShareOptions selectPeriod(ShareOptions options, std::optional<SharePeriod> period) {
    if (!period) {
        options.style = ShareStyle::summary;
        return options;
    }
    // Leaving the summary picks a style that takes a period: summary then today gives receipt with
    // period today, and summary then month gives ledger with period month.
    if (options.style == ShareStyle::summary)
        options.style = *period == SharePeriod::today ? ShareStyle::receipt : ShareStyle::ledger;
    options.period = *period;
    return options;
}

Presentation present(const std::optional<ShareBundle>& bundle, const ShareOptions& options,
                     const std::optional<QString>& status) {
    Presentation p;
    p.styleVisible = options.style != ShareStyle::summary;
    p.projectsEnabled = options.style == ShareStyle::persona;
    p.actionsEnabled = bundle.has_value();
    if (bundle && options.style != ShareStyle::summary) {
        const auto entry = bundle->data.find(options.period);
        // Warns only when the bundle has the period and it shows no usage; a period missing from
        // the bundle gives no warning.
        if (entry != bundle->data.end() && !entry->second.hasUsage())
            p.warning = QString::fromUtf8(title(options.period)) + QStringLiteral("还没有用量，卡片会是空的。");
    }
    p.statusIsOutcome = status.has_value();
    // Without an outcome, the hint lists the share menu's actions joined with '、'.
    p.statusText = status ? *status : QStringLiteral("「分享到」会打开一个菜单：") + shareMenuTitles().join(u'、') + QStringLiteral("。");
    return p;
}

QStringList shareMenuTitles() {
    return {QStringLiteral("用默认应用打开"), QStringLiteral("在文件管理器中显示"), QStringLiteral("复制文件")};
}

QString fileName(const ShareOptions& options) {
    const QString middle = options.style == ShareStyle::summary
                               ? QStringLiteral("汇总")
                               : QString::fromUtf8(title(options.period)) + QStringLiteral("-") +
                                     QString::fromUtf8(title(options.style));
    return QStringLiteral("Tolvane ") + middle + QStringLiteral(".png");
}

QString saveFolder(const QString& pictures, const QString& home, const std::function<bool(const QString&)>& isFolder) {
    // An empty pictures path falls back to home without calling isFolder.
    return !pictures.isEmpty() && isFolder(pictures) ? pictures : home;
}

QString copiedStatus() { return QStringLiteral("已复制，可以直接粘贴到聊天窗口。"); }
QString savedStatus(const QString& folderName) {
    return QStringLiteral("已存储到 ") + folderName + QStringLiteral(" 文件夹。");
}
QString saveFailedStatus(const QString& reason) { return QStringLiteral("存储失败：") + reason; }

}  // namespace tolvane::ShareSheetRules
