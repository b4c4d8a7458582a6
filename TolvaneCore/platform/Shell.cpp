/*
 * Runs a child program without a shell and collects its output under a time limit. run creates
 * three pipes and spawns the child in its own process group with those pipes as its standard
 * streams. One poll loop then writes the input, drains both outputs into an Output, reaps the
 * child with waitpid, and escalates from SIGTERM to SIGKILL against the whole group once the
 * deadline passes. A pidfd, when one can be opened, wakes the loop as soon as the child ends. Fd
 * owns each descriptor, so every early return closes them.
 */
#include "TolvaneCore/platform/Shell.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>

extern char** environ;

namespace tolvane::Shell {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto killGrace = std::chrono::seconds(2);
constexpr auto drainGrace = std::chrono::seconds(1);
constexpr auto pollSliceWithoutPidfd = std::chrono::milliseconds(10);

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

/// Moves an fd above the standard three so that wiring the child's 0-2 cannot clobber it.
bool liftAboveStandardFds(Fd& fd) {
    // A pipe can land on 0-2 when this process has one of them closed. If outWrite were fd 0, the
    // dup2 onto 0 for stdin would replace it before it reached fd 1. F_DUPFD_CLOEXEC keeps the
    // copy close-on-exec.
    if (fd.get() > 2) return true;
    int lifted = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (lifted < 0) return false;
    fd.reset(lifted);
    return true;
}

bool makePipe(Fd& readEnd, Fd& writeEnd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    // On failure, the Fd holders close whatever was already opened.
    return liftAboveStandardFds(readEnd) && liftAboveStandardFds(writeEnd);
}

void setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

/// write() with SIGPIPE held back: a child that closed its standard input must not end this process.
ssize_t writeWithoutSigpipe(int fd, const char* data, size_t size) {
    sigset_t pipeSet, oldMask, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigemptyset(&pending);
    ::pthread_sigmask(SIG_BLOCK, &pipeSet, &oldMask);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    ssize_t n = ::write(fd, data, size);
    int savedErrno = errno;
    // Only a SIGPIPE raised by this write is consumed, by a zero-timeout wait. One that was
    // already pending stays for the restored mask to deliver.
    if (n < 0 && savedErrno == EPIPE && !wasPending) {
        struct timespec zero {};
        while (::sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    errno = savedErrno;
    return n;
}

/// Reads what is available; closes the fd at end of file or on an error.
void drain(Fd& fd, std::string& into) {
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Nothing more to read for now; the fd stays open for the next poll.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        fd.reset();  // end of file or a read error
        return;
    }
}

Clock::duration limitOf(double timeout) {
    // A NaN, zero or negative timeout gives a zero limit, so the deadline equals the start.
    if (std::isnan(timeout) || timeout <= 0) return Clock::duration::zero();
    // Clamped so the cast to nanosecond steady_clock ticks cannot overflow: 1e9 s is 1e18 ns,
    // below the signed 64-bit maximum of about 9.2e18.
    constexpr double maxSeconds = 1e9;  // about 31 years: "no limit" for all practical purposes
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::min(timeout, maxSeconds)));
}

int millisUntil(Clock::time_point when, Clock::time_point now) {
    if (when <= now) return 0;
    // Rounded up so poll never wakes before the target: 2.9 ms truncates to 2 and becomes 3.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when - now).count() + 1;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

}  // namespace

