#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/core/ProfileSandbox.hpp"
#include "TolvaneCore/accounts/AccountReader.hpp"
#include "TolvaneCore/accounts/JWT.hpp"

using namespace tolvane;
using nlohmann::json;
using std::nullopt;
using testing_files::freshDir;
using testing_files::writeFile;
using testing_profiles::base64url;
namespace fs = std::filesystem;

namespace {

std::string token(const json& claims) { return "eyJhbGciOiJub25lIn0." + base64url(claims.dump()) + ".c2ln"; }

json codexClaims(const std::optional<std::string>& email, const json& auth) {
    json claims = {{"https://api.openai.com/auth", auth}};
    if (email) claims["email"] = *email;
    return claims;
}

std::string authJSON(const json& claims, const json& extra = json::object()) {
    json j = {{"tokens", {{"id_token", token(claims)}, {"access_token", "at"}, {"refresh_token", "rt"}}}};
    j.update(extra);
    return j.dump();
}

}  // namespace

TEST(JWT, Claims) {
    const std::string header = "eyJhbGciOiJub25lIn0";
    struct Case {
        std::string token;
        std::optional<json> expected;
    };
    const std::vector<Case> cases = {
        {header + "." + base64url(R"({"email":"~~~?>"})") + ".sig", json{{"email", "~~~?>"}}},  // "-" in the payload
        {header + "." + base64url(R"({"email":"~~?>"})") + ".sig", json{{"email", "~~?>"}}},    // needs "=="
        {header + "." + base64url(R"({"email":"~~?>"})") + "==.sig", json{{"email", "~~?>"}}},  // already padded
        {std::string("a..") + base64url(R"({"n":1})") + ".c", json{{"n", 1}}},  // the empty part is dropped
        {std::string(".") + base64url(R"({"n":2})"), nullopt},                  // one part only
        {header + "." + base64url("[1,2]") + ".sig", nullopt},     // not an object
        {header + ".e30x.sig", nullopt},                           // a length that no padding repairs
        {header + ".e3!9.sig", nullopt},                           // not Base64
        {header + ".e3=9.sig", nullopt},                           // padding inside
        {header + "." + base64url("not json") + ".sig", nullopt},
    };
    ASSERT_NE(cases[0].token.find('-'), std::string::npos);
    ASSERT_EQ(base64url(R"({"email":"~~?>"})").size() % 4, 2u);
    for (const auto& c : cases) EXPECT_EQ(JWT::claims(c.token), c.expected) << c.token;
}

TEST(AccountReader, ClaudeIdentityFromTheOAuthAccount) {
    struct Case {
        std::optional<json> account;
        AccountIdentity expected;
        std::string display;
    };
    auto claude = [](bool in, std::optional<std::string> email, std::optional<std::string> plan,
                     std::optional<std::string> key, std::optional<std::string> org, std::optional<std::string> detail) {
        return AccountIdentity{Agent::claude, in, email, plan, key, org, detail};
    };
    const std::vector<Case> cases = {
        {nullopt, claude(false, nullopt, nullopt, nullopt, nullopt, nullopt), "未登录"},
        {json{{"accountUuid", "u1"}, {"organizationType", "claude_pro"}},
         claude(false, nullopt, nullopt, nullopt, nullopt, nullopt), "未登录"},
        {json{{"emailAddress", 7}}, claude(false, nullopt, nullopt, nullopt, nullopt, nullopt), "未登录"},
        {json{{"emailAddress", "ann@x.io"},
              {"organizationType", "claude_max"},
              {"organizationRateLimitTier", "default_claude_max_20x"},
              {"organizationName", "Acme"},
              {"accountUuid", "u1"},
              {"organizationUuid", "o1"},
              {"billingType", "stripe_subscription"}},
         claude(true, "ann@x.io", "Claude Max 20x", "u1|o1", "Acme", "通过官网订阅"), "ann@x.io · Acme"},
        {json{{"emailAddress", "ann@x.io"},
              {"organizationName", "ann@x.io's Organization"},
              {"organizationType", "   "},
              {"accountUuid", 12},
              {"billingType", "Stripe_subscription"}},
         claude(true, "ann@x.io", nullopt, "ann@x.io|", nullopt, nullopt), "ann@x.io"},
        {json{{"emailAddress", "ann@x.io"}, {"organizationName", ""}, {"organizationUuid", "o2"}},
         claude(true, "ann@x.io", nullopt, "ann@x.io|o2", nullopt, nullopt), "ann@x.io"},
    };
    for (const auto& c : cases) {
        auto identity = AccountReader::claudeIdentity(c.account);
        EXPECT_EQ(identity, c.expected) << (c.account ? c.account->dump() : "none");
        EXPECT_EQ(identity.displayName(), c.display);
    }
}

