#pragma once
#include <string>
#include <vector>

#include "TolvaneCore/accounts/AccountIdentity.hpp"
#include "TolvaneCore/alerts/AlertKinds.hpp"
#include "TolvaneCore/alerts/AlertRules.hpp"
#include "TolvaneCore/alerts/UsageBaseline.hpp"
#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane::cli {

// The text lines of the reporting commands, apart from where their data comes from.

/// One tool's current login: name, e-mail or "(未登录)", plan or "-", then the detail.
std::string accountLine(const AccountIdentity& identity);
/// A snapshot's header line, then one line per window.
std::vector<std::string> quotaLines(const QuotaSnapshot& snapshot);
/// The baseline line, the rules line, then two lines per alert (or "当前没有预警").
std::vector<std::string> alertLines(const AlertRules& rules, const UsageBaseline& baseline,
                                    const std::vector<UsageAlert>& alerts);
/// The line before the alerts report when the saved rules could not be used: "注意：无法读取提醒规则
/// <path>：<reason>，已改用标准规则".
std::string rulesFailureLine(const std::string& failure);
/// One tool's running processes.
std::string procsLine(Agent agent, const std::vector<std::string>& processes);

/// A moment as the user's locale writes a date with abbreviated month and a short time, in the
/// current time zone.
std::string shortDateTime(double timestamp);

}  // namespace tolvane::cli
