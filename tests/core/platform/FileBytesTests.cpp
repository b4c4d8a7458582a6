/*
 * Checks readFileBytes and wholeFileCheck against each kind of thing a path can name, using a
 * 64-byte cap, and checks the texts FileBytes::failure builds from an error code. Each case makes
 * its path and then expects four things: the same error from both functions, bytes only on
 * success, and unreadable() true for every error except a missing file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "tests/core/TempFiles.hpp"
#include "TolvaneCore/platform/FileBytes.hpp"

using namespace tolvane;
using namespace tolvane::temp_files;
namespace fs = std::filesystem;

// Whatever stands where a file is read whole, the read ends at once with the file or a reason: a pipe
// without a writer would block the open, a device link never ends, a huge file would fill the memory.
TEST(FileBytes, ReadsOnlyRegularFilesWithinTheCap) {
    // A fresh folder per test keeps files made by earlier runs from changing any case.
    const std::string root = freshFolder("file-bytes");
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        int error;
        std::string bytes;
    };
    // The cap is inclusive: 64 bytes are read, 65 give EFBIG with no bytes. Links are followed, so
    // a link takes on the kind of its target.
    const std::vector<Case> cases = {
        {"a file", [](const std::string& p) { writeFile(p, "{\"a\":1}"); }, 0, "{\"a\":1}"},
        {"an empty file", [](const std::string& p) { writeFile(p, ""); }, 0, ""},
        {"a link to a file", [&](const std::string& p) { writeFile(root + "/real", "linked"); fs::create_symlink(root + "/real", p); }, 0, "linked"},
        {"a file at the cap", [](const std::string& p) { writeFile(p, std::string(64, 'x')); }, 0, std::string(64, 'x')},
        {"a file over the cap", [](const std::string& p) { writeFile(p, std::string(65, 'x')); }, EFBIG, ""},
        {"nothing", [](const std::string&) {}, ENOENT, ""},
        {"a dangling link", [&](const std::string& p) { fs::create_symlink(root + "/gone", p); }, ENOENT, ""},
        {"a folder", [](const std::string& p) { fs::create_directories(p); }, EISDIR, ""},
        {"a pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, FileBytes::notRegularFile, ""},
        {"a link to an endless device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, FileBytes::notRegularFile, ""},
        {"a link to a pipe", [&](const std::string& p) { ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0600), 0); fs::create_symlink(root + "/fifo", p); }, FileBytes::notRegularFile, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own name, so a pipe or link left by one case cannot stand where the
        // next one writes.
        const std::string path = root + "/f" + std::to_string(n++);
        c.make(path);
        // The pipe cases must return an error here instead of blocking in open with no writer on
        // the other end.
        const FileBytes file = readFileBytes(path, 64);
        EXPECT_EQ(file.error, c.error);
        EXPECT_EQ(file.bytes, c.bytes);
        EXPECT_EQ(wholeFileCheck(path, 64), c.error);
        // A missing file is an ordinary absence, not unreadable; every other error, the cap
        // included, counts as unreadable.
        EXPECT_EQ(file.unreadable(), c.error != 0 && c.error != ENOENT);
    }
    // The default cap lies far above any real settings or login file.
    EXPECT_EQ(wholeFileCap, size_t{64} << 20);
}

TEST(FileBytes, FailureNamesTheFileAndTheReason) {
    const std::pair<int, std::string> cases[] = {
        {FileBytes::notRegularFile, "/d/alert-rules.json：不是普通文件"},
        {EISDIR, "/d/alert-rules.json：是文件夹，不是文件"},
        {EFBIG, "/d/alert-rules.json：文件过大（超过 64 MiB）"},
        {EACCES, "/d/alert-rules.json：Permission denied"},
    };
    for (const auto& [error, text] : cases) {
        // failure depends only on the error code and the path. EFBIG names the default 64 MiB cap.
        // An error with no text of its own, such as EACCES, falls back to the system's message.
        FileBytes file;
        file.error = error;
        EXPECT_EQ(file.failure("/d/alert-rules.json"), text);
    }
}
