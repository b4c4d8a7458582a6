/*
 * Lists a tool's running processes by scanning a proc-style directory. Every all-digit entry is
 * taken as a process, its command comes from cmdline or comm, and commandMatches decides whether
 * it belongs to the tool. The matches come back sorted by pid as "pid name" strings.
 */
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <utility>

#include "TolvaneCore/accounts/AccountReader.hpp"
#include "TolvaneCore/platform/FileBytes.hpp"
#include "TolvaneCore/base/Text.hpp"

namespace tolvane {

namespace {

/// argv[0] of the process, or its comm name when the argument list is empty (kernel threads, zombies).
std::optional<std::string> commandOf(const std::string& processDir) {
    const FileBytes cmdline = readFileBytes(processDir + "/cmdline");
    if (cmdline.error == 0) {
        // cmdline holds NUL-separated arguments, so the text up to the first NUL is argv[0].
        std::string argv0 = cmdline.bytes.substr(0, cmdline.bytes.find('\0'));
        if (!argv0.empty()) return argv0;
    }
    FileBytes comm = readFileBytes(processDir + "/comm");
    if (comm.error != 0) return std::nullopt;
    while (!comm.bytes.empty() && comm.bytes.back() == '\n') comm.bytes.pop_back();
    if (comm.bytes.empty()) return std::nullopt;
    return std::move(comm.bytes);
}

}  // namespace

bool AccountReader::commandMatches(Agent agent, std::string_view command) {
    // Claude and Gemini match on the last path component only; Codex also matches any path inside
    // a Codex.app bundle and the ChatGPT app's main executable.
    const std::string_view name = Text::lastPathComponent(command);
    switch (agent) {
        case Agent::claude:
            return name == "claude";
        case Agent::codex:
            return name == "codex" || command.find("/Codex.app/") != std::string_view::npos ||
                   command.ends_with("/ChatGPT.app/Contents/MacOS/ChatGPT");
        case Agent::gemini:
            return name == "gemini";
    }
    return false;
}

std::vector<std::string> AccountReader::runningProcesses(Agent agent) { return runningProcesses(agent, "/proc"); }

std::vector<std::string> AccountReader::runningProcesses(Agent agent, const std::string& procRoot) {
    std::vector<std::pair<long long, std::string>> found;
    std::error_code ec;
    std::filesystem::directory_iterator it(procRoot, ec);
    if (ec) return {};
    for (std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        long long pid = 0;
        auto [ptr, parseError] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // from_chars accepts a leading minus, so names like "-1" are rejected explicitly, as are
        // names with trailing characters such as "12a".
        if (parseError != std::errc() || ptr != name.data() + name.size() || name.empty() || name[0] == '-') continue;
        auto command = commandOf(procRoot + "/" + name);  // a process that ended meanwhile is skipped
        if (command && commandMatches(agent, *command)) found.emplace_back(pid, std::move(*command));
    }
    // Pairs sort by numeric pid, so pid 99 comes before pid 100.
    std::sort(found.begin(), found.end());
    std::vector<std::string> result;
    result.reserve(found.size());
    for (const auto& [pid, command] : found) {
        // Only the last path component is kept: "/usr/local/bin/claude" with pid 4242 becomes
        // "4242 claude".
        result.push_back(std::to_string(pid) + " " + std::string(Text::lastPathComponent(command)));
    }
    return result;
}

}  // namespace tolvane
