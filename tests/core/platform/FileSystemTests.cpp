/*
 * Exercises the FileSystem helpers on real temporary folders. parentFolder splits a path string.
 * createFolders makes missing levels with mode 0700 and leaves existing ones alone.
 * writeAtomically replaces a file whole and leaves no stray files. writeTarget and
 * writeThroughLink resolve chains of links so the final file changes while the links stay.
 * keepAside saves a damaged file under a new name. Helpers read permission bits and list a
 * folder's names in sorted order, so checks do not depend on directory order.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "tests/core/TempFiles.hpp"
#include "TolvaneCore/platform/FileSystem.hpp"

using namespace tolvane;
using namespace tolvane::temp_files;

namespace {
// Masking to 0777 drops the type and special bits. A failed stat reports the path and returns 0,
// so the mode check that follows also fails.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}
}  // namespace

// A bare name has an empty parent, a file at the top has "/", and an empty path stays empty.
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
    // An empty path must do nothing and must not throw.
    FileSystem::createFolders("");

    writeFile(root + "/file", "x");
    // A file standing where a folder should be throws, and so does a path that runs through a
    // file.
    EXPECT_THROW(FileSystem::createFolders(root + "/file"), FileSystemError);
    EXPECT_THROW(FileSystem::createFolders(root + "/file/sub"), FileSystemError);
}

TEST(FileSystem, WriteAtomicallyReplacesTheWholeFile) {
    const std::string root = freshFolder("fs-write");
    const std::string path = root + "/state.json";
    // The old content is longer than the new, so any leftover tail would show that the file was
    // overwritten in place rather than replaced.
    writeFile(path, "old content that is longer");
    FileSystem::writeAtomically(path, "new");
    EXPECT_EQ(readFile(path), "new");
    // With umask 022 the new file comes out as 0644, so the replacement follows the umask.
    const mode_t old = ::umask(022);
    FileSystem::writeAtomically(path, std::string("\0bin", 4));
    ::umask(old);
    EXPECT_EQ(readFile(path), std::string("\0bin", 4));
    EXPECT_EQ(modeOf(path), 0644u);
    // Exactly one entry remains, so no temporary file is left beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root), std::filesystem::directory_iterator()), 1);
    // A missing parent folder makes the write throw; it is not created.
    EXPECT_THROW(FileSystem::writeAtomically(root + "/missing/x.json", "x"), FileSystemError);
}

namespace {
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
}  // namespace

TEST(FileSystem, WriteThroughLinkWritesWhatTheLinkPointsToAndKeepsTheLink) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link, what it points to (as written)
        std::string replaced;                                    // the file that must hold the new bytes
        bool existed;
    };
    // In the dangling case the file is created where the link points, not in place of the link.
    const Case cases[] = {
        {"a plain file", {}, "state.json", true},
        {"a relative link", {{"state.json", "dotfiles/state.json"}}, "dotfiles/state.json", true},
        {"a chain of links", {{"state.json", "step"}, {"step", "dotfiles/state.json"}}, "dotfiles/state.json", true},
        {"a dangling link", {{"state.json", "dotfiles/state.json"}}, "dotfiles/state.json", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = freshFolder("fs-link");
        fs::create_directories(root + "/dotfiles");
        if (c.existed) writeFile(root + "/" + c.replaced, "old");
        for (const auto& [link, to] : c.links) fs::create_symlink(to, root + "/" + link);

        // writeTarget names the file a write would land on once every link in the chain is
        // followed.
        EXPECT_EQ(FileSystem::writeTarget(root + "/state.json"), root + "/" + c.replaced);
        FileSystem::writeThroughLink(root + "/state.json", "new");
        EXPECT_EQ(readFile(root + "/" + c.replaced), "new");
        for (const auto& [link, to] : c.links) EXPECT_EQ(fs::read_symlink(root + "/" + link), to);
        // dotfiles ends up holding only the target, with no temporary files beside it; in the
        // plain-file case it stays empty.
        EXPECT_EQ(namesIn(root + "/dotfiles"), c.links.empty() ? std::vector<std::string>{}
                                                               : std::vector<std::string>{"state.json"});
    }

    // Never through a link to what is not a file: the write would replace a device or a pipe.
    const std::string root = freshFolder("fs-link-refused");
    ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0600), 0);
    // The three targets are a device, a pipe, and a link that points to itself and never resolves.
    // Each is refused with the link left as written.
    for (const char* to : {"/dev/null", "pipe", "loop"}) {
        SCOPED_TRACE(to);
        fs::remove(root + "/loop");
        fs::create_symlink(to, root + "/loop");
        EXPECT_THROW(FileSystem::writeThroughLink(root + "/loop", "x"), FileSystemError);
        EXPECT_EQ(fs::read_symlink(root + "/loop"), to);
    }
    EXPECT_TRUE(fs::is_fifo(root + "/pipe"));
    // Nothing new appears in the folder after the refused writes.
    EXPECT_EQ(namesIn(root), (std::vector<std::string>{"loop", "pipe"}));
}

TEST(FileSystem, KeepAsideCopiesAFileAndMovesAnythingElseNeverReplacingAnEarlierCopy) {
    namespace fs = std::filesystem;
    const std::string root = freshFolder("fs-aside");
    const std::string path = root + "/alerts.json";
    // A path with nothing at it gives no copy and no error.
    EXPECT_EQ(FileSystem::keepAside(path, "unreadable"), std::nullopt);

    // A file is copied: it stays in place for the write that follows.
    writeFile(path, "{damaged");
    ::chmod(path.c_str(), 0640);
    const auto first = FileSystem::keepAside(path, "unreadable");
    ASSERT_TRUE(first);
    // The copy's name is the original path, then the given reason, then a distinguishing suffix;
    // the copy keeps the original's 0640 mode.
    EXPECT_EQ(first->rfind(path + ".unreadable-", 0), 0u) << *first;
    EXPECT_EQ(readFile(*first), "{damaged");
    EXPECT_EQ(readFile(path), "{damaged");
    EXPECT_EQ(modeOf(*first), 0640u);
    // A second copy within the same second gets a name of its own.
    writeFile(path, "{damaged again");
    const auto second = FileSystem::keepAside(path, "unreadable");
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    // Making the second copy leaves the first one untouched.
    EXPECT_EQ(readFile(*first), "{damaged");
    EXPECT_EQ(readFile(*second), "{damaged again");

    // Through a link: the link and its file stay, the copy lies beside the link.
    fs::remove(path);
    fs::create_directories(root + "/dotfiles");
    writeFile(root + "/dotfiles/alerts.json", "{linked");
    fs::create_symlink("dotfiles/alerts.json", path);
    const auto linked = FileSystem::keepAside(path, "unreadable");
    ASSERT_TRUE(linked);
    // The copy lies beside the link, not beside its target, and is a regular file holding the
    // target's bytes.
    EXPECT_EQ(FileSystem::parentFolder(*linked), root);
    EXPECT_FALSE(fs::is_symlink(*linked));
    EXPECT_EQ(readFile(*linked), "{linked");
    EXPECT_TRUE(fs::is_symlink(path));

    // What cannot be copied (a pipe, a link to a device) is moved aside whole.
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const auto pipe = FileSystem::keepAside(path, "unreadable");
    ASSERT_TRUE(pipe);
    EXPECT_TRUE(fs::is_fifo(*pipe));
    // Moving the pipe away frees its name: nothing, not even a link, remains at the path.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    fs::create_symlink("/dev/zero", path);
    const auto device = FileSystem::keepAside(path, "unreadable");
    ASSERT_TRUE(device);
    EXPECT_EQ(fs::read_symlink(*device), "/dev/zero");
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    // Besides dotfiles, the folder holds the first, second, linked, pipe and device copies.
    EXPECT_EQ(namesIn(root).size(), 6u);  // dotfiles and five copies
}
