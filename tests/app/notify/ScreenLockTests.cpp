/*
 * Checks ScreenLock::locked against fake screen-saver services registered on the session bus. Each
 * table case starts its FakeService objects in the listed order and keeps them alive only for that
 * case, because the vector of unique_ptrs destroys them at the end of each loop pass. The case
 * then asks once and expects both an answer and a bound on the time taken. A second test hands the
 * query a connection to a bus address that does not exist and expects an unlocked result.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QElapsedTimer>

#include <memory>
#include <vector>

#include "FakeService.hpp"
#include "TolvaneApp/notify/ScreenLock.hpp"

namespace tolvane {
namespace {

using testing_dbus::FakeService;

// This is the per-question time-out handed to ScreenLock::locked, and the elapsed-time bound below
// is three of these plus a margin.
constexpr int timeoutMs = 300;

// Describes one fake screen saver: its bus name, its object path, and how it answers the query.
struct Saver {
    const char* service;
    const char* path;
    FakeService::Answer answer;
};

std::unique_ptr<FakeService> start(const Saver& saver) {
    return std::make_unique<FakeService>(saver.service, saver.path, saver.answer);
}

Saver freedesktop(FakeService::Answer answer) {
    return {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", std::move(answer)};
}
// Uses the freedesktop name at the shorter object path, and the case using it expects a locked
// answer to be found there too.
Saver freedesktopShortPath(FakeService::Answer answer) {
    return {"org.freedesktop.ScreenSaver", "/ScreenSaver", std::move(answer)};
}
Saver gnome(FakeService::Answer answer) {
    return {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", std::move(answer)};
}

TEST(ScreenLock, theFirstServiceThatAnswersDecides) {
    // The test registers well-known screen-saver names, so it only runs on a session bus of its
    // own and is skipped otherwise.
    if (!testing_dbus::privateSessionBus()) GTEST_SKIP() << "needs a session bus of its own (scripts/with-session-bus.sh)";
    using testing_dbus::hang;
    using testing_dbus::replyWith;
    // The expectations encode the rule: the first service whose reply is a Boolean decides, a hang
    // or a non-Boolean reply passes the question on, and no usable answer at all counts as
    // unlocked.
    const struct {
        const char* name;
        std::vector<Saver> savers;
        bool locked;
    } cases[] = {
        {"no screen saver", {}, false},
        {"freedesktop locked", {freedesktop(replyWith({true}))}, true},
        {"freedesktop unlocked", {freedesktop(replyWith({false}))}, false},
        {"freedesktop at /ScreenSaver", {freedesktopShortPath(replyWith({true}))}, true},
        {"gnome only", {gnome(replyWith({true}))}, true},
        {"freedesktop answers before gnome", {freedesktop(replyWith({false})), gnome(replyWith({true}))}, false},
        {"not a Boolean is skipped", {freedesktop(replyWith({QStringLiteral("yes")})), gnome(replyWith({true}))}, true},
        {"hanging freedesktop, gnome locked", {freedesktop(hang()), gnome(replyWith({true}))}, true},
        {"hanging freedesktop alone", {freedesktop(hang())}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<FakeService>> running;
        for (const Saver& saver : c.savers) {
            running.push_back(start(saver));
            // A name that failed to register would make the case probe a different set of
            // services, so this stops the whole test rather than checking a wrong setup.
            ASSERT_TRUE(running.back()->registered()) << c.name;
        }
        QElapsedTimer clock;
        clock.start();
        // The third argument is false for every case, so only the services present change the
        // answer.
        EXPECT_EQ(ScreenLock::locked(QDBusConnection::sessionBus(), timeoutMs, false), c.locked) << c.name;
        // Each of the three questions waits at most one time-out, never the bus's own 25 s.
        EXPECT_LT(clock.elapsed(), 3 * timeoutMs + 10'000) << c.name;
    }
}

TEST(ScreenLock, noBusCountsAsUnlocked) {
    // connectToBus still returns a connection object for a missing socket, just not a connected
    // one, and the query must come back false instead of failing.
    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "no-bus");
    EXPECT_FALSE(ScreenLock::locked(none, timeoutMs, false));
}

}  // namespace
}  // namespace tolvane
