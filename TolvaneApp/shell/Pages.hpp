#pragma once
// The page area's contents: the page of a section and the start-up failure view.
#include <QWidget>

#include "TolvaneApp/model/AppModel.hpp"

namespace tolvane {

/// A fresh page for the section, with its own initial state.
QWidget* makePage(AppModel& model, Section section, QWidget* parent);

/// The empty state shown instead of every page when the model could not start: "无法启动", the warning
/// symbol and the failure message.
class FailureView : public QWidget {
    Q_OBJECT
public:
    FailureView(const QString& message, QWidget* parent = nullptr);
    QString message() const { return message_; }

private:
    QString message_;
};

}  // namespace tolvane
