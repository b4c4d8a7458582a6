#pragma once
#include <string>
#include <vector>

namespace tolvane {

/// Holds lock directories for the length of one operation. Creating a directory takes its lock, removing it
/// releases it; a lock directory untouched for longer than a given age is taken over. One thread only.
class DirLock {
public:
    DirLock() = default;
    ~DirLock() { releaseAll(); }
    DirLock(const DirLock&) = delete;
    DirLock& operator=(const DirLock&) = delete;

    /// Tries to create `path` (mode 0755) until `wait` seconds have passed, polling every 100 ms; a lock
    /// directory whose modification time is more than `staleAfter` seconds old is removed and retried at
    /// once. True when the path is now held; false when the wait ran out, or at once when the directory
    /// cannot be created at all (its folder cannot be written or does not exist: `refusal()` tells
    /// why). Never throws.
    bool acquire(const std::string& path, double staleAfter, double wait);

    /// The system's error number of the last `acquire` that could not create its directory for a reason
    /// other than someone holding it (EACCES, EROFS, ENOENT...); 0 after one that was taken or waited.
    int refusal() const { return refusal_; }

    /// Removes every held directory, newest first, ignoring failures (a directory that is gone or not
    /// empty stays as it is), and forgets them all.
    void releaseAll() noexcept;

    /// The held paths in the order they were taken.
    const std::vector<std::string>& held() const { return held_; }

private:
    std::vector<std::string> held_;
    int refusal_ = 0;
};

}  // namespace tolvane
