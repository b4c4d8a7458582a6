/*
 * Converts the saved-profile list to and from its JSON index text. encode writes one object per
 * profile, includes the optional members only when set, indents by two spaces and escapes every
 * slash. decode is all or nothing: a parse failure, a non-array root or any malformed entry
 * rejects the whole list.
 */
#include "TolvaneCore/SavedProfile.hpp"

#include <nlohmann/json.hpp>

namespace tolvane {

namespace {

using nlohmann::json;

std::optional<std::string> requiredString(const json& entry, const char* key) {
    auto it = entry.find(key);
    // An empty string counts as present.
    if (it == entry.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

/// Absent or null: an empty optional. A value of the wrong type: false.
bool optionalString(const json& entry, const char* key, std::optional<std::string>& out) {
    auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

std::optional<SavedProfile> decodeEntry(const json& entry) {
    if (!entry.is_object()) return std::nullopt;
    SavedProfile profile;
    auto id = requiredString(entry, "id");
    auto label = requiredString(entry, "label");
    auto identityKey = requiredString(entry, "identityKey");
    if (!id || !label || !identityKey) return std::nullopt;
    profile.id = std::move(*id);
    profile.label = std::move(*label);
    profile.identityKey = std::move(*identityKey);

    auto agent = entry.find("agent");
    if (agent == entry.end() || !agent->is_number_integer()) return std::nullopt;
    std::optional<Agent> parsed;
    // Values above 3 are rejected before the cast, so a huge unsigned number cannot wrap into a
    // negative int64; agentFromRaw decides the remaining values.
    if (agent->is_number_unsigned()) {
        const auto raw = agent->get<uint64_t>();
        if (raw <= 3) parsed = agentFromRaw(static_cast<int64_t>(raw));
    } else {
        parsed = agentFromRaw(agent->get<int64_t>());
    }
    if (!parsed) return std::nullopt;
    profile.agent = *parsed;

    auto savedAt = entry.find("savedAt");
    // Integers are accepted too and are read as doubles.
    if (savedAt == entry.end() || !savedAt->is_number()) return std::nullopt;
    profile.savedAt = savedAt->get<double>();

    if (!optionalString(entry, "email", profile.email) || !optionalString(entry, "plan", profile.plan) ||
        !optionalString(entry, "organization", profile.organization)) {
        return std::nullopt;
    }
    auto lastActivated = entry.find("lastActivated");
    // Unlike savedAt, this member may be absent or null.
    if (lastActivated != entry.end() && !lastActivated->is_null()) {
        if (!lastActivated->is_number()) return std::nullopt;
        profile.lastActivated = lastActivated->get<double>();
    }
    return profile;
}

}  // namespace

// Prefixes each slash with a backslash, so "a/b" becomes "a\/b". That is a valid JSON escape, so
// decode reads back the same strings. Text without slashes is returned unchanged.
std::string escapeSlashes(std::string text) {
    size_t slashes = 0;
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
    // Slashes appear in the dump only inside strings, so the escaping never changes the structure.
    return escapeSlashes(list.dump(2));
}

std::optional<std::vector<SavedProfile>> decode(std::string_view text) {
    // Parses without exceptions: malformed text gives a discarded value.
    json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_array()) return std::nullopt;
    std::vector<SavedProfile> profiles;
    profiles.reserve(root.size());
    for (const auto& entry : root) {
        auto profile = decodeEntry(entry);
        // One bad entry discards the entries already decoded as well.
        if (!profile) return std::nullopt;
        profiles.push_back(std::move(*profile));
    }
    return profiles;
}

}  // namespace ProfileIndex

}  // namespace tolvane
