#include "TolvaneCore/platform/DirLock.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace tolvane {

namespace {

double wallNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

/// The modification time of `path` in seconds since 1970; false when it cannot be read.
bool modificationTime(const std::string& path, double& out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    out = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    return true;
}

}  // namespace

bool DirLock::acquire(const std::string& path, double staleAfter, double wait) {
    const double deadline = wallNow() + wait;
    refusal_ = 0;
    for (;;) {
        if (::mkdir(path.c_str(), 0755) == 0) {
            held_.push_back(path);
            return true;
        }
        // Only an existing lock is worth waiting for: a folder that cannot take the directory never will.
        if (const int error = errno; error != EEXIST && error != EINTR) {
            refusal_ = error;
            return false;
        }
        double mtime = 0;
        if (modificationTime(path, mtime) && wallNow() - mtime > staleAfter) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
            if (wallNow() <= deadline) continue;
        }
        if (wallNow() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void DirLock::releaseAll() noexcept {
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) ::rmdir(it->c_str());
    held_.clear();
}

}  // namespace tolvane
