/*
 * Reads a file whole under a size cap, and creates or names folders. readFileBytes first checks
 * the path through wholeFileCheck. It then opens the file without blocking, checks the opened
 * descriptor again with the same kindError, and reads in 16 KiB chunks while enforcing the cap.
 * Any failure lands as an errno value in FileBytes::error, which failure() turns into a message.
 * makeFolders creates each slash-separated prefix in turn, and parentFolder strips the last
 * component.
 */
#include "TolvaneCore/platform/FileBytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "TolvaneCore/platform/OSError.hpp"

namespace tolvane {

bool FileBytes::missing() const {
    return error == ENOENT;
}

namespace {

/// The error for a file of this kind and size; 0 for a regular file within the cap.
int kindError(const struct stat& st, size_t cap) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return FileBytes::notRegularFile;
    // A size of 0 always passes. Otherwise, with the default cap of 67108864 bytes, a file of
    // 67108865 bytes gives EFBIG.
    if (st.st_size > 0 && static_cast<unsigned long long>(st.st_size) > cap) return EFBIG;
    return 0;
}

}  // namespace

std::string FileBytes::failure(const std::string& path) const {
    std::string reason;
    switch (error) {
        // Success yields just the path; every other case yields path, the separator and the
        // reason.
        case 0: return path;
        case notRegularFile: reason = "不是普通文件"; break;
        case EISDIR: reason = "是文件夹，不是文件"; break;
        // Shifting right by 20 turns bytes into MiB: 64 << 20 gives 64.
        case EFBIG: reason = "文件过大（超过 " + std::to_string(wholeFileCap >> 20) + " MiB）"; break;
        default: reason = std::strerror(error); break;
    }
    return path + "：" + reason;
}

int wholeFileCheck(const std::string& path, size_t cap) {
    struct stat st {};
    // stat follows links, so a link to a regular file passes and a missing file returns ENOENT.
    if (::stat(path.c_str(), &st) != 0) return errno;
    return kindError(st, cap);
}

FileBytes readFileBytes(const std::string& path, size_t cap) {
    FileBytes out;
    // Checked before opening: opening a device may already do something, and a pipe would block.
    if ((out.error = wholeFileCheck(path, cap)) != 0) return out;
    // O_NONBLOCK keeps a FIFO swapped in after the check from blocking the open; O_NOCTTY keeps a
    // terminal from becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        out.error = errno;
        return out;
    }
    // Checked again on what was opened: the path may have been replaced in between.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        out.error = errno;
    } else {
        out.error = kindError(st, cap);
    }
    if (out.error == 0) {
        // The size here has already passed kindError, so the reservation is at most cap.
        out.bytes.reserve(static_cast<size_t>(st.st_size));
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                out.error = errno;
                break;
            }
            // With cap 100, 90 bytes read and a chunk of 20, the total of 110 exceeds the cap,
            // giving EFBIG.
            if (out.bytes.size() + static_cast<size_t>(n) > cap) {  // grew past the cap while being read
                out.error = EFBIG;
                break;
            }
            out.bytes.append(buffer, static_cast<size_t>(n));
        }
        // Swapping with an empty string releases the buffer, so bytes is empty whenever error is
        // set.
        if (out.error != 0) std::string().swap(out.bytes);
    }
    ::close(fd);
    return out;
}

namespace {

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void makeFolders(const std::string& path, mode_t mode) {
    if (path.empty() || isDirectory(path)) return;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 skips a leading slash. For "/a/b" the prefixes are "/a" and then
        // the whole path, since substr with npos takes everything.
        pos = path.find('/', pos + 1);
        const std::string prefix = path.substr(0, pos);
        if (prefix.empty() || isDirectory(prefix)) continue;
        if (::mkdir(prefix.c_str(), mode) == 0) continue;
        const int code = errno;
        if (code == EEXIST && isDirectory(prefix)) continue;  // made by someone else meanwhile
        // EEXIST on something that is not a folder means a file stands in the way, which is
        // reported as ENOTDIR.
        throw OSError(code == EEXIST ? ENOTDIR : code, prefix);
    }
}

std::string parentFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    // "name" gives ".", "/x" gives "/", and "a/b/" gives "a/b".
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace tolvane
