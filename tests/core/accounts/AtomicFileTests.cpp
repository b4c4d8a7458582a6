#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/core/TestFiles.hpp"
#include "TolvaneCore/accounts/AtomicFile.hpp"
#include "TolvaneCore/accounts/ProfileError.hpp"

using namespace tolvane;
namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = testing_files::freshDir();
        oldMask_ = ::umask(022);
    }
    void TearDown() override { ::umask(oldMask_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
    mode_t oldMask_ = 0;
};

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

std::string thrownText(const std::function<void()>& f) {
    try {
        f();
    } catch (const ProfileError& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

}  // namespace

TEST_F(AtomicFileTest, ReplacesWithExactlyTheRequestedModeWhateverTheUmask) {
    struct Case {
        mode_t umask;
        int existingMode;  // -1: no file yet
        mode_t mode;
        std::string data;
    };
    const std::string binary("a\0b\nc\0", 6);
    const Case cases[] = {
        {022, 0644, 0600, "{\"token\":\"new\"}"},
        {077, -1, 0644, "{}"},
        {0, 0600, 0640, binary},
        {0277, -1, 0600, std::string(300000, 'x')},
        {022, 0600, 0600, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("case " + std::to_string(n));
        const std::string target = path("auth" + std::to_string(n++) + ".json");
        if (c.existingMode >= 0) {
            std::ofstream(target) << "old content that is longer than the new one";
            ::chmod(target.c_str(), static_cast<mode_t>(c.existingMode));
        }
        ::umask(c.umask);
        AtomicFile::write(c.data, target, c.mode);
        ::umask(022);
        EXPECT_EQ(contents(target), c.data);
        EXPECT_EQ(modeOf(target), c.mode);
    }
    // Only the targets remain: no temporary file beside them.
    EXPECT_EQ(entries(), (std::vector<std::string>{"auth0.json", "auth1.json", "auth2.json", "auth3.json",
                                                   "auth4.json"}));
}

TEST_F(AtomicFileTest, AFolderThatCannotTakeTheFileNamesTheTargetAndTheReason) {
    // The temporary file is never made: the text names the file the caller asked for and why.
    std::ofstream(path("plain")) << "a file, not a folder";
    fs::create_directory(path("locked"));
    ::chmod(path("locked").c_str(), 0500);
    struct Case {
        std::string target;
        int error;
        bool needsPermissions;  // root writes into a folder without write permission
    };
    const std::vector<Case> cases = {
        {path("missing/auth.json"), ENOENT, false},
        {path("plain/auth.json"), ENOTDIR, false},
        {path("locked/auth.json"), EACCES, true},
    };
    for (const Case& c : cases) {
        if (c.needsPermissions && ::geteuid() == 0) continue;
        EXPECT_EQ(thrownText([&] { AtomicFile::write("{}", c.target, 0600); }),
                  "无法写入 " + c.target + "：" + std::strerror(c.error));
    }
    ::chmod(path("locked").c_str(), 0700);
    EXPECT_FALSE(fs::exists(path("missing")));
    EXPECT_TRUE(fs::is_empty(path("locked")));
}

TEST_F(AtomicFileTest, FailedRenameLeavesTargetAndNoTemporaryFile) {
    // A non-empty folder where the file should go cannot be renamed over.
    const std::string target = path("credentials.json");
    fs::create_directory(target);
    std::ofstream(target + "/keep") << "kept";
    const std::string text = thrownText([&] { AtomicFile::write("secret", target, 0600); });
    EXPECT_TRUE(text == "无法替换 " + target + "：" + std::strerror(EISDIR) ||
                text == "无法替换 " + target + "：" + std::strerror(ENOTEMPTY))
        << text;
    EXPECT_EQ(contents(target + "/keep"), "kept");
    EXPECT_EQ(entries(), std::vector<std::string>{"credentials.json"});
}

TEST_F(AtomicFileTest, ReplacesALinkInsteadOfWritingThroughIt) {
    const std::string elsewhere = path("elsewhere");
    std::ofstream(elsewhere) << "untouched";
    const std::string target = path("auth.json");
    fs::create_symlink(elsewhere, target);
    AtomicFile::write("new", target, 0600);
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(contents(elsewhere), "untouched");
}

TEST_F(AtomicFileTest, WriteThroughLinkReplacesTheFinalTargetAndKeepsTheLinks) {
    // The user's dotfiles folder, with the real files, beside the folder the tool reads.
    fs::create_directories(path("dotfiles"));
    fs::create_directories(path("home"));
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> links;  // link path, what it points to (as written)
        std::string written;                                    // the path handed to writeThroughLink
        std::string replaced;                                   // the file that must hold the new bytes
        std::vector<std::string> dotfiles;                      // the dotfiles folder afterwards
        bool existed = true;                                    // the replaced file was there before
    };
    const Case cases[] = {
        {"relative link", {{"home/a.json", "../dotfiles/a.json"}}, "home/a.json", "dotfiles/a.json", {"a.json"}},
        {"absolute link", {{"home/b.json", path("dotfiles/b.json")}}, "home/b.json", "dotfiles/b.json", {"b.json"}},
        {"chain of links",
         {{"home/c.json", "c-step.json"}, {"home/c-step.json", "../dotfiles/c.json"}},
         "home/c.json",
         "dotfiles/c.json",
         {"c.json"}},
        // A link whose file is not there yet (a dotfiles checkout without it) gets its file.
        {"link that does not resolve",
         {{"home/d.json", "../dotfiles/gone.json"}},
         "home/d.json",
         "dotfiles/gone.json",
         {"gone.json"},
         false},
        {"plain file", {}, "home/e.json", "home/e.json", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(path("dotfiles"))) fs::remove(entry.path());
        if (c.replaced.starts_with("dotfiles/") && c.existed) {
            std::ofstream(path(c.replaced)) << "old";
            ::chmod(path(c.replaced).c_str(), 0644);
        }
        for (const auto& [link, to] : c.links) fs::create_symlink(to, path(link));

        AtomicFile::writeThroughLink("new", path(c.written), 0600);

        EXPECT_EQ(contents(path(c.written)), "new");
        EXPECT_EQ(contents(path(c.replaced)), "new");
        EXPECT_EQ(modeOf(path(c.replaced)), 0600u);
        EXPECT_FALSE(fs::is_symlink(path(c.replaced)));
        if (c.replaced != c.written) {
            for (const auto& [link, to] : c.links) EXPECT_EQ(fs::read_symlink(path(link)), to) << link;
        }
        std::vector<std::string> dotfiles;
        for (const auto& entry : fs::directory_iterator(path("dotfiles")))
            dotfiles.push_back(entry.path().filename().string());
        EXPECT_EQ(dotfiles, c.dotfiles);  // no temporary file left in the target's folder
    }
}

TEST_F(AtomicFileTest, WriteThroughLinkRefusesWhatIsNotAFileAndLeavesItAlone) {
    // A write there would replace a pipe, a device or a folder that the link points to.
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    fs::create_directories(path("folder"));
    const std::pair<std::string, std::string> cases[] = {
        {"pipe", path("pipe")}, {"folder", path("folder")}, {"loop", path("auth.json")}};
    for (const auto& [name, to] : cases) {
        SCOPED_TRACE(name);
        fs::remove(path("auth.json"));
        fs::create_symlink(to, path("auth.json"));
        const std::string text = thrownText([&] { AtomicFile::writeThroughLink("new", path("auth.json"), 0600); });
        EXPECT_NE(text.find(name == "loop" ? path("auth.json") : to), std::string::npos) << text;
        EXPECT_TRUE(fs::is_symlink(path("auth.json")));
        EXPECT_EQ(fs::read_symlink(path("auth.json")), to);
    }
    EXPECT_TRUE(fs::is_fifo(path("pipe")));
    EXPECT_TRUE(fs::is_directory(path("folder")));
    EXPECT_EQ(entries(), (std::vector<std::string>{"auth.json", "folder", "pipe"}));
}
