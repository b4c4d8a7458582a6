#include "TolvaneCore/base/JsonBound.hpp"

#include <cstdint>
#include <vector>

namespace tolvane::JsonBound {

namespace {

struct OverBudget {};

/// Heap bytes of a text of this length beyond the string object itself (short texts live inside it).
size_t textHeap(size_t length) { return length > 15 ? length + 1 + 16 : 0; }

/// Estimates the memory of the tree as its parts are parsed and stops the parse once it passes the
/// budget. The costs follow nlohmann's layout on a 64-bit system: a value is 16 bytes, each container
/// and each long text a heap block, an object member a map node with its key.
/// An ordered object finds a member's place by walking its members, so its parse takes time in the
/// square of their number: an object of more than `maxMembers` members is given up as well.
template <class Json>
Json parseWithin(std::string_view text, size_t maxMembers) {
    const size_t limit = budget(text.size());
    size_t used = 0;
    std::vector<size_t> members;  // of each object being parsed, innermost last
    auto count = [&](int, typename Json::parse_event_t event, Json& parsed) {
        using Event = typename Json::parse_event_t;
        switch (event) {
            case Event::object_start:
                used += 32 + 64;
                members.push_back(0);
                break;
            case Event::object_end:
                if (!members.empty()) members.pop_back();
                break;
            case Event::array_start: used += 32 + 48; break;
            case Event::key:
                used += 96 + textHeap(parsed.template get_ref<const std::string&>().size());
                if (!members.empty() && ++members.back() > maxMembers) throw OverBudget{};
                break;
            case Event::value:
                used += 32;  // its place in the container (a vector's spare capacity included)
                if (parsed.is_string()) used += 48 + textHeap(parsed.template get_ref<const std::string&>().size());
                break;
            default: break;
        }
        if (used > limit) throw OverBudget{};
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), count, false);
    } catch (const OverBudget&) {
        return Json(Json::value_t::discarded);
    }
}

}  // namespace

size_t budget(size_t textSize) { return 6 * textSize + (size_t{4} << 20); }

nlohmann::json parse(std::string_view text) { return parseWithin<nlohmann::json>(text, SIZE_MAX); }

nlohmann::ordered_json parseOrdered(std::string_view text) {
    return parseWithin<nlohmann::ordered_json>(text, maxOrderedMembers);
}

}  // namespace tolvane::JsonBound
