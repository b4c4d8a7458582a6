/*
 * Converts the profile list to and from the JSON text of profiles.json. encode writes each profile
 * as an object and escapes every slash. decode parses with JsonBound and accepts the list only
 * when every entry passes decodeEntry, so one bad entry rejects the whole file.
 */
#include "TolvaneCore/accounts/SavedProfile.hpp"

#include <nlohmann/json.hpp>

#include "TolvaneCore/base/JsonBound.hpp"
#include "TolvaneCore/base/JsonRead.hpp"

namespace tolvane {

namespace {

using nlohmann::json;

std::optional<SavedProfile> decodeEntry(const json& entry) {
    if (!entry.is_object()) return std::nullopt;
    SavedProfile profile;
    // All three strings are read before any is checked; then a missing or unreadable one rejects
    // the entry.
    auto id = JsonRead::required(entry, "id", JsonRead::stringValue);
    auto label = JsonRead::required(entry, "label", JsonRead::stringValue);
    auto identityKey = JsonRead::required(entry, "identityKey", JsonRead::stringValue);
    if (!id || !label || !identityKey) return std::nullopt;
    profile.id = std::move(*id);
    profile.label = std::move(*label);
    profile.identityKey = std::move(*identityKey);

    auto agent = entry.find("agent");
    if (agent == entry.end() || !agent->is_number_integer()) return std::nullopt;
    std::optional<Agent> parsed;
    // Unsigned values above 3 are dropped before the cast to int64_t, which would otherwise turn
    // values above INT64_MAX negative; which raw values name a tool is left to agentFromRaw.
    if (agent->is_number_unsigned()) {
        const auto raw = agent->get<uint64_t>();
        if (raw <= 3) parsed = agentFromRaw(static_cast<int64_t>(raw));
    } else {
        parsed = agentFromRaw(agent->get<int64_t>());
    }
    if (!parsed) return std::nullopt;
    profile.agent = *parsed;

    const auto savedAt = JsonRead::required(entry, "savedAt", JsonRead::doubleValue);
    if (!savedAt) return std::nullopt;
    profile.savedAt = *savedAt;

    // A false return from any optional read rejects the whole entry, not just that field.
    if (!JsonRead::optional(entry, "email", profile.email, JsonRead::stringValue) ||
        !JsonRead::optional(entry, "plan", profile.plan, JsonRead::stringValue) ||
        !JsonRead::optional(entry, "organization", profile.organization, JsonRead::stringValue)) {
        return std::nullopt;
    }
    if (!JsonRead::optional(entry, "lastActivated", profile.lastActivated, JsonRead::doubleValue)) return std::nullopt;
    return profile;
}

}  // namespace

std::string escapeSlashes(std::string text) {
    size_t slashes = 0;
    // Slashes are counted first, so text without one is returned as it is and the output is
    // reserved exactly: "a/b/c" grows by 2 to "a\/b\/c".
    for (char c : text) slashes += c == '/';
    if (slashes == 0) return text;
    std::string out;
    out.reserve(text.size() + slashes);
    for (char c : text) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

namespace ProfileIndex {

std::string encode(const std::vector<SavedProfile>& profiles) {
    json list = json::array();
    for (const auto& p : profiles) {
        // nlohmann::json keeps object members sorted by key.
        json entry = {{"id", p.id},
                      {"agent", rawValue(p.agent)},
                      {"label", p.label},
                      {"identityKey", p.identityKey},
                      {"savedAt", p.savedAt}};
        if (p.email) entry["email"] = *p.email;
        if (p.plan) entry["plan"] = *p.plan;
        if (p.organization) entry["organization"] = *p.organization;
        if (p.lastActivated) entry["lastActivated"] = *p.lastActivated;
        list.push_back(std::move(entry));
    }
    // dump(2) indents by two spaces, and the slash escaping is applied to the whole dumped text.
    return escapeSlashes(list.dump(2));
}

std::optional<std::vector<SavedProfile>> decode(std::string_view text) {
    json root = JsonBound::parse(text);
    if (root.is_discarded() || !root.is_array()) return std::nullopt;
    std::vector<SavedProfile> profiles;
    profiles.reserve(root.size());
    for (const auto& entry : root) {
        auto profile = decodeEntry(entry);
        if (!profile) return std::nullopt;
        profiles.push_back(std::move(*profile));
    }
    return profiles;
}

}  // namespace ProfileIndex

}  // namespace tolvane
