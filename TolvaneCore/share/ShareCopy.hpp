#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TolvaneCore/share/ShareData.hpp"

namespace tolvane {

/// A persona card's title and its candidate lines.
struct SharePersona {
    std::string title;
    std::vector<std::string> lines;
    friend bool operator==(const SharePersona&, const SharePersona&) = default;
};

/// The fixed texts the share cards print beside the numbers. Every function gives candidate lines; a card
/// shows one of them.
namespace ShareCopy {

/// The persona that the habits of `data` suggest. `projectName` only names the top project in the lines.
SharePersona persona(const ShareData& data, const std::optional<std::string>& projectName);
/// Three ledger lines; `tokens` is the period's token total already formatted.
std::vector<std::string> ledgerLines(const ShareData& data, std::string_view tokens);
/// Two receipt notes, and a third when both clock texts are given and differ.
std::vector<std::string> receiptNotes(const ShareData& data, const std::optional<std::string>& start,
                                      const std::optional<std::string>& end);
/// The summary card's three lines.
std::vector<std::string> summaryLines();
/// The number with the grouping separators of the user's locale, by the app's one rule (`groupedInteger`:
/// the C and POSIX locales group like en_US); plain digits when it cannot be formatted.
std::string count(int64_t value);

}  // namespace ShareCopy

}  // namespace tolvane
