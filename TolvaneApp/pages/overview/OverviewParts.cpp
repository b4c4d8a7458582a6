/*
 * Builds three pieces of the overview page. LeadBlock places its two children by hand: fitsRow
 * compares their natural widths plus 32 px with a width, and that same test decides the height in
 * heightForWidth and the geometry in arrange. LedgerList builds a heading (title and footer
 * button), a box for the empty text and a box for rows, and setLedger shows or hides these and
 * rebuilds the rows. PlainTextButton paints its caption right-aligned and underlines it while it
 * has focus.
 */
#include "TolvaneApp/pages/overview/OverviewParts.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "TolvaneApp/design/LedgerRow.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane {

using DS::Palette::Token;

namespace {

constexpr int rowSpacing = 32;
constexpr int columnSpacing = 16;

}  // namespace

LeadBlock::LeadBlock(QWidget* lead, QWidget* metrics, QWidget* parent) : QWidget(parent), lead_(lead), metrics_(metrics) {
    setObjectName(QStringLiteral("lead-block"));
    // Reparenting makes this widget own both halves and place them without a layout.
    lead_->setParent(this);
    metrics_->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width makes the parent's layout ask how tall the block is at a given width, which
    // differs between row and column.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool LeadBlock::fitsRow(int width) const {
    return lead_->sizeHint().width() + rowSpacing + metrics_->sizeHint().width() <= width;
}

QSize LeadBlock::sizeHint() const {
    const QSize a = lead_->sizeHint();
    const QSize b = metrics_->sizeHint();
    return {a.width() + rowSpacing + b.width(), std::max(a.height(), b.height())};
}

QSize LeadBlock::minimumSizeHint() const {
    // The column needs only the wider half; below that the metrics shrink.
    return {std::max(lead_->sizeHint().width(), metrics_->minimumSizeHint().width()), heightForWidth(0)};
}

int LeadBlock::heightForWidth(int width) const {
    const QSize a = lead_->sizeHint();
    const QSize b = metrics_->sizeHint();
    return fitsRow(width) ? std::max(a.height(), b.height()) : a.height() + columnSpacing + b.height();
}

void LeadBlock::resizeEvent(QResizeEvent*) { arrange(); }

bool LeadBlock::event(QEvent* event) {
    // A half whose natural size changed (a longer amount) may change the arrangement.
    if (event->type() == QEvent::LayoutRequest) {
        // updateGeometry makes the parent's layout ask again for the size hint and the height for
        // a width.
        updateGeometry();
        arrange();
    }
    return QWidget::event(event);
}

void LeadBlock::arrange() {
    const QSize a = lead_->sizeHint();
    const QSize b = metrics_->sizeHint();
    if (fitsRow(width())) {
        const int h = std::max(a.height(), b.height());
        // The halves align at the bottom: with heights 40 and 24 the metrics start at y 16.
        lead_->setGeometry(0, h - a.height(), a.width(), a.height());
        metrics_->setGeometry(a.width() + rowSpacing, h - b.height(), b.width(), b.height());
    } else {
        lead_->setGeometry(0, 0, a.width(), a.height());
        // In a column the metrics are no wider than the block, so they shrink in a narrow window.
        metrics_->setGeometry(0, a.height() + columnSpacing, std::min(b.width(), width()), b.height());
    }
}

PlainTextButton::PlainTextButton(QString text, QWidget* parent) : QAbstractButton(parent) {
    setText(std::move(text));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    DS::followAppearance(this);
}

QSize PlainTextButton::sizeHint() const {
    return {static_cast<int>(std::ceil(DS::textWidth(DS::Typo::caption(), text()))) + 2,
            static_cast<int>(std::ceil(DS::lineHeight(DS::Typo::caption())))};
}

void PlainTextButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // WA_Hover, set in the constructor, repaints the button when the pointer enters or leaves, so
    // the colour follows the hover.
    const bool lit = underMouse() || hasFocus();
    DS::drawLine(p, QRectF(rect()), DS::Typo::caption(), lit ? DS::Palette::ink() : DS::Palette::inkSecondary(), text(),
                 Qt::AlignRight);
    // A 1 px line along the bottom edge marks keyboard focus.
    if (hasFocus()) p.fillRect(QRectF(0, height() - 1, width(), 1), DS::Palette::ink());
}

LedgerList::LedgerList(QString title, std::function<void()> openAll, QWidget* parent) : QWidget(parent) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(new TextLine(std::move(title), DS::Typo::sectionTitle(), Token::ink, this), 0, Qt::AlignBottom);
    heading->addStretch(1);
    footer_ = new PlainTextButton(QString(), this);
    footer_->setObjectName(QStringLiteral("ledger-footer"));
    connect(footer_, &QAbstractButton::clicked, this, [openAll = std::move(openAll)] { openAll(); });
    heading->addWidget(footer_, 0, Qt::AlignBottom);
    v->addLayout(heading);
    v->addSpacing(8);
    empty_ = new TextLine(QStringLiteral("暂无数据"), DS::Typo::body(), Token::inkTertiary, this);
    auto* emptyBox = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(emptyBox);
    emptyLayout->setContentsMargins(0, 12, 0, 12);
    emptyLayout->addWidget(empty_);
    v->addWidget(emptyBox);
    rowsBox_ = new QWidget(this);
    auto* rows = new QVBoxLayout(rowsBox_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    v->addWidget(rowsBox_);
    v->addStretch(1);
    setMinimumWidth(0);
    // With an ignored horizontal policy and no minimum width, the layout may give the list any
    // width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The first call always applies, since shown_ is still false, so a new list shows its empty
    // text.
    setLedger({});
}

void LedgerList::setLedger(OverviewRules::Ledger ledger) {
    // shown_ makes the first call apply even when the ledger equals the default one.
    if (shown_ && ledger == ledger_) return;
    shown_ = true;
    ledger_ = std::move(ledger);
    footer_->setText(ledger_.footer.value_or(QString()));
    footer_->setVisible(ledger_.footer.has_value());
    footer_->updateGeometry();
    // The box around the empty text is toggled, so its 12 px margins vanish along with the text.
    empty_->parentWidget()->setVisible(ledger_.lines.empty());
    // The old rows are deleted before the new ones are added; deleting a widget also removes it
    // from its layout.
    for (QWidget* row : rows()) delete row;
    for (const OverviewRules::LedgerLine& line : ledger_.lines) {
        auto* row = new DS::LedgerRow(line.name, line.share, line.amount, true, rowsBox_);
        row->setToolTip(line.key);
        rowsBox_->layout()->addWidget(row);
        row->show();  // at once, not on the next turn of the event loop: no frame without rows on a reload
    }
}

QList<QWidget*> LedgerList::rows() const { return rowsBox_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly); }

// isHidden answers even while the list itself is not on screen, where isVisible would be false.
bool LedgerList::showsEmptyText() const { return !empty_->parentWidget()->isHidden(); }

}  // namespace tolvane
