#pragma once
// The app model over a demo sandbox in a fresh temporary folder, with a fixed clock and fake outside
// services, plus a wait that runs the event loop until a condition holds.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/model/Background.hpp"
#include "TolvaneCLI/demo/DemoSeed.hpp"
#include "TolvaneCore/base/FastTime.hpp"
#include "tests/app/RecordingNotifier.hpp"
#include "tests/core/TestFiles.hpp"

namespace tolvane::model_testing {

/// Runs the event loop until `done` holds or `ms` pass; the final value of `done`. The bound is only a
/// guard against a hang: a loaded machine may take long, so it is generous.
inline bool waitUntil(const std::function<bool()>& done, int ms = 30'000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!done()) QThread::msleep(1);  // leaves the cores to the workers it waits for
    }
    return true;
}

/// Whether none of the model's background pools runs or holds a task.
inline bool backgroundIdle() {
    for (QThreadPool* pool : {&Background::userPool(), &Background::utilityPool(), &Background::livePool(),
                              &Background::probePool()})
        if (pool->activeThreadCount() > 0) return false;
    return true;
}

/// Handles every event queued on the main thread so far: runs the event loop until a marker queued
/// behind them has been handled. False when that takes longer than `ms`.
inline bool handleQueuedEvents(int ms = 30'000) {
    auto handled = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [handled] { *handled = true; }, Qt::QueuedConnection);
    return waitUntil([&] { return *handled; }, ms);
}

/// Runs the event loop until the model's background work has ended and what it handed to the main
/// thread has been handled, including the work that this started in turn (a failure of the test when
/// that takes longer than `ms`). For the account operations, which run on the model's own queue,
/// wait for their notice instead.
inline bool drain(int ms = 30'000) {
    QElapsedTimer timer;
    timer.start();
    // Two quiet rounds in a row: events handled in the first may have queued others behind the marker.
    for (int quiet = 0; quiet < 2;) {
        const int left = static_cast<int>(ms - timer.elapsed());
        if (!waitUntil(backgroundIdle, left) || !handleQueuedEvents(left)) {
            ADD_FAILURE() << "the background work did not come to rest within " << ms << " ms";
            return false;
        }
        quiet = backgroundIdle() ? quiet + 1 : 0;
    }
    return true;
}

