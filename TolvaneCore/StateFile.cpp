/*
 * Reads whole regular files and replaces files atomically. write puts the bytes into a fresh
 * temporary file beside the target, syncs and closes it, then renames it over the path, so readers
 * see either the old or the new content. Fd closes its descriptor on destruction unless close()
 * was called first.
 */
#include "TolvaneCore/StateFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>

namespace tolvane::StateFile {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Clears fd_ before closing so the destructor cannot close the descriptor again.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string temporaryName(const std::string& path) {
    static std::atomic<unsigned long> counter{0};
    // The process id and a process-wide atomic counter keep the names of concurrent writers apart.
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

}  // namespace

std::optional<std::string> read(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    struct stat st {};
    // Directories and device files give none.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string out;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

bool write(const std::string& path, std::string_view bytes) {
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);  // a failure shows when the file is opened
    }
    std::string tmp;
    int raw = -1;
    // O_EXCL refuses a name that already exists. EEXIST retries with the next counter value, up to
    // eight times; any other error fails at once.
    for (int attempt = 0; attempt < 8 && raw < 0; ++attempt) {
        tmp = temporaryName(path);
        raw = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (raw < 0 && errno != EEXIST) return false;
    }
    if (raw < 0) return false;
    Fd fd(raw);
    const bool written = writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    // The rename happens only after write, fsync and close have all succeeded; otherwise the
    // temporary file is removed and the target stays untouched.
    if (!fd.close() || !written || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace tolvane::StateFile
