#pragma once
// The floating box of the charts' tooltips: a raised overlay card (shadow, overlay fill, hairline) that
// never takes the pointer's events or the focus. The widget is as large as the box plus the room its
// shadow needs; subclasses paint their content inside the box.
#include <QWidget>

#include "TolvaneCore/records/UsageRecords.hpp"

class QPainter;

namespace tolvane::DS {

class TooltipFrame : public QWidget {
    Q_OBJECT
public:
    explicit TooltipFrame(QWidget* parent);
    /// Puts the box at `box` (the parent's coordinates), with room around it for the shadow.
    void placeBox(const QRectF& box);

protected:
    /// Where the rows of a tooltip go: their left edge and width, the row height and the next row's top.
    struct Rows {
        double left, width, line, y;
        /// The next row's box; moves `y` past it and `spacing`.
        QRectF next(double spacing) {
            const QRectF row(left, y, width, line);
            y += line + spacing;
            return row;
        }
    };
    /// Paints the card of `size` with `cornerRadius` and returns its box in the widget's coordinates.
    static QRectF paintCard(QPainter& painter, QSizeF size, double cornerRadius);
    /// Paints the card and, inside its padding, the header line (captionMedium, ink); the rows follow it
    /// `spacing` below.
    static Rows paintCardWithHeader(QPainter& painter, QSizeF size, double cornerRadius, double padding,
                                    double spacing, const QString& header);
    /// Paints a tool's colour dot at the left of `row`, centred on its height; returns where the row's
    /// text begins.
    static double paintAgentLead(QPainter& painter, const QRectF& row, Agent agent);
    /// Paints the 1-px divider across the rows at `rows.y` and moves `rows.y` past it and `spacing`.
    static void paintDivider(QPainter& painter, Rows& rows, double spacing);
    /// Where the box begins inside the widget (the shadow's room on the left and on top).
    static QPointF boxOrigin();
};

/// Height of one tooltip row: the taller of the caption and its medium weight.
double tooltipRowHeight();
/// Height of a tooltip box of `lines` rows and one 1-px divider, `spacing` between items, `padding` around.
double tooltipBoxHeight(int lines, double padding, double spacing);

}  // namespace tolvane::DS
