#include "TolvaneCore/platform/FileLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace tolvane {

FileLock::FileLock(const std::string& path, Wait wait) {
    do {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // a lock file made read-only still locks
    if (fd_ < 0) return;
    const int operation = LOCK_EX | (wait == Wait::no ? LOCK_NB : 0);
    int rc = 0;
    do {
        rc = ::flock(fd_, operation);
    } while (rc != 0 && errno == EINTR);
    held_ = rc == 0;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
}

}  // namespace tolvane
