/*
 * Draws the capsule itself in paintEvent and lays a symbol and a frameless QLineEdit over it in a
 * horizontal row. The edit's base colour is transparent so the painted surface shows through, and
 * the widget hands its focus to the edit.
 */
#include "TolvaneApp/pages/frame/SearchField.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/SymbolView.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane {

SearchField::SearchField(const QString& placeholder, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("search-field"));
    setMaximumWidth(300);
    // Grows horizontally only up to the 300 maximum; its height stays fixed.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    row->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), DS::Icon::small(), DS::Palette::Token::inkTertiary, this),
                   0, Qt::AlignVCenter);
    edit_ = new QLineEdit(this);
    edit_->setFrame(false);
    edit_->setFont(DS::Typo::body());
    edit_->setPlaceholderText(placeholder);
    edit_->setAccessibleName(placeholder);
    // Turns off the macOS focus rectangle, which would otherwise be drawn around the edit inside
    // the capsule.
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = edit_->palette();
    // A transparent Base role keeps the line edit from filling over the painted surface.
    palette.setColor(QPalette::Base, Qt::transparent);
    edit_->setPalette(palette);
    edit_->setTextMargins(0, 0, 0, 0);
    row->addWidget(edit_, 1, Qt::AlignVCenter);
    // Focus given to the field, by a tab or by setFocus, goes to the edit.
    setFocusProxy(edit_);
    DS::followAppearance(this);
}

void SearchField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased fill and stroke inside the widget's rectangle.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    DS::fillRounded(p, box, DS::capsuleRadius(box), DS::Palette::surface());
    // The border is drawn after the fill, so it lies on top of the surface.
    DS::strokeInside(p, box, DS::capsuleRadius(box), DS::Palette::fillStrong());
}

}  // namespace tolvane
