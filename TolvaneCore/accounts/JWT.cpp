/*
 * Decodes the middle segment of a JSON web token into a JSON object. claims splits the token on
 * dots, maps the URL-safe alphabet onto standard Base64 and restores the padding, so decodeBase64
 * can stay strict. The decoded bytes are then parsed without exceptions.
 */
#include "TolvaneCore/accounts/JWT.hpp"

#include <string>
#include <vector>

namespace tolvane::JWT {

namespace {
// The 0–63 value of a standard Base64 character, or -1 for anything else, including "=", "-" and
// "_".
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    // Only the last group may carry padding: for "QQ==" padding is 2, so only two characters are
    // decoded and one byte is produced.
    if (!text.empty() && text.back() == '=') padding = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        const size_t pad = last ? padding : 0;
        uint32_t group = 0;
        for (size_t k = 0; k < 4; ++k) {
            int v = 0;
            if (k < 4 - pad) {
                v = sextet(text[i + k]);
                if (v < 0) return std::nullopt;  // also an "=" before the end
            }
            // Padded positions shift in zero bits, keeping the group 24 bits wide.
            group = (group << 6) | static_cast<uint32_t>(v);
        }
        out.push_back(static_cast<char>((group >> 16) & 0xFF));
        if (pad < 2) out.push_back(static_cast<char>((group >> 8) & 0xFF));
        if (pad < 1) out.push_back(static_cast<char>(group & 0xFF));
    }
    return out;
}

std::optional<nlohmann::json> claims(std::string_view token) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= token.size()) {
        size_t dot = token.find('.', start);
        size_t end = dot == std::string_view::npos ? token.size() : dot;
        // Empty segments are skipped, so in "a..b" the payload taken is "b".
        if (end > start) parts.push_back(token.substr(start, end - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.size() < 2) return std::nullopt;
    std::string payload(parts[1]);
    for (char& c : payload) {
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    while (payload.size() % 4 != 0) payload.push_back('=');
    auto bytes = decodeBase64(payload);
    if (!bytes) return std::nullopt;
    // With exceptions off, bad JSON comes back as a discarded value rather than a throw.
    auto json = nlohmann::json::parse(*bytes, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}

}  // namespace tolvane::JWT
