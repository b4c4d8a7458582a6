#pragma once
// A thin determinate progress bar: a fill-coloured capsule track with the done part in a tint token.
#include <QWidget>

#include "TolvaneApp/design/Palette.hpp"

namespace tolvane::DS {

class ProgressLine : public QWidget {
    Q_OBJECT
public:
    /// A bar `width` wide, tinted with `tint`.
    ProgressLine(int width, Palette::Token tint, QWidget* parent = nullptr);
    /// The done part, clamped to 0…1 (not a number counts as 0).
    void setFraction(double fraction);
    double fraction() const { return fraction_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int width_;
    Palette::Token tint_;
    double fraction_ = 0;
};

}  // namespace tolvane::DS
