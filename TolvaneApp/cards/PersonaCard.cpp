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
    const double gap = 2.5, width = (area.width() - 23 * gap) / 24;
    QPainter& p = canvas.painter();
    p.save();
    p.setPen(Qt::NoPen);
    for (int h = 0; h < 24; ++h) {
        const QRectF bar(area.left() + h * (width + gap), area.bottom() - heights[h], width, heights[h]);
        p.setBrush(d.peakHour == h ? CardInk::moon() : CardInk::faded(CardInk::moon(), 0.2));
        p.drawRoundedRect(bar, 1.5, 1.5);
    }
    p.restore();
}

void axis(CardCanvas& canvas, const QRectF& row, const ShareData& d) {
    const QFont font = CardFont::system(10);
    const QColor color = CardInk::faded(CardInk::moon(), 0.5);
    canvas.line(row, font, color, QStringLiteral("0 点"));
    if (d.peakHour) canvas.line(row, font, color, QString::number(*d.peakHour) + QStringLiteral(" 点最忙"), Qt::AlignHCenter);
    canvas.line(row, font, color, QStringLiteral("23 点"), Qt::AlignRight);
}

}  // namespace

void paint(CardCanvas& canvas, const QRectF& frame, const ShareData& d, const ShareOptions& o) {
    canvas.fill(frame, CardInk::night());
    const QRectF box = CardParts::content(frame);
    const QColor moon = CardInk::moon();
    const SharePersona persona = ShareCopy::persona(d, projectName(d, o));

    double y = box.top() + CardParts::kicker(canvas, box, box.top(), kicker(d), moon) + 22;
    y += canvas.paragraph(QPointF(box.left(), y), box.width(), CardFont::tracked(CardFont::zh(36), -0.5), moon,
                          QString::fromStdString(persona.title), 2) + 18;
    canvas.paragraph(QPointF(box.left(), y), box.width(), CardFont::zh(16), CardInk::faded(moon, 0.78),
                     CardText::pick(persona.lines, o.lineIndex), 7);

    // From the bottom up: footer, statistics, rule, axis and bars.
    double bottom = box.bottom() - CardFooter::height(o);
    CardFooter::paint(canvas, box, o, true, CardText::pricingNote());
    bottom -= 14 + CardParts::statsHeight();
    CardParts::stats(canvas, box, bottom, stats(d, o.showAmounts), {moon, 0.5, 0.7});
    bottom -= 10 + 0.5;
    CardParts::rule(canvas, box, bottom, CardInk::faded(moon, 0.16));
    const double axisH = CardCanvas::lineHeight(CardFont::system(10));
    bottom -= 12 + axisH;
    axis(canvas, QRectF(box.left(), bottom, box.width(), axisH), d);
    bottom -= 5 + barAreaHeight;
    hourBars(canvas, QRectF(box.left(), bottom, box.width(), barAreaHeight), d);
}

}  // namespace tolvane::PersonaCard
