#pragma once
// Small helpers for tests that write fixture files into a private temp folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tolvane::testing_files {

/// Removes the folders made by freshDir() when their test ends, unless it failed (kept to look at).
class FreshDirCleaner : public ::testing::EmptyTestEventListener {
public:
    void add(const std::string& dir) { dirs_.push_back(dir); }
    void OnTestEnd(const ::testing::TestInfo& info) override {
        if (!info.result()->Failed()) {
            for (const std::string& dir : dirs_) {
                std::error_code ignored;
                std::filesystem::remove_all(dir, ignored);
            }
        }
        dirs_.clear();
    }

private:
    std::vector<std::string> dirs_;
};

inline FreshDirCleaner& freshDirCleaner() {
    static FreshDirCleaner* cleaner = [] {
        auto* made = new FreshDirCleaner;  // owned by GoogleTest once appended
        ::testing::UnitTest::GetInstance()->listeners().Append(made);
        return made;
    }();
    return *cleaner;
}

/// A fresh, empty folder for the running test (unique per test and process), removed when the test
/// ends unless it failed.
inline std::string freshDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    auto dir = std::filesystem::path(::testing::TempDir()) /
               ("tolvane-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    freshDirCleaner().add(dir.string());
    return dir.string();
}

inline void writeFile(const std::string& path, std::string_view bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

inline void appendFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot append to " + path);
}

/// Sets the access and modification times of `path` (not of a link's target) to `mtime`.
inline void setMTime(const std::string& path, double mtime) {
    timespec times[2];
    times[0].tv_sec = static_cast<time_t>(mtime);
    times[0].tv_nsec = static_cast<long>((mtime - static_cast<double>(times[0].tv_sec)) * 1e9);
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

/// One zstd frame holding `bytes`.
inline std::string zstdFrame(std::string_view bytes, int level = 1) {
    std::string out(ZSTD_compressBound(bytes.size()), '\0');
    size_t n = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), level);
    if (ZSTD_isError(n)) throw std::runtime_error(ZSTD_getErrorName(n));
    out.resize(n);
    return out;
}

}  // namespace tolvane::testing_files
