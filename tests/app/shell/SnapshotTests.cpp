// The screenshot run: its settle waits counted on a fake clock, and the built program run end to end on
// a demo sandbox, writing every picture at its size.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <unistd.h>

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

TEST(SnapshotRunner, ARunThatCannotWriteSaysSoLeavesNoPartialFileAndExitsOne) {
    const QString root = QString::fromStdString(demoSandbox(FastTime::now()));
    const QString base = QFileInfo(root).absolutePath();
    const QList<QPair<QString, QString>> env{{"TOLVANE_SANDBOX_ROOT", root}};

    // A folder whose picture cannot replace what stands at its name (here a folder of that name).
    const QString blocked = base + "/blocked";
    ASSERT_TRUE(QDir().mkpath(blocked + "/alerts-dark.png"));
    // A path that is a regular file cannot be made a folder.
    const QString file = base + "/a-file";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    // A folder that cannot be written (only without the superuser's rights, which pass every check).
    const QString readOnly = base + "/read-only";
    ASSERT_TRUE(QDir().mkpath(readOnly));
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
    const bool superuser = geteuid() == 0;

    const struct {
        QString directory;
        QString named;  // what the error line names
        bool skip;
    } cases[] = {
        {file, "错误：无法创建文件夹 " + file + "：", false},
        {file + "/shots", "错误：无法创建文件夹 " + file + "/shots：", false},
        {blocked, "错误：无法写入文件 " + blocked + "/alerts-dark.png：", false},
        {readOnly, "错误：无法写入文件 " + readOnly + "/panel-light.png：", superuser},
    };
    for (const auto& c : cases) {
        if (c.skip) continue;
        const auto run = testing_app::runApp(QStringLiteral(TOLVANE_APP_BINARY), {"--snapshot", c.directory}, env, 60'000);
        ASSERT_TRUE(run.finished) << c.directory.toStdString();
        EXPECT_EQ(run.exitCode, 1) << c.directory.toStdString();
        EXPECT_TRUE(run.lines.isEmpty()) << run.lines.join('\n').toStdString();
        EXPECT_TRUE(run.errors.contains(c.named)) << run.errors.toStdString();
        EXPECT_FALSE(run.errors.contains("libpng")) << run.errors.toStdString();
    }
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The file stays as it was; beside the folder in the way only whole pictures lie, no temporary file.
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "kept");
    for (const QFileInfo& entry : QDir(blocked).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (entry.isDir()) {
            EXPECT_EQ(entry.fileName(), "alerts-dark.png");
            continue;
        }
        EXPECT_TRUE(entry.fileName().endsWith(".png")) << entry.fileName().toStdString();
        EXPECT_FALSE(QImage(entry.filePath()).isNull()) << entry.fileName().toStdString();
    }
    EXPECT_TRUE(QDir(readOnly).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty() || superuser);
}

}  // namespace
}  // namespace tolvane
