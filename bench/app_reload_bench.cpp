// The app model's snapshot reload and live refresh on the large query ledger (one million events). For
// each time range: the reload's background work (up to fourteen queries) as a ratio to a bare COUNT/SUM
// over the events table; for each curve span the live refresh's background work (series query, curve,
// alert cycle) and its parts as ratios to the same baseline; and the model's own work on the main
// thread per reload, per rescan and per live refresh (starting the operation, then applying its
// result), in milliseconds and as a ratio to the same baseline; and the time the main thread spends in
// the model's start, on this ledger and on a copy of it without its event indexes.
#include <sqlite3.h>
#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneCore/alerts/AlertEngine.hpp"
#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/base/SQLite.hpp"
#include "bench/BenchTiming.hpp"
#include "bench/QueryLedger.hpp"

using namespace tolvane;

namespace {

double threadNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// Counts the processor time the main thread spends handling events: the model's result steps.
class TimedApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const bool handled = QCoreApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        const double t0 = threadNow();
        const bool handled = QCoreApplication::notify(receiver, event);
        busy += threadNow() - t0;
        --depth_;
        return handled;
    }
    double busy = 0;

private:
    int depth_ = 0;
};

/// Preferences that were never written (the benchmark leaves the user's own alone).
class NoSettings final : public SettingsStore {
public:
    std::optional<bool> boolValue(const std::string&) const override { return std::nullopt; }
    void setBool(const std::string&, bool) override {}
};

/// Main-thread processor time of `begin` plus the event handling until `done` holds.
double mainThreadWork(TimedApplication& app, const std::function<void()>& begin, const std::function<bool()>& done) {
    app.busy = 0;
    const double synchronous = bench::threadSeconds(begin);
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ::usleep(200);
    }
    QCoreApplication::processEvents();
    return synchronous + app.busy;
}

}  // namespace

