/*
 * Turns raw plan identifiers from Claude and Codex logins into display names. display trims the
 * raw value and dispatches by agent to claude or chatGPT, which pass through text already carrying
 * its brand prefix, match a lowercased key, and otherwise return the text as given. shortName
 * strips the brand prefix again only when a whole character follows it, and billingChannel labels
 * known billing types. Lowercasing uses ICU's root locale, so results do not depend on the user's
 * locale.
 */
#include "TolvaneCore/accounts/PlanName.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>

#include "TolvaneCore/base/Text.hpp"

namespace tolvane::PlanName {

namespace {

std::string lower(std::string_view text) {
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Keys are lowercase because chatGPT looks up lower(raw); several keys share one name, such as
// team, business and both self-serve variants as ChatGPT Business.
const std::map<std::string, std::string, std::less<>>& chatGPTNames() {
    static const std::map<std::string, std::string, std::less<>> names = {
        {"free", "ChatGPT Free"},
        {"go", "ChatGPT Go"},
        {"plus", "ChatGPT Plus"},
        {"prolite", "ChatGPT Pro 100"},
        {"pro", "ChatGPT Pro 200"},
        {"promax", "ChatGPT Pro 500"},
        {"team", "ChatGPT Business"},
        {"business", "ChatGPT Business"},
        {"self_serve_business_prolite", "ChatGPT Business"},
        {"self_serve_business_usage_based", "ChatGPT Business"},
        {"free_workspace", "ChatGPT Business Free"},
        {"enterprise", "ChatGPT Enterprise"},
        {"ent26", "ChatGPT Enterprise"},
        {"edu", "ChatGPT Edu"},
        {"education", "ChatGPT Edu"},
        {"edu_plus", "ChatGPT Edu"},
        {"edu_pro", "ChatGPT Edu"},
    };
    return names;
}

/// True when dropping the first `prefixLength` (ASCII) bytes leaves at least one whole character.
bool hasCharacterAfter(std::string_view name, size_t prefixLength) {
    if (name.size() <= prefixLength) return false;
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    UErrorCode status = U_ZERO_ERROR;
    // A character (grapheme) iterator: for "Claude " followed only by U+0301, the space and the
    // combining mark form one character, so offset 7 is not a boundary and the full name is kept.
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // When ICU cannot create the iterator, the prefix is treated as removable.
    if (U_FAILURE(status) || !it) return true;
    it->setText(u);
    // The prefix is ASCII, so its length in UTF-16 units equals its length in bytes.
    return it->isBoundary(static_cast<int32_t>(prefixLength)) != 0;
}

}  // namespace

std::optional<std::string> display(Agent agent, const std::optional<std::string>& raw,
                                   const std::optional<std::string>& tier) {
    // A missing raw value, or one that is blank after trimming, gives none.
    if (!raw) return std::nullopt;
    auto trimmed = Text::trim(*raw);
    if (trimmed.empty()) return std::nullopt;
    switch (agent) {
        case Agent::claude:
            return claude(trimmed, tier);
        case Agent::codex:
            return chatGPT(trimmed);
        case Agent::gemini:
            return std::string(trimmed);
    }
    return std::string(trimmed);
}

std::string claude(std::string_view raw, const std::optional<std::string>& tier) {
    // Names already in display form pass through unchanged.
    if (raw.starts_with("Claude ")) return std::string(raw);
    std::string key = lower(raw);
    // Removes every "claude_", so "Claude_Pro" lowers to "claude_pro", reduces to "pro" and
    // becomes "Claude Pro".
    for (size_t at; (at = key.find("claude_")) != std::string::npos;) key.erase(at, 7);
    // The tier only refines Max: raw "max" with a tier containing "20x" yields "Claude Max 20x".
    const std::string hint = lower(std::string(raw) + " " + tier.value_or(""));
    // Any key containing "max" counts as Max; "20x" is tested first, so a hint naming both sizes
    // picks 20x.
    if (contains(key, "max")) {
        if (contains(hint, "20x")) return "Claude Max 20x";
        if (contains(hint, "5x")) return "Claude Max 5x";
        return "Claude Max";
    }
    if (key == "pro") return "Claude Pro";
    if (key == "team") return "Claude Team";
    if (key == "enterprise") return "Claude Enterprise";
    if (key == "free") return "Claude Free";
    return std::string(raw);
}

std::string chatGPT(std::string_view raw) {
    // "API Key" is a finished name and is passed through.
    if (raw.starts_with("ChatGPT ") || raw == "API Key") return std::string(raw);
    const std::string key = lower(raw);
    const auto& names = chatGPTNames();
    if (auto it = names.find(key); it != names.end()) return it->second;
    // The exact lookup runs first; unlisted variants such as "enterprise_plus" still become
    // ChatGPT Enterprise.
    if (key.starts_with("enterprise")) return "ChatGPT Enterprise";
    return std::string(raw);
}

std::string shortName(std::string_view name) {
    for (std::string_view prefix : {std::string_view("Claude "), std::string_view("ChatGPT ")}) {
        if (name.starts_with(prefix)) {
            // "Claude Max 20x" becomes "Max 20x"; a bare "Claude " fails the check and is kept
            // whole.
            if (hasCharacterAfter(name, prefix.size())) return std::string(name.substr(prefix.size()));
            return std::string(name);
        }
    }
    return std::string(name);
}

// Only the listed billing types get a label; any other or missing type gives none.
std::optional<std::string> billingChannel(const std::optional<std::string>& billingType) {
    if (!billingType) return std::nullopt;
    const std::string& t = *billingType;
    if (t == "apple_subscription") return "通过 App Store 订阅";
    if (t == "google_play" || t == "google_play_subscription") return "通过 Google Play 订阅";
    if (t == "stripe_subscription") return "通过官网订阅";
    return std::nullopt;
}

}  // namespace tolvane::PlanName
