#pragma once
#include <cstring>
#include <string>

#include "TolvaneCore/base/Error.hpp"

namespace tolvane {

/// A failure of the operating system on a path, passed on with its own description.
class OSError : public Error {
public:
    OSError(int code, const std::string& path)
        : Error(path + ": " + std::strerror(code)), code_(code), path_(path) {}
    int code() const { return code_; }
    const std::string& path() const { return path_; }

private:
    int code_;
    std::string path_;
};

}  // namespace tolvane
