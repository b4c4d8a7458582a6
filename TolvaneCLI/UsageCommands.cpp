// The commands over the usage database: scan, stats and sessions.
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TolvaneCLI/Commands.hpp"
#include "TolvaneCLI/TextCells.hpp"
#include "TolvaneCore/usage/Indexer.hpp"
#include "TolvaneCore/base/Text.hpp"
#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"

namespace tolvane::cli {

namespace {

// "-" stands for a day the store does not have, as with an empty ledger.
std::string dayText(const std::optional<int>& day) { return day ? Text::digits(*day) : "-"; }

PriceCatalog openPrices(const CliContext& ctx) { return PriceCatalog(ctx.locations.pricesCachePath()); }

// Reads only the leading digits. A key with none sorts as 0, because from_chars leaves v unchanged
// on failure.
int64_t numericKey(const std::string& key) {
    int64_t v = 0;
    std::from_chars(key.data(), key.data() + key.size(), v);
    return v;
}

// An empty key is the single total row and is labelled "(全部)". Under the agent dimension, a fully
// numeric key is a raw agent value and is shown by its display name; unknown numbers stay as they
// are.
std::string rowLabel(const UsageRow& row, std::optional<Dimension> dim) {
    std::string label = row.key();
    if (label.empty()) label = "(全部)";
    if (dim == Dimension::agent) {
        int64_t raw = 0;
        auto [ptr, ec] = std::from_chars(label.data(), label.data() + label.size(), raw);
        if (ec == std::errc() && ptr == label.data() + label.size()) {
            if (auto agent = agentFromRaw(raw)) label = std::string(displayName(*agent));
        }
    }
    // A label longer than 32 characters keeps its last 31 after a leading "…", so long project
    // paths keep their tail.
    if (Text::characterCount(label) > 32) label = "…" + Text::suffix(label, 31);
    return label;
}

std::string statsLine(const std::string& label, const std::string& calls, const std::string& input,
                      const std::string& output, const std::string& cacheRead, const std::string& cacheWrite,
                      const std::string& hitRate, const std::string& cost) {
    // The label is left-aligned in 34 columns, and the seven numeric columns are right-aligned.
    return pad(label, 34, true) + pad(calls, 9, false) + pad(input, 16, false) + pad(output, 15, false) +
           pad(cacheRead, 18, false) + pad(cacheWrite, 16, false) + pad(hitRate, 8, false) + pad(cost, 12, false);
}

}  // namespace

std::unique_ptr<UsageStore> openLedgerForReading(const CliContext& ctx) {
    struct stat info {};
    // stat is used only to test whether the file exists. An absent file is opened for writing,
    // which creates an empty ledger.
    const bool exists = ::stat(ctx.dbPath.c_str(), &info) == 0;
    return std::make_unique<UsageStore>(ctx.dbPath, exists ? StoreAccess::read : StoreAccess::write);
}

namespace {

/// The ledger for `scan`. With --reset a damaged ledger of ours is moved aside first and indexed afresh;
/// a healthy one is emptied.
std::unique_ptr<UsageStore> openForScan(const CliContext& ctx) {
    const bool reset = ctx.flag("--reset");
    try {
        auto store = std::make_unique<UsageStore>(ctx.dbPath);
        if (reset) store->reset();
        return store;
    } catch (const DamagedLedger&) {
        // Without --reset, a damaged ledger propagates to runCli, which prints the recovery
        // advice.
        if (!reset) throw;
    }
    // The rename is reported only when setAsideDamaged returns a path. The ledger is opened fresh
    // in either case.
    if (auto aside = UsageStore::setAsideDamaged(ctx.dbPath, ctx.now())) ctx.print("损坏的索引库已改名留作备份：" + *aside);
    return std::make_unique<UsageStore>(ctx.dbPath);
}

}  // namespace

void runScan(const CliContext& ctx) {
    const auto ledger = openForScan(ctx);
    UsageStore& store = *ledger;
    // The summaries follow the price tiers of the catalogue in use, as the queries price with them.
    store.keepRollupsFor(openPrices(ctx).tierThresholds());
    Indexer indexer(store, ctx.locations);
    const bool terminal = ctx.console.errIsTerminal;
    const auto& err = ctx.console.err;
    // Progress goes only to a terminal. "\r" rewrites the same line, and the trailing spaces cover
    // the tail of a longer earlier line. Each update is a single err call, since err may be called
    // from several threads.
    auto summary = indexer.run([terminal, &err](const IndexProgress& p) {
        if (!terminal) return;
        err(format("\r扫描 %lld/%lld 文件  %.1f%%   ", static_cast<long long>(p.filesDone),
                   static_cast<long long>(p.filesTotal), p.fraction() * 100));
    });
    // Ends the progress line so the output that follows starts on a fresh line.
    if (terminal) err("\n");
    if (summary) {
        ctx.print(format("发现 %lld 个文件，扫描 %lld 个（%.2f GB），读到 %lld 条用量事件，用时 %.1f 秒",
                         static_cast<long long>(summary->filesSeen), static_cast<long long>(summary->filesScanned),
                         static_cast<double>(summary->bytesScanned) / 1e9,
                         static_cast<long long>(summary->eventsRead), summary->seconds));
        // Only the first 10 errors are printed.
        const size_t shown = std::min<size_t>(summary->errors.size(), 10);
        for (size_t i = 0; i < shown; ++i) ctx.print("  \u26A0\uFE0F " + summary->errors[i]);
    }
    // The ledger totals are printed even when storing failed, before the throw below.
    const StoreStats s = store.stats();
    ctx.print("索引库：" + Text::digits(s.files) + " 个文件 · " + Text::digits(s.events) + " 条事件 · " + Text::digits(s.sessions) +
              " 个会话 · " + dayText(s.firstDay) + " → " + dayText(s.lastDay));
    // What could not be stored is read again by the next scan; this one did not finish its work.
    if (summary && summary->storeFailure) throw Error(*summary->storeFailure);
}

void runStats(const CliContext& ctx) {
    const auto ledger = openLedgerForReading(ctx);
    UsageStore& store = *ledger;
    const PriceCatalog prices = openPrices(ctx);
    std::optional<Dimension> dim;
    // An unrecognised --by value gives no dimension, the same as leaving it out, so only the total
    // row is produced.
    if (auto by = ctx.option("--by")) dim = dimensionFromRaw(*by);
    std::vector<Dimension> dims;
    if (dim) dims.push_back(*dim);
    std::vector<UsageRow> rows = store.aggregate(dims, ctx.filter(), prices);

    // Day and hour keys sort ascending by number. Every other grouping sorts by total tokens,
    // largest first, and the stable sort keeps the store's order for ties.
    if (dim == Dimension::day || dim == Dimension::hour) {
        std::stable_sort(rows.begin(), rows.end(),
                         [](const UsageRow& a, const UsageRow& b) { return numericKey(a.key()) < numericKey(b.key()); });
    } else {
        std::stable_sort(rows.begin(), rows.end(),
                         [](const UsageRow& a, const UsageRow& b) { return a.tokens.total() > b.tokens.total(); });
    }

    if (ctx.flag("--json")) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& r : rows) {
            // A NaN or infinite cost fails the whole command instead of printing partial JSON.
            if (!std::isfinite(r.cost)) throw Error("费用不是有限数：" + r.key());
            out.push_back({{"key", r.key()},
                           {"input", r.tokens.input},
                           {"output", r.tokens.output},
                           {"cache_read", r.tokens.cacheRead},
                           {"cache_write", r.tokens.cacheWrite},
                           {"cache_write_1h", r.tokens.cacheWrite1h},
                           {"reasoning", r.tokens.reasoning},
                           {"calls", r.calls},
                           {"cost", r.cost},
                           {"unpriced", r.unpricedTokens}});
        }
        // Indented by 2 spaces. Invalid UTF-8 in keys is replaced instead of throwing, and the
        // JSON output ignores --top.
        ctx.print(out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
        return;
    }

