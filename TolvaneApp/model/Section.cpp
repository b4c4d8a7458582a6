/*
 * Maps each sidebar page to its case name and back by searching all cases in order.
 */
#include "TolvaneApp/model/Section.hpp"

namespace tolvane {

std::string_view rawValue(Section section) {
    switch (section) {
        case Section::overview: return "overview";
        case Section::models: return "models";
        case Section::projects: return "projects";
        case Section::sessions: return "sessions";
        case Section::alerts: return "alerts";
        case Section::accounts: return "accounts";
        case Section::settings: return "settings";
    }
    // Reached only for a value outside the enumerators, which is shown as the overview page.
    return "overview";
}

std::optional<Section> sectionFromRaw(std::string_view text) {
    for (Section s : SectionInfo::allCases)
        if (rawValue(s) == text) return s;
    return std::nullopt;
}

}  // namespace tolvane
