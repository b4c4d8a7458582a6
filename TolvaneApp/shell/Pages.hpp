#pragma once
// The page area's contents: the page of a section and the start-up failure view.
#include <QWidget>

#include "TolvaneApp/model/AppModel.hpp"

namespace tolvane {

/// A fresh page for the section, with its own initial state.
QWidget* makePage(AppModel& model, Section section, QWidget* parent);

/// The empty state shown instead of every page when the model could not start: "无法启动", the warning
/// symbol and the failure message. When the failure is a damaged ledger, a "重建索引…" button under it
/// asks for the rebuild that recovers it (disabled while it runs).
class FailureView : public QWidget {
    Q_OBJECT
public:
    FailureView(const QString& message, QWidget* parent = nullptr);
    /// The model's failure, and the rebuild when its ledger is damaged.
    FailureView(AppModel& model, QWidget* parent = nullptr);
    QString message() const { return message_; }
    /// The rebuild button; none unless the ledger is damaged.
    QWidget* rebuildButton() const { return rebuild_; }

    static constexpr const char* rebuildMessage =
        "损坏的索引库会改名留作备份，然后从日志重新建立索引（原始日志不受影响）。";

private:
    void askRebuild(AppModel& model);

    QString message_;
    QWidget* rebuild_ = nullptr;
};

}  // namespace tolvane
