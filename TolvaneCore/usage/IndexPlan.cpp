// What a run reads: the tasks for the discovered files, fork roots and Codex thread names.
#include <algorithm>
#include <cmath>
#include <string_view>

#include <simdjson.h>

#include "TolvaneCore/usage/Indexer.hpp"
#include "TolvaneCore/base/JsonAccess.hpp"
#include "TolvaneCore/usage/LineSource.hpp"

namespace tolvane {

namespace {

int64_t bytesLeft(const FileTask& task) { return std::max<int64_t>(task.size - task.offset, 0); }

}  // namespace

std::vector<FileTask> Indexer::plan(const std::vector<Found>& found,
                                    const std::map<std::string, UsageStore::FileRecord>& known) {
    constexpr double sameTime = 0.001;
    std::vector<FileTask> tasks;
    tasks.reserve(found.size());
    for (const Found& file : found) {
        FileTask task{file.path, file.agent, file.size, file.mtime, 0, std::nullopt};
        auto it = known.find(file.path);
        if (it != known.end()) {
            const UsageStore::FileRecord& stored = it->second;
            if (stored.size == file.size && std::fabs(stored.mtime - file.mtime) < sameTime) continue;
            if (file.agent != Agent::gemini && !file.path.ends_with(".zst") && stored.offset >= 1 &&
                stored.offset <= file.size) {
                task.offset = stored.offset;
                task.state = stored.state;
            }
        }
        tasks.push_back(std::move(task));
    }
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const FileTask& a, const FileTask& b) { return bytesLeft(a) > bytesLeft(b); });
    return tasks;
}

std::string Indexer::rootOf(const std::map<std::string, std::string>& parents, const std::string& sid) {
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
            if (auto title = Json::str(root, "thread_name")) titles[std::string(*id)] = std::string(*title);
        });
    } catch (...) {
        // A missing or unreadable index gives the titles read so far, without a message.
    }
    return titles;
}

}  // namespace tolvane
