#include "TolvaneCore/platform/FileBytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "TolvaneCore/platform/OSError.hpp"

namespace tolvane {

bool FileBytes::missing() const {
    return error == ENOENT;
}

FileBytes readFileBytes(const std::string& path) {
    FileBytes out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        out.error = errno;
        return out;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            out.error = errno;
            out.bytes.clear();
            break;
        }
        out.bytes.append(buffer, static_cast<size_t>(n));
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
        pos = path.find('/', pos + 1);
        const std::string prefix = path.substr(0, pos);
        if (prefix.empty() || isDirectory(prefix)) continue;
        if (::mkdir(prefix.c_str(), mode) == 0) continue;
        const int code = errno;
        if (code == EEXIST && isDirectory(prefix)) continue;  // made by someone else meanwhile
        throw OSError(code == EEXIST ? ENOTDIR : code, prefix);
    }
}

std::string parentFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace tolvane
