#pragma once
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolvane::JWT {

/// The payload of a JSON web token as a JSON object, or none. The signature is not checked: the
/// claims serve display and matching only.
std::optional<nlohmann::json> claims(std::string_view token);

/// Strict standard Base64 (RFC 4648, padded to a multiple of 4); none on any other input.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace tolvane::JWT
