/*
 * Paints the tooltip card and lays out its rows. The widget covers the box plus the raised
 * shadow's margins, and boxOrigin() returns the same margins as an offset, so placeBox() and
 * paintCard() agree on where the box is. paintCardWithHeader() starts a Rows cursor below the
 * header; subclasses then move it with next(), paintAgentLead() and paintDivider().
 */
#include "TolvaneApp/design/TooltipFrame.hpp"

#include <QPainter>

#include <algorithm>

#include "TolvaneApp/design/Elevation.hpp"
#include "TolvaneApp/design/Meters.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane::DS {

namespace {

constexpr double dotSize = 8;
constexpr double dotGap = 6;

}  // namespace

TooltipFrame::TooltipFrame(QWidget* parent) : QWidget(parent) {
    // The widget ignores the mouse, so the pointer's events go to whatever lies under the tooltip,
    // such as the chart. The translucent background leaves the shadow margins see-through.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void TooltipFrame::placeBox(const QRectF& box) {
    // toAlignedRect rounds outward to whole pixels, so the geometry never cuts into the box or its
    // shadow.
    setGeometry(box.marginsAdded(shadowMargins(Elevation::raised)).toAlignedRect());
}

QPointF TooltipFrame::boxOrigin() {
    const QMarginsF room = shadowMargins(Elevation::raised);
    return {room.left(), room.top()};
}

QRectF TooltipFrame::paintCard(QPainter& p, QSizeF size, double cornerRadius) {
    const QRectF box(boxOrigin(), size);
    paintShadow(p, box, cornerRadius, Elevation::raised);
    fillRounded(p, box, cornerRadius, Palette::overlay());
    strokeInside(p, box, cornerRadius, Palette::hairline());
    return box;
}

TooltipFrame::Rows TooltipFrame::paintCardWithHeader(QPainter& p, QSizeF size, double cornerRadius, double padding,
                                                   double spacing, const QString& header) {
    const QRectF box = paintCard(p, size, cornerRadius);
    // The rows span the width inside the padding and start one padding below the box's top.
    Rows rows{box.left() + padding, size.width() - 2 * padding, tooltipRowHeight(), box.top() + padding};
    drawLine(p, rows.next(spacing), Typo::captionMedium(), Palette::ink(), header);
    return rows;
}

double TooltipFrame::paintAgentLead(QPainter& p, const QRectF& row, Agent agent) {
    paintAgentDot(p, QRectF(row.left(), row.center().y() - dotSize / 2, dotSize, dotSize), agent);
    // The text starts after the 8 px dot and the 6 px gap, that is 14 px from the row's left edge.
    return row.left() + dotSize + dotGap;
}

void TooltipFrame::paintDivider(QPainter& p, Rows& rows, double spacing) {
    p.fillRect(QRectF(rows.left, rows.y, rows.width, 1), Palette::hairline());
    // The divider takes 1 px, followed by the spacing.
    rows.y += 1 + spacing;
}

double tooltipRowHeight() { return std::max(lineHeight(Typo::caption()), lineHeight(Typo::captionMedium())); }

double tooltipBoxHeight(int lines, double padding, double spacing) {
    const double items = lines + 1;  // the rows and the divider
    // For example, 3 lines with padding 10, spacing 4 and a 14 px row give 20 + 42 + 1 + 3 * 4 =
    // 75.
    return 2 * padding + lines * tooltipRowHeight() + 1 + (items - 1) * spacing;
}

}  // namespace tolvane::DS
