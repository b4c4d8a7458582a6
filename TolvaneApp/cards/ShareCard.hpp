#pragma once
// The share card: the style the options pick, drawn from the bundle's record of the options' period, in a
// picture of exactly 360 × 450 points. Cards never follow the app's appearance.
#include <QImage>
#include <QSizeF>

#include <vector>

#include "TolvaneApp/cards/CardCanvas.hpp"
#include "TolvaneApp/cards/ShareOptions.hpp"
#include "TolvaneApp/model/ShareBundle.hpp"

class QPainter;

namespace tolvane {

inline constexpr double cardWidth = 360, cardHeight = 450;
/// Device pixels per point of exported card images (1080 × 1350).
inline constexpr double cardExportScale = 3;

/// The bundle's record of `period`, or that period's empty record (day key 0, no first day).
ShareData periodRecord(const ShareBundle& bundle, SharePeriod period);

/// Paints the card into the rectangle (0, 0, 360, 450) of the painter's current coordinates. `log`, when
/// given, receives every text run drawn.
void paintCard(QPainter& painter, const ShareBundle& bundle, const ShareOptions& options,
               std::vector<DrawnText>* log = nullptr);

/// The card as an opaque image of 360 × 450 points at `scale` device pixels per point.
QImage renderCard(const ShareBundle& bundle, const ShareOptions& options, double scale = cardExportScale,
                  std::vector<DrawnText>* log = nullptr);

}  // namespace tolvane