TEST(AccountReader, ClaudeOAuthAccountFromTheConfigurationFile) {
    const auto root = freshDir();
    AccountReader reader(Locations::sandbox(root));
    EXPECT_FALSE(reader.claudeOAuthAccount());  // no file
    for (std::string bytes : {"{not json", "[1]", R"({"oauthAccount":"x"})"}) {
        writeFile(root + "/.claude/.claude.json", bytes);
        EXPECT_FALSE(reader.claudeOAuthAccount()) << bytes;
        EXPECT_FALSE(reader.claudeIdentity().loggedIn);
    }
    writeFile(root + "/.claude/.claude.json", R"({"numStartups":3,"oauthAccount":{"emailAddress":"b@y.dev"}})");
    EXPECT_EQ(reader.claudeIdentity().identityKey, "b@y.dev|");
}

TEST(AccountReader, CodexIdentityFromAuthJSON) {
    const json team = {{"chatgpt_plan_type", "team"},
                       {"chatgpt_account_id", "acct-1"},
                       {"organizations", json::array({{{"title", "First"}, {"is_default", false}},
                                                      {{"title", "Second"}}})}};
    json teamWithDefault = team;
    teamWithDefault["organizations"][1]["is_default"] = true;
    json teamEmpty = team;
    teamEmpty["organizations"] = json::array();
    json teamOddEntries = team;
    teamOddEntries["organizations"] = json::array({{{"title", "First"}}, "x"});
    const json plus = {{"chatgpt_plan_type", "plus"},
                       {"chatgpt_account_id", "acct-2"},
                       {"organizations", json::array({{{"title", "Org"}, {"is_default", true}}})}};
    const std::string apiKeyIdentity = "apikey|-5808556873153909620";  // the key "a"

    struct Case {
        std::optional<std::string> bytes;
        AccountIdentity expected;
    };
    auto codex = [](bool in, std::optional<std::string> email, std::optional<std::string> plan,
                    std::optional<std::string> key, std::optional<std::string> org,
                    std::optional<std::string> detail = nullopt) {
        return AccountIdentity{Agent::codex, in, email, plan, key, org, detail};
    };
    const auto out = codex(false, nullopt, nullopt, nullopt, nullopt);
    const std::vector<Case> cases = {
        {nullopt, out},
        {"not json", out},
        {"{}", out},
        {R"({"OPENAI_API_KEY":""})", out},
        {R"({"OPENAI_API_KEY":"a"})", codex(true, nullopt, "API Key", apiKeyIdentity, nullopt, "按量计费的 API Key")},
        {authJSON(codexClaims("c@d.io", plus), {{"OPENAI_API_KEY", "a"}}),
         codex(true, "c@d.io", "ChatGPT Plus", "acct-2|c@d.io", nullopt)},
        {json{{"tokens", {{"id_token", "garbage"}}}, {"OPENAI_API_KEY", "a"}}.dump(),
         codex(true, nullopt, "API Key", apiKeyIdentity, nullopt, "按量计费的 API Key")},
        {authJSON(codexClaims("c@d.io", team)), codex(true, "c@d.io", "ChatGPT Business", "acct-1|c@d.io", "First")},
        {authJSON(codexClaims("c@d.io", teamWithDefault)),
         codex(true, "c@d.io", "ChatGPT Business", "acct-1|c@d.io", "Second")},
        {authJSON(codexClaims("c@d.io", teamEmpty)), codex(true, "c@d.io", "ChatGPT Business", "acct-1|c@d.io", "Team")},
        {authJSON(codexClaims("c@d.io", teamOddEntries)),
         codex(true, "c@d.io", "ChatGPT Business", "acct-1|c@d.io", "Team")},
        {authJSON(codexClaims("c@d.io", {{"chatgpt_plan_type", "Team"}})),  // case-sensitive: no organisation
         codex(true, "c@d.io", "ChatGPT Business", "|c@d.io", nullopt)},
        // The account id falls back to the tokens' own member.
        {json{{"tokens", {{"id_token", token(codexClaims(nullopt, json::object()))}, {"account_id", "acct-3"}}}}.dump(),
         codex(true, nullopt, nullopt, "acct-3|", nullopt)},
        // A token that names neither an account nor an e-mail identifies nobody.
        {authJSON(json{{"sub", "x"}}), codex(true, nullopt, nullopt, nullopt, nullopt)},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(AccountReader::codexIdentity(cases[i].bytes), cases[i].expected) << "case " << i;
    }
    auto identity = AccountReader::codexIdentity(std::string(R"({"OPENAI_API_KEY":"sk-secret-123"})"));
    EXPECT_EQ(identity, AccountReader::codexIdentity(std::string(R"({"OPENAI_API_KEY":"sk-secret-123"})")));
    EXPECT_EQ(identity.identityKey->find("secret"), std::string::npos);
}

