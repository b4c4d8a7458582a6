#pragma once
#include <string>
#include <string_view>

#include "TolvaneCore/platform/Locations.hpp"
#include "TolvaneCore/base/TimeZone.hpp"

/// What the parts of the demo sandbox share; used only by DemoSeed*.cpp.
namespace tolvane::cli::DemoSeed::detail {

/// The fictional people and organisation of the sandbox.
inline constexpr std::string_view primaryEmail = "mira.chen@example.com";
inline constexpr std::string_view secondEmail = "leo.park@example.com";
inline constexpr std::string_view organisation = "Tidewater Labs";
inline constexpr std::string_view shortOrganisation = "Tidewater";
/// The access and refresh token of the current Codex login and the last part of every id token.
inline constexpr std::string_view placeholderToken = "zulu";

/// The number of saved profiles the index holds.
inline constexpr int profileCount = 5;

/// One run's fixed inputs: the root as written, its paths, the start instant and the time zone.
struct Context {
    std::string root;
    Locations locations;
    double now = 0;
    TimeZone zone;

    std::string vault() const { return root + "/vault"; }
};

/// The login files, the profile index and the vault entries.
void writeAccounts(const Context& context);
/// Fourteen days of logs, the recent sessions and Codex's title index.
void writeLogs(const Context& context);

}  // namespace tolvane::cli::DemoSeed::detail
