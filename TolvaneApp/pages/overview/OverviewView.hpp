#pragma once
// The overview page: a header with the range tabs, the scan's progress and the scan button; the lead
// block (the period's equivalent cost, the comparison with the period before, five headline figures);
// the legend with the metric tabs over the daily chart; the models and projects ledgers; a footnote.
// It keeps only its chart's metric and hovered day, which start anew with each page; every other value
// is read from the model whenever it changes.
#include <QWidget>

#include <vector>

#include "TolvaneApp/pages/overview/DailyChartRules.hpp"

class QHBoxLayout;

namespace tolvane {

class AppModel;
class DailyChart;
class LeadBlock;
class LedgerList;
class Page;
class Spinner;
class TextLine;
namespace DS {
class DSButton;
class DSTextTabs;
class InlineMetric;
class LegendToggle;
class ProgressLine;
}  // namespace DS

class OverviewView : public QWidget {
    Q_OBJECT
public:
    explicit OverviewView(AppModel& model, QWidget* parent = nullptr);

    /// What the chart's bars measure, as the metric tabs choose it.
    void setMetric(DailyChartRules::ChartMetric metric);
    DailyChartRules::ChartMetric metric() const { return metric_; }

    Page* page() const { return page_; }
    DS::DSTextTabs* rangeTabs() const { return rangeTabs_; }
    DS::ProgressLine* progressBar() const { return bar_; }
    Spinner* spinner() const { return spinner_; }
    DS::DSButton* scanButton() const { return scan_; }
    LeadBlock* leadBlock() const { return lead_; }
    TextLine* leadCaption() const { return caption_; }
    TextLine* amount() const { return amount_; }
    TextLine* comparison() const { return comparison_; }
    const std::vector<DS::InlineMetric*>& metrics() const { return metrics_; }
    const std::vector<DS::LegendToggle*>& legend() const { return legend_; }
    DS::DSTextTabs* metricTabs() const { return metricTabs_; }
    DailyChart* chart() const { return chart_; }
    LedgerList* modelsLedger() const { return models_; }
    LedgerList* projectsLedger() const { return projects_; }

private:
    QWidget* buildHeader();
    QWidget* buildContent();
    QWidget* buildLead();
    QWidget* buildLegend();
    QWidget* buildLedgers();
    void refreshActivity();
    /// The texts that name the range: the lead's caption and the comparison.
    void refreshRangeTexts();
    void refreshFigures();
    void refreshLegend();

    AppModel& model_;
    DailyChartRules::ChartMetric metric_ = DailyChartRules::ChartMetric::cost;
    Page* page_ = nullptr;
    DS::DSTextTabs* rangeTabs_ = nullptr;
    DS::ProgressLine* bar_ = nullptr;
    Spinner* spinner_ = nullptr;
    DS::DSButton* scan_ = nullptr;
    LeadBlock* lead_ = nullptr;
    TextLine* caption_ = nullptr;
    TextLine* amount_ = nullptr;
    TextLine* comparison_ = nullptr;
    std::vector<DS::InlineMetric*> metrics_;
    QHBoxLayout* legendRow_ = nullptr;
    std::vector<DS::LegendToggle*> legend_;
    std::vector<DailyChartRules::LegendEntry> legendEntries_;
    DS::DSTextTabs* metricTabs_ = nullptr;
    DailyChart* chart_ = nullptr;
    LedgerList* models_ = nullptr;
    LedgerList* projects_ = nullptr;
};

}  // namespace tolvane