// With a folder argument the sandbox (and its ledger) is kept there and filled only when it is new.
int main(int argc, char** argv) {
    TimedApplication app(argc, argv);
    char dirTemplate[] = "/tmp/tolvane-reload-bench-XXXXXX";
    const bool keep = argc > 1;
    if (!keep && !mkdtemp(dirTemplate)) return 1;
    const std::string root = keep ? std::string(argv[1]) : std::string(dirTemplate);
    const std::string path = root + "/AppSupport/usage.sqlite";
    int status = 0;
    try {
        const PriceCatalog prices;
        {
            UsageStore store(path);
            if (store.stats().events == 0) {
                std::printf("filling %d events...\n", bench::kLedgerEvents);
                bench::fillQueryLedger(store, prices);
            }
        }
        SQLiteDB raw(path);
        int64_t sink = 0;
        const auto baseline = [&] {
            Statement stmt = raw.prepare("SELECT COUNT(*), SUM(input + output + cache_read + cache_write) FROM events");
            if (sqlite3_step(stmt.stmt()) == SQLITE_ROW) sink += sqlite3_column_int64(stmt.stmt(), 0);
        };
        double baseSeconds = 1e300;
        for (int i = 0; i < 3; ++i) baseSeconds = std::min(baseSeconds, bench::threadSeconds(baseline));

        std::printf("baseline: SELECT COUNT(*), SUM(...) FROM events over %d rows, %.1f ms\n", bench::kLedgerEvents,
                    baseSeconds * 1e3);
        // The same bare sum through a memory map of the file, as the store's own connection reads: how
        // much of a gain below comes from the map alone.
        SQLiteDB mapped(path);
        mapped.exec("PRAGMA mmap_size=1073741824");
        const auto mappedSum = [&] {
            Statement stmt = mapped.prepare("SELECT COUNT(*), SUM(input + output + cache_read + cache_write) FROM events");
            if (sqlite3_step(stmt.stmt()) == SQLITE_ROW) sink += sqlite3_column_int64(stmt.stmt(), 0);
        };
        std::printf("%-28s %12.2f\n", "bare sum, memory-mapped", bench::cpuRatio(mappedSum, baseline));
        std::printf("%-28s %12s\n", "reload worker, range", "ratio");
        UsageStore store(path);
        const TimeZone zone = TimeZone::current();
        const std::set<Agent> every(AgentInfo::allCases.begin(), AgentInfo::allCases.end());
        for (TimeRange range : TimeRangeInfo::allCases) {
            const ReloadInputs inputs{rangeFilter(range, every, bench::kLedgerNow, zone), prices, days(range)};
            const double r = bench::cpuRatio(
                [&] { sink += computeReload(store, inputs, bench::kLedgerNow, zone).snapshot.totals.calls; }, baseline);
            std::printf("%-28s %12.2f\n", std::string(rawValue(range)).c_str(), r);
            std::fflush(stdout);
        }

        // The default range's reload and the widest one, query by query.
        for (TimeRange shown : {TimeRange::week, TimeRange::all}) {
            const UsageFilter week = rangeFilter(shown, every, bench::kLedgerNow, zone);
            UsageFilter today;
            today.fromDay = today.toDay = FastTime::dayKey(bench::kLedgerNow, zone);
            UsageFilter sevenDays;
            sevenDays.fromDay = FastTime::shift(*today.toDay, -6);
            sevenDays.toDay = today.toDay;
            const auto previous = week.previousPeriod(bench::kLedgerNow, zone);
            const std::vector<std::pair<const char*, std::function<void()>>> parts = {
                {"totals", [&] { sink += store.totals(week, prices).calls; }},
                {"distinctSessions", [&] { sink += store.distinctSessions(week); }},
                {"aggregate agent", [&] { sink += static_cast<int64_t>(store.aggregate({Dimension::agent}, week, prices).size()); }},
                {"aggregate model", [&] { sink += static_cast<int64_t>(store.aggregate({Dimension::model}, week, prices).size()); }},
                {"aggregate project", [&] { sink += static_cast<int64_t>(store.aggregate({Dimension::project}, week, prices).size()); }},
                {"sessions", [&] { sink += static_cast<int64_t>(store.sessions(week, prices).size()); }},
                {"previous period totals", [&] { if (previous) sink += store.totals(*previous, prices).calls; }},
                {"stats", [&] { sink += store.stats().events; }},
                {"aggregate day, agent", [&] { sink += static_cast<int64_t>(store.aggregate({Dimension::day, Dimension::agent}, week, prices).size()); }},
                {"aggregate day, agent (7d)", [&] { sink += static_cast<int64_t>(store.aggregate({Dimension::day, Dimension::agent}, sevenDays, prices).size()); }},
                {"today totals", [&] { sink += store.totals(today, prices).calls; }},
                {"quotas", [&] { sink += static_cast<int64_t>(store.quotas().size()); }},
            };
            std::printf("%-28s %12s\n", (std::string(rawValue(shown)) + " reload, one query").c_str(), "ratio");
            for (const auto& [name, work] : parts) std::printf("%-28s %12.2f\n", name, bench::cpuRatio(work, baseline));
        }

        // The live refresh's background work per curve span, with an alert centre in memory.
        {
            AlertCenter center(std::nullopt, [] { return bench::kLedgerNow; });
            const AlertRules rules;
            std::printf("%-28s %12s %12s %12s %12s\n", "live worker, span", "whole", "series", "curve", "alerts");
            for (CurveRange range : CurveRangeInfo::allCases) {
                const LiveInputs inputs{rules, prices, range, false, false};
                const int64_t offset = zone.offsetAt(bench::kLedgerNow);
                const LiveWindow w = liveWindow(bench::kLedgerNow, offset, range);
                const auto rows = store.series(bucketSeconds(range), w.from, w.to, offset, prices);
                const double whole = bench::cpuRatio(
                    [&] { sink += computeLive(store, center, inputs, bench::kLedgerNow, zone).curve.totalTokens; },
                    baseline);
                const double series = bench::cpuRatio(
                    [&] { sink += static_cast<int64_t>(store.series(bucketSeconds(range), w.from, w.to, offset, prices).size()); },
                    baseline);
                const double curve = bench::cpuRatio(
                    [&] { sink += buildCurve(range, w.from, w.to, rows).totalTokens; }, baseline);
                const double alerts = bench::cpuRatio(
                    [&] {
                        const AlertInputs in = AlertInputs::load(store, bench::kLedgerNow);
                        sink += static_cast<int64_t>(center.process(AlertEngine::evaluate(rules, in), rules, bench::kLedgerNow).size());
                    },
                    baseline);
                std::printf("%-28s %12.3f %12.3f %12.4f %12.3f\n", std::string(rawValue(range)).c_str(), whole, series,
                            curve, alerts);
                std::fflush(stdout);
            }
        }

        // The alert check's reads one by one, and the rules' evaluation on what they read.
        {
            AlertCenter center(std::nullopt, [] { return bench::kLedgerNow; });
            const AlertRules rules;
            const double now = bench::kLedgerNow;
            const double midnight = FastTime::date(FastTime::dayKey(now, zone), zone);
            const int64_t offset = zone.offsetAt(now);
            const AlertInputs in = AlertInputs::load(store, now);
            const std::vector<std::pair<const char*, std::function<void()>>> parts = {
                {"activity (a day)", [&] { sink += static_cast<int64_t>(store.activity(now - 86'400).size()); }},
                {"hours, days and today",
                 [&] {
                     sink += static_cast<int64_t>(store.bucketTotals({{3'600, midnight - 14 * 86'400, now - 3'600},
                                                                      {172'800, midnight, now + 1},
                                                                      {86'400, midnight - 14 * 86'400, midnight}},
                                                                     offset)
                                                      .size());
                 }},
                {"quotas", [&] { sink += static_cast<int64_t>(store.quotas().size()); }},
                {"evaluate and process",
                 [&] { sink += static_cast<int64_t>(center.process(AlertEngine::evaluate(rules, in), rules, now).size()); }},
            };
            std::printf("%-28s %12s\n", "alert check, one part", "ratio");
            for (const auto& [name, work] : parts) std::printf("%-28s %12.3f\n", name, bench::cpuRatio(work, baseline));
        }

        // The real model over the same ledger, in sandbox mode with the ledger's clock; the sandbox has
        // no logs, so a rescan reads no file and re-reads the statistics.
        AppServices services;
        services.clock = [] { return bench::kLedgerNow; };
        services.settings = std::make_shared<NoSettings>();
        // The start on this ledger and on a copy whose event indexes are gone, as a first index cut short
        // leaves it: the wall time the main thread spends in start() itself (listed with the main-thread
        // work below), and the time until the first figures.
        std::printf("%-28s %12s\n", "start to first figures", "ratio");
        const auto timedStart = [&](const char* name, const std::string& sandbox) {
            AppModel opened(LaunchOptions::parse({"tolvane"}, {{"TOLVANE_SANDBOX_ROOT", sandbox}}), services);
            QElapsedTimer clock;
            clock.start();
            opened.start();
            const double inStart = static_cast<double>(clock.nsecsElapsed()) * 1e-9;
            while (!opened.started() || opened.indexing() || opened.loading())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::printf("%-28s %12.2f\n", name, static_cast<double>(clock.nsecsElapsed()) * 1e-9 / baseSeconds);
            std::fflush(stdout);
            return inStart;
        };
        const double startReady = timedStart("ready ledger", root);
        double startIncomplete = 0;
        {
            const std::string copy = root + "-incomplete";
            std::error_code gone;
            std::filesystem::remove_all(copy, gone);
            std::filesystem::create_directories(copy + "/AppSupport");
            {
                Statement vacuum = raw.prepare("VACUUM INTO ?");
                const std::string target = copy + "/AppSupport/usage.sqlite";
                sqlite3_bind_text(vacuum.stmt(), 1, target.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(vacuum.stmt()) != SQLITE_DONE) throw std::runtime_error("cannot copy the ledger");
            }
            {
                SQLiteDB cut(copy + "/AppSupport/usage.sqlite");
                std::vector<std::string> drops;
                Statement names = cut.prepare(
                    "SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='events' AND sql IS NOT NULL");
                while (sqlite3_step(names.stmt()) == SQLITE_ROW)
                    drops.push_back(reinterpret_cast<const char*>(sqlite3_column_text(names.stmt(), 0)));
                for (const std::string& name : drops) cut.exec("DROP INDEX \"" + name + "\"");
            }
            startIncomplete = timedStart("ledger without its indexes", copy);
            std::filesystem::remove_all(copy, gone);
        }

        AppModel model(LaunchOptions::parse({"tolvane"}, {{"TOLVANE_SANDBOX_ROOT", root}}), services);
        model.start();
        while (!model.started() || model.indexing() || model.loading())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

        std::printf("%-28s %12s %12s\n", "main-thread work", "ms", "ratio");
        std::printf("%-28s %12.3f %12.3f\n", "start", startReady * 1e3, startReady / baseSeconds);
        std::printf("%-28s %12.3f %12.3f\n", "start, without indexes", startIncomplete * 1e3,
                    startIncomplete / baseSeconds);
        const TimeRange order[] = {TimeRange::today, TimeRange::month, TimeRange::quarter, TimeRange::all,
                                   TimeRange::week};
        for (TimeRange range : order) {
            double best = 1e300;
            for (int round = 0; round < 3; ++round) {
                const TimeRange before = range == TimeRange::week ? TimeRange::today : TimeRange::week;
                model.setRange(before);
                while (model.loading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                best = std::min(best, mainThreadWork(app, [&] { model.setRange(range); },
                                                     [&] { return !model.loading(); }));
            }
            std::printf("reload, %-20s %12.3f %12.3f\n", std::string(rawValue(range)).c_str(), best * 1e3,
                        best / baseSeconds);
        }
        double bestRescan = 1e300;
        for (int round = 0; round < 3; ++round) {
            const int64_t live = model.liveGeneration();
            bestRescan = std::min(bestRescan, mainThreadWork(app, [&] { model.rescan(false); },
                                                             [&] { return model.liveGeneration() > live; }));
        }
        std::printf("%-28s %12.3f %12.3f\n", "rescan, no new files", bestRescan * 1e3, bestRescan / baseSeconds);
        double bestLive = 1e300;
        for (int round = 0; round < 3; ++round) {
            const int64_t live = model.liveGeneration();
            int applied = 0;
            const auto connection = QObject::connect(&model, &AppModel::curveChanged, [&] { ++applied; });
            const CurveRange next = model.curveRange() == CurveRange::day ? CurveRange::week : CurveRange::day;
            bestLive = std::min(bestLive, mainThreadWork(app, [&] { model.setCurveRange(next); },
                                                         [&] { return applied > 0 && model.liveGeneration() == live + 1; }));
            QObject::disconnect(connection);
        }
        std::printf("%-28s %12.3f %12.3f\n", "live refresh", bestLive * 1e3, bestLive / baseSeconds);

        // A superseded reload stops: "all", then the week 100 ms later; the week's answer against its own.
        {
            QElapsedTimer clock;
            double alone = 1e300, after = 1e300;
            for (int round = 0; round < 3; ++round) {
                model.setRange(TimeRange::today);
                while (model.loading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                clock.start();
                model.setRange(TimeRange::week);
                while (model.loading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                alone = std::min(alone, static_cast<double>(clock.nsecsElapsed()) * 1e-6);
                model.setRange(TimeRange::all);
                clock.start();
                while (clock.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                clock.start();
                model.setRange(TimeRange::week);
                while (model.loading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                after = std::min(after, static_cast<double>(clock.nsecsElapsed()) * 1e-6);
            }
            std::printf("%-28s %9.1f ms %9.1f ms %8.2fx\n", "week alone, after all", alone, after, after / alone);
        }

        // The main thread's longest wait while an "all" reload runs and the panel asks for the quotas
        // ten times: a timer every 2 ms notes how late it fires.
        {
            model.setRange(TimeRange::week);
            while (model.loading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QElapsedTimer clock;
            qint64 last = 0, worst = 0;
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, [&] {
                const qint64 now = clock.nsecsElapsed();
                worst = std::max(worst, now - last);
                last = now;
            });
            clock.start();
            tick.start(2);
            model.setRange(TimeRange::all);
            for (int i = 0; model.loading(); ++i) {
                if (i < 10) model.refreshAccounts();
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            std::printf("%-28s %12.3f %12.3f\n", "longest main-thread wait", static_cast<double>(worst) * 1e-6,
                        static_cast<double>(worst) * 1e-9 / baseSeconds);
        }
        if (sink == 42) std::printf(" ");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "app_reload_bench: %s\n", e.what());
        status = 1;
    }
    std::error_code ec;
    if (!keep) std::filesystem::remove_all(root, ec);
    return status;
}
