#pragma once
#include <string>

namespace tolvane::cli {

/// The help text: product name and version, the usage lines, no trailing line feed.
std::string helpText();

inline constexpr const char* demoSeedUsage = "用法：tolvane-cli demo-seed --root <一个新的空目录>";

}  // namespace tolvane::cli
