#pragma once
// The look of the stock controls on the pages and the panel, over the application's style: thin scroll bars
// that show only a capsule handle (no arrow buttons, no groove), and a check box indicator drawn with
// the design tokens so that it reads in light and dark.
#include <QProxyStyle>

namespace tolvane {

class ControlStyle : public QProxyStyle {
    Q_OBJECT
public:
    /// The thickness of a scroll bar and the shortest handle.
    static constexpr int barThickness = 10;
    static constexpr int minimumHandle = 28;

    explicit ControlStyle(QObject* parent = nullptr);

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

}  // namespace tolvane
