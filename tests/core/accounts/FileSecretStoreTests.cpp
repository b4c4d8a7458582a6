#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/core/SecretStoreContract.hpp"
#include "TolvaneCore/accounts/FileSecretStore.hpp"
#include "TolvaneCore/platform/OSError.hpp"
#include "TolvaneCore/accounts/ProfileError.hpp"

using namespace tolvane;
using tolvane::testing_support::SecretStoreContract;
using tolvane::testing_support::StoreUnderTest;
namespace fs = std::filesystem;

namespace {

std::string sandbox(const std::string& name) {
    return (fs::path(testing::TempDir()) / ("filestore-" + name)).string();
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class FileSecretStoreTest : public testing::Test {
protected:
    void SetUp() override {
        root_ = sandbox(std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                        std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string root_;
};

constexpr const char* kKey = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";

}  // namespace

INSTANTIATE_TEST_SUITE_P(FileSecretStore, SecretStoreContract,
                         testing::Values(StoreUnderTest{
                             "file",
                             [](const std::string& scratch) {
                                 fs::remove_all(sandbox(scratch));
                                 return std::make_unique<FileSecretStore>(sandbox(scratch) + "/vault");
                             },
                             [] { return std::string(); },
                             [](const std::string& scratch) { fs::remove_all(sandbox(scratch)); }}),
                         [](const auto& info) { return info.param.name; });

TEST_F(FileSecretStoreTest, CreatesMissingFoldersWith0700AndFilesWith0600) {
    fs::create_directory(root_ + "/existing");
    ::chmod((root_ + "/existing").c_str(), 0755);
    const mode_t old = ::umask(0277);  // would narrow folders to 0500 and files to 0400
    FileSecretStore store(root_ + "/existing/AppSupport/vault");
    store.write(kKey, "{}");
    ::umask(old);
    EXPECT_EQ(modeOf(root_ + "/existing"), 0755u);
    EXPECT_EQ(modeOf(root_ + "/existing/AppSupport"), 0700u);
    EXPECT_EQ(modeOf(root_ + "/existing/AppSupport/vault"), 0700u);
    EXPECT_EQ(modeOf(root_ + "/existing/AppSupport/vault/" + kKey), 0600u);
}

TEST_F(FileSecretStoreTest, KeysThatAreNotPlainFileNamesAreRefused) {
    // A hand-edited profile index must not let a key name any other file.
    fs::create_directory(root_ + "/vault");
    std::ofstream(root_ + "/victim") << "do not touch";
    FileSecretStore store(root_ + "/vault");
    const std::string bad[] = {"../victim", "", ".", "..", "3F2504E0/4F89-41D3-9A0C-0305E82C3301", "/victim",
                               std::string("victim\0x", 8)};
    for (const auto& key : bad) {
        SCOPED_TRACE(key);
        const std::string expected = ("账号档案损坏：档案编号无效：" + key).c_str();  // what() ends at a NUL
        for (const auto& op : std::vector<std::function<void()>>{[&] { (void)store.read(key); },
                                                                 [&] { store.write(key, "x"); },
                                                                 [&] { store.del(key); }}) {
            try {
                op();
                ADD_FAILURE() << "accepted";
            } catch (const ProfileError& e) {
                EXPECT_EQ(std::string(e.what()), expected);
            }
        }
    }
    std::ifstream in(root_ + "/victim");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "do not touch");
    EXPECT_TRUE(fs::is_empty(root_ + "/vault"));

    // Any plain file name is a key: generated ids and the demo sandbox's hand-written ones alike.
    for (const std::string key : {"3f2504e0-4f89-41d3-9a0c-0305e82c3301", "p-codex-2", "..hidden"}) {
        store.write(key, "x");
        EXPECT_EQ(store.read(key), "x");
        EXPECT_TRUE(fs::exists(root_ + "/vault/" + key));
    }
}

TEST_F(FileSecretStoreTest, UnreadableEntryReadsNoneAndUncreatableFolderIsTheSystemsError) {
    fs::create_directories(root_ + "/vault/" + kKey);  // a folder where the file should be
    FileSecretStore store(root_ + "/vault");
    EXPECT_EQ(store.read(kKey), std::nullopt);
    EXPECT_NO_THROW(store.del(kKey));

    std::ofstream(root_ + "/file") << "x";
    FileSecretStore blocked(root_ + "/file/vault");
    try {
        blocked.write(kKey, "{}");
        ADD_FAILURE() << "wrote below a file";
    } catch (const OSError& e) {
        EXPECT_EQ(e.path(), root_ + "/file");
        EXPECT_EQ(e.code(), ENOTDIR);
    }
}
