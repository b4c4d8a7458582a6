#pragma once
// The large ledger of the query benchmarks: one million events over two years, three tools, 30 models
// and 200 projects, written through UsageStore::apply with a fixed seed.
#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"

namespace tolvane::bench {

inline constexpr int kLedgerEvents = 1'000'000;
/// The ledger's last moment: 2026-01-15 15:00 UTC; its events span the two years before.
inline constexpr double kLedgerNow = 1768489200;

/// Fills an empty store with the ledger.
void fillQueryLedger(UsageStore& store, const PriceCatalog& prices);

}  // namespace tolvane::bench
