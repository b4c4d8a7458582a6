#pragma once
#include <string>

#include "TolvaneCore/base/SQLite.hpp"

namespace tolvane {

/// What a look at a ledger file that SQLite cannot read finds.
enum class LedgerDamage {
    /// SQLite reads it (or it does not exist): nothing is damaged.
    none,
    /// SQLite finds it damaged (cut short, malformed pages, a broken header) and its first page is a
    /// ledger's: our tables alone, with a `meta` whose schema tag is ours or lies on a lost page.
    ours,
    /// SQLite finds it damaged and nothing shows whose it is (its first page is lost, or names another
    /// program's tables): it is left as it is.
    unknown,
};

/// Opening a damaged ledger of ours fails with this error. A rebuild recovers it: the file is moved
/// aside (never deleted: it may hold the usage of logs the tools have since removed) and the logs are
/// indexed afresh.
class DamagedLedger : public SQLiteError {
public:
    DamagedLedger(std::string path, std::string reason);
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

namespace LedgerRecovery {

/// How a damaged file's new name is made, for the texts that tell the user.
inline constexpr const char* asideSuffix = ".damaged-<时间>";

/// Where a damaged file goes: `path` + ".damaged-" + the UTC time of `now` as yyyymmdd-hhmmss.
std::string asideName(const std::string& path, double now);

}  // namespace LedgerRecovery

}  // namespace tolvane
