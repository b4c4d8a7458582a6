#pragma once
// Rows aligned on their last text baselines, as the page headers are. A control that draws a line of text
// tells where that line's baseline lies at its natural size; a `BaselineRow` lays its widgets side by side
// on one common baseline and tells its own, so that a header can set the whole row on its title's baseline.
#include <QLayout>
#include <QList>

#include <optional>

class QWidget;

namespace tolvane::DS {

/// A widget that draws text it can be aligned on.
class LastBaseline {
public:
    /// Distance from the widget's top to the baseline of its last line of text, at its natural size.
    virtual double lastBaseline() const = 0;

protected:
    ~LastBaseline() = default;
};

/// The widget's last baseline at its natural size: its own, or its `BaselineRow`'s; none for a widget
/// without text to align on.
std::optional<double> lastBaseline(const QWidget* widget);

/// A horizontal layout, `spacing()` apart and at natural sizes, that puts every widget with a baseline on
/// one common baseline and centres the others on the row.
class BaselineRow : public QLayout {
    Q_OBJECT
public:
    explicit BaselineRow(QWidget* parent = nullptr);
    ~BaselineRow() override;

    /// The row's baseline from the top of its widget at its natural size; none when no item has one.
    std::optional<double> baseline() const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override { return sizeHint(); }
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override;

private:
    struct Band {
        double ascent = 0, descent = 0, height = 0;  // of the baseline items; the row's whole height
        bool any = false;
    };
    Band band() const;

    QList<QLayoutItem*> items_;
};

}  // namespace tolvane::DS
