#include "TolvaneCore/usage/ByteSearch.hpp"

#include <cstring>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tolvane {

namespace {

/// Tests the candidates from `i` on one by one.
const char* findScalar(const char* p, size_t n, std::string_view needle, size_t i) {
    // Needs m ≥ 2, since findBytes handles lengths 0 and 1 itself. The first and last bytes are
    // tested before memcmp compares the m − 2 middle bytes, which is zero bytes when m is 2.
    const size_t m = needle.size();
    for (; i + m <= n; ++i) {
        if (p[i] == needle[0] && p[i + m - 1] == needle[m - 1] && std::memcmp(p + i + 1, needle.data() + 1, m - 2) == 0) {
            return p + i;
        }
    }
    return nullptr;
}

#if defined(__x86_64__)

/// 16 start positions per step (SSE2 is part of every x86-64 processor).
const char* findSSE2(const char* p, size_t n, std::string_view needle) {
    const size_t m = needle.size();
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[m - 1]);
    size_t i = 0;
    // Example with n = 40 and m = 5: i = 0 and i = 16 pass (20 ≤ 40, 36 ≤ 40), then i = 32 fails
    // (52 > 40), and the plain loop checks starts 32 to 35.
    for (; i + 16 + m - 1 <= n; i += 16) {  // the last bytes of the 16 candidates end before i + 16 + m - 1
        __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // The second load sits m − 1 bytes further on, so lane k holds the candidate's last byte
        // while the first load's lane k holds its first.
        __m128i atLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + m - 1));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(atFirst, first), _mm_cmpeq_epi8(atLast, last))));
        while (mask != 0) {
            // The lowest bit is tested first, so the earliest match is returned. The next line
            // clears that bit.
            unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (std::memcmp(p + i + bit + 1, needle.data() + 1, m - 2) == 0) return p + i + bit;
            mask &= mask - 1;
        }
    }
    // Resumes exactly at the first start the vector loop did not test, so no position is skipped
    // or tested twice.
    return findScalar(p, n, needle, i);
}

/// 32 start positions per step, on processors that have AVX2.
__attribute__((target("avx2"))) const char* findAVX2(const char* p, size_t n, std::string_view needle) {
    const size_t m = needle.size();
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i last = _mm256_set1_epi8(needle[m - 1]);
    size_t i = 0;
    // Same bound as the SSE2 loop, with 32-byte loads: the last lane's final byte is at i + 31 + m
    // − 1.
    for (; i + 32 + m - 1 <= n; i += 32) {
        __m256i atFirst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        __m256i atLast = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + m - 1));
        auto mask = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(atFirst, first), _mm256_cmpeq_epi8(atLast, last))));
        while (mask != 0) {
            unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (std::memcmp(p + i + bit + 1, needle.data() + 1, m - 2) == 0) return p + i + bit;
            mask &= mask - 1;
        }
    }
    return findScalar(p, n, needle, i);
}

using Finder = const char* (*)(const char*, size_t, std::string_view);
Finder chooseFinder() {
    __builtin_cpu_init();  // needed before static initialisers may ask about the processor
    return __builtin_cpu_supports("avx2") ? findAVX2 : findSSE2;
}

// Chosen once at static initialisation; every later call goes through this pointer without asking
// the processor again.
const Finder bestFinder = chooseFinder();

#endif

}  // namespace

const char* findBytes(std::string_view haystack, std::string_view needle) {
    const size_t m = needle.size();
    const size_t n = haystack.size();
    const char* p = haystack.data();
    // An empty needle matches at the start, even in an empty haystack.
    if (m == 0) return p;
    if (m > n) return nullptr;
    // One byte goes to memchr, so the vector and plain routines always see a needle of at least
    // two bytes.
    if (m == 1) return static_cast<const char*>(std::memchr(p, needle[0], n));
#if defined(__x86_64__)
    return bestFinder(p, n, needle);
#else
    return findScalar(p, n, needle, 0);
#endif
}

namespace {

// Exactly the four white-space bytes the JSON grammar allows.
bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char* skipSpace(const char* p, const char* end) {
    while (p < end && isJsonSpace(*p)) ++p;
    return p;
}

}  // namespace

