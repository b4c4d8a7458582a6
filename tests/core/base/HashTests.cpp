#include <gtest/gtest.h>

#include <string>

#include "TolvaneCore/base/Hash.hpp"

using namespace tolvane;

TEST(Hash, Fnv1a64OverTheBytes) {
    struct Case {
        std::string text;
        uint64_t expected;
    };
    const Case cases[] = {
        {"", 0xcbf29ce484222325ULL},  // the offset basis
        {"a", 0xaf63dc4c8601ec8cULL},
        {"foobar", 0x85944171f73967e8ULL},
        {"\xc3\xa9", 0x0ac21707b7181e01ULL},              // bytes above 0x7f are not sign-extended
        {std::string("a\0b", 3), 0xe5d29919042666b2ULL},  // an embedded NUL is hashed too
    };
    for (const auto& c : cases) EXPECT_EQ(fnv1a64(c.text), static_cast<int64_t>(c.expected)) << c.text;
    EXPECT_LT(fnv1a64(""), 0);  // reinterpreted as signed, not clamped
}
