/*
 * Writes and sets aside files so that a failure leaves the old content in place, and builds folder
 * chains. writeAtomically writes a uniquely named temporary file beside the target, flushes it and
 * renames it over the target. writeThroughLink first follows symbolic links with writeTarget, so
 * the link survives and its end file is replaced. keepAside copies a regular file, or moves
 * anything else, to a timestamped name that never overwrites: copyExclusive relies on O_EXCL and
 * moveExclusive on RENAME_NOREPLACE. Every failure leaves through fail, which throws
 * FileSystemError carrying errno.
 */
#include "TolvaneCore/platform/FileSystem.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

namespace tolvane::FileSystem {

namespace {

// Builds the message from the action, the path and strerror, and always throws, so callers need no
// return after it.
[[noreturn]] void fail(std::string_view what, const std::string& path, int err) {
    throw FileSystemError(std::string(what) + " " + path + "：" + std::strerror(err), err);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string temporaryName(const std::string& path) {
    // The atomic counter keeps names distinct across threads, and the thread_local generator needs
    // no lock. The pid separates processes, and O_EXCL at open still rejects any collision.
    // Masking to 24 bits leaves at most 8 decimal digits.
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 rng{std::random_device{}()};
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(rng() & 0xffffffu);
}

/// Local time as yyyymmdd-hhmmss, for names of copies kept aside.
std::string timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    // The format yields 15 characters, which fits the 32-byte buffer.
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

/// Copies the regular file `from` to the new file `to`; false when `to` exists already.
bool copyExclusive(const std::string& from, const std::string& to) {
    // O_NONBLOCK keeps a FIFO at `from` from hanging the open.
    const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (in < 0) fail("无法另存", from, errno);
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        // When fstat succeeded but the file is not regular, EINVAL is reported.
        const int err = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(in);
        fail("无法另存", from, err);
    }
    // O_EXCL makes an existing `to` fail with EEXIST instead of being overwritten, and O_NOFOLLOW
    // refuses a link there. The umask may trim the mode given here.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        if (err == EEXIST) return false;
        fail("无法另存", to, err);
    }
    int err = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        // Repeats the write until the whole chunk is out, retrying on EINTR, because write may
        // accept fewer bytes than asked.
        for (ssize_t done = 0; done < n && err == 0;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno != EINTR) err = errno;
                continue;
            }
            done += w;
        }
        if (err != 0) break;
    }
    // Restores the exact permission bits that the umask may have cleared at open.
    if (err == 0 && ::fchmod(out, st.st_mode & 0777) != 0) err = errno;
    // Flushing before close means a returned copy is on disk.
    if (err == 0 && ::fsync(out) != 0) err = errno;
    if (::close(out) != 0 && err == 0) err = errno;
    ::close(in);
    if (err != 0) {
        ::unlink(to.c_str());
        fail("无法另存", to, err);
    }
    return true;
}

/// Renames `from` to `to` unless `to` exists; false when it does.
bool moveExclusive(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE makes the existence check and the rename one step; an existing `to` gives
    // EEXIST.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    int err = errno;
    if (err == EEXIST) return false;
    // Without that flag, the name is first checked with lstat, so even a dangling link counts as
    // taken, and then renamed plainly.
    if (err == EINVAL || err == ENOSYS) {  // a file system without the exclusive rename
        struct stat st {};
        if (::lstat(to.c_str(), &st) == 0) return false;
        if (::rename(from.c_str(), to.c_str()) == 0) return true;
        err = errno;
    }
    fail("无法另存", from, err);
}

}  // namespace

