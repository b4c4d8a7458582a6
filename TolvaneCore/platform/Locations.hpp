#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {

/// The process environment as a map (entries without "=" are skipped).
std::map<std::string, std::string> processEnvironment();

/// Where everything is: the home folder, the three tools' folders and Tolvane's own data folder.
/// A plain value; all paths are joined by plain concatenation with "/" and never normalised.
struct Locations {
    /// The home folder as the tools take it: $HOME when it is set and absolute, else the account's.
    std::string home;
    std::string claudeDir;
    std::string claudeJSON;
    /// The Claude Code configuration folder when it was named explicitly (CLAUDE_CONFIG_DIR or a
    /// sandbox); it gives Claude Code's keychain item its suffix.
    std::optional<std::string> claudeConfigDirOverride;
    std::string codexHome;
    std::string geminiHome;
    std::string appSupport;
    /// The Claude desktop app's agent-mode session folder; absent means
    /// home + "/.config/Claude/local-agent-mode-sessions".
    std::optional<std::string> claudeDesktopSessions;
    /// Claude Code's configuration folder under the XDG configuration home ($XDG_CONFIG_HOME/claude,
    /// by default ~/.config/claude), whose `projects` transcripts are read beside those of claudeDir;
    /// absent when CLAUDE_CONFIG_DIR names the one folder. The login files stay in claudeDir.
    std::optional<std::string> claudeXDGDir;

    /// claudeDir + "/projects" first, then claudeXDGDir + "/projects" when there is one, then every
    /// existing project folder of the desktop app's agent sessions (base/A/B/local_*/.claude/projects).
    /// The folders are listed on every call.
    std::vector<std::string> claudeProjectRoots() const;
    std::vector<std::string> codexSessionRoots() const;
    std::string geminiTmp() const;
    std::string databasePath() const;     // appSupport + "/usage.sqlite"
    std::string pricesCachePath() const;  // appSupport + "/prices.json"
    std::string claudeDesktopSessionsBase() const;

    /// The real locations from the process environment.
    static Locations system();
    /// The real locations from an environment map; a variable counts only when it is not empty.
    static Locations system(const std::map<std::string, std::string>& env);
    /// Locations that all lie under one folder.
    static Locations sandbox(const std::string& root);

    friend bool operator==(const Locations&, const Locations&) = default;
};

}  // namespace tolvane
