#pragma once
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tolvane::JsonRead {

// Strict readers of single nlohmann values for the settings and state files. Each gives none when the
// value has another JSON type; a number that is not finite counts as missing.

/// A whole number within int64: an integer, or a number with a zero fraction (5.0) inside the range.
inline std::optional<int64_t> int64Value(const nlohmann::json& v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // -2^63 is exact as a double; 2^63 is the first value above the range.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

inline std::optional<double> doubleValue(const nlohmann::json& v) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

inline std::optional<bool> boolValue(const nlohmann::json& v) {
    if (!v.is_boolean()) return std::nullopt;
    return v.get<bool>();
}

inline std::optional<std::string> stringValue(const nlohmann::json& v) {
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

/// A required member of an object read with `read`; none when it is missing or does not read.
template <class Read>
auto required(const nlohmann::json& object, const char* key, Read read) -> decltype(read(object)) {
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    return read(*it);
}

/// An optional member: missing or null leaves `out` absent and succeeds; a value that does not read
/// fails.
template <class T, class Read>
bool optional(const nlohmann::json& object, const char* key, std::optional<T>& out, Read read) {
    out.reset();
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    auto v = read(*it);
    if (!v) return false;
    out = std::move(*v);
    return true;
}

/// Compact text of a document the program wrote; invalid UTF-8 in texts is replaced, never thrown.
inline std::string compact(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tolvane::JsonRead
