#include "TolvaneCore/platform/FileSystem.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

namespace tolvane::FileSystem {

namespace {

[[noreturn]] void fail(std::string_view what, const std::string& path, int err) {
    throw FileSystemError(std::string(what) + " " + path + "：" + std::strerror(err), err);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string temporaryName(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 rng{std::random_device{}()};
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(rng() & 0xffffffu);
}

}  // namespace

std::string parentFolder(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return "";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

void createFolders(const std::string& folder, unsigned mode) {
    if (folder.empty()) return;
    if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) == 0) return;
    int err = errno;
    if (err == EEXIST) {
        if (isFolder(folder)) return;
        fail("无法创建文件夹", folder, ENOTDIR);
    }
    if (err == ENOENT) {
        const std::string parent = parentFolder(folder);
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
    const std::string temp = temporaryName(path);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) fail("无法写入文件", path, errno);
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

}  // namespace tolvane::FileSystem
