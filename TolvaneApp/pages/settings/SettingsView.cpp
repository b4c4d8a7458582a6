/*
 * Builds the settings page as a column of four cards (sources, index, prices, about) and refreshes
 * the index and price cards from AppModel signals. The sources and about cards are built once. The
 * index card's text lines are torn down and rebuilt on every refreshIndex, because which lines
 * exist depends on the stats and the last summary. Buttons call back into the model (rescan,
 * refreshPrices), and rebuilding the index passes through a confirmation dialog before
 * rescan(true).
 */
#include "TolvaneApp/pages/settings/SettingsView.hpp"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/DSCard.hpp"
#include "TolvaneApp/design/Meters.hpp"
#include "TolvaneApp/design/PageHeader.hpp"
#include "TolvaneApp/design/ProgressLine.hpp"
#include "TolvaneApp/design/SymbolView.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/pages/frame/CardColumn.hpp"
#include "TolvaneApp/pages/frame/ConfirmDialog.hpp"
#include "TolvaneApp/pages/frame/Page.hpp"
#include "TolvaneApp/pages/frame/PageRules.hpp"
#include "TolvaneApp/pages/frame/SelectableText.hpp"
#include "TolvaneApp/pages/settings/SettingsRules.hpp"
#include "TolvaneCore/base/FastTime.hpp"

namespace tolvane {

using DS::Palette::Token;
namespace Typo = DS::Typo;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

/// A card's body: its elements in one leading column, 12 apart.
QVBoxLayout* stack(QWidget* body) {
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    return v;
}

// An empty trailing text becomes nullopt, so the card shows no trailing label.
DS::DSCard* card(const char* title, const std::string& trailing, QWidget* body, QWidget* parent) {
    auto* c = new DS::DSCard(QString::fromUtf8(title), trailing.empty() ? std::nullopt : std::optional<QString>(q(trailing)),
                             20, parent);
    c->setContent(body);
    return c;
}

/// How far a source's name (a design text line in bodyMedium) stands below the top of its path (a
/// selectable text in body) so that both share one baseline.
int nameDrop() {
    const QFont name = Typo::bodyMedium();
    // The name's baseline is measured inside a box one design line high, the way a design text
    // line lays it out.
    const double nameBaseline = DS::baselineInBox(QRectF(0, 0, 1, DS::lineHeight(name)), name);
    // For example, a body ascent of 15.2 and a name baseline at 13 give lround(2.2) = 2 px. The
    // result is clamped at 0 when the name's baseline sits lower.
    return std::max(0, static_cast<int>(std::lround(QFontMetricsF(Typo::body()).ascent() - nameBaseline)));
}

WrapText* note(const char* text, QWidget* parent) {
    return new WrapText(QString::fromUtf8(text), Typo::caption(), Token::inkTertiary, 0, parent);
}

}  // namespace

SettingsView::SettingsView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("page-settings"));
    auto* header = new DS::PageHeader(QStringLiteral("设置"), QStringLiteral("数据从哪来、存在哪、怎么算。"));
    auto* content = new QWidget;
    auto* column = makeCardColumn(content);
    addCard(column, sourcesCard());
    addCard(column, indexCard());
    addCard(column, pricesCard());
    addCard(column, aboutCard());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Page(true, header, content, this));

    // The index lines depend on the stats, the last summary and the indexing state, so each of
    // them rebuilds the card.
    connect(&model_, &AppModel::statsChanged, this, &SettingsView::refreshIndex);
    connect(&model_, &AppModel::lastSummaryChanged, this, &SettingsView::refreshIndex);
    connect(&model_, &AppModel::indexingChanged, this, &SettingsView::refreshIndex);
    // Progress only moves the bar; rebuilding the lines on every tick would be needless.
    connect(&model_, &AppModel::progressChanged, this,
            [this] { bar_->setFraction(PageRules::progressFraction(model_.progress())); });
    connect(&model_, &AppModel::pricesChanged, this, &SettingsView::refreshPrices);
    connect(&model_, &AppModel::refreshingPricesChanged, this, &SettingsView::refreshPrices);
    // The model already holds values before this view connects, so both cards are filled once
    // here.
    refreshIndex();
    refreshPrices();
}

