#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane {

/// Display names of the plans the tools store.
namespace PlanName {

/// None when `raw` is absent or blank (spaces and tabs); else the tool's display name of it.
std::optional<std::string> display(Agent agent, const std::optional<std::string>& raw,
                                   const std::optional<std::string>& tier);
/// Claude's organisation type (and rate-limit tier) as "Claude Pro", "Claude Max 20x", ...
std::string claude(std::string_view raw, const std::optional<std::string>& tier);
/// A ChatGPT plan type as "ChatGPT Plus", "ChatGPT Business", ...
std::string chatGPT(std::string_view raw);
/// The name without its "Claude " or "ChatGPT " prefix, for narrow places.
std::string shortName(std::string_view name);
/// How a Claude subscription is billed, for the known billing types.
std::optional<std::string> billingChannel(const std::optional<std::string>& billingType);

}  // namespace PlanName
}  // namespace tolvane
