// The screenshot run: its settle waits counted on a fake clock, and the built program run end to end on
// a demo sandbox, writing every picture at its size.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "TolvaneApp/shell/SnapshotRunner.hpp"
#include "tests/app/AppProcess.hpp"
#include "tests/app/model/ModelSandbox.hpp"

namespace tolvane {
namespace {

using namespace model_testing;

TEST(SnapshotRunner, SettleWaitsWhileBusyAtMostEightyTimesThenOnce) {
    // A sandbox without any log: the model never has a file, so it stays busy.
    FakeWorld world;
    const std::string empty = testing_files::freshDir() + "/empty";
    QDir().mkpath(QString::fromStdString(empty));
    AppModel idle(sandboxOptions(empty), world.services());
    idle.start();
    std::vector<int> waits;
    EXPECT_EQ(SnapshotRunner::settle(idle, {}, [&](int ms) { waits.push_back(ms); }), 80);
    ASSERT_EQ(waits.size(), 81u);
    EXPECT_EQ(std::count(waits.begin(), waits.end() - 1, 250), 80);
    EXPECT_EQ(waits.back(), 1200);
    // The idle model's start-up comes to rest before the next sandbox replaces its folder.
    EXPECT_TRUE(waitUntil([&] { return idle.started() && !idle.indexing() && !idle.loading(); }));
    drain();

    // A settled model is checked once and only the settle time follows.
    StartedModel settled;
    waits.clear();
    EXPECT_EQ(SnapshotRunner::settle(*settled.model, {}, [&](int ms) { waits.push_back(ms); }), 0);
    EXPECT_EQ(waits, std::vector<int>{1200});
}

TEST(SnapshotRunner, TheProgramWritesEveryPictureAtItsSize) {
    const QString root = QString::fromStdString(demoSandbox(FastTime::now()));
    const QString shots = QFileInfo(root).absolutePath() + "/shots/nested";
    const QList<QPair<QString, QString>> env{{"TOLVANE_SANDBOX_ROOT", root}};
    const auto run = testing_app::runApp(QStringLiteral(TOLVANE_APP_BINARY), {"--snapshot", shots}, env);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.lines, QStringList{"snapshots written to " + shots});

    const QSize card(1080, 1350);
    const std::vector<std::pair<QString, QSize>> expected{
        {"alerts-light", {940, 1560}}, {"alerts-dark", {940, 1560}},       {"overview-light", {980, 900}},
        {"overview-dark", {980, 900}}, {"share-ledger-year", card},         {"share-ledger-week", card},
        {"share-receipt-today", card}, {"share-persona-month", card},       {"share-summary", card},
        {"share-ledger-week-tokens", card}, {"share-sheet", {740, 500}},
    };
    EXPECT_EQ(QDir(shots).entryList(QDir::Files).size(), 13);
    for (const auto& [name, size] : expected) EXPECT_EQ(QImage(shots + "/" + name + ".png").size(), size) << name.toStdString();
    for (const QString name : {"panel-light", "panel-dark"}) {
        const QImage panel(shots + "/" + name + ".png");
        EXPECT_EQ(panel.width(), 376);
        EXPECT_GE(panel.height(), 200);
    }

    // An empty folder name is refused instead of writing at the root of the file system.
    const auto refused = testing_app::runApp(QStringLiteral(TOLVANE_APP_BINARY), {"--snapshot", ""}, env);
    ASSERT_TRUE(refused.finished);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.lines.isEmpty());
    EXPECT_FALSE(QFileInfo::exists("/panel-light.png"));
}

}  // namespace
}  // namespace tolvane
