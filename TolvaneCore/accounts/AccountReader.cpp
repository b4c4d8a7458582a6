/*
 * Reads the current login of each tool from its files and never fails: a missing, unreadable or
 * malformed file gives a logged-out identity or leaves a field unset. The static claudeIdentity
 * and codexIdentity take content already read, so a vault entry's auth.json text can go through
 * the same parsing as the live file. The member overloads read the file and pass its content on.
 * Identity keys are built so that two logins of one account give the same key.
 */
#include "TolvaneCore/accounts/AccountReader.hpp"

#include <filesystem>

#include <simdjson.h>

#include "TolvaneCore/base/JsonBound.hpp"
#include "TolvaneCore/platform/FileBytes.hpp"
#include "TolvaneCore/base/Hash.hpp"
#include "TolvaneCore/accounts/JWT.hpp"
#include "TolvaneCore/accounts/PlanName.hpp"
#include "TolvaneCore/base/Text.hpp"

namespace tolvane {

namespace {

using nlohmann::json;

std::optional<std::string> readFile(const std::string& path) {
    FileBytes file = readFileBytes(path);
    // Any read error, including a missing file, gives none.
    if (file.error != 0) return std::nullopt;
    return std::move(file.bytes);
}

std::optional<json> parseObject(const std::optional<std::string>& bytes) {
    if (!bytes) return std::nullopt;
    auto j = JsonBound::parse(*bytes);
    // Valid JSON that is not an object also gives none.
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

/// The member when it is a string.
std::optional<std::string> stringMember(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

const json* objectMember(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return nullptr;
    return &*it;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

/// The organisation of a team-like ChatGPT plan: the default entry's title, else the first entry's.
std::string codexOrganization(const json* authClaims) {
    // The answer is "Team" whenever the claims, the list, an entry's shape or the chosen title
    // falls short.
    if (authClaims == nullptr) return "Team";
    auto it = authClaims->find("organizations");
    if (it == authClaims->end() || !it->is_array() || it->empty()) return "Team";
    for (const auto& entry : *it) {
        if (!entry.is_object()) return "Team";
    }
    // Takes the first entry unless one has is_default true, in which case the first such entry
    // wins.
    const json* chosen = &it->front();
    for (const auto& entry : *it) {
        auto isDefault = entry.find("is_default");
        if (isDefault != entry.end() && isDefault->is_boolean() && isDefault->get<bool>()) {
            chosen = &entry;
            break;
        }
    }
    return stringMember(*chosen, "title").value_or("Team");
}

AccountIdentity loggedOut(Agent agent) {
    AccountIdentity identity;
    identity.agent = agent;
    return identity;
}

}  // namespace

std::string AccountIdentity::displayName() const {
    if (email) {
        if (organization && !organization->empty()) return *email + " · " + *organization;
        return *email;
    }
    return loggedIn ? "已登录" : "未登录";
}

std::string_view AccountReader::rawValue(CodexCredentialStore store) {
    switch (store) {
        case CodexCredentialStore::file:
            return "file";
        case CodexCredentialStore::keyring:
            return "keyring";
        case CodexCredentialStore::automatic:
            return "auto";
        case CodexCredentialStore::ephemeral:
            return "ephemeral";
    }
    // Reached only for a value outside the enumeration.
    return "file";
}

std::optional<AccountReader::CodexCredentialStore> AccountReader::codexCredentialStoreFromRaw(std::string_view raw) {
    for (auto store : {CodexCredentialStore::file, CodexCredentialStore::keyring, CodexCredentialStore::automatic,
                       CodexCredentialStore::ephemeral}) {
        if (rawValue(store) == raw) return store;
    }
    return std::nullopt;
}

std::vector<AccountIdentity> AccountReader::currentIdentities() const {
    // Always three entries, in the order Claude, Codex, Gemini.
    return {claudeIdentity(), codexIdentity(), geminiIdentity()};
}

std::optional<nlohmann::json> AccountReader::claudeOAuthAccount() const {
    auto config = parseObject(readFile(locations.claudeJSON));
    if (!config) return std::nullopt;
    const json* account = objectMember(*config, "oauthAccount");
    if (account == nullptr) return std::nullopt;
    return *account;
}

AccountIdentity AccountReader::claudeIdentity() const { return claudeIdentity(claudeOAuthAccount()); }

AccountIdentity AccountReader::claudeIdentity(const std::optional<nlohmann::json>& oauthAccount) {
    AccountIdentity identity = loggedOut(Agent::claude);
    if (!oauthAccount || !oauthAccount->is_object()) return identity;
    const json& account = *oauthAccount;
    auto email = stringMember(account, "emailAddress");
    // Without an e-mail string the login does not count.
    if (!email) return identity;

    identity.email = email;
    identity.plan = PlanName::display(Agent::claude, stringMember(account, "organizationType"),
                                      stringMember(account, "organizationRateLimitTier"));
    auto organization = stringMember(account, "organizationName");
    // An organisation name that contains the e-mail, such as the e-mail followed by "'s
    // Organization", is treated as personal and left out.
    if (organization && !organization->empty() && !contains(*organization, *email)) {
        identity.organization = organization;
    }
    // Builds accountUuid|organizationUuid, with the e-mail and an empty string as fallbacks, for
    // example "demo-claude-a|org-personal".
    identity.identityKey = stringMember(account, "accountUuid").value_or(*email) + "|" +
                           stringMember(account, "organizationUuid").value_or("");
    identity.detail = PlanName::billingChannel(stringMember(account, "billingType"));
    identity.loggedIn = true;
    return identity;
}

AccountReader::CodexCredentialStore AccountReader::codexCredentialStore() const {
    auto text = readFile(locations.codexHome + "/config.toml");
    // No file, or bytes that are not valid UTF-8, means the default store.
    if (!text || !simdjson::validate_utf8(text->data(), text->size())) return CodexCredentialStore::file;
    std::string_view rest(*text);
    while (!rest.empty()) {
        size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        line = Text::trim(line);
        if (line.empty()) continue;
        // Only top-level keys count: the first table header ends the search.
        if (line.front() == '[') return CodexCredentialStore::file;
        // Matched by prefix. The value after '=' loses its spaces and quotes, so
        // cli_auth_credentials_store = "keyring" gives keyring, and an unknown value gives file.
        if (!line.starts_with("cli_auth_credentials_store")) continue;
        size_t eq = line.find('=');
        std::string_view value = eq == std::string_view::npos ? line : line.substr(eq + 1);
        return codexCredentialStoreFromRaw(Text::trim(value, " \"'")).value_or(CodexCredentialStore::file);
    }
    return CodexCredentialStore::file;
}

AccountIdentity AccountReader::codexIdentity() const {
    AccountIdentity identity = codexIdentity(readFile(locations.codexHome + "/auth.json"));
    // The keyring hint only replaces the detail of a logged-out reading.
    if (!identity.loggedIn && codexCredentialStore() == CodexCredentialStore::keyring) {
        identity.detail = "登录信息存在密钥环（cli_auth_credentials_store = keyring），当前版本只读 auth.json";
    }
    return identity;
}

AccountIdentity AccountReader::codexIdentity(const std::optional<std::string>& authJSON) {
    AccountIdentity identity = loggedOut(Agent::codex);
    auto auth = parseObject(authJSON);
    if (!auth) return identity;

    const json* tokens = objectMember(*auth, "tokens");
    std::optional<json> claims;
    if (tokens != nullptr) {
        // Claims are set only when tokens exists, so the later uses of tokens never go through a
        // null pointer.
        if (auto idToken = stringMember(*tokens, "id_token")) claims = JWT::claims(*idToken);
    }
    if (claims) {
        identity.email = stringMember(*claims, "email");
        const json* authClaims = objectMember(*claims, std::string(codexAuthClaimsKey).c_str());
        std::optional<std::string> accountID;
        std::optional<std::string> rawPlan;
        if (authClaims != nullptr) {
            accountID = stringMember(*authClaims, "chatgpt_account_id");
            rawPlan = stringMember(*authClaims, "chatgpt_plan_type");
        }
        // The account_id member of tokens stands in when the claims lack one.
        if (!accountID) accountID = stringMember(*tokens, "account_id");
        identity.plan = PlanName::display(Agent::codex, rawPlan, std::nullopt);
        // This is a substring test: a raw plan containing "business" or "edu", for example, marks
        // the login as an organisation's.
        if (rawPlan && (contains(*rawPlan, "team") || contains(*rawPlan, "business") ||
                        contains(*rawPlan, "enterprise") || contains(*rawPlan, "edu"))) {
            identity.organization = codexOrganization(authClaims);
        }
        const std::string account = accountID.value_or("");
        const std::string email = identity.email.value_or("");
        // A token that names neither an account nor an e-mail identifies nobody: a shared key "|"
        // would make different accounts one profile.
        if (!account.empty() || !email.empty()) identity.identityKey = account + "|" + email;
        // A token with claims counts as logged in even when no identity key could be built.
        identity.loggedIn = true;
        return identity;
    }

    // Reached only when no id token gave claims.
    auto apiKey = stringMember(*auth, "OPENAI_API_KEY");
    if (apiKey && !apiKey->empty()) {
        identity.loggedIn = true;
        identity.plan = "API Key";
        // The key holds a decimal FNV-1a hash of the API key rather than the key itself, so equal
        // API keys give equal identity keys.
        identity.identityKey = "apikey|" + std::to_string(fnv1a64(*apiKey));
        identity.detail = "按量计费的 API Key";
    }
    return identity;
}

AccountIdentity AccountReader::geminiIdentity() const {
    AccountIdentity identity = loggedOut(Agent::gemini);
    // A non-empty active e-mail sets the login, its e-mail and its identity key.
    if (auto accounts = parseObject(readFile(locations.geminiHome + "/google_accounts.json"))) {
        auto active = stringMember(*accounts, "active");
        if (active && !active->empty()) {
            identity.loggedIn = true;
            identity.email = active;
            identity.plan = "Google 账号";
            identity.identityKey = active;
        }
    }
    if (auto settings = parseObject(readFile(locations.geminiHome + "/settings.json"))) {
        const json* security = objectMember(*settings, "security");
        const json* auth = security != nullptr ? objectMember(*security, "auth") : nullptr;
        if (auth != nullptr) {
            // This detail replaces any earlier one. A type containing "api-key" logs in with plan
            // API Key even without an active account.
            if (auto type = stringMember(*auth, "selectedType")) {
                identity.detail = "认证方式：" + *type;
                if (contains(*type, "api-key")) {
                    identity.plan = "API Key";
                    identity.loggedIn = true;
                }
            }
        }
    }
    std::error_code ec;
    // When the login is still logged out and the session folder is missing, the hint replaces the
    // detail; an error from exists counts as a missing folder.
    if (!identity.loggedIn && !std::filesystem::exists(locations.geminiTmp(), ec)) {
        identity.detail = "未检测到 Gemini CLI 的会话目录";
    }
    return identity;
}

}  // namespace tolvane
