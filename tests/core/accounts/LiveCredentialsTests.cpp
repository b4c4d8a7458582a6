#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>
#include <chrono>
#include <filesystem>

#include "tests/core/ProfileSandbox.hpp"
#include "TolvaneCore/accounts/ProfileError.hpp"

using namespace tolvane;
using namespace tolvane::testing_profiles;
using testing_files::writeFile;
using Access = ProfileManagerTestAccess;
namespace fs = std::filesystem;

namespace {

json payloadOf(const ProfileManager::Live& live) {
    return json::parse(live.payload);
}

/// A Claude Code payload: the credentials of a refresh token, the account entry and where they came from.
json claudePayload(const std::string& refresh, const json& account, const std::string& storage) {
    return {{"credentials", claudeCredentials(refresh)}, {"oauthAccount", account}, {"storage", storage}};
}

/// Payloads are one line, and every "/" is written as "\/".
bool slashesEscaped(const std::string& text) {
    if (text.find('\n') != std::string::npos) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '/' && (i == 0 || text[i - 1] != '\\')) return false;
    }
    return true;
}

/// Sets the modification time of a path to `age` seconds ago.
void age(const std::string& path, double seconds) {
    const double then =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - seconds;
    struct timeval times[2];
    for (auto& t : times) {
        t.tv_sec = static_cast<time_t>(then);
        t.tv_usec = 0;
    }
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

}  // namespace

TEST(LiveCredentials, CodexReadsWhatCanBeAttributed) {
    const std::string unsaved = ProfileError::unidentified(Agent::codex).what();
    struct Case {
        const char* name;
        std::optional<std::string> auth;
        std::string configToml;
        std::string outcome;  // "none", "live" or the error text
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt, "", "none"},
        {"not JSON", "{\"tokens\": {\"refresh_tok", "", unsaved},
        {"an array", "[]", "", unsaved},
        {"empty object", "{}", "", "none"},
        {"empty refresh token", R"({"tokens":{"refresh_token":"","access_token":"at"}})", "", "none"},
        {"token without identity", R"({"tokens":{"refresh_token":"rt","access_token":"at"}})", "", unsaved},
        {"token login", codexAuth("a@example.com"), "model = \"o3\"\n", "live"},
        {"api key", R"({"OPENAI_API_KEY":"sk-proj-1/2"})", "cli_auth_credentials_store = \"file\"\n", "live"},
        {"keyring store", codexAuth("a@example.com"), "cli_auth_credentials_store = 'keyring'\n",
         "Codex 配置为把登录信息存进密钥环（cli_auth_credentials_store = keyring），当前版本只支持默认的 "
         "auth.json。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        if (c.auth) box.putCodex(*c.auth);
        writeFile(box.loc.codexHome + "/config.toml", c.configToml);
        auto manager = box.manager();
        try {
            auto live = Access::readLive(manager, Agent::codex);
            if (c.outcome == "none") {
                EXPECT_FALSE(live);
            } else {
                ASSERT_EQ(c.outcome, "live");
                ASSERT_TRUE(live);
                EXPECT_EQ(live->identity, AccountReader::codexIdentity(*c.auth));
                EXPECT_EQ(payloadOf(*live), (json{{"authJSON", *c.auth}}));
                EXPECT_TRUE(slashesEscaped(live->payload)) << live->payload;
            }
        } catch (const ProfileError& e) {
            EXPECT_EQ(e.what(), c.outcome);
        }
    }
}

TEST(LiveCredentials, CodexLoginWrittenBackByteForByte) {
    Sandbox box;
    const std::string original = codexAuth("a@example.com");
    box.putCodex(original);
    auto manager = box.manager();
    const auto live = Access::readLive(manager, Agent::codex);
    ASSERT_TRUE(live);

    Access::clearLive(manager, Agent::codex);
    EXPECT_FALSE(fs::exists(box.authPath()));
    EXPECT_NO_THROW(Access::clearLive(manager, Agent::codex));  // nothing left to remove

    fs::remove_all(box.loc.codexHome);  // the folder is made again
    Access::writeLive(manager, Agent::codex, live->payload);
    EXPECT_EQ(contents(box.authPath()), original);
    EXPECT_EQ(modeOf(box.authPath()), 0600u);
}

