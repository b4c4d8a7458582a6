#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "TolvaneCore/accounts/ClaudeKeychain.hpp"
#include "TolvaneCore/accounts/ProfileError.hpp"
#include "tests/fakes/FakeSecurityItems.hpp"

using namespace tolvane;
namespace fs = std::filesystem;

namespace {

constexpr const char* kRestored = "钥匙串：钥匙串回读与写入不一致，已恢复原值";
constexpr const char* kNotRestored = "钥匙串：钥匙串写入失败，且未能恢复原值";

Locations withOverride(std::optional<std::string> override) {
    Locations locations;
    locations.claudeConfigDirOverride = std::move(override);
    return locations;
}

std::vector<std::string> linesOf(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string thrownText(const std::function<void()>& f) {
    try {
        f();
    } catch (const ProfileError& e) {
        EXPECT_EQ(e.kind(), ProfileError::Kind::keychain);
        return e.what();
    }
    return "<nothing thrown>";
}

/// Drives ClaudeKeychain against our fake `security`, whose items live in a folder of the test.
class ClaudeKeychainTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(testing::TempDir()) /
               ("claudekeychain-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        reset();
        ::setenv("FAKE_SECURITY_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        // Whatever ran, no secret ever appeared in an argument list.
        for (const auto& line : linesOf(dir_ / "argv.log"))
            for (const auto& secret : secrets_) EXPECT_EQ(line.find(secret), std::string::npos) << line;
        ::unsetenv("FAKE_SECURITY_FAIL");
        ::unsetenv("FAKE_SECURITY_MANGLE");
        fs::remove_all(dir_);
    }
    void reset() {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::unsetenv("FAKE_SECURITY_FAIL");
        ::unsetenv("FAKE_SECURITY_MANGLE");
    }

    ClaudeKeychain keychain() const { return ClaudeKeychain(Locations{}, "alice", TOLVANE_FAKE_SECURITY); }
    /// Records a secret that must never show up in an argument list.
    const std::string& secret(const std::string& value) { return secrets_.emplace_back(value); }

    fs::path itemFile() const {
        const auto kc = keychain();
        return fake_security::itemFile(dir_, kc.service, kc.account);
    }
    std::optional<std::string> stored() const {
        std::ifstream in(itemFile(), std::ios::binary);
        if (!in) return std::nullopt;
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void store(const std::optional<std::string>& value) const {
        if (!value) return;
        fs::create_directories(itemFile().parent_path());
        std::ofstream(itemFile(), std::ios::binary) << *value;
    }
    std::vector<std::string> argvLog() const { return linesOf(dir_ / "argv.log"); }
    bool ranInteractive() const {
        for (const auto& line : argvLog())
            if (line == "-i") return true;
        return false;
    }

    fs::path dir_;
    std::vector<std::string> secrets_;
};

}  // namespace

TEST(ClaudeKeychainNaming, ServiceFromTheCustomFolderAndAccountFromTheUser) {
    struct Case {
        std::optional<std::string> override;
        std::string user, service, account;
    };
    const Case cases[] = {
        {std::nullopt, "a.b-c_1", "Claude Code-credentials", "a.b-c_1"},
        {"/home/u/.claude", "alice", "Claude Code-credentials-99b1807e", "alice"},
        // Precomposed and decomposed "é" name the same folder and so the same item.
        {"/tmp/caf\xC3\xA9", "alice smith", "Claude Code-credentials-0873cca0", "claude-code-user"},
        {"/tmp/cafe\xCC\x81", "j\xC3\xBCrgen", "Claude Code-credentials-0873cca0", "claude-code-user"},
        {std::nullopt, "", "Claude Code-credentials", "claude-code-user"},
        {std::nullopt, "eve\n", "Claude Code-credentials", "claude-code-user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        const ClaudeKeychain kc(withOverride(c.override), c.user);
        EXPECT_EQ(kc.service, c.service);
        EXPECT_EQ(kc.account, c.account);
        EXPECT_EQ(kc.securityPath, "/usr/bin/security");
    }
}

TEST_F(ClaudeKeychainTest, WithoutTheProgramTheItemDoesNotExist) {
    fs::create_directories(dir_ / "folder");
    std::ofstream(dir_ / "not-executable") << "#!/bin/sh\nexit 0\n";
    const std::string paths[] = {(dir_ / "missing").string(), (dir_ / "not-executable").string(),
                                 (dir_ / "folder").string()};
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        const ClaudeKeychain kc(Locations{}, "alice", path);
        EXPECT_FALSE(kc.available());
        EXPECT_EQ(kc.read(), std::nullopt);
        EXPECT_NO_THROW(kc.del());
        EXPECT_EQ(thrownText([&] { kc.write(secret("{\"token\":\"t-nowhere\"}")); }), "钥匙串：无法运行 security");
    }
    EXPECT_TRUE(keychain().available());
}

TEST_F(ClaudeKeychainTest, ReadTrimsAndTreatsBlankAsNoItem) {
    const auto kc = keychain();
    EXPECT_EQ(kc.read(), std::nullopt);
    EXPECT_NO_THROW(kc.del());

    struct Case {
        std::string storedValue;
        std::optional<std::string> read;
    };
    const Case cases[] = {
        {" \t \n", std::nullopt},
        {"\n {\"a\":1}\t ", "{\"a\":1}"},
        {"{\"name\":\"\xE5\xBC\xA0\xE4\xB8\x89\"}\xE3\x80\x80", "{\"name\":\"\xE5\xBC\xA0\xE4\xB8\x89\"}"},
        {"\xFF{}", "\xEF\xBF\xBD{}"},  // invalid UTF-8 is replaced
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storedValue);
        store(c.storedValue);
        EXPECT_EQ(kc.read(), c.read);
    }
    kc.del();
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(argvLog().back(), "delete-generic-password -s Claude Code-credentials -a alice");
}

TEST_F(ClaudeKeychainTest, FailuresOfTheProgramCarryItsMessage) {
    const auto kc = keychain();
    store("{}");
    ::setenv("FAKE_SECURITY_FAIL", "find", 1);
    EXPECT_EQ(thrownText([&] { (void)kc.read(); }), "钥匙串：security: find-generic-password failed (fake)");
    // A write whose old secret cannot be read writes nothing.
    EXPECT_EQ(thrownText([&] { kc.write(secret("{\"token\":\"t-unread\"}")); }),
              "钥匙串：security: find-generic-password failed (fake)");
    EXPECT_FALSE(ranInteractive());

    ::setenv("FAKE_SECURITY_FAIL", "delete", 1);
    EXPECT_EQ(thrownText([&] { kc.del(); }), "钥匙串：删除钥匙串条目失败");
    EXPECT_EQ(stored(), "{}");
}

TEST_F(ClaudeKeychainTest, WriteGoesOverStandardInputQuotedAndIsReadBack) {
    const auto kc = keychain();
    const std::string value = secret(R"({"a":"x\"y\\z"})");
    kc.write(value);
    EXPECT_EQ(stored(), value);
    EXPECT_EQ(kc.read(), value);
    EXPECT_EQ(linesOf(dir_ / "stdin.log"),
              std::vector<std::string>{
                  R"(add-generic-password -U -s "Claude Code-credentials" -a "alice" -w "{\"a\":\"x\\\"y\\\\z\"}")"});
    const std::string find = "find-generic-password -s Claude Code-credentials -a alice -w";
    EXPECT_EQ(argvLog(), (std::vector<std::string>{find, "-i", find, find}));

    // A second write replaces the item.
    kc.write(secret("{\"b\":2}"));
    EXPECT_EQ(stored(), "{\"b\":2}");
}

TEST_F(ClaudeKeychainTest, LineBreaksAreRefusedBeforeAnythingRuns) {
    const auto kc = keychain();
    store("old");
    for (const std::string value : {"{\"a\":1}\n", "{\"a\":\r1}"}) {
        EXPECT_EQ(thrownText([&] { kc.write(secret(value)); }), "钥匙串：凭据必须是单行 JSON");
    }
    EXPECT_TRUE(argvLog().empty());
    EXPECT_EQ(stored(), "old");
}

TEST_F(ClaudeKeychainTest, FailedWritePutsTheOldStateBack) {
    struct Case {
        const char* name;
        std::optional<std::string> old;
        std::string value;
        const char* fail;
        const char* mangle;
        std::string error;
        std::optional<std::string> after;
    };
    const Case cases[] = {
        // Reading trims, so edge white space never reads back equal.
        {"edge spaces over old", "old", " {\"t\":\"s-edge\"} ", nullptr, nullptr, kRestored, "old"},
        {"edge spaces, no old", std::nullopt, " {\"t\":\"s-edge\"} ", nullptr, nullptr, kRestored, std::nullopt},
        {"altered once over old", "old", "{\"t\":\"s-mangle\"}", nullptr, "once", kRestored, "old"},
        {"altered once, no old", std::nullopt, "{\"t\":\"s-mangle\"}", nullptr, "once", kRestored, std::nullopt},
        {"add fails, no old", std::nullopt, "{\"t\":\"s-add\"}", "add", nullptr, kRestored, std::nullopt},
        // When the old value cannot be put back the error says so.
        {"add fails over old", "old", "{\"t\":\"s-add\"}", "add", nullptr, kNotRestored, "old"},
        {"always altered", "old", "{\"t\":\"s-always\"}", nullptr, "always", kNotRestored, "old-altered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        store(c.old);
        if (c.fail) ::setenv("FAKE_SECURITY_FAIL", c.fail, 1);
        if (c.mangle) ::setenv("FAKE_SECURITY_MANGLE", c.mangle, 1);
        EXPECT_EQ(thrownText([&] { keychain().write(secret(c.value)); }), c.error);
        EXPECT_EQ(stored(), c.after);
        for (const auto& line : argvLog()) EXPECT_EQ(line.rfind("add-generic-password", 0), std::string::npos);
    }
}

TEST_F(ClaudeKeychainTest, CommandLinesOf2000BytesAreNeverRun) {
    const auto kc = keychain();
    const std::string prefix = R"(add-generic-password -U -s "Claude Code-credentials" -a "alice" -w )";
    const size_t fits = 1999 - prefix.size() - 3;  // quotes and line feed
    store("old");

    const std::string longest = secret(std::string(fits, 'x'));
    kc.write(longest);
    EXPECT_EQ(stored(), longest);
    EXPECT_EQ(linesOf(dir_ / "stdin.log").back().size() + 1, 1999u);

    // Escaped characters count as written: one backslash more makes 2,000 bytes.
    for (const std::string& value : {std::string(fits + 1, 'y'), std::string(fits - 1, 'y') + "\\"}) {
        reset();
        store("old");
        EXPECT_EQ(thrownText([&] { kc.write(secret(value)); }), kRestored);
        EXPECT_FALSE(ranInteractive());
        EXPECT_EQ(stored(), "old");
    }

    // An old secret too long to be written back cannot be restored, and the error says so.
    reset();
    store(std::string(fits + 1, 'z'));
    ::setenv("FAKE_SECURITY_MANGLE", "once", 1);
    EXPECT_EQ(thrownText([&] { kc.write(secret("{\"t\":\"s-short\"}")); }), kNotRestored);
    EXPECT_EQ(linesOf(dir_ / "stdin.log").size(), 1u);
}
