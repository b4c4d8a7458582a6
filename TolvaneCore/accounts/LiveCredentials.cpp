// The tool-facing steps of ProfileManager: taking a tool's current login out whole as a payload, putting
// a payload back, and logging a tool out.
//
// Payload of a Codex login:        {"authJSON": the text of auth.json}
// Payload of a Claude Code login:  {"credentials": the credential text, "oauthAccount": {...} or {},
//                                   "storage": "keychain" | "file"}
// Payloads are compact JSON with "/" written as "\/".
//
// The tools' own files (auth.json, .credentials.json, Claude Code's configuration file) may be symbolic
// links into a dotfiles folder: they are written through the link, which stays in place.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <unicode/unistr.h>

#include "TolvaneCore/accounts/AtomicFile.hpp"
#include "TolvaneCore/base/JsonBound.hpp"
#include "TolvaneCore/platform/DirLock.hpp"
#include "TolvaneCore/platform/FileBytes.hpp"
#include "TolvaneCore/platform/OSError.hpp"
#include "TolvaneCore/accounts/PlanName.hpp"
#include "TolvaneCore/accounts/ProfileError.hpp"
#include "TolvaneCore/accounts/ProfileManager.hpp"
#include "TolvaneCore/base/Text.hpp"

namespace tolvane {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* geminiRefusal =
    "Gemini CLI 的账号切换暂不支持：Google 只给签发令牌的那个客户端续期，照搬别家做法会让登录失效。";
constexpr const char* geminiRefusalShort = "Gemini CLI 的账号切换暂不支持";
constexpr const char* codexKeyringRefusal =
    "Codex 配置为把登录信息存进密钥环（cli_auth_credentials_store = keyring），当前版本只支持默认的 "
    "auth.json。";

/// The bytes as UTF-8 text, each ill-formed sequence replaced by U+FFFD.
std::string decodeUTF8Lossy(const std::string& bytes) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())))
        .toUTF8String(out);
    return out;
}

bool isBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

template <class J>
const J* objectMember(const J& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

template <class J>
std::optional<std::string> stringMember(const J& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->template get<std::string>();
}

/// A Claude credential text that holds a login this system can take out: an object whose "claudeAiOauth"
/// object has a non-empty "refreshToken".
bool capturable(const json& credentials) {
    if (!credentials.is_object()) return false;
    const json* oauth = objectMember(credentials, "claudeAiOauth");
    if (oauth == nullptr) return false;
    auto refresh = stringMember(*oauth, "refreshToken");
    return refresh && !refresh->empty();
}

std::string credentialsPath(const Locations& locations) {
    return locations.claudeDir + "/.credentials.json";
}

/// Claude Code's lock directories live in its folder and beside its configuration file: both must exist
/// before a lock can be taken.
void prepareClaudeFolders(const Locations& locations) {
    makeFolders(locations.claudeDir, 0700);
    makeFolders(parentFolder(locations.claudeJSON), 0777);
}

/// Takes one of Claude Code's lock directories, waiting up to 5 seconds for its holder. A folder that
/// cannot take the directory at all is named at once, with the system's reason.
bool takeClaudeLock(DirLock& locks, const std::string& path, double staleAfter) {
    if (locks.acquire(path, staleAfter, 5)) return true;
    if (const int error = locks.refusal()) {
        throw ProfileError::io("无法写入文件夹 " + parentFolder(path) + "：" + std::strerror(error));
    }
    return false;
}

}  // namespace

std::optional<ProfileManager::Live> ProfileManager::readLive(Agent agent) const {
    switch (agent) {
        case Agent::gemini:
            throw ProfileError::unsupported(geminiRefusal);
        case Agent::codex:
            return readCodexLive();
        case Agent::claude:
            return readClaudeLive();
    }
    return std::nullopt;
}

