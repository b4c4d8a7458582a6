// A damaged ledger: its error, and moving it aside so that the logs can be indexed afresh.
#include "TolvaneCore/usage/LedgerDamage.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include "TolvaneCore/base/Brand.hpp"
#include "TolvaneCore/platform/FileLock.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"

namespace tolvane {

namespace {

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

/// Renames without ever replacing what lies at `to`; 0 or the system's error number.
int renameKeeping(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without that flag: the name was free a moment ago.
    if (exists(to)) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

DamagedLedger::DamagedLedger(std::string path, std::string reason)
    : SQLiteError("索引库 " + path + " 已损坏（" + reason + "）"), path_(std::move(path)), reason_(std::move(reason)) {}

namespace LedgerRecovery {

std::string asideName(const std::string& path, double now) {
    const time_t seconds = std::isfinite(now) && now > 0 ? static_cast<time_t>(now) : 0;
    struct tm utc {};
    ::gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    return path + ".damaged-" + stamp;
}

}  // namespace LedgerRecovery

std::optional<std::string> UsageStore::setAsideDamaged(const std::string& path, double now) {
    // An index run of another process works on the file: it is not ours to move now.
    const FileLock indexing(indexingLockPath(path), FileLock::Wait::no);
    if (indexing.usable() && !indexing.held()) {
        throw Error("另一个进程正在写入索引库 " + path + "，稍后再试");
    }
    switch (examine(path)) {
        case LedgerDamage::none:
            return std::nullopt;
        case LedgerDamage::unknown:
            throw Error("索引库 " + path + " 已损坏，但看不出是 " + std::string(Brand::name) +
                        " 的文件，未作任何改动");
        case LedgerDamage::ours:
            break;
    }
    std::string target = LedgerRecovery::asideName(path, now);
    for (int n = 2; exists(target) || exists(target + "-wal") || exists(target + "-shm"); ++n) {
        target = LedgerRecovery::asideName(path, now) + "-" + std::to_string(n);
    }
    if (const int error = renameKeeping(path, target)) {
        throw Error("无法把索引库 " + path + " 改名为 " + target + "：" + std::strerror(error));
    }
    // Its write-ahead log may hold committed pages: it goes with the file, under the name SQLite looks
    // for beside the new one; a log left behind would be read into the next file of this name.
    if (exists(path + "-wal")) {
        if (const int error = renameKeeping(path + "-wal", target + "-wal")) {
            ::rename(target.c_str(), path.c_str());
            throw Error("无法把 " + path + "-wal 改名为 " + target + "-wal：" + std::strerror(error));
        }
    }
    // The shared-memory file is only an index of that log, rebuilt from it when needed.
    if (exists(path + "-shm") && renameKeeping(path + "-shm", target + "-shm") != 0) ::unlink((path + "-shm").c_str());
    return target;
}

}  // namespace tolvane
