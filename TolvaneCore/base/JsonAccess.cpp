/*
 * Typed lookups of one member of a simdjson DOM value, and a scan of raw JSON bytes for a string
 * member. Each public Json function forwards to a template over the element or object it was
 * given. The two `member` overloads let those templates share one body, and an element that is not
 * an object fails like a missing key. Numeric reads all end in `integerValue`; `countOf` first
 * rejects values outside the count range. `scrapeString` works on the bytes alone: it finds the
 * pattern, then the unescaped closing quote, then validates or repairs the UTF-8 between them.
 */
#include "TolvaneCore/base/JsonAccess.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include <unicode/unistr.h>

#include "TolvaneCore/base/Saturating.hpp"

namespace tolvane {

namespace {

simdjson::simdjson_result<simdjson::dom::element> member(simdjson::dom::object object, std::string_view key) {
    return object.at_key(key);
}

// An element that is not an object yields INCORRECT_TYPE, so every lookup through it reads as a
// missing member.
simdjson::simdjson_result<simdjson::dom::element> member(simdjson::dom::element object,
                                                         std::string_view key) {
    simdjson::dom::object fields;
    if (object.get_object().get(fields) != simdjson::SUCCESS) return simdjson::INCORRECT_TYPE;
    return fields.at_key(key);
}

template <class Object>
std::optional<std::string_view> strOf(Object object, std::string_view key) {
    std::string_view value;
    // An empty string is refused along with mismatched types, so a member holding "" reads as
    // none.
    if (member(object, key).get_string().get(value) != simdjson::SUCCESS || value.empty())
        return std::nullopt;
    return value;
}

template <class Object>
std::optional<simdjson::dom::object> dictOf(Object object, std::string_view key) {
    simdjson::dom::object value;
    if (member(object, key).get_object().get(value) != simdjson::SUCCESS) return std::nullopt;
    return value;
}

/// A number or boolean cut towards zero and saturated at the int64 ends; anything else 0.
int64_t integerValue(simdjson::dom::element value) {
    switch (value.type()) {
        case simdjson::dom::element_type::INT64:
            return value.get_int64().value_unsafe();
        case simdjson::dom::element_type::UINT64: {
            const uint64_t u = value.get_uint64().value_unsafe();
            constexpr auto max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
            return u > max ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(u);
        }
        case simdjson::dom::element_type::DOUBLE:
            return saturatingTruncate(value.get_double().value_unsafe());
        case simdjson::dom::element_type::BOOL:
            return value.get_bool().value_unsafe() ? 1 : 0;
        default:
            return 0;
    }
}

template <class Object>
int64_t integerOf(Object object, std::string_view key) {
    simdjson::dom::element value;
    if (member(object, key).get(value) != simdjson::SUCCESS) return 0;
    return integerValue(value);
}

template <class Object>
std::optional<int64_t> countOf(Object object, std::string_view key) {
    simdjson::dom::element value;
    // A missing member is a count of zero, not none; only a present value out of range gives none.
    if (member(object, key).get(value) != simdjson::SUCCESS) return 0;
    switch (value.type()) {
        case simdjson::dom::element_type::INT64:
            if (value.get_int64().value_unsafe() < 0) return std::nullopt;
            break;
        case simdjson::dom::element_type::UINT64:
            if (value.get_uint64().value_unsafe() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return std::nullopt;
            break;
        case simdjson::dom::element_type::DOUBLE: {
            // 2^63 is the first double above the range; -0.0 is no negative count.
            const double d = value.get_double().value_unsafe();
            if (d < 0 || d >= 9223372036854775808.0) return std::nullopt;
            break;
        }
        default:
            break;
    }
    // Once past the checks the value is in range, so integerValue cuts a double such as 12.9 to 12
    // and a boolean to 0 or 1, while strings and nulls give 0.
    return integerValue(value);
}

}  // namespace

namespace Json {

std::optional<std::string_view> str(simdjson::dom::element object, std::string_view key) {
    return strOf(object, key);
}
std::optional<std::string_view> str(simdjson::dom::object object, std::string_view key) {
    return strOf(object, key);
}
int64_t integer(simdjson::dom::element object, std::string_view key) {
    return integerOf(object, key);
}
int64_t integer(simdjson::dom::object object, std::string_view key) {
    return integerOf(object, key);
}
std::optional<int64_t> count(simdjson::dom::element object, std::string_view key) {
    return countOf(object, key);
}
std::optional<simdjson::dom::object> dict(simdjson::dom::element object, std::string_view key) {
    return dictOf(object, key);
}
std::optional<simdjson::dom::object> dict(simdjson::dom::object object, std::string_view key) {
    return dictOf(object, key);
}
std::optional<simdjson::dom::element> objectElement(simdjson::dom::element object, std::string_view key) {
    simdjson::dom::element value;
    if (member(object, key).get(value) != simdjson::SUCCESS || !value.is_object()) return std::nullopt;
    return value;
}

}  // namespace Json

std::optional<std::string> scrapeString(std::string_view bytes, std::string_view key) {
    if (bytes.empty()) return std::nullopt;

    // The first "key":" in the bytes. Colons are far rarer than quotes in JSON, so walk them and
    // check the bytes around each: the first colon that completes the pattern marks the first hit.
    const char* begin = bytes.data();
    const char* end = begin + bytes.size();
    const size_t k = key.size();
    // The shortest hit needs the key plus four bytes: its two quotes, the colon and the value's
    // opening quote.
    if (bytes.size() < k + 4) return std::nullopt;
    const char* start = nullptr;
    // A colon can only complete the pattern with k + 2 bytes before it (the quoted key) and one
    // after it, so the scan starts there and stops before the last byte; with key "id" the first
    // possible colon sits at offset 4.
    for (const char* from = begin + k + 2; from < end - 1;) {
        const auto* colon =
            static_cast<const char*>(std::memchr(from, ':', static_cast<size_t>(end - 1 - from)));
        if (!colon) break;
        // Those bounds keep every read here inside the bytes; a colon inside some other string
        // still matches when the bytes around it fit, so the hit is the first textual occurrence.
        if (colon[1] == '"' && colon[-1] == '"' && *(colon - 2 - k) == '"' &&
            (k == 0 || std::memcmp(colon - 1 - k, key.data(), k) == 0)) {
            start = colon + 2;
            break;
        }
        from = colon + 1;
    }
    if (!start) return std::nullopt;

    // A backslash skips itself and the next byte, so a quote ends the value exactly when an even
    // number of backslashes (counted back to the value's start) stands before it.
    auto escaped = [start](const char* at) {
        size_t run = 0;
        while (at - run > start && at[-static_cast<std::ptrdiff_t>(run) - 1] == '\\') ++run;
        return run % 2 == 1;
    };
    // Without an unescaped closing quote the value runs to the end of the bytes.
    const char* stop = end;
    for (const char* from = start; from < end;) {
        const auto* quote = static_cast<const char*>(std::memchr(from, '"', static_cast<size_t>(end - from)));
        if (!quote) break;
        if (!escaped(quote)) {
            stop = quote;
            break;
        }
        from = quote + 1;
    }
    // escaped(end) asks whether the bytes end in an odd run of backslashes, whose last one would
    // escape a byte that is not there.
    if (stop == end && escaped(end)) return std::nullopt;  // a final backslash skipped past the end

    const size_t length = static_cast<size_t>(stop - start);
    // Valid text is copied as it is; only invalid text goes through ICU, which puts U+FFFD in
    // place of each ill-formed sequence.
    if (simdjson::validate_utf8(start, length)) return std::string(start, length);
    // ICU takes 32-bit lengths: repair in pieces that end before a lead byte.
    std::string repaired;
    constexpr size_t piece = size_t{1} << 30;
    for (size_t done = 0; done < length;) {
        size_t take = std::min(piece, length - done);
        // Except for the last piece, the cut moves back over up to three continuation bytes
        // (10xxxxxx) so that it falls on a lead byte and no sequence is split between two
        // conversions.
        if (take < length - done) {
            for (int back = 0; back < 3 && (static_cast<unsigned char>(start[done + take]) & 0xC0) == 0x80;
                 ++back)
                --take;
        }
        icu::UnicodeString::fromUTF8(icu::StringPiece(start + done, static_cast<int32_t>(take)))
            .toUTF8String(repaired);
        done += take;
    }
    return repaired;
}

}  // namespace tolvane
