#pragma once
// Behaviour every SecretStore shares; each test program instantiates it for the stores it can reach.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "TolvaneCore/accounts/SecretStore.hpp"

namespace tolvane::testing_support {

struct StoreUnderTest {
    std::string name;
    /// Builds a fresh, empty store for one test; `scratch` is a unique name it may use (folder, service).
    std::function<std::unique_ptr<SecretStore>(const std::string& scratch)> make;
    /// A non-empty text skips the test and says why (for instance: no Secret Service answers).
    std::function<std::string()> unavailable = [] { return std::string(); };
    /// Removes whatever the store left behind.
    std::function<void(const std::string& scratch)> cleanUp = [](const std::string&) {};
};

inline std::ostream& operator<<(std::ostream& out, const StoreUnderTest& s) { return out << s.name; }

class SecretStoreContract : public ::testing::TestWithParam<StoreUnderTest> {
protected:
    void SetUp() override {
        if (const std::string why = GetParam().unavailable(); !why.empty()) GTEST_SKIP() << why;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        scratch_ = std::string(info->name()) + "-" + std::to_string(::getpid());
        for (char& c : scratch_)
            if (c == '/') c = '_';
        store_ = GetParam().make(scratch_);
    }
    void TearDown() override {
        if (store_) GetParam().cleanUp(scratch_);
    }

    static constexpr const char* keyA = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
    static constexpr const char* keyB = "9C5B94B1-35AD-49BB-B118-8E8FC24ABF80";
    std::string scratch_;
    std::unique_ptr<SecretStore> store_;
};

TEST_P(SecretStoreContract, NeverWrittenKeyReadsNoneAndDeletesWithoutError) {
    EXPECT_EQ(store_->read(keyA), std::nullopt);
    EXPECT_NO_THROW(store_->del(keyA));
    EXPECT_EQ(store_->read(keyA), std::nullopt);
}

TEST_P(SecretStoreContract, WriteReadReplaceDelete) {
    const std::string first = R"({"credentials":"{\"accessToken\":\"sk-ant-a\"}","storage":"keychain"})";
    const std::string second = "{\"auth\":\"第二个账号\",\"n\":2}";
    store_->write(keyA, first);
    store_->write(keyB, "other");
    EXPECT_EQ(store_->read(keyA), first);

    store_->write(keyA, second);
    EXPECT_EQ(store_->read(keyA), second);
    EXPECT_EQ(store_->read(keyB), "other");

    store_->del(keyA);
    EXPECT_EQ(store_->read(keyA), std::nullopt);
    EXPECT_EQ(store_->read(keyB), "other");
    store_->del(keyB);
}

}  // namespace tolvane::testing_support
