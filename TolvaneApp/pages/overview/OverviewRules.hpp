#pragma once
// The overview page's texts as pure functions of the snapshot: the range's title, the comparison with
// the previous period, the five headline figures and the two ledgers with their shares.
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TolvaneApp/model/UsageSnapshot.hpp"

namespace tolvane::OverviewRules {

/// "今天", "全部", or "近 N 天".
QString rangeTitle(TimeRange range);

/// How the period compares with the equally long one before ("比前 7 天同一时段 ↑ 25%", "与昨天同一时段持平",
/// "前 7 天同一时段没有用量"), by cost, or by tokens when either side has no cost; then "含未定价模型" when
/// the totals hold unpriced tokens; the parts joined by " · ", empty when there are none.
QString comparison(const UsageRow& totals, const std::optional<UsageRow>& previous, TimeRange range);

/// One headline figure: a label over its value.
struct Metric {
    QString label;
    QString value;
    friend bool operator==(const Metric&, const Metric&) = default;
};
/// "Token", "输出", "缓存命中", "调用" and "会话" with their values.
std::vector<Metric> metricsTexts(const UsageRow& totals, int64_t sessionCount);

/// A row's share of its ledger: by cost when the row and the ledger have cost, else by tokens; none when
/// the ledger has no tokens; "<1%" below one percent.
std::optional<QString> shareText(const UsageRow& row, double totalCost, double totalTokens);

/// The display names of the ledgers' keys: the model name, or "（未知）"; the project's short name.
QString modelName(const std::string& key);
QString projectName(const std::string& key);

/// One ledger as shown: its first six rows and, when it holds more, the footer's text "全部 N 个".
struct LedgerLine {
    QString name;
    std::optional<QString> share;
    QString amount;
    QString key;  // the raw key, the row's tooltip
    friend bool operator==(const LedgerLine&, const LedgerLine&) = default;
};
struct Ledger {
    std::vector<LedgerLine> lines;
    std::optional<QString> footer;
    friend bool operator==(const Ledger&, const Ledger&) = default;
};
inline constexpr size_t ledgerRows = 6;
Ledger ledgerModel(const std::vector<UsageRow>& rows, const std::function<QString(const std::string&)>& name);

}  // namespace tolvane::OverviewRules
