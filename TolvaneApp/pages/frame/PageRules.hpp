#pragma once
// Pure rules shared by the pages: the range choices, the tool selection, the progress shown while the
// logs are indexed and the money text of a usage row.
#include <QString>

#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "TolvaneApp/model/UsageSnapshot.hpp"
#include "TolvaneCore/records/UsageRecords.hpp"
#include "TolvaneCore/usage/Indexer.hpp"

namespace tolvane::PageRules {

/// The five ranges in order with their titles: "今天", "7 天", "30 天", "90 天", "全部".
std::vector<std::pair<TimeRange, QString>> rangeOptions();

/// The selection after switching `agent` on or off; switching off the only selected tool changes nothing.
std::set<Agent> toggleAgent(const std::set<Agent>& selected, Agent agent, bool on);

/// The money text of a usage row: "—" when only unpriced usage exists, else the cost with "+" when
/// some tokens had no price.
QString amountText(const UsageRow& row);

/// The bar's value while indexing: 0 before any progress is reported, else the progress's fraction.
double progressFraction(const std::optional<IndexProgress>& progress);

}  // namespace tolvane::PageRules
