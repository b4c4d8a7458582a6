#pragma once
// Pure rules of the rows and marks: the ledger row's columns, the inline metric's shrinking value font,
// the severity marks and the e-mail visibility button's texts.
#include <QFont>
#include <QString>

#include <optional>

#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneCore/alerts/AlertKinds.hpp"

namespace tolvane::DS {

/// Horizontal spans of a ledger row of `width`: name, optional share and value (x and width each).
struct LedgerColumns {
    double nameX = 0, nameW = 0;
    double shareX = 0, shareW = 0;
    double valueX = 0, valueW = 0;
};
/// Value and share keep their full widths (the value at least 64 wide, right-aligned); the name takes what
/// is left after 12 px spacing on each side of a spacer of at least 8.
LedgerColumns ledgerColumns(double width, double nameW, std::optional<double> shareW, double valueW);

/// The metric value's font: `base` shrunk in small steps until `text` fits `width`, never below 0.7 of its
/// size (the caller then truncates).
QFont fittedFont(const QFont& base, const QString& text, double width);

struct SeverityStyle {
    QString symbol;
    Palette::Token color;
    QString name;
};
SeverityStyle severityStyle(AlertSeverity severity);

struct EmailButtonTexts {
    QString symbol;
    std::optional<QString> label;  // only when labelled
    QString tooltip;
    QString accessibleName;
};
EmailButtonTexts emailButtonTexts(bool addressesHidden, bool labeled);

}  // namespace tolvane::DS