/// Runs the event loop for `ms`. Only for checks that something does not happen; to let something
/// happen, wait for it (waitUntil, drain).
inline void spin(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class MemorySettings final : public SettingsStore {
public:
    std::optional<bool> boolValue(const std::string& key) const override {
        auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional<bool>(it->second);
    }
    void setBool(const std::string& key, bool value) override { values[key] = value; }
    std::map<std::string, bool> values;
};

/// An environment that moves every real location under `home` (the tools' folders as a demo sandbox
/// lays them out, the data and configuration folders): the user's own home folder is never reached.
inline std::map<std::string, std::string> homeEnvironment(const std::string& home) {
    return {{"HOME", home},
            {"CLAUDE_CONFIG_DIR", home + "/.claude"},
            {"CODEX_HOME", home + "/.codex"},
            {"GEMINI_CLI_HOME", home},
            {"XDG_DATA_HOME", home + "/.local/share"},
            {"XDG_CONFIG_HOME", home + "/.config"}};
}

/// The outside world of one test: a clock fixed at the sandbox's moment, counted hooks, and a
/// process list the test may fill.
struct FakeWorld {
    double now = FastTime::now();
    std::shared_ptr<testing_app::RecordingNotifier> notifier = std::make_shared<testing_app::RecordingNotifier>();
    std::shared_ptr<MemorySettings> settings = std::make_shared<MemorySettings>();
    std::vector<std::function<void()>> activationCallbacks;
    std::shared_ptr<std::atomic<int>> probeCalls = std::make_shared<std::atomic<int>>(0);
    std::function<std::optional<QuotaSnapshot>(const Locations&)> probeResult = [](const Locations&) {
        return std::optional<QuotaSnapshot>();
    };
    std::shared_ptr<std::map<Agent, std::vector<std::string>>> processes =
        std::make_shared<std::map<Agent, std::vector<std::string>>>();
    /// Whether a visible, non-minimised window titled with the product name is open.
    std::shared_ptr<std::atomic<bool>> windowShown = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> downloads = std::make_shared<std::atomic<int>>(0);
    std::function<PriceCatalog(const std::string&)> downloadResult = [](const std::string&) -> PriceCatalog {
        throw std::runtime_error("offline");
    };
    /// The folder that holds every real (non-sandbox) location.
    std::string home = "/nonexistent-home";

    AppServices services() {
        AppServices s;
        s.clock = [t = now] { return t; };
        s.notifier = notifier;
        s.settings = settings;
        s.registerActivation = [this](std::function<void()> f) { activationCallbacks.push_back(std::move(f)); };
        s.probeClaude = [calls = probeCalls, result = probeResult](const Locations& l) {
            ++*calls;
            return result(l);
        };
        s.mainWindowVisible = [w = windowShown] { return w->load(); };
        s.downloadPrices = [calls = downloads, result = downloadResult](const std::string& path) {
            ++*calls;
            return result(path);
        };
        s.platformSecrets = [] { return std::shared_ptr<const SecretStore>(); };
        s.profileServices.runningProcesses = [p = processes](Agent a) {
            auto it = p->find(a);
            return it == p->end() ? std::vector<std::string>() : it->second;
        };
        s.profileServices.clock = [t = now] { return t; };
        s.environment = homeEnvironment(home);
        return s;
    }
};

/// Launch options of sandbox mode at `root`, plus the given arguments after a program path.
inline LaunchOptions sandboxOptions(const std::string& root, std::vector<std::string> args = {}) {
    args.insert(args.begin(), "tolvane");
    return LaunchOptions::parse(args, {{"TOLVANE_SANDBOX_ROOT", root}});
}

/// Launch options outside sandbox mode (the locations come from the fake world's home folder).
inline LaunchOptions systemOptions(std::vector<std::string> args = {}) {
    args.insert(args.begin(), "tolvane");
    return LaunchOptions::parse(args, {});
}

/// A demo sandbox written into a fresh folder for the running test.
inline std::string demoSandbox(double now) {
    const std::string root = testing_files::freshDir() + "/sandbox";
    cli::DemoSeed::run(root, now, TimeZone::current());
    return root;
}

/// The model started on a demo sandbox, after its first reload, rescan and live refresh. In `system`
/// mode the sandbox is the home folder of the real locations instead, so notifications may be posted
/// (the first rescan then indexes the logs itself).
struct StartedModel {
    enum class Mode { sandbox, system };
    FakeWorld world;
    std::string root;
    std::unique_ptr<AppModel> model;
    int curves = 0;           // live results applied
    int64_t appliedLive = 0;  // the generation of the last one

    explicit StartedModel(std::vector<std::string> args = {}, Mode mode = Mode::sandbox,
                          std::function<void(StartedModel&)> prepare = {}) {
        root = demoSandbox(world.now);
        if (mode == Mode::system) world.home = root;
        if (prepare) prepare(*this);
        model = std::make_unique<AppModel>(
            mode == Mode::system ? systemOptions(std::move(args)) : sandboxOptions(root, std::move(args)),
            world.services());
        QObject::connect(model.get(), &AppModel::curveChanged, [this] {
            ++curves;
            appliedLive = model->liveGeneration();
        });
        model->start();
        settle();
    }
    /// Waits until no rescan, reload or probe is running, the newest live refresh is applied and the
    /// background work's results are handled.
    void settle() {
        EXPECT_TRUE(waitUntil([&] {
            return !model->indexing() && !model->loading() && !model->probingClaude() &&
                   appliedLive == model->liveGeneration();
        }));
        drain();
    }
};

}  // namespace tolvane::model_testing
