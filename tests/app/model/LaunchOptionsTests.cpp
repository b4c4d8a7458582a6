/*
 * Checks how LaunchOptions::parse turns an argument list and an environment map into the section,
 * snapshot folder, appearance, preview flag, argument set and sandbox root, and how a section name
 * maps to a page.
 */
#include <gtest/gtest.h>

#include "TolvaneApp/model/LaunchOptions.hpp"
#include "TolvaneApp/model/Section.hpp"

namespace tolvane {
namespace {

TEST(LaunchOptions, SwitchValuesAreTheElementAfterTheFirstOccurrence) {
    struct Case {
        std::vector<std::string> argv;
        std::optional<std::string> section, snapshot, appearance;
        std::optional<Section> page;  // what the start-up makes of the section
    };
    // A switch's value is the next element, whatever that element is. A switch with nothing after
    // it has no value, names are case-sensitive, and a repeated switch keeps its first value.
    const std::vector<Case> cases = {
        {{"p", "--section", "alerts"}, "alerts", {}, {}, Section::alerts},
        {{"p", "--section"}, {}, {}, {}, {}},
        {{"p", "--section", "--snapshot", "/d"}, "--snapshot", "/d", {}, {}},
        {{"p", "--section", "Alerts"}, "Alerts", {}, {}, {}},
        {{"p", "--section", "models", "--section", "alerts"}, "models", {}, {}, Section::models},
        {{"p", "--appearance", "dark", "--snapshot", "/shots", "x"}, {}, "/shots", "dark", {}},
        {{"--section", "settings"}, "settings", {}, {}, Section::settings},  // the program path is walked too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.size() > 2 ? c.argv[1] + " " + c.argv[2] : c.argv.back());
        const LaunchOptions o = LaunchOptions::parse(c.argv, {});
        EXPECT_EQ(o.section, c.section);
        EXPECT_EQ(o.snapshotDirectory, c.snapshot);
        EXPECT_EQ(o.appearance, c.appearance);
        EXPECT_EQ(o.section ? sectionFromRaw(*o.section) : std::nullopt, c.page);
    }
}

TEST(LaunchOptions, ArgumentsLeaveOutTheProgramPathAndSandboxNeedsAValue) {
    // Here the first element is taken as the program path and left out of the argument set, so the
    // preview switch there is not seen, and an empty sandbox root counts as none.
    const LaunchOptions preview = LaunchOptions::parse({"--preview-panel", "a"}, {{"TOLVANE_SANDBOX_ROOT", ""}});
    EXPECT_EQ(preview.arguments, std::set<std::string>{"a"});
    EXPECT_FALSE(preview.previewPanel);
    EXPECT_FALSE(preview.sandboxRoot);

    const LaunchOptions sandbox = LaunchOptions::parse({"p", "--preview-panel"}, {{"TOLVANE_SANDBOX_ROOT", "/r"}});
    EXPECT_TRUE(sandbox.previewPanel);
    EXPECT_EQ(sandbox.sandboxRoot, "/r");
}

}  // namespace
}  // namespace tolvane
