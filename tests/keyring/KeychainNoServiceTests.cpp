#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "TolvaneCore/accounts/KeychainSecretStore.hpp"
#include "TolvaneCore/accounts/ProfileError.hpp"

using namespace tolvane;

namespace {

/// Runs one operation and gives the text it threw.
template <class F>
std::string thrownText(F f) {
    try {
        f();
    } catch (const ProfileError& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

/// The child's side: points the process at a bus that does not exist and checks every operation.
int checkWithoutService() {
    const std::string home = testing::TempDir() + "/no-service-home-" + std::to_string(::getpid());
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tolvane-test-bus", 1);
    KeychainSecretStore store("com.mevra.tolvane.vault.test-no-service");
    const std::string key = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
    const std::pair<std::string, std::string> results[] = {
        {"密钥环：读取失败（", thrownText([&] { (void)store.read(key); })},
        {"密钥环：更新失败（", thrownText([&] { store.write(key, "secret"); })},
        {"密钥环：删除失败（", thrownText([&] { store.del(key); })},
    };
    int bad = 0;
    for (const auto& [prefix, text] : results) {
        if (!std::regex_match(text, std::regex(prefix + "-?[0-9]+）"))) {
            std::fprintf(stderr, "unexpected: %s\n", text.c_str());
            ++bad;
        }
    }
    struct stat st {};
    if (::stat(home.c_str(), &st) == 0) {
        std::fprintf(stderr, "something was written under the home folder\n");
        ++bad;
    }
    return bad == 0 ? 0 : 1;
}

}  // namespace

// Without a Secret Service every operation fails with its own text; nothing falls back to plain files.
// It runs in a fresh child process pointed at a bus that does not exist, so it needs no keyring at all.
TEST(KeychainSecretStoreWithoutService, EveryOperationFailsWithItsText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(checkWithoutService()), testing::ExitedWithCode(0), "");
}
