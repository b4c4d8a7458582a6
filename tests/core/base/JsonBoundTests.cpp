#include <gtest/gtest.h>

#include <string>

#include "TolvaneCore/base/JsonBound.hpp"

using namespace tolvane;

namespace {
/// A document of `count` copies of `item` in an array.
std::string arrayOf(const std::string& item, size_t count) {
    std::string text = "[";
    for (size_t i = 0; i < count; ++i) {
        if (i) text += ',';
        text += item;
    }
    return text + "]";
}
/// An object of `count` members named k0, k1, ... holding `value`.
std::string objectOf(const std::string& value, size_t count) {
    std::string text = "{";
    for (size_t i = 0; i < count; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + value;
    return text + "}";
}
}  // namespace

// The documents that real files hold parse as nlohmann parses them; those whose tree would take many
// times their size are given up like text that is not JSON, before the tree is built.
TEST(JsonBound, ParsesRealDocumentsAndGivesUpTreesFarLargerThanTheirText) {
    const std::string longText(200, 'x');
    struct Case {
        const char* name;
        std::string text;
        bool parses;
    };
    const Case cases[] = {
        {"settings", R"({"spike":{"enabled":true,"factor":1.5},"reminderMinutes":120})", true},
        {"not JSON", "{\"spike\":", false},
        {"empty", "", false},
        {"long texts of 3 MB", arrayOf("\"" + longText + "\"", 15'000), true},
        {"members with long values of 3 MB", objectOf("\"" + longText + "\"", 15'000), true},
        {"a small array of numbers", arrayOf("0", 100'000), true},  // within the 4 MiB every document has
        {"numbers of 8 MB", arrayOf("0", 4'000'000), false},
        {"empty arrays of 8 MB", arrayOf("[]", 2'700'000), false},
        {"short members of 8 MB", objectOf("0", 800'000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const nlohmann::json plain = nlohmann::json::parse(c.text, nullptr, false);
        const nlohmann::json bound = JsonBound::parse(c.text);
        EXPECT_EQ(!bound.is_discarded(), c.parses);
        if (c.parses) {
            EXPECT_EQ(bound, plain);
        }
        const nlohmann::ordered_json ordered = JsonBound::parseOrdered(c.text);
        EXPECT_EQ(!ordered.is_discarded(), c.parses);
        if (c.parses) {
            EXPECT_EQ(ordered.dump(), nlohmann::ordered_json::parse(c.text).dump());  // member order kept
        }
    }
    EXPECT_EQ(JsonBound::budget(1000), 6000 + (size_t{4} << 20));
}

// An ordered parse walks an object's members to place each new one: one object of very many members is
// given up there (it would take minutes), while the plain parse, whose members are found in a tree, keeps it.
TEST(JsonBound, AnOrderedParseGivesUpAnObjectOfVeryManyMembers) {
    const std::string within = objectOf("0", JsonBound::maxOrderedMembers);
    EXPECT_FALSE(JsonBound::parseOrdered(within).is_discarded());
    const std::string many = objectOf("0", JsonBound::maxOrderedMembers + 1);
    EXPECT_TRUE(JsonBound::parseOrdered(many).is_discarded());
    EXPECT_EQ(JsonBound::parse(many).size(), JsonBound::maxOrderedMembers + 1);
    // Nested objects count their own members.
    const std::string nested = "{\"a\":" + within + ",\"b\":" + within + "}";
    EXPECT_FALSE(JsonBound::parseOrdered(nested).is_discarded());
}
