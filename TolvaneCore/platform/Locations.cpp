/*
 * Works out where each tool's files live and where this program keeps its own data. system derives
 * every path of a Locations value from environment variables, each counted only when set and
 * non-empty, and otherwise falls back to folders under the home directory. sandbox places
 * everything under one root instead. The accessors join the stored paths with fixed suffixes.
 * claudeProjectRoots also walks the desktop sessions folder on disk each time it is called.
 */
#include "TolvaneCore/platform/Locations.hpp"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "TolvaneCore/base/Brand.hpp"

extern char** environ;

namespace tolvane {

namespace {

namespace fs = std::filesystem;

// Empty values count as unset, so HOME= behaves like no HOME at all.
std::optional<std::string> counting(const std::map<std::string, std::string>& env, const char* name) {
    auto it = env.find(name);
    if (it == env.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

/// The home folder as the tools take it: $HOME when it is set and absolute, else the account entry's.
std::string userHome(const std::map<std::string, std::string>& env) {
    if (auto home = counting(env, "HOME"); home && home->front() == '/') return *home;
    // sysconf may report no limit (-1); 16 KiB is then the starting size.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    while (true) {
        int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit. The buffer doubles (16 KiB, 32 KiB, ...) while it is
        // under 1 MiB; any other result ends the loop.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        break;
    }
    if (found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] != '\0') return found->pw_dir;
    // Last resort when the account lookup found nothing: HOME even when it is relative, else the
    // empty string.
    return counting(env, "HOME").value_or("");
}

/// Names of the entries of a folder, in listing order; a failed listing is empty.
std::vector<std::string> listing(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return names;
    // An error partway through keeps the names read so far.
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        names.push_back(it->path().filename().string());
    }
    return names;
}

}  // namespace

std::string Locations::claudeDesktopSessionsBase() const {
    return claudeDesktopSessions.value_or(home + "/.config/Claude/local-agent-mode-sessions");
}

std::vector<std::string> Locations::claudeProjectRoots() const {
    std::vector<std::string> roots{claudeDir + "/projects"};
    if (claudeXDGDir) roots.push_back(*claudeXDGDir + "/projects");
    const std::string base = claudeDesktopSessionsBase();
    // Walks exactly three levels below base and keeps only local_* folders that have
    // .claude/projects. Missing or unreadable levels simply list as empty.
    for (const auto& a : listing(base)) {
        const std::string pathA = base + "/" + a;
        for (const auto& b : listing(pathA)) {
            const std::string pathB = pathA + "/" + b;
            for (const auto& c : listing(pathB)) {
                if (c.rfind("local_", 0) != 0) continue;
                std::string candidate = pathB + "/" + c + "/.claude/projects";
                std::error_code ec;
                if (fs::exists(candidate, ec)) roots.push_back(std::move(candidate));
            }
        }
    }
    return roots;
}

std::vector<std::string> Locations::codexSessionRoots() const {
    return {codexHome + "/sessions", codexHome + "/archived_sessions"};
}

std::string Locations::geminiTmp() const { return geminiHome + "/tmp"; }
std::string Locations::databasePath() const { return appSupport + "/usage.sqlite"; }
std::string Locations::pricesCachePath() const { return appSupport + "/prices.json"; }

std::map<std::string, std::string> processEnvironment() {
    std::map<std::string, std::string> env;
    // A name given twice keeps its first value, since map emplace does not overwrite.
    for (char** p = environ; p != nullptr && *p != nullptr; ++p) {
        std::string_view entry(*p);
        auto eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return env;
}

Locations Locations::system() { return system(processEnvironment()); }

Locations Locations::system(const std::map<std::string, std::string>& env) {
    Locations loc;
    loc.home = userHome(env);
    // A named config folder also holds .claude.json. Its being set also leaves claudeXDGDir absent
    // further down.
    if (auto dir = counting(env, "CLAUDE_CONFIG_DIR")) {
        loc.claudeDir = *dir;
        loc.claudeJSON = *dir + "/.claude.json";
        loc.claudeConfigDirOverride = *dir;
    } else {
        loc.claudeDir = loc.home + "/.claude";
        loc.claudeJSON = loc.home + "/.claude.json";
    }
    loc.codexHome = counting(env, "CODEX_HOME").value_or(loc.home + "/.codex");
    // GEMINI_CLI_HOME names the parent of .gemini, not .gemini itself: /srv gives /srv/.gemini.
    loc.geminiHome = counting(env, "GEMINI_CLI_HOME").value_or(loc.home) + "/.gemini";
    const std::string dataHome = counting(env, "XDG_DATA_HOME").value_or(loc.home + "/.local/share");
    loc.appSupport = dataHome + "/" + std::string(Brand::dataDirectory);
    const std::string configHome = counting(env, "XDG_CONFIG_HOME").value_or(loc.home + "/.config");
    loc.claudeDesktopSessions = configHome + "/Claude/local-agent-mode-sessions";
    if (!loc.claudeConfigDirOverride) loc.claudeXDGDir = configHome + "/claude";
    return loc;
}

Locations Locations::sandbox(const std::string& root) {
    Locations loc;
    loc.home = root;
    loc.claudeDir = root + "/.claude";
    loc.claudeJSON = root + "/.claude/.claude.json";
    loc.claudeConfigDirOverride = root + "/.claude";
    loc.codexHome = root + "/.codex";
    loc.geminiHome = root + "/.gemini";
    loc.appSupport = root + "/AppSupport";
    loc.claudeXDGDir = root + "/.config/claude";
    // claudeDesktopSessions stays absent here, so claudeDesktopSessionsBase resolves to root +
    // "/.config/Claude/local-agent-mode-sessions", inside the sandbox as well.
    return loc;
}

}  // namespace tolvane
