#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <thread>

#include "tests/core/TestFiles.hpp"
#include "TolvaneCore/platform/DirLock.hpp"

using namespace tolvane;
namespace fs = std::filesystem;

namespace {

class DirLockTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = testing_files::freshDir();
        oldMask_ = ::umask(022);
    }
    void TearDown() override { ::umask(oldMask_); }
    std::string path(const std::string& name) const { return (root_ / name).string(); }

    /// Makes a lock directory as another process would, last modified `age` seconds ago.
    /// The directory holds a file "pid", as Claude Code's lock directories may.
    std::string heldBySomeoneElse(const std::string& name, double age) const {
        const std::string p = path(name);
        fs::create_directory(p);
        std::ofstream(p + "/pid") << "4242";
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const double then = std::chrono::duration<double>(now).count() - age;
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(then);
        times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((then - static_cast<double>(times[0].tv_sec)) * 1e9);
        EXPECT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
        return p;
    }

    fs::path root_;
    mode_t oldMask_ = 0;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST_F(DirLockTest, FreePathIsTakenAtOnceWith0755AndReleased) {
    DirLock lock;
    ASSERT_TRUE(lock.acquire(path("a.lock"), 10, 0));  // no time to wait: taken by the first attempt
    EXPECT_EQ(lock.held(), std::vector<std::string>{path("a.lock")});
    struct stat st {};
    ASSERT_EQ(::stat(path("a.lock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    lock.releaseAll();
    EXPECT_FALSE(fs::exists(path("a.lock")));
    EXPECT_TRUE(lock.held().empty());
}

TEST_F(DirLockTest, StaleAgeDecidesBetweenWaitingAndTakingOver) {
    struct Case {
        double age;
        bool taken;
    };
    // Ages ten seconds either side of the stale age: a slow machine does not move a lock across it.
    constexpr double staleAfter = 60;
    const Case cases[] = {{2, false}, {50, false}, {70, true}, {3600, true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("age " + std::to_string(c.age));
        const std::string p = heldBySomeoneElse("lock" + std::to_string(n++), c.age);
        DirLock lock;
        // A stale lock is taken over without waiting out a long wait; a fresh one is waited for.
        const double wait = c.taken ? 30 : 0.3;
        const auto start = std::chrono::steady_clock::now();
        const bool got = lock.acquire(p, staleAfter, wait);
        const double elapsed = secondsSince(start);
        EXPECT_EQ(got, c.taken);
        if (c.taken) {
            EXPECT_LT(elapsed, wait / 2);
            EXPECT_FALSE(fs::exists(p + "/pid"));
            EXPECT_EQ(lock.held().size(), 1u);
        } else {
            EXPECT_GE(elapsed, wait);
            EXPECT_LT(elapsed, wait + 5);  // gives up once the wait is over
            EXPECT_TRUE(fs::exists(p + "/pid"));
            EXPECT_TRUE(lock.held().empty());
        }
    }
}

TEST_F(DirLockTest, LockFreedDuringTheWaitIsTaken) {
    const std::string p = heldBySomeoneElse("busy.lock", 0);
    std::thread other([&] {
        // Most likely while the wait below is under way; the lock is taken whenever it is freed.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        fs::remove_all(p);
    });
    DirLock lock;
    const bool got = lock.acquire(p, 3600, 60);
    other.join();
    EXPECT_TRUE(got);
    EXPECT_TRUE(fs::is_directory(p));
}

TEST_F(DirLockTest, PathThatCanNeverBeCreatedIsRefusedAtOnceWithTheReason) {
    // Nobody holds such a lock, so waiting for it would only delay the error.
    std::ofstream(path("plain")) << "a file, not a folder";
    fs::create_directory(path("locked"));
    ::chmod(path("locked").c_str(), 0500);
    struct Case {
        std::string lock;
        int refusal;
        bool needsPermissions;  // root creates directories in a folder without write permission
    };
    const std::vector<Case> cases = {
        {path("missing-parent/x.lock"), ENOENT, false},
        {path("plain/x.lock"), ENOTDIR, false},
        {path("locked/x.lock"), EACCES, true},
    };
    for (const Case& c : cases) {
        if (c.needsPermissions && ::geteuid() == 0) continue;
        DirLock lock;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(lock.acquire(c.lock, 10, 60)) << c.lock;
        EXPECT_LT(secondsSince(start), 30) << c.lock << ": waited for a lock nobody holds";
        EXPECT_EQ(lock.refusal(), c.refusal) << c.lock;
        EXPECT_TRUE(lock.held().empty());
    }
    ::chmod(path("locked").c_str(), 0700);
    EXPECT_FALSE(fs::exists(path("missing-parent")));

    // A lock someone holds is waited for, and is no refusal.
    const std::string other = heldBySomeoneElse("busy.lock", 1);
    DirLock lock;
    EXPECT_FALSE(lock.acquire(other, 10, 0.2));
    EXPECT_EQ(lock.refusal(), 0);
}

TEST_F(DirLockTest, FailedSecondLockReleasesOnlyTheFirst) {
    const std::string other = heldBySomeoneElse("config.lock", 1);
    {
        DirLock lock;
        ASSERT_TRUE(lock.acquire(path("credentials.lock"), 10, 0.3));
        EXPECT_FALSE(lock.acquire(other, 10, 0.3));
        // A path this object already holds is not held twice.
        EXPECT_FALSE(lock.acquire(path("credentials.lock"), 10, 0.2));
        EXPECT_EQ(lock.held(), std::vector<std::string>{path("credentials.lock")});
        lock.releaseAll();
        EXPECT_FALSE(fs::exists(path("credentials.lock")));
        EXPECT_TRUE(fs::is_directory(other));
    }
    EXPECT_TRUE(fs::is_directory(other));
}

TEST_F(DirLockTest, ReleaseLeavesDirectoriesThatAreNotEmptyOrGone) {
    {
        DirLock lock;
        ASSERT_TRUE(lock.acquire(path("first.lock"), 10, 0));
        ASSERT_TRUE(lock.acquire(path("second.lock"), 10, 0));
        ASSERT_TRUE(lock.acquire(path("third.lock"), 10, 0));
        std::ofstream(path("second.lock") + "/note") << "x";
        fs::remove(path("third.lock"));
    }  // dropping the object releases what it holds
    EXPECT_FALSE(fs::exists(path("first.lock")));
    EXPECT_TRUE(fs::exists(path("second.lock") + "/note"));
    EXPECT_FALSE(fs::exists(path("third.lock")));
}
