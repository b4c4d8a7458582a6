#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tolvane {

/// The launch settings of the app: its switches and the sandbox root. Fixed for the life of the
/// process; `current()` reads them once. No value is checked here: the start-up checks the section,
/// the app shell interprets the appearance and the snapshot folder.
struct LaunchOptions {
    /// The command-line arguments without the program path.
    std::set<std::string> arguments;
    /// TOLVANE_SANDBOX_ROOT when it is set and not empty: the app then runs in sandbox mode.
    std::optional<std::string> sandboxRoot;
    /// "--preview-panel" is among the arguments.
    bool previewPanel = false;
    /// The argument after "--snapshot": the app then runs in snapshot mode.
    std::optional<std::string> snapshotDirectory;
    /// The argument after "--section".
    std::optional<std::string> section;
    /// The argument after "--appearance".
    std::optional<std::string> appearance;

    /// The options of a full argument list (program path first) and an environment.
    static LaunchOptions parse(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
    /// The options of this process, read on first use.
    static const LaunchOptions& current();

    /// The element after the first element equal to `flag` (the program path included), taken
    /// unchanged; none when the switch is missing or last.
    static std::optional<std::string> valueAfter(const std::vector<std::string>& argv, const std::string& flag);
};

}  // namespace tolvane
