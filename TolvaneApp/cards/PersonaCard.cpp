/*
 * Paints the dark persona card. At the top come the kicker, the persona's title and a copy line;
 * stacked up from the bottom come the footer, stats row, rule, hour axis and hour bars. paint
 * first works out each bottom piece's top, so the copy gets exactly the height between the title
 * and the bars, and fitCopy shrinks or cuts it to that room. The bars and the axis mark the peak
 * hour when the data has one.
 */
#include "TolvaneApp/cards/PersonaCard.hpp"

#include <QPainter>
#include <QPainterPath>

#include "TolvaneApp/cards/CardCanvas.hpp"
#include "TolvaneApp/cards/CardFont.hpp"
#include "TolvaneApp/cards/CardFooter.hpp"
#include "TolvaneApp/cards/CardInk.hpp"
#include "TolvaneApp/cards/CardParts.hpp"
#include "TolvaneApp/cards/CardText.hpp"
#include "TolvaneCore/share/ShareCopy.hpp"

namespace tolvane::PersonaCard {

namespace {

void hourBars(CardCanvas& canvas, const QRectF& area, const ShareData& d) {
    const std::array<double, 24> heights = hourBarHeights(d.hours);
    // Twenty-four bars share the width with 23 gaps of 2.5: a 312-point area gives bars about 10.6
    // wide.
    const double gap = 2.5, width = (area.width() - 23 * gap) / 24;
    QPainter& p = canvas.painter();
    p.save();
    p.setPen(Qt::NoPen);
    for (int h = 0; h < 24; ++h) {
        // Bars stand on the area's bottom and rise by their height.
        const QRectF bar(area.left() + h * (width + gap), area.bottom() - heights[h], width, heights[h]);
        // The peak hour is drawn at full strength and every other hour at 0.2; with no peak hour,
        // none is highlighted.
        p.setBrush(d.peakHour == h ? CardInk::moon() : CardInk::faded(CardInk::moon(), 0.2));
        p.drawRoundedRect(bar, 1.5, 1.5);
    }
    p.restore();
}

void axis(CardCanvas& canvas, const QRectF& row, const ShareData& d) {
    const QFont font = CardFont::system(10);
    const QColor color = CardInk::faded(CardInk::moon(), 0.5);
    // All three labels share one row box and differ only in alignment.
    canvas.line(row, font, color, QStringLiteral("0 点"));
    // The centre label appears only when a peak hour exists, and hour 0 counts as one.
    if (d.peakHour) canvas.line(row, font, color, QString::number(*d.peakHour) + QStringLiteral(" 点最忙"), Qt::AlignHCenter);
    canvas.line(row, font, color, QStringLiteral("23 点"), Qt::AlignRight);
}

}  // namespace

/// The persona line in at most `room` points of height: at its size (16, lines 7 apart) when it fits, else
/// shrunk as far as needed down to 0.8 of it, else cut after the last line that fits, which ends in "…".
Copy fitCopy(const CardCanvas& canvas, const QString& text, double width, double room) {
    const QFont natural = CardFont::zh(16);
    constexpr double naturalSpacing = 7, minScale = 0.8, step = 0.05;
    // The same formula as paragraphHeight, but from a line count, so each scale is checked without
    // drawing.
    const auto height = [](const QFont& font, double spacing, qsizetype lines) {
        return lines <= 0 ? 0.0 : lines * CardCanvas::lineHeight(font) + (lines - 1) * spacing;
    };
    // The scales tried run 1, 0.95, 0.9, 0.85 and then 0.8, where max holds them; spacing shrinks
    // in step and is 5.6 at 0.8.
    for (double scale = 1;; scale = std::max(minScale, scale - step)) {
        const QFont font = scale < 1 ? CardFont::scaled(natural, scale) : natural;
        const double spacing = naturalSpacing * scale;
        QStringList lines = canvas.wrap(font, text, width);
        // The first scale whose wrapped lines fit room is returned whole.
        if (height(font, spacing, lines.size()) <= room) return {font, spacing, lines};
        // The text is cut only at the minimum scale.
        if (scale > minScale) continue;
        qsizetype keep = 0;
        while (keep < lines.size() && height(font, spacing, keep + 1) <= room) ++keep;
        if (keep > 0) {
            // The last kept line runs on with the rest of the text, cut to the width with "…".
            qsizetype at = 0;
            // Finds where the last kept line starts in text by searching for each kept line after
            // the previous match; a miss of −1 is raised to 0.
            for (qsizetype i = 0; i < keep; ++i) at = std::max<qsizetype>(0, text.indexOf(lines[i], at));
            // That line is replaced by everything from its start onward, elided to the width, so
            // the ellipsis marks the cut text.
            lines[keep - 1] = canvas.elide(font, text.mid(at), width, Qt::ElideRight);
        }
        return {font, spacing, lines.mid(0, keep)};
    }
}

void paint(CardCanvas& canvas, const QRectF& frame, const ShareData& d, const ShareOptions& o) {
    canvas.fill(frame, CardInk::night());
    const QRectF box = CardParts::content(frame);
    const QColor moon = CardInk::moon();
    const SharePersona persona = ShareCopy::persona(d, projectName(d, o));

    // From the bottom up: footer, statistics, rule, axis and bars.
    const double footerTop = box.bottom() - CardFooter::height(o);
    const double statsTop = footerTop - 14 - CardParts::statsHeight();
    const double ruleTop = statsTop - 10 - 0.5;
    const double axisH = CardCanvas::lineHeight(CardFont::system(10));
    const double axisTop = ruleTop - 12 - axisH;
    const double barsTop = axisTop - 5 - barAreaHeight;

    // The title is a wrapped paragraph at 36 points, and the copy starts 18 below it.
    double y = box.top() + CardParts::kicker(canvas, box, box.top(), kicker(d), moon) + 22;
    y += canvas.paragraph(QPointF(box.left(), y), box.width(), CardFont::tracked(CardFont::zh(36), -0.5), moon,
                          QString::fromStdString(persona.title), 2) + 18;
    // The copy's room runs from y down to copyGap above the bars.
    const Copy copy = fitCopy(canvas, CardText::pick(persona.lines, o.lineIndex), box.width(), barsTop - copyGap - y);
    for (const QString& line : copy.lines) {
        // Copy lines are drawn at 78% opacity with the fitted font and spacing.
        canvas.lineAt(box.left(), y + CardCanvas::baselineOffset(copy.font), copy.font, CardInk::faded(moon, 0.78), line);
        y += CardCanvas::lineHeight(copy.font) + copy.spacing;
    }

    CardFooter::paint(canvas, box, o, true, CardText::pricingNote());
    // Persona stats values may shrink to 0.7, and their labels sit at 0.5 opacity.
    CardParts::stats(canvas, box, statsTop, stats(d, o.showAmounts), {moon, 0.5, 0.7});
    CardParts::rule(canvas, box, ruleTop, CardInk::faded(moon, 0.16));
    axis(canvas, QRectF(box.left(), axisTop, box.width(), axisH), d);
    hourBars(canvas, QRectF(box.left(), barsTop, box.width(), barAreaHeight), d);
}

}  // namespace tolvane::PersonaCard
