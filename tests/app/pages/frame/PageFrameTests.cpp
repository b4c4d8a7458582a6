// The page frame and the filter bar: the selection and progress rules by tables, and the bar on the real
// model over a demo sandbox.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "TolvaneApp/design/AgentToggles.hpp"
#include "TolvaneApp/design/ChoiceRow.hpp"
#include "TolvaneApp/design/ControlStyle.hpp"
#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/ProgressLine.hpp"
#include "TolvaneApp/design/Spinner.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/pages/frame/FilterBar.hpp"
#include "TolvaneApp/pages/frame/Page.hpp"
#include "TolvaneApp/pages/frame/PageRules.hpp"
#include "tests/app/model/ModelSandbox.hpp"

namespace tolvane {
namespace {

using model_testing::StartedModel;

// toggleAgent adds or removes one agent, except that removing the only selected agent leaves the
// set as it was. Adding one that is already present changes nothing.
TEST(PageRules, ToggleAgentNeverEmptiesTheSelection) {
    const std::set<Agent> all{Agent::claude, Agent::codex, Agent::gemini};
    struct Case {
        std::set<Agent> selected;
        Agent agent;
        bool on;
        std::set<Agent> expected;
    };
    const std::vector<Case> cases{
        {all, Agent::claude, false, {Agent::codex, Agent::gemini}},
        {{Agent::codex, Agent::gemini}, Agent::codex, false, {Agent::gemini}},
        {{Agent::gemini}, Agent::gemini, false, {Agent::gemini}},
        {{Agent::codex}, Agent::claude, true, {Agent::claude, Agent::codex}},
        {all, Agent::codex, true, all},
    };
    for (const auto& c : cases) EXPECT_EQ(PageRules::toggleAgent(c.selected, c.agent, c.on), c.expected);
}

TEST(PageRules, ProgressFraction) {
    struct Case {
        std::optional<IndexProgress> progress;
        double expected;
    };
    // No progress gives 0. A progress whose counts are all zero counts as done (1.0), while 0 of 5
    // gives 0.
    const std::vector<Case> cases{
        {std::nullopt, 0.0},
        {IndexProgress{0, 0, 0, 0}, 1.0},
        {IndexProgress{0, 5, 0, 0}, 0.0},
        {IndexProgress{1, 4, 250, 1000}, 0.25},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(PageRules::progressFraction(c.progress), c.expected);
}

TEST(PageRules, RangeTitlesInOrder) {
    QStringList titles;
    // rangeOptions yields pairs of range and title; the titles must come in this order, ending
    // with all time.
    for (const auto& [range, title] : PageRules::rangeOptions()) titles << title;
    EXPECT_EQ(titles, (QStringList{"今天", "7 天", "30 天", "90 天", "全部"}));
}

TEST(FilterBar, RangeAndChipsWriteTheModel) {
    StartedModel s;
    FilterBar bar(*s.model);
    bar.resize(900, 40);
    bar.show();
    int changes = 0;
    // Counts rangeChanged so that a repeated click can be shown to emit nothing.
    QObject::connect(s.model.get(), &AppModel::rangeChanged, [&] { ++changes; });

    auto* range = bar.rangeControl();
    const auto rects = range->optionRects();
    ASSERT_EQ(rects.size(), 5u);
    // Clicks the fifth segment, 全部, at its centre, mapping the point into whichever child widget
    // sits there so the click reaches that widget.
    auto clickAll = [&] {
        const QPoint at = rects[4].center().toPoint();
        QWidget* hit = range->childAt(at);
        ASSERT_NE(hit, nullptr);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(range, at));
    };
    clickAll();
    EXPECT_EQ(s.model->range(), TimeRange::all);
    clickAll();  // the segment already selected changes nothing
    EXPECT_EQ(changes, 1);

    // Clicking every chip turns each agent off in turn. The last one cannot go, because the
    // selection may never be empty, so gemini alone stays on.
    for (auto* chip : bar.chips()) chip->click();
    EXPECT_EQ(s.model->agents(), std::set<Agent>{Agent::gemini});
    EXPECT_TRUE(bar.chips()[2]->isOn());
    // Lets the model settle after the work these changes started, before the bar and the model go
    // away.
    s.settle();
}

TEST(FilterBar, ProgressElementFollowsIndexingAndLoading) {
    StartedModel s;
    FilterBar bar(*s.model);
    bar.resize(900, 40);
    bar.show();
    // Settled: neither indexing nor loading shows no progress element and an enabled scan button.
    EXPECT_FALSE(bar.progressBar()->isVisible());
    EXPECT_FALSE(bar.spinner()->isVisible());
    EXPECT_TRUE(bar.scanButton()->isEnabled());

    bool sawIndexing = false;
    // Checks the bar only while indexing is on. The change back to off returns early here and is
    // checked after settle.
    QObject::connect(s.model.get(), &AppModel::indexingChanged, [&] {
        if (!s.model->indexing()) return;
        sawIndexing = true;
        EXPECT_TRUE(bar.progressBar()->isVisible());
        EXPECT_TRUE(bar.progressCaption()->isVisible());
        EXPECT_FALSE(bar.spinner()->isVisible());
        EXPECT_FALSE(bar.scanButton()->isEnabled());
    });
    // A scan starts indexing, and settle waits until it is over.
    bar.scanButton()->click();
    s.settle();
    EXPECT_TRUE(sawIndexing);
    EXPECT_TRUE(bar.scanButton()->isEnabled());
    EXPECT_FALSE(bar.progressBar()->isVisible());
}

TEST(Page, ScrollsOnlyWhenAskedAndKeepsShortContentAtTheTop) {
    for (bool scrolls : {false, true}) {
        auto* header = new QWidget;
        header->setFixedHeight(30);
        auto* content = new QWidget;
        content->setFixedHeight(scrolls ? 2000 : 50);
        Page page(scrolls, header, content);
        page.resize(600, 400);
        page.show();
        // processEvents lets the layout run before any positions are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(page.scrolls(), scrolls);
        EXPECT_EQ(page.findChild<QScrollArea*>() != nullptr, scrolls);
        const QPoint headerAt = header->mapTo(&page, QPoint(0, 0));
        // The header sits 28 from the left and 40 from the top, and the content starts 20 below
        // the header's 30.
        EXPECT_EQ(headerAt, QPoint(28, 40));
        EXPECT_EQ(content->mapTo(&page, QPoint(0, 0)).y(), 40 + 30 + 20);
        if (scrolls) {
            auto* bar = page.scrollArea()->verticalScrollBar();
            EXPECT_GT(bar->maximum(), 0);
            EXPECT_EQ(bar->width(), ControlStyle::barThickness);  // the thin bar of the tables
            bar->setValue(100);
            // Events are processed after setValue so that the widgets have moved before they are
            // measured.
            QCoreApplication::processEvents();
            EXPECT_EQ(header->mapTo(&page, QPoint(0, 0)).y(), 40 - 100);  // the header scrolls too
        }
    }
}

TEST(Page, AContentThatGrowsFillsAPageThatDoesNotScroll) {
    for (bool scrolls : {false, true}) {
        auto* header = new QWidget;
        header->setFixedHeight(30);
        auto* content = new QWidget;
        // An expanding content takes the leftover height only when the page does not scroll: 400 −
        // 40 − 30 − 20 − 24 = 286.
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        Page page(scrolls, header, content);
        page.resize(600, 400);
        page.show();
        QCoreApplication::processEvents();
        // 40 above the header, 20 between, 24 below the content.
        if (!scrolls) EXPECT_EQ(content->height(), 400 - 40 - 30 - 20 - 24);
        else EXPECT_LT(content->height(), 400 - 40 - 30 - 20 - 24);  // a scrolling page leaves it its own height
    }
}

}  // namespace
}  // namespace tolvane
