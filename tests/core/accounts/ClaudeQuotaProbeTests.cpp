#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/core/TestFiles.hpp"
#include "TolvaneCore/accounts/ClaudeQuotaProbe.hpp"
#include "TolvaneCore/base/FastTime.hpp"

using namespace tolvane;
using std::nullopt;
using testing_files::freshDir;
namespace fs = std::filesystem;

namespace {

void writeFile(const std::string& path, const std::string& bytes, bool executable = false) {
    testing_files::writeFile(path, bytes);
    if (executable) fs::permissions(path, fs::perms::owner_all);
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullopt;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/// No fixed place outside the test's own tree, and a login shell that finds nothing.
ClaudeQuotaProbe::Settings isolated(const std::string& dir) {
    writeFile(dir + "/no-shell", "#!/bin/sh\nexit 1\n", true);
    return {{dir + "/missing/claude"}, dir + "/no-shell"};
}

QuotaWindow window(std::string label, double percent, std::optional<double> resetsAt = nullopt) {
    return QuotaWindow{std::move(label), percent, nullopt, resetsAt};
}

}  // namespace

TEST(ClaudeQuotaProbe, ParseNotesAndWindows) {
    const std::string noResult = "claude 没有返回可解析的结果";
    const std::string noWindows = "这个账号当前没有返回额度窗口（rate_limits 为空）";
    const std::string threeLines =
        "Current session: 12% used\\nCurrent week (all models): 40% used\\nCurrent week (Opus): 3.5% used";
    struct Case {
        std::string output;
        std::vector<QuotaWindow> windows;
        std::optional<std::string> note;
    };
    const std::vector<Case> cases = {
        {"", {}, noResult},
        {R"({"type":"result"})", {}, noResult},
        {"[]", {}, noResult},
        {R"([{"type":"system"}, 3])", {}, noResult},
        {R"([{"type":"system"},{"type":"result","result":"nothing here"}])", {}, noWindows},
        {R"([{"usage_report":{"rate_limits":{"seven_day":{"used_percentage":40},"five_hour":{"used_percentage":12}}}}])",
         {window("5 小时", 12), window("每周", 40)},
         nullopt},
        {R"([{"usage_report":{"rate_limits":{
              "seven_day_sonnet":{"utilization":0.42},
              "seven_day_opus":{"utilization":42},
              "seven_day_overage_included":{"utilization":1},
              "five_hour":{"used_percent":7,"used_percentage":"x","resets_at":1700000000.5},
              "seven_day":{"used_percentage":9,"resets_at":"2025-01-31T10:20:30Z"},
              "weird":{"used_percentage":true},
              "custom":{"used_percentage":1,"resets_at":"soon"},
              "listed":[1]}}}])",
         {window("custom", 1), window("5 小时", 7, 1700000000.5), window("每周", 9, 1738318830),
          window("每周 (Opus)", 42), window("每周 (含超额)", 100), window("每周 (Sonnet)", 42)},
         nullopt},
        {R"([{"usage_report":{"rate_limits":{"five_hour":{"used_percentage":5},
              "extra_usage":{"is_enabled":true,"used_credits":12.5,"monthly_limit":50,"currency":"USD"}}}}])",
         {window("5 小时", 5)},
         "超额用量 12.5 / 50.0 USD"},
        {R"([{"usage_report":{"rate_limits":{"five_hour":{"used_percentage":5},
              "extra_usage":{"is_enabled":true,"used_credits":0,"monthly_limit":1e20}}}}])",
         {window("5 小时", 5)},
         "超额用量 0.0 / 1e+20 "},
        {R"([{"usage_report":{"rate_limits":{"five_hour":{"used_percentage":5},
              "extra_usage":{"is_enabled":1,"used_credits":1,"monthly_limit":2}}}}])",
         {window("5 小时", 5)},
         nullopt},
        // An extra-usage note without windows gives way to the no-windows note.
        {R"([{"usage_report":{"rate_limits":{
              "extra_usage":{"is_enabled":true,"used_credits":1,"monthly_limit":2,"currency":"USD"}}}}])",
         {},
         noWindows},
        // The later report wins.
        {R"([{"usage_report":{"rate_limits":{"five_hour":{"used_percentage":5}}}},
             {"usage_report":{"rate_limits":{"seven_day":{"used_percentage":6}}}}])",
         {window("每周", 6)},
         nullopt},
        {R"([{"type":"result","result":")" + threeLines + R"("}])",
         {window("5 小时", 12), window("每周", 40), window("每周 (Opus)", 3.5)},
         nullopt},
        // A result text is ignored once a report has produced windows.
        {R"([{"usage_report":{"rate_limits":{"five_hour":{"used_percentage":5}}},"type":"result","result":")" +
             threeLines + R"("}])",
         {window("5 小时", 5)},
         nullopt},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const double before = FastTime::now();
        auto snapshot = ClaudeQuotaProbe::parse(cases[i].output, "a@b.io", "Claude Pro");
        EXPECT_EQ(snapshot.windows, cases[i].windows) << "case " << i;
        EXPECT_EQ(snapshot.note, cases[i].note) << "case " << i;
        EXPECT_EQ(snapshot.agent, Agent::claude);
        EXPECT_EQ(snapshot.account, "a@b.io");
        EXPECT_EQ(snapshot.plan, "Claude Pro");
        EXPECT_GE(snapshot.observedAt, before);
    }
}

