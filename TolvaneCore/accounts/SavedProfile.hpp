#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane {

/// One saved login of a tool. Its payload (the whole login) is kept in the secret store under `id`.
struct SavedProfile {
    /// Upper-case text of a random UUID, made when the profile is created.
    std::string id;
    Agent agent = Agent::claude;
    /// The name shown to the user.
    std::string label;
    std::optional<std::string> email;
    /// The plan's display name.
    std::optional<std::string> plan;
    std::optional<std::string> organization;
    /// The key of the account (AccountIdentity::identityKey) that the profile belongs to.
    std::string identityKey;
    /// When the payload was last stored, seconds since 1970.
    double savedAt = 0;
    /// When the tool was last switched to this profile.
    std::optional<double> lastActivated;

    friend bool operator==(const SavedProfile&, const SavedProfile&) = default;
};

/// The result of a switch.
struct SwitchReport {
    /// The profile the tool now uses.
    SavedProfile activated;
    /// The profile under which the tool's previous login was saved first; none when the tool had no
    /// login or that login was the target itself.
    std::optional<SavedProfile> outgoing;
    /// True when `outgoing` was created by this switch.
    bool outgoingWasNew = false;

    friend bool operator==(const SwitchReport&, const SwitchReport&) = default;
};

/// The text of profiles.json: a JSON array of profiles in creation order.
namespace ProfileIndex {

/// Pretty-printed, keys sorted, optional fields without value left out, "/" written as "\/".
std::string encode(const std::vector<SavedProfile>& profiles);

/// Reads the text written by encode, in any member order, ignoring unknown members; "id", "agent",
/// "label", "identityKey" and "savedAt" are required, the optional fields may be null. None when the
/// text or any one entry does not decode.
std::optional<std::vector<SavedProfile>> decode(std::string_view text);

}  // namespace ProfileIndex

/// JSON text with every "/" written as "\/" (a slash only ever occurs inside strings of JSON text).
std::string escapeSlashes(std::string json);

}  // namespace tolvane
