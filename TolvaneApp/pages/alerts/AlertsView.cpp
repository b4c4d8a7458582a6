/*
 * Builds the alerts page: a header carrying the mute menu button, then the active-alerts, curve,
 * rules and resolved-history cards in one column. Model signals drive the rebuilds. rebuildActive
 * and rebuildHistory build fresh card content every time and swap it in with replaceContent.
 * refreshMute and rebuildMuteMenu keep the button and its items in step with mutedUntil compared
 * to now(). muteNote_, the active card's mute note, also records whether the last rebuild showed
 * the page as muted; the curveChanged handler compares that against the current state.
 */
#include "TolvaneApp/pages/alerts/AlertsView.hpp"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "TolvaneApp/curve/CurveCard.hpp"
#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/DSCard.hpp"
#include "TolvaneApp/design/PageHeader.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Symbol.hpp"
#include "TolvaneApp/design/SymbolView.hpp"
#include "TolvaneApp/design/TextMarks.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/pages/alerts/AlertRow.hpp"
#include "TolvaneApp/pages/alerts/AlertsRules.hpp"
#include "TolvaneApp/pages/frame/CardColumn.hpp"
#include "TolvaneApp/pages/frame/Page.hpp"
#include "TolvaneApp/pages/alerts/RulesCard.hpp"
#include "TolvaneCore/base/FastTime.hpp"

namespace tolvane {

using DS::Palette::Token;

namespace {
constexpr double cardPadding = 20;
constexpr int curveHeight = 170;
constexpr double muteIconGap = 5, mutePadX = 6, mutePadY = 4;

/// Puts `content` into the card; the old content disappears at once and is deleted later.
void replaceContent(DS::DSCard* card, QWidget* content) {
    // The old content is hidden before the swap so it never shows beside the new one while its
    // deletion is pending.
    if (QWidget* old = card->content()) old->hide();
    card->setContent(content);
}

/// A column of widgets with the cards' 12-point spacing and no margins.
QVBoxLayout* column(QWidget* holder, int spacing = 12) {
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    return v;
}

/// A symbol and a wrapping caption in `color`, centred on each other.
QWidget* symbolLabel(const QString& symbol, const QString& text, Token color, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolView(symbol, DS::Icon::small(), color, holder), 0, Qt::AlignVCenter);
    row->addWidget(new WrapText(text, DS::Typo::caption(), color, 0, holder), 1, Qt::AlignVCenter);
    return holder;
}
}  // namespace

// A click opens the menu at once; the button has no separate action of its own.
MuteButton::MuteButton(QWidget* parent) : QToolButton(parent) {
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setMouseTracking(true);  // a move over the button after its menu closed brings the fill back
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    DS::followAppearance(this);
}

// The width depends on the text, so the layout must be told the size hint changed.
void MuteButton::setLabel(const QString& text, const QString& symbol) {
    setText(text);
    setAccessibleName(text);
    symbol_ = symbol;
    updateGeometry();
    update();
}

QSize MuteButton::sizeHint() const {
    const QFont f = DS::Typo::label();
    // For example, a 14 icon and a 24-wide label give 6 + 14 + 5 + 24 + 6 = 55.
    const double w = DS::Symbol::side(DS::Icon::small()) + muteIconGap + DS::textWidth(f, text()) + 2 * mutePadX;
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(DS::lineHeight(f) + 2 * mutePadY))};
}

double MuteButton::lastBaseline() const {
    // The box is as tall as the size hint, which is the height paintEvent draws the label in when
    // the button gets its hinted size.
    return DS::baselineInBox(QRectF(0, 0, 1, sizeHint().height()), DS::Typo::label());
}

void MuteButton::watchMenu(QMenu* menu) {
    // While the menu is open it has the pointer; when it closes the pointer is wherever the user chose an
    // item, and no leave event reaches the button.
    connect(menu, &QMenu::aboutToShow, this, [this] { setHover(false); });
    connect(menu, &QMenu::aboutToHide, this, [this] { setHover(false); });
}

void MuteButton::setHover(bool hover) {
    // Repaints only on a real change.
    if (hover_ == hover) return;
    hover_ = hover;
    update();
}

void MuteButton::enterEvent(QEnterEvent* event) {
    QToolButton::enterEvent(event);
    setHover(true);
}

void MuteButton::leaveEvent(QEvent* event) {
    QToolButton::leaveEvent(event);
    setHover(false);
}

void MuteButton::mouseMoveEvent(QMouseEvent* event) {
    QToolButton::mouseMoveEvent(event);
    // No hover fill while the button's menu is still open over it.
    if (rect().contains(event->position().toPoint()) && !(menu() && menu()->isVisible())) setHover(true);
}

void MuteButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown()) p.setOpacity(0.7);
    // The rounded fill appears only on hover, so the button is bare text and icon otherwise.
    if (hover_) DS::fillRounded(p, QRectF(rect()), 6, DS::Palette::fill());
    const double side = DS::Symbol::side(DS::Icon::small());
    const QColor color = DS::Palette::ink();
    // The icon takes a column of its own width after the left padding, and the label starts one
    // gap past it.
    DS::Symbol::paint(p, QRectF(mutePadX, 0, side, height()), side, symbol_, color);
    const double x = mutePadX + side + muteIconGap;
    DS::drawLine(p, QRectF(x, 0, width() - x, height()), DS::Typo::label(), color, text());
}

AlertsView::AlertsView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("page-alerts"));
    mute_ = new MuteButton;
    mute_->setObjectName(QStringLiteral("muteMenu"));
    // Parented to the button, so the menu is deleted with it.
    menu_ = new QMenu(mute_);
    mute_->setMenu(menu_);
    mute_->watchMenu(menu_);
    // The items are chosen as the menu opens (an expired mute offers muting again); never while one of
    // them is being handled.
    connect(menu_, &QMenu::aboutToShow, this, &AlertsView::rebuildMuteMenu);
    auto* header = new DS::PageHeader(QStringLiteral("预警"),
                                      QStringLiteral("用量突然不对劲、额度快见底时提醒你。和你自己平时比，不和固定数字比。"), mute_);

    auto* cards = new QWidget;
    auto* v = makeCardColumn(cards);
    active_ = new DS::DSCard(QStringLiteral("当前预警"), std::nullopt, cardPadding);
    active_->setObjectName(QStringLiteral("activeCard"));
    curve_ = new DS::DSCard(std::nullopt, std::nullopt, cardPadding);
    curve_->setObjectName(QStringLiteral("curveCard"));
    curve_->setContent(new CurveCard(model_, curveHeight));
    // testSent_ lives on the view, and RulesCard reads and writes it only through this getter and
    // setter pair.
    rules_ = new RulesCard(model_, {[this] { return testSent_; }, [this](bool sent) { testSent_ = sent; }});
    history_ = new DS::DSCard(QStringLiteral("已解除"), std::nullopt, cardPadding);
    history_->setObjectName(QStringLiteral("historyCard"));
    // The cards stack in this order: active, curve, rules, history.
    for (QWidget* card : {static_cast<QWidget*>(active_), static_cast<QWidget*>(curve_), static_cast<QWidget*>(rules_),
                          static_cast<QWidget*>(history_)})
        addCard(v, card);

    page_ = new Page(true, header, cards, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page_);

    // Each of these six signals leads to a full rebuild of the active card. mutedUntilChanged also
    // refreshes the button through the connection just below.
    for (auto signal : {&AppModel::activeAlertsChanged, &AppModel::baselineChanged, &AppModel::rulesChanged,
                        &AppModel::notificationStatusChanged, &AppModel::notificationListedChanged,
                        &AppModel::mutedUntilChanged})
        connect(&model_, signal, this, &AlertsView::rebuildActive);
    connect(&model_, &AppModel::alertHistoryChanged, this, &AlertsView::rebuildHistory);
    connect(&model_, &AppModel::mutedUntilChanged, this, &AlertsView::refreshMute);
    // A mute that runs out shows as over at the next live refresh (every rescan, at least once a minute).
    connect(&model_, &AppModel::curveChanged, this, [this] {
        // Nothing happens unless the current mute state differs from whether the last rebuild left
        // a mute note.
        if (AlertsRules::isMuted(model_.mutedUntil(), now()) == (muteNote_ != nullptr)) return;
        refreshMute();
        rebuildActive();
    });
    rebuildActive();
    rebuildHistory();
    rebuildMuteMenu();
}

double AlertsView::now() const { return FastTime::now(); }

void AlertsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each time the page shows, it asks the model to re-check notification permission and to mark
    // the alerts as seen.
    model_.refreshNotificationStatus();
    model_.markAlertsSeen();
}

void AlertsView::refreshMute() {
    const AlertsRules::MuteLabel label = AlertsRules::muteLabel(AlertsRules::isMuted(model_.mutedUntil(), now()));
    mute_->setLabel(label.text, label.symbol);
}

void AlertsView::rebuildMuteMenu() {
    refreshMute();
    menu_->clear();
    for (const AlertsRules::MuteItem& item : AlertsRules::muteItems(model_.mutedUntil(), now())) {
        QAction* action = menu_->addAction(item.title);
        // hours is captured by value, so the action keeps its choice even after the item list is
        // rebuilt.
        connect(action, &QAction::triggered, this, [this, hours = item.hours] { model_.mute(hours); });
    }
}

