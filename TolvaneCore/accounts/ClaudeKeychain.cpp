/*
 * Reads, stores and removes one generic-password item in the keychain by running the `security`
 * program with a 30-second limit. The constructor derives the item's service and account names.
 * read runs find-generic-password, write sends an add-generic-password command line to the
 * standard input of `security -i` and reads the value back, and del runs delete-generic-password.
 * write depends on read for the old value and for the check, and on del when there was no old
 * value. Exit status 44 counts as no item in read and del.
 */
#include "TolvaneCore/accounts/ClaudeKeychain.hpp"

#include <openssl/evp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <vector>

#include "TolvaneCore/accounts/ProfileError.hpp"
#include "TolvaneCore/platform/Shell.hpp"

namespace tolvane {

namespace {

constexpr double kTimeout = 30;
/// `security -i` reads command lines of at most 1,999 bytes, line feed included.
constexpr size_t kLineLimit = 2000;
constexpr const char* kNotStarted = "无法运行 security";
constexpr const char* kRestored = "钥匙串回读与写入不一致，已恢复原值";
constexpr const char* kNotRestored = "钥匙串写入失败，且未能恢复原值";

// When ICU cannot provide or apply NFC, the text is used unchanged, so a service suffix is still
// derived.
std::string nfc(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return text;
    const icu::UnicodeString normal = normalizer->normalize(icu::UnicodeString::fromUTF8(text), status);
    if (U_FAILURE(status)) return text;
    std::string out;
    normal.toUTF8String(out);
    return out;
}

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Lower-case hex, two digits per digest byte. A failed digest gives an empty string, which
    // leaves only the '-' after the service name.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 0xF];
    }
    return out;
}

bool isPlainUserName(const std::string& user) {
    if (user.empty()) return false;
    for (unsigned char c : user) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool isWhiteSpaceOrNewline(UChar32 c) {
    // Tab, line feed, VT, FF, CR and NEL are matched by code point. Other spaces and line or
    // paragraph separators are matched by Unicode general category.
    if (c == '\t' || c == '\n' || c == 0x0B || c == '\f' || c == '\r' || c == 0x85) return true;
    const int8_t type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

/// The program's output as UTF-8 (invalid sequences replaced), white space and line breaks trimmed.
std::string decodedAndTrimmed(const std::string& bytes) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(bytes);
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && isWhiteSpaceOrNewline(text.char32At(start))) start = text.moveIndex32(start, 1);
    while (end > start) {
        const int32_t previous = text.moveIndex32(end, -1);
        if (!isWhiteSpaceOrNewline(text.char32At(previous))) break;
        end = previous;
    }
    std::string out;
    text.tempSubStringBetween(start, end).toUTF8String(out);
    return out;
}

/// Doubles every backslash, escapes every double quote and encloses the value in double quotes.
std::string quoted(const std::string& value) {
    std::string out(1, '"');
    for (char c : value) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else out += c;
    }
    out += '"';
    return out;
}

// A process ended by a signal counts as having no exit status at all.
bool exitedWith(const std::optional<Shell::Output>& out, int status) {
    return out && !out->signaled && out->status == status;
}

}  // namespace

ClaudeKeychain::ClaudeKeychain(const Locations& locations, const std::string& user, std::string securityPath)
    : service("Claude Code-credentials"),
      account(isPlainUserName(user) ? user : "claude-code-user"),
      securityPath(std::move(securityPath)) {
    // Only a custom folder changes the service name, giving each custom folder its own item beside
    // the default one.
    if (locations.claudeConfigDirOverride) {
        service += '-';
        service += sha256Hex(nfc(*locations.claudeConfigDirOverride)).substr(0, 8);
    }
}

std::string ClaudeKeychain::currentUserName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may report no limit (-1), in which case 16384 bytes are used.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // The effective user id is used. A lookup error, a missing entry or a null name all yield an
    // empty string.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return {};
    return found->pw_name;
}

bool ClaudeKeychain::available() const {
    struct stat st {};
    // The program must be a regular executable file. read and del treat its absence as no item,
    // while write treats it as an error.
    return ::stat(securityPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(securityPath.c_str(), X_OK) == 0;
}

std::optional<std::string> ClaudeKeychain::read() const {
    if (!available()) return std::nullopt;
    const auto out =
        Shell::run(securityPath, {"find-generic-password", "-s", service, "-a", account, "-w"}, std::nullopt,
                   std::nullopt, kTimeout);
    // Getting no output at all means the program could not be run. That is an error, unlike a
    // missing item.
    if (!out) throw ProfileError::keychain(kNotStarted);
    if (exitedWith(out, 0)) {
        std::string secret = decodedAndTrimmed(out->stdoutData);
        // A secret that is empty after trimming counts as no item.
        if (secret.empty()) return std::nullopt;
        return secret;
    }
    if (exitedWith(out, 44)) return std::nullopt;
    // Any other status becomes an error whose message is the program's trimmed error output.
    throw ProfileError::keychain(decodedAndTrimmed(out->stderrData));
}

void ClaudeKeychain::write(const std::string& secret) const {
    // A line break would end the command line given to `security -i` early, so multi-line secrets
    // are refused.
    if (secret.find_first_of("\r\n") != std::string::npos) throw ProfileError::keychain("凭据必须是单行 JSON");
    if (!available()) throw ProfileError::keychain(kNotStarted);
    // The current value is kept so that a failed store can be undone.
    const std::optional<std::string> old = read();

    const auto commandLine = [this](const std::string& value) {
        std::string line = "add-generic-password -U -s ";
        line += quoted(service);
        line += " -a ";
        line += quoted(account);
        line += " -w ";
        // quoted escapes backslashes and quotes so the value survives the word splitting of
        // `security -i`. -U lets the command replace an existing item.
        line += quoted(value);
        line += '\n';
        return line;
    };
    // The secret goes to the program's standard input only, never into an argument list.
    const auto storeAndCheck = [&](const std::string& value) {
        const std::string line = commandLine(value);
        // A line of 2000 bytes or more is past what `security -i` reads, so it is never sent.
        if (line.size() >= kLineLimit) return false;
        if (!exitedWith(Shell::run(securityPath, {"-i"}, line, std::nullopt, kTimeout), 0)) return false;
        try {
            // A read error during the check counts as a mismatch and leads to the restore path.
            return read() == value;
        } catch (const ProfileError&) {
            return false;
        }
    };

    // A secret too long for one command line is refused before anything runs, so the stored item
    // stays as it was.
    if (commandLine(secret).size() >= kLineLimit) throw ProfileError::keychain(kRestored);
    if (storeAndCheck(secret)) return;

    bool restored = false;
    // With an earlier value, that value is stored and checked the same way. With none, restoring
    // means deleting whatever the failed store may have created.
    if (old) {
        restored = storeAndCheck(*old);
    } else {
        try {
            del();
            restored = true;
        } catch (const ProfileError&) {
        }
    }
    throw ProfileError::keychain(restored ? kRestored : kNotRestored);
}

void ClaudeKeychain::del() const {
    if (!available()) return;
    const auto out = Shell::run(securityPath, {"delete-generic-password", "-s", service, "-a", account},
                                std::nullopt, std::nullopt, kTimeout);
    if (!out) throw ProfileError::keychain(kNotStarted);
    // Status 44 means the item was already missing, which is accepted.
    if (!exitedWith(out, 0) && !exitedWith(out, 44)) throw ProfileError::keychain("删除钥匙串条目失败");
}

}  // namespace tolvane
