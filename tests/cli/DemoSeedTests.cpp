#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "TolvaneCLI/demo/DemoSeed.hpp"
#include "TolvaneCore/accounts/AccountReader.hpp"
#include "TolvaneCore/base/Error.hpp"
#include "TolvaneCore/accounts/FileSecretStore.hpp"
#include "TolvaneCore/base/Hash.hpp"
#include "TolvaneCore/accounts/JWT.hpp"
#include "TolvaneCore/accounts/ProfileManager.hpp"
#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"
#include "tests/core/TestFiles.hpp"

using namespace tolvane;
using namespace tolvane::cli;
namespace fs = std::filesystem;
using tolvane::testing_files::freshDir;

namespace {

/// Wednesday 2025-06-11 15:00:00.375 in Shanghai.
constexpr double afternoon = 1749625200.375;
/// The same day at 08:00 in Shanghai.
constexpr double morning = 1749600000.0;

TimeZone shanghai() {
    return *TimeZone::named("Asia/Shanghai");
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> linesOf(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(slurp(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

/// Every regular file under the root: relative path -> (mode, content).
std::map<std::string, std::pair<mode_t, std::string>> tree(const std::string& root) {
    std::map<std::string, std::pair<mode_t, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string path = entry.path().string();
        files[fs::relative(entry.path(), root).string()] = {modeOf(path), slurp(path)};
    }
    return files;
}

/// A "real" installation for the refusal rule, inside the test's own folder.
Locations fakeReal(const std::string& home) {
    return Locations::sandbox(home);
}

}  // namespace

TEST(DemoSeed, GeneratorStartsAtTheSeed) {
    DemoSeed::Generator generator;
    EXPECT_EQ(generator.next(), 1112031228.0 / 2147483648.0);
}

TEST(DemoSeed, Base64urlAndUnsignedTokens) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg"},
        {"fo", "Zm8"},
        {"foo", "Zm9v"},
        {"\xfb\xff\xbf", "-_-_"},
        {R"({"alg":"none"})", "eyJhbGciOiJub25lIn0"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(DemoSeed::base64url(bytes), text) << text;

    const nlohmann::json claims = {{"email", "a@example.com"}, {"n", "ü?>"}};
    const std::string token = DemoSeed::jwt(claims);
    EXPECT_EQ(token.rfind("eyJhbGciOiJub25lIn0.", 0), 0u);
    EXPECT_EQ(token.substr(token.size() - 5), ".zulu");
    EXPECT_EQ(token.find('='), std::string::npos);
    EXPECT_EQ(JWT::claims(token), claims);
}

TEST(DemoSeed, TimestampsCutMillisecondsOff) {
    const std::pair<double, std::string> cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1749625200.9999, "2025-06-11T07:00:00.999Z"},
        {-0.5, "1969-12-31T23:59:59.500Z"},
        {951782400, "2000-02-29T00:00:00.000Z"},
    };
    for (const auto& [t, text] : cases) EXPECT_EQ(DemoSeed::isoTimestamp(t), text);
}

TEST(DemoSeed, TwoRunsWriteIdenticalTrees) {
    const std::string base = freshDir();
    DemoSeed::writeFiles(base + "/one", afternoon, shanghai());
    DemoSeed::writeFiles(base + "/two", afternoon, shanghai());
    const auto one = tree(base + "/one");
    EXPECT_EQ(one, tree(base + "/two"));
    // 10 login, profile and vault files, Codex's title index, and 46 logs: 14 + 6 daily Claude Code
    // sessions (six weekdays draw two), 14 Codex sessions, 7 Gemini CLI chats, 5 recent sessions.
    EXPECT_EQ(one.size(), 57u);

    // The logs as an independent implementation of the generator writes them for this instant.
    std::string logs;
    for (const auto& [path, file] : one) {
        if (path.find("vault") == 0 || path.find("AppSupport") == 0 || path.find(".json") == path.size() - 5)
            continue;
        logs += path + "\n" + file.second;
    }
    EXPECT_EQ(fnv1a64(logs), 2086953392484768592);
}

TEST(DemoSeed, LogsFollowTheGenerator) {
    const std::string root = freshDir() + "/sandbox";
    DemoSeed::writeFiles(root, afternoon, shanghai());
    const std::string claude = root + "/.claude/projects/-Users-sample-Code-storefront/demo-claude-0-0.jsonl";
    const auto lines = linesOf(claude);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              R"({"type":"custom-title","customTitle":"结账流程重构","sessionId":"demo-claude-0-0"})");
    EXPECT_EQ(
        lines[1],
        R"({"parentUuid":"p","isSidechain":false,"message":{"model":"claude-fable-5-2","id":"msg_demo_1",)"
        R"("type":"message","role":"assistant","content":[],"usage":{"input_tokens":49,)"
        R"("cache_creation_input_tokens":8815,"cache_read_input_tokens":121956,"output_tokens":1179,)"
        R"("output_tokens_details":{"thinking_tokens":294},"cache_creation":{"ephemeral_1h_input_tokens":8815,)"
        R"("ephemeral_5m_input_tokens":0}}},"requestId":"req_1","type":"assistant","uuid":"u1",)"
        R"("timestamp":"2025-06-11T01:30:00.000Z","cwd":"/Users/sample/Code/storefront","sessionId":"demo-claude-0-0"})");