    ctx.print(statsLine(dim ? std::string(rawValue(*dim)) : "合计", "调用", "输入", "输出", "读缓存", "写缓存",
                        "命中率", "API等价$"));
    // The table defaults to 40 rows and never goes beyond the number of rows available.
    const size_t limit = std::min(ctx.top(40), rows.size());
    for (size_t i = 0; i < limit; ++i) {
        const auto& r = rows[i];
        const auto hit = r.tokens.cacheHitRate();
        // A missing hit rate prints "-"; 0.426 prints "43%". An asterisk marks a cost that leaves
        // out unpriced tokens.
        ctx.print(statsLine(rowLabel(r, dim), fmt(r.calls), fmt(r.tokens.input), fmt(r.tokens.output),
                            fmt(r.tokens.cacheRead), fmt(r.tokens.cacheWrite), hit ? format("%.0f%%", *hit * 100) : "-",
                            format("%.2f", r.cost) + (r.unpricedTokens != 0 ? "*" : "")));
    }
    // The footnote checks every row, including rows beyond the --top limit.
    if (std::any_of(rows.begin(), rows.end(), [](const UsageRow& r) { return r.unpricedTokens != 0; }))
        ctx.print("* 含价格表里没有的模型，成本不完整");
}

void runSessions(const CliContext& ctx) {
    const auto ledger = openLedgerForReading(ctx);
    UsageStore& store = *ledger;
    const PriceCatalog prices = openPrices(ctx);
    std::vector<SessionRow> rows = store.sessions(ctx.filter(), prices);
    // Sessions are ranked by total tokens, largest first, and the first 20 are shown by default.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SessionRow& a, const SessionRow& b) { return a.tokens.total() > b.tokens.total(); });
    const size_t limit = std::min(ctx.top(20), rows.size());
    for (size_t i = 0; i < limit; ++i) {
        const auto& r = rows[i];
        // The title is used if present, otherwise the session id, cut to 40 characters and padded
        // to 44.
        const std::string name = Text::prefix(r.title.empty() ? r.sid : r.title, 40);
        ctx.print(pad(displayName(r.agent), 12, true) + pad(name, 44, true) + pad(fmt(r.tokens.total()), 16, false) +
                  pad(format("$%.2f", r.cost), 11, false) + "  " + std::string(Text::lastPathComponent(r.project)));
    }
}

}  // namespace tolvane::cli
