/*
 * Builds the tray panel as one fixed-width column. From top to bottom it holds a header with a
 * label, an email toggle and today's figures; a failure block; the alert strip; the curve card; a
 * scrolling list with one ToolPanelCard per agent; and a footer of actions. Each build step stores
 * the widgets that the update slots change later. The constructor connects those slots to
 * AppModel's signals and runs each once. fitList sets the list's height from its content, up to a
 * cap taken from the screen, and runs again on every layout request from the list content and on
 * every show.
 */
#include "TolvaneApp/shell/PanelView.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "TolvaneApp/design/Appearance.hpp"
#include "TolvaneApp/design/ControlStyle.hpp"
#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/EmailVisibilityButton.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/TextMarks.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/shell/CurveSlot.hpp"
#include "TolvaneApp/design/Spinner.hpp"
#include "TolvaneApp/design/SymbolView.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/shell/PanelParts.hpp"
#include "TolvaneApp/shell/ShellRules.hpp"
#include "TolvaneApp/shell/ToolPanelCard.hpp"
#include "TolvaneCore/base/Brand.hpp"

namespace tolvane {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
constexpr int kInitialListHeight = 320;
// The tool list's scroll bar: the pages' thin rounded handle, in the list's right gutter.
constexpr int kListBarWidth = ControlStyle::barThickness;
constexpr int kListMargin = 12;
}  // namespace

PanelView::PanelView(AppModel& model, PanelActions actions, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("panel"));
    setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(buildFailure());
    column->addWidget(buildStrip());
    column->addWidget(buildCurve());
    column->addWidget(buildList());
    column->addWidget(new DS::DSDivider(this));
    column->addWidget(buildFooter());
    DS::followAppearance(this);

    connect(&model_, &AppModel::todayChanged, this, &PanelView::updateFigures);
    // The button exists only after buildHeader, so this connection has to follow the build steps.
    connect(&model_, &AppModel::hideEmailsChanged, emailButton_, &DS::EmailVisibilityButton::refresh);
    connect(&model_, &AppModel::activeAlertsChanged, this, &PanelView::updateStrip);
    connect(&model_, &AppModel::indexingChanged, this, &PanelView::updateScan);
    connect(&model_, &AppModel::fatalErrorChanged, this, &PanelView::updateFailure);
    // These run after every widget exists, because updateFailure also calls updateStrip and
    // updateScan, which touch strip_, stripHolder_, scan_ and spinner_.
    updateFigures();
    updateStrip();
    updateScan();
    updateFailure();
}

QWidget* PanelView::buildFailure() {
    failure_ = new QWidget(this);
    failure_->setObjectName(QStringLiteral("panel-failure"));
    auto* v = new QVBoxLayout(failure_);
    v->setContentsMargins(16, 12, 16, 20);
    v->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), DS::Icon::small(), DS::Palette::Token::inkSecondary,
                                  failure_), 0, Qt::AlignVCenter);
    top->addWidget(new TextLine(QStringLiteral("无法启动"), DS::Typo::bodyMedium(), DS::Palette::Token::ink, failure_), 0,
                   Qt::AlignVCenter);
    top->addStretch(1);
    v->addLayout(top);
    failureText_ = new WrapText(QString(), DS::Typo::body(), DS::Palette::Token::inkSecondary, 0, failure_);
    v->addWidget(failureText_);
    return failure_;
}

void PanelView::updateFailure() {
    const auto& failure = model_.fatalError();
    // With no fatal error, the block is hidden and its text is empty.
    failure_->setVisible(failure.has_value());
    failureText_->setText(QString::fromStdString(failure.value_or("")));
    // The figures of a ledger that could not be read would read as a day without usage.
    figures_->setVisible(!failure);
    curveHolder_->setVisible(!failure);
    list_->setVisible(!failure);
    // The strip and the scan button also hide during a failure, so both are recomputed whenever
    // the failure changes.
    updateStrip();
    updateScan();
    // When the panel sits inside a separate top-level window, that window resizes to the new
    // content; a panel that is itself the window is skipped.
    if (window() != this && window()->isWindow()) window()->adjustSize();
}

