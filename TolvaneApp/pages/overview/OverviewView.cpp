/*
 * Builds the overview page once and keeps its widgets in step with AppModel through signals. The
 * build methods set the member pointers that the connected handlers and the first refreshes use,
 * so building must come before connecting. A range change renames the range at once; the snapshot
 * then brings the figures, chart, ledgers and legend values, and indexing, progress and loading
 * drive the activity indicators. The chart's metric is the one value the page keeps itself. Legend
 * toggles and ledger callbacks write back to the model (agents, section), and the page follows
 * through the model's signals.
 */
#include "TolvaneApp/pages/overview/OverviewView.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "TolvaneApp/design/AgentToggles.hpp"
#include "TolvaneApp/design/ChoiceBinding.hpp"
#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/InlineMetric.hpp"
#include "TolvaneApp/design/Baseline.hpp"
#include "TolvaneApp/design/PageHeader.hpp"
#include "TolvaneApp/design/ProgressLine.hpp"
#include "TolvaneApp/design/Spinner.hpp"
#include "TolvaneApp/design/TextMarks.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/pages/overview/ChartTooltip.hpp"
#include "TolvaneApp/pages/overview/DailyChart.hpp"
#include "TolvaneApp/pages/frame/FilterBar.hpp"
#include "TolvaneApp/pages/overview/OverviewParts.hpp"
#include "TolvaneApp/pages/overview/OverviewRules.hpp"
#include "TolvaneApp/pages/frame/Page.hpp"
#include "TolvaneApp/pages/frame/PageRules.hpp"

