/*
 * Checks the JSON accessors on a parsed simdjson document: text reads only non-empty strings,
 * integers truncate and clamp, count accepts only values that fit a non-negative token count, dict
 * returns nested objects, and any root that is not an object reads as missing; scrapeString finds
 * a string member by scanning raw bytes without parsing.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "TolvaneCore/base/JsonAccess.hpp"

using namespace tolvane;

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// One member per edge case: empty and escaped text, fractions of either sign, booleans, numeric
// text, values past int64 at both ends, 2^63 written as a double and the largest double below it.
const char* kDocument = R"({
  "s": "abc", "empty": "", "esc": "a\"b", "five": 5, "f": 2.9, "nf": -2.9, "t": true, "no": false,
  "numText": "5", "huge": 1e300, "tiny": -1e300, "u": 18446744073709551615, "two63": 9223372036854775808.0,
  "below": 9223372036854774784.0, "imax": 9223372036854775807, "imin": -9223372036854775808,
  "obj": {"a": 1}, "arr": [1], "nul": null, "zero": 0.0
})";

}  // namespace

TEST(JsonAccess, AccessorTable) {
    simdjson::dom::parser parser;
    simdjson::dom::element doc = parser.parse(std::string(kDocument));

    struct Case {
        const char* key;
        std::optional<std::string_view> str;
        int64_t integer;
        bool dict;
        std::optional<int64_t> count;  // none: not a token count any tool writes
    };
    // integer cuts towards zero and clamps out-of-range values to kMax or kMin, while count
    // refuses them; -2.9 gives integer -2 but no count, and the double just below 2^63 is the
    // largest value both keep.
    const Case cases[] = {
        {"s", "abc", 0, false, 0},
        {"empty", std::nullopt, 0, false, 0},
        {"esc", "a\"b", 0, false, 0},
        {"five", std::nullopt, 5, false, 5},  // a number is not converted to text
        {"f", std::nullopt, 2, false, 2},
        {"nf", std::nullopt, -2, false, std::nullopt},  // cut towards zero
        {"t", std::nullopt, 1, false, 1},
        {"no", std::nullopt, 0, false, 0},
        {"numText", "5", 0, false, 0},  // a numeric string is not a number
        {"huge", std::nullopt, kMax, false, std::nullopt},
        {"tiny", std::nullopt, kMin, false, std::nullopt},
        {"u", std::nullopt, kMax, false, std::nullopt},
        {"two63", std::nullopt, kMax, false, std::nullopt},
        {"below", std::nullopt, 9223372036854774784, false, 9223372036854774784},
        {"imax", std::nullopt, kMax, false, kMax},
        {"imin", std::nullopt, kMin, false, std::nullopt},
        {"obj", std::nullopt, 0, true, 0},
        {"arr", std::nullopt, 0, false, 0},
        {"nul", std::nullopt, 0, false, 0},
        {"missing", std::nullopt, 0, false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Json::str(doc, c.key), c.str) << c.key;
        EXPECT_EQ(Json::integer(doc, c.key), c.integer) << c.key;
        EXPECT_EQ(Json::dict(doc, c.key).has_value(), c.dict) << c.key;
        EXPECT_EQ(Json::count(doc, c.key), c.count) << c.key;
    }
    auto inner = Json::dict(doc, "obj");
    ASSERT_TRUE(inner);
    EXPECT_EQ(Json::integer(*inner, "a"), 1);
}

// An array holding the key as text, a string, a number and null all read as if the member were
// absent.
TEST(JsonAccess, ElementThatIsNotAnObjectReadsAsMissing) {
    simdjson::dom::parser parser;
    for (const char* text : {R"(["s","abc"])", R"("abc")", "7", "null"}) {
        simdjson::dom::element doc = parser.parse(std::string(text));
        EXPECT_FALSE(Json::str(doc, "s")) << text;
        EXPECT_EQ(Json::integer(doc, "s"), 0) << text;
        EXPECT_FALSE(Json::dict(doc, "s")) << text;
    }
}

// scrapeString matches "key":" with no space, whole member names only, the first hit at any depth;
// escapes stay raw, a cut-off value gives what was read unless it ends on a lone backslash, and
// invalid UTF-8 becomes U+FFFD.
TEST(ScrapeString, Table) {
    struct Case {
        std::string bytes;
        std::string key;
        std::optional<std::string> expected;
    };
    const std::string longKey(200, 'k');
    const Case cases[] = {
        {R"({"type":"x","id":"abc"})", "id", "abc"},
        {R"({"id": "abc"})", "id", std::nullopt},  // white space after the colon
        {R"({"id":5,"x":"y"})", "id", std::nullopt},
        {R"({"name":"id"})", "id", std::nullopt},
        {R"({"xid":"v","id":"w"})", "id", "w"},               // the key must be a whole member name
        {R"({"p":{"id":"deep"},"id":"top"})", "id", "deep"},  // the first hit at any depth
        {R"({"id":"a\"b"})", "id", R"(a\"b)"},                // escapes are kept
        {R"({"id":"a\\"})", "id", R"(a\\)"},
        {R"({"id":"a\\\"b"})", "id", R"(a\\\"b)"},
        {R"({"id":"")", "id", ""},
        {R"({"id":"abc)", "id", "abc"},          // cut off inside the value
        {R"({"id":"abc\)", "id", std::nullopt},  // a final backslash escapes nothing
        {R"({"id":"abc\\)", "id", R"(abc\\)"},
        {R"({"id":")", "id", ""},
        {"{\"id\":\"\xff\xfeok\"}", "id", "\xef\xbf\xbd\xef\xbf\xbdok"},  // invalid UTF-8 becomes U+FFFD
        {"{\"id\":\"caf\xc3", "id", "caf\xef\xbf\xbd"},
        {"{\"id\":\"caf\xc3\xa9\"}", "id", "caf\xc3\xa9"},
        {R"({"":"anon"})", "", "anon"},
        {"{\"" + longKey + "\":\"long\"}", longKey, "long"},
        {"", "id", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(scrapeString(c.bytes, c.key), c.expected) << c.bytes;
}
