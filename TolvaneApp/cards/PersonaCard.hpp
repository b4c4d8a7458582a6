#pragma once
// The persona card, the one dark card: the kind of AI collaborator the user was, the day's rhythm as 24
// hour bars with the busiest hour marked, three statistics and the footer.
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TolvaneApp/cards/ShareOptions.hpp"

namespace tolvane {

class CardCanvas;

namespace PersonaCard {

inline constexpr double barAreaHeight = 40;
/// The least room between the persona line and the hour bars.
inline constexpr double copyGap = 12;

/// The persona line as drawn: its font, the room between its lines, and its lines.
struct Copy {
    QFont font;
    double spacing = 0;
    QStringList lines;
};
/// The persona line in at most `room` points of height at `width`: at its size when it fits, else shrunk
/// as far as needed down to 0.8 of it, else cut after the last line that fits, which ends in "…".
Copy fitCopy(const CardCanvas& canvas, const QString& text, double width, double room);

/// "今天", "yyyy 年" (year) or "M 月" (week, month, all), then " · 我的 AI 协作人格".
QString kicker(const ShareData& d);
/// The project the persona may name: the top project's, only with `showProjects` on.
std::optional<std::string> projectName(const ShareData& d, const ShareOptions& o);
/// Bar heights of the 24 hours: at least 2, the busiest hour 40, the others scaled to it.
std::array<double, 24> hourBarHeights(const std::array<int64_t, 24>& hours);
/// The statistics row: the money figure or tokens, active hours (today) or days, and the streak.
std::vector<std::pair<QString, QString>> stats(const ShareData& d, bool showAmounts);

void paint(CardCanvas& canvas, const QRectF& frame, const ShareData& d, const ShareOptions& o);

}  // namespace PersonaCard

}  // namespace tolvane
