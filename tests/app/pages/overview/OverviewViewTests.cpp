// The overview page on the real model over a demo sandbox, and its daily chart on small fixtures:
// hover by slot, the tooltip kept inside the chart and the window, the metric tabs, the empty state.
#include <gtest/gtest.h>

#include <QLayout>
#include <QMouseEvent>
#include <QTest>

#include "TolvaneApp/design/AgentToggles.hpp"
#include "TolvaneApp/design/ChoiceRow.hpp"
#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/InlineMetric.hpp"
#include "TolvaneApp/design/PageHeader.hpp"
#include "TolvaneApp/design/ProgressLine.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/pages/overview/DailyChart.hpp"
#include "TolvaneApp/pages/overview/OverviewParts.hpp"
#include "TolvaneApp/pages/overview/OverviewView.hpp"
#include "TolvaneApp/pages/frame/Page.hpp"
#include "TolvaneCore/base/FastTime.hpp"
#include "tests/app/model/ModelSandbox.hpp"
#include "tests/app/pages/PageClicks.hpp"

namespace tolvane {
namespace {

using DailyChartRules::ChartMetric;
using model_testing::StartedModel;
using page_testing::clickOption;

void moveTo(QWidget* widget, double x, double y) {
    QMouseEvent move(QEvent::MouseMove, QPointF(x, y), widget->mapToGlobal(QPointF(x, y)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

/// `days` days from 2025-12-01 with codex tokens on every day and claude on the even ones.
std::vector<DayPoint> series(int days) {
    std::vector<DayPoint> out;
    for (int i = 0; i < days; ++i) {
        const int day = FastTime::shift(20251201, i);
        const double date = FastTime::date(day, TimeZone::current());
        out.push_back({day, date, Agent::claude, i % 2 == 0 ? 1.0 : 0.0, i % 2 == 0 ? 1000 : 0});
        out.push_back({day, date, Agent::codex, 0.5, 20000 + i});
    }
    return out;
}

/// The page at the snapshot mode's size on a settled demo sandbox.
struct ShownOverview {
    StartedModel s;
    std::unique_ptr<OverviewView> page;
    ShownOverview() {
        s.settle();
        page = std::make_unique<OverviewView>(*s.model);
        page->resize(980, 900);
        page->show();
        QCoreApplication::processEvents();
    }
};

TEST(OverviewView, ShowsTheSnapshotAndWritesRangeSectionAndTools) {
    ShownOverview shown;
    StartedModel& s = shown.s;
    OverviewView& page = *shown.page;
    EXPECT_EQ(page.leadCaption()->text(), "近 7 天等价成本");
    EXPECT_NE(page.amount()->text(), "$0.00");
    EXPECT_FALSE(page.chart()->showsEmptyState());

    // The range tabs write the model; the page follows the reload.
    clickOption(page.rangeTabs(), 4);
    EXPECT_EQ(s.model->range(), TimeRange::all);
    s.settle();
    EXPECT_EQ(page.leadCaption()->text(), "全部等价成本");
    EXPECT_EQ(page.comparison()->text().contains("同一时段"), false);  // no previous period for all

    // The demo's projects outnumber six rows: the footer opens the projects page.
    ASSERT_TRUE(page.projectsLedger()->footerButton()->isVisible());
    EXPECT_EQ(page.projectsLedger()->rows().size(), 6);
    page.projectsLedger()->footerButton()->click();
    EXPECT_EQ(s.model->section(), Section::projects);

    // A legend entry hides its tool and stays, switched off, to bring it back.
    ASSERT_FALSE(page.legend().empty());
    page.legend().front()->click();
    EXPECT_EQ(s.model->agents().count(Agent::claude), 0u);
    s.settle();
    ASSERT_FALSE(page.legend().empty());
    EXPECT_FALSE(page.legend().front()->isOn());
    page.legend().front()->click();
    EXPECT_EQ(s.model->agents().count(Agent::claude), 1u);
    s.settle();
}

TEST(OverviewView, KeyboardOrderFollowsThePageTopToBottom) {
    ShownOverview shown;
    OverviewView& page = *shown.page;
    // The legend's entries are made after the rest of the page, yet come right after the header.
    auto nameOf = [&](QWidget* w) -> QString {
        for (QWidget* at = w; at; at = at->parentWidget()) {
            if (at == page.rangeTabs()) return "range";
            if (at == page.metricTabs()) return "metric";
            if (at == page.scanButton()) return "scan";
            if (at == page.projectsLedger()->footerButton()) return "footer";
            for (auto* toggle : page.legend()) {
                if (at == toggle) return "legend";
            }
        }
        return {};
    };
    QStringList order;
    QWidget* w = page.rangeTabs();
    for (int i = 0; i < 200 && (w = w->nextInFocusChain()) != page.rangeTabs(); ++i) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible()) continue;
        const QString name = nameOf(w);
        if (!name.isEmpty() && (order.isEmpty() || order.back() != name)) order << name;
    }
    order.removeAll("range");
    EXPECT_EQ(order, (QStringList{"scan", "legend", "metric", "footer"}));
}

TEST(OverviewView, AReloadShowsItsNewRowsInTheSameFrame) {
    ShownOverview shown;
    StartedModel& s = shown.s;
    OverviewView& page = *shown.page;
    int checked = 0;
    // Connected after the page: runs once the page has taken the new snapshot, before any paint.
    QObject::connect(s.model.get(), &AppModel::snapshotChanged, &page, [&] {
        for (LedgerList* ledger : {page.modelsLedger(), page.projectsLedger()}) {
            for (QWidget* row : ledger->rows()) EXPECT_TRUE(row->isVisible());
        }
        for (auto* toggle : page.legend()) EXPECT_TRUE(toggle->isVisible());
        ++checked;
    });
    s.model->setRange(TimeRange::all);
    s.settle();
    s.model->setAgents({Agent::codex});
    s.settle();
    EXPECT_GE(checked, 2);
}

TEST(OverviewView, ScanButtonAndProgressWhileIndexing) {
    ShownOverview shown;
    StartedModel& s = shown.s;
    OverviewView& page = *shown.page;
    EXPECT_FALSE(page.progressBar()->isVisible());
    EXPECT_TRUE(page.scanButton()->isEnabled());
    bool sawIndexing = false;
    QObject::connect(s.model.get(), &AppModel::indexingChanged, &page, [&] {
        if (!s.model->indexing()) return;
        sawIndexing = true;
        EXPECT_TRUE(page.progressBar()->isVisible());
        EXPECT_EQ(page.progressBar()->fraction(), 0);  // no progress reported yet
        EXPECT_FALSE(page.scanButton()->isEnabled());
    });
    page.scanButton()->click();
    s.settle();
    EXPECT_TRUE(sawIndexing);
    EXPECT_TRUE(page.scanButton()->isEnabled());
}

// The range tabs' titles and the scan button's icon (where a label's line would stand) sit on the title's
// baseline, the scan button at the header's right end.
TEST(OverviewView, HeaderControlsStandOnTheTitleBaseline) {
    ShownOverview shown;
    OverviewView& page = *shown.page;
    auto* header = qobject_cast<DS::PageHeader*>(page.page()->column()->layout()->itemAt(0)->widget());
    ASSERT_NE(header, nullptr);
    const double title = header->lastLineBaseline();
    auto baselineIn = [&](QWidget* w, double own) { return w->mapTo(header, QPoint(0, 0)).y() + own; };
    EXPECT_NEAR(baselineIn(page.rangeTabs(), page.rangeTabs()->lastBaseline()), title, 1.0);
    EXPECT_NEAR(baselineIn(page.scanButton(), page.scanButton()->lastBaseline()), title, 1.0);
    EXPECT_EQ(page.scanButton()->mapTo(header, QPoint(page.scanButton()->width(), 0)).x(), header->width());
    EXPECT_GE(page.rangeTabs()->mapTo(header, QPoint(0, 0)).y(), 0);
    EXPECT_LE(baselineIn(page.rangeTabs(), page.rangeTabs()->height()), header->height());
}

TEST(OverviewView, LeadBlockBecomesAColumnWhenTheRowDoesNotFitAndBack) {
    ShownOverview shown;
    OverviewView& page = *shown.page;
    LeadBlock* lead = page.leadBlock();
    auto metricsTop = [&] { return page.metrics().front()->mapTo(lead, QPoint(0, 0)); };
    EXPECT_TRUE(lead->isRow());
    EXPECT_GT(metricsTop().x(), 0);
    const int rowHeight = lead->height();

    page.resize(540, 900);
    QCoreApplication::processEvents();
    EXPECT_FALSE(lead->isRow());
    EXPECT_EQ(metricsTop().x(), 0);
    EXPECT_GT(metricsTop().y(), page.amount()->mapTo(lead, QPoint(0, 0)).y());
    EXPECT_GT(lead->height(), rowHeight);
    // Nothing sticks out of the page: the column is as wide as the viewport.
    EXPECT_LE(lead->width(), 540 - 56);

    page.resize(980, 900);
    QCoreApplication::processEvents();
    EXPECT_TRUE(lead->isRow());
    EXPECT_EQ(lead->height(), rowHeight);
}

TEST(OverviewView, MetricTabsSwitchTheAxisWithoutAReload) {
    ShownOverview shown;
    StartedModel& s = shown.s;
    OverviewView& page = *shown.page;
    EXPECT_TRUE(page.chart()->valueLabels().last().startsWith("$"));
    int reloads = 0;
    QObject::connect(s.model.get(), &AppModel::loadingChanged, &page, [&] { ++reloads; });
    clickOption(page.metricTabs(), 1);
    EXPECT_EQ(page.metric(), ChartMetric::tokens);
    EXPECT_TRUE(page.chart()->valueLabels().last().endsWith("万") || page.chart()->valueLabels().last().endsWith("亿"));
    EXPECT_EQ(reloads, 0);
    // The metric survives a range change.
    clickOption(page.rangeTabs(), 2);
    s.settle();
    EXPECT_EQ(page.metric(), ChartMetric::tokens);
}

TEST(DailyChart, HoverFollowsTheDaySlotsAndLeavesTheAxisAlone) {
    QWidget window;
    window.resize(700, 500);
    auto* chart = new DailyChart(&window);
    chart->setGeometry(20, 260, 660, DailyChart::chartHeight);
    chart->setDaily(series(30));
    window.show();
    const QRectF plot = chart->plotRect();
    const double slot = plot.width() / 30;

    moveTo(chart, plot.left() + slot * 3.5, plot.center().y());
    EXPECT_EQ(chart->hoverDay(), 20251204);
    moveTo(chart, plot.right() + 10, plot.center().y());  // over the value labels: the day stays
    EXPECT_EQ(chart->hoverDay(), 20251204);
    moveTo(chart, plot.right() - 1, plot.bottom() + 8);   // over the day labels below the last slot: stays too
    EXPECT_EQ(chart->hoverDay(), 20251204);
    moveTo(chart, plot.right() - 1, plot.bottom() - 1);
    EXPECT_EQ(chart->hoverDay(), 20251230);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(chart, &leave);
    EXPECT_EQ(chart->hoverDay(), std::nullopt);
    EXPECT_FALSE(chart->tooltip() && chart->tooltip()->isVisible());
}

TEST(DailyChart, TheTooltipStaysInsideTheChartSidewaysAndInsideTheWindow) {
    QWidget window;
    window.resize(700, 500);
    auto* chart = new DailyChart(&window);
    chart->setDaily(series(7));
    window.show();
    for (int top : {260, 10}) {  // near the window's top the tooltip cannot stand above the plot
        chart->setGeometry(20, top, 660, DailyChart::chartHeight);
        for (double x : {chart->plotRect().left() + 1, chart->plotRect().right() - 1}) {
            chart->pointAt(x);
            ASSERT_TRUE(chart->tooltip() && chart->tooltip()->isVisible());
            const QRectF box = chart->tooltip()->box();
            EXPECT_GE(box.left(), 20);
            EXPECT_LE(box.right(), 680);
            EXPECT_GE(box.top(), 0);
            if (top == 260) {
                EXPECT_LT(box.bottom(), top + chart->plotRect().top());  // above the plot
            }
        }
    }
    // The hovered day stays across a new series and shows its new figures.
    chart->pointAt(chart->plotRect().left() + 1);
    std::vector<DayPoint> more = series(7);
    more[1].tokens = 90000;  // the first day's codex point, beside claude's 1,000
    chart->setDaily(more);
    EXPECT_EQ(chart->hoverDay(), 20251201);
    EXPECT_EQ(chart->tooltip()->content().totalTokens, "9.10 万");
}

TEST(DailyChart, EmptyStateWithoutTokensFollowsIndexing) {
    DailyChart chart;
    std::vector<DayPoint> zeros = series(3);
    for (DayPoint& p : zeros) p.tokens = 0;
    chart.setDaily(zeros);
    EXPECT_TRUE(chart.showsEmptyState());
    EXPECT_EQ(chart.emptyDescription(), "换个时间范围试试");
    chart.setIndexing(true);
    EXPECT_EQ(chart.emptyDescription(), "正在扫描会话日志…");
    chart.pointAt(100);  // nothing to hover
    EXPECT_EQ(chart.hoverDay(), std::nullopt);
    chart.setDaily(series(3));
    EXPECT_FALSE(chart.showsEmptyState());
}

}  // namespace
}  // namespace tolvane