QWidget* SettingsView::sourcesCard() {
    auto* body = new QWidget;
    auto* v = stack(body);
    for (const SettingsRules::Source& source : SettingsRules::sources(model_.locations())) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        // The dot sits on the first line when the path wraps.
        auto* dotBox = new QWidget(body);
        // The box is one body line high and top-aligned, so the centred dot stays on the path's
        // first line.
        dotBox->setFixedHeight(QFontMetrics(Typo::body()).height());
        auto* dotLine = new QVBoxLayout(dotBox);
        dotLine->setContentsMargins(0, 0, 0, 0);
        dotLine->addWidget(new DS::AgentDot(source.agent, 8, dotBox), 0, Qt::AlignCenter);
        row->addWidget(dotBox, 0, Qt::AlignTop);
        auto* name = new TextLine(q(std::string(displayName(source.agent))), Typo::bodyMedium(), Token::ink, body);
        // A fixed name width lines the paths up across the rows.
        name->setFixedWidth(92);
        name->setObjectName(QStringLiteral("source-name-%1").arg(rawValue(source.agent)));
        // The name stands on the path's first baseline: the selectable path sets its first line at the
        // font's ascent, lower than a design text line does.
        auto* nameBox = new QVBoxLayout;
        // The top margin lowers the name onto the path's first baseline.
        nameBox->setContentsMargins(0, nameDrop(), 0, 0);
        nameBox->addWidget(name);
        nameBox->addStretch(1);
        row->addLayout(nameBox);
        auto* path = new SelectableText(q(source.path), Typo::body(), Token::inkSecondary, false, body);
        path->setObjectName(QStringLiteral("source-%1").arg(rawValue(source.agent)));
        // The path takes the remaining width (stretch 1) and may wrap.
        row->addWidget(path, 1, Qt::AlignTop);
        v->addLayout(row);
    }
    return card("数据来源", SettingsRules::sourcesTrailing, body, this);
}

QWidget* SettingsView::indexCard() {
    auto* body = new QWidget;
    auto* v = stack(body);
    indexLines_ = new QWidget(body);
    indexLinesLayout_ = stack(indexLines_);
    v->addWidget(indexLines_);
    v->addWidget(note(SettingsRules::indexNote, body));
    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    scan_ = new DS::DSButton(QStringLiteral("立即扫描"), DS::ButtonKind::primary, DS::ButtonSize::small, body);
    scan_->setObjectName(QStringLiteral("scan"));
    rebuild_ = new DS::DSButton(QStringLiteral("重建索引…"), DS::ButtonKind::danger, DS::ButtonSize::small, body);
    rebuild_->setObjectName(QStringLiteral("rebuild"));
    bar_ = new DS::ProgressLine(140, Token::ink, body);
    bar_->setObjectName(QStringLiteral("progress"));
    // false is an ordinary scan; the rebuild button passes true through the dialog instead.
    connect(scan_, &QAbstractButton::clicked, this, [this] { model_.rescan(false); });
    connect(rebuild_, &QAbstractButton::clicked, this, &SettingsView::askRebuild);
    controls->addWidget(scan_, 0, Qt::AlignVCenter);
    controls->addWidget(rebuild_, 0, Qt::AlignVCenter);
    controls->addWidget(bar_, 0, Qt::AlignVCenter);
    controls->addStretch(1);
    v->addSpacing(4);
    v->addLayout(controls);
    return card("索引", {}, body, this);
}