std::optional<Output> run(const std::string& path, const std::vector<std::string>& arguments,
                          const std::optional<std::string>& stdinData,
                          const std::optional<std::map<std::string, std::string>>& environment, double timeout) {
    Fd inRead, inWrite, outRead, outWrite, errRead, errWrite;
    if (!makePipe(inRead, inWrite) || !makePipe(outRead, outWrite) || !makePipe(errRead, errWrite)) {
        return std::nullopt;
    }

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    // The path doubles as argv[0], and the list ends with the null pointer posix_spawn expects.
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    std::vector<char*> envp;
    if (environment) {
        envStrings.reserve(environment->size());
        for (const auto& [key, value] : *environment) envStrings.push_back(key + "=" + value);
        for (auto& s : envStrings) envp.push_back(s.data());
        envp.push_back(nullptr);
    }

    SpawnSetup setup;
    ::posix_spawn_file_actions_adddup2(&setup.actions, inRead.get(), 0);
    ::posix_spawn_file_actions_adddup2(&setup.actions, outWrite.get(), 1);
    ::posix_spawn_file_actions_adddup2(&setup.actions, errWrite.get(), 2);
    ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);  // no open file of ours leaks into the child
    // The child starts with no blocked signals and SIGPIPE at its default action, whatever this
    // process has set. Process group 0 makes it lead a new group whose id is its pid, so
    // kill(-pid, ...) reaches it and everything it starts in that group.
    sigset_t noSignals, defaultSignals;
    sigemptyset(&noSignals);
    sigemptyset(&defaultSignals);
    sigaddset(&defaultSignals, SIGPIPE);
    ::posix_spawnattr_setsigmask(&setup.attributes, &noSignals);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &defaultSignals);
    ::posix_spawnattr_setpgroup(&setup.attributes, 0);
    ::posix_spawnattr_setflags(&setup.attributes,
                               POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv.data(),
                           environment ? envp.data() : environ);
    if (rc != 0) return std::nullopt;

    // The child's ends are closed here so that end of file arrives once the child and its
    // descendants close theirs.
    inRead.reset();
    outWrite.reset();
    errWrite.reset();
    setNonBlocking(inWrite.get());
    setNonBlocking(outRead.get());
    setNonBlocking(errRead.get());

    const std::string_view input = stdinData ? std::string_view(*stdinData) : std::string_view();
    size_t written = 0;
    // With nothing to send, closing at once gives the child end of file immediately.
    if (input.empty()) inWrite.reset();

    // If pidfd_open fails, the Fd holds -1 and is not open, and the loop falls back to 10 ms poll
    // slices.
    Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

    Output output;
    const auto start = Clock::now();
    const auto deadline = start + limitOf(timeout);
    bool exited = false;
    Clock::time_point exitedAt{};
    std::optional<Clock::time_point> termSentAt;
    bool killSent = false;

    while (true) {
        if (!exited) {
            int wstatus = 0;
            pid_t r = ::waitpid(pid, &wstatus, WNOHANG);
            if (r == pid) {
                exited = true;
                if (WIFEXITED(wstatus)) {
                    output.status = WEXITSTATUS(wstatus);
                } else if (WIFSIGNALED(wstatus)) {
                    output.status = WTERMSIG(wstatus);
                    output.signaled = true;
                }
            } else if (r < 0 && errno != EINTR) {
                // A waitpid failure for any reason other than EINTR ends the wait with status -1.
                exited = true;  // reaped elsewhere: the status is unknown
                output.status = -1;
            }
            if (exited) {
                exitedAt = Clock::now();
                // The pidfd is no longer needed, and any input still unwritten is given up.
                pidfd.reset();
                inWrite.reset();
            }
        }
        // Normal end: the child has been reaped and both output pipes have reached end of file.
        if (exited && !outRead.open() && !errRead.open()) break;

        auto now = Clock::now();
        if (exited && now >= exitedAt + drainGrace) break;  // a grandchild holds the pipes open
        if (!exited) {
            // Escalation: SIGTERM goes to the group at the deadline and SIGKILL 2 s later. After
            // that the loop keeps polling every 100 ms until waitpid sees the child.
            if (!termSentAt && now >= deadline) {
                ::kill(-pid, SIGTERM);
                termSentAt = now;
            } else if (termSentAt && !killSent && now >= *termSentAt + killGrace) {
                ::kill(-pid, SIGKILL);
                killSent = true;
            }
        }

        // The poll timeout aims at the next event that depends on the clock: the end of the drain
        // grace, the deadline, or the kill time.
        Clock::time_point wake;
        if (exited) {
            wake = exitedAt + drainGrace;
        } else if (!termSentAt) {
            wake = deadline;
        } else if (!killSent) {
            wake = *termSentAt + killGrace;
        } else {
            wake = now + std::chrono::milliseconds(100);
        }
        if (!exited && !pidfd.open()) wake = std::min(wake, now + pollSliceWithoutPidfd);

        // At most three pipes plus the pidfd.
        struct pollfd fds[4];
        int count = 0;
        int inIndex = -1, outIndex = -1, errIndex = -1;
        if (inWrite.open()) {
            inIndex = count;
            fds[count++] = {inWrite.get(), POLLOUT, 0};
        }
        if (outRead.open()) {
            outIndex = count;
            fds[count++] = {outRead.get(), POLLIN, 0};
        }
        if (errRead.open()) {
            errIndex = count;
            fds[count++] = {errRead.get(), POLLIN, 0};
        }
        // The pidfd's revents are never examined; it only cuts poll short so that waitpid runs
        // promptly.
        if (!exited && pidfd.open()) fds[count++] = {pidfd.get(), POLLIN, 0};

        int ready = ::poll(fds, static_cast<nfds_t>(count), millisUntil(wake, now));
        if (ready <= 0) continue;  // time passed, or EINTR: re-check the child and the clock

        // Any revents, POLLERR included, triggers the write. A broken pipe then shows up as EPIPE
        // and closes inWrite.
        if (inIndex >= 0 && fds[inIndex].revents != 0) {
            ssize_t n = writeWithoutSigpipe(inWrite.get(), input.data() + written, input.size() - written);
            if (n > 0) {
                written += static_cast<size_t>(n);
                if (written == input.size()) inWrite.reset();
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                inWrite.reset();  // the child stopped reading (EPIPE) or the pipe failed
            }
        }
        // On POLLHUP, drain reads 0 and closes the fd, which eventually satisfies the exit
        // condition above.
        if (outIndex >= 0 && fds[outIndex].revents != 0) drain(outRead, output.stdoutData);
        if (errIndex >= 0 && fds[errIndex].revents != 0) drain(errRead, output.stderrData);
    }
    return output;
}

}  // namespace tolvane::Shell
