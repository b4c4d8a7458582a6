#pragma once
// The icon of an alert severity, optionally followed by its name; assistive technologies always hear the
// name.
#include <QWidget>

#include "TolvaneCore/alerts/AlertKinds.hpp"

namespace tolvane::DS {

class SeverityMark : public QWidget {
    Q_OBJECT
public:
    SeverityMark(AlertSeverity severity, bool showsTitle, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AlertSeverity severity_;
    bool showsTitle_;
};

}  // namespace tolvane::DS
