#pragma once
// The C library's locale for one test, as the app has it after QApplication set it from the user's
// environment. The machine may have no locale but C generated: the test's own is compiled with
// `localedef` into a private folder (LOCPATH) once per process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tolvane::testing_app {

/// Compiles `name` ("de_DE.UTF-8") from the system's locale sources into a private folder; false when
/// that cannot be done here (no localedef, no sources).
inline bool generateLocale(const std::string& name, std::string& folder) {
    folder = ::testing::TempDir() + "/tolvane-locales-" + std::to_string(::getpid());
    if (std::filesystem::exists(folder + "/" + name)) return true;
    std::filesystem::create_directories(folder);
    const auto dot = name.find('.');
    const std::string source = name.substr(0, dot), charset = dot == std::string::npos ? "UTF-8" : name.substr(dot + 1);
    const std::string command = "localedef -i " + source + " -f " + charset + " '" + folder + "/" + name + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(folder + "/" + name);
}

/// Sets LC_ALL to a generated locale for its lifetime and restores the previous one. `active()` is
/// false when the locale could not be had (the test skips).
class ScopedSystemLocale {
public:
    explicit ScopedSystemLocale(const std::string& name) : saved_(std::setlocale(LC_ALL, nullptr)) {
        std::string folder;
        if (!generateLocale(name, folder)) return;
        ::setenv("LOCPATH", folder.c_str(), 1);
        active_ = std::setlocale(LC_ALL, name.c_str()) != nullptr;
    }
    ~ScopedSystemLocale() {
        ::unsetenv("LOCPATH");
        std::setlocale(LC_ALL, saved_.c_str());
    }
    bool active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};

}  // namespace tolvane::testing_app
