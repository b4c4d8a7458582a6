#pragma once
// The share dialog's presentation rules: pure functions of the loaded bundle, the card options and the
// last status, so the dialog only places their results.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "TolvaneApp/cards/ShareOptions.hpp"
#include "TolvaneApp/model/ShareBundle.hpp"

namespace tolvane::ShareSheetRules {

/// The options the dialog starts from: ledger, this week, amounts and QR code on, projects off, line 0.
ShareOptions initialOptions();

/// The period tabs: the five periods with their titles, then "汇总" (no period: the summary card).
std::vector<std::pair<std::optional<SharePeriod>, QString>> periodChoices();
/// The style choices offered: "年鉴", "小票", "人格" (the summary is reached through the period tabs).
std::vector<std::pair<ShareStyle, QString>> styleChoices();

/// The selected period tab: none while the summary card is composed, else the options' period.
std::optional<SharePeriod> periodSelection(const ShareOptions& options);
/// The options after picking a period tab: none selects the summary and keeps the period; a period
/// leaves the summary for a receipt (today) or a ledger (any other period), and keeps any other style.
ShareOptions selectPeriod(ShareOptions options, std::optional<SharePeriod> period);

/// What the dialog shows for its state.
struct Presentation {
    bool styleVisible = true;     ///< the style section (absent for the summary card)
    bool projectsEnabled = false; ///< the project checkbox (only the persona card names a project)
    QString warning;              ///< the empty-card warning, or empty
    bool actionsEnabled = false;  ///< copy, save and share, once the bundle is loaded
    QString statusText;           ///< the last outcome, or the fixed hint
    bool statusIsOutcome = false; ///< the outcome's colour rather than the hint's
};
Presentation present(const std::optional<ShareBundle>& bundle, const ShareOptions& options,
                     const std::optional<QString>& status);

/// The share menu's actions, in its order: "用默认应用打开", "在文件管理器中显示", "复制文件". The
/// dialog's hint names them.
QStringList shareMenuTitles();

/// The default file name: "Tolvane 汇总.png", or "Tolvane <period>-<style>.png".
QString fileName(const ShareOptions& options);

/// The folder the save dialog opens in: `pictures` when it is given and `isFolder` finds it, else `home`.
QString saveFolder(const QString& pictures, const QString& home, const std::function<bool(const QString&)>& isFolder);

/// The status after a copy, a save into `folderName`, or a failed save.
QString copiedStatus();
QString savedStatus(const QString& folderName);
QString saveFailedStatus(const QString& reason);

}  // namespace tolvane::ShareSheetRules
