/*
 * Paints a cell in layers. First the selection fill over the full rect. Then padding of 4 on each
 * side. Then an optional tool dot, which moves the text 16 to the right. Last, either one elided
 * line or a name over a subtitle. Model roles choose the ink, the font weight, the horizontal
 * alignment and whether a subtitle is drawn. sizeHint adds up the same parts, so the size it asks
 * for matches what paint draws.
 */
#include "TolvaneApp/pages/frame/CellDelegate.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include "TolvaneApp/design/Meters.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/pages/frame/TableModel.hpp"

namespace tolvane {

using DS::Palette::Token;

CellDelegate::CellDelegate(QObject* parent)
    : QStyledItemDelegate(parent), body_(DS::Typo::body()), medium_(DS::Typo::bodyMedium()), caption_(DS::Typo::caption()) {}

void CellDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    p->save();
    QRectF box = QRectF(option.rect);
    // The fill goes down before the padding is taken off, so the selection spans the cell's full
    // width.
    if (option.state & QStyle::State_Selected) p->fillRect(box, DS::Palette::fillStrong());
    box.adjust(padding, 0, -padding, 0);

    const QVariant agent = index.data(agentRole);
    if (agent.isValid()) {
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF dot(box.left(), box.center().y() - dotSize / 2, dotSize, dotSize);
        DS::paintAgentDot(*p, dot, static_cast<Agent>(agent.toInt()));
        box.setLeft(box.left() + dotSize + dotGap);
    }

    const QVariant ink = index.data(inkRole);
    // A cell without an ink role is drawn in the plain ink token.
    const QColor color = DS::Palette::color(ink.isValid() ? static_cast<Token>(ink.toInt()) : Token::ink);
    const QFont& font = index.data(emphasisRole).toBool() ? medium_ : body_;
    const QString text = index.data(Qt::DisplayRole).toString();
    const QVariant align = index.data(Qt::TextAlignmentRole);
    // Only the horizontal bits of the alignment are kept; the vertical position comes from the
    // line's box.
    const Qt::Alignment horizontal =
        (align.isValid() ? Qt::Alignment(align.toInt()) : Qt::Alignment(Qt::AlignLeft)) & Qt::AlignHorizontal_Mask;

    const QVariant subtitle = index.data(subtitleRole);
    if (!subtitle.isValid()) {
        DS::drawLine(*p, box, font, color, QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width()), horizontal);
        p->restore();
        return;
    }
    // Name over subtitle, 1 apart, the pair centred in the row.
    const double nameH = DS::lineHeight(font), subH = DS::lineHeight(caption_);
    const double top = box.center().y() - (nameH + 1 + subH) / 2;
    const QRectF nameBox(box.left(), top, box.width(), nameH);
    const QRectF subBox(box.left(), top + nameH + 1, box.width(), subH);
    DS::drawLine(*p, nameBox, font, color, QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width()), horizontal);
    DS::drawLine(*p, subBox, caption_, DS::Palette::inkTertiary(),
                 QFontMetricsF(caption_).elidedText(subtitle.toString(), Qt::ElideLeft, box.width()), horizontal);
    p->restore();
}

QSize CellDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const QFont& font = index.data(emphasisRole).toBool() ? medium_ : body_;
    double w = 2 * padding + DS::textWidth(font, index.data(Qt::DisplayRole).toString());
    if (index.data(agentRole).isValid()) w += dotSize + dotGap;
    // 6 is the room above and below the text line; the subtitle adds its own line plus the 1 gap
    // used in paint.
    double h = DS::lineHeight(font) + 6;
    if (index.data(subtitleRole).isValid()) h += 1 + DS::lineHeight(caption_);
    // 1 is added before the cast truncates, so a fractional width or height is never cut short.
    return {static_cast<int>(w + 1), static_cast<int>(h + 1)};
}

}  // namespace tolvane
