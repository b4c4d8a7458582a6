#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/core/TempFiles.hpp"
#include "TolvaneCore/platform/FileSystem.hpp"

using namespace tolvane;
using namespace tolvane::temp_files;

namespace {
unsigned modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}
}  // namespace

TEST(FileSystem, ParentFolder) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a/b/usage.sqlite", "/a/b"}, {"/usage.sqlite", "/"}, {"usage.sqlite", ""}, {"rel/x", "rel"}, {"", ""},
    };
    for (const auto& [path, parent] : cases) EXPECT_EQ(FileSystem::parentFolder(path), parent) << path;
}

TEST(FileSystem, CreateFoldersMakesMissingOnesPrivateAndKeepsExistingOnes) {
    const std::string root = freshFolder("fs-create");
    ::chmod(root.c_str(), 0755);
    FileSystem::createFolders(root + "/a/b/c");
    FileSystem::createFolders(root + "/a/b/c");  // existing: fine
    EXPECT_EQ(modeOf(root + "/a"), 0700u);
    EXPECT_EQ(modeOf(root + "/a/b/c"), 0700u);
    EXPECT_EQ(modeOf(root), 0755u);
    FileSystem::createFolders("");

    writeFile(root + "/file", "x");
    EXPECT_THROW(FileSystem::createFolders(root + "/file"), FileSystemError);
    EXPECT_THROW(FileSystem::createFolders(root + "/file/sub"), FileSystemError);
}

TEST(FileSystem, WriteAtomicallyReplacesTheWholeFile) {
    const std::string root = freshFolder("fs-write");
    const std::string path = root + "/state.json";
    writeFile(path, "old content that is longer");
    FileSystem::writeAtomically(path, "new");
    EXPECT_EQ(readFile(path), "new");
    const mode_t old = ::umask(022);
    FileSystem::writeAtomically(path, std::string("\0bin", 4));
    ::umask(old);
    EXPECT_EQ(readFile(path), std::string("\0bin", 4));
    EXPECT_EQ(modeOf(path), 0644u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root), std::filesystem::directory_iterator()), 1);
    EXPECT_THROW(FileSystem::writeAtomically(root + "/missing/x.json", "x"), FileSystemError);
}