QWidget* PanelView::buildHeader() {
    auto* header = new QWidget(this);
    auto* v = new QVBoxLayout(header);
    v->setContentsMargins(16, 16, 16, 12);
    v->setSpacing(0);
    auto* top = new QHBoxLayout;
    headerLabel_ = new DS::SectionLabel(q(ShellRules::panelHeaderLabel(model_.launchOptions().sandboxRoot.has_value())), header);
    top->addWidget(headerLabel_, 0, Qt::AlignVCenter);
    top->addStretch(1);
    emailButton_ = new DS::EmailVisibilityButton(
        DS::Binding<bool>{[this] { return model_.hideEmails(); }, [this](bool v) { model_.setHideEmails(v); }}, false,
        header);
    top->addWidget(emailButton_, 0, Qt::AlignVCenter);
    v->addLayout(top);
    figures_ = new HeaderFigures(header);
    v->addWidget(figures_);
    return header;
}

QWidget* PanelView::buildStrip() {
    stripHolder_ = new QWidget(this);
    auto* v = new QVBoxLayout(stripHolder_);
    v->setContentsMargins(12, 0, 12, 10);
    strip_ = new AlertStripButton(stripHolder_);
    v->addWidget(strip_);
    // The section switches to alerts before openMain runs, so the main window opens on it.
    // openMain may be empty and is checked first.
    connect(strip_, &QAbstractButton::clicked, this, [this] {
        model_.setSection(Section::alerts);
        if (actions_.openMain) actions_.openMain();
    });
    return stripHolder_;
}

QWidget* PanelView::buildCurve() {
    auto* holder = new ShadowedColumn(this);
    auto* v = new QVBoxLayout(holder);
    v->setContentsMargins(12, 0, 12, 10);
    curveSlot_ = makeCurveCard(model_, curveHeight, holder);
    v->addWidget(curveSlot_);
    curveHolder_ = holder;
    return holder;
}

QWidget* PanelView::buildList() {
    list_ = new QScrollArea(this);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar shows while more cards lie below the fold; it takes the cards' right gutter, so they
    // keep their right edge under the curve card's.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QScrollBar* bar = list_->verticalScrollBar();
    bar->setStyle(new ControlStyle(list_));
    list_->setWidgetResizable(true);
    list_->viewport()->setAutoFillBackground(false);
    listContent_ = new ShadowedColumn;
    auto* v = new QVBoxLayout(listContent_);
    v->setContentsMargins(kListMargin, 0, kListMargin, kListMargin);
    v->setSpacing(10);
    connect(bar, &QScrollBar::rangeChanged, listContent_, [v](int min, int max) {
        // A non-empty range means the bar is showing. The right margin then shrinks by the bar's
        // width (kListMargin - barThickness), so bar plus margin take the same gutter and the
        // cards keep their right edge.
        v->setContentsMargins(kListMargin, 0, max > min ? kListMargin - kListBarWidth : kListMargin, kListMargin);
    });
    // Creates one card per agent, in AgentInfo::allCases order; cards_ keeps them in that order.
    for (Agent agent : AgentInfo::allCases) {
        auto* card = new ToolPanelCard(model_, agent, [this] { openAccounts(); }, listContent_);
        cards_.push_back(card);
        v->addWidget(card);
    }
    v->addStretch(1);
    list_->setWidget(listContent_);
    // The filter catches the content's LayoutRequest so that fitList can resize the list when the
    // cards change height.
    listContent_->installEventFilter(this);
    // Before the first fit, the list starts at 320, limited by the cap; fitList replaces this with
    // the content's natural height.
    list_->setFixedHeight(ShellRules::shownListHeight(listCap(), kInitialListHeight));
    return list_;
}

