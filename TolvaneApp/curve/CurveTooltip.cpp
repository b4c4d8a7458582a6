/*
 * Paints the curve tooltip's box from a Curve::Tooltip set by setContent. The TooltipFrame base
 * helpers draw the card with the header and hand back a row cursor. paintEvent then walks that
 * cursor: one row per point, a divider, then the total and the cost. boxHeight() sizes the box
 * from the row count, so callers read it after setContent.
 */
#include "TolvaneApp/curve/CurveTooltip.hpp"

#include <QPainter>

#include <algorithm>

#include "TolvaneApp/design/Elevation.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/SelectionRules.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/model/Fmt.hpp"

namespace tolvane {

namespace {

/// Label on the left, value on the right of one row.
void drawRow(QPainter& p, const QRectF& row, double labelX, const QString& label, const QString& value,
             const QFont& valueFont) {
    // The label starts at labelX (after an agent's lead for point rows, at the content's left for
    // the totals) and the value is right-aligned in the full row, so they share the row's width.
    DS::drawLine(p, QRectF(labelX, row.top(), row.right() - labelX, row.height()), DS::Typo::caption(),
                 DS::Palette::inkSecondary(), label);
    DS::drawLine(p, row, valueFont, DS::Palette::ink(), value, Qt::AlignRight);
}

}  // namespace

CurveTooltip::CurveTooltip(QWidget* parent) : DS::TooltipFrame(parent) {}

void CurveTooltip::setContent(Curve::Tooltip content) {
    content_ = std::move(content);
    // Only repaints; the caller reads boxHeight() afterwards to resize the box for the new row
    // count.
    update();
}

double CurveTooltip::boxHeight() const {
    // header, the rows, divider, total, cost
    return DS::tooltipBoxHeight(static_cast<int>(content_.rows.size() + 3), padding, spacing);
}

void CurveTooltip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Draws the box and header and returns the cursor that each next(spacing) call advances by one
    // line.
    Rows rows = paintCardWithHeader(p, QSizeF(boxWidth, boxHeight()), cornerRadius, padding, spacing,
                                    QString::fromStdString(content_.header));
    for (const CurvePoint& row : content_.rows) {
        const QRectF r = rows.next(spacing);
        // paintAgentLead draws the agent's marker and returns the x where the label starts.
        drawRow(p, r, paintAgentLead(p, r, row.agent), DS::agentDisplayName(row.agent), QString::fromStdString(Fmt::full(row.tokens)),
                DS::Typo::caption());
    }
    paintDivider(p, rows, spacing);
    // The total row uses the medium caption font so it stands out from the per-agent rows.
    drawRow(p, rows.next(spacing), rows.left, QStringLiteral("合计"), QString::fromStdString(Fmt::full(content_.totalTokens)),
            DS::Typo::captionMedium());
    drawRow(p, rows.next(spacing), rows.left, QStringLiteral("等价成本"), QString::fromStdString(Fmt::cost(content_.totalCost)),
            DS::Typo::caption());
}

}  // namespace tolvane
