#pragma once
// A sandbox home with Codex and Claude Code logins for the profile manager's tests: Locations under a
// temp folder, a folder secret store that can be made to fail, an injected process list and clock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/core/TestFiles.hpp"
#include "TolvaneCore/platform/FileBytes.hpp"
#include "TolvaneCore/accounts/FileSecretStore.hpp"
#include "TolvaneCore/accounts/ProfileError.hpp"
#include "TolvaneCore/accounts/ProfileManager.hpp"

namespace tolvane {

/// Reaches the manager's tool-facing steps, which are private to it.
struct ProfileManagerTestAccess {
    static std::optional<ProfileManager::Live> readLive(const ProfileManager& m, Agent agent) {
        return m.readLive(agent);
    }
    static void writeLive(const ProfileManager& m, Agent agent, std::string_view payload) {
        m.writeLive(agent, payload);
    }
    static void clearLive(const ProfileManager& m, Agent agent) { m.clearLive(agent); }
};

namespace testing_profiles {

/// Runs `body` and returns the ProfileError it throws (a failed expectation when it throws none).
template <class F>
std::optional<ProfileError> errorOf(F&& body) {
    try {
        body();
    } catch (const ProfileError& e) {
        return e;
    }
    ADD_FAILURE() << "no ProfileError was thrown";
    return std::nullopt;
}

using nlohmann::json;

/// A folder store whose writes can fail, or run a step once, right after the next write succeeded (a
/// fault that strikes half-way through an operation).
class FaultyStore final : public SecretStore {
  public:
    explicit FaultyStore(std::string directory) : inner(std::move(directory)) {}
    std::optional<std::string> read(const std::string& key) const override { return inner.read(key); }
    void write(const std::string& key, std::string_view bytes) const override {
        if (failWrites) throw ProfileError::keychain("写入失败（-1）");
        inner.write(key, bytes);
        if (auto step = std::exchange(onceAfterWrite, nullptr)) step();
    }
    void del(const std::string& key) const override { inner.del(key); }

    FileSecretStore inner;
    bool failWrites = false;
    mutable std::function<void()> onceAfterWrite;
};

/// Base64url without padding, as tokens carry it.
inline std::string base64url(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(alphabet[(buffer >> bits) & 63]);
        }
    }
    if (bits > 0) out.push_back(alphabet[(buffer << (6 - bits)) & 63]);
    return out;
}

/// The auth.json of a ChatGPT login of `email` (account "acct-" + email), as Codex writes it.
inline std::string codexAuth(const std::string& email, const std::string& refresh = "rt-1") {
    const json claims = {{"email", email},
                         {"https://api.openai.com/auth",
                          {{"chatgpt_account_id", "acct-" + email}, {"chatgpt_plan_type", "plus"}}}};
    const std::string idToken = "eyJhbGciOiJub25lIn0." + base64url(claims.dump()) + ".c2ln";
    json auth = {{"OPENAI_API_KEY", nullptr},
                 {"tokens",
                  {{"id_token", idToken},
                   {"access_token", "at-" + email},
                   {"refresh_token", refresh},
                   {"account_id", "acct-" + email}}},
                 {"last_refresh", "2025-05-01T10:00:00.000000Z"}};
    return auth.dump(2) + "\n";
}

/// Claude Code's credential JSON of a login (one line, as Claude Code keeps it).
inline std::string claudeCredentials(const std::string& refresh, const std::string& subscription = "max") {
    return json{{"claudeAiOauth",
                 {{"accessToken", "sk-ant-oat01-" + refresh},
                  {"refreshToken", refresh},
                  {"expiresAt", 1748000000000},
                  {"scopes", {"user:inference", "user:profile"}},
                  {"subscriptionType", subscription},
                  {"rateLimitTier", "default_claude_max_20x"}}}}
        .dump();
}

/// Claude Code's "oauthAccount" entry of an account.
inline json claudeAccount(const std::string& email, const std::string& account) {
    return {{"accountUuid", account},
            {"emailAddress", email},
            {"organizationUuid", "org-" + account},
            {"organizationName", "Team " + account},
            {"organizationType", "claude_max"},
            {"billingType", "stripe_subscription"}};
}

/// A Claude Code configuration file with many members besides the login.
inline json claudeConfig(const std::optional<json>& account) {
    json config = json::parse(R"({
        "numStartups": 42,
        "theme": "dark",
        "tipsHistory": {"new-user-warmup": 7, "shift-enter": 3},
        "projects": {"/home/u/代码/app": {"allowedTools": [], "history": [{"display": "修复 bug", "pastedContents": {}}],
                     "mcpServers": {"db": {"command": "npx", "args": ["-y", "@x/db"], "env": {"TOKEN": null}}},
                     "lastCost": 0.1234567, "lastDuration": 1.5e3}},
        "userID": "9f1e-ünï",
        "autoUpdates": false,
        "fallbackAvailableWarningThreshold": 0.2
    })");
    if (account) config["oauthAccount"] = *account;
    return config;
}

struct FileStamp {
    ino_t inode = 0;
    int64_t mtimeNanos = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

inline FileStamp stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {st.st_ino, int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

inline mode_t modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

inline std::optional<std::string> contents(const std::string& path) {
    FileBytes file = readFileBytes(path);
    if (file.error != 0) return std::nullopt;
    return std::move(file.bytes);
}

/// One test's home: the tools' folders, the data folder and the vault, all under a fresh temp folder.
struct Sandbox {
    std::string root = testing_files::freshDir();
    Locations loc = Locations::sandbox(root);
    std::shared_ptr<FaultyStore> store = std::make_shared<FaultyStore>(root + "/vault");
    std::map<Agent, std::vector<std::string>> processes;
    double clock = 1'700'000'000.0;

    /// Claude Code's keychain item. Unless the test asks for the fake `security` program, its program does
    /// not exist, so the credentials live in .credentials.json, as on Linux.
    ClaudeKeychain keychain{loc, "tester", root + "/no-such-security"};

    /// The keychain item kept by our fake `security` program, in a folder of this sandbox.
    void useFakeKeychain() {
        ::setenv("FAKE_SECURITY_DIR", (root + "/security").c_str(), 1);
        keychain = ClaudeKeychain(loc, "tester", TOLVANE_FAKE_SECURITY);
    }

    ProfileManager manager() {
        ProfileManager::Services services;
        services.claudeKeychain = keychain;
        services.runningProcesses = [this](Agent agent) { return processes[agent]; };
        services.clock = [this] { return clock += 60; };
        return ProfileManager(loc, store, std::move(services));
    }

    std::string authPath() const { return loc.codexHome + "/auth.json"; }
    std::string credentialsPath() const { return loc.claudeDir + "/.credentials.json"; }
    std::string indexPath() const { return loc.appSupport + "/profiles.json"; }

    void putCodex(const std::string& bytes) const { testing_files::writeFile(authPath(), bytes); }
    void putClaude(const std::optional<std::string>& credentials, const std::optional<json>& account) const {
        if (credentials) testing_files::writeFile(credentialsPath(), *credentials);
        testing_files::writeFile(loc.claudeJSON, claudeConfig(account).dump(2));
    }
    json config() const { return json::parse(contents(loc.claudeJSON).value_or("null")); }
};

}  // namespace testing_profiles
}  // namespace tolvane
