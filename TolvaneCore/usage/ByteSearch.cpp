#include "TolvaneCore/usage/ByteSearch.hpp"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tolvane {

namespace {

/// Tests the candidates from `i` on one by one.
const char* findScalar(const char* p, size_t n, std::string_view needle, size_t i) {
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
    for (; i + 16 + m - 1 <= n; i += 16) {  // the last bytes of the 16 candidates end before i + 16 + m - 1
        __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i atLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + m - 1));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(atFirst, first), _mm_cmpeq_epi8(atLast, last))));
        while (mask != 0) {
            unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (std::memcmp(p + i + bit + 1, needle.data() + 1, m - 2) == 0) return p + i + bit;
            mask &= mask - 1;
        }
    }
    return findScalar(p, n, needle, i);
}

/// 32 start positions per step, on processors that have AVX2.
__attribute__((target("avx2"))) const char* findAVX2(const char* p, size_t n, std::string_view needle) {
    const size_t m = needle.size();
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i last = _mm256_set1_epi8(needle[m - 1]);
    size_t i = 0;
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

const Finder bestFinder = chooseFinder();

#endif

}  // namespace

const char* findBytes(std::string_view haystack, std::string_view needle) {
    const size_t m = needle.size();
    const size_t n = haystack.size();
    const char* p = haystack.data();
    if (m == 0) return p;
    if (m > n) return nullptr;
    if (m == 1) return static_cast<const char*>(std::memchr(p, needle[0], n));
#if defined(__x86_64__)
    return bestFinder(p, n, needle);
#else
    return findScalar(p, n, needle, 0);
#endif
}

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char* skipSpace(const char* p, const char* end) {
    while (p < end && isJsonSpace(*p)) ++p;
    return p;
}

}  // namespace

bool anyMemberValue(std::string_view text, std::string_view quotedKey, FunctionRef<bool(std::string_view)> visit) {
    const char* end = text.data() + text.size();
    const char* from = text.data();
    while (const char* key = findBytes(std::string_view(from, static_cast<size_t>(end - from)), quotedKey)) {
        from = key + quotedKey.size();
        const char* p = skipSpace(from, end);
        if (p == end || *p != ':') continue;
        p = skipSpace(p + 1, end);
        if (visit(std::string_view(p, static_cast<size_t>(end - p)))) return true;
    }
    return false;
}

bool hasMemberValue(std::string_view text, std::string_view quotedKey, std::string_view valueStart) {
    return anyMemberValue(text, quotedKey, [&](std::string_view value) { return value.starts_with(valueStart); });
}

bool hasEscapedPrintable(std::string_view text) {
    const char* end = text.data() + text.size();
    const char* from = text.data();
    // "\u00" followed by 2 to 7: the code points 0x20 to 0x7F.
    while (const char* escape = findBytes(std::string_view(from, static_cast<size_t>(end - from)), "\\u00")) {
        const char* digit = escape + 4;
        if (digit < end && *digit >= '2' && *digit <= '7') {
            // "\\u0041" is an escaped backslash followed by the text u0041: an escape starts only
            // after an odd number of backslashes.
            const auto at = static_cast<size_t>(escape - text.data());
            size_t slashes = 1;
            while (slashes <= at && text[at - slashes] == '\\') ++slashes;
            if (slashes % 2 == 1) return true;
        }
        from = escape + 1;
    }
    return false;
}

}  // namespace tolvane