std::optional<ProfileManager::Live> ProfileManager::readCodexLive() const {
    if (reader.codexCredentialStore() == AccountReader::CodexCredentialStore::keyring) {
        throw ProfileError::unsupported(codexKeyringRefusal);
    }
    const FileBytes file = readFileBytes(locations.codexHome + "/auth.json");
    if (file.missing()) return std::nullopt;
    // A file that exists but cannot be read may hold a login: replacing or removing it would lose it unsaved.
    if (file.error != 0) throw ProfileError::unidentified(Agent::codex);

    AccountIdentity identity = AccountReader::codexIdentity(file.bytes);
    if (identity.loggedIn && identity.identityKey) {
        const json payload = {{"authJSON", decodeUTF8Lossy(file.bytes)}};
        return Live{std::move(identity), escapeSlashes(payload.dump())};
    }
    // A login that cannot be attributed must not count as "logged out": it would be overwritten unsaved.
    const json auth = JsonBound::parse(file.bytes);
    if (auth.is_discarded() || !auth.is_object()) throw ProfileError::unidentified(Agent::codex);
    if (const json* tokens = objectMember(auth, "tokens")) {
        auto refresh = stringMember(*tokens, "refresh_token");
        if (refresh && !refresh->empty()) throw ProfileError::unidentified(Agent::codex);
    }
    return std::nullopt;
}

std::optional<ProfileManager::Live> ProfileManager::readClaudeLive() const {
    std::string text;
    std::string storage;
    if (auto secret = keychain_.read()) {
        text = std::move(*secret);
        storage = "keychain";
    } else {
        FileBytes file = readFileBytes(credentialsPath(locations));
        if (file.missing() || (file.error == 0 && isBlank(file.bytes))) return std::nullopt;
        // Credentials that exist but cannot be taken out whole would be overwritten or deleted unsaved.
        if (file.error != 0) throw ProfileError::unidentified(Agent::claude);
        text = std::move(file.bytes);
        storage = "file";
    }
    const json credentials = JsonBound::parse(text);
    if (credentials.is_discarded() || !capturable(credentials))
        throw ProfileError::unidentified(Agent::claude);

    const std::optional<json> account = reader.claudeOAuthAccount();
    AccountIdentity identity = AccountReader::claudeIdentity(account);
    if (!identity.loggedIn || !identity.identityKey) throw ProfileError::unidentified(Agent::claude);

    const json& oauth = credentials["claudeAiOauth"];
    if (auto subscription = stringMember(oauth, "subscriptionType")) {
        const std::string_view trimmed = Text::trim(*subscription);
        if (trimmed.empty()) {
            identity.plan = std::nullopt;
        } else {
            identity.plan = PlanName::claude(trimmed, stringMember(oauth, "rateLimitTier"));
        }
    }
    const json payload = {
        {"credentials", text}, {"oauthAccount", account.value_or(json::object())}, {"storage", storage}};
    return Live{std::move(identity), escapeSlashes(payload.dump())};
}

void ProfileManager::writeLive(Agent agent, std::string_view payload) const {
    const json parsed = JsonBound::parse(payload);
    if (parsed.is_discarded() || !parsed.is_object()) throw ProfileError::corrupt("无法解析");
    switch (agent) {
        case Agent::gemini:
            throw ProfileError::unsupported(geminiRefusalShort);
        case Agent::codex:
            writeCodexLive(parsed);
            return;
        case Agent::claude:
            writeClaudeLive(parsed);
            return;
    }
}

void ProfileManager::writeCodexLive(const json& payload) const {
    auto text = stringMember(payload, "authJSON");
    bool usable = false;
    if (text) {
        const json auth = JsonBound::parse(*text);
        usable = !auth.is_discarded() && auth.is_object() &&
                 (auth.contains("tokens") || stringMember(auth, "OPENAI_API_KEY"));
    }
    if (!usable) throw ProfileError::corrupt("缺少 Codex 登录信息");
    makeFolders(locations.codexHome, 0777);
    AtomicFile::writeThroughLink(*text, locations.codexHome + "/auth.json", 0600);
}

