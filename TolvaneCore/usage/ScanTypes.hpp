#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane {

/// One log file to scan, and where to resume in it.
struct FileTask {
    std::string path;
    Agent agent = Agent::claude;
    int64_t size = 0;
    double mtime = 0;
    int64_t offset = 0;
    std::optional<std::string> state;

    friend bool operator==(const FileTask&, const FileTask&) = default;
};

/// What one scan learned, in the form the store applies it in one transaction.
struct FileScanResult {
    FileTask task;
    int64_t newOffset = 0;
    bool replaceExisting = false;
    std::vector<UsageEvent> events;
    std::map<std::string, SessionPatch> sessions;
    std::optional<std::string> state;
    std::optional<QuotaSnapshot> quota;
    std::optional<std::string> error;
    /// The fingerprint of the file's first `newOffset` bytes (LogFingerprint), set by the indexer
    /// after the scan; stored beside the read position. None stores NULL.
    std::optional<int64_t> fingerprint;
};

}  // namespace tolvane