TEST(ClaudeQuotaProbe, ParseText) {
    struct Case {
        std::string text;
        std::vector<QuotaWindow> windows;
    };
    const std::vector<Case> cases = {
        {"Current session: 12% used\nCurrent week (all models): 40% used\nCurrent week (Opus): 3.5% used",
         {window("5 小时", 12), window("每周", 40), window("每周 (Opus)", 3.5)}},
        {"Current week:   7% used", {window("每周", 7)}},
        {"Current week (Sonnet only) (x): 2% used", {window("每周 (Sonnet only)", 2)}},
        {"Current month: 1.25% used", {window("Current month", 1.25)}},
        {"current session: 12% used\nCurrent session 12% used", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ClaudeQuotaProbe::parseText(c.text), c.windows) << c.text;
}

TEST(ClaudeQuotaProbe, LocateClaude) {
    const auto dir = freshDir();
    const auto home = dir + "/home";
    fs::create_directories(home);
    auto settings = isolated(dir);
    EXPECT_EQ(ClaudeQuotaProbe::locateClaude(home, settings), nullopt);

    // The login shell: a greeting from its start-up files, then the path; only an absolute path to an
    // executable file counts.
    const std::string found = dir + "/bin/claude";
    writeFile(found, "#!/bin/sh\n", true);
    writeFile(dir + "/plain", "not executable");
    struct Case {
        std::string shellOutput;
        int status;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"Welcome back!\n\n" + found + " \n\n", 0, found},
        {"Welcome back!\n" + found + "\n", 1, nullopt},
        {"claude\n", 0, nullopt},
        {"claude: aliased to " + found + "\n", 0, nullopt},
        {dir + "/plain\n", 0, nullopt},
        {dir + "/bin\n", 0, nullopt},
        {"", 0, nullopt},
    };
    settings.loginShell = dir + "/fake-shell";
    for (const auto& c : cases) {
        writeFile(*settings.loginShell,
                  "#!/bin/sh\nprintf '[%s]' \"$@\" > " + dir + "/shell-args\nprintf '%s' '" + c.shellOutput +
                      "'\nexit " + std::to_string(c.status) + "\n",
                  true);
        EXPECT_EQ(ClaudeQuotaProbe::locateClaude(home, settings), c.expected) << c.shellOutput;
    }
    EXPECT_EQ(readFile(dir + "/shell-args"), "[-lic][command -v claude]");

    // The fixed places come first, in order.
    settings.systemCandidates = {dir + "/system/claude"};
    writeFile(dir + "/system/claude", "#!/bin/sh\n", true);
    EXPECT_EQ(ClaudeQuotaProbe::locateClaude(home, settings), dir + "/system/claude");
    writeFile(home + "/.claude/local/claude", "#!/bin/sh\n", true);
    EXPECT_EQ(ClaudeQuotaProbe::locateClaude(home, settings), home + "/.claude/local/claude");
    fs::create_directories(home + "/.local/bin/claude");  // a folder is not a program
    EXPECT_EQ(ClaudeQuotaProbe::locateClaude(home, settings), home + "/.claude/local/claude");
    fs::remove(home + "/.local/bin/claude");
    writeFile(home + "/.local/bin/claude", "#!/bin/sh\n", true);
    EXPECT_EQ(ClaudeQuotaProbe::locateClaude(home, settings), home + "/.local/bin/claude");
}

