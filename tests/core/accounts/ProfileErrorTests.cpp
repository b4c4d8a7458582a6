/*
 * Checks that each ProfileError factory yields the expected message from both what() and
 * description(). It also checks that equality compares the case together with its payload, and
 * that a thrown ProfileError can be caught as Error.
 */
#include <gtest/gtest.h>

#include "TolvaneCore/accounts/ProfileError.hpp"

using namespace tolvane;

TEST(ProfileError, Descriptions) {
    // Shared tail of every processesRunning message. The number before it is the count of process
    // strings, so an empty list gives "0".
    const std::string running =
        " 个进程在运行。它们内存里握着当前账号的刷新令牌，切换后会把旧账号写回去，甚至让两个账号都掉线。请先退出再切换。";
    struct Case {
        ProfileError error;
        std::string text;
    };
    const std::vector<Case> cases = {
        {ProfileError::notLoggedIn(Agent::codex), "Codex 当前没有登录的账号"},
        {ProfileError::unsupported("不支持"), "不支持"},
        {ProfileError::processesRunning(Agent::codex, {"12 codex", "40 Codex Helper"}), "Codex 还有 2" + running},
        {ProfileError::processesRunning(Agent::claude, {}), "Claude Code 还有 0" + running},
        {ProfileError::keychain("无法运行 security"), "钥匙串：无法运行 security"},
        {ProfileError::secretService("读取失败（2）"), "密钥环：读取失败（2）"},
        {ProfileError::corrupt("x"), "账号档案损坏：x"},
        {ProfileError::io("No such file or directory"), "No such file or directory"},
        {ProfileError::unidentified(Agent::gemini),
         "Gemini CLI 上有登录凭据，但读不出它属于哪个账号。为避免覆盖后丢失这份登录，操作已中止——请先在终端里确认登录状态正常。"},
    };
    // Both accessors must return the same text for every case.
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(c.error.what()), c.text);
        EXPECT_EQ(c.error.description(), c.text);
    }
}

// Two errors are equal only when the factory, the agent and every payload string match.
TEST(ProfileError, EqualityCoversCaseAndPayload) {
    EXPECT_EQ(ProfileError::processesRunning(Agent::codex, {"1 codex"}),
              ProfileError::processesRunning(Agent::codex, {"1 codex"}));
    EXPECT_FALSE(ProfileError::processesRunning(Agent::codex, {"1 codex"}) ==
                 ProfileError::processesRunning(Agent::codex, {"2 codex"}));
    EXPECT_FALSE(ProfileError::processesRunning(Agent::codex, {"1 codex"}) ==
                 ProfileError::processesRunning(Agent::claude, {"1 codex"}));
    EXPECT_FALSE(ProfileError::io("x") == ProfileError::unsupported("x"));  // same text, other case
    EXPECT_FALSE(ProfileError::notLoggedIn(Agent::codex) == ProfileError::notLoggedIn(Agent::claude));

    try {
        throw ProfileError::keychain("t");
    } catch (const Error& e) {  // callers can catch the common base
        EXPECT_EQ(std::string(e.what()), "钥匙串：t");
    }
}
