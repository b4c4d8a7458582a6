/*
 * Builds the main window's navigation column from ShellRules' sidebar table: the product name, a
 * label and one checkable row per section for each group, then a footer with today's cost, tokens
 * and a round share button. Rows and footer paint themselves with the design palette and
 * typography. Clicks go to the model through setSection and setSharing. Three model signals
 * refresh the checked row, the alerts badge and today's figures, and the constructor runs each
 * refresh once so the column is correct before any signal.
 */
#include "TolvaneApp/shell/Sidebar.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/RowRules.hpp"
#include "TolvaneApp/design/Symbol.hpp"
#include "TolvaneApp/design/TextMarks.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/design/SymbolView.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneCore/base/Brand.hpp"

namespace tolvane {

namespace Typo = DS::Typo;
namespace Palette = DS::Palette;
using Palette::Token;

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
// Row geometry in pixels: the padding around the content, the icon's column width and the gap
// between icon and title.
constexpr double kRowPadX = 12, kRowPadY = 7, kIconWidth = 18, kRowSpacing = 10;

/// The footer's cost: tileNumber, shrunk down to 0.7 of its size when the width is short.
class FittedCost : public TextLine {
public:
    using TextLine::TextLine;
    // The 40-px minimum lets layouts squeeze the cost, which paintEvent then fits by shrinking the
    // font.
    QSize minimumSizeHint() const override { return {40, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The font is refitted to the current width on each paint, so a resize needs no extra
        // bookkeeping.
        const QFont f = DS::fittedFont(Typo::tileNumber(), text(), width());
        DS::drawLine(p, QRectF(rect()), f, Palette::ink(), text());
    }
};
}  // namespace

SidebarRow::SidebarRow(ShellRules::SidebarEntry entry, QWidget* parent) : QAbstractButton(parent), entry_(entry) {
    setCheckable(true);
    setText(QString::fromUtf8(entry_.title));
    // The object name is the section's raw value, so a row can be looked up by name.
    setObjectName(QString::fromLatin1(rawValue(entry_.section).data(), static_cast<qsizetype>(rawValue(entry_.section).size())));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    DS::followAppearance(this);
}

void SidebarRow::setBadge(std::optional<ShellRules::Badge> badge) {
    // An unchanged badge skips the accessibility update and the repaint. The defaulted == compares
    // text, colour and accessible name.
    if (badge == badge_) return;
    badge_ = std::move(badge);
    setAccessibleDescription(badge_ ? q(badge_->accessibleName) : QString());
    update();
}

QSize SidebarRow::sizeHint() const {
    // The height is the taller of the medium body line and the semibold icon, plus 7 px above and
    // below, rounded up. The 180 width is only a hint, since the policy expands horizontally.
    const double h = std::max(DS::lineHeight(Typo::bodyMedium()), DS::Symbol::side(DS::Icon::regularSemibold()));
    return {180, static_cast<int>(std::ceil(h + 2 * kRowPadY))};
}

void SidebarRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    // Only the selected row gets the 8-px rounded fill, full ink, the semibold icon and the medium
    // body font.
    if (selected) DS::fillRounded(p, QRectF(rect()), 8, Palette::fillStrong());
    const QColor ink = selected ? Palette::ink() : Palette::inkSecondary();
    const QFont icon = selected ? DS::Icon::regularSemibold() : DS::Icon::regular();
    // Content sits inside 12-px side and 7-px top and bottom padding. The icon takes the first 18
    // px and the title starts 10 px after it, at x = 12 + 18 + 10 = 40 from the row's left.
    const QRectF inner = QRectF(rect()).adjusted(kRowPadX, kRowPadY, -kRowPadX, -kRowPadY);
    DS::Symbol::paint(p, QRectF(inner.left(), inner.top(), kIconWidth, inner.height()), DS::Symbol::side(icon),
                      QString::fromLatin1(entry_.symbol), ink);
    const double x = inner.left() + kIconWidth + kRowSpacing;
    DS::drawLine(p, QRectF(x, inner.top(), inner.right() - x, inner.height()), selected ? Typo::bodyMedium() : Typo::body(),
                 ink, text());
    // The pill is right-aligned in the content and vertically centred. It is 12 px wider than its
    // text and 2 px taller than a caption line, and its radius of half the height rounds both
    // ends.
    if (badge_) {
        const QFont f = Typo::captionMedium();
        const QString t = q(badge_->text);
        const double w = DS::textWidth(f, t) + 12, h = DS::lineHeight(f) + 2;
        const QRectF pill(inner.right() - w, inner.center().y() - h / 2, w, h);
        DS::fillRounded(p, pill, h / 2, Palette::color(badge_->background));
        DS::drawLine(p, pill, f, Palette::onAction(), t, Qt::AlignHCenter);
    }
}

ShareButton::ShareButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("把用量做成卡片分享"));
    setAccessibleName(QStringLiteral("分享用量卡片"));
    DS::followAppearance(this);
}

// Only presses inside the inscribed circle count, so the corners of the 30×30 square do nothing.
bool ShareButton::hitButton(const QPoint& pos) const {
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    return circle.contains(pos);
}

void ShareButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown()) p.setOpacity(0.75);
    const QRectF r(rect());
    DS::fillRounded(p, r, r.height() / 2, Palette::surface());
    DS::strokeInside(p, r, r.height() / 2, Palette::fillStrong());
    DS::Symbol::paint(p, r, DS::Symbol::side(DS::Icon::smallMedium()), QStringLiteral("square.and.arrow.up"), Palette::ink());
}

