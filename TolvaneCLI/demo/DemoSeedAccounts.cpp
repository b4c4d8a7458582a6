// The sandbox's logins: the tools' login files, the saved profiles and their vault entries.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TolvaneCLI/demo/DemoSeed.hpp"
#include "TolvaneCLI/demo/DemoSeedSteps.hpp"
#include "TolvaneCore/accounts/AccountReader.hpp"
#include "TolvaneCore/accounts/SavedProfile.hpp"
#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane::cli::DemoSeed {

// Encodes three bytes at a time into four characters. A tail of one byte gives two characters and
// a tail of two bytes gives three, so 5 bytes give 4 + 3 = 7 characters, with no padding added.
std::string base64url(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // Reserves the padded length, which is at least what the unpadded output needs.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Each byte goes through unsigned char first, so a byte of 0x80 or more is not
        // sign-extended into the higher bits of the group.
        const uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                               static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                               static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 2]));
        out += alphabet[group >> 18 & 63];
        out += alphabet[group >> 12 & 63];
        out += alphabet[group >> 6 & 63];
        out += alphabet[group & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += alphabet[group >> 18 & 63];
        out += alphabet[group >> 12 & 63];
        if (rest == 2) out += alphabet[group >> 6 & 63];
    }
    return out;
}

// Only the header and the claims are encoded; the third part is placeholderToken appended as is,
// and the claims are dumped compactly.
std::string jwt(const nlohmann::json& claims) {
    return base64url(R"({"alg":"none"})") + "." + base64url(claims.dump()) + "." +
           std::string(detail::placeholderToken);
}

namespace detail {

namespace {

/// A saved Codex account of the sandbox.
struct CodexAccount {
    std::string_view profileID, email, accountID, plan;
};

std::string codexIDToken(std::string_view email, std::string_view accountID, std::string_view plan) {
    nlohmann::json claims;
    claims["email"] = email;
    // The nested object sits under the key that AccountReader::codexIdentity looks up, with the
    // account id and plan members it reads.
    claims[std::string(AccountReader::codexAuthClaimsKey)] = {{"chatgpt_account_id", accountID},
                                                              {"chatgpt_plan_type", plan}};
    return jwt(claims);
}

/// The text of a Codex auth.json.
std::string codexLogin(const std::string& idToken, std::string_view refreshToken, std::string_view accountID,
                       const std::string& lastRefresh) {
    // Built by concatenation, so every inserted value goes in without JSON escaping and must
    // contain no quote or backslash; the tokens and ids used in this file meet that.
    std::string text = R"({"auth_mode":"chatgpt","OPENAI_API_KEY":null,"tokens":{"id_token":")";
    text += idToken;
    text += R"(","access_token":")";
    text += placeholderToken;
    text += R"(","refresh_token":")";
    text += refreshToken;
    text += R"(","account_id":")";
    text += accountID;
    text += R"("},"last_refresh":")";
    text += lastRefresh;
    text += R"("})";
    return text;
}

std::string claudeConfiguration() {
    std::string text = R"({"numStartups":42,"oauthAccount":{"accountUuid":"demo-claude-a","emailAddress":")";
    text += primaryEmail;
    text += R"(","organizationUuid":"org-personal","organizationName":")";
    // The organisation name contains the e-mail, which AccountReader::claudeIdentity treats as a
    // personal organisation and leaves out of the identity.
    text += primaryEmail;
    text +=
        R"('s Organization","organizationType":"claude_max","organizationRateLimitTier":"default_claude_max_20x","billingType":"stripe_subscription"}})";
    return text;
}

/// The saved profiles, in index order.
std::vector<SavedProfile> profiles(double now) {
    const std::string primary(primaryEmail), second(secondEmail);
    const auto profile = [now](std::string id, Agent agent, std::string label, const std::string& email,
                               std::string plan, std::string identityKey, double savedAgo) {
        SavedProfile p;
        p.id = std::move(id);
        p.agent = agent;
        p.label = std::move(label);
        p.email = email;
        p.plan = std::move(plan);
        p.identityKey = std::move(identityKey);
        // savedAgo is subtracted from the start instant, so every profile is dated before now.
        p.savedAt = now - savedAgo;
        return p;
    };
    // The identity keys follow AccountReader's formats: accountUuid|organizationUuid for Claude,
    // matching claudeConfiguration's ids, and account id|e-mail for Codex.
    return {
        profile("p-claude-1", Agent::claude, primary, primary, "max 20x", "demo-claude-a|org-personal", 8640),
        profile("p-claude-2", Agent::claude, primary + " · " + std::string(organisation), primary, "team",
                "demo-claude-a|org-team", 259200),
        profile("p-codex-1", Agent::codex, primary, primary, "pro", "demo-codex-work|" + primary, 17280),
        profile("p-codex-2", Agent::codex, second, second, "plus", "demo-codex-personal|" + second, 172800),
        profile("p-codex-3", Agent::codex, primary + " · " + std::string(shortOrganisation), primary, "team",
                "demo-codex-team|" + primary, 777600),
    };
}

}  // namespace

void writeAccounts(const Context& context) {
    const Locations& loc = context.locations;
    const std::string stamp = isoTimestamp(context.now);
    const std::string primary(primaryEmail);

    // Files readable by others get 0644; auth.json, the profile index and the vault entries get
    // 0600.
    write(claudeConfiguration(), loc.claudeJSON, 0644);

    // The current Codex login is the account of p-codex-1, so that profile matches the active
    // identity.
    const std::string currentToken = codexIDToken(primary, "demo-codex-work", "pro");
    write(codexLogin(currentToken, placeholderToken, "demo-codex-work", stamp), loc.codexHome + "/auth.json",
          0600);

    // The selected type contains no "api-key", so Gemini reads as a Google account login of the
    // active e-mail.
    write(R"({"active":")" + primary + R"(","old":[]})", loc.geminiHome + "/google_accounts.json", 0644);
    write(R"({"security":{"auth":{"selectedType":"oauth-personal"}}})", loc.geminiHome + "/settings.json",
          0644);

    const std::vector<SavedProfile> list = profiles(context.now);
    write(ProfileIndex::encode(list), loc.appSupport + "/profiles.json", 0600);

    static constexpr CodexAccount codexAccounts[] = {
        {"p-codex-1", primaryEmail, "demo-codex-work", "pro"},
        {"p-codex-2", secondEmail, "demo-codex-personal", "plus"},
        {"p-codex-3", primaryEmail, "demo-codex-team", "team"},
    };
    // Every profile gets a vault file. The Codex ones hold an object whose authJSON member is a
    // complete auth.json text with its own refresh token; the Claude ones hold an empty object.
    for (const auto& profile : list) {
        std::string payload = "{}";
        for (const auto& account : codexAccounts) {
            if (account.profileID != profile.id) continue;
            const std::string refresh = std::string(placeholderToken) + "-" + std::string(account.accountID);
            const std::string token = codexIDToken(account.email, account.accountID, account.plan);
            payload =
                nlohmann::json{{"authJSON", codexLogin(token, refresh, account.accountID, stamp)}}.dump();
        }
        // write creates the vault folder on its first call.
        write(payload, context.vault() + "/" + profile.id, 0600);
    }
}

}  // namespace detail
}  // namespace tolvane::cli::DemoSeed