namespace {

// Reads three bytes from `p`, so the caller must guarantee two more bytes after it.
bool isNameOrEscapeStart(const char* p) {
    return (p[0] == '"' && ((p[1] == 'u' && p[2] == 's') || (p[1] == 't' && p[2] == 'y'))) ||
           (p[0] == '\\' && p[1] == 'u' && p[2] == '0');
}

/// The candidates from `i` on, one by one.
bool nameOrEscapeScalar(std::string_view text, size_t i, FunctionRef<bool(size_t)> visit) {
    // The condition `i + 2 < size` keeps all three bytes read by isNameOrEscapeStart inside the
    // text.
    for (; i + 2 < text.size(); ++i) {
        if (isNameOrEscapeStart(text.data() + i) && visit(i)) return true;
    }
    return false;
}

#if defined(__x86_64__)

bool nameOrEscapeSSE2(std::string_view text, FunctionRef<bool(size_t)> visit) {
    const char* p = text.data();
    size_t i = 0;
    // The three loads start at i, i + 1 and i + 2, so the last byte read is i + 17; hence i + 18 ≤
    // size.
    for (; i + 18 <= text.size(); i += 16) {
        const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 2));
        const __m128i quote = _mm_cmpeq_epi8(at, _mm_set1_epi8('"'));
        const __m128i slash = _mm_cmpeq_epi8(at, _mm_set1_epi8('\\'));
        const __m128i u = _mm_cmpeq_epi8(next, _mm_set1_epi8('u'));
        const __m128i us = _mm_and_si128(u, _mm_cmpeq_epi8(after, _mm_set1_epi8('s')));
        const __m128i ty = _mm_and_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8('t')), _mm_cmpeq_epi8(after, _mm_set1_epi8('y')));
        const __m128i u0 = _mm_and_si128(u, _mm_cmpeq_epi8(after, _mm_set1_epi8('0')));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_and_si128(quote, _mm_or_si128(us, ty)), _mm_and_si128(slash, u0))));
        while (mask != 0) {
            // Offsets are visited in ascending order, and the scan stops the moment `visit`
            // returns true.
            if (visit(i + static_cast<unsigned>(__builtin_ctz(mask)))) return true;
            mask &= mask - 1;
        }
    }
    // Continues from the first offset not covered by a full block.
    return nameOrEscapeScalar(text, i, visit);
}

__attribute__((target("avx2"))) bool nameOrEscapeAVX2(std::string_view text, FunctionRef<bool(size_t)> visit) {
    const char* p = text.data();
    size_t i = 0;
    // Three 32-byte loads from i, i + 1 and i + 2 end at i + 33, so the loop needs i + 34 ≤ size.
    for (; i + 34 <= text.size(); i += 32) {
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1));
        const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 2));
        const __m256i quote = _mm256_cmpeq_epi8(at, _mm256_set1_epi8('"'));
        const __m256i slash = _mm256_cmpeq_epi8(at, _mm256_set1_epi8('\\'));
        const __m256i u = _mm256_cmpeq_epi8(next, _mm256_set1_epi8('u'));
        const __m256i us = _mm256_and_si256(u, _mm256_cmpeq_epi8(after, _mm256_set1_epi8('s')));
        const __m256i ty =
            _mm256_and_si256(_mm256_cmpeq_epi8(next, _mm256_set1_epi8('t')), _mm256_cmpeq_epi8(after, _mm256_set1_epi8('y')));
        const __m256i u0 = _mm256_and_si256(u, _mm256_cmpeq_epi8(after, _mm256_set1_epi8('0')));
        auto mask = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_and_si256(quote, _mm256_or_si256(us, ty)), _mm256_and_si256(slash, u0))));
        while (mask != 0) {
            if (visit(i + static_cast<unsigned>(__builtin_ctz(mask)))) return true;
            mask &= mask - 1;
        }
    }
    return nameOrEscapeScalar(text, i, visit);
}

using NameOrEscapeFinder = bool (*)(std::string_view, FunctionRef<bool(size_t)>);
const NameOrEscapeFinder bestNameOrEscapeFinder = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? nameOrEscapeAVX2 : nameOrEscapeSSE2;
}();

#endif

}  // namespace

bool anyNameOrEscapeStart(std::string_view text, FunctionRef<bool(size_t)> visit) {
#if defined(__x86_64__)
    return bestNameOrEscapeFinder(text, visit);
#else
    return nameOrEscapeScalar(text, 0, visit);
#endif
}

// `substr` throws std::out_of_range when `at` is past the end. The view returned runs to the end
// of the text, so `"usage" : {"a":1}` yields a view starting at `{`.
std::optional<std::string_view> memberValueAt(std::string_view text, size_t at, std::string_view quotedKey) {
    if (text.substr(at, quotedKey.size()) != quotedKey) return std::nullopt;
    const char* end = text.data() + text.size();
    const char* p = skipSpace(text.data() + at + quotedKey.size(), end);
    // A colon at the very end still succeeds, giving an empty view rather than none.
    if (p == end || *p != ':') return std::nullopt;
    p = skipSpace(p + 1, end);
    return std::string_view(p, static_cast<size_t>(end - p));
}

bool escapedPrintableAt(std::string_view text, size_t at) {
    // "\u00" followed by 2 to 7: the code points 0x20 to 0x7F.
    if (text.substr(at, 4) != "\\u00" || at + 4 >= text.size() || text[at + 4] < '2' || text[at + 4] > '7') return false;
    // "\\u0041" is an escaped backslash followed by the text u0041: an escape starts only after an
    // odd number of backslashes.
    size_t slashes = 1;
    while (slashes <= at && text[at - slashes] == '\\') ++slashes;
    return slashes % 2 == 1;
}

bool hasEscapedPrintable(std::string_view text) {
    const char* end = text.data() + text.size();
    const char* from = text.data();
    while (const char* escape = findBytes(std::string_view(from, static_cast<size_t>(end - from)), "\\u00")) {
        // The offset is taken relative to the whole text, so the backslash count can look back
        // before `from`.
        if (escapedPrintableAt(text, static_cast<size_t>(escape - text.data()))) return true;
        // Restarting one byte past the hit makes sure an occurrence that is not a real escape is
        // never found again.
        from = escape + 1;
    }
    return false;
}

}  // namespace tolvane
