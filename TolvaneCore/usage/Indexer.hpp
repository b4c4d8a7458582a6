#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TolvaneCore/platform/Locations.hpp"
#include "TolvaneCore/usage/ScanTypes.hpp"
#include "TolvaneCore/records/UsageRecords.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"

namespace tolvane {

/// How far a run has come. Byte counts are the bytes left to read of each task (its size minus its
/// offset, at least 0), counted when a task finishes, not while it is read.
struct IndexProgress {
    int64_t filesDone = 0;
    int64_t filesTotal = 0;
    int64_t bytesDone = 0;
    int64_t bytesTotal = 0;

    /// bytesDone / bytesTotal when there are bytes to read; otherwise filesDone / filesTotal, and 1
    /// for a run without tasks.
    double fraction() const;

    friend bool operator==(const IndexProgress&, const IndexProgress&) = default;
};

/// The outcome of one run.
struct IndexSummary {
    int64_t filesSeen = 0;     ///< log files discovered
    int64_t filesScanned = 0;  ///< tasks: files that were new or changed
    int64_t bytesScanned = 0;  ///< the planned bytes (bytesTotal of the progress)
    int64_t eventsRead = 0;    ///< events found by the scanners, before the store merges duplicates
    std::vector<std::string> errors;  ///< scan errors, in the order the files finished
    double seconds = 0;               ///< duration of the run up to the end of the title step
    /// The first write of the store that failed (a full disk, a read-only file), naming the database
    /// and the system's reason; the run went on and stored what it could, each file's events
    /// together with its read position. None when every write went through.
    std::optional<std::string> storeFailure;
};

/// Brings the usage database up to date with the three tools' logs: finds every log file, decides
/// which ones are new or changed, scans those in parallel (grown Claude Code and Codex logs from
/// where the last scan stopped), hands each result to the store, and sets Codex thread names as
/// session titles. One indexer per store; a run blocks its caller.
class Indexer {
public:
    /// One discovered log file.
    struct Found {
        std::string path;
        Agent agent = Agent::claude;
        int64_t size = 0;
        double mtime = 0;

        friend bool operator==(const Found&, const Found&) = default;
    };

    /// Called when the run starts and after every finished file, from the worker that finished it:
    /// calls may overlap and arrive out of order. Must be safe to call from several threads at once.
    using Progress = std::function<void(const IndexProgress&)>;

    Indexer(UsageStore& store, Locations locations);
    Indexer(const Indexer&) = delete;
    Indexer& operator=(const Indexer&) = delete;

    /// One complete run. None at once, doing nothing, while another run of this indexer is going on.
    std::optional<IndexSummary> run(const Progress& progress = {});

    /// The folders the logs are found in, each in its canonical form (links, "." and ".." resolved,
    /// absolute), so that a log has one path however the folders were spelt; a folder that is the
    /// same as, or lies inside, another of the same tool is walked once. A folder that cannot be
    /// resolved (a missing one) stays as given.
    struct Roots {
        std::vector<std::string> claude;
        std::vector<std::string> codex;
        std::string geminiTmp;
        /// Whether the path lies inside one of the folders.
        bool contain(std::string_view path) const;
    };
    static Roots roots(const Locations& locations);

    /// Every log file of the three tools: Claude Code, then Codex, then Gemini CLI.
    std::vector<Found> discover() const;
    /// Discovery over `locations`, leaving out Gemini CLI chats written less than 2 s before `now`.
    static std::vector<Found> discover(const Locations& locations, double now);
    static std::vector<Found> discover(const Roots& roots, double now);

    /// Whether a log of this kind is resumed at its read position when it grows (plain Claude Code
    /// and Codex logs); the others are read whole every time they change.
    static bool resumes(Agent agent, std::string_view path);

    /// The tasks for the found files against the stored file rows: unchanged files are left out,
    /// grown plain Claude Code and Codex logs resume at their stored offset with their stored state,
    /// the rest are read from the start. Sorted by bytes left to read, largest first, stable.
    static std::vector<FileTask> plan(const std::vector<Found>& found,
                                      const std::map<std::string, UsageStore::FileRecord>& known);
    /// `plan`, and what else a run learns in the same pass.
    struct Plan {
        std::vector<FileTask> tasks;
        /// Unchanged logs that resume and whose row has a read position but no fingerprint (a ledger
        /// written before fingerprints were kept), at their stored offset.
        std::vector<FileTask> unfingerprinted;
        /// The found files that have a row.
        size_t knownFound = 0;
    };
    static Plan planRun(const std::vector<Found>& found, const std::map<std::string, UsageStore::FileRecord>& known);

    /// A grown log resumes only where the bytes already read are still there: a task that resumes at a
    /// stored offset whose file no longer has the stored fingerprint there, or whose row has none,
    /// reads the file from its start instead (its events then replace the stored ones). A file that
    /// cannot be read keeps its task (its scan reports the error). Sorted again as `plan` sorts.
    static void confirmResumes(std::vector<FileTask>& tasks, const std::map<std::string, UsageStore::FileRecord>& known);

    /// Stored paths that name a found log in another spelling (relative, with "." or "..", or through a
    /// linked folder): (stored path, the found path). Only rows outside every root are looked at.
    static std::vector<std::pair<std::string, std::string>> respellings(
        const std::map<std::string, UsageStore::FileRecord>& known, const Roots& roots, const std::vector<Found>& found);

    /// The first session of a fork chain: follows at most 64 parent links and stops at a session
    /// without a known parent or one that names itself.
    static std::string rootOf(const std::map<std::string, std::string>& parents, const std::string& sid);

    /// Codex thread names from its session index file: session id -> title; a later line for the
    /// same id wins. A missing or unreadable file gives none.
    static std::map<std::string, std::string> codexTitles(const std::string& path);

private:
    UsageStore& store_;
    Locations locations_;
    std::atomic<bool> running_{false};
};

}  // namespace tolvane
