#pragma once
#include <map>

#include "TolvaneCore/share/ShareData.hpp"

namespace tolvane {

/// The share statistics of every share period, all computed for the same moment; empty when there
/// was no database (a reader shows a missing period as an empty one). Built once, never changed.
struct ShareBundle {
    std::map<SharePeriod, ShareData> data;
};

}  // namespace tolvane
