// Finding the three tools' log files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/platform/CanonicalPath.hpp"
#include "TolvaneCore/usage/Indexer.hpp"

namespace tolvane {

namespace {

double modificationTime(const struct stat& st) {
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
}

/// An open folder listing, closed on destruction.
class Folder {
public:
    explicit Folder(const std::string& path, bool followLink) {
        int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
        int fd = ::open(path.c_str(), flags);
        if (fd < 0) return;
        dir_ = ::fdopendir(fd);
        if (dir_ == nullptr) ::close(fd);
    }
    ~Folder() {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    bool isOpen() const { return dir_ != nullptr; }
    int fd() const { return ::dirfd(dir_); }
    /// The next entry other than "." and "..", or null at the end or on a read error.
    const struct dirent* next() {
        while (const struct dirent* entry = ::readdir(dir_)) {
            std::string_view name = entry->d_name;
            if (name != "." && name != "..") return entry;
        }
        return nullptr;
    }

private:
    DIR* dir_ = nullptr;
};

/// Walks a folder tree and adds every regular file of more than 0 bytes whose name `wanted` accepts.
/// Hidden folders are entered; symbolic links are never followed (except the root itself), so a link
/// loop cannot trap the walk. A folder that cannot be listed is passed over. Only the name-matching
/// entries, and entries whose type the listing does not tell, cost a stat.
template <class Wanted>
void walk(const std::string& root, Agent agent, Wanted wanted, std::vector<Indexer::Found>& found) {
    std::vector<std::string> pending{root};
    bool isRoot = true;
    while (!pending.empty()) {
        std::string folderPath = std::move(pending.back());
        pending.pop_back();
        Folder folder(folderPath, isRoot);
        isRoot = false;
        if (!folder.isOpen()) continue;
        while (const struct dirent* entry = folder.next()) {
            std::string_view name = entry->d_name;
            unsigned char type = entry->d_type;
            if (type == DT_DIR) {
                pending.push_back(folderPath + "/" + std::string(name));
                continue;
            }
            bool candidate = wanted(name);
            if (type != DT_UNKNOWN && (type != DT_REG || !candidate)) continue;
            struct stat st {};
            if (::fstatat(folder.fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                pending.push_back(folderPath + "/" + std::string(name));
                continue;
            }
            if (!candidate || !S_ISREG(st.st_mode) || st.st_size <= 0) continue;
            found.push_back({folderPath + "/" + std::string(name), agent, static_cast<int64_t>(st.st_size),
                             modificationTime(st)});
        }
    }
}

/// Names of the entries of a folder; a failed listing gives none.
std::vector<std::string> entryNames(const std::string& path) {
    std::vector<std::string> names;
    Folder folder(path, true);
    if (!folder.isOpen()) return names;
    while (const struct dirent* entry = folder.next()) names.emplace_back(entry->d_name);
    return names;
}

/// Adds a Gemini CLI chat file unless it is empty or was modified within the quiet time (the tool may
/// still be writing it).
void addGeminiChat(std::string path, double now, std::vector<Indexer::Found>& found) {
    constexpr double quietSeconds = 2.0;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_size < 1) return;
    double mtime = modificationTime(st);
    if (now - mtime < quietSeconds) return;
    found.push_back({std::move(path), Agent::gemini, static_cast<int64_t>(st.st_size), mtime});
}

bool isChatFileName(std::string_view name) { return name.ends_with(".json") || name.ends_with(".jsonl"); }

/// Main chats are `<project>/chats/session-*.json(l)`; a sub-agent's chat lies one folder below, in the
/// folder named by its parent's session id, under any name not beginning with "." (the tool's temporary
/// and backup files do). Nothing deeper is read.
void discoverGemini(const std::string& tmp, double now, std::vector<Indexer::Found>& found) {
    for (const std::string& project : entryNames(tmp)) {
        const std::string chats = tmp + "/" + project + "/chats";
        for (const std::string& name : entryNames(chats)) {
            if (name.starts_with("session-") && isChatFileName(name)) {
                addGeminiChat(chats + "/" + name, now, found);
                continue;
            }
            if (name.starts_with(".")) continue;
            const std::string nested = chats + "/" + name;
            struct stat st {};
            if (::lstat(nested.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            for (const std::string& child : entryNames(nested)) {
                if (!child.starts_with(".") && isChatFileName(child)) addGeminiChat(nested + "/" + child, now, found);
            }
        }
    }
}

bool inside(std::string_view path, std::string_view folder) {
    if (folder.empty() || !path.starts_with(folder)) return false;
    return folder.back() == '/' ? path.size() > folder.size() : path.size() > folder.size() && path[folder.size()] == '/';
}

std::string canonicalOrGiven(const std::string& folder) { return canonicalPath(folder).value_or(folder); }

/// The folders in canonical form, leaving out one that equals an earlier one or lies inside another.
std::vector<std::string> canonicalFolders(const std::vector<std::string>& folders) {
    std::vector<std::string> canonical;
    canonical.reserve(folders.size());
    for (const std::string& folder : folders) canonical.push_back(canonicalOrGiven(folder));
    std::vector<std::string> kept;
    for (size_t i = 0; i < canonical.size(); ++i) {
        bool covered = false;
        for (size_t j = 0; j < canonical.size() && !covered; ++j) {
            if (j == i) continue;
            covered = inside(canonical[i], canonical[j]) || (j < i && canonical[i] == canonical[j]);
        }
        if (!covered) kept.push_back(canonical[i]);
    }
    return kept;
}

}  // namespace

bool Indexer::Roots::contain(std::string_view path) const {
    const auto in = [&](const std::string& folder) { return inside(path, folder); };
    return std::any_of(claude.begin(), claude.end(), in) || std::any_of(codex.begin(), codex.end(), in) || in(geminiTmp);
}

Indexer::Roots Indexer::roots(const Locations& locations) {
    return {canonicalFolders(locations.claudeProjectRoots()), canonicalFolders(locations.codexSessionRoots()),
            canonicalOrGiven(locations.geminiTmp())};
}

std::vector<Indexer::Found> Indexer::discover() const { return discover(roots(locations_), FastTime::now()); }

std::vector<Indexer::Found> Indexer::discover(const Locations& locations, double now) {
    return discover(roots(locations), now);
}

std::vector<Indexer::Found> Indexer::discover(const Roots& roots, double now) {
    std::vector<Found> found;
    for (const std::string& root : roots.claude) {
        walk(root, Agent::claude, [](std::string_view name) { return name.ends_with(".jsonl"); }, found);
    }

    std::vector<Found> codex;
    for (const std::string& root : roots.codex) {
        walk(root, Agent::codex,
             [](std::string_view name) {
                 return name.starts_with("rollout-") && (name.ends_with(".jsonl") || name.ends_with(".jsonl.zst"));
             },
             codex);
    }
    // A compressed archive beside its plain copy is the same session: keep only the plain log.
    std::vector<bool> twin(codex.size(), false);
    {
        std::unordered_set<std::string_view> codexPaths;
        for (const Found& f : codex) codexPaths.insert(f.path);
        for (size_t i = 0; i < codex.size(); ++i) {
            std::string_view path = codex[i].path;
            twin[i] = path.ends_with(".zst") && codexPaths.count(path.substr(0, path.size() - 4)) > 0;
        }
    }
    for (size_t i = 0; i < codex.size(); ++i) {
        if (!twin[i]) found.push_back(std::move(codex[i]));
    }

    discoverGemini(roots.geminiTmp, now, found);
    return found;
}

}  // namespace tolvane