std::string parentFolder(std::string_view path) {
    const auto slash = path.rfind('/');
    // Unlike the FileBytes version, which returns ".", no slash gives an empty text here.
    if (slash == std::string_view::npos) return "";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

void createFolders(const std::string& folder, unsigned mode) {
    if (folder.empty()) return;
    // Tries the folder first and climbs toward the root only when its parent is missing.
    if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) == 0) return;
    int err = errno;
    if (err == EEXIST) {
        if (isFolder(folder)) return;
        fail("无法创建文件夹", folder, ENOTDIR);
    }
    // With only "a" present, mkdir "a/b/c" fails with ENOENT. The call recurses to create "a/b"
    // and then retries "a/b/c".
    if (err == ENOENT) {
        const std::string parent = parentFolder(folder);
        // parentFolder("/") is "/", so this check stops recursion at the root.
        if (!parent.empty() && parent != folder) {
            createFolders(parent, mode);
            if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) == 0) return;
            err = errno;
            if (err == EEXIST && isFolder(folder)) return;  // made by someone else meanwhile
        }
    }
    fail("无法创建文件夹", folder, err);
}

void writeAtomically(const std::string& path, std::string_view bytes) {
    // The temporary file sits in the target's folder, so the rename stays on one file system and
    // replaces the target in one step.
    const std::string temp = temporaryName(path);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) fail("无法写入文件", path, errno);
    // Closes and removes the temporary file before throwing, so `path` keeps its old content.
    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        fail("无法写入文件", path, err);
    };
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            abandon(errno);
        }
        written += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the new name pointing
    // at incomplete content.
    if (::fsync(fd) != 0) abandon(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        fail("无法写入文件", path, err);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        fail("无法写入文件", path, err);
    }
}

std::string writeTarget(const std::string& path) {
    std::string current = path;
    // 40 hops matches the Linux symlink limit; a longer chain ends in ELOOP.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            // lstat of the current name fails with ENOENT only when nothing is there, so a
            // dangling link's target becomes the file to create.
            if (errno == ENOENT) return current;  // created by the write (the target of a dangling link)
            fail("无法写入文件", current, errno);
        }
        if (!S_ISLNK(st.st_mode)) {
            if (S_ISDIR(st.st_mode)) fail("无法写入文件", current, EISDIR);
            if (!S_ISREG(st.st_mode)) throw FileSystemError("无法写入文件 " + current + "：不是普通文件", EINVAL);
            return current;
        }
        // A link's st_size is the length of its target text; 255 serves when it reports 0. The
        // extra byte lets a result that fills the buffer be caught as truncated.
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n < 0) fail("无法写入文件", current, errno);
        if (static_cast<size_t>(n) >= link.size()) fail("无法写入文件", current, ENAMETOOLONG);
        link.resize(static_cast<size_t>(n));
        // An absolute target replaces the path, while a relative one is resolved against the
        // link's folder: "conf/app.json" linking to "../dots/app.json" becomes
        // "conf/../dots/app.json".
        if (link.empty() || link.front() == '/') {
            current = std::move(link);
        } else {
            const std::string folder = parentFolder(current);
            current = folder.empty() ? link : folder + "/" + link;
        }
    }
    fail("无法写入文件", path, ELOOP);
}

void writeThroughLink(const std::string& path, std::string_view bytes) { writeAtomically(writeTarget(path), bytes); }

std::optional<std::string> keepAside(const std::string& path, std::string_view label) {
    struct stat entry {};
    // lstat does not follow links, so a dangling link still counts as present; only nothing at all
    // returns none.
    if (::lstat(path.c_str(), &entry) != 0) {
        if (errno == ENOENT) return std::nullopt;
        fail("无法另存", path, errno);
    }
    struct stat st {};
    // stat follows links: a link to a regular file is copied, leaving link and file in place,
    // while a dangling or looping link fails stat and is moved.
    const bool regular = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const std::string base = path + "." + std::string(label) + "-" + timeStamp();
    for (int n = 1;; ++n) {
        // The first try has no suffix, so the names run base, base-2, base-3 and so on.
        std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        if (regular ? copyExclusive(path, name) : moveExclusive(path, name)) return name;
        // Gives up with EEXIST after 1000 taken names.
        if (n >= 1000) fail("无法另存", path, EEXIST);
    }
}

}  // namespace tolvane::FileSystem
