#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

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
        bool found;
    };
    const Case cases[] = {
        {R"({"usage":{"input_tokens":1}})", true},
        {R"({"usage": {"input_tokens": 1}})", true},
        {"{\"usage\" \t:\r\n {}}", true},
        {R"({"usage": [1], "x": {"usage" : {}}})", true},  // the second member of that name
        {R"({"usage": [1]})", false},                      // a value of another kind
        {R"({"usage" "x": {}})", false},                   // no colon after the name
        {R"({"text": "usage: {"})", false},                // the name without its quotes
        {R"({"\u0075sage": {}})", false},                  // escapes are told by hasEscapedPrintable
        {R"({"usage")", false},                            // cut after the name
    };
    for (const Case& c : cases) EXPECT_EQ(hasMemberValue(c.text, "\"usage\"", "{"), c.found) << c.text;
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
