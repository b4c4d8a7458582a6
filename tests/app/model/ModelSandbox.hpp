#pragma once
// The app model over a demo sandbox in a fresh temporary folder, with a fixed clock and fake outside
// services, plus a wait that runs the event loop until a condition holds.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneCLI/demo/DemoSeed.hpp"
#include "TolvaneCore/base/FastTime.hpp"
#include "tests/app/RecordingNotifier.hpp"
#include "tests/core/TestFiles.hpp"

namespace tolvane::model_testing {

/// Runs the event loop until `done` holds or `ms` pass; the final value of `done`.
inline bool waitUntil(const std::function<bool()>& done, int ms = 20'000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

/// Runs the event loop for `ms`.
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
        s.downloadPrices = [](const std::string&) -> PriceCatalog { throw std::runtime_error("offline"); };
        s.platformSecrets = [] { return std::shared_ptr<const SecretStore>(); };
        s.profileServices.runningProcesses = [p = processes](Agent a) {
            auto it = p->find(a);
            return it == p->end() ? std::vector<std::string>() : it->second;
        };
        s.profileServices.clock = [t = now] { return t; };
        s.environment = std::map<std::string, std::string>{{"HOME", "/nonexistent-home"}};
        return s;
    }
};

/// Launch options of sandbox mode at `root`, plus the given arguments after a program path.
inline LaunchOptions sandboxOptions(const std::string& root, std::vector<std::string> args = {}) {
    args.insert(args.begin(), "tolvane");
    return LaunchOptions::parse(args, {{"TOLVANE_SANDBOX_ROOT", root}});
}

/// A demo sandbox written into a fresh folder for the running test.
inline std::string demoSandbox(double now) {
    const std::string root = testing_files::freshDir() + "/sandbox";
    cli::DemoSeed::run(root, now, TimeZone::current());
    return root;
}

/// The model started on a demo sandbox, after its first reload and rescan.
struct StartedModel {
    FakeWorld world;
    std::string root;
    std::unique_ptr<AppModel> model;

    explicit StartedModel(std::vector<std::string> args = {}) {
        root = demoSandbox(world.now);
        model = std::make_unique<AppModel>(sandboxOptions(root, std::move(args)), world.services());
        model->start();
        settle();
    }
    /// Waits until no rescan, reload or probe is running and the queued results are applied.
    void settle() {
        EXPECT_TRUE(waitUntil([&] { return !model->indexing() && !model->loading() && !model->probingClaude(); }));
        spin(20);
    }
};

}  // namespace tolvane::model_testing
