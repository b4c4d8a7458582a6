/*
 * Paints the daily chart's tooltip on a DS::TooltipFrame: a card with a header, one row per tool,
 * a divider and a total row. setContent stores the content and schedules a repaint, and the box's
 * height follows the number of rows. Each row is laid out from the right: first the figures, then
 * the name, shortened to fit the room left between the tool's lead and the cost.
 */
#include "TolvaneApp/pages/overview/ChartTooltip.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "TolvaneApp/design/Elevation.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane {

namespace {

// The gap between the cost and the tokens in a tool row.
constexpr double rowSpacing = 6;
// The same gap in the total row.
constexpr double totalSpacing = 8;
// Token texts narrower than this share one column width, so their costs line up from row to row.
constexpr double minTokensWidth = 56;
// The least room kept between the end of the name and the start of the cost.
constexpr double minGap = 12;

/// The right part of a row: the cost, then the tokens right-aligned in a column at least 56 wide.
/// Returns where the cost begins.
double drawFigures(QPainter& p, const QRectF& row, const QString& cost, const QFont& costFont, const QString& tokens,
                   double gap) {
    const QFont caption = DS::Typo::caption();
    const double tokensWidth = std::max(minTokensWidth, std::ceil(DS::textWidth(caption, tokens)));
    const QRectF tokensBox(row.right() - tokensWidth, row.top(), tokensWidth, row.height());
    DS::drawLine(p, tokensBox, caption, DS::Palette::inkTertiary(), tokens, Qt::AlignRight);
    const double costWidth = std::ceil(DS::textWidth(costFont, cost));
    const QRectF costBox(tokensBox.left() - gap - costWidth, row.top(), costWidth, row.height());
    DS::drawLine(p, costBox, costFont, DS::Palette::ink(), cost, Qt::AlignRight);
    return costBox.left();
}

/// The name left of the figures, shortened so that at least 12 px stay before them.
void drawName(QPainter& p, const QRectF& row, double left, double figuresLeft, const QString& name) {
    const QFont caption = DS::Typo::caption();
    // The room is clamped at 0, so a cost that reaches the name's start leaves a fully elided name
    // instead of a negative width.
    const double room = std::max(0.0, figuresLeft - minGap - left);
    const QString shown = QFontMetricsF(caption).elidedText(name, Qt::ElideRight, room);
    // The text is drawn in a box one pixel wider than the width it was elided to.
    DS::drawLine(p, QRectF(left, row.top(), room + 1, row.height()), caption, DS::Palette::inkSecondary(), shown);
}

}  // namespace

ChartTooltip::ChartTooltip(QWidget* parent) : DS::TooltipFrame(parent) { setObjectName(QStringLiteral("chart-tooltip")); }

void ChartTooltip::setContent(DailyChartRules::Tooltip content) {
    content_ = std::move(content);
    update();
}

double ChartTooltip::boxHeight() const {
    // header, the rows, divider, total
    return DS::tooltipBoxHeight(static_cast<int>(content_.rows.size() + 2), padding, spacing);
}

// The box in the parent's coordinates: the widget's position plus the box's origin inside it.
QRectF ChartTooltip::box() const { return {pos() + boxOrigin(), QSizeF(boxWidth, boxHeight())}; }

void ChartTooltip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // paintCardWithHeader returns a cursor whose next calls hand out the row rectangles from the
    // top down. The tool rows, the divider and the total must therefore be painted in this order.
    Rows rows = paintCardWithHeader(p, QSizeF(boxWidth, boxHeight()), cornerRadius, padding, spacing, content_.header);
    for (const DailyChartRules::TooltipRow& row : content_.rows) {
        const QRectF r = rows.next(spacing);
        // paintAgentLead draws the tool's lead and returns the x where the name may begin.
        const double name = paintAgentLead(p, r, row.agent);
        const double figures = drawFigures(p, r, row.cost, DS::Typo::caption(), row.tokens, rowSpacing);
        drawName(p, r, name, figures, row.name);
    }
    paintDivider(p, rows, spacing);
    const QRectF total = rows.next(spacing);
    // The total row uses the medium caption for its cost and the wider gap, and its name starts at
    // the rows' left edge because it has no lead.
    const double figures = drawFigures(p, total, content_.totalCost, DS::Typo::captionMedium(), content_.totalTokens, totalSpacing);
    drawName(p, total, rows.left, figures, QStringLiteral("合计"));
}

}  // namespace tolvane
