#pragma once
#include <string>

namespace tolvane {

/// An exclusive advisory lock (flock) on a small file of its own, held from a successful take until
/// the object is destroyed; the system releases it when the process ends, however it ends. Two
/// objects on one path exclude each other also within one process. The lock file is created when
/// missing and stays. Never throws: a lock file that cannot be opened gives an object that holds
/// nothing (`held()` false).
class FileLock {
public:
    enum class Wait { yes, no };

    /// Holds nothing.
    FileLock() = default;
    /// Takes the lock on `path`, waiting for another holder when `wait` is yes.
    FileLock(const std::string& path, Wait wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return held_; }
    /// False when the lock file could not be opened at all (a read-only folder, for instance).
    bool usable() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    bool held_ = false;
};

}  // namespace tolvane
