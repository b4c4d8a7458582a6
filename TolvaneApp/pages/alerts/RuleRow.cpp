/*
 * Builds the row left to right: an optional indent, the switch or a gap as wide as one, a
 * title-over-detail column that takes the spare width, and the value control. setDetail skips text
 * that has not changed. setDimmed disables the whole row, switch and control included, and adds an
 * opacity effect that it removes again when the row is undimmed.
 */
#include "TolvaneApp/pages/alerts/RuleRow.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane {

namespace {
constexpr int indent = 20, switchGap = 32;
constexpr double dimmedOpacity = 0.45;
}  // namespace

RuleRow::RuleRow(const QString& title, const QString& detail, QWidget* toggle, bool indented, QWidget* control,
                 QWidget* parent)
    : QWidget(parent), toggle_(toggle), control_(control) {
    setObjectName(QStringLiteral("rule-") + title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(12);
    // Spacer items take no spacing of their own, so each counts the spacing that follows it.
    if (indented) row->addSpacing(indent + row->spacing());
    // A row without a switch adds a 32-wide gap plus the spacing instead, so its texts start at
    // the same x as the rows that have a switch.
    if (toggle_) row->addWidget(toggle_, 0, Qt::AlignVCenter);
    else row->addSpacing(switchGap + row->spacing());

    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    // Indented sub-settings get the plain body font; top-level settings get the medium weight.
    title_ = new TextLine(title, indented ? DS::Typo::body() : DS::Typo::bodyMedium(), DS::Palette::Token::ink, this);
    title_->setElide(Qt::ElideRight);
    detail_ = new WrapText(detail, DS::Typo::caption(), DS::Palette::Token::inkSecondary, 0, this);
    column->addWidget(title_);
    column->addWidget(detail_);
    // Stretch 1 lets the text column take all the spare width, which pushes the control to the
    // row's right end.
    row->addLayout(column, 1);
    if (control_) {
        row->addSpacing(12);
        row->addWidget(control_, 0, Qt::AlignVCenter);
    }
}

void RuleRow::setDetail(const QString& detail) {
    // The card calls this on every rules change, so equal text returns early.
    if (detail == detail_->text()) return;
    detail_->setText(detail);
}

QString RuleRow::detail() const { return detail_->text(); }
QString RuleRow::title() const { return title_->text(); }

void RuleRow::setDimmed(bool dimmed) {
    if (dimmed == dimmed_) return;
    dimmed_ = dimmed;
    // Disabling the row also disables its child widgets, so the switch and the control ignore
    // input while the row is dimmed.
    setEnabled(!dimmed);
    // The card paints its own shadow, so an opacity effect here nests in no other effect.
    if (dimmed) {
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(dimmedOpacity);
        setGraphicsEffect(effect);
    } else {
        // Setting no effect removes the opacity effect and deletes it, so the row draws at full
        // opacity again.
        setGraphicsEffect(nullptr);
    }
}

}  // namespace tolvane