    const std::string codex =
        root + "/.codex/sessions/2025/06/11/rollout-2025-06-11T09-30-00-demo-codex-0.jsonl";
    ASSERT_TRUE(fs::exists(codex));
    EXPECT_EQ(linesOf(codex)[0].substr(0, 40), R"({"timestamp":"2025-06-11T01:30:00.000Z",)");

    const std::string gemini = root + "/.gemini/tmp/a1b2c3d4e5f6/chats/session-demo-0.jsonl";
    struct stat st {};
    ASSERT_EQ(::stat(gemini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1749625080);
    EXPECT_EQ(st.st_mtim.tv_nsec, 375000000);
}

TEST(DemoSeed, LoginsAndProfilesAgreeWithTheReaders) {
    const std::string root = freshDir() + "/missing/sandbox";
    // An earlier auth.json with wider permissions must end up private.
    tolvane::testing_files::writeFile(root + "/.codex/auth.json", "{}");
    ::chmod((root + "/.codex/auth.json").c_str(), 0644);
    DemoSeed::writeFiles(root, afternoon, shanghai());

    const std::pair<std::string, mode_t> modes[] = {
        {"/.claude/.claude.json", 0644},
        {"/.codex/auth.json", 0600},
        {"/.gemini/google_accounts.json", 0644},
        {"/.gemini/settings.json", 0644},
        {"/AppSupport/profiles.json", 0600},
        {"/vault/p-claude-1", 0600},
        {"/vault/p-codex-3", 0600},
        {"/.codex/session_index.jsonl", 0644},
    };
    for (const auto& [path, mode] : modes) EXPECT_EQ(modeOf(root + path), mode) << path;

    const auto identities = AccountReader(Locations::sandbox(root)).currentIdentities();
    ASSERT_EQ(identities.size(), 3u);
    EXPECT_EQ(identities[0].plan, "Claude Max 20x");
    EXPECT_EQ(identities[0].organization, std::nullopt);
    EXPECT_EQ(identities[0].detail, "通过官网订阅");
    EXPECT_EQ(identities[1].plan, "ChatGPT Pro 200");
    EXPECT_EQ(identities[2].plan, "Google 账号");
    EXPECT_EQ(identities[2].detail, "认证方式：oauth-personal");
    EXPECT_EQ(identities[0].email, identities[1].email);
    EXPECT_EQ(identities[0].email, identities[2].email);

    const auto saved =
        ProfileManager(Locations::sandbox(root), std::make_shared<FileSecretStore>(root + "/vault")).list();
    ASSERT_EQ(saved.size(), 5u);
    EXPECT_EQ(saved[0].id, "p-claude-1");
    EXPECT_EQ(saved[1].agent, Agent::claude);
    EXPECT_EQ(saved[4].id, "p-codex-3");
    EXPECT_EQ(saved[4].agent, Agent::codex);
    EXPECT_EQ(saved[4].savedAt, afternoon - 777600);
    EXPECT_EQ(saved[4].organization, std::nullopt);

    const auto index = nlohmann::json::parse(slurp(root + "/AppSupport/profiles.json"));
    ASSERT_EQ(index.size(), 5u);
    for (const auto& profile : index) EXPECT_EQ(profile.size(), 7u) << profile.dump();
    EXPECT_EQ(index[0]["identityKey"], *identities[0].identityKey);
    EXPECT_EQ(index[2]["identityKey"], *identities[1].identityKey);

    // Every saved Codex login is a whole auth.json of its own account.
    std::vector<std::string> tokens{
        nlohmann::json::parse(slurp(root + "/.codex/auth.json"))["tokens"]["id_token"]};
    for (int i : {2, 3, 4}) {
        const std::string id = index[i]["id"];
        const auto payload = nlohmann::json::parse(slurp(root + "/vault/" + id));
        ASSERT_EQ(payload.size(), 1u);
        const std::string login = payload["authJSON"];
        const auto identity = AccountReader::codexIdentity(login);
        EXPECT_EQ(identity.identityKey, index[i]["identityKey"]) << id;
        const auto auth = nlohmann::json::parse(login);
        const std::string accountID = auth["tokens"]["account_id"];
        EXPECT_EQ(auth["tokens"]["refresh_token"], "zulu-" + accountID);
        tokens.push_back(auth["tokens"]["id_token"]);
    }
    EXPECT_EQ(slurp(root + "/vault/p-claude-2"), "{}");
    for (const auto& token : tokens)
        EXPECT_EQ(token.substr(0, token.find('.')), tokens[0].substr(0, tokens[0].find('.')));

    // The sandbox's saved logins can be switched to: the second Codex account becomes the live one.
    ProfileManager(Locations::sandbox(root), std::make_shared<FileSecretStore>(root + "/vault"))
        .switchTo("p-codex-2", true);
    EXPECT_EQ(AccountReader(Locations::sandbox(root)).currentIdentities()[1].identityKey, index[3]["identityKey"]);
}

TEST(DemoSeed, RefusesTheRealToolFolders) {
    const std::string base = freshDir();
    const std::string home = base + "/home";
    fs::create_directories(home + "/.codex");
    fs::create_directories(base + "/elsewhere");
    fs::create_directory_symlink(home + "/.codex", base + "/elsewhere/.codex");
    fs::create_directory_symlink(home, base + "/alias");

    const std::string refused[] = {
        "", home, home + "/", base + "/alias", base + "/elsewhere", base + "/home/../home"};
    for (const auto& root : refused) {
        try {
            DemoSeed::run(root, afternoon, shanghai(), fakeReal(home));
            ADD_FAILURE() << "written into " << root;
        } catch (const Error& e) {
            const char* reason = root.empty() ? "不能为空" : "本机工具真实使用的文件夹";
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
    }
    EXPECT_FALSE(fs::exists(home + "/.claude"));
    EXPECT_FALSE(fs::exists(home + "/.codex/auth.json"));
    EXPECT_NO_THROW(DemoSeed::refuseRealFolders(base + "/fresh", fakeReal(home)));
}

TEST(DemoSeed, FolderThatCannotBeMadeEndsTheRun) {
    const std::string root = freshDir();
    tolvane::testing_files::writeFile(root + "/.claude", "a file where a folder belongs");
    try {
        DemoSeed::writeFiles(root, afternoon, shanghai());
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(root + "/.claude"), std::string::npos) << e.what();
    }
}

TEST(DemoSeed, BeforeHalfPastNineTodayHoldsOnlyHeaders) {
    const std::string root = freshDir();
    DemoSeed::writeFiles(root, morning, shanghai());
    const std::pair<std::string, size_t> files[] = {
        {"/.claude/projects/-Users-sample-Code-storefront/demo-claude-0-0.jsonl", 1},
        {"/.claude/projects/-Users-sample-Code-billing-api/demo-claude-0-1.jsonl", 1},
        {"/.codex/sessions/2025/06/11/rollout-2025-06-11T09-30-00-demo-codex-0.jsonl", 2},
        {"/.gemini/tmp/a1b2c3d4e5f6/chats/session-demo-0.jsonl", 1},
    };
    for (const auto& [path, count] : files) EXPECT_EQ(linesOf(root + path).size(), count) << path;
    // Each of today's two sessions used up one message number on its first call.
    const auto yesterday =
        linesOf(root + "/.claude/projects/-Users-sample-Code-billing-api/demo-claude-1-0.jsonl");
    ASSERT_GE(yesterday.size(), 2u);
    EXPECT_NE(yesterday[1].find(R"("id":"msg_demo_3")"), std::string::npos);
}

TEST(DemoSeed, DaysAreCalendarDaysAcrossClockChanges) {
    // Monday 2025-03-31 15:00 in Berlin; summer time began on Sunday 30 March.
    const std::string root = freshDir();
    DemoSeed::writeFiles(root, 1743426000.5, *TimeZone::named("Europe/Berlin"));
    const std::pair<std::string, std::string> starts[] = {
        {"2025/03/31/rollout-2025-03-31T09-30-00-demo-codex-0.jsonl", "2025-03-31T07:30:00.000Z"},
        {"2025/03/30/rollout-2025-03-30T09-30-00-demo-codex-1.jsonl", "2025-03-30T07:30:00.000Z"},
        {"2025/03/29/rollout-2025-03-29T09-30-00-demo-codex-2.jsonl", "2025-03-29T08:30:00.000Z"},
    };
    for (const auto& [path, stamp] : starts) {
        const auto lines = linesOf(root + "/.codex/sessions/" + path);
        ASSERT_FALSE(lines.empty()) << path;
        EXPECT_EQ(lines[0].substr(14, 24), stamp) << path;
    }
}

TEST(DemoSeed, SummaryLines) {
    const DemoSeed::Summary summary{"demo root", 46, 1234, 47};
    EXPECT_EQ(DemoSeed::summaryLines(summary),
              (std::vector<std::string>{"演示数据已生成：demo root",
                                        "  46 个日志文件 · 1234 条事件 · 47 个会话 · 5 个账号档案"}));
}

TEST(DemoSeed, RejectsAnInstantItCannotDate) {
    const std::string root = freshDir() + "/sandbox";
    for (double now : {std::nan(""), 1e300, -1e300})
        EXPECT_THROW(DemoSeed::writeFiles(root, now, shanghai()), Error);
    EXPECT_FALSE(fs::exists(root));
}

TEST(DemoSeed, RunIndexesEveryCallOnce) {
    const std::string base = freshDir();
    const std::string root = base + "/sandbox";
    const auto first = DemoSeed::run(root, afternoon, shanghai(), fakeReal(base + "/home"));

    // What the logs hold: one event per call line, one session per log with a call.
    int64_t logs = 0, calls = 0, sessions = 0;
    for (const auto& [path, file] : tree(root)) {
        if (path.size() < 6 || path.substr(path.size() - 6) != ".jsonl" ||
            path.find("session_index") != std::string::npos)
            continue;
        ++logs;
        int64_t inFile = 0;
        for (const char* marker :
             {R"("type":"assistant")", R"("type":"token_count")", R"("type":"gemini")"}) {
            for (size_t at = file.second.find(marker); at != std::string::npos;
                 at = file.second.find(marker, at + 1))
                ++inFile;
        }
        calls += inFile;
        sessions += inFile > 0 ? 1 : 0;
    }
    EXPECT_EQ(first.root, root);
    EXPECT_EQ(first.files, logs);
    EXPECT_EQ(first.events, calls);
    EXPECT_EQ(first.sessions, sessions);

    UsageStore store(root + "/AppSupport/usage.sqlite");
    const auto quotas = store.quotas();
    ASSERT_EQ(quotas.size(), 2u);  // Codex's windows from its logs, Claude Code's stored snapshot
    const auto claude =
        std::find_if(quotas.begin(), quotas.end(), [](const auto& q) { return q.agent == Agent::claude; });
    ASSERT_NE(claude, quotas.end());
    EXPECT_EQ(claude->plan, "max 20x");
    EXPECT_EQ(claude->observedAt, afternoon - 600);
    ASSERT_EQ(claude->windows.size(), 2u);
    EXPECT_EQ(claude->windows[0], (QuotaWindow{"5 小时", 37, 300, afternoon + 7200}));

    // A second run into the same root rewrites the same logs; nothing is counted twice.
    const auto second = DemoSeed::run(root, afternoon, shanghai(), fakeReal(base + "/home"));
    EXPECT_EQ(second.files, first.files);
    EXPECT_EQ(second.events, first.events);
    EXPECT_EQ(second.sessions, first.sessions);
}

TEST(DemoSeed, EveryCallIsPricedByTheEmbeddedSnapshot) {
    const std::string base = freshDir();
    const std::string root = base + "/sandbox";
    const auto summary = DemoSeed::run(root, afternoon, shanghai(), fakeReal(base + "/home"));

    UsageStore store(root + "/AppSupport/usage.sqlite");
    const PriceCatalog prices(Locations::sandbox(root).pricesCachePath());
    EXPECT_EQ(prices.fetched(), "2026-11-13") << "the sandbox holds no price file of its own";
    std::set<Agent> agents;
    int64_t calls = 0;
    for (const auto& row : store.aggregate({Dimension::agent, Dimension::model}, UsageFilter{}, prices)) {
        const std::string& model = row.keys.at(1);
        EXPECT_NE(prices.price(model), nullptr) << model;
        EXPECT_TRUE(row.isFullyPriced()) << model;
        EXPECT_GT(row.cost, 0) << model;
        const auto agent = agentFromRaw(std::stoll(row.keys.at(0)));
        ASSERT_TRUE(agent) << row.keys.at(0);
        agents.insert(*agent);
        calls += row.calls;
    }
    EXPECT_EQ(agents, (std::set<Agent>{Agent::claude, Agent::codex, Agent::gemini}));
    EXPECT_EQ(calls, summary.events);
}