TEST(AccountReader, CodexCredentialStoreFromConfigToml) {
    using Store = AccountReader::CodexCredentialStore;
    const auto root = freshDir();
    AccountReader reader(Locations::sandbox(root));
    EXPECT_EQ(reader.codexCredentialStore(), Store::file);  // no file
    const std::vector<std::pair<std::string, Store>> cases = {
        {"model = \"o3\"\ncli_auth_credentials_store = \"keyring\"\n[profiles.x]\n", Store::keyring},
        {"  cli_auth_credentials_store='keyring'  \n", Store::keyring},
        {"\n\ncli_auth_credentials_store = keyring\n", Store::keyring},
        {"cli_auth_credentials_store = \"auto\"", Store::automatic},
        {"cli_auth_credentials_store = \"ephemeral\"", Store::ephemeral},
        {"model = \"o3\"\n[profiles.x]\ncli_auth_credentials_store = \"keyring\"\n", Store::file},
        {"cli_auth_credentials_store = \"vault\"\ncli_auth_credentials_store = \"keyring\"\n", Store::file},
        {"cli_auth_credentials_store = \"keyring\"\n\xff\n", Store::file},   // not UTF-8 text
    };
    for (const auto& [text, expected] : cases) {
        writeFile(root + "/.codex/config.toml", text);
        EXPECT_EQ(reader.codexCredentialStore(), expected) << text;
    }

    // A logged-out Codex that keeps its login in the keyring says so.
    writeFile(root + "/.codex/config.toml", "cli_auth_credentials_store = \"keyring\"\n");
    EXPECT_EQ(reader.codexIdentity().detail,
              "登录信息存在密钥环（cli_auth_credentials_store = keyring），当前版本只读 auth.json");
    writeFile(root + "/.codex/auth.json", R"({"OPENAI_API_KEY":"a"})");
    EXPECT_EQ(reader.codexIdentity().detail, "按量计费的 API Key");
}

TEST(AccountReader, GeminiIdentity) {
    struct Case {
        std::optional<std::string> accounts, settings;
        bool tmpFolder;
        AccountIdentity expected;
    };
    auto gemini = [](bool in, std::optional<std::string> email, std::optional<std::string> plan,
                     std::optional<std::string> key, std::optional<std::string> detail) {
        return AccountIdentity{Agent::gemini, in, email, plan, key, nullopt, detail};
    };
    const std::vector<Case> cases = {
        {nullopt, nullopt, false, gemini(false, nullopt, nullopt, nullopt, "未检测到 Gemini CLI 的会话目录")},
        {nullopt, nullopt, true, gemini(false, nullopt, nullopt, nullopt, nullopt)},
        {R"({"active":"g@h.com","old":[]})", nullopt, false, gemini(true, "g@h.com", "Google 账号", "g@h.com", nullopt)},
        {R"({"active":""})", R"({"security":{"auth":{"selectedType":"oauth-personal"}}})", true,
         gemini(false, nullopt, nullopt, nullopt, "认证方式：oauth-personal")},
        {R"({"active":""})", R"({"security":{"auth":{"selectedType":"oauth-personal"}}})", false,
         gemini(false, nullopt, nullopt, nullopt, "未检测到 Gemini CLI 的会话目录")},
        {nullopt, R"({"security":{"auth":{"selectedType":"gemini-api-key"}}})", false,
         gemini(true, nullopt, "API Key", nullopt, "认证方式：gemini-api-key")},
        {R"({"active":"g@h.com"})", R"({"security":{"auth":{"selectedType":"gemini-api-key"}}})", false,
         gemini(true, "g@h.com", "API Key", "g@h.com", "认证方式：gemini-api-key")},
        {"[]", R"({"security":{"auth":"x"}})", true, gemini(false, nullopt, nullopt, nullopt, nullopt)},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto root = freshDir() + "/" + std::to_string(i);
        const auto& c = cases[i];
        if (c.accounts) writeFile(root + "/.gemini/google_accounts.json", *c.accounts);
        if (c.settings) writeFile(root + "/.gemini/settings.json", *c.settings);
        if (c.tmpFolder) fs::create_directories(root + "/.gemini/tmp");
        EXPECT_EQ(AccountReader(Locations::sandbox(root)).geminiIdentity(), c.expected) << "case " << i;
    }
}