TEST(ClaudeQuotaProbe, RunStartsClaudeOnlyForALoggedInAccount) {
    const auto root = freshDir();
    const auto settings = isolated(root + "/tools");
    const std::string fake = root + "/.local/bin/claude";
    writeFile(fake,
              "#!/bin/sh\n"
              "here=$(dirname \"$0\")\n"
              "printf '[%s]' \"$@\" > \"$here/args\"\n"
              "printf '%s' \"$PATH\" > \"$here/path\"\n"
              "cat \"$here/output.json\"\n"
              "exit 3\n",
              true);
    writeFile(root + "/.local/bin/output.json",
              R"([{"type":"system"},{"usage_report":{"rate_limits":{"five_hour":{"used_percentage":30}}}}])");
    auto locations = Locations::sandbox(root);

    EXPECT_EQ(ClaudeQuotaProbe::run(locations, settings), nullopt);  // no login: nothing runs
    writeFile(locations.claudeJSON, R"({"oauthAccount":{"accountUuid":"u"}})");
    EXPECT_EQ(ClaudeQuotaProbe::run(locations, settings), nullopt);
    EXPECT_FALSE(fs::exists(root + "/.local/bin/args"));

    writeFile(locations.claudeJSON,
              R"({"oauthAccount":{"emailAddress":"ann@x.io","organizationType":"claude_max","organizationRateLimitTier":"x_5x"}})");
    auto snapshot = ClaudeQuotaProbe::run(locations, settings);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(readFile(root + "/.local/bin/args"),
              "[-p][/usage][--output-format][json][--verbose][--tools][][--strict-mcp-config][--setting-sources][]"
              "[--no-session-persistence]");
    auto path = readFile(root + "/.local/bin/path").value_or("");
    EXPECT_TRUE(path.ends_with(":/opt/homebrew/bin:/usr/local/bin")) << path;
    EXPECT_EQ(snapshot->account, "ann@x.io");
    EXPECT_EQ(snapshot->plan, "Claude Max 5x");
    EXPECT_EQ(snapshot->windows, std::vector<QuotaWindow>{window("5 小时", 30)});  // whatever the exit status

    // An empty PATH counts as none, so the working folder never joins the search.
    const std::string savedPath = ::getenv("PATH") ? ::getenv("PATH") : "";
    ::setenv("PATH", "", 1);
    auto withEmptyPath = ClaudeQuotaProbe::run(locations, settings);
    ::setenv("PATH", savedPath.c_str(), 1);
    ASSERT_TRUE(withEmptyPath);
    EXPECT_EQ(readFile(root + "/.local/bin/path"), "/usr/bin:/bin:/opt/homebrew/bin:/usr/local/bin");

    // Without a `claude` anywhere nothing runs.
    fs::remove(fake);
    EXPECT_EQ(ClaudeQuotaProbe::run(locations, settings), nullopt);
}
