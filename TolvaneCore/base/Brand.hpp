#pragma once
#include <string>
#include <string_view>

namespace tolvane {

/// The product's constants.
namespace Brand {
inline constexpr std::string_view name = "Tolvane";
inline constexpr std::string_view dataDirectory = "Tolvane";
inline constexpr std::string_view bundleID = "com.mevra.tolvane";
inline constexpr std::string_view version = "0.1.0";
std::string website();
/// The host of `website`, or the whole text when it has no host.
std::string websiteHost();
/// The host of any address, or the whole text when it has no host (the rule behind websiteHost).
std::string hostOf(std::string_view url);
}  // namespace Brand

}  // namespace tolvane
