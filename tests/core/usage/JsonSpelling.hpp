#pragma once
// Other spellings of the same JSON text, for tests that a scanner reads a record however it is written.
#include <cstdio>
#include <string>
#include <string_view>

namespace tolvane::testing_json {

/// The text with `gap` after every colon and comma outside strings: Python's json.dumps writes
/// `{"type": "assistant", ...}` with gap " ".
inline std::string spaced(std::string_view json, std::string_view gap = " ") {
    std::string out;
    bool inString = false;
    bool escaped = false;
    for (char c : json) {
        out += c;
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == ':' || c == ',') {
            out += gap;
        }
    }
    return out;
}

/// Every line of a JSON Lines text spelled with `spaced`.
inline std::string spacedLines(std::string_view text, std::string_view gap = " ") {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        out += spaced(text.substr(start, end - start), gap);
        if (end < text.size()) out += '\n';
        start = end + 1;
    }
    return out;
}

/// The text with the first occurrence of `plain` (a name or value, quotes included) written with
/// its first letter as a \u escape.
inline std::string escapedOnce(std::string json, std::string_view plain) {
    const size_t at = json.find(plain);
    if (at == std::string::npos) return json;
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(plain[1])));
    json.replace(at + 1, 1, escape);
    return json;
}

}  // namespace tolvane::testing_json