namespace tolvane {

using DS::Palette::Token;
using DailyChartRules::ChartMetric;

namespace {

constexpr int contentSpacing = 20;  // the page frame's spacing between the content's elements
const QString footnote = QStringLiteral(
    "成本是按各家官方 API 标价折算的等价成本，不是订阅账单；带 + 表示其中有价格表里没有的模型。");

QFont tracked(QFont font, double tracking) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

}  // namespace

OverviewView::OverviewView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("page-overview"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    // buildHeader() and buildContent() fill rangeTabs_, chart_, scan_ and the other pointers that
    // the handlers and initial refreshes below dereference. They must run before any connect or
    // refresh.
    page_ = new Page(true, buildHeader(), buildContent(), this);
    v->addWidget(page_);

    // A new range names itself at once; its figures follow with the reload's snapshot.
    connect(&model, &AppModel::rangeChanged, this, [this] {
        rangeTabs_->refresh();
        refreshRangeTexts();
    });
    // The legend's values come from the snapshot's byAgentAll, so a new snapshot refreshes the
    // legend too.
    connect(&model, &AppModel::snapshotChanged, this, [this] {
        refreshFigures();
        refreshLegend();
    });
    // A change of the selected agents alters only the toggles' on state, handled by refreshLegend.
    connect(&model, &AppModel::agentsChanged, this, &OverviewView::refreshLegend);
    connect(&model, &AppModel::indexingChanged, this, &OverviewView::refreshActivity);
    connect(&model, &AppModel::progressChanged, this, &OverviewView::refreshActivity);
    connect(&model, &AppModel::loadingChanged, this, &OverviewView::refreshActivity);
    // The model may already hold state before this view exists, so each part is filled once by
    // hand.
    refreshActivity();
    refreshFigures();
    refreshLegend();
}

QWidget* OverviewView::buildHeader() {
    // The tabs and the scan button stand on the title's baseline; the progress elements are centred on
    // the row.
    auto* controls = new QWidget;
    auto* row = new DS::BaselineRow(controls);
    row->setSpacing(16);
    // Shown only while indexing; refreshActivity toggles it.
    bar_ = new DS::ProgressLine(70, Token::ink, controls);
    spinner_ = new Spinner(controls);
    row->addWidget(bar_);
    row->addWidget(spinner_);
    // The getter reads the model's range and the setter calls setRange. The tabs are then redrawn
    // by the rangeChanged handler, not by the setter.
    rangeTabs_ = DS::makeTextTabs(PageRules::rangeOptions(),
                                  DS::Binding<TimeRange>{[m = &model_] { return m->range(); },
                                                         [m = &model_](TimeRange r) { m->setRange(r); }},
                                  false, controls);
    rangeTabs_->setObjectName(QStringLiteral("range-tabs"));
    row->addWidget(rangeTabs_);
    scan_ = makeScanButton(model_, DS::ButtonKind::ghost, controls);
    row->addWidget(scan_);
    // No subtitle; the controls widget sits beside the title.
    return new DS::PageHeader(QStringLiteral("概览"), std::nullopt, controls);
}

QWidget* OverviewView::buildContent() {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(buildLead());
    // The gaps are offsets from contentSpacing, e.g. 28 before the divider and 36 before the
    // ledgers.
    v->addSpacing(contentSpacing + 8);
    v->addWidget(new DS::DSDivider(content));
    v->addSpacing(contentSpacing + 4);
    v->addWidget(buildLegend());
    v->addSpacing(contentSpacing);
    chart_ = new DailyChart(content);
    v->addWidget(chart_);
    v->addSpacing(contentSpacing + 16);
    v->addWidget(buildLedgers());
    v->addSpacing(contentSpacing + 8);
    v->addWidget(new WrapText(footnote, DS::Typo::caption(), Token::inkTertiary, 0, content));
    return content;
}

QWidget* OverviewView::buildLead() {
    auto* number = new QWidget;
    number->setObjectName(QStringLiteral("lead-number"));
    // A fixed size policy keeps the number column at its content's size beside the figures.
    number->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(number);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    caption_ = new TextLine(QString(), DS::Typo::caption(), Token::inkSecondary, number);
    amount_ = new TextLine(QString(), tracked(DS::Typo::leadNumber(), -1.2), Token::ink, number);
    comparison_ = new TextLine(QString(), DS::Typo::caption(), Token::inkSecondary, number);
    column->addWidget(caption_);
    column->addWidget(amount_);
    column->addWidget(comparison_);

    auto* figures = new QWidget;
    figures->setObjectName(QStringLiteral("metrics"));
    auto* row = new QHBoxLayout(figures);
    row->setContentsMargins(0, 0, 0, 6);
    row->setSpacing(0);
    // The metric widgets are created from an empty row and zero sessions just to get labels and
    // placeholder values. refreshFigures later matches values by index, so metricsTexts must keep
    // its order.
    for (const OverviewRules::Metric& m : OverviewRules::metricsTexts(UsageRow(), 0)) {
        metrics_.push_back(new DS::InlineMetric(m.label, m.value, true, figures));
        row->addWidget(metrics_.back());
    }
    lead_ = new LeadBlock(number, figures);
    return lead_;
}

QWidget* OverviewView::buildLegend() {
    auto* legend = new QWidget;
    legend->setObjectName(QStringLiteral("legend"));
    auto* row = new QHBoxLayout(legend);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    // The toggles live in their own nested layout, so refreshLegend can replace them without
    // disturbing the stretch and metric tabs after it.
    legendRow_ = new QHBoxLayout;
    legendRow_->setSpacing(20);
    row->addLayout(legendRow_);
    row->addStretch(1);
    metricTabs_ = DS::makeTextTabs(DailyChartRules::metricOptions(),
                                   DS::Binding<ChartMetric>{[this] { return metric_; },
                                                            [this](ChartMetric m) { setMetric(m); }},
                                   true, legend);
    metricTabs_->setObjectName(QStringLiteral("metric-tabs"));
    row->addWidget(metricTabs_, 0, Qt::AlignVCenter);
    return legend;
}

QWidget* OverviewView::buildLedgers() {
    auto* ledgers = new QWidget;
    auto* row = new QHBoxLayout(ledgers);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(32);
    // Each ledger's callback switches the model to the matching full section.
    models_ = new LedgerList(QStringLiteral("模型"), [this] { model_.setSection(Section::models); }, ledgers);
    projects_ = new LedgerList(QStringLiteral("项目"), [this] { model_.setSection(Section::projects); }, ledgers);
    models_->setObjectName(QStringLiteral("ledger-models"));
    projects_->setObjectName(QStringLiteral("ledger-projects"));
    row->addWidget(models_, 1, Qt::AlignTop);
    row->addWidget(projects_, 1, Qt::AlignTop);
    return ledgers;
}

void OverviewView::setMetric(ChartMetric metric) {
    metric_ = metric;
    // The tabs read metric_ through their binding, so it must be assigned before refresh().
    metricTabs_->refresh();
    chart_->setMetric(metric);
}

void OverviewView::refreshActivity() {
    const bool indexing = model_.indexing();
    // The fraction is set even while the bar is hidden, so it is current when indexing starts.
    bar_->setFraction(PageRules::progressFraction(model_.progress()));
    bar_->setVisible(indexing);
    // The spinner shows only for loading outside indexing, so the bar and the spinner never show
    // together.
    spinner_->setVisible(!indexing && model_.loading());
    // Scanning is disabled while an index run is in progress.
    scan_->setEnabled(!indexing);
    chart_->setIndexing(indexing);
}

void OverviewView::refreshRangeTexts() {
    const Snapshot& s = model_.snapshot();
    // The caption is the range's title followed by the fixed suffix.
    caption_->setText(OverviewRules::rangeTitle(model_.range()) + QStringLiteral("等价成本"));
    comparison_->setText(OverviewRules::comparison(s.totals, s.previous, model_.range()));
}

void OverviewView::refreshFigures() {
    const Snapshot& s = model_.snapshot();
    // The comparison depends on the snapshot's totals and previous period, so the range texts are
    // refreshed with the figures too.
    refreshRangeTexts();
    amount_->setText(PageRules::amountText(s.totals));
    const std::vector<OverviewRules::Metric> texts = OverviewRules::metricsTexts(s.totals, s.sessionCount);
    // Bounded by both sizes, so a length mismatch leaves extra widgets unchanged instead of
    // overrunning.
    for (size_t i = 0; i < metrics_.size() && i < texts.size(); ++i) metrics_[i]->setValue(texts[i].value);
    chart_->setDaily(s.daily);
    // modelName and projectName are passed as the naming function for each ledger's keys.
    models_->setLedger(OverviewRules::ledgerModel(s.byModel, OverviewRules::modelName));
    projects_->setLedger(OverviewRules::ledgerModel(s.byProject, OverviewRules::projectName));
}

void OverviewView::refreshLegend() {
    std::vector<DailyChartRules::LegendEntry> entries =
        DailyChartRules::legendAgents(model_.snapshot().byAgentAll, model_.agents());
    // Nothing changed and the legend already exists: nothing to do. The emptiness check makes the
    // first call with no entries still reach the code below.
    if (entries == legendEntries_ && !legend_.empty()) return;
    // The same agents in the same order count as the same tools, even when values or on states
    // differ.
    bool sameTools = entries.size() == legendEntries_.size();
    for (size_t i = 0; sameTools && i < entries.size(); ++i) sameTools = entries[i].agent == legendEntries_[i].agent;
    legendEntries_ = std::move(entries);
    // Same tools: the existing toggles are updated in place instead of being recreated.
    if (sameTools && legend_.size() == legendEntries_.size()) {
        for (size_t i = 0; i < legend_.size(); ++i) {
            legend_[i]->setValue(legendEntries_[i].value);
            legend_[i]->setOn(legendEntries_[i].on);
        }
        return;
    }
    // The agent list changed, so every old toggle is deleted and rebuilt from the new entries.
    for (DS::LegendToggle* toggle : legend_) delete toggle;
    legend_.clear();
    for (const DailyChartRules::LegendEntry& entry : legendEntries_) {
        const Agent agent = entry.agent;
        // The agent is captured by value, because legendEntries_ is replaced on later refreshes.
        auto* toggle = new DS::LegendToggle(agent, entry.value, entry.on, [this, agent] {
            // The third argument is true when the agent is absent from the current selection.
            model_.setAgents(PageRules::toggleAgent(model_.agents(), agent, model_.agents().count(agent) == 0));
        }, legendRow_->parentWidget());
        // In the keyboard's order the legend comes right after the header's scan button.
        QWidget::setTabOrder(legend_.empty() ? static_cast<QWidget*>(scan_) : legend_.back(), toggle);
        legend_.push_back(toggle);
        legendRow_->addWidget(toggle, 0, Qt::AlignVCenter);
        toggle->show();  // in the same frame as the removal of the old entries
    }
}

}  // namespace tolvane
