#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "TolvaneCore/base/FunctionRef.hpp"
#include "TolvaneCore/base/SQLite.hpp"
#include "TolvaneCore/records/UsageRecords.hpp"
#include "TolvaneCore/usage/UsageQueryTypes.hpp"

namespace tolvane {

/// The sums of one group of summary rows.
struct SummaryGroup {
    /// One per dimension, as the database gives the value as text; only when they differ from those
    /// of the group before (the first group of a row of the result), else null.
    const std::vector<std::string>* keys;
    const std::string& model;
    int64_t tier;
    const Tokens& tokens;
    int64_t calls;
};

/// The columns `groupSummaryRows` reads, in this order, from a summary table `e`.
inline constexpr const char* kSummaryRowColumns =
    "e.day, e.agent, e.model, e.tier, e.input, e.output, e.cache_read, e.cache_write, e.cache_write_1h, "
    "e.reasoning, e.calls";

/// Runs `stmt` (kSummaryRowColumns, then the session id or anything when no dimension needs the
/// session), sums its rows per dimensions, model and tier and calls onGroup for each group in the
/// order a GROUP BY over those keys gives. The keys are grouped as numbers (texts by a number of their own), and a session's project
/// and account are looked up once per query; a row whose session is missing counts only when no
/// dimension needs the session. Day, agent, model, project and account only (no hour). The sums stop
/// at the ends of the range; a failing step ends the rows like their end.
void groupSummaryRows(SQLiteDB& db, Statement& stmt, const std::vector<Dimension>& by,
                      FunctionRef<void(const SummaryGroup&)> onGroup);

/// The groups of a query by day and tool from the day table read in the order of its key (day, agent,
/// model, tier; kSummaryRowColumns): the table holds one row per key, so each row is a group of its own
/// and they come in the order a GROUP BY gives. A failing step ends the rows like their end.
void groupDayRows(Statement& stmt, FunctionRef<void(const SummaryGroup&)> onGroup);

/// The columns `groupSessionTotals` reads, in this order, from rollup_session_total `e`.
inline constexpr const char* kSessionTotalColumns = "e.session_id, e.agent, e.totals";

/// As `groupSummaryRows`, from the sessions' whole-life totals (kSessionTotalColumns): agent, model,
/// project and account only (no day, no hour). Throws an Error when a session's totals are damaged or
/// a step fails.
void groupSessionTotals(SQLiteDB& db, Statement& stmt, const std::vector<Dimension>& by,
                        FunctionRef<void(const SummaryGroup&)> onGroup);

/// One group of `groupSummarySessions`: a session's sums for one model and tier.
struct SessionGroup {
    const SessionRow& session;  ///< its identity and texts; no sums
    const std::string& model;
    int64_t tier;
    const Tokens& tokens;
    int64_t calls;
    double firstTS, lastTS;
};

/// The columns `groupSummarySessions` reads, in this order, from rollup_session `e`.
inline constexpr const char* kSessionSummaryColumns =
    "e.session_id, e.model, e.tier, e.input, e.output, e.cache_read, e.cache_write, e.cache_write_1h, e.reasoning, "
    "e.calls, e.first_ts, e.last_ts";

/// Runs `stmt` (kSessionSummaryColumns), sums its rows per session, model and tier and calls onGroup
/// for each group in the order a GROUP BY over (session, model, tier) gives. Each session's row is
/// looked up once; rows of a session without one are left out.
void groupSummarySessions(SQLiteDB& db, Statement& stmt, FunctionRef<void(const SessionGroup&)> onGroup);

}  // namespace tolvane
