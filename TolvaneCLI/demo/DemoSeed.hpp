#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "TolvaneCore/platform/Locations.hpp"
#include "TolvaneCore/base/TimeZone.hpp"

namespace tolvane::cli {

/// The `demo-seed` command: fills one folder with a complete fictional installation of the three
/// tools (login files, five saved profiles with their vault entries, two weeks of session logs, a
/// few sessions close to the start instant, Codex's title index) and an indexed usage database.
/// Every number comes from one fixed-seed generator, so two runs with the same start instant and
/// time zone write identical files.
namespace DemoSeed {

struct Summary {
    std::string root;
    int64_t files = 0, events = 0, sessions = 0;
};

/// Writes the whole sandbox under `root` (created when missing; nothing there is examined or
/// removed, files of the same names are replaced) with the start instant `now`, indexes it and
/// returns the store's counts. Refuses, before writing anything, an empty root and a root whose
/// tool folders are the user's real ones (Locations::system()). Throws tolvane::Error; whatever
/// was written before a failure stays.
Summary run(const std::string& root, double now, const TimeZone& zone);
/// The same, with the user's real locations given.
Summary run(const std::string& root, double now, const TimeZone& zone, const Locations& real);

/// The two lines the command prints.
std::vector<std::string> summaryLines(const Summary& s);

/// The files of the sandbox without the database: the login files, the profile index, the vault
/// entries, the logs and Codex's title index. Does not check the root. Throws tolvane::Error.
void writeFiles(const std::string& root, double now, const TimeZone& zone);

/// Throws when one of the sandbox's tool folders (.claude, .codex, .gemini) is, once symbolic
/// links are resolved, one of the real tool folders, or when the root is empty.
void refuseRealFolders(const std::string& root, const Locations& real);

/// Creates the folders that lead to `path`, then creates or replaces the file with exactly the
/// permission bits `mode`. Throws tolvane::Error.
void write(std::string_view text, const std::string& path, mode_t mode);

/// An unsigned id token: base64url of {"alg":"none"}, ".", base64url of the compact claims, ".zulu".
std::string jwt(const nlohmann::json& claims);

/// Standard base64 with "-" for "+", "_" for "/" and no "=" padding.
std::string base64url(std::string_view bytes);

/// "yyyy-mm-ddThh:mm:ss.mmmZ" in UTC; the milliseconds are cut off, never rounded up.
std::string isoTimestamp(double t);

/// The sandbox's pseudo-random numbers: a 64-bit linear congruential generator.
class Generator {
  public:
    /// The next value in [0, 1).
    double next();
    /// ⌊next() × n⌋.
    int64_t below(int64_t n);

  private:
    uint64_t state_ = 20261113;
};

}  // namespace DemoSeed
}  // namespace tolvane::cli