void ProfileManager::writeClaudeLive(const json& payload) const {
    ordered_json credentials;
    if (auto text = stringMember(payload, "credentials"))
        credentials = JsonBound::parseOrdered(*text);
    if (credentials.is_discarded() || !credentials.is_object() || !credentials.contains("claudeAiOauth")) {
        throw ProfileError::corrupt("缺少 Claude 登录信息");
    }
    const json* account = objectMember(payload, "oauthAccount");
    const std::optional<json> oauthAccount =
        account != nullptr && !account->empty() ? std::optional<json>(*account) : std::nullopt;

    prepareClaudeFolders(locations);
    DirLock locks;
    if (!takeClaudeLock(locks, locations.claudeDir + "/.oauth_refresh.lock", 60) ||
        !takeClaudeLock(locks, locations.claudeJSON + ".lock", 10)) {
        throw ProfileError::io("Claude Code 正在刷新登录或写配置，请稍后再试");
    }
    const std::string text = credentials.dump();

    // Where the credentials go, and what was there before (to put back if the configuration cannot follow).
    bool useKeychain = false;
    std::optional<std::string> previous;
    if (keychain_.available()) {
        previous = keychain_.read();
        useKeychain = stringMember(payload, "storage") != "file" || previous.has_value();
    }
    const std::string filePath = credentialsPath(locations);
    if (!useKeychain) {
        FileBytes old = readFileBytes(filePath);
        if (old.error != 0 && !old.missing()) throw OSError(old.error, filePath);
        previous = old.missing() ? std::nullopt : std::optional<std::string>(std::move(old.bytes));
    }

    if (useKeychain) {
        keychain_.write(text);
    } else {
        AtomicFile::writeThroughLink(text, filePath, 0600);
    }
    try {
        updateClaudeJSON([&](ordered_json& config) {
            if (oauthAccount) {
                config["oauthAccount"] = ordered_json::parse(oauthAccount->dump());
            } else {
                config.erase("oauthAccount");
            }
        });
    } catch (...) {
        // Left alone, the tool would hold these tokens under the previous account, and the next capture
        // would file them under that account's profile. Put the previous credentials back first.
        try {
            if (useKeychain) {
                if (previous) {
                    keychain_.write(*previous);
                } else {
                    keychain_.del();
                }
            } else if (previous) {
                AtomicFile::writeThroughLink(*previous, filePath, 0600);
            } else {
                ::unlink(filePath.c_str());
            }
        } catch (...) {
        }
        throw;
    }
}

void ProfileManager::clearLive(Agent agent) const {
    switch (agent) {
        case Agent::codex: {
            const std::string path = locations.codexHome + "/auth.json";
            if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw OSError(errno, path);
            return;
        }
        case Agent::gemini:
            throw ProfileError::unsupported(geminiRefusalShort);
        case Agent::claude:
            clearClaudeLive();
            return;
    }
}

void ProfileManager::clearClaudeLive() const {
    prepareClaudeFolders(locations);
    DirLock locks;
    if (!takeClaudeLock(locks, locations.claudeJSON + ".lock", 10)) {
        throw ProfileError::io("Claude Code 正在写配置，请稍后再试");
    }
    keychain_.del();
    ::unlink(credentialsPath(locations).c_str());
    updateClaudeJSON([](ordered_json& config) { config.erase("oauthAccount"); });
}

void ProfileManager::updateClaudeJSON(const ConfigChange& change) const {
    const std::string& path = locations.claudeJSON;
    ordered_json config = ordered_json::object();
    const FileBytes file = readFileBytes(path);
    if (file.error == 0) {
        config = JsonBound::parseOrdered(file.bytes);
        if (config.is_discarded() || !config.is_object()) {
            throw ProfileError::io(path + " 不是合法 JSON，为避免写坏已中止");
        }
        try {
            const std::string backups = locations.appSupport + "/backups";
            makeFolders(backups, 0700);
            AtomicFile::write(file.bytes, backups + "/claude.json.bak", 0600);
        } catch (const std::exception&) {
            // The backup is a courtesy; the change goes ahead without it.
        }
    } else if (!file.missing()) {
        // Rebuilding an unreadable file from nothing would throw away everything else it holds.
        throw ProfileError::io(path + " 无法读取，为避免写坏已中止");
    }
    change(config);
    const std::string text = config.dump(2);
    makeFolders(parentFolder(path), 0777);
    AtomicFile::writeThroughLink(text, path, 0600);
}

}  // namespace tolvane
