#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TolvaneCore/alerts/AlertKinds.hpp"
#include "TolvaneCore/alerts/AlertRules.hpp"
#include "TolvaneCore/alerts/UsageBaseline.hpp"

namespace tolvane {

/// The alert rules as pure functions: one evaluation turns the settings and the inputs into the
/// alerts that hold right now, with finished Chinese texts.
namespace AlertEngine {

/// The conditions that hold at inputs.now: spike, heavy day, long runs, many projects, then quota
/// thresholds and pace; ordered by severity (highest first), then by id.
std::vector<UsageAlert> evaluate(const AlertRules& rules, const AlertInputs& inputs);

/// The value at index min(n - 1, trunc(p * n)) of the sorted values; 0 for an empty list.
int64_t percentile(std::vector<int64_t> values, double p);

/// A token count as short text: 9999, 1.2 万, 100 万, 1.25 亿, 100 亿.
std::string tokens(int64_t count);
/// A length of time as short text: 1 分钟, 1 小时 30 分, 6 小时, 2 天 2 小时.
std::string duration(double seconds);
/// "<tool> 的<label>额度", with a blank before a label that starts with a numeric character.
std::string quotaName(Agent agent, std::string_view label);
/// The last path component; "未知项目" when there is none.
std::string projectName(std::string_view path);

}  // namespace AlertEngine
}  // namespace tolvane
