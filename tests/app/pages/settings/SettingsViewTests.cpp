// The settings page on the real model over a demo sandbox: the rebuild behind its confirmation, the
// buttons and bar while indexing, and the price button while prices refresh.
#include <gtest/gtest.h>

#include <QTest>

#include <thread>

#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/ProgressLine.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/pages/frame/SelectableText.hpp"
#include "TolvaneApp/pages/settings/SettingsView.hpp"
#include "tests/app/model/ModelSandbox.hpp"
#include "tests/app/pages/PageClicks.hpp"

namespace tolvane {
namespace {

using namespace model_testing;
using page_testing::click;

// Finds a button by its object name. findChild returns null when none matches.
DS::DSButton* button(const SettingsView& page, const char* name) {
    return page.findChild<DS::DSButton*>(QString::fromLatin1(name));
}

TEST(SettingsView, RebuildRunsOnlyAfterItsConfirmation) {
    StartedModel s;
    AppModel& model = *s.model;
    SettingsView page(model);
    page.resize(900, 1000);
    page.show();
    // The file count before the rebuild is the number a full rescan has to report.
    const int64_t files = model.stats().files;
    ASSERT_GT(files, 0);

    // Cancelled: no pass starts.
    click(button(page, "rebuild"));
    ASSERT_TRUE(page.confirmRebuild());
    EXPECT_EQ(page.rebuildDialog()->title(), "重建索引？");
    click(page.rebuildDialog()->cancelButton());
    drain();
    EXPECT_FALSE(page.confirmRebuild());
    EXPECT_FALSE(model.indexing());
    // Either no summary exists, or it did not cover every file, so no full rescan ran.
    EXPECT_FALSE(model.lastSummary() && model.lastSummary()->filesScanned == files);  // nothing rescanned everything

    // "重建": the index is emptied and every file read again.
    click(button(page, "rebuild"));
    ASSERT_TRUE(page.confirmRebuild());
    // Confirming starts the pass at once, disables both index buttons and shows the progress line
    // before any settle.
    click(page.rebuildDialog()->actionButton());
    EXPECT_TRUE(model.indexing());
    EXPECT_FALSE(button(page, "scan")->isEnabled());
    EXPECT_FALSE(button(page, "rebuild")->isEnabled());
    EXPECT_TRUE(page.findChild<DS::ProgressLine*>(QStringLiteral("progress"))->isVisible());
    // Once the pass has settled, the dialog is gone, the summary counts every file, and the stats
    // line starts with that count.
    s.settle();
    EXPECT_FALSE(page.confirmRebuild());
    ASSERT_TRUE(model.lastSummary());
    EXPECT_EQ(model.lastSummary()->filesScanned, files);
    EXPECT_TRUE(button(page, "scan")->isEnabled());
    EXPECT_FALSE(page.findChild<DS::ProgressLine*>(QStringLiteral("progress"))->isVisible());
    const QString statsLine = page.findChild<TextLine*>(QStringLiteral("stats"))->text();
    EXPECT_TRUE(statsLine.startsWith(QString::number(files) + QStringLiteral(" 个日志文件"))) << statsLine.toStdString();
}

// A data source's name and its path, drawn by two kinds of text view, stand on one baseline.
TEST(SettingsView, ASourceNameStandsOnItsPathsBaseline) {
    StartedModel s;
    SettingsView page(*s.model);
    page.resize(900, 1000);
    page.show();
    QCoreApplication::processEvents();
    for (Agent agent : AgentInfo::allCases) {
        SCOPED_TRACE(rawValue(agent));
        auto* name = page.findChild<TextLine*>(QStringLiteral("source-name-%1").arg(rawValue(agent)));
        auto* path = page.findChild<SelectableText*>(QStringLiteral("source-%1").arg(rawValue(agent)));
        ASSERT_NE(name, nullptr);
        ASSERT_NE(path, nullptr);
        // A TextLine's baseline is found through DS::baselineInBox for the body medium style. The
        // selectable path's baseline is its top plus its font's ascent. Both must agree within 1
        // px.
        const double nameBaseline = name->mapTo(&page, QPoint(0, 0)).y() + DS::baselineInBox(QRectF(name->rect()), DS::Typo::bodyMedium());
        const double pathBaseline = path->mapTo(&page, QPoint(0, 0)).y() + QFontMetricsF(path->font()).ascent();
        EXPECT_NEAR(nameBaseline, pathBaseline, 1.0);
    }
}

TEST(SettingsView, ThePriceButtonWaitsWhilePricesRefresh) {
    // The flag is shared by the test and the download callback, which runs while the test goes on.
    // It is atomic and kept alive by the shared_ptr copied into each lambda.
    auto release = std::make_shared<std::atomic<bool>>(false);
    StartedModel s({}, StartedModel::Mode::sandbox, [release](StartedModel& m) {
        // The download blocks until released and then throws, so the refresh ends in failure. The
        // button must still come back.
        m.world.downloadResult = [release](const std::string&) -> PriceCatalog {
            while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            throw std::runtime_error("offline");
        };
    });
    SettingsView page(*s.model);
    page.show();
    auto* refresh = button(page, "refresh-prices");
    EXPECT_EQ(refresh->text(), "更新价格表");
    click(refresh);
    // While the download is blocked, the button shows the in-progress text and takes no clicks.
    EXPECT_EQ(refresh->text(), "更新中…");
    EXPECT_FALSE(refresh->isEnabled());
    release->store(true);
    // Waits for the model to leave the refreshing state after the throw.
    ASSERT_TRUE(waitUntil([&] { return !s.model->refreshingPrices(); }));
    EXPECT_EQ(refresh->text(), "更新价格表");
    EXPECT_TRUE(refresh->isEnabled());
    // Only one download is started, even though the refresh failed.
    EXPECT_EQ(s.world.downloads->load(), 1);
}

}  // namespace
}  // namespace tolvane
