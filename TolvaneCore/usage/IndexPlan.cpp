// What a run reads: the tasks for the discovered files, fork roots and Codex thread names.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <simdjson.h>

#include "TolvaneCore/usage/Indexer.hpp"
#include "TolvaneCore/base/JsonAccess.hpp"
#include "TolvaneCore/usage/LineSource.hpp"
#include "TolvaneCore/usage/LogFingerprint.hpp"
#include "TolvaneCore/platform/CanonicalPath.hpp"
#include "TolvaneCore/platform/ParallelFor.hpp"

namespace tolvane {

namespace {

// The result is clamped at zero, so a stored offset past the current size counts as no work rather
// than negative work.
int64_t bytesLeft(const FileTask& task) { return std::max<int64_t>(task.size - task.offset, 0); }

void sortByBytesLeft(std::vector<FileTask>& tasks) {
    // Tasks with the most bytes left go first, so long scans start early; the stable sort keeps
    // the discovery order among equal amounts.
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const FileTask& a, const FileTask& b) { return bytesLeft(a) > bytesLeft(b); });
}

}  // namespace

// Gemini chats and ".zst" archives give false and are always read from the start. Every other log
// can continue at its stored offset.
bool Indexer::resumes(Agent agent, std::string_view path) { return agent != Agent::gemini && !path.ends_with(".zst"); }

std::vector<FileTask> Indexer::plan(const std::vector<Found>& found,
                                    const std::map<std::string, UsageStore::FileRecord>& known) {
    return planRun(found, known).tasks;
}

Indexer::Plan Indexer::planRun(const std::vector<Found>& found,
                               const std::map<std::string, UsageStore::FileRecord>& known) {
    // Modification times less than a millisecond apart count as equal.
    constexpr double sameTime = 0.001;
    Plan plan;
    std::vector<FileTask>& tasks = plan.tasks;
    tasks.reserve(found.size());
    for (const Found& file : found) {
        FileTask task{file.path, file.agent, file.size, file.mtime, 0, std::nullopt};
        auto it = known.find(file.path);
        if (it != known.end()) {
            plan.knownFound += 1;
            const UsageStore::FileRecord& stored = it->second;
            const bool resuming = resumes(file.agent, file.path);
            // An unchanged size and mtime give no task. A resumable log stored without a
            // fingerprint is listed in `unfingerprinted` instead, so the run can record a
            // fingerprint without rescanning.
            if (stored.size == file.size && std::fabs(stored.mtime - file.mtime) < sameTime) {
                if (resuming && !stored.fingerprint && stored.offset >= 1) {
                    task.offset = stored.offset;
                    plan.unfingerprinted.push_back(std::move(task));
                }
                continue;
            }
            // A log resumes only when its stored offset lies within the new size. A log that
            // shrank below the offset is read from 0 without state.
            if (resuming && stored.offset >= 1 && stored.offset <= file.size) {
                task.offset = stored.offset;
                task.state = stored.state;
            }
        }
        tasks.push_back(std::move(task));
    }
    sortByBytesLeft(tasks);
    return plan;
}

void Indexer::confirmResumes(std::vector<FileTask>& tasks, const std::map<std::string, UsageStore::FileRecord>& known) {
    std::vector<FileTask*> resuming;
    for (FileTask& task : tasks) {
        // Only tasks that would resume need checking.
        if (task.offset > 0) resuming.push_back(&task);
    }
    if (resuming.empty()) return;
    std::atomic<bool> changed{false};
    parallelFor(resuming.size(), [&](size_t i) {
        FileTask& task = *resuming[i];
        auto it = known.find(task.path);
        bool same = false;
        if (it != known.end() && it->second.fingerprint) {
            const auto now = LogFingerprint::of(task.path, task.offset);
            // The fingerprint is taken over the first `offset` bytes as they are now. A missing
            // stored fingerprint or a mismatch sends the task back to a full read.
            same = !now || *now == *it->second.fingerprint;  // unreadable: the scan reports it
        }
        if (same) return;
        task.offset = 0;
        // The saved state belongs to the old content, so it is dropped along with the offset.
        task.state.reset();
        changed = true;
    });
    // Reset tasks now have more bytes left, so the order is rebuilt.
    if (changed) sortByBytesLeft(tasks);
}

std::vector<std::pair<std::string, std::string>> Indexer::respellings(
    const std::map<std::string, UsageStore::FileRecord>& known, const Roots& roots, const std::vector<Found>& found) {
    std::vector<std::pair<std::string, std::string>> out;
    std::unordered_set<std::string_view> foundPaths;
    std::unordered_map<std::string, std::optional<std::string>> folders;  // as stored -> canonical
    for (const auto& [path, record] : known) {
        // Discovery gives paths inside the roots, which are canonical: a row there is spelt as found.
        if (roots.contain(path)) continue;
        const auto slash = path.rfind('/');
        // A path without a folder, or one directly under "/", is skipped.
        if (slash == std::string::npos || slash == 0) continue;
        const std::string folder = path.substr(0, slash);
        auto [it, fresh] = folders.try_emplace(folder);
        // Each folder is canonicalized once; a failure is cached as none too.
        if (fresh) it->second = canonicalPath(folder);
        if (!it->second) continue;
        std::string canonical = *it->second + path.substr(slash);
        if (canonical == path) continue;
        // The set of found paths is built lazily, only once some row actually needs respelling.
        if (foundPaths.empty()) {
            for (const Found& f : found) foundPaths.insert(f.path);
        }
        // A row is renamed only when its canonical spelling is a log discovered in this run.
        if (foundPaths.count(canonical) == 0) continue;
        out.emplace_back(path, std::move(canonical));
    }
    return out;
}

std::string Indexer::rootOf(const std::map<std::string, std::string>& parents, const std::string& sid) {
    // At most 64 links are followed, so a cycle between sessions still ends; a self-parent stops
    // the walk at once. For example, the parents {c→b, b→a} give "a" for "c".
    constexpr int maxLinks = 64;
    const std::string* current = &sid;
    for (int step = 0; step < maxLinks; ++step) {
        auto it = parents.find(*current);
        if (it == parents.end() || it->second == *current) break;
        current = &it->second;
    }
    return *current;
}

std::map<std::string, std::string> Indexer::codexTitles(const std::string& path) {
    // Lines shorter than 2 bytes or longer than 65,535 bytes are skipped without parsing.
    constexpr size_t shortest = 2;
    constexpr size_t longest = 65'535;
    std::map<std::string, std::string> titles;
    simdjson::dom::parser parser;
    try {
        LineSource::forEachPlainLine(path, 0, [&](std::string_view line, int64_t) {
            if (line.size() < shortest || line.size() > longest) return;
            simdjson::dom::element root;
            if (parser.parse(line.data(), line.size(), false).get(root) != simdjson::SUCCESS) return;
            if (!root.is_object()) return;
            auto id = Json::str(root, "id");
            if (!id) return;
            // A later line for the same id overwrites an earlier title.
            if (auto title = Json::str(root, "thread_name")) titles[std::string(*id)] = std::string(*title);
        });
    } catch (...) {
        // A missing or unreadable index gives the titles read so far, without a message.
    }
    return titles;
}

}  // namespace tolvane