TEST(LiveCredentials, UnusablePayloadsWriteNothing) {
    struct Case {
        Agent agent;
        std::string payload;
        std::string error;
    };
    const std::string noCodex = "账号档案损坏：缺少 Codex 登录信息";
    const std::string noClaude = "账号档案损坏：缺少 Claude 登录信息";
    const std::vector<Case> cases = {
        {Agent::codex, "[1]", "账号档案损坏：无法解析"},
        {Agent::claude, "not json", "账号档案损坏：无法解析"},
        {Agent::codex, R"({"authJSON":{"tokens":{}}})", noCodex},
        {Agent::codex, R"({"authJSON":"{\"OPENAI_API_KEY\":5}"})", noCodex},
        {Agent::codex, R"({"authJSON":"{\"tokens\":{}"})", noCodex},
        {Agent::claude, R"({"credentials":"{\"mcpOAuth\":{}}","storage":"file"})", noClaude},
        {Agent::claude, R"({"credentials":"[]"})", noClaude},
        {Agent::gemini, R"({"authJSON":"{}"})", "Gemini CLI 的账号切换暂不支持"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        Sandbox box;
        auto manager = box.manager();
        auto error = errorOf([&] { Access::writeLive(manager, c.agent, c.payload); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->what(), c.error);
        EXPECT_TRUE(fs::is_empty(box.root)) << "something was written";
    }
}

TEST(LiveCredentials, GeminiIsRefused) {
    Sandbox box;
    auto manager = box.manager();
    auto read = errorOf([&] { Access::readLive(manager, Agent::gemini); });
    auto clear = errorOf([&] { Access::clearLive(manager, Agent::gemini); });
    ASSERT_TRUE(read && clear);
    EXPECT_EQ(*read,
              ProfileError::unsupported("Gemini CLI 的账号切换暂不支持：Google 只给签发令牌的那个客户端续期，"
                                        "照搬别家做法会让登录失效。"));
    EXPECT_EQ(*clear, ProfileError::unsupported("Gemini CLI 的账号切换暂不支持"));
}

TEST(LiveCredentials, ClaudeCapture) {
    Sandbox box;
    const std::string credentials = claudeCredentials("rt-A");
    box.putClaude(credentials, claudeAccount("a@example.com", "acct-A"));
    auto manager = box.manager();
    auto live = Access::readLive(manager, Agent::claude);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->identity.email, "a@example.com");
    EXPECT_EQ(live->identity.identityKey, "acct-A|org-acct-A");
    EXPECT_EQ(live->identity.plan, "Claude Max 20x");
    EXPECT_EQ(payloadOf(*live), claudePayload("rt-A", claudeAccount("a@example.com", "acct-A"), "file"));

    // The plan comes from the credentials' subscription; one of blanks only leaves no plan.
    writeFile(box.credentialsPath(), claudeCredentials("rt-A", " \t "));
    live = Access::readLive(manager, Agent::claude);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->identity.plan, std::nullopt);
}

