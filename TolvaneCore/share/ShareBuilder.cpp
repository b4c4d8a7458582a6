/*
 * Builds the data of a usage share card for one period ending today in the current time zone.
 * build reads totals and the session count from the store, then day, agent, model, hour and
 * project aggregates. Each aggregate goes to a fill helper that writes its part of the ShareData.
 * Row keys are text and are parsed back into day keys, agent raw values or hours; rows whose keys
 * do not parse are skipped. fillAgentShares decides whether project shares weigh cost or tokens,
 * so it must run before fillProjects.
 */
#include "TolvaneCore/share/ShareBuilder.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>
#include <string>

#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/base/Saturating.hpp"
#include "TolvaneCore/base/TimeZone.hpp"

namespace tolvane::ShareBuilder {

namespace {

std::optional<int64_t> parseKey(const std::string& key) {
    int64_t value = 0;
    const auto r = std::from_chars(key.data(), key.data() + key.size(), value);
    // The whole key must be a decimal integer: "12x" or an empty key give none, and from_chars
    // takes a leading minus but no plus sign or spaces.
    if (key.empty() || r.ec != std::errc() || r.ptr != key.data() + key.size()) return std::nullopt;
    return value;
}

std::optional<int> parseDay(const std::string& key) {
    auto v = parseKey(key);
    // Values beyond int range are rejected rather than truncated.
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(*v);
}

// The text after the last "/", or the whole key when that is empty.
std::string lastComponent(const std::string& key) {
    const auto slash = key.rfind('/');
    if (slash == std::string::npos) return key;
    std::string tail = key.substr(slash + 1);
    // For example, "a/b" gives "b" while "a/b/" has an empty tail and gives "a/b/".
    return tail.empty() ? key : tail;
}

UsageFilter dayRange(std::optional<int> from, int to) {
    UsageFilter f;
    f.fromDay = from;
    f.toDay = to;
    return f;
}

void fillDays(ShareData& d, const std::vector<UsageRow>& rows, std::optional<int> start) {
    for (const UsageRow& row : rows) {
        // activeDays counts rows with a positive token total, while firstDay is the smallest
        // parsable day key whatever its total.
        if (row.tokens.total() > 0) ++d.activeDays;
        if (auto day = parseDay(row.key()); day && (!d.firstDay || *day < *d.firstDay)) d.firstDay = day;
    }
    // For all time the span starts at the first day with data; for other periods it starts at the
    // period start.
    const std::optional<int> first = d.period == SharePeriod::all ? d.firstDay : start;
    if (first && *first < d.today) {
        int64_t span = 0;
        // Counts days from first to today inclusive, stepping with FastTime::shift and capped at
        // 100000. First three days before today gives 4; when first is not before today, spanDays
        // is left as it was.
        for (int day = *first; day <= d.today && span < 100000; day = FastTime::shift(day, 1)) ++span;
        d.spanDays = span;
    }
    if (rows.empty()) return;
    const UsageRow* best = &rows.front();
    // The best day has the highest cost, with ties broken by the higher token total; a full tie
    // keeps the earlier row.
    for (const UsageRow& row : rows)
        if (row.cost > best->cost || (row.cost == best->cost && row.tokens.total() > best->tokens.total()))
            best = &row;
    if (auto day = parseDay(best->key()))
        d.bestDay = ShareData::BestDay{*day, best->cost, best->tokens.total()};
}

// Consecutive days with events ending today, or yesterday when today has none; at most 400. The day
// rows of all time already hold the 401 days the streak looks at, so that period reuses them.
int64_t streak(UsageStore& store, const PriceCatalog& prices, int today, const std::vector<UsageRow>* allDays) {
    // The streak window is the 401 days from today minus 400 through today.
    const int first = FastTime::shift(today, -400);
    std::vector<UsageRow> queried;
    // The store is queried only when the caller has no day rows covering the window.
    if (!allDays) queried = store.aggregate({Dimension::day}, dayRange(first, today), prices);
    std::set<int> days;
    for (const UsageRow& row : allDays ? *allDays : queried)
        if (auto day = parseDay(row.key()); day && *day >= first && *day <= today) days.insert(*day);
    if (days.empty()) return 0;
    // The streak may end yesterday. Example: days with events at today minus 1, 2 and 4 give 2,
    // and if neither today nor yesterday has events the loop adds nothing.
    int cursor = days.contains(today) ? today : FastTime::shift(today, -1);
    int64_t count = 0;
    while (days.contains(cursor) && count < 400) {
        ++count;
        cursor = FastTime::shift(cursor, -1);
    }
    return count;
}

// Fills the tool shares; gives whether values are token totals (no tool has a cost).
bool fillAgentShares(ShareData& d, const std::vector<UsageRow>& rows) {
    // When no agent row has a positive cost, shares fall back to token totals.
    const bool byTokens = std::none_of(rows.begin(), rows.end(), [](const UsageRow& r) { return r.cost > 0; });
    auto value = [byTokens](const UsageRow& r) {
        return byTokens ? static_cast<double>(r.tokens.total()) : r.cost;
    };
    double sum = 0;
    for (const UsageRow& row : rows) sum += value(row);
    // The negated test also stops on a NaN sum, leaving agentShares empty.
    if (!(sum > 0)) return byTokens;
    for (const UsageRow& row : rows) {
        const auto raw = parseKey(row.key());
        const auto agent = raw ? agentFromRaw(*raw) : std::nullopt;
        if (!agent) continue;
        const double fraction = value(row) / sum;
        // Zero shares are left out, and stable_sort keeps row order among equal fractions.
        if (fraction > 0) d.agentShares.push_back({*agent, fraction});
    }
    std::stable_sort(d.agentShares.begin(), d.agentShares.end(),
                     [](const auto& a, const auto& b) { return a.fraction > b.fraction; });
    return byTokens;
}

void fillItems(ShareData& d, std::vector<UsageRow> rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const UsageRow& a, const UsageRow& b) {
        // Models are ranked like the best day: by cost, then by token total.
        if (a.cost != b.cost) return a.cost > b.cost;
        return a.tokens.total() > b.tokens.total();
    });
    // At most four models are listed one by one; any further ones fold into a single item.
    const size_t shown = std::min<size_t>(rows.size(), 4);
    for (size_t i = 0; i < shown; ++i)
        d.items.push_back(
            {rows[i].key(), rows[i].calls, rows[i].cost, rows[i].tokens.total(), rows[i].isFullyPriced()});
    if (rows.size() <= 4) return;
    ShareData::Item rest;
    char count[24];
    const auto r = std::to_chars(count, count + sizeof count, rows.size() - 4);
    // The label carries the folded count; seven rows give four items plus one for 3 models.
    rest.name = "其他 " + std::string(count, r.ptr) + " 个模型";
    for (size_t i = 4; i < rows.size(); ++i) {
        rest.calls = saturatingAdd(rest.calls, rows[i].calls);
        rest.cost += rows[i].cost;
        rest.tokens = saturatingAdd(rest.tokens, rows[i].tokens.total());
        // The folded item stays priced only while every folded row is fully priced.
        rest.priced = rest.priced && rows[i].isFullyPriced();
    }
    d.items.push_back(std::move(rest));
}

