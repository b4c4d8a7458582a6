/*
 * Replaces a file by writing the bytes into a uniquely named temporary file beside it and renaming
 * that over the target, so the old file stays whole until the rename. writeThroughLink resolves a
 * chain of symbolic links with FileSystem::writeTarget and passes the end of the chain to write.
 * write creates, fills, syncs and closes the temporary file, then renames it and syncs the folder.
 */
#include "TolvaneCore/accounts/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>

#include "TolvaneCore/platform/FileBytes.hpp"
#include "TolvaneCore/platform/FileSystem.hpp"
#include "TolvaneCore/accounts/ProfileError.hpp"

namespace tolvane::AtomicFile {

namespace {

/// Eight upper-case hex digits: the first group of a random UUID.
std::string randomSuffix() {
    // Four bytes make the eight digits, high nibble first, so 0x3F becomes "3F". A failed or short
    // getrandom falls back to std::random_device.
    uint8_t bytes[4];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        std::random_device device;
        for (auto& b : bytes) b = static_cast<uint8_t>(device());
    }
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // write may store fewer bytes than asked, so the loop drops what was written and retries
        // the rest. A call interrupted by a signal (EINTR) is simply repeated.
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

/// Makes a finished rename durable; failures are of no consequence to the caller.
void syncDirectoryOf(const std::string& path) {
    const int fd = ::open(parentFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void writeThroughLink(std::string_view data, const std::string& path, mode_t mode) {
    std::string target;
    // Link resolution errors are turned into ProfileError so callers catch only one error type.
    try {
        target = FileSystem::writeTarget(path);
    } catch (const FileSystemError& e) {
        throw ProfileError::io(e.what());
    }
    write(data, target, mode);
}

void write(std::string_view data, const std::string& path, mode_t mode) {
    const std::string tmp = path + ".tolvane-tmp-" + randomSuffix();
    const mode_t bits = mode & 07777;

    // O_EXCL with O_NOFOLLOW refuses an existing file or link at the temporary name instead of
    // writing through it.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits);
    if (fd < 0) throw ProfileError::io("无法写入 " + path + "：" + std::strerror(errno));
    // The umask may have narrowed the bits at creation; it can never have widened them.
    bool ok = ::fchmod(fd, bits) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    // errno is saved before close, which could overwrite it.
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        throw ProfileError::io("无法写入 " + path + "：" + std::strerror(error));
    }
    // The temporary file is removed on failure so nothing is left behind.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        error = errno;
        ::unlink(tmp.c_str());
        throw ProfileError::io("无法替换 " + path + "：" + std::strerror(error));
    }
    syncDirectoryOf(path);
}

}  // namespace tolvane::AtomicFile
