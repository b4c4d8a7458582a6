/*
 * Grapheme-aware helpers over UTF-8 text, measuring in user-perceived characters found by a
 * per-thread ICU character break iterator, or in code points when ICU cannot make one.
 * `forEachCluster` feeds each cluster to a callback. `titleLine` builds a one-line title from
 * those clusters, and `characterBoundaries` turns them into the byte offsets that
 * `characterCount`, `prefix` and `suffix` index. Texts longer than ICU's 32-bit lengths are cut
 * before they reach it.
 */
#include "TolvaneCore/base/Text.hpp"

#include <charconv>
#include <climits>
#include <memory>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace tolvane::Text {

namespace {

// One character-break iterator per thread: creating one is expensive and an instance must not be
// shared between threads. Null when ICU cannot make one.
icu::BreakIterator* clusterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    return iterator.get();
}

bool startsWithWhiteSpace(std::string_view cluster) {
    int32_t i = 0;
    UChar32 c = 0;
    // An ill-formed first sequence gives a negative c, which counts as not white space.
    U8_NEXT(cluster.data(), i, static_cast<int32_t>(cluster.size()), c);
    return c >= 0 && u_isUWhiteSpace(c);
}

// Calls `each(cluster)` for every grapheme cluster until it returns false. Without an ICU iterator
// each code point counts as one cluster.
template <class Each>
void forEachCluster(std::string_view text, Each each) {
    const auto length = static_cast<int32_t>(text.size());
    icu::BreakIterator* iterator = clusterIterator();
    UErrorCode status = U_ZERO_ERROR;
    UText utext = UTEXT_INITIALIZER;
    if (iterator) {
        utext_openUTF8(&utext, text.data(), length, &status);
        if (U_SUCCESS(status)) iterator->setText(&utext, status);
    }
    if (iterator && U_SUCCESS(status)) {
        // Each pair of adjacent boundaries encloses one cluster; a false from the callback ends
        // the walk early.
        for (int32_t start = iterator->first(), end = iterator->next(); end != icu::BreakIterator::DONE;
             start = end, end = iterator->next()) {
            if (!each(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)))) break;
        }
    } else {
        for (int32_t start = 0, end = 0; start < length; start = end) {
            U8_FWD_1(text.data(), end, length);
            if (!each(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)))) break;
        }
    }
    utext_close(&utext);
}

}  // namespace

std::string titleLine(std::string_view text, int max) {
    std::string out;
    if (text.empty()) return out;
    if (text.size() > static_cast<size_t>(INT32_MAX))
        text = text.substr(0, INT32_MAX);  // ICU lengths are 32-bit
    out.reserve(text.size() < 512 ? text.size() + 3 : 512);

    int count = 0;
    bool atBreak = true;  // the last thing seen was white space, or nothing yet
    forEachCluster(text, [&](std::string_view cluster) {
        // The ellipsis is added only when a cluster is left after max have been taken, so a text
        // of exactly max characters gets none; with max of 0 or less any non-empty text gives "…".
        if (count >= max) {
            out += "\u2026";
            return false;
        }
        if (startsWithWhiteSpace(cluster)) {
            // A run of white space of any kind, newlines included, becomes one space counted as a
            // character; leading white space adds nothing.
            if (!atBreak) {
                out += ' ';
                ++count;
            }
            atBreak = true;
        } else {
            out += cluster;
            ++count;
            atBreak = false;
        }
        return true;
    });

    // A trailing space left by the collapse is trimmed here; a title of only white space gives the
    // empty string.
    const size_t first = out.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = out.find_last_not_of(" \t");
    return out.substr(first, last - first + 1);
}

namespace {

// Boundaries of the user-perceived characters of a UTF-8 text, as byte offsets (first is 0, last is
// the text's size).
std::vector<size_t> characterBoundaries(std::string_view text) {
    std::vector<size_t> bounds{0};
    forEachCluster(text.substr(0, INT32_MAX), [&bounds](std::string_view cluster) {  // ICU lengths are 32-bit
        bounds.push_back(bounds.back() + cluster.size());
        return true;
    });
    // Bytes past the 32-bit cut join the last character as one block, so the final boundary is
    // always the text's size.
    if (bounds.back() != text.size()) bounds.push_back(text.size());
    return bounds;
}

}  // namespace

size_t characterCount(std::string_view text) { return characterBoundaries(text).size() - 1; }

std::string prefix(std::string_view text, size_t n) {
    auto b = characterBoundaries(text);
    // With "abc" the bounds are {0,1,2,3}: a prefix of 2 cuts at b[2] = 2 and gives "ab", and any
    // n of 3 or more returns the whole text.
    if (n + 1 >= b.size()) return std::string(text);
    return std::string(text.substr(0, b[n]));
}

std::string suffix(std::string_view text, size_t n) {
    auto b = characterBoundaries(text);
    const size_t count = b.size() - 1;
    if (n >= count) return std::string(text);
    // A suffix of 1 on "abc" starts at b[3 - 1] = 2 and gives "c".
    return std::string(text.substr(b[count - n]));
}

std::string digits(int64_t value) {
    // 24 bytes hold the longest int64, "-9223372036854775808", at 20 characters.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string_view lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return path;
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view trim(std::string_view text, std::string_view chars) {
    const size_t first = text.find_first_not_of(chars);
    // A text made only of the given characters, or an empty one, gives the empty view.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

}  // namespace tolvane::Text
