/*
 * Table tests for Text::titleLine, which turns every run of white space, Unicode separators
 * included, into one space, trims both ends, and cuts to a maximum count of user-perceived
 * characters with an ellipsis. Further cases cover invalid UTF-8, many concurrent callers,
 * Text::digits over the whole int64 range, and Text::trim with a chosen byte set.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "TolvaneCore/base/Text.hpp"

using namespace tolvane;

TEST(Text, TitleLineTable) {
    struct Case {
        std::string text;
        int max;
        std::string expected;
    };
    const std::string family =
        "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";  // ZWJ sequence
    const std::string eAcute = "e\xcc\x81";  // e + combining acute accent
    // Trace "ab   cd" with max 3: it collapses to "ab cd", keeps the three characters "ab ", and
    // adds the ellipsis. Any max of zero or below yields the ellipsis alone for nonempty input.
    // Empty input, or input that is only white space with room to spare, gives an empty string.
    const Case cases[] = {
        {"  hello\n\n  world  ", 72, "hello world"},
        {"hello world", 5, "hello\u2026"},
        {"hell world", 5, "hell \u2026"},  // the space before the cut stays
        {"hello", 5, "hello"},             // exactly max: no ellipsis
        {"hello ", 5, "hello\u2026"},      // trailing white space still counts as more text
        {"ab   cd", 3, "ab \u2026"},
        {"\ta\tb\t", 72, "a b"},
        {"a\xc2\xa0"
         "b\xe3\x80\x80"
         "c\xe2\x80\xa8"
         "d\xc2\x85"
         "e\x0b"
         "f",
         72, "a b c d e f"},  // Unicode white space
        {"a\r\n", 2, "a"},    // CR LF is one character
        {family + "x", 1, family + "\u2026"},
        {eAcute + eAcute, 1, eAcute + "\u2026"},
        {family + " " + eAcute, 3, family + " " + eAcute},
        {"abc", 0, "\u2026"},
        {"   ", 0, "\u2026"},
        {"x", -3, "\u2026"},
        {"", 0, ""},
        {" \n\t ", 72, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text::titleLine(c.text, c.max), c.expected) << c.text << " / " << c.max;
}

TEST(Text, TitleLineSurvivesInvalidUTF8) {
    // Invalid bytes must not stop the work. Only the first byte and the later " b" are checked,
    // not what the bad bytes turn into.
    const std::string line = Text::titleLine("a\xff\xfe  b\xc3", 72);
    EXPECT_EQ(line.front(), 'a');
    EXPECT_NE(line.find(" b"), std::string::npos);
}

TEST(Text, TitleLineFromManyThreads) {
    std::vector<std::thread> threads;
    std::vector<std::string> results(4);
    for (size_t t = 0; t < results.size(); ++t) {
        // Each thread writes only its own slot. For example, "  one\n two   three  0" collapses to
        // "one two three 0", and cutting at 11 leaves "one two thr" plus the ellipsis.
        threads.emplace_back([&results, t] {
            for (int i = 0; i < 200; ++i)
                results[t] = Text::titleLine("  one\n two   three  " + std::to_string(t), 11);
        });
    }
    for (auto& th : threads) th.join();
    for (const auto& r : results) EXPECT_EQ(r, "one two thr\u2026");
}

TEST(Text, DigitsCoverTheWholeRange) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"}, {-7, "-7"}, {1234567, "1234567"},
        {INT64_MAX, "9223372036854775807"}, {INT64_MIN, "-9223372036854775808"},
    };
    // INT64_MIN has no positive counterpart in int64, so negating it before printing would
    // overflow.
    for (const auto& [value, expected] : cases) EXPECT_EQ(Text::digits(value), expected);
}

TEST(Text, TrimDropsTheGivenBytesAtBothEndsOnly) {
    struct Case {
        std::string_view text, chars, expected;
    };
    const Case cases[] = {
        {" \t a b \t ", " \t", "a b"},
        {"\n a \n", " \t", "\n a \n"},  // line breaks are not spaces or tabs
        {" \t ", " \t", ""},
        {"", " \t", ""},
        {" 'keyring\" ", " \"'", "keyring"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text::trim(c.text, c.chars), c.expected) << c.text;
    // With no byte set given, at least space and tab are trimmed.
    EXPECT_EQ(Text::trim("\t x \t"), "x");
}
