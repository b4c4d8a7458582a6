/*
 * Tests ProfileIndex, which turns a list of SavedProfile values into JSON text and back. encode
 * writes an indented array with keys in alphabetical order and leaves out every empty optional.
 * decode accepts members in any order, reads null optionals as absent and skips unknown members.
 * One malformed entry makes decode return nullopt for the whole input.
 */
#include <gtest/gtest.h>

#include "TolvaneCore/accounts/SavedProfile.hpp"

using namespace tolvane;

// The expected text fixes the exact output: two-space indentation, sorted keys, the non-ASCII
// label left unescaped, the slash in organization written as \/, and whole-number doubles written
// with a trailing .0. Decoding that same text must give back equal profiles.
TEST(ProfileIndex, WritesSortedIndentedEntriesWithoutEmptyOptionals) {
    // Fields are positional: id, agent, label, email, plan, organization, identityKey, savedAt,
    // lastActivated. In the expected text codex is written as agent 2.
    SavedProfile full{"0D3C2A9E-1F4B-4C61-9E0A-2B7D5C8F1A34",
                      Agent::codex,
                      "工作号",
                      "a@example.com",
                      "ChatGPT Plus",
                      "Acme/Labs",
                      "acct-1|a@example.com",
                      1700000000.25,
                      1700000100.0};
    // All four optionals are empty, so the second entry has no email, plan, organization or
    // lastActivated keys, and claude is written as agent 1.
    SavedProfile bare{"6B1E0F7C-3A2D-4E59-8C41-7F0B9D2E6A18",
                      Agent::claude,
                      "b@example.com",
                      std::nullopt,
                      std::nullopt,
                      std::nullopt,
                      "acct-2|",
                      1700000200.0,
                      std::nullopt};
    const std::string expected = R"([
  {
    "agent": 2,
    "email": "a@example.com",
    "id": "0D3C2A9E-1F4B-4C61-9E0A-2B7D5C8F1A34",
    "identityKey": "acct-1|a@example.com",
    "label": "工作号",
    "lastActivated": 1700000100.0,
    "organization": "Acme\/Labs",
    "plan": "ChatGPT Plus",
    "savedAt": 1700000000.25
  },
  {
    "agent": 1,
    "id": "6B1E0F7C-3A2D-4E59-8C41-7F0B9D2E6A18",
    "identityKey": "acct-2|",
    "label": "b@example.com",
    "savedAt": 1700000200.0
  }
])";
    EXPECT_EQ(ProfileIndex::encode({full, bare}), expected);
    EXPECT_EQ(ProfileIndex::decode(expected), (std::vector<SavedProfile>{full, bare}));
    // An empty list encodes as the compact "[]", with no line breaks.
    EXPECT_EQ(ProfileIndex::encode({}), "[]");
}

// savedAt given as the integer 1700000000 decodes to the same double, and the nested "future"
// object is skipped.
TEST(ProfileIndex, ReadsAnyOrderNullOptionalsAndUnknownMembers) {
    const auto profiles = ProfileIndex::decode(
        R"([{"savedAt":1700000000,"lastActivated":null,"email":null,"future":{"x":1},"identityKey":"k",)"
        R"("label":"L","agent":1,"id":"X"}])");
    ASSERT_TRUE(profiles);
    ASSERT_EQ(profiles->size(), 1u);
    EXPECT_EQ((*profiles)[0], (SavedProfile{"X", Agent::claude, "L", std::nullopt, std::nullopt, std::nullopt,
                                            "k", 1700000000.0, std::nullopt}));
    // Absent optionals come out as missing keys, never as null.
    EXPECT_EQ(ProfileIndex::encode(*profiles).find("null"), std::string::npos);
}

// Every bad case except the first three keeps a valid entry next to the broken one. A nullopt
// result therefore shows the good entries are discarded too. The cases cover empty text, a
// non-array, a truncated array, a missing id or savedAt, agent as a string or with no matching
// enum value, a null required label, a wrongly typed plan or lastActivated, and a non-object
// element.
TEST(ProfileIndex, OneBadEntrySpoilsTheWholeIndex) {
    const std::string good = R"({"id":"A","agent":2,"label":"L","identityKey":"k","savedAt":1})";
    const std::vector<std::string> bad = {
        "",
        "{}",
        "[" + good + ",",
        "[" + good + R"(,{"agent":2,"label":"L","identityKey":"k","savedAt":1}])",  // no id
        "[" + good + R"(,{"id":"B","agent":2,"label":"L","identityKey":"k"}])",     // no savedAt
        "[" + good +
            R"(,{"id":"B","agent":"2","label":"L","identityKey":"k","savedAt":1}])",          // agent as text
        "[" + good + R"(,{"id":"B","agent":7,"label":"L","identityKey":"k","savedAt":1}])",   // unknown agent
        "[" + good + R"(,{"id":"B","agent":2,"label":null,"identityKey":"k","savedAt":1}])",  // null label
        "[" + good + R"(,{"id":"B","agent":2,"label":"L","identityKey":"k","savedAt":1,"plan":3}])",
        "[" + good +
            R"(,{"id":"B","agent":2,"label":"L","identityKey":"k","savedAt":1,"lastActivated":"x"}])",
        "[" + good + ",7]",
    };
    // Control case: the good entry decodes when it is alone.
    EXPECT_TRUE(ProfileIndex::decode("[" + good + "]"));
    for (const auto& text : bad) EXPECT_EQ(ProfileIndex::decode(text), std::nullopt) << text;
}