TEST(LiveCredentials, ClaudeCredentialsThatCannotBeTakenOutAreNotLoggedOut) {
    const auto account = claudeAccount("a@example.com", "acct-A");
    struct Case {
        const char* name;
        std::optional<std::string> credentials;
        std::optional<json> account;
        bool loggedOut;  // else: refused as unidentified
    };
    const std::vector<Case> cases = {
        {"no credentials", std::nullopt, account, true},
        {"empty file", " \n", account, true},
        {"half written", claudeCredentials("rt-A").substr(0, 30), account, false},
        {"no claudeAiOauth", R"({"mcpOAuth":{"srv":{"accessToken":"t"}}})", account, false},
        {"no refresh token", R"({"claudeAiOauth":{"accessToken":"sk-ant-oat01-x","refreshToken":""}})",
         account, false},
        {"no oauthAccount", claudeCredentials("rt-A"), std::nullopt, false},
        {"account without e-mail", claudeCredentials("rt-A"), json{{"accountUuid", "acct-A"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.putClaude(c.credentials, c.account);
        auto manager = box.manager();
        if (c.loggedOut) {
            EXPECT_FALSE(Access::readLive(manager, Agent::claude));
        } else {
            auto error = errorOf([&] { Access::readLive(manager, Agent::claude); });
            EXPECT_EQ(error, ProfileError::unidentified(Agent::claude));
        }
    }
}

TEST(LiveCredentials, ClaudeWriteReplacesTheLoginAndKeepsTheRestOfTheConfiguration) {
    Sandbox box;
    box.putClaude(claudeCredentials("rt-A"), claudeAccount("a@example.com", "acct-A"));
    const std::string before = *contents(box.loc.claudeJSON);
    auto manager = box.manager();

    // A payload from a machine that kept the login in its keychain: here it goes to the file.
    const json b = claudePayload("rt-B/x", claudeAccount("b@example.com", "acct-B"), "keychain");
    Access::writeLive(manager, Agent::claude, escapeSlashes(b.dump()));
    EXPECT_EQ(contents(box.credentialsPath()), claudeCredentials("rt-B/x"));  // compact, "/" as it was
    EXPECT_EQ(modeOf(box.credentialsPath()), 0600u);
    EXPECT_EQ(box.config(), claudeConfig(claudeAccount("b@example.com", "acct-B")));
    EXPECT_EQ(modeOf(box.loc.claudeJSON), 0600u);
    EXPECT_EQ(contents(box.loc.appSupport + "/backups/claude.json.bak"), before);
    EXPECT_EQ(modeOf(box.loc.appSupport + "/backups/claude.json.bak"), 0600u);
    EXPECT_FALSE(fs::exists(box.loc.claudeDir + "/.oauth_refresh.lock"));
    EXPECT_FALSE(fs::exists(box.loc.claudeJSON + ".lock"));

    // An empty account removes the member and nothing else.
    const json c = claudePayload("rt-C", json::object(), "file");
    Access::writeLive(manager, Agent::claude, c.dump());
    EXPECT_EQ(box.config(), claudeConfig(std::nullopt));
}

TEST(LiveCredentials, ClaudeWriteKeepsMemberOrderAndCreatesMissingFolders) {
    Sandbox box;  // nothing of Claude Code exists yet
    auto manager = box.manager();
    const json payload = claudePayload("rt-A", claudeAccount("a@example.com", "acct-A"), "file");
    Access::writeLive(manager, Agent::claude, payload.dump());
    EXPECT_EQ(modeOf(box.loc.claudeDir), 0700u);
    EXPECT_EQ(box.config(), (json{{"oauthAccount", claudeAccount("a@example.com", "acct-A")}}));
    EXPECT_EQ(modeOf(box.loc.claudeJSON), 0600u);
    EXPECT_FALSE(fs::exists(box.loc.appSupport + "/backups")) << "no backup of a file that did not exist";

    // Members keep their order; the file is indented.
    writeFile(box.loc.claudeJSON,
              R"({"zeta":1,"alpha":[true,null,{"b":2,"a":"/"}],"oauthAccount":{},"mid":"é"})");
    Access::writeLive(manager, Agent::claude, payload.dump());
    const std::string text = *contents(box.loc.claudeJSON);
    EXPECT_LT(text.find("\"zeta\""), text.find("\"alpha\""));
    EXPECT_LT(text.find("\"alpha\""), text.find("\"mid\""));
    EXPECT_LT(text.find("\"b\""), text.find("\"a\""));
    EXPECT_NE(text.find("\n  \"mid\": \"é\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"/\""), std::string::npos) << "slashes stay unescaped in the configuration file";
}

TEST(LiveCredentials, ClaudeCredentialsArePutBackWhenTheConfigurationCannotBeWritten) {
    const std::string previous = claudeCredentials("rt-A");
    struct Case {
        const char* name;
        bool hadCredentials;
        std::function<void(const Sandbox&)> breakConfig;
        std::string error;  // empty: any text
    };
    const std::vector<Case> cases = {
        {"configuration is an array", true,
         [](const Sandbox& box) { writeFile(box.loc.claudeJSON, "[1,2]"); },
         " 不是合法 JSON，为避免写坏已中止"},
        {"configuration is an array, no credentials before", false,
         [](const Sandbox& box) { writeFile(box.loc.claudeJSON, "[1,2]"); },
         " 不是合法 JSON，为避免写坏已中止"},
        {"configuration is a folder", true,
         [](const Sandbox& box) {
             fs::remove(box.loc.claudeJSON);
             fs::create_directories(box.loc.claudeJSON + "/x");
         },
         " 无法读取，为避免写坏已中止"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.putClaude(c.hadCredentials ? std::optional(previous) : std::nullopt,
                      claudeAccount("a@example.com", "acct-A"));
        writeFile(box.loc.appSupport + "/backups/claude.json.bak", "older backup");
        c.breakConfig(box);
        auto manager = box.manager();
        const json b = claudePayload("rt-B", claudeAccount("b@example.com", "acct-B"), "file");
        auto error = errorOf([&] { Access::writeLive(manager, Agent::claude, b.dump()); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), ProfileError::Kind::io);
        EXPECT_EQ(error->text(), box.loc.claudeJSON + c.error);
        EXPECT_EQ(contents(box.credentialsPath()), c.hadCredentials ? std::optional(previous) : std::nullopt);
        EXPECT_EQ(contents(box.loc.appSupport + "/backups/claude.json.bak"), "older backup");
        EXPECT_FALSE(fs::exists(box.loc.claudeDir + "/.oauth_refresh.lock"));
    }
}

TEST(LiveCredentials, ClaudeLockDirectories) {
    const json payload = claudePayload("rt-B", claudeAccount("b@example.com", "acct-B"), "file");
    {
        // A refresh lock a minute and a second old was left behind: it is taken over at once.
        Sandbox box;
        const std::string lock = box.loc.claudeDir + "/.oauth_refresh.lock";
        fs::create_directories(lock);
        age(lock, 61);
        auto manager = box.manager();
        const auto start = std::chrono::steady_clock::now();
        Access::writeLive(manager, Agent::claude, payload.dump());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));  // not the 5 s wait for a held lock
        EXPECT_EQ(contents(box.credentialsPath()), claudeCredentials("rt-B"));
        EXPECT_FALSE(fs::exists(lock));
    }
    {
        // Claude Code refreshed its login half a minute ago: the write waits, gives up, and writes nothing.
        Sandbox box;
        box.putClaude(claudeCredentials("rt-A"), claudeAccount("a@example.com", "acct-A"));
        const std::string before = *contents(box.loc.claudeJSON);
        const std::string lock = box.loc.claudeDir + "/.oauth_refresh.lock";
        fs::create_directories(lock);
        age(lock, 30);
        auto manager = box.manager();
        const auto start = std::chrono::steady_clock::now();
        auto error = errorOf([&] { Access::writeLive(manager, Agent::claude, payload.dump()); });
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
        EXPECT_EQ(error, ProfileError::io("Claude Code 正在刷新登录或写配置，请稍后再试"));
        EXPECT_EQ(contents(box.credentialsPath()), claudeCredentials("rt-A"));
        EXPECT_EQ(contents(box.loc.claudeJSON), before);
        EXPECT_TRUE(fs::exists(lock)) << "a fresh lock of Claude Code stays";
        EXPECT_FALSE(fs::exists(box.loc.claudeJSON + ".lock"));
    }
}

TEST(LiveCredentials, AFolderThatCannotBeWrittenIsNamedAtOnceWithTheReason) {
    // Not "Claude Code is busy" after a wait, nor a temporary file's name: the folder or the file, and
    // the system's reason. Root writes into folders without write permission, so it injects the
    // fault another way (a lock name too long for the file system, a folder where auth.json goes).
    struct Case {
        const char* name;
        Agent agent;
        bool needsPermissions;
        std::function<std::string(Sandbox&)> breakIt;  // gives the expected text
    };
    const std::vector<Case> cases = {
        {"a .claude folder without write permission", Agent::claude, true,
         [](Sandbox& box) {
             ::chmod(box.loc.claudeDir.c_str(), 0500);
             return "无法写入文件夹 " + box.loc.claudeDir + "：" + std::strerror(EACCES);
         }},
        {"a configuration file whose lock cannot be named", Agent::claude, false,
         [](Sandbox& box) {
             box.loc.claudeJSON = box.root + "/" + std::string(252, 'c');
             return "无法写入文件夹 " + box.root + "：" + std::strerror(ENAMETOOLONG);
         }},
        {"a .codex folder without write permission", Agent::codex, true,
         [](Sandbox& box) {
             ::chmod(box.loc.codexHome.c_str(), 0500);
             return "无法写入 " + box.authPath() + "：" + std::strerror(EACCES);
         }},
        {"a folder where auth.json goes", Agent::codex, false,
         [](Sandbox& box) {
             fs::remove(box.authPath());
             fs::create_directories(box.authPath() + "/kept");
             return "无法写入文件 " + box.authPath() + "：" + std::strerror(EISDIR);
         }},
    };
    for (const Case& c : cases) {
        if (c.needsPermissions && ::geteuid() == 0) continue;
        Sandbox box;
        box.putClaude(claudeCredentials("rt-A"), claudeAccount("a@example.com", "acct-A"));
        box.putCodex(codexAuth("a@example.com"));
        const std::string payload =
            c.agent == Agent::claude
                ? claudePayload("rt-B", claudeAccount("b@example.com", "acct-B"), "file").dump()
                : json{{"authJSON", codexAuth("b@example.com")}}.dump();
        const std::string expected = c.breakIt(box);
        auto manager = box.manager();
        const auto start = std::chrono::steady_clock::now();
        auto error = errorOf([&] { Access::writeLive(manager, c.agent, payload); });
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << c.name << ": it waited";
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->what(), expected) << c.name;
        ::chmod(box.loc.claudeDir.c_str(), 0700);
        ::chmod(box.loc.codexHome.c_str(), 0700);
        EXPECT_EQ(contents(box.credentialsPath()), claudeCredentials("rt-A")) << c.name;
        EXPECT_FALSE(fs::exists(box.loc.claudeDir + "/.oauth_refresh.lock")) << c.name;
    }
}

TEST(LiveCredentials, ClaudeClearLogsOutAndKeepsTheRestOfTheConfiguration) {
    Sandbox box;
    box.putClaude(claudeCredentials("rt-A"), claudeAccount("a@example.com", "acct-A"));
    auto manager = box.manager();
    Access::clearLive(manager, Agent::claude);
    EXPECT_FALSE(fs::exists(box.credentialsPath()));
    EXPECT_EQ(box.config(), claudeConfig(std::nullopt));
    EXPECT_FALSE(Access::readLive(manager, Agent::claude));

    // A configuration file that is not an object is left alone, and the failure is reported.
    writeFile(box.loc.claudeJSON, "{\"oauthAccount\":");
    auto error = errorOf([&] { Access::clearLive(manager, Agent::claude); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), box.loc.claudeJSON + " 不是合法 JSON，为避免写坏已中止");
    EXPECT_EQ(contents(box.loc.claudeJSON), "{\"oauthAccount\":");
}

TEST(LiveCredentials, ClaudeKeychainItemComesFirst) {
    Sandbox box;
    box.useFakeKeychain();
    box.putClaude(claudeCredentials("rt-file"), claudeAccount("a@example.com", "acct-A"));
    box.keychain.write(claudeCredentials("rt-keychain"));
    auto manager = box.manager();

    auto live = Access::readLive(manager, Agent::claude);
    ASSERT_TRUE(live);
    EXPECT_EQ(payloadOf(*live)["credentials"], claudeCredentials("rt-keychain"));
    EXPECT_EQ(payloadOf(*live)["storage"], "keychain");

    // A payload captured from the file goes to the keychain item all the same while one exists, and the
    // file is left as it is; without an item it goes to the file.
    const FileStamp file = stampOf(box.credentialsPath());
    const json fromFile = claudePayload("rt-B", claudeAccount("b@example.com", "acct-B"), "file");
    Access::writeLive(manager, Agent::claude, fromFile.dump());
    EXPECT_EQ(box.keychain.read(), claudeCredentials("rt-B"));
    EXPECT_EQ(stampOf(box.credentialsPath()), file);

    box.keychain.del();
    Access::writeLive(manager, Agent::claude, fromFile.dump());
    EXPECT_EQ(box.keychain.read(), std::nullopt);
    EXPECT_EQ(contents(box.credentialsPath()), claudeCredentials("rt-B"));

    // A payload from the keychain goes to the keychain.
    json fromKeychain = fromFile;
    fromKeychain["storage"] = "keychain";
    fromKeychain["credentials"] = claudeCredentials("rt-C");
    Access::writeLive(manager, Agent::claude, fromKeychain.dump());
    EXPECT_EQ(box.keychain.read(), claudeCredentials("rt-C"));
    EXPECT_EQ(contents(box.credentialsPath()), claudeCredentials("rt-B"));
}

TEST(LiveCredentials, ClaudeKeychainItemIsPutBackWhenTheConfigurationCannotBeWritten) {
    for (const std::optional<std::string>& previous :
         {std::optional(claudeCredentials("rt-A")), std::optional<std::string>()}) {
        SCOPED_TRACE(previous ? "an item before" : "no item before");
        Sandbox box;
        box.useFakeKeychain();
        if (previous) box.keychain.write(*previous);
        writeFile(box.loc.claudeJSON, "[]");
        auto manager = box.manager();
        const json b = claudePayload("rt-B", claudeAccount("b@example.com", "acct-B"), "keychain");
        auto error = errorOf([&] { Access::writeLive(manager, Agent::claude, b.dump()); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->text(), box.loc.claudeJSON + " 不是合法 JSON，为避免写坏已中止");
        EXPECT_EQ(box.keychain.read(), previous);
        EXPECT_FALSE(fs::exists(box.credentialsPath()));
    }
}

TEST(LiveCredentials, ClaudeClearStopsWhenTheKeychainItemCannotBeRemoved) {
    Sandbox box;
    box.useFakeKeychain();
    box.putClaude(claudeCredentials("rt-A"), claudeAccount("a@example.com", "acct-A"));
    box.keychain.write(claudeCredentials("rt-A"));
    auto manager = box.manager();

    ::setenv("FAKE_SECURITY_FAIL", "delete", 1);
    auto error = errorOf([&] { Access::clearLive(manager, Agent::claude); });
    ::unsetenv("FAKE_SECURITY_FAIL");
    EXPECT_EQ(error, ProfileError::keychain("删除钥匙串条目失败"));
    EXPECT_EQ(contents(box.credentialsPath()), claudeCredentials("rt-A"));
    EXPECT_EQ(box.config(), claudeConfig(claudeAccount("a@example.com", "acct-A")));
    EXPECT_FALSE(fs::exists(box.loc.claudeJSON + ".lock"));

    Access::clearLive(manager, Agent::claude);
    EXPECT_EQ(box.keychain.read(), std::nullopt);
    EXPECT_FALSE(fs::exists(box.credentialsPath()));
    EXPECT_EQ(box.config(), claudeConfig(std::nullopt));
}
