#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TolvaneCore/usage/ScanTypes.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"

namespace tolvane::usage_seed {

/// One event of a seeded session.
struct Call {
    double ts = 0;
    std::string model;
    Tokens tokens;
};

/// Writes sessions and events into a store through apply, one log file per session.
class Seeder {
public:
    explicit Seeder(UsageStore& store) : store_(store) {}

    void session(Agent agent, const SessionPatch& patch, const std::vector<Call>& calls,
                 std::optional<std::string> error = std::nullopt) {
        FileScanResult result;
        result.task.path = "/logs/file-" + std::to_string(++files_) + ".jsonl";
        result.task.agent = agent;
        result.newOffset = 1;
        result.error = std::move(error);
        result.sessions[patch.sid] = patch;
        for (const Call& c : calls)
            result.events.push_back(UsageEvent{++keys_, patch.sid, c.ts, c.model, c.tokens});
        ASSERT_EQ(store_.apply(result), static_cast<int>(calls.size()));
    }

    /// A session known only by its id.
    void calls(Agent agent, const std::string& sid, const std::vector<Call>& calls) {
        session(agent, SessionPatch(sid), calls);
    }

private:
    UsageStore& store_;
    // Shared by every seeder, so that several seeders of one store never reuse a path or a key.
    static inline int files_ = 0;
    static inline int64_t keys_ = 0;
};

inline SessionPatch patch(std::string sid, std::optional<std::string> project,
                          std::optional<std::string> title = std::nullopt,
                          std::optional<std::string> account = std::nullopt,
                          std::optional<std::string> source = std::nullopt) {
    SessionPatch p(std::move(sid));
    p.project = std::move(project);
    p.title = std::move(title);
    p.titleRank = 3;
    p.account = std::move(account);
    p.source = std::move(source);
    return p;
}

}  // namespace tolvane::usage_seed
