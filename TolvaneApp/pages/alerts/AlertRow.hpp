#pragma once
// One alert record as a row: the severity mark, the title with an "已知晓" badge once acknowledged, the
// wrapping message, the footnote with its times (left out when compact) and, on rows that have the
// action, "知道了" while the record is unresolved and unacknowledged.
#include <QWidget>

#include <functional>

#include "TolvaneCore/alerts/AlertCenter.hpp"

namespace tolvane {

namespace DS {
class DSButton;
class DSBadge;
}  // namespace DS

class AlertRow : public QWidget {
    Q_OBJECT
public:
    /// `acknowledge` empty: the row never shows the button.
    AlertRow(AlertRecord record, bool compact, std::function<void()> acknowledge, QWidget* parent = nullptr);

    const AlertRecord& record() const { return record_; }
    /// The "知道了" button, or none.
    DS::DSButton* acknowledgeButton() const { return button_; }
    /// The "已知晓" badge, or none.
    DS::DSBadge* badge() const { return badge_; }

private:
    AlertRecord record_;
    DS::DSButton* button_ = nullptr;
    DS::DSBadge* badge_ = nullptr;
};

}  // namespace tolvane
