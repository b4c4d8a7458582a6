#pragma once
// The accounts page: one card per tool with its current login, the buttons that save it or set it aside,
// its quota section and its saved profiles, each with "切换" and a menu to rename or delete. Every change
// is confirmed first (a ConfirmDialog, or the rename sheet) and then started through the app model; a
// switch or set-aside refused while the tool runs opens the running-tool alert, which can repeat it with
// force. Showing the page reads the logins again.
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "TolvaneApp/model/AppModel.hpp"
#include "TolvaneApp/pages/frame/ConfirmDialog.hpp"
#include "TolvaneApp/pages/accounts/AccountRules.hpp"

namespace tolvane {


class RenameSheet;

namespace DS {
class DSCard;
class EmailVisibilityButton;
}  // namespace DS

class AccountsView : public QWidget {
    Q_OBJECT
public:
    /// A switch or set-aside refused because processes of `agent` run, and the operation to repeat.
    struct Blocked {
        Agent agent = Agent::claude;
        std::vector<std::string> processes;
        /// The profile to switch to, or the tool whose login is to be set aside.
        std::variant<SavedProfile, Agent> action;
    };

    explicit AccountsView(AppModel& model, QWidget* parent = nullptr);

    // What the buttons and menu items do: open the confirmation (or the rename sheet).
    void askSwitch(const SavedProfile& profile);
    void askDetach(Agent agent);
    void askDelete(const SavedProfile& profile);
    void askRename(const SavedProfile& profile);
    /// Start the operation through the model; a refusal while the tool runs opens the alert.
    void runSwitch(const SavedProfile& profile, bool force);
    void runDetach(Agent agent, bool force);

    // The page state the dialogs present; each is cleared when its dialog closes.
    const std::optional<SavedProfile>& pendingSwitch() const { return pendingSwitch_; }
    const std::optional<Agent>& pendingDetach() const { return pendingDetach_; }
    const std::optional<SavedProfile>& pendingDelete() const { return pendingDelete_; }
    const std::optional<Blocked>& blocked() const { return blocked_; }
    const std::optional<SavedProfile>& renaming() const { return renaming_; }

    /// The card of a tool.
    DS::DSCard* card(Agent agent) const { return cards_[index(agent)]; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    static size_t index(Agent agent) { return static_cast<size_t>(rawValue(agent) - 1); }
    void refresh();
    QWidget* buildCard(Agent agent, const AccountRules::CardView& view, const AccountRules::QuotaElements& quota);
    QWidget* buildQuota(const AccountRules::QuotaElements& quota, QWidget* parent);
    QWidget* buildRow(const SavedProfile& profile, const AccountRules::ProfileRowView& row, QWidget* parent);
    void showBlocked(Blocked blocked);
    AppModel::ProcessesRunning blockedHandler(std::variant<SavedProfile, Agent> action);
    ConfirmDialog* present(ConfirmDialog* dialog);

    AppModel& model_;
    DS::EmailVisibilityButton* emailButton_ = nullptr;
    std::array<DS::DSCard*, 3> cards_{};
    struct Shown {
        AccountRules::CardView view;
        AccountRules::QuotaElements quota;
        std::vector<SavedProfile> profiles;
    };
    std::array<std::optional<Shown>, 3> shown_{};

    std::optional<SavedProfile> pendingSwitch_;
    std::optional<Agent> pendingDetach_;
    std::optional<SavedProfile> pendingDelete_;
    std::optional<Blocked> blocked_;
    std::optional<SavedProfile> renaming_;
    QPointer<ConfirmDialog> blockedDialog_;
};

}  // namespace tolvane