void SettingsView::refreshIndex() {
    // Every old line is taken out of the layout. Hiding first keeps a line scheduled by
    // deleteLater from showing until deletion. Deleting the item frees only the layout item, not
    // the widget.
    while (QLayoutItem* item = indexLinesLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const StoreStats& stats = model_.stats();
    // Each line is elided at the right instead of widening the card.
    auto add = [this](const std::string& text, Token color) {
        auto* line = new TextLine(q(text), Typo::body(), color, indexLines_);
        line->setElide(Qt::ElideRight);
        indexLinesLayout_->addWidget(line);
        return line;
    };
    // The stats line is always present; the following lines appear only when their rule returns
    // text.
    add(SettingsRules::statsLine(stats), Token::ink)->setObjectName(QStringLiteral("stats"));
    if (auto line = SettingsRules::coverageLine(stats)) add(*line, Token::inkSecondary);
    // The relative time is taken when the card rebuilds, so it changes only on the next
    // refreshIndex.
    if (auto line = SettingsRules::lastScanLine(stats, model_.lastSummary(), FastTime::now()))
        add(*line, Token::inkSecondary);
    // The error line gets a warning icon in its own row.
    if (auto line = SettingsRules::errorLine(stats)) {
        auto* row = new QWidget(indexLines_);
        row->setObjectName(QStringLiteral("errors"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        h->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), DS::Icon::regular(), Token::inkSecondary, row),
                     0, Qt::AlignVCenter);
        h->addWidget(new TextLine(q(*line), Typo::body(), Token::inkSecondary, row), 0, Qt::AlignVCenter);
        h->addStretch(1);
        indexLinesLayout_->addWidget(row);
    }
    if (auto line = SettingsRules::storeFailureLine(model_.lastSummary())) {
        // WrapText lets a long failure message wrap, in the critical colour.
        auto* failure = new WrapText(q(*line), Typo::body(), Token::critical, 0, indexLines_);
        failure->setObjectName(QStringLiteral("store-failure"));
        indexLinesLayout_->addWidget(failure);
    }
    // The index lines sit 6 apart, tighter than the 12 set by stack().
    indexLinesLayout_->setSpacing(6);

    // Both index actions are disabled while a run is in progress, and only then is the bar shown.
    const bool indexing = model_.indexing();
    scan_->setEnabled(!indexing);
    rebuild_->setEnabled(!indexing);
    bar_->setVisible(indexing);
    bar_->setFraction(PageRules::progressFraction(model_.progress()));
}

QWidget* SettingsView::pricesCard() {
    auto* body = new QWidget;
    auto* v = stack(body);
    pricesLine_ = new TextLine(QString(), Typo::body(), Token::ink, body);
    pricesLine_->setObjectName(QStringLiteral("prices"));
    v->addWidget(pricesLine_);
    v->addWidget(note(SettingsRules::pricesNote, body));
    refreshPrices_ = new DS::DSButton(QStringLiteral("更新价格表"), DS::ButtonKind::secondary, DS::ButtonSize::small, body);
    refreshPrices_->setObjectName(QStringLiteral("refresh-prices"));
    connect(refreshPrices_, &QAbstractButton::clicked, this, [this] { model_.refreshPrices(); });
    v->addSpacing(4);
    v->addWidget(refreshPrices_, 0, Qt::AlignLeft);
    return card("价格表", SettingsRules::priceSource(), body, this);
}

void SettingsView::refreshPrices() {
    pricesLine_->setText(q(SettingsRules::pricesLine(model_.prices())));
    const bool refreshing = model_.refreshingPrices();
    // The button's label shows the refresh in progress and the button is disabled until it ends,
    // so a refresh cannot start twice.
    refreshPrices_->setText(refreshing ? QStringLiteral("更新中…") : QStringLiteral("更新价格表"));
    refreshPrices_->setEnabled(!refreshing);
}

QWidget* SettingsView::aboutCard() {
    auto* body = new QWidget;
    auto* v = stack(body);
    auto* credit = new SelectableText(q(SettingsRules::attribution()), Typo::body(), Token::ink, false, body);
    credit->setObjectName(QStringLiteral("attribution"));
    v->addWidget(credit);
    v->addWidget(note(SettingsRules::aboutNote, body));
    return card("关于", SettingsRules::aboutTrailing(), body, this);
}

void SettingsView::askRebuild() {
    // An existing dialog in rebuildDialog_ prevents a second one from being created.
    if (rebuildDialog_) return;
    rebuildDialog_ = new ConfirmDialog(q(SettingsRules::rebuildTitle), q(SettingsRules::rebuildMessage),
                                       QStringLiteral("重建"), true, this);
    rebuildDialog_->setObjectName(QStringLiteral("confirm-rebuild"));
    // Only confirmation triggers the full rebuild; closing the dialog otherwise does nothing here.
    connect(rebuildDialog_, &ConfirmDialog::confirmed, this, [this] { model_.rescan(true); });
    rebuildDialog_->open();
}

}  // namespace tolvane
