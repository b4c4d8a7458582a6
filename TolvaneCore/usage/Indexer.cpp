#include "TolvaneCore/usage/Indexer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <mutex>
#include <utility>

#include "TolvaneCore/usage/ClaudeScanner.hpp"
#include "TolvaneCore/usage/CodexScanner.hpp"
#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/usage/GeminiScanner.hpp"
#include "TolvaneCore/usage/LogFingerprint.hpp"
#include "TolvaneCore/platform/ParallelFor.hpp"

namespace tolvane {

namespace {

int64_t bytesLeft(const FileTask& task) { return std::max<int64_t>(task.size - task.offset, 0); }

/// The shortest decimal text that reads back as the same double, in plain notation, with ".0" on
/// whole numbers ("1700000000.0", "1700000000.25").
std::string decimalText(double value) {
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return "0.0";
    std::string text(buffer, end);
    if (text.find_first_of(".ni") == std::string::npos) text += ".0";  // not for "nan" / "inf"
    return text;
}

/// Clears the running flag on every way out of a run.
class RunningGuard {
public:
    explicit RunningGuard(std::atomic<bool>& flag) : flag_(flag) {}
    ~RunningGuard() { flag_.store(false, std::memory_order_release); }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;

private:
    std::atomic<bool>& flag_;
};

FileScanResult scanTask(const FileTask& task, const CodexScanner::RootOf& rootOf) {
    switch (task.agent) {
        case Agent::claude:
            return ClaudeScanner::scan(task);
        case Agent::codex:
            return CodexScanner::scan(task, rootOf);
        case Agent::gemini:
            return GeminiScanner::scan(task);
    }
    FileScanResult result;
    result.task = task;
    result.error = "unknown tool";
    return result;
}

/// A transaction of the writer ends after this time, or when this many events wait to be written,
/// so that readers see progress in short steps, the store is not held long and the results waiting
/// in the transaction stay few.
constexpr double batchSeconds = 0.2;
constexpr size_t maxWaitingEvents = 16'384;
/// Scans in hand (being made, waiting or being stored) per scanner thread.
constexpr size_t scansPerThread = 2;
/// Threads that scan for the one writer. The writer is the slower side of the pipeline (four
/// scanners produce events several times faster than it stores them), while every scanner thread
/// holds buffers and parser memory of its own: more of them would only add memory, not speed.
constexpr size_t maxScanners = 4;

/// One task's scan as the writer receives it.
struct Scanned {
    FileScanResult result;
    bool complete = false;  ///< the scanner returned; false: it threw, and nothing is stored
    int64_t events = 0;
    std::optional<std::string> error;
};

/// An open file, closed on destruction.
class OpenFile {
public:
    explicit OpenFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

Scanned scanned(const FileTask& task, const CodexScanner::RootOf& rootOf) {
    Scanned out;
    try {
        // The fingerprint of what was read, through the file as it was opened before the scan: a log
        // replaced meanwhile gives the old file's, which the next run finds changed.
        std::optional<OpenFile> file;
        if (Indexer::resumes(task.agent, task.path)) file.emplace(task.path);
        out.result = scanTask(task, rootOf);
        if (file && file->fd() >= 0) out.result.fingerprint = LogFingerprint::of(file->fd(), out.result.newOffset);
        out.complete = true;
        out.events = static_cast<int64_t>(out.result.events.size());
        out.error = out.result.error;
    } catch (const std::exception& e) {
        out.error = e.what();
    } catch (...) {
        out.error = "scan failed";
    }
    return out;
}

/// Builds the deferred event indexes on every way out of the scan.
class IndexBuild {
public:
    IndexBuild(UsageStore& store, bool deferred) : store_(store), deferred_(deferred) {}
    ~IndexBuild() {
        if (deferred_) store_.buildEventIndexes();
    }
    IndexBuild(const IndexBuild&) = delete;
    IndexBuild& operator=(const IndexBuild&) = delete;

private:
    UsageStore& store_;
    bool deferred_;
};

void report(const Indexer::Progress& progress, const IndexProgress& values) {
    if (!progress) return;
    try {
        progress(values);
    } catch (...) {
        // A failing observer must not end the run or escape a worker thread.
    }
}

}  // namespace

double IndexProgress::fraction() const {
    if (bytesTotal > 0) return static_cast<double>(bytesDone) / static_cast<double>(bytesTotal);
    if (filesTotal == 0) return 1;
    return static_cast<double>(filesDone) / static_cast<double>(filesTotal);
}

Indexer::Indexer(UsageStore& store, Locations locations) : store_(store), locations_(std::move(locations)) {}

std::optional<IndexSummary> Indexer::run(const Progress& progress) {
    bool idle = false;
    if (!running_.compare_exchange_strong(idle, true, std::memory_order_acq_rel)) return std::nullopt;
    RunningGuard guard(running_);
    const auto start = std::chrono::steady_clock::now();
    // One run at a time works on the file, also across processes: a run that finds another one
    // going waits for it, then finds little left to do.
    const FileLock indexing = store_.lockForIndexing();

    const Roots folders = roots(locations_);
    const std::vector<Found> found = discover(folders, FastTime::now());
    std::map<std::string, UsageStore::FileRecord> known = store_.knownFiles();
    Plan planned = planRun(found, known);
    // A row that no found log has may be a log stored under another spelling of its path: it is
    // given the found path (merged with the row stored under it), so that each log has one row.
    if (planned.knownFound != known.size()) {
        const auto renames = respellings(known, folders, found);
        if (!renames.empty()) {
            store_.renameFiles(renames);
            known = store_.knownFiles();
            planned = planRun(found, known);
        }
    }
    confirmResumes(planned.tasks, known);
    // A ledger written before fingerprints were kept gains them for its unchanged logs.
    if (!planned.unfingerprinted.empty()) {
        const std::vector<FileTask>& logs = planned.unfingerprinted;
        std::vector<std::optional<int64_t>> fingerprints(logs.size());
        parallelFor(logs.size(), [&](size_t i) { fingerprints[i] = LogFingerprint::of(logs[i].path, logs[i].offset); });
        std::vector<std::pair<std::string, int64_t>> read;
        for (size_t i = 0; i < logs.size(); ++i) {
            if (fingerprints[i]) read.emplace_back(logs[i].path, *fingerprints[i]);
        }
        store_.setFingerprints(read);
    }
    const std::vector<FileTask> tasks = std::move(planned.tasks);

    // Fork parents: the stored ones, then those named in the headers of the Codex logs read from the
    // start, so that every Codex scan of this run sees the whole chain.
    std::map<std::string, std::string> parents = store_.codexParents();
    {
        std::vector<const FileTask*> fresh;
        for (const FileTask& task : tasks) {
            if (task.agent == Agent::codex && task.offset == 0) fresh.push_back(&task);
        }
        std::mutex parentsLock;
        parallelFor(fresh.size(), [&](size_t i) {
            auto meta = CodexScanner::readMeta(fresh[i]->path);
            if (!meta || !meta->parent) return;
            std::lock_guard lock(parentsLock);
            parents[meta->sid] = *meta->parent;
        });
    }
    const CodexScanner::RootOf rootOfSession = [&parents](const std::string& sid) { return rootOf(parents, sid); };

    IndexProgress counters;
    counters.filesTotal = static_cast<int64_t>(tasks.size());
    for (const FileTask& task : tasks) counters.bytesTotal += bytesLeft(task);
    report(progress, counters);

    IndexSummary summary;
    {
        // A first index into an empty events table loads the rows without their secondary indexes
        // and builds them once at the end (also when the run ends early: the next run or open for
        // writing builds the missing ones too).
        const bool deferred = known.empty() && !tasks.empty() && store_.deferEventIndexes();
        // A first index cut short left its indexes to the next run: this one.
        if (!deferred) store_.buildEventIndexes();
        IndexBuild build(store_, deferred);

        // The scanners run on the pool; one writer stores their results in the order of the tasks,
        // several files per transaction. Only `window` scans are in hand at any time; a stored
        // result is dropped at once, so memory grows neither with the size of the logs nor with
        // the number of cores.
        const size_t scanners = std::min(parallelThreads(tasks.size()), maxScanners);
        const size_t window = scansPerThread * scanners;
        std::vector<Scanned> slots(window);
        std::vector<size_t> pending;  // tasks stored in the open transaction
        UsageStore::Batch batch(store_);
        auto batchStart = std::chrono::steady_clock::now();
        auto finish = [&] {
            batch.commit();  // a failed commit leaves the files' old rows: the next run reads them again
            for (size_t i : pending) {
                counters.filesDone += 1;
                counters.bytesDone += bytesLeft(tasks[i]);
                report(progress, counters);
            }
            pending.clear();
        };
        auto store = [&](size_t first, size_t last) {
            for (size_t i = first; i < last; ++i) {
                    Scanned& done = slots[i % window];
                if (done.complete) {
                    if (!batch.open()) batchStart = std::chrono::steady_clock::now();
                    batch.add(std::move(done.result));
                }
                summary.eventsRead += done.events;
                if (done.error) summary.errors.push_back(std::move(*done.error));
                done = Scanned{};
                pending.push_back(i);
                if (batch.waitingEvents() >= maxWaitingEvents ||
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - batchStart).count() >= batchSeconds) {
                    finish();
                }
            }
        };
        parallelPipeline(
            tasks.size(), scanners, window, window,
            [&](size_t i) { slots[i % window] = scanned(tasks[i], rootOfSession); },
            [&](size_t first, size_t last) {
                // The transaction belongs to this thread: it is ended here, on every way out of the
                // last call.
                try {
                    store(first, last);
                } catch (...) {
                    finish();
                    return;
                }
                if (last == tasks.size()) finish();
            });
    }

    bool readTitles = known.empty() || std::any_of(tasks.begin(), tasks.end(), [](const FileTask& task) {
                          return task.agent == Agent::codex;
                      });
    if (readTitles) {
        auto titles = codexTitles(locations_.codexHome + "/session_index.jsonl");
        if (!titles.empty()) store_.setTitles(Agent::codex, titles, 2);
    }

    summary.filesSeen = static_cast<int64_t>(found.size());
    summary.filesScanned = static_cast<int64_t>(tasks.size());
    summary.bytesScanned = counters.bytesTotal;
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    store_.setMeta("last_indexed", decimalText(FastTime::now()));
    summary.storeFailure = store_.takeWriteFailure();
    return summary;
}

}  // namespace tolvane
