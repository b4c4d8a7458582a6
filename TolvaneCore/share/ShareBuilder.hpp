#pragma once
#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "TolvaneCore/share/ShareData.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"

namespace tolvane {

/// Condenses one period's usage into the statistics of a share card.
namespace ShareBuilder {

/// The statistics of `period` as of `now`, over all tools, in the current time zone. Never fails: a query
/// that fails leaves its fields empty.
ShareData build(UsageStore& store, const PriceCatalog& prices, SharePeriod period, double now);

}  // namespace ShareBuilder

}  // namespace tolvane