QWidget* PanelView::buildFooter() {
    auto* footer = new QWidget(this);
    auto* h = new QHBoxLayout(footer);
    h->setContentsMargins(12, 10, 12, 10);
    h->setSpacing(4);
    using DS::ButtonKind;
    using DS::ButtonSize;
    openMain_ = new DS::DSButton(QStringLiteral("打开主窗口"), ButtonKind::primary, ButtonSize::small, footer);
    accounts_ = new DS::DSButton(QStringLiteral("账号管理"), ButtonKind::secondary, ButtonSize::small, footer);
    // An icon-only button, so the tooltip and the accessible name carry its text; the spinner
    // takes its place while indexing.
    scan_ = new DS::DSButton(QString(), ButtonKind::ghost, ButtonSize::small, footer);
    scan_->setSymbol(QStringLiteral("arrow.clockwise"), DS::Icon::small());
    scan_->setToolTip(QStringLiteral("立即扫描"));
    scan_->setAccessibleName(QStringLiteral("立即扫描"));
    spinner_ = new Spinner(footer);
    quit_ = new DS::DSButton(QString(), ButtonKind::ghost, ButtonSize::small, footer);
    quit_->setSymbol(QStringLiteral("power"), DS::Icon::small());
    const QString quitText = QStringLiteral("退出 ") + q(std::string(Brand::name));
    quit_->setToolTip(quitText);
    quit_->setAccessibleName(quitText);
    h->addWidget(openMain_);
    h->addWidget(accounts_);
    h->addStretch(1);
    h->addWidget(scan_);
    h->addWidget(spinner_);
    h->addWidget(quit_);
    connect(openMain_, &QAbstractButton::clicked, this, [this] {
        if (actions_.openMain) actions_.openMain();
    });
    connect(accounts_, &QAbstractButton::clicked, this, &PanelView::openAccounts);
    // false asks for the ordinary scan; the failure view's rebuild passes true.
    connect(scan_, &QAbstractButton::clicked, this, [this] { model_.rescan(false); });
    connect(quit_, &QAbstractButton::clicked, this, [this] {
        if (actions_.quit) actions_.quit();
    });
    return footer;
}

void PanelView::openAccounts() {
    model_.setSection(Section::accounts);
    if (actions_.openMain) actions_.openMain();
}

void PanelView::updateFigures() {
    // The texts come from ShellRules for today's total row; HeaderFigures ignores texts that have
    // not changed.
    const UsageRow& total = model_.today().total;
    figures_->setTexts(q(ShellRules::amountText(total)), q(ShellRules::tokenText(total.tokens)),
                       q(ShellRules::cacheHitText(total.tokens)));
}

void PanelView::updateStrip() {
    const auto strip = ShellRules::alertStrip(model_.activeAlerts());
    // With no active alert, the strip keeps its last content but is hidden.
    if (strip) strip_->setStrip(*strip);
    stripHolder_->setVisible(strip.has_value() && !model_.fatalError());
}

void PanelView::updateScan() {
    // Without a ledger there is nothing to scan (the main window's failure view offers what can be done).
    scan_->setVisible(!model_.indexing() && !model_.fatalError());
    // The spinner shows whenever indexing runs, even when a failure hides the scan button.
    spinner_->setVisible(model_.indexing());
}

int PanelView::listCap() const {
    // A null screen passes nullopt to panelListCap.
    const QScreen* screen = this->screen();
    return ShellRules::panelListCap(screen ? std::optional<int>(screen->availableGeometry().height()) : std::nullopt);
}

void PanelView::fitList() {
    QLayout* layout = listContent_->layout();
    // Uses the natural height at the fixed panel width when the layout is height-for-width,
    // otherwise the size hint; shownListHeight then limits it to the cap.
    const int natural = layout->hasHeightForWidth() ? layout->totalHeightForWidth(panelWidth) : layout->totalSizeHint().height();
    const int shown = ShellRules::shownListHeight(listCap(), natural);
    // Returning early when the height is unchanged avoids resizing the list and the window for
    // nothing.
    if (list_->height() == shown) return;
    list_->setFixedHeight(shown);
    if (window() != this && window()->isWindow()) window()->adjustSize();
}

bool PanelView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == listContent_ && event->type() == QEvent::LayoutRequest) fitList();
    // The event is not consumed, so the content still handles its own layout request.
    return QWidget::eventFilter(watched, event);
}

void PanelView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each show calls start() and refreshAccounts() on the model, then refits the list for the
    // screen the panel is on now.
    model_.start();
    model_.refreshAccounts();
    fitList();
}

void PanelView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The list viewport does not fill its own background, so this canvas fill shows through behind
    // the cards.
    p.fillRect(rect(), DS::Palette::canvas());
}

}  // namespace tolvane