void fillHours(ShareData& d, const std::vector<UsageRow>& rows) {
    for (const UsageRow& row : rows) {
        const auto hour = parseKey(row.key());
        // Hour keys outside 0 to 23 are ignored.
        if (hour && *hour >= 0 && *hour <= 23)
            d.hours[*hour] = saturatingAdd(d.hours[*hour], row.tokens.total());
    }
    int64_t sum = 0, late = 0;
    for (int h = 0; h < 24; ++h) {
        sum = saturatingAdd(sum, d.hours[h]);
        // Late hours are 22, 23 and 0 through 4, seven of the 24.
        if (h >= 22 || h <= 4) late = saturatingAdd(late, d.hours[h]);
    }
    if (sum <= 0) return;
    // max_element returns the first maximum, so a tie goes to the earliest hour.
    d.peakHour = static_cast<int>(std::max_element(d.hours.begin(), d.hours.end()) - d.hours.begin());
    d.lateShare = static_cast<double>(late) / static_cast<double>(sum);
}

void fillProjects(ShareData& d, const std::vector<UsageRow>& rows, bool byTokens) {
    auto value = [byTokens](const UsageRow& r) {
        return byTokens ? static_cast<double>(r.tokens.total()) : r.cost;
    };
    const UsageRow* top = nullptr;
    double sum = 0;
    for (const UsageRow& row : rows) {
        // Rows with an empty project key are neither counted nor added to the sum.
        if (row.key().empty()) continue;
        ++d.projectCount;
        sum += value(row);
        if (!top || value(row) > value(*top)) top = &row;
    }
    // The shown name is the last path component, so a key of /home/x/app gives app.
    if (top && sum > 0) d.topProject = ShareData::TopProject{lastComponent(top->key()), value(*top) / sum};
}

}  // namespace

ShareData build(UsageStore& store, const PriceCatalog& prices, SharePeriod period, double now) {
    const TimeZone zone = TimeZone::current();
    const int today = FastTime::dayKey(now, zone);
    const std::optional<int> start = startDay(period, today);
    const UsageFilter filter = dayRange(start, today);
    ShareData d(period, today, start);

    const UsageRow totals = store.totals(filter, prices);
    d.cost = totals.cost;
    d.fullyPriced = totals.isFullyPriced();
    d.tokens = totals.tokens.total();
    d.calls = totals.calls;
    d.sessions = store.distinctSessions(filter);

    const std::vector<UsageRow> days = store.aggregate({Dimension::day}, filter, prices);
    fillDays(d, days, start);
    // For all time the day rows already cover the streak window, so they are passed in to spare a
    // second query.
    d.streak = streak(store, prices, today, period == SharePeriod::all ? &days : nullptr);
    const bool byTokens = fillAgentShares(d, store.aggregate({Dimension::agent}, filter, prices));
    fillItems(d, store.aggregate({Dimension::model}, filter, prices));
    fillHours(d, store.aggregate({Dimension::hour}, filter, prices));
    fillProjects(d, store.aggregate({Dimension::project}, filter, prices), byTokens);

    // First and last event times are filled only for today, taken from the two ends of that day's
    // activity list.
    if (period == SharePeriod::today) {
        const auto events = store.activity(FastTime::date(today, zone));
        if (!events.empty()) {
            d.firstTS = events.front().ts;
            d.lastTS = events.back().ts;
        }
    }
    return d;
}

}  // namespace tolvane::ShareBuilder