// Rebuilt whole on every change: the old content goes away once the event that changed it is handled
// (a "知道了" press deletes its own row).
void AlertsView::rebuildActive() {
    const auto& records = model_.activeAlerts();
    // The trailing text is none when there are no records.
    active_->setTrailing(AlertsRules::activeTrailing(records.size()));
    auto* content = new QWidget;
    auto* v = column(content);
    // The old row pointers refer to content that is about to be replaced, so the list starts empty
    // again.
    activeRows_.clear();
    const QString baseline = AlertsRules::baselineText(model_.baseline());
    // With no records, the card shows the all-clear check, the title that depends on the rules,
    // and the baseline text.
    if (records.empty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(new SymbolView(QStringLiteral("checkmark.circle.fill"), DS::Icon::large(), Token::good, content), 0,
                       Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new TextLine(AlertsRules::allClearTitle(model_.rules()), DS::Typo::bodyMedium(), Token::ink, content));
        texts->addWidget(new WrapText(baseline, DS::Typo::caption(), Token::inkSecondary, 0, content));
        row->addLayout(texts, 1);
        v->addLayout(row);
    } else {
        auto* rows = new QWidget(content);
        auto* list = column(rows);
        for (const AlertRecord& record : records) {
            // An empty activeRows_ marks the first row, so dividers go only between rows.
            if (!activeRows_.empty()) list->addWidget(new DS::DSDivider(rows));
            // The record is captured by copy, so the acknowledge call still has it after the list
            // it came from changes.
            auto* row = new AlertRow(record, false, [this, record] { model_.acknowledge(record); }, rows);
            activeRows_.push_back(row);
            list->addWidget(row);
        }
        v->addWidget(rows);
        v->addWidget(new WrapText(baseline, DS::Typo::caption(), Token::inkTertiary, 0, content));
    }

    // Both pointers are reset first, so they are null whenever the warning or its button is absent
    // and never point into old content.
    warning_ = nullptr;
    openSettings_ = nullptr;
    if (AlertsRules::showsNotificationWarning(model_.rules(), model_.notificationStatus())) {
        warning_ = new QWidget(content);
        warning_->setObjectName(QStringLiteral("notificationWarning"));
        auto* row = new QHBoxLayout(warning_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(symbolLabel(QStringLiteral("bell.slash"), AlertsRules::notificationWarningText(), Token::warningText, warning_),
                       1);
        // "去打开" appears only when the model reports the app as listed for notifications.
        if (model_.notificationListed()) {
            row->addSpacing(8);
            openSettings_ = new DS::DSButton(QStringLiteral("去打开"), DS::ButtonKind::secondary, DS::ButtonSize::small, warning_);
            connect(openSettings_, &QAbstractButton::clicked, this, [this] {
                // The press does nothing while the model has no notifier.
                if (model_.notifier()) model_.notifier()->openSettings();
            });
            row->addWidget(openSettings_);
        }
        v->addWidget(warning_);
    }
    muteNote_ = nullptr;
    if (const auto note = AlertsRules::muteNote(model_.mutedUntil(), now())) {
        muteNote_ = symbolLabel(QStringLiteral("bell.slash"), *note, Token::warningText, content);
        muteNote_->setObjectName(QStringLiteral("muteNote"));
        v->addWidget(muteNote_);
    }
    replaceContent(active_, content);
}

void AlertsView::rebuildHistory() {
    const auto& records = model_.alertHistory();
    historyRows_.clear();
    // An empty history hides the card, but its content is still rebuilt so it is current when the
    // card returns.
    history_->setVisible(!records.empty());
    history_->setTrailing(AlertsRules::historyTrailing(records.size()));
    auto* content = new QWidget;
    auto* v = column(content);
    auto* rows = new QWidget(content);
    auto* list = column(rows);
    // Only the first historyRows entries are shown, at most historyLimit (12), even when more
    // records exist.
    for (size_t i = 0; i < AlertsRules::historyRows(records.size()); ++i) {
        if (i > 0) list->addWidget(new DS::DSDivider(rows));
        // An empty callback means history rows never show "知道了".
        auto* row = new AlertRow(records[i], false, {}, rows);
        historyRows_.push_back(row);
        list->addWidget(row);
    }
    v->addWidget(rows);
    auto* clear = new DS::DSButton(QStringLiteral("清空历史"), DS::ButtonKind::ghost, DS::ButtonSize::small, content);
    clear->setObjectName(QStringLiteral("clearHistory"));
    // The history empties through the model, and alertHistoryChanged then rebuilds this card.
    connect(clear, &QAbstractButton::clicked, this, [this] { model_.clearAlertHistory(); });
    v->addWidget(clear, 0, Qt::AlignLeft);
    replaceContent(history_, content);
}

}  // namespace tolvane