Sidebar::Sidebar(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("sidebar"));
    // Fixed at 204 px so that 12-px side margins leave 180 px for the rows, matching SidebarRow's
    // width hint.
    setFixedWidth(204);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 54, 12, 20);
    v->setSpacing(0);
    QFont display = Typo::display(19, QFont::DemiBold);
    display.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
    auto* name = new TextLine(q(std::string(Brand::name)), display, Token::ink, this);
    auto* nameBox = new QHBoxLayout;
    nameBox->setContentsMargins(12, 0, 12, 20);
    nameBox->addWidget(name);
    v->addLayout(nameBox);
    const auto& groups = ShellRules::sidebarGroups();
    for (size_t i = 0; i < groups.size(); ++i) {
        if (i > 0) v->addSpacing(16);
        v->addLayout(buildGroup(groups[i]));
    }
    // The stretch pushes the footer to the bottom of the column.
    v->addStretch(1);
    v->addSpacing(16);
    v->addWidget(buildFooter());

    connect(&model_, &AppModel::sectionChanged, this, &Sidebar::updateSelection);
    connect(&model_, &AppModel::activeAlertsChanged, this, &Sidebar::updateBadge);
    connect(&model_, &AppModel::todayChanged, this, &Sidebar::updateToday);
    updateSelection();
    updateBadge();
    updateToday();
}

QLayout* Sidebar::buildGroup(const ShellRules::SidebarGroup& group) {
    auto* v = new QVBoxLayout;
    v->setSpacing(2);
    auto* label = new DS::SectionLabel(QString::fromUtf8(group.title), this);
    auto* labelBox = new QHBoxLayout;
    labelBox->setContentsMargins(12, 0, 12, 4);
    labelBox->addWidget(label);
    labelBox->addStretch(1);
    v->addLayout(labelBox);
    for (const ShellRules::SidebarEntry& entry : group.entries) {
        auto* row = new SidebarRow(entry, this);
        // Each row's handler captures its own section by value.
        connect(row, &QAbstractButton::clicked, this, [this, s = entry.section] {
            model_.setSection(s);
            updateSelection();  // a click on the selected row keeps it selected
        });
        rows_.push_back(row);
        v->addWidget(row);
    }
    return v;
}

QWidget* Sidebar::buildFooter() {
    auto* footer = new QWidget(this);
    auto* h = new QHBoxLayout(footer);
    h->setContentsMargins(12, 0, 12, 0);
    h->setSpacing(8);
    auto* figures = new QVBoxLayout;
    figures->setSpacing(2);
    auto* today = new DS::SectionLabel(QStringLiteral("今天"), footer);
    figures->addWidget(today, 0, Qt::AlignLeft);
    cost_ = new FittedCost(QString(), Typo::tileNumber(), Token::ink, footer);
    figures->addWidget(cost_);
    tokens_ = new TextLine(QString(), Typo::caption(), Token::inkSecondary, footer);
    figures->addWidget(tokens_);
    // The marker exists only when a sandbox root was given, decided once here; otherwise
    // sandboxMarker_ stays null.
    if (model_.launchOptions().sandboxRoot) {
        figures->addSpacing(2);
        auto* marker = new TextLine(QStringLiteral("演示数据"), Typo::captionMedium(), Token::warningText, footer);
        sandboxMarker_ = marker;
        figures->addWidget(marker);
    }
    h->addLayout(figures, 1);
    share_ = new ShareButton(footer);
    auto* shareBox = new QVBoxLayout;
    // The 14-px top margin and the trailing stretch keep the button near the top of the footer
    // instead of centring it.
    shareBox->setContentsMargins(0, 14, 0, 0);
    shareBox->addWidget(share_);
    shareBox->addStretch(1);
    h->addLayout(shareBox);
    // The button only sets the model's flag; RootView opens the dialog when sharingChanged
    // arrives.
    connect(share_, &QAbstractButton::clicked, this, [this] { model_.setSharing(true); });
    return footer;
}

SidebarRow* Sidebar::row(Section section) const {
    for (SidebarRow* r : rows_)
        if (r->section() == section) return r;
    return nullptr;
}

QString Sidebar::costText() const { return cost_->text(); }
QString Sidebar::tokenText() const { return tokens_->text(); }

void Sidebar::updateSelection() {
    // No section means the overview row. Each section appears once in the table, so one row at
    // most is checked.
    const Section selected = ShellRules::selectedSection(model_.section());
    for (SidebarRow* r : rows_) r->setChecked(r->section() == selected);
}

void Sidebar::updateBadge() {
    // Only the alerts row carries a badge; if that row is absent, nothing happens.
    if (SidebarRow* alerts = row(Section::alerts)) alerts->setBadge(ShellRules::sidebarBadge(model_.activeAlerts()));
}

void Sidebar::updateToday() {
    // The footer uses amountText, so unpriced usage shows "—" or a trailing "+", unlike the tray's
    // bare cost.
    const UsageRow& total = model_.today().total;
    cost_->setText(q(ShellRules::amountText(total)));
    tokens_->setText(q(ShellRules::tokenText(total.tokens)));
}

}  // namespace tolvane
