/*
 * Runs one reload's queries against the UsageStore and turns the rows into the snapshot, today's
 * summary and the per-tool week figures. computeReload reads totals, breakdowns and sessions for
 * the caller's filter. One [day, agent] aggregate then feeds buildDaily, and today's per-tool rows
 * feed buildToolSummaries, so today's summary has to be filled before the tool summaries. Row keys
 * arrive as text: decimalInteger, agentKey and dayKeyOf parse them, and a row whose keys fail to
 * parse is skipped or falls back to today.
 */
#include "TolvaneApp/model/SnapshotReload.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <unordered_map>

#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/base/Saturating.hpp"
#include "TolvaneCore/base/Text.hpp"

namespace tolvane {

namespace {

// Joins a row's keys into one lookup string in buildDaily, so keys ["1","23"] and ["12","3"] give
// different strings.
constexpr char kKeySeparator = '\x01';

// Tokens and cost are added plainly, while the unpriced token and call counts saturate instead of
// wrapping on overflow.
void addInto(UsageRow& sum, const UsageRow& row) {
    sum.tokens += row.tokens;
    sum.cost += row.cost;
    sum.unpricedTokens = saturatingAdd(sum.unpricedTokens, row.unpricedTokens);
    sum.calls = saturatingAdd(sum.calls, row.calls);
}

// Accepts only raw values 1 to 3 before calling agentFromRaw; any other number or non-numeric text
// gives none, and callers then drop the row.
std::optional<Agent> agentKey(std::string_view text) {
    auto raw = decimalInteger(text);
    if (!raw || *raw < 1 || *raw > 3) return std::nullopt;
    return agentFromRaw(*raw);
}

/// A day key as an int; none when the text is no integer of the int range.
std::optional<int> dayKeyOf(std::string_view text) {
    auto v = decimalInteger(text);
    if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
    return static_cast<int>(*v);
}

}  // namespace

// One leading '+' is dropped first. The rest must be non-empty and wholly consumed by from_chars,
// so "12" gives 12, while "12a", "" and "+" give none, and so does a value beyond int64 because
// from_chars reports it as out of range.
std::optional<int64_t> decimalInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// Starts from an unlimited filter, which `all` keeps; a range with a day count becomes the last
// that many days ending at now. The tool set is copied only when it is smaller than the full list,
// so selecting every tool leaves agents unset instead of listing them.
UsageFilter rangeFilter(TimeRange range, const std::set<Agent>& agents, double now, const TimeZone& zone) {
    UsageFilter f;
    if (auto d = days(range)) f = UsageFilter::lastDays(*d, std::nullopt, now, zone);
    if (agents.size() < AgentInfo::allCases.size()) f.agents = agents;
    return f;
}

// Rows whose key is no tool raw value are skipped; when two rows map to one tool, the later
// assignment replaces the earlier.
std::map<Agent, UsageRow> byAgentMap(const std::vector<UsageRow>& rows) {
    std::map<Agent, UsageRow> out;
    for (const UsageRow& row : rows)
        if (auto agent = agentKey(row.key())) out[*agent] = row;
    return out;
}

void sortBreakdown(std::vector<UsageRow>& rows) {
    // stable_sort keeps the store's order among rows tied on both cost and total tokens.
    std::stable_sort(rows.begin(), rows.end(), [](const UsageRow& a, const UsageRow& b) {
        if (a.cost != b.cost) return a.cost > b.cost;
        return a.tokens.total() > b.tokens.total();
    });
}

std::vector<DayPoint> buildDaily(const std::vector<UsageRow>& dayAgentRows, std::optional<int> days,
                                 const std::optional<std::set<Agent>>& selected, int today, const TimeZone& zone) {
    // With a day count the series starts days - 1 days before today, so 7 covers today and the six
    // days before it. Without one it starts at the smallest row day, where a key that does not
    // parse counts as today; with no rows it is today alone.
    int first = today;
    if (days) {
        first = FastTime::shift(today, 1 - static_cast<int64_t>(*days));
    } else if (!dayAgentRows.empty()) {
        first = INT32_MAX;
        for (const UsageRow& row : dayAgentRows) first = std::min(first, dayKeyOf(row.key()).value_or(today));
    }
    // A row repeated with the same keys leaves only the later one in the index.
    std::unordered_map<std::string, const UsageRow*> index;
    index.reserve(dayAgentRows.size());
    for (const UsageRow& row : dayAgentRows) {
        std::string key;
        for (size_t i = 0; i < row.keys.size(); ++i) {
            if (i > 0) key += kKeySeparator;
            key += row.keys[i];
        }
        index[key] = &row;
    }
    std::vector<DayPoint> points;
    // A first day after today, as a day count of 0 gives, yields an empty series.
    if (today < first) return points;
    std::vector<Agent> agents;
    for (Agent a : AgentInfo::allCases)
        if (!selected || selected->count(a)) agents.push_back(a);
    if (agents.empty()) return points;
    std::string key;
    // Each day gets one point per selected tool, in allCases order. The key is rebuilt from the
    // day's digits, the separator and the digits of the tool's raw value, so it only finds rows
    // whose two keys are exactly those strings. Days without a row keep zero cost and tokens.
    for (int day = first; day <= today; day = FastTime::shift(day, 1)) {
        const double date = FastTime::date(day, zone);
        for (Agent a : agents) {
            key = Text::digits(day);
            key += kKeySeparator;
            key += Text::digits(rawValue(a));
            DayPoint p{day, date, a, 0, 0};
            if (auto it = index.find(key); it != index.end()) {
                p.cost = it->second->cost;
                p.tokens = it->second->tokens.total();
            }
            points.push_back(p);
        }
    }
    return points;
}

std::map<Agent, ToolSummary> buildToolSummaries(const std::vector<UsageRow>& dayAgentRows,
                                                const std::map<Agent, UsageRow>& todayByAgent, int today) {
    std::map<Agent, ToolSummary> tools;
    for (const UsageRow& row : dayAgentRows) {
        // Rows with fewer than two keys, or with a day or tool key that does not parse, are
        // ignored; every other row adds to its tool's week sum, whatever its day.
        if (row.keys.size() < 2) continue;
        auto day = dayKeyOf(row.keys[0]);
        auto agent = agentKey(row.keys[1]);
        if (!day || !agent) continue;
        ToolSummary& summary = tools[*agent];
        addInto(summary.week, row);
        // Steps n back from today at most six times while the row day is still earlier, so k
        // counts days back and slot 6 - k is that day. Example: a row two days back stops at k = 2
        // and lands in slot 4, and a row from today stays at k = 0, slot 6. A row older than six
        // days, or later than today, leaves n different from its day and adds only to the week
        // sum.
        int n = today;
        int k = 0;
        while (k < 6 && *day < n) {
            n = FastTime::shift(n, -1);
            ++k;
        }
        if (n == *day) {
            summary.dailyCost[static_cast<size_t>(6 - k)] += row.cost;
            summary.dailyTokens[static_cast<size_t>(6 - k)] += static_cast<double>(row.tokens.total());
        }
    }
    // Today's figures come from the separate per-tool map, so a tool with usage today but no week
    // row still gets an entry.
    for (const auto& [agent, row] : todayByAgent) tools[agent].today = row;
    return tools;
}

ReloadResult computeReload(UsageStore& store, const ReloadInputs& in, double now, const TimeZone& zone) {
    ReloadResult r;
    const UsageFilter& filter = in.filter;
    const PriceCatalog& prices = in.prices;
    Snapshot& s = r.snapshot;
    // A query whose filter equals one already answered in this reload takes that answer instead of
    // reading the ledger again: the results are the same by construction.
    s.totals = store.totals(filter, prices);
    s.sessionCount = store.distinctSessions(filter);
    s.byAgent = store.aggregate({Dimension::agent}, filter, prices);
    s.byModel = store.aggregate({Dimension::model}, filter, prices);
    sortBreakdown(s.byModel);
    s.byProject = store.aggregate({Dimension::project}, filter, prices);
    sortBreakdown(s.byProject);
    s.sessions = store.sessions(filter, prices);
    // previous stays empty when previousPeriod gives none.
    if (auto previous = filter.previousPeriod(now, zone)) s.previous = store.totals(*previous, prices);
    // The same filter without its tool restriction; when the filter had none, the two compare
    // equal and the byAgent rows already fetched are reused.
    UsageFilter everyTool = filter;
    everyTool.agents.reset();
    s.byAgentAll = byAgentMap(everyTool == filter ? s.byAgent : store.aggregate({Dimension::agent}, everyTool, prices));
    r.stats = store.stats();

    const int today = FastTime::dayKey(now, zone);
    // Fetched once: it feeds the daily series and, when the week filter equals the caller's, the
    // tool summaries too.
    const std::vector<UsageRow> dayAgentRows = store.aggregate({Dimension::day, Dimension::agent}, filter, prices);
    s.daily = buildDaily(dayAgentRows, in.days, filter.agents, today, zone);

    // A filter of today alone with no tool restriction, so today's summary covers every tool
    // whatever the selection.
    UsageFilter todayOnly;
    todayOnly.fromDay = today;
    todayOnly.toDay = today;
    if (todayOnly == filter) {
        r.today.total = s.totals;
        r.today.byAgent = byAgentMap(s.byAgent);
    } else {
        r.today.total = store.totals(todayOnly, prices);
        r.today.byAgent = byAgentMap(store.aggregate({Dimension::agent}, todayOnly, prices));
    }

    // The seven days from six before today through today, matching ToolSummary's seven slots.
    // r.today.byAgent has to be filled by now, because buildToolSummaries copies it.
    UsageFilter lastWeek;
    lastWeek.fromDay = FastTime::shift(today, -6);
    lastWeek.toDay = today;
    r.tools = buildToolSummaries(
        lastWeek == filter ? dayAgentRows : store.aggregate({Dimension::day, Dimension::agent}, lastWeek, prices),
        r.today.byAgent, today);
    r.quotas = store.quotas();
    return r;
}

}  // namespace tolvane
