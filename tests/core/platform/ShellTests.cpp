#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "TolvaneCore/platform/Shell.hpp"

using namespace tolvane;
using Clock = std::chrono::steady_clock;

namespace {
std::optional<Shell::Output> sh(const std::string& script, const std::optional<std::string>& input = std::nullopt,
                                double timeout = 10) {
    return Shell::run("/bin/sh", {"-c", script}, input, std::nullopt, timeout);
}
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}
}  // namespace

TEST(Shell, ProgramsThatCannotStartGiveNone) {
    auto dir = std::filesystem::path(testing::TempDir()) / ("shell-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto plain = (dir / "not-executable").string();
    std::ofstream(plain) << "#!/bin/sh\necho hi\n";
    std::filesystem::permissions(plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(Shell::run("/nonexistent/tolvane-tool", {}, std::nullopt, std::nullopt, 5).has_value());
    EXPECT_FALSE(Shell::run(plain, {}, std::nullopt, std::nullopt, 5).has_value());
    EXPECT_FALSE(Shell::run(dir.string(), {}, std::nullopt, std::nullopt, 5).has_value());
    std::filesystem::remove_all(dir);
}

TEST(Shell, ArgumentsReachTheChildUnchanged) {
    auto out = Shell::run("/bin/sh", {"-c", "printf '[%s]' \"$@\"; exit 3", "sh", "", "a b", "$HOME", "*"},
                          std::nullopt, std::nullopt, 10);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->stdoutData, "[][a b][$HOME][*]");
    EXPECT_EQ(out->status, 3);
    EXPECT_FALSE(out->signaled);
}

TEST(Shell, LargeOutputOnBothStreamsDoesNotDeadlock) {
    auto out = sh("head -c 1048576 /dev/zero >&2; head -c 1048577 /dev/zero; echo tail >&2");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->stdoutData.size(), 1048577u);
    EXPECT_EQ(out->stderrData.size(), 1048576u + 5);
    EXPECT_EQ(out->status, 0);
}

TEST(Shell, StandardInput) {
    // Data is delivered and then end of file; without data the child sees end of file at once.
    auto echoed = sh("cat; echo end", std::string("line 1\nline 2"));
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->stdoutData, "line 1\nline 2end\n");

    auto start = Clock::now();
    auto empty = sh("cat; echo end", std::nullopt, 20);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->stdoutData, "end\n");
    EXPECT_LT(secondsSince(start), 5);

    // A child that closes its input before reading it must not end this process (broken pipe).
    auto refused = sh("exec 0<&-; sleep 0.2; echo done", std::string(1 << 20, 'x'));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->stdoutData, "done\n");
}

TEST(Shell, EnvironmentReplacesTheInheritedOne) {
    auto out = Shell::run("/usr/bin/env", {}, std::nullopt, std::map<std::string, std::string>{{"A", "1"}}, 10);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->stdoutData, "A=1\n");

    ::setenv("TOLVANE_SHELL_TEST", "inherited", 1);
    auto inherited = sh("echo \"$TOLVANE_SHELL_TEST\"");
    ::unsetenv("TOLVANE_SHELL_TEST");
    ASSERT_TRUE(inherited);
    EXPECT_EQ(inherited->stdoutData, "inherited\n");
}

TEST(Shell, OpenFilesOfTheCallerDoNotLeakIntoTheChild) {
    int fd = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
    ASSERT_GE(fd, 3);
    auto out = sh("test -e /proc/$$/fd/" + std::to_string(fd) + " && echo leaked || echo closed");
    ::close(fd);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->stdoutData, "closed\n");
}

TEST(Shell, TimeLimitEndsTheChildAndItsGroup) {
    // The limit leaves the shell ample time to start, print and set its trap on a loaded machine
    // before the first signal; the sleeps outlast the limit and the grace before SIGKILL by far.
    constexpr double limit = 2;
    constexpr double killGrace = 2;  // between SIGTERM and SIGKILL
    struct Case {
        std::string script;
        int status;
        double atLeast, before;  // seconds
    };
    const std::vector<Case> cases = {
        {"echo started; sleep 60", 15, limit, limit + 10},                                // one SIGTERM ends it
        {"trap '' TERM; echo started; sleep 60", 9, limit + killGrace, limit + killGrace + 10},  // SIGKILL follows
    };
    for (const auto& c : cases) {
        auto start = Clock::now();
        auto out = sh(c.script, std::nullopt, limit);
        double elapsed = secondsSince(start);
        ASSERT_TRUE(out) << c.script;
        EXPECT_TRUE(out->signaled) << c.script;
        EXPECT_EQ(out->status, c.status) << c.script;
        EXPECT_EQ(out->stdoutData, "started\n") << c.script;  // output written before the end is kept
        EXPECT_GE(elapsed, c.atLeast) << c.script;
        EXPECT_LT(elapsed, c.before) << c.script;
    }
}

TEST(Shell, AGrandchildHoldingThePipesDoesNotBlockTheCaller) {
    auto start = Clock::now();
    auto out = sh("sleep 60 & echo $! >&2; echo hi", std::nullopt, 120);
    ASSERT_TRUE(out);
    ASSERT_FALSE(out->stderrData.empty());
    const pid_t grandchild = static_cast<pid_t>(std::stol(out->stderrData));
    ::kill(grandchild, SIGKILL);
    EXPECT_EQ(out->stdoutData, "hi\n");
    EXPECT_EQ(out->status, 0);
    EXPECT_FALSE(out->signaled);
    EXPECT_LT(secondsSince(start), 30);  // the grandchild's sleep would hold them for a minute
}
