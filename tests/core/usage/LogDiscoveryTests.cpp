#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "TolvaneCore/usage/Indexer.hpp"
#include "tests/core/TestFiles.hpp"

using namespace tolvane;
using namespace tolvane::testing_files;
namespace fs = std::filesystem;

namespace {

constexpr double now = 1'750'000'000.0;

/// Writes a file of `size` bytes modified at `mtime`.
void put(const std::string& path, size_t size, double mtime = now - 3600) {
    writeFile(path, std::string(size, 'x'));
    setMTime(path, mtime);
}

using Entry = std::tuple<Agent, std::string, int64_t>;

/// The found files as (agent, path relative to root, size), sorted within each tool; also checks
/// that the tools come in the order Claude Code, Codex, Gemini CLI.
std::vector<Entry> entries(const std::vector<Indexer::Found>& found, const std::string& root) {
    std::vector<Entry> out;
    for (size_t i = 0; i < found.size(); ++i) {
        if (i > 0) {
            EXPECT_LE(rawValue(found[i - 1].agent), rawValue(found[i].agent)) << found[i].path;
        }
        EXPECT_EQ(found[i].path.rfind(root + "/", 0), 0u) << found[i].path;
        out.emplace_back(found[i].agent, found[i].path.substr(root.size() + 1), found[i].size);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(LogDiscovery, FindsTheLogsOfAllThreeTools) {
    const std::string root = freshDir();
    const Locations loc = Locations::sandbox(root);
    const std::string projects = root + "/.claude/projects";
    put(projects + "/-w-app/s1.jsonl", 120);
    put(projects + "/-w-app/.hidden/s2.jsonl", 5);
    put(projects + "/-w-app/s1/subagents/agent-x.jsonl", 7);
    put(projects + "/-w-app/empty.jsonl", 0);
    put(projects + "/-w-app/notes.txt", 9);
    fs::create_directories(projects + "/-w-app/folder.jsonl/deeper");
    put(projects + "/-w-app/folder.jsonl/deeper/s3.jsonl", 11);
    // Links are not followed: not to a file, not into a folder outside, not around a loop.
    put(root + "/outside/s4.jsonl", 13);
    fs::create_symlink(projects + "/-w-app/s1.jsonl", projects + "/-w-app/link.jsonl");
    fs::create_directory_symlink(root + "/outside", projects + "/-w-app/outside");
    fs::create_directory_symlink("..", projects + "/-w-app/loop");
    // The desktop app's agent sessions are a second root.
    put(root + "/.config/Claude/local-agent-mode-sessions/A/B/local_1/.claude/projects/-q/s9.jsonl", 17);

    const std::string sessions = root + "/.codex/sessions/2025/01/02";
    const std::string archived = root + "/.codex/archived_sessions";
    put(sessions + "/rollout-a.jsonl", 21);
    put(sessions + "/rollout-a.jsonl.zst", 22);  // twin of the plain log beside it
    put(sessions + "/rollout-b.jsonl.zst", 23);
    put(sessions + "/other.jsonl", 24);
    put(sessions + "/rollout-c.txt", 25);
    put(sessions + "/rollout-d.jsonl", 0);
    put(archived + "/rollout-a.jsonl.zst", 26);  // its plain copy lies in another folder

    const std::string chats = root + "/.gemini/tmp/h1/chats";
    put(chats + "/session-old.json", 31, now - 3);
    put(chats + "/session-j.jsonl", 32, now - 2.5);
    put(chats + "/session-new.json", 33, now - 1);  // may still be being written
    put(chats + "/session-future.json", 34, now + 60);
    put(chats + "/session-empty.json", 0, now - 3);
    put(chats + "/notes.json", 35, now - 3);
    // A sub-agent's chat lies one folder below, in the folder named by its parent's session id.
    put(chats + "/parent-1/sub-a.jsonl", 36, now - 3);
    put(chats + "/parent-1/session-x.json", 39, now - 3);
    put(chats + "/parent-1/sub-new.jsonl", 40, now - 1);      // may still be being written
    put(chats + "/parent-1/.tmp-4242", 41, now - 3);           // the tool's temporary file
    put(chats + "/parent-1/.unreadable-sub.jsonl", 42, now - 3);  // the tool's backup
    put(chats + "/parent-1/notes.txt", 43, now - 3);
    put(chats + "/parent-1/deeper/sub-b.jsonl", 44, now - 3);  // nothing deeper is read
    put(chats + "/.hidden/sub-c.jsonl", 45, now - 3);
    put(root + "/.gemini/tmp/h2/session-y.json", 37, now - 3);  // not in a chats folder
    put(root + "/.gemini/tmp/loose-file", 38, now - 3);

    auto found = Indexer::discover(loc, now);
    const std::vector<Entry> expected = {
        {Agent::claude, ".claude/projects/-w-app/.hidden/s2.jsonl", 5},
        {Agent::claude, ".claude/projects/-w-app/folder.jsonl/deeper/s3.jsonl", 11},
        {Agent::claude, ".claude/projects/-w-app/s1.jsonl", 120},
        {Agent::claude, ".claude/projects/-w-app/s1/subagents/agent-x.jsonl", 7},
        {Agent::claude, ".config/Claude/local-agent-mode-sessions/A/B/local_1/.claude/projects/-q/s9.jsonl", 17},
        {Agent::codex, ".codex/archived_sessions/rollout-a.jsonl.zst", 26},
        {Agent::codex, ".codex/sessions/2025/01/02/rollout-a.jsonl", 21},
        {Agent::codex, ".codex/sessions/2025/01/02/rollout-b.jsonl.zst", 23},
        {Agent::gemini, ".gemini/tmp/h1/chats/parent-1/session-x.json", 39},
        {Agent::gemini, ".gemini/tmp/h1/chats/parent-1/sub-a.jsonl", 36},
        {Agent::gemini, ".gemini/tmp/h1/chats/session-j.jsonl", 32},
        {Agent::gemini, ".gemini/tmp/h1/chats/session-old.json", 31},
    };
    EXPECT_EQ(entries(found, root), expected);
    // The project roots are walked in order: the desktop app's root comes after the main one.
    EXPECT_NE(found[4].path.find("local-agent-mode-sessions"), std::string::npos);

    // Modification times keep their fraction of a second.
    setMTime(projects + "/-w-app/s1.jsonl", 1'700'000'000.125);
    for (const auto& f : Indexer::discover(loc, now)) {
        if (f.path == projects + "/-w-app/s1.jsonl") {
            EXPECT_DOUBLE_EQ(f.mtime, 1'700'000'000.125);
        }
    }
}

TEST(LogDiscovery, MissingFoldersGiveNothing) {
    const std::string root = freshDir();
    EXPECT_TRUE(Indexer::discover(Locations::sandbox(root), now).empty());
    EXPECT_TRUE(Indexer::discover(Locations::sandbox(root + "/does-not-exist"), now).empty());
    // A file where a folder is expected.
    writeFile(root + "/.claude", "x");
    writeFile(root + "/.codex/sessions", "x");
    writeFile(root + "/.gemini/tmp", "x");
    EXPECT_TRUE(Indexer::discover(Locations::sandbox(root), now).empty());
}

TEST(LogDiscovery, ClaudeTranscriptsUnderTheConfigFolderAndEveryFolderOnceUnderItsOwnPath) {
    const std::string root = freshDir();
    const std::string projects = root + "/.claude/projects";
    const std::string xdgProjects = root + "/.config/claude/projects";
    put(projects + "/-w-app/s1.jsonl", 10);
    put(xdgProjects + "/-w-app/s2.jsonl", 20);
    EXPECT_EQ(entries(Indexer::discover(Locations::sandbox(root), now), root),
              (std::vector<Entry>{{Agent::claude, ".claude/projects/-w-app/s1.jsonl", 10},
                                  {Agent::claude, ".config/claude/projects/-w-app/s2.jsonl", 20}}));

    // One folder linked to the other is one folder; a tree reached through a link or with "." and ".."
    // in its name gives the paths of the tree itself.
    fs::remove_all(root + "/.config/claude");
    fs::create_directory_symlink(root + "/.claude", root + "/.config/claude");
    fs::create_directory_symlink(root, root + "-link");
    put(root + "/.codex/sessions/rollout-a.jsonl", 21);
    const std::vector<Entry> expected = {{Agent::claude, ".claude/projects/-w-app/s1.jsonl", 10},
                                         {Agent::codex, ".codex/sessions/rollout-a.jsonl", 21}};
    for (const std::string& spelling : {root, root + "-link", root + "/../" + fs::path(root).filename().string() + "/.",
                                        root + "//"}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(entries(Indexer::discover(Locations::sandbox(spelling), now), root), expected);
    }
    fs::remove(root + "-link");
}
