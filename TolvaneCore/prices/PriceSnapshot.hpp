#pragma once
#include <string_view>

namespace tolvane {

/// The embedded price list, in the compact price format.
std::string_view priceSnapshotJSON();

}  // namespace tolvane