TEST(AccountReader, CurrentIdentitiesHaveOneEntryPerToolInOrder) {
    const auto root = freshDir();
    auto identities = AccountReader(Locations::sandbox(root)).currentIdentities();
    ASSERT_EQ(identities.size(), 3u);
    EXPECT_EQ(identities[0].id(), 1);
    EXPECT_EQ(identities[1].agent, Agent::codex);
    EXPECT_EQ(identities[2].agent, Agent::gemini);
}

TEST(AccountReader, CommandMatching) {
    struct Case {
        std::string command;
        std::optional<Agent> agent;
    };
    const std::vector<Case> cases = {
        {"/home/u/.local/bin/claude", Agent::claude},
        {"claude", Agent::claude},
        {"/opt/claude/", Agent::claude},
        {"/usr/bin/claude-helper", nullopt},
        {"/usr/bin/Claude", nullopt},
        {"/usr/lib/node_modules/@openai/codex/vendor/x86_64/codex/codex", Agent::codex},
        {"/Applications/Codex.app/Contents/Frameworks/Codex Helper (GPU).app/Contents/MacOS/Codex Helper (GPU)",
         Agent::codex},
        {"/Applications/ChatGPT.app/Contents/MacOS/ChatGPT", Agent::codex},
        {"/Applications/ChatGPT.app/Contents/MacOS/ChatGPT Helper", nullopt},
        {"gemini", Agent::gemini},
        {"node", nullopt},
    };
    for (const auto& c : cases) {
        for (Agent a : AgentInfo::allCases) {
            EXPECT_EQ(AccountReader::commandMatches(a, c.command), c.agent == a) << c.command << " " << slug(a);
        }
    }
}

TEST(AccountReader, RunningProcessesFromAProcTree) {
    const auto proc = freshDir();
    auto process = [&](const std::string& pid, std::optional<std::string> cmdline, std::optional<std::string> comm) {
        fs::create_directories(proc + "/" + pid);
        if (cmdline) writeFile(proc + "/" + pid + "/cmdline", *cmdline);
        if (comm) writeFile(proc + "/" + pid + "/comm", *comm);
    };
    using namespace std::string_literals;
    process("100", "/home/u/.local/bin/claude\0--resume\0"s, "claude\n");
    process("20", "claude\0"s, "claude\n");
    process("30", "/opt/claude-helper\0"s, "claude-helper\n");
    process("40", ""s, "claude\n");  // no argument list: the comm name counts
    process("50", "/Applications/Codex.app/Contents/MacOS/Codex Helper\0--type=gpu\0"s, "Codex Helper\n");
    process("60", nullopt, nullopt);  // ended while being listed
    process("self", "claude\0"s, "claude\n");
    process("7x", "claude\0"s, "claude\n");

    EXPECT_EQ(AccountReader::runningProcesses(Agent::claude, proc),
              (std::vector<std::string>{"20 claude", "40 claude", "100 claude"}));
    EXPECT_EQ(AccountReader::runningProcesses(Agent::codex, proc), std::vector<std::string>{"50 Codex Helper"});
    EXPECT_TRUE(AccountReader::runningProcesses(Agent::gemini, proc).empty());
    EXPECT_TRUE(AccountReader::runningProcesses(Agent::claude, proc + "/missing").empty());
}

TEST(AccountReader, RunningProcessesSeesALiveProcessByItsExecutable) {
    const auto dir = freshDir();
    const std::string program = dir + "/claude";
    fs::copy_file("/bin/sleep", program);
    fs::permissions(program, fs::perms::owner_all);
    std::string arg0 = program, arg1 = "20";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    auto listed = AccountReader::runningProcesses(Agent::claude);
    auto codex = AccountReader::runningProcesses(Agent::codex);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    const std::string entry = std::to_string(pid) + " claude";
    EXPECT_NE(std::find(listed.begin(), listed.end(), entry), listed.end());
    EXPECT_EQ(std::find(codex.begin(), codex.end(), entry), codex.end());
}
