/*
 * Reads the launch switches and the sandbox root from the argument list and environment. parse
 * works on plain containers, and current feeds it the process's arguments once, keeping the result
 * for the life of the process.
 */
#include "TolvaneApp/model/LaunchOptions.hpp"

#include <QCoreApplication>
#include <QStringList>

#include "TolvaneCore/platform/Locations.hpp"

namespace tolvane {

// Returns at the first match, so a repeated switch keeps its first value. A switch in the last
// position gives none even when it appears again earlier.
std::optional<std::string> LaunchOptions::valueAfter(const std::vector<std::string>& argv, const std::string& flag) {
    for (size_t i = 0; i < argv.size(); ++i) {
        if (argv[i] != flag) continue;
        if (i + 1 < argv.size()) return argv[i + 1];
        return std::nullopt;
    }
    return std::nullopt;
}

LaunchOptions LaunchOptions::parse(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    LaunchOptions o;
    // argv[0] is the program path and is left out of the set.
    if (argv.size() > 1) o.arguments = std::set<std::string>(argv.begin() + 1, argv.end());
    // A variable set to the empty string counts as unset.
    if (auto it = env.find("TOLVANE_SANDBOX_ROOT"); it != env.end() && !it->second.empty()) o.sandboxRoot = it->second;
    o.previewPanel = o.arguments.count("--preview-panel") > 0;
    o.snapshotDirectory = valueAfter(argv, "--snapshot");
    o.section = valueAfter(argv, "--section");
    o.appearance = valueAfter(argv, "--appearance");
    return o;
}

const LaunchOptions& LaunchOptions::current() {
    // Later changes to the environment or arguments are not seen once this has run.
    static const LaunchOptions options = [] {
        std::vector<std::string> argv;
        for (const QString& a : QCoreApplication::arguments()) argv.push_back(a.toStdString());
        return parse(argv, processEnvironment());
    }();
    return options;
}

}  // namespace tolvane
