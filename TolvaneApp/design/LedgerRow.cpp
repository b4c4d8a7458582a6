/*
 * Sizes and paints one ledger line. The column split comes from ledgerColumns, which paintEvent
 * and shownName call with the same measured widths, so the shortened name always matches its
 * column. The optional share adds a caption-sized column with 12 px of spacing. The hairline, when
 * shown, takes the top pixel and moves the text line down by one.
 */
#include "TolvaneApp/design/LedgerRow.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/RowRules.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane::DS {

namespace {
constexpr double verticalPadding = 9;
}

LedgerRow::LedgerRow(QString name, std::optional<QString> share, QString value, bool showsRule, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), share_(std::move(share)), value_(std::move(value)), showsRule_(showsRule) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The name, the share when present and the value are joined with single spaces, e.g. "Rent 40%
    // 1200".
    setAccessibleName(name_ + (share_ ? QStringLiteral(" ") + *share_ : QString()) + QStringLiteral(" ") + value_);
    followAppearance(this);
}

QSize LedgerRow::sizeHint() const {
    const double nameW = textWidth(Typo::body(), name_);
    const auto shareW = share_ ? std::optional<double>(textWidth(Typo::caption(), *share_)) : std::nullopt;
    const double valueW = std::max(64.0, textWidth(Typo::body(), value_));
    // The natural width is the name, a 32 px gap, the share plus 12 when present, then the value.
    // For example, name 100, share 20 and value 50 give 100 + 32 + 32 + 64 = 228.
    const double natural = nameW + 32 + (shareW ? *shareW + 12 : 0) + valueW;
    const double h = (showsRule_ ? 1 : 0) + 2 * verticalPadding + lineHeight(Typo::body());
    return {static_cast<int>(std::ceil(natural)), static_cast<int>(std::ceil(h))};
}

QSize LedgerRow::minimumSizeHint() const {
    // The minimum leaves no room for the name, only value, share and the 32 px gap. The name is
    // elided into whatever width is left.
    const auto shareW = share_ ? textWidth(Typo::caption(), *share_) + 12 : 0.0;
    return {static_cast<int>(std::ceil(std::max(64.0, textWidth(Typo::body(), value_)) + shareW + 32)),
            sizeHint().height()};
}

QString LedgerRow::shownName() const {
    const auto shareW = share_ ? std::optional<double>(textWidth(Typo::caption(), *share_)) : std::nullopt;
    const LedgerColumns c = ledgerColumns(width(), textWidth(Typo::body(), name_), shareW,
                                          textWidth(Typo::body(), value_));
    // Elided in the middle so both ends of the name stay readable. The 0.5 px of slack spares a
    // name that fits to within rounding.
    return QFontMetricsF(Typo::body()).elidedText(name_, Qt::ElideMiddle, c.nameW + 0.5);
}

void LedgerRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    double top = 0;
    if (showsRule_) {
        p.fillRect(QRectF(0, 0, width(), 1), Palette::hairline());
        top = 1;
    }
    const QRectF line(0, top + verticalPadding, width(), lineHeight(Typo::body()));
    const double baseline = baselineInBox(line, Typo::body());
    const auto shareW = share_ ? std::optional<double>(textWidth(Typo::caption(), *share_)) : std::nullopt;
    const double valueW = textWidth(Typo::body(), value_);
    const LedgerColumns c = ledgerColumns(width(), textWidth(Typo::body(), name_), shareW, valueW);
    drawLineAt(p, c.nameX, baseline, Typo::body(), Palette::ink(), shownName());
    if (share_) drawLineAt(p, c.shareX, baseline, Typo::caption(), Palette::inkTertiary(), *share_);
    // Right-aligns the value by starting it at the column's right edge minus its own width.
    drawLineAt(p, c.valueX + c.valueW - valueW, baseline, Typo::body(), Palette::ink(), value_);
}

}  // namespace tolvane::DS
