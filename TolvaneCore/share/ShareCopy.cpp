// Every Chinese text of the share cards lives in this file.
#include "TolvaneCore/share/ShareCopy.hpp"

#include <charconv>
#include <cmath>

#include "TolvaneCore/base/UserLocale.hpp"

namespace tolvane::ShareCopy {

namespace {

// The longest int64 text is 20 characters, sign included, so the 24-byte buffer always fits and
// `result.ptr` marks the end. Unlike `count`, there is no grouping: 12345 stays "12345".
std::string digits(int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A fraction as a whole percentage, halves away from zero.
std::string percent(double fraction) { return digits(std::lround(fraction * 100)); }

// The peak hour picks a persona by bands 5–9, 10–13, 16–18, 19–21 and 22–4. Hours 14 and 15 fall
// through to the afternoon default.
SharePersona byPeakHour(std::optional<int> hour) {
    // A missing hour becomes -1, which matches no band and so also gets the default.
    const int h = hour.value_or(-1);
    if (h >= 5 && h <= 9)
        return {"清晨开工者",
                {"趁世界还没醒，先把最难的写完。", "一天里最清醒的那几个小时，我都给了它。",
                 "早起不是自律，是想在别人上线前先做完。"}};
    if (h >= 10 && h <= 13)
        return {"上午的专注者",
                {"上午的脑子最贵，所以全都给了它。", "午饭前把硬骨头啃完，是我对自己的交代。",
                 "一整个上午不说话，只和它对话。"}};
    if (h >= 16 && h <= 18)
        return {"下午五点的赶工者",
                {"不是卡住了才去找它——是想在下班前，把今天做完。", "离下班越近，我问得越快。",
                 "每天最后两小时，是我和它一起冲刺的时间。"}};
    if (h >= 19 && h <= 21)
        return {"晚饭后的第二班",
                {"下班只是换个地方，接着写。", "吃完饭，打开终端，第二个工作日开始了。",
                 "白天是别人的需求，晚上是我自己的想法。"}};
    if (h == 22 || h == 23 || (h >= 0 && h <= 4))
        return {"夜里不睡的人",
                {"白天的会开完了，真正的活儿从这时候才开始。", "城市睡了，我和它还在把明天要用的东西做出来。",
                 "安静的时候，才写得动最难的那部分。"}};
    // 14, 15 and no peak hour at all.
    return {"午后不打烊",
            {"别人在犯困的时候，我和它刚刚进入状态。", "下午两点到四点，是我们配合得最好的时间。",
             "咖啡续到第二杯，对话续到第一百次。"}};
}

}  // namespace

// The tests run in a fixed order and the first match wins. With lateShare 0.4 and a top project at
// 0.7, the night persona is chosen and prints "40%". Only when no habit test matches does the peak
// hour decide.
SharePersona persona(const ShareData& data, const std::optional<std::string>& projectName) {
    if (data.lateShare >= 0.3)
        return {"夜里不睡的人",
                {"白天的会开完了，真正的活儿从这时候才开始。",
                 percent(data.lateShare) + "% 的对话发生在晚上十点以后。安静，才写得动。",
                 "城市睡了，我和它还在把明天要用的东西做出来。"}};
    if (data.topProject && data.topProject->share >= 0.6) {
        // A known name is set in corner brackets. Without one, a generic phrase stands for the
        // project in both lines.
        const std::string label = projectName ? "「" + *projectName + "」" : std::string("这个项目");
        return {"只认一个项目的匠人",
                {"别的都可以等，" + label + "不行。",
                 percent(data.topProject->share) + "% 的心思都花在" + label + "上了。",
                 "一件事做到底，比十件事做一半更像我。"}};
    }
    // The project count is printed as plain digits here, not with locale grouping.
    if (data.projectCount >= 5)
        return {"多线程指挥官",
                {digits(data.projectCount) + " 个项目同时在跑，我只负责把它们串起来。",
                 "左手一个需求，右手一个 bug，中间是它。", "不是我分身有术，是它替我开了好几条线。"}};
    return byPeakHour(data.peakHour);
}

// Today returns its own three lines built on the grouped call count. Every other period shares one
// template, where only the prefix differs.
std::vector<std::string> ledgerLines(const ShareData& data, std::string_view tokens) {
    std::string prefix;
    switch (data.period) {
        case SharePeriod::today:
            return {"今天的难题，有 " + count(data.calls) + " 次是我们一起解决的。",
                    "今天写下的每一行，它都读过不止一遍。", "又是和它一起把今天做完的一天。"};
        case SharePeriod::week: prefix = "本周"; break;
        case SharePeriod::month: prefix = "本月"; break;
        case SharePeriod::year: prefix = "今年"; break;
        case SharePeriod::all: prefix = "这些日子里"; break;
    }
    // The active-day count is formatted once and used in two lines, ungrouped.
    const std::string days = digits(data.activeDays);
    return {prefix + "有 " + days + " 天，我把最难的那部分交给了它。",
            days + " 个日子里，它总是比任何人都先听到我的想法。",
            prefix + "写下的东西里，有它的 " + std::string(tokens) + " 个 token。"};
}

std::vector<std::string> receiptNotes(const ShareData& data, const std::optional<std::string>& start,
                                      const std::optional<std::string>& end) {
    // The call count is grouped by locale and shared by both notes.
    const std::string calls = count(data.calls);
    std::vector<std::string> lines{"说好只问一个小问题，结果问了 " + calls + " 次。",
                                   calls + " 次「再帮我看一下」，它一次都没嫌烦。"};
    // The span line is added only when both clock texts exist and differ, so a single-moment
    // period keeps two notes.
    if (start && end && *start != *end) lines.push_back("从 " + *start + " 到 " + *end + "，它一直在。");
    return lines;
}

std::vector<std::string> summaryLines() {
    return {"数字越往下越不敢看，但每一笔都没白花。", "从今天到今年，账越摊越开，心越来越定。",
            "每一行，都是我没有一个人熬过去的夜。"};
}

// Shares the app's single grouping rule with other callers.
std::string count(int64_t value) { return groupedInteger(value); }

}  // namespace tolvane::ShareCopy
