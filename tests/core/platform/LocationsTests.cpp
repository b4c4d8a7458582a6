/*
 * Checks how Locations derives each folder the program reads or writes. Locations::system works
 * from an environment map, with fallbacks to the home folder. Locations::sandbox places everything
 * under one root. claudeProjectRoots adds the tool's own projects folders plus any found by
 * walking the desktop sessions base. The environment is passed as a map, so most cases only need
 * map entries, while home resolution may also fall back to the account database.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <pwd.h>
#include <unistd.h>

#include "tests/core/TempFiles.hpp"
#include "TolvaneCore/platform/Locations.hpp"

using namespace tolvane;
namespace fs = std::filesystem;

TEST(Locations, SystemReadsTheEnvironment) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string claudeDir, claudeJSON;  // a leading "@" stands for the home folder
        std::optional<std::string> override;
        std::string codexHome, geminiTmp, appSupport, desktopBase;
        std::optional<std::string> claudeXDGDir;  // read for transcripts beside claudeDir
    };
    // An empty variable counts as unset, so the second case expects the same as the first. Set
    // values are used as given: "/d/" yields "/d//.claude.json", "~/cx" is not expanded, and the
    // Gemini home gains "/.gemini/tmp". Setting CLAUDE_CONFIG_DIR also records it as the override
    // and removes claudeXDGDir. XDG_CONFIG_HOME alone moves both the desktop base and
    // claudeXDGDir.
    const std::vector<Case> cases = {
        {{}, "@/.claude", "@/.claude.json", std::nullopt, "@/.codex", "@/.gemini/tmp",
         "@/.local/share/Tolvane", "@/.config/Claude/local-agent-mode-sessions", "@/.config/claude"},
        {{{"CLAUDE_CONFIG_DIR", ""}, {"CODEX_HOME", ""}, {"GEMINI_CLI_HOME", ""}, {"XDG_DATA_HOME", ""},
          {"XDG_CONFIG_HOME", ""}},
         "@/.claude", "@/.claude.json", std::nullopt, "@/.codex", "@/.gemini/tmp",
         "@/.local/share/Tolvane", "@/.config/Claude/local-agent-mode-sessions", "@/.config/claude"},
        {{{"CLAUDE_CONFIG_DIR", "/d/"}, {"CODEX_HOME", "~/cx"}, {"GEMINI_CLI_HOME", "/g"},
          {"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "/conf"}},
         "/d/", "/d//.claude.json", "/d/", "~/cx", "/g/.gemini/tmp", "/data/Tolvane",
         "/conf/Claude/local-agent-mode-sessions", std::nullopt},
        {{{"XDG_CONFIG_HOME", "/conf"}}, "@/.claude", "@/.claude.json", std::nullopt, "@/.codex", "@/.gemini/tmp",
         "@/.local/share/Tolvane", "/conf/Claude/local-agent-mode-sessions", "/conf/claude"},
    };
    for (const auto& c : cases) {
        auto loc = Locations::system(c.env);
        ASSERT_FALSE(loc.home.empty());
        // Swapping only the "@" keeps its slash, so "@/.codex" becomes the home path followed by
        // "/.codex".
        auto expand = [&](std::string s) {
            if (s.rfind("@/", 0) == 0) s = loc.home + s.substr(1);
            return s;
        };
        EXPECT_EQ(loc.claudeDir, expand(c.claudeDir));
        EXPECT_EQ(loc.claudeJSON, expand(c.claudeJSON));
        EXPECT_EQ(loc.claudeConfigDirOverride, c.override);
        EXPECT_EQ(loc.codexHome, expand(c.codexHome));
        EXPECT_EQ(loc.geminiTmp(), expand(c.geminiTmp));
        EXPECT_EQ(loc.appSupport, expand(c.appSupport));
        EXPECT_EQ(loc.databasePath(), expand(c.appSupport) + "/usage.sqlite");
        EXPECT_EQ(loc.claudeDesktopSessionsBase(), expand(c.desktopBase));
        EXPECT_EQ(loc.claudeXDGDir, c.claudeXDGDir ? std::optional(expand(*c.claudeXDGDir)) : std::nullopt);
        std::vector<std::string> projectRoots{expand(c.claudeDir) + "/projects"};
        if (c.claudeXDGDir) projectRoots.push_back(expand(*c.claudeXDGDir) + "/projects");
        // On a machine that already has a desktop sessions base, the walk would add real folders,
        // so the exact list is compared only when that base is absent.
        if (!fs::exists(loc.claudeDesktopSessionsBase())) {
            EXPECT_EQ(loc.claudeProjectRoots(), projectRoots);
        }
    }
}

TEST(Locations, HomeIsTheEnvironmentsWhenAbsolute) {
    // The tools take their home from $HOME; the account entry stands in only when it is unusable.
    const struct passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    const std::string accountHome = account->pw_dir;
    struct Case {
        std::optional<std::string> home;
        std::string expected;
    };
    // Only an absolute HOME is taken; unset, empty, relative and "~" forms all fall back. A
    // trailing slash is kept, so claudeDir becomes "/elsewhere/home//.claude".
    const std::vector<Case> cases = {
        {"/elsewhere/home", "/elsewhere/home"},
        {"/elsewhere/home/", "/elsewhere/home/"},  // used as given, like every value from the environment
        {std::nullopt, accountHome},
        {"", accountHome},
        {"relative/home", accountHome},
        {"~/x", accountHome},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> env;
        if (c.home) env["HOME"] = *c.home;
        const auto loc = Locations::system(env);
        EXPECT_EQ(loc.home, c.expected) << c.home.value_or("(unset)");
        EXPECT_EQ(loc.claudeDir, c.expected + "/.claude");
        EXPECT_EQ(loc.codexHome, c.expected + "/.codex");
        EXPECT_EQ(loc.appSupport, c.expected + "/.local/share/Tolvane");
    }
}

TEST(Locations, SandboxKeepsEverythingUnderTheRoot) {
    // Unlike system, the sandbox puts claudeJSON inside .claude, always sets the override, and
    // uses "AppSupport" for the app folder.
    auto loc = Locations::sandbox("/r");
    EXPECT_EQ(loc.home, "/r");
    EXPECT_EQ(loc.claudeDir, "/r/.claude");
    EXPECT_EQ(loc.claudeJSON, "/r/.claude/.claude.json");
    EXPECT_EQ(loc.claudeConfigDirOverride, "/r/.claude");
    EXPECT_EQ(loc.codexHome, "/r/.codex");
    EXPECT_EQ(loc.geminiHome, "/r/.gemini");
    EXPECT_EQ(loc.appSupport, "/r/AppSupport");
    EXPECT_EQ(loc.databasePath(), "/r/AppSupport/usage.sqlite");
    EXPECT_EQ(loc.pricesCachePath(), "/r/AppSupport/prices.json");
    // Codex has two session roots, live and archived, both under its home.
    EXPECT_EQ(loc.codexSessionRoots(), (std::vector<std::string>{"/r/.codex/sessions", "/r/.codex/archived_sessions"}));
    EXPECT_EQ(loc.geminiTmp(), "/r/.gemini/tmp");
    EXPECT_EQ(loc.claudeDesktopSessionsBase(), "/r/.config/Claude/local-agent-mode-sessions");
    EXPECT_EQ(loc.claudeXDGDir, "/r/.config/claude");
}

TEST(Locations, ClaudeProjectRootsWalkTheDesktopAgentSessions) {
    const auto root = temp_files::freshFolder("locations-walk");
    auto loc = Locations::sandbox(root);
    // No desktop folder at all: exactly the tool's own projects folders, existing or not.
    EXPECT_EQ(loc.claudeProjectRoots(),
              (std::vector<std::string>{root + "/.claude/projects", root + "/.config/claude/projects"}));

    const auto base = loc.claudeDesktopSessionsBase();
    // The walk matches base, then any account, then any workspace, then an entry whose name starts
    // with "local_" and that holds .claude/projects. Exactly these depths count, hidden names
    // included.
    fs::create_directories(base + "/acct/ws/local_empty");                 // no .claude/projects
    fs::create_directories(base + "/acct/ws/remote_x/.claude/projects");   // wrong prefix
    fs::create_directories(base + "/acct/ws/local_hit/.claude/projects");  // a real hit
    fs::create_directories(base + "/.hidden/ws/local_h/.claude/projects"); // hidden entries count
    fs::create_directories(base + "/acct/local_tooShallow/.claude/projects");
    { std::ofstream(base + "/stray-file") << "x"; }                       // a failed listing is empty

    auto roots = loc.claudeProjectRoots();
    // The two fixed roots come first, plus two walk hits; the walk's order is not fixed, so those
    // are sorted before comparing.
    ASSERT_EQ(roots.size(), 4u);
    EXPECT_EQ(roots[0], root + "/.claude/projects");
    EXPECT_EQ(roots[1], root + "/.config/claude/projects");
    std::vector<std::string> rest(roots.begin() + 2, roots.end());
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<std::string>{base + "/.hidden/ws/local_h/.claude/projects",
                                              base + "/acct/ws/local_hit/.claude/projects"}));
    // The folder is removed at the end so its walkable tree does not outlast the test.
    fs::remove_all(root);
}
