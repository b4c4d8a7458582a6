#pragma once
#include <array>
#include <optional>
#include <string_view>

namespace tolvane {

/// The pages of the main window, in the order the sidebar lists them.
enum class Section { overview, models, projects, sessions, alerts, accounts, settings };

namespace SectionInfo {
inline constexpr std::array<Section, 7> allCases{Section::overview, Section::models,   Section::projects,
                                                 Section::sessions, Section::alerts,   Section::accounts,
                                                 Section::settings};
}
/// The case name ("overview", ...).
std::string_view rawValue(Section section);
/// The page whose raw value is exactly `text` (case-sensitive); none for any other text.
std::optional<Section> sectionFromRaw(std::string_view text);

}  // namespace tolvane
