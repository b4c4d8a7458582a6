#pragma once
// The common part of the segmented control and the text tabs: a row of options over an index-based
// selection, one checkable child per option (for keyboard and assistive technologies), and a marker (pill
// or underline) that slides along a spring when the user picks an option. A selection changed from
// outside jumps without animation; a selection matching no option shows no marker.
#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "TolvaneApp/design/Baseline.hpp"

namespace tolvane::DS {

class ChoiceRow : public QWidget {
    Q_OBJECT
public:
    /// `current` gives the selected index (−1: none); `pick` writes an option's value, also when it is
    /// already the selected one.
    /// `capsuleHits`: an option takes clicks inside its capsule only (else its whole rectangle).
    ChoiceRow(QStringList titles, std::function<int()> current, std::function<void(int)> pick, bool compact,
              double springResponse, bool capsuleHits, QWidget* parent);

    int currentIndex() const { return current_ ? current_() : -1; }
    /// Where the marker is drawn now (none when no option is selected).
    std::optional<QRectF> markerRect() const;
    /// Each option's rectangle in the row.
    virtual std::vector<QRectF> optionRects() const = 0;
    /// Re-reads the selection (call after the bound value changed elsewhere).
    void refresh();

    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    /// The marker's place for option `index` in its rectangle.
    virtual QRectF markerFor(const QRectF& optionRect) const = 0;
    void resizeEvent(QResizeEvent* event) override;
    void choose(int index);

    QStringList titles_;
    bool compact_;

private:
    std::function<int()> current_;
    std::function<void(int)> pick_;
    double springResponse_;
    QVariantAnimation animation_;
    QRectF animationFrom_;
    int animationTarget_ = -1;
    std::vector<QAbstractButton*> hits_;
};

class DSSegmented : public ChoiceRow {
    Q_OBJECT
public:
    DSSegmented(QStringList titles, std::function<int()> current, std::function<void(int)> pick, bool compact,
                QWidget* parent = nullptr);
    std::vector<QRectF> optionRects() const override;
    QSize sizeHint() const override;

protected:
    QRectF markerFor(const QRectF& optionRect) const override { return optionRect; }
    void paintEvent(QPaintEvent* event) override;
};

class DSTextTabs : public ChoiceRow, public LastBaseline {
    Q_OBJECT
public:
    DSTextTabs(QStringList titles, std::function<int()> current, std::function<void(int)> pick, bool compact,
               QWidget* parent = nullptr);
    std::vector<QRectF> optionRects() const override;
    QSize sizeHint() const override;
    /// The titles' baseline (the underline hangs below it).
    double lastBaseline() const override;

protected:
    QRectF markerFor(const QRectF& optionRect) const override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tolvane::DS
