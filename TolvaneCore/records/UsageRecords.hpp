#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolvane {

/// The three tools. The raw value is what the database and the JSON forms hold.
enum class Agent : int { claude = 1, codex = 2, gemini = 3 };

namespace AgentInfo {
inline constexpr std::array<Agent, 3> allCases{Agent::claude, Agent::codex, Agent::gemini};
}
inline constexpr int rawValue(Agent a) { return static_cast<int>(a); }
std::optional<Agent> agentFromRaw(int64_t raw);
std::string_view slug(Agent a);
std::string_view displayName(Agent a);

namespace detail {
/// A wide sum brought back into the int64 range, stopping at its ends.
inline int64_t clampedToInt64(__int128 sum) {
    if (sum > INT64_MAX) return INT64_MAX;
    if (sum < INT64_MIN) return INT64_MIN;
    return static_cast<int64_t>(sum);
}
}  // namespace detail

/// Token counters of one model call. cacheWrite1h is part of cacheWrite and reasoning is part of
/// output, so neither is ever added into total or context. Counters come from log files and may be
/// absurd: the sums and `+=` stop at the ends of the int64 range instead of overflowing, and a sum
/// is zero only when its exact value is.
struct Tokens {
    int64_t input = 0;
    int64_t output = 0;
    int64_t cacheRead = 0;
    int64_t cacheWrite = 0;
    int64_t cacheWrite1h = 0;
    int64_t reasoning = 0;

    int64_t total() const {
        return detail::clampedToInt64(static_cast<__int128>(input) + output + cacheRead + cacheWrite);
    }
    int64_t context() const { return detail::clampedToInt64(static_cast<__int128>(input) + cacheRead + cacheWrite); }
    bool isZero() const { return total() == 0; }
    std::optional<double> cacheHitRate() const;

    Tokens& operator+=(const Tokens& o);
    friend Tokens operator+(Tokens a, const Tokens& b) { return a += b; }
    friend bool operator==(const Tokens&, const Tokens&) = default;

    nlohmann::json toJSON() const;
    /// Reads the JSON form; none when a counter is missing or not an integer.
    static std::optional<Tokens> fromJSON(const nlohmann::json& j);
};

/// One model call as a scanner reports it.
struct UsageEvent {
    int64_t key = 0;
    std::string session;
    double timestamp = 0;
    std::string model;
    Tokens tokens;
};

/// What a scanner learned about one session in one pass over a file.
struct SessionPatch {
    std::string sid;
    std::optional<std::string> project;
    std::optional<std::string> title;
    int64_t titleRank = 0;
    std::optional<std::string> account;
    std::optional<std::string> parent;
    std::optional<std::string> source;

    SessionPatch() = default;
    explicit SessionPatch(std::string sid_) : sid(std::move(sid_)) {}
    friend bool operator==(const SessionPatch&, const SessionPatch&) = default;
};

/// One rate-limit window of a tool account.
struct QuotaWindow {
    std::string label;
    double usedPercent = 0;
    std::optional<int64_t> windowMinutes;
    std::optional<double> resetsAt;

    friend bool operator==(const QuotaWindow&, const QuotaWindow&) = default;

    /// None when usedPercent or resetsAt is not finite.
    std::optional<nlohmann::json> toJSON() const;
    static std::optional<QuotaWindow> fromJSON(const nlohmann::json& j);
};

/// One observation of one tool account's windows.
struct QuotaSnapshot {
    Agent agent = Agent::claude;
    std::string account;
    std::optional<std::string> plan;
    double observedAt = 0;
    std::vector<QuotaWindow> windows;
    std::optional<std::string> note;

    friend bool operator==(const QuotaSnapshot&, const QuotaSnapshot&) = default;

    /// None when a number that must be finite is not.
    std::optional<nlohmann::json> toJSON() const;
    /// The compact JSON text, or none when the value cannot be written.
    std::optional<std::string> toJSONText() const;
    static std::optional<QuotaSnapshot> fromJSON(const nlohmann::json& j);
    /// Parses text; none when it is not JSON or not a snapshot.
    static std::optional<QuotaSnapshot> fromJSONText(std::string_view text);
};

}  // namespace tolvane
