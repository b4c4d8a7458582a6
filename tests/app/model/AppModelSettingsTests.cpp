/*
 * Tests AppModel's price refresh, share bundle, hideEmails preference and notification status.
 * Price tests replace the fake world's download with a function that writes a catalogue or fails.
 * They then check the notice, the loaded model count, reloadGeneration and whether prices.json
 * exists. Preference tests use the fake settings store and a QtSettingsStore on disk, including a
 * FIFO where the file belongs. Notification tests fire the recorded activation callbacks and
 * change the fake notifier's status to see which reads and requests the model makes in sandbox and
 * system modes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QSettings>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "TolvaneCore/platform/HttpsGet.hpp"
#include "tests/app/model/ModelSandbox.hpp"

namespace tolvane {
namespace {

using namespace model_testing;

/// A downloaded catalogue of `models` models as the price service writes it on 13 December 2026.
PriceCatalog writeCatalog(const std::string& path, int models) {
    // One provider object holding `models` entries, each with an input and an output cost; the
    // dereference of trim's result assumes trimming succeeds.
    nlohmann::json doc = {{"openai", {{"id", "openai"}, {"models", nlohmann::json::object()}}}};
    for (int i = 0; i < models; ++i)
        doc["openai"]["models"]["m-" + std::to_string(i)] = {{"name", "M"}, {"cost", {{"input", 1}, {"output", 2}}}};
    testing_files::writeFile(path, *PriceCatalog::trim(doc.dump(), "2026-12-13"));
    // Returns the catalogue as read back from the written file.
    return PriceCatalog(path);
}

TEST(AppModelPrices, ASuccessfulRefreshReplacesThePricesAndReloadsOnce) {
    // Each download writes a catalogue of 120 models.
    StartedModel m({}, StartedModel::Mode::sandbox,
                   [](StartedModel& s) { s.world.downloadResult = [](const std::string& p) { return writeCatalog(p, 120); }; });
    AppModel& model = *m.model;
    const int64_t reloads = model.reloadGeneration();
    model.refreshPrices();
    // The flag is set within the call, before the background download has run.
    EXPECT_TRUE(model.refreshingPrices());
    // Ignored while a refresh runs, so downloads stays at one.
    model.refreshPrices();  // while one runs: nothing
    EXPECT_TRUE(waitUntil([&] { return !model.refreshingPrices(); }));
    m.settle();
    EXPECT_EQ(*m.world.downloads, 1);
    // The notice reports the model count and the catalogue's day string.
    EXPECT_EQ(model.notice(), std::optional<std::string>("价格表已更新（120 个模型，2026-12-13）"));
    EXPECT_EQ(model.prices().models().size(), 120u);
    // One successful refresh triggers exactly one reload.
    EXPECT_EQ(model.reloadGeneration(), reloads + 1);
    EXPECT_TRUE(std::filesystem::exists(model.locations().appSupport + "/prices.json"));
}

// A failed download or an answer of the wrong shape leaves the prices and the cache file as they were.
TEST(AppModelPrices, AFailureKeepsThePricesAndTellsWhy) {
    struct Row {
        const char* body;  // null: the transfer fails
        const char* notice;
    };
    // The first row's transfer throws DownloadError and the notice carries its message; the second
    // row gets a body that is no catalogue.
    for (const Row& r : {Row{nullptr, "价格表更新失败：Could not resolve host"},
                         Row{"<html>502</html>", "价格表更新失败：价格目录格式不符合预期"}}) {
        StartedModel m({}, StartedModel::Mode::sandbox, [&](StartedModel& s) {
            s.world.downloadResult = [body = r.body](const std::string& path) {
                // PriceCatalog::refresh parses as usual while the fetch is stubbed.
                return PriceCatalog::refresh(
                    path,
                    [body](const std::string&) -> std::string {
                        if (!body) throw DownloadError("Could not resolve host");
                        return body;
                    },
                    "https://prices.invalid/catalog.json");
            };
        });
        AppModel& model = *m.model;
        const size_t models = model.prices().models().size();
        const int64_t reloads = model.reloadGeneration();
        model.refreshPrices();
        EXPECT_TRUE(waitUntil([&] { return !model.refreshingPrices(); }));
        EXPECT_EQ(model.notice(), std::optional<std::string>(r.notice));
        EXPECT_EQ(model.prices().models().size(), models);
        EXPECT_EQ(model.reloadGeneration(), reloads);
        // On failure the cache file is never written.
        EXPECT_FALSE(std::filesystem::exists(model.locations().appSupport + "/prices.json"));
    }
}

TEST(AppModelShare, TheBundleHoldsEveryPeriodAsOfOneMoment) {
    FakeWorld world;
    AppModel idle(sandboxOptions(testing_files::freshDir() + "/none"), world.services());
    // Before the database is open, the future is already finished with an empty bundle.
    const QFuture<ShareBundle> none = idle.loadShareBundle();
    ASSERT_TRUE(none.isFinished());  // before the database is open: at once
    EXPECT_TRUE(none.result().data.empty());

    StartedModel m;
    const QFuture<ShareBundle> future = m.model->loadShareBundle();
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
    const ShareBundle bundle = future.result();
    ASSERT_EQ(bundle.data.size(), SharePeriodInfo::allCases.size());
    // Every period shares one day key, computed with the current time zone from the fake clock.
    const int today = FastTime::dayKey(m.world.now, TimeZone::current());
    int64_t previous = 0;
    for (SharePeriod period : SharePeriodInfo::allCases) {
        const ShareData& data = bundle.data.at(period);
        EXPECT_EQ(data.period, period);
        EXPECT_EQ(data.today, today);
        // Periods in allCases order each include the shorter ones, so token counts never fall.
        EXPECT_GE(data.tokens, previous) << rawValue(period);  // each period holds the shorter ones
        previous = data.tokens;
    }
    EXPECT_GT(bundle.data.at(SharePeriod::today).tokens, 0);
}

TEST(AppModelSettings, HideEmailsIsWrittenOnEveryAssignment) {
    FakeWorld world;
    // Preset before construction, because the constructor reads it.
    world.settings->values["hideEmails"] = true;
    const std::string root = testing_files::freshDir() + "/none";
    AppModel model(sandboxOptions(root), world.services());
    EXPECT_TRUE(model.hideEmails());
    int changes = 0;
    QObject::connect(&model, &AppModel::hideEmailsChanged, [&] { ++changes; });
    // Cleared so the next check can show whether the setter writes.
    world.settings->values.clear();
    // An unchanged value emits no signal but is still written to the store.
    model.setHideEmails(true);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(world.settings->values, (std::map<std::string, bool>{{"hideEmails", true}}));
    model.setHideEmails(false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(world.settings->values["hideEmails"], false);
}

// The preference lives in the user's settings file and survives a restart.
TEST(AppModelSettings, HideEmailsSurvivesARestart) {
    const QString folder = QString::fromStdString(testing_files::freshDir());
    // Both formats' user-scope files go into the temporary folder, so the test never touches the
    // user's real settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    FakeWorld world;
    AppServices services = world.services();
    services.settings = std::make_shared<QtSettingsStore>();
    const LaunchOptions options = sandboxOptions(testing_files::freshDir() + "/none");
    {
        // The scope destroys the first model before the second reads the setting.
        AppModel first(options, services);
        EXPECT_FALSE(first.hideEmails());
        first.setHideEmails(true);
    }
    AppModel second(options, services);
    EXPECT_TRUE(second.hideEmails());
    EXPECT_TRUE(std::filesystem::exists(folder.toStdString() + "/Tolvane/Tolvane.conf"));
}

// QSettings opens its file with a blocking open and reads it whole: a pipe in its place would hang the
// app's start. Such a file reads as no preferences, at once, and is never written.
TEST(AppModelSettings, APreferencesFileThatCannotBeReadWholeIsLeftAlone) {
    const std::string folder = testing_files::freshDir();
    const std::string pipe = folder + "/Tolvane.conf";
    // A FIFO where the settings file belongs.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    QtSettingsStore store(QString::fromStdString(pipe));
    // Reads as no value at once instead of blocking on the pipe.
    EXPECT_EQ(store.boolValue("hideEmails"), std::nullopt);
    store.setBool("hideEmails", true);
    // Writing leaves the FIFO in place.
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));

    // Control case: an ordinary file round-trips through a new store.
    QtSettingsStore plain(QString::fromStdString(folder + "/plain.conf"));
    EXPECT_EQ(plain.boolValue("hideEmails"), std::nullopt);
    plain.setBool("hideEmails", true);
    EXPECT_EQ(QtSettingsStore(QString::fromStdString(folder + "/plain.conf")).boolValue("hideEmails"), true);
}

TEST(AppModelNotifications, SandboxModeIsUnavailableWithoutAsking) {
    // The notifier reports itself unlisted, yet sandbox mode reports listed.
    StartedModel m({}, StartedModel::Mode::sandbox, [](StartedModel& s) { s.world.notifier->listed = false; });
    AppModel& model = *m.model;
    EXPECT_EQ(model.notificationStatus(), Notifying::Status::unavailable);
    EXPECT_TRUE(model.notificationListed());
    ASSERT_EQ(m.world.activationCallbacks.size(), 1u);
    // In sandbox mode the activation callback reads no status from the notifier.
    m.world.activationCallbacks.front()();
    drain();
    EXPECT_EQ(m.world.notifier->statusReads(), 0);
    EXPECT_EQ(model.notificationStatus(), Notifying::Status::unavailable);

    // Asking for permission does not look at sandbox mode: the notifier decides.
    m.world.notifier->currentStatus = Notifying::Status::denied;
    // The request reaches the notifier even in sandbox mode, and the status and listing then
    // follow its answer.
    model.requestNotificationPermission();
    EXPECT_TRUE(waitUntil([&] { return model.notificationStatus() == Notifying::Status::denied; }));
    EXPECT_EQ(m.world.notifier->requests(), 1);
    EXPECT_FALSE(model.notificationListed());
}

TEST(AppModelNotifications, OutsideTheSandboxTheStatusFollowsTheNotifier) {
    FakeWorld world;
    // With home set to a temporary folder, the system locations resolve there.
    world.home = testing_files::freshDir();
    world.notifier->listed = false;
    AppModel model(systemOptions(), world.services());
    model.start();
    // After start the status follows the fake notifier.
    EXPECT_TRUE(waitUntil([&] { return model.notificationStatus() == Notifying::Status::allowed; }));
    EXPECT_FALSE(model.notificationListed());

    world.notifier->currentStatus = Notifying::Status::denied;
    ASSERT_EQ(world.activationCallbacks.size(), 1u);
    // Activation reads the status again, so the notifier's change becomes visible.
    world.activationCallbacks.front()();  // the app became active
    EXPECT_TRUE(waitUntil([&] { return model.notificationStatus() == Notifying::Status::denied; }));

    world.notifier->currentStatus = Notifying::Status::allowed;
    model.requestNotificationPermission();
    EXPECT_TRUE(waitUntil([&] { return model.notificationStatus() == Notifying::Status::allowed; }));
    EXPECT_EQ(world.notifier->requests(), 1);
    // Waits for the background work to end before the model is destroyed.
    EXPECT_TRUE(waitUntil([&] { return !model.indexing() && !model.loading(); }));
}

TEST(AppModelNotifications, WithoutANotificationServiceTheStatusIsUnavailable) {
    FakeWorld world;
    world.home = testing_files::freshDir();
    AppServices services = world.services();
    // No notifier at all.
    services.notifier = nullptr;
    AppModel model(systemOptions(), services);
    model.start();
    model.requestNotificationPermission();
    // With no notifier the request leaves the status unavailable within the call.
    EXPECT_EQ(model.notificationStatus(), Notifying::Status::unavailable);
    EXPECT_TRUE(model.notificationListed());
    EXPECT_TRUE(waitUntil([&] { return !model.indexing() && !model.loading(); }));
}

}  // namespace
}  // namespace tolvane
