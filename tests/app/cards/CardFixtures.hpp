#pragma once
// Share statistics for the card tests and helpers that read the log of drawn text.
#include <QString>

#include <algorithm>
#include <optional>
#include <vector>

#include "TolvaneApp/cards/ShareCard.hpp"

namespace tolvane::card_testing {

/// A busy record of `period` on 3 December 2025 (a Wednesday).
inline ShareData busyRecord(SharePeriod period) {
    ShareData d(period, 20251203, startDay(period, 20251203));
    d.cost = 1234.5;
    d.fullyPriced = false;
    d.tokens = 154'000'000;
    d.calls = 12'345;
    d.sessions = 40;
    d.activeDays = 3;
    d.spanDays = 3;
    d.streak = 2;
    d.agentShares = {{Agent::claude, 0.7}, {Agent::codex, 0.25}, {Agent::gemini, 0.05}};
    d.items = {{"claude-sonnet-4-5-20250929", 120, 800.25, 90'000'000, true},
               {"gpt-5-codex", 60, 400.0, 50'000'000, true},
               {"gemini-2.5-pro", 20, 34.25, 10'000'000, true},
               {"my-local-model", 5, 0, 4'000'000, false}};
    d.hours[9] = 1000;
    d.hours[14] = 4000;
    d.hours[23] = 10;
    d.peakHour = 14;
    d.bestDay = ShareData::BestDay{20251201, 900, 100'000'000};
    d.projectCount = 3;
    d.topProject = ShareData::TopProject{"orbit", 0.6};
    d.firstTS = 1764752400;  // 09:00 UTC
    d.lastTS = 1764802800;   // 23:00 UTC
    d.firstDay = 20250301;
    return d;
}

inline ShareBundle busyBundle() {
    ShareBundle b;
    for (SharePeriod p : SharePeriodInfo::allCases) b.data.emplace(p, busyRecord(p));
    return b;
}

inline ShareOptions optionsFor(ShareStyle style, SharePeriod period, bool amounts = true, bool qr = true) {
    ShareOptions o;
    o.style = style;
    o.period = period;
    o.showAmounts = amounts;
    o.showQRCode = qr;
    return o;
}

/// The text runs of one card.
inline std::vector<DrawnText> drawn(const ShareBundle& bundle, const ShareOptions& options) {
    std::vector<DrawnText> log;
    renderCard(bundle, options, 1, &log);
    return log;
}

inline std::optional<DrawnText> find(const std::vector<DrawnText>& log, const QString& text) {
    auto it = std::find_if(log.begin(), log.end(), [&](const DrawnText& t) { return t.text == text; });
    return it == log.end() ? std::nullopt : std::optional<DrawnText>(*it);
}

inline bool contains(const std::vector<DrawnText>& log, const QString& part) {
    return std::any_of(log.begin(), log.end(), [&](const DrawnText& t) { return t.text.contains(part); });
}

/// Every run's text in drawing order, run after run (a wrapped paragraph reads whole again).
inline QString joined(const std::vector<DrawnText>& log) {
    QString all;
    for (const DrawnText& t : log) all += t.text;
    return all;
}

}  // namespace tolvane::card_testing
