#pragma once
#include <stdexcept>
#include <string>

namespace tolvane {

/// Base of every error the core throws; what() is the user-facing text.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& description) : std::runtime_error(description) {}
    std::string description() const { return what(); }
};

}  // namespace tolvane
