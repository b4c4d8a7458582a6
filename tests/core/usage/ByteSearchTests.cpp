#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TolvaneCore/usage/ByteSearch.hpp"

using namespace tolvane;

namespace {
const char* reference(const std::string& haystack, const std::string& needle) {
    return static_cast<const char*>(::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()));
}
}  // namespace

TEST(ByteSearch, AgreesWithMemmemAtEveryPosition) {
    // Needles at every offset and at the very end, near-misses around them, in texts of many lengths.
    const std::string needles[] = {"\"usage\":{", "ab", "x", "\"\"", "{\"type\":\"assistant\""};
    std::mt19937 rng(3);
    for (const std::string& needle : needles) {
        for (size_t length = 0; length < 80; ++length) {
            for (size_t at = 0; at + needle.size() <= length + needle.size(); ++at) {
                std::string text(length, ' ');
                for (char& c : text) c = "\"{ua:sge}"[rng() % 9];  // made of the needles' own bytes
                if (at + needle.size() <= length) text.replace(at, needle.size(), needle);
                ASSERT_EQ(findBytes(text, needle), reference(text, needle)) << needle << " in " << text;
                std::string missing = text;
                for (size_t i = 0; i < missing.size(); ++i) {
                    if (missing[i] == needle.back()) missing[i] = '#';
                }
                ASSERT_EQ(findBytes(missing, needle), nullptr) << needle << " in " << missing;
            }
        }
    }
    EXPECT_EQ(findBytes("abc", ""), std::string_view("abc").data());
    EXPECT_EQ(findBytes("", "a"), nullptr);
}

TEST(ByteSearch, MemberValueWhateverTheSpaceAroundItsColon) {
    struct Case {
        const char* text;
        const char* value;  // nullptr: no member of that name at the first "usage"
    };
    const Case cases[] = {
        {R"({"usage":{"input_tokens":1}})", R"({"input_tokens":1}})"},
        {R"({"usage": {"input_tokens": 1}})", R"({"input_tokens": 1}})"},
        {"{\"usage\" \t:\r\n {}}", "{}}"},
        {R"({"usage" "x": {}})", nullptr},   // no colon after the name
        {R"({"usage")", nullptr},            // cut after the name
        {R"({"usage":)", ""},                // cut after the colon
    };
    for (const Case& c : cases) {
        const std::string_view text = c.text;
        const auto value = memberValueAt(text, text.find("\"usage\""), "\"usage\"");
        EXPECT_EQ(value.has_value(), c.value != nullptr) << c.text;
        if (value && c.value) {
            EXPECT_EQ(*value, c.value) << c.text;
        }
    }
    EXPECT_FALSE(memberValueAt(R"({"use":{}})", 1, "\"usage\""));
}

TEST(ByteSearch, NameAndEscapeStartsAgreeWithAPlainSearch) {
    // Every "us, "ty and \u0 at every offset of texts of many lengths, and nothing else.
    std::mt19937 rng(5);
    for (size_t length = 0; length < 100; ++length) {
        for (int round = 0; round < 20; ++round) {
            std::string text(length, ' ');
            for (char& c : text) c = "\"\\utsy0 x"[rng() % 9];
            std::vector<size_t> expected;
            for (size_t i = 0; i + 2 < text.size(); ++i) {
                const std::string_view three(text.data() + i, 3);
                if (three == "\"us" || three == "\"ty" || three == "\\u0") expected.push_back(i);
            }
            std::vector<size_t> found;
            EXPECT_FALSE(anyNameOrEscapeStart(text, [&](size_t at) {
                found.push_back(at);
                return false;
            }));
            ASSERT_EQ(found, expected) << text;
            if (!expected.empty()) {
                size_t calls = 0;
                EXPECT_TRUE(anyNameOrEscapeStart(text, [&](size_t) { return ++calls == expected.size(); }));
                EXPECT_EQ(calls, expected.size());
            }
        }
    }
}

TEST(ByteSearch, EscapedPrintableCharacters) {
    struct Case {
        const char* text;
        bool found;
    };
    const Case cases[] = {
        {R"({"\u0075sage":{}})", true},
        {R"({"type":"assist\u0061nt"})", true},
        {R"({"type":"custom\u002Dtitle"})", true},
        {R"({"a":"\\\u0041"})", true},        // an escaped backslash, then an escape
        {R"({"a":"\\u0041"})", false},        // an escaped backslash and the text u0041
        {R"({"a":"\u001b[31m"})", false},     // a control character
        {R"({"a":"\u00e9\u4e2d"})", false},   // characters beyond ASCII
        {R"({"a":"\u00"})", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hasEscapedPrintable(c.text), c.found) << c.text;
}
