/*
 * Builds the accounts page: a header with the e-mail visibility and reload controls above one card
 * per agent, each card's body built from the AccountRules views. refresh recomputes every agent's
 * views on any relevant model signal and rebuilds a card's body only when its views or profiles
 * changed. Row and header buttons open confirmation dialogs. A confirmed switch or detach goes to
 * the model together with a handler; if the tool is still running, that handler shows an alert
 * whose confirmation repeats the same action with force set. The pending and renaming members hold
 * what an open dialog is about and are cleared when it finishes.
 */
#include "TolvaneApp/pages/accounts/AccountsView.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/DSCard.hpp"
#include "TolvaneApp/design/EmailVisibilityButton.hpp"
#include "TolvaneApp/design/Meters.hpp"
#include "TolvaneApp/design/PageHeader.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Symbol.hpp"
#include "TolvaneApp/design/SymbolView.hpp"
#include "TolvaneApp/design/TextMarks.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/model/Fmt.hpp"
#include "TolvaneApp/pages/frame/CardColumn.hpp"
#include "TolvaneApp/pages/frame/ConfirmDialog.hpp"
#include "TolvaneApp/pages/accounts/DestructiveMenu.hpp"
#include "TolvaneApp/pages/frame/Page.hpp"
#include "TolvaneApp/pages/accounts/RenameSheet.hpp"
#include "TolvaneApp/pages/frame/SelectableText.hpp"
#include "TolvaneCore/base/FastTime.hpp"

namespace tolvane {

using DS::Palette::Token;
namespace Typo = DS::Typo;

namespace {

// Converts with fromStdString, which reads the bytes as UTF-8; the Chinese texts in the rules
// depend on that.
QString q(const std::string& s) { return QString::fromStdString(s); }

/// A profile row's ground: the fill at radius 10 when the row holds the current login.
class RowFrame : public QWidget {
public:
    RowFrame(bool active, QWidget* parent) : QWidget(parent), active_(active) {}

protected:
    void paintEvent(QPaintEvent*) override {
        // Inactive rows paint nothing, so the card's surface shows through them.
        if (!active_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        DS::fillRounded(p, rect(), 10, DS::Palette::fill());
    }

private:
    bool active_;
};

/// The row's menu button: the ellipsis in inkSecondary, 24 by 22, no indicator.
class EllipsisButton : public QToolButton {
public:
    explicit EllipsisButton(QWidget* parent) : QToolButton(parent) {
        // InstantPopup opens the menu on the first press rather than needing a held press or an
        // arrow.
        setPopupMode(QToolButton::InstantPopup);
        setFixedSize(24, 22);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("更多"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The rounded fill appears only while hovered or pressed; the ellipsis is painted either
        // way.
        if (underMouse() || isDown()) DS::fillRounded(p, rect(), 6, DS::Palette::fill());
        const QFont icon = DS::Icon::smallMedium();
        DS::Symbol::paint(p, rect(), DS::Symbol::side(icon), QStringLiteral("ellipsis"), DS::Palette::inkSecondary());
    }
};

// A horizontal layout with no margins; the caller adds it to a parent layout or sets it on a
// widget.
QHBoxLayout* row(int spacing) {
    auto* h = new QHBoxLayout;
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    return h;
}

}  // namespace

AccountsView::AccountsView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("page-accounts"));
    auto* trailing = new QWidget;
    auto* controls = row(8);
    trailing->setLayout(controls);
    // The button reads and writes the model's hideEmails through these two functions, so the model
    // stays the single place that holds the setting.
    emailButton_ = new DS::EmailVisibilityButton(
        {[this] { return model_.hideEmails(); }, [this](bool hide) { model_.setHideEmails(hide); }}, true, trailing);
    auto* reload = new DS::DSButton(QString(), DS::ButtonKind::secondary, DS::ButtonSize::small, trailing);
    reload->setObjectName(QStringLiteral("refresh"));
    reload->setSymbol(QStringLiteral("arrow.clockwise"), DS::Icon::smallMedium());
    reload->setToolTip(QStringLiteral("重新读取登录状态"));
    reload->setAccessibleName(QStringLiteral("重新读取登录状态"));
    connect(reload, &QAbstractButton::clicked, this, [this] { model_.refreshAccounts(); });
    controls->addWidget(emailButton_);
    controls->addWidget(reload);
    auto* header = new DS::PageHeader(
        QStringLiteral("账号"),
        QStringLiteral("把各个工具登录的账号存成档案，额度见底时一键换下一个。令牌只存在本机密钥环。"), trailing);

    auto* content = new QWidget;
    auto* column = makeCardColumn(content);
    // Cards are created once per agent and kept in cards_. refresh later swaps only their content,
    // so the card widgets and their order never change.
    for (Agent agent : AgentInfo::allCases) {
        auto* c = new DS::DSCard(std::nullopt, std::nullopt, 20, content);
        c->setObjectName(QStringLiteral("account-card-%1").arg(rawValue(agent)));
        cards_[index(agent)] = c;
        addCard(column, c);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Page(true, header, content, this));

    // Each of these signals triggers a refresh of every agent; cards whose views are unchanged are
    // skipped inside refresh.
    for (auto signal : {&AppModel::identitiesChanged, &AppModel::profilesChanged, &AppModel::quotasChanged,
                        &AppModel::hideEmailsChanged, &AppModel::probingClaudeChanged})
        connect(&model_, signal, this, &AccountsView::refresh);
    // The e-mail button refreshes itself separately, because refresh rebuilds only the cards and
    // leaves the header alone.
    connect(&model_, &AppModel::hideEmailsChanged, emailButton_, &DS::EmailVisibilityButton::refresh);
    // Fills the cards before the page is first shown.
    refresh();
}

void AccountsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only non-spontaneous shows reload accounts, i.e. the app showing this page. A show caused by
    // the window system, such as restoring a minimized window, does not.
    if (!event->spontaneous()) model_.refreshAccounts();
}

void AccountsView::refresh() {
    const double now = FastTime::now();
    // A sandbox root is passed to quotaElements, where it disables Claude's query button.
    const bool sandbox = model_.launchOptions().sandboxRoot.has_value();
    for (Agent agent : AgentInfo::allCases) {
        const AccountIdentity identity = model_.identity(agent);
        // The profiles are kept in Shown, because buildCard pairs them with the rows by index.
        std::vector<SavedProfile> profiles = model_.profilesFor(agent);
        Shown next{AccountRules::card(agent, identity, model_.activeProfileID(agent), profiles, model_.hideEmails(), now),
                   AccountRules::quotaElements(agent, model_.quotaFor(agent), identity.loggedIn,
                                               model_.probingClaude(), sandbox, now),
                   std::move(profiles)};
        auto& last = shown_[index(agent)];
        // Skips the agent when its card view, quota elements and profiles all equal the last ones
        // shown, so unrelated signals do not rebuild it.
        if (last && last->view == next.view && last->quota == next.quota && last->profiles == next.profiles) continue;
        // last must be assigned before buildCard runs, because buildCard reads the profiles
        // through shown_.
        last = std::move(next);
        DS::DSCard* c = cards_[index(agent)];
        // The old body may hold the button whose click led here: it leaves the page now and goes later.
        if (QWidget* old = c->content()) {
            old->hide();
            old->setParent(nullptr);
        }
        // The new body comes entirely from last, the same values the next comparison will test
        // against.
        c->setContent(buildCard(agent, last->view, last->quota));
    }
}

// Builds a fresh body in this order: the head row, the quota section when it has anything, then
// either the Gemini note or the divider, heading, empty note and profile rows.
QWidget* AccountsView::buildCard(Agent agent, const AccountRules::CardView& view,
                                 const AccountRules::QuotaElements& quota) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Header row: glyph, who is logged in, the account buttons.
    auto* head = row(12);
    auto* glyph = new DS::AgentGlyph(agent, 44, body);
    glyph->setOpacity(view.glyphOpacity);
    // Top-aligned so the 44-pixel glyph stays level with the title when the account text wraps or
    // a detail line is added.
    head->addWidget(glyph, 0, Qt::AlignTop);
    auto* who = new QVBoxLayout;
    who->setSpacing(3);
    auto* titleRow = row(8);
    titleRow->addWidget(new TextLine(q(view.name), Typo::cardTitle(), Token::ink, body), 0, Qt::AlignVCenter);
    if (view.planBadge) titleRow->addWidget(new DS::DSBadge(q(*view.planBadge), body), 0, Qt::AlignVCenter);
    if (view.loggedOutBadge) titleRow->addWidget(new DS::DSBadge(QStringLiteral("未登录"), body), 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    who->addLayout(titleRow);
    auto* account = new SelectableText(q(view.account), Typo::display(17, QFont::Medium), view.accountColor, true, body);
    account->setObjectName(QStringLiteral("account"));
    who->addWidget(account);
    if (view.detail) {
        auto* detail = new TextLine(q(*view.detail), Typo::caption(), Token::inkTertiary, body);
        detail->setElide(Qt::ElideRight);
        who->addWidget(detail);
    }
    head->addLayout(who, 1);
    // The detach and save buttons exist only when showsButtons is set, which card sets for every
    // tool except Gemini.
    if (view.showsButtons) {
        head->addSpacing(12);
        auto* other = new DS::DSButton(QStringLiteral("登录另一个账号…"), DS::ButtonKind::secondary, DS::ButtonSize::small, body);
        other->setObjectName(QStringLiteral("detach"));
        auto* save = new DS::DSButton(q(view.saveLabel), DS::ButtonKind::primary, DS::ButtonSize::small, body);
        save->setObjectName(QStringLiteral("save"));
        other->setEnabled(view.buttonsEnabled);
        save->setEnabled(view.buttonsEnabled);
        // Both lambdas capture agent by value, so each button acts on its own card's tool after
        // the loop has moved on.
        connect(other, &QAbstractButton::clicked, this, [this, agent] { askDetach(agent); });
        connect(save, &QAbstractButton::clicked, this, [this, agent] { model_.saveCurrent(agent); });
        auto* buttons = row(8);
        buttons->addWidget(other);
        buttons->addWidget(save);
        head->addLayout(buttons);
        head->setAlignment(buttons, Qt::AlignTop);
    }
    column->addLayout(head);

    // An empty QuotaElements means no section widget at all, not an empty one.
    if (!quota.empty()) column->addWidget(buildQuota(quota, body));

    if (view.geminiNote) {
        column->addWidget(new WrapText(q(AccountRules::geminiNoteText), Typo::caption(), Token::inkTertiary, 0, body));
        // Gemini's body ends after the note: no divider and no profile list.
        return body;
    }
    column->addWidget(new DS::DSDivider(body));
    column->addWidget(new DS::SectionLabel(q(view.profilesHeading), body), 0, Qt::AlignLeft);
    if (view.emptyNote)
        column->addWidget(new WrapText(q(AccountRules::emptyNoteText), Typo::body(), Token::inkSecondary, 0, body));
    if (!view.rows.empty()) {
        auto* rows = new QVBoxLayout;
        rows->setSpacing(4);
        // The rows were built by card from this same profile vector, one per profile in order, so
        // row i belongs to profile i. The bound stops at the shorter of the two.
        const std::vector<SavedProfile>& profiles = shown_[index(agent)]->profiles;
        for (size_t i = 0; i < view.rows.size() && i < profiles.size(); ++i)
            rows->addWidget(buildRow(profiles[i], view.rows[i], body));
        column->addLayout(rows);
    }
    return body;
}

QWidget* AccountsView::buildQuota(const AccountRules::QuotaElements& quota, QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("quota"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (const QuotaWindow& w : quota.windows)
        column->addWidget(new DS::QuotaMeter(w, false, [](double t) { return q(Fmt::relative(t)); }, section));
    if (quota.caption) column->addWidget(new WrapText(q(*quota.caption), Typo::caption(), Token::inkTertiary, 0, section));
    if (quota.query) {
        auto* query = row(8);
        auto* button = new DS::DSButton(q(quota.query->label), DS::ButtonKind::secondary, DS::ButtonSize::small, section);
        button->setObjectName(QStringLiteral("probe"));
        button->setEnabled(quota.query->enabled);
        // The click goes straight to the model; whether it is allowed is already settled by
        // enabled.
        connect(button, &QAbstractButton::clicked, this, [this] { model_.probeClaudeQuota(); });
        query->addWidget(button, 0, Qt::AlignVCenter);
        query->addWidget(new TextLine(q(quota.query->caption), Typo::caption(), Token::inkTertiary, section), 0,
                         Qt::AlignVCenter);
        query->addStretch(1);
        column->addLayout(query);
    }
    return section;
}

QWidget* AccountsView::buildRow(const SavedProfile& profile, const AccountRules::ProfileRowView& view, QWidget* parent) {
    auto* frame = new RowFrame(view.active, parent);
    // The object name carries the profile's id, so each row can be found by the profile it shows.
    frame->setObjectName(q("profile-" + profile.id));
    auto* h = new QHBoxLayout(frame);
    h->setContentsMargins(12, 8, 12, 8);
    h->setSpacing(12);
    // A filled check in the good tone marks the row holding the current login; the others show an
    // empty circle in disabled ink.
    h->addWidget(new SymbolView(view.active ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                DS::Icon::large(), view.active ? Token::good : Token::inkDisabled, frame),
                 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* label = new TextLine(q(view.label), view.active ? Typo::bodyMedium() : Typo::body(), Token::ink, frame);
    label->setObjectName(QStringLiteral("label"));
    // Middle elision keeps both the start and the end of a long label visible.
    label->setElide(Qt::ElideMiddle);
    texts->addWidget(label);
    auto* detail = new TextLine(q(view.detail), Typo::caption(), Token::inkTertiary, frame);
    detail->setElide(Qt::ElideRight);
    texts->addWidget(detail);
    h->addLayout(texts, 1);
    // The active row shows the in-use mark instead of a switch button: switching to the current
    // login is not offered.
    if (view.active) {
        h->addWidget(new TextLine(QStringLiteral("在用"), Typo::captionMedium(), Token::goodText, frame), 0, Qt::AlignVCenter);
    } else {
        auto* use = new DS::DSButton(QStringLiteral("切换"), DS::ButtonKind::secondary, DS::ButtonSize::small, frame);
        use->setObjectName(QStringLiteral("switch"));
        // The lambda captures profile by value, so it keeps its own copy after shown_ and the row
        // views are replaced.
        connect(use, &QAbstractButton::clicked, this, [this, profile] { askSwitch(profile); });
        h->addWidget(use, 0, Qt::AlignVCenter);
    }
    auto* more = new EllipsisButton(frame);
    more->setObjectName(QStringLiteral("menu"));
    // The menu is parented to the button and handed to it, so it opens from the ellipsis and lives
    // as long as the button.
    auto* menu = new DestructiveMenu(more);
    QAction* rename = menu->addAction(QStringLiteral("改名…"));
    rename->setObjectName(QStringLiteral("rename"));
    QAction* remove = menu->addDestructiveAction(QStringLiteral("删除档案…"));
    remove->setObjectName(QStringLiteral("delete"));
    connect(rename, &QAction::triggered, this, [this, profile] { askRename(profile); });
    connect(remove, &QAction::triggered, this, [this, profile] { askDelete(profile); });
    more->setMenu(menu);
    h->addWidget(more, 0, Qt::AlignVCenter);
    return frame;
}

// ---- the confirmations ----

ConfirmDialog* AccountsView::present(ConfirmDialog* dialog) {
    // open shows the dialog window-modal and returns at once, so the caller can wire its signals
    // right after.
    dialog->open();
    return dialog;
}

void AccountsView::askSwitch(const SavedProfile& profile) {
    // Records the profile in question while its dialog is open; the finished handler clears it
    // again.
    pendingSwitch_ = profile;
    auto* d = present(new ConfirmDialog(q(AccountRules::switchTitle(profile, model_.hideEmails())),
                                        q(AccountRules::switchMessage(profile.agent)), QStringLiteral("切换"), false, this));
    d->setObjectName(QStringLiteral("confirm-switch"));
    // The first attempt goes without force, so a running tool leads to the blocked alert rather
    // than to a switch.
    connect(d, &ConfirmDialog::confirmed, this, [this, profile] { runSwitch(profile, false); });
    connect(d, &QDialog::finished, this, [this] { pendingSwitch_.reset(); });
}

void AccountsView::askDetach(Agent agent) {
    pendingDetach_ = agent;
    auto* d = present(new ConfirmDialog(q(AccountRules::detachTitle(agent)), q(AccountRules::detachMessage),
                                        QStringLiteral("存档并卸下"), false, this));
    d->setObjectName(QStringLiteral("confirm-detach"));
    connect(d, &ConfirmDialog::confirmed, this, [this, agent] { runDetach(agent, false); });
    connect(d, &QDialog::finished, this, [this] { pendingDetach_.reset(); });
}

void AccountsView::askDelete(const SavedProfile& profile) {
    pendingDelete_ = profile;
    auto* d = present(new ConfirmDialog(q(AccountRules::deleteTitle(profile, model_.hideEmails())),
                                        q(AccountRules::deleteMessage(profile, model_.activeProfileID(profile.agent))),
                                        QStringLiteral("删除"), true, this));
    d->setObjectName(QStringLiteral("confirm-delete"));
    // Deletion goes straight to the model, with no running-tool check and no handler.
    connect(d, &ConfirmDialog::confirmed, this, [this, profile] { model_.deleteProfile(profile); });
    connect(d, &QDialog::finished, this, [this] { pendingDelete_.reset(); });
}

void AccountsView::askRename(const SavedProfile& profile) {
    renaming_ = profile;
    auto* sheet = new RenameSheet(q(profile.label), this);
    connect(sheet, &RenameSheet::saved, this,
            [this, profile](const QString& name) { model_.renameProfile(profile, name.toStdString()); });
    connect(sheet, &QDialog::finished, this, [this] { renaming_.reset(); });
    sheet->open();
}

AppModel::ProcessesRunning AccountsView::blockedHandler(std::variant<SavedProfile, Agent> action) {
    // The QPointer guard makes a callback that arrives after the page is gone do nothing. The
    // original action travels with it, so the alert can repeat it.
    return [page = QPointer<AccountsView>(this), action](Agent agent, std::vector<std::string> processes) {
        if (page) page->showBlocked(Blocked{agent, std::move(processes), action});
    };
}

void AccountsView::runSwitch(const SavedProfile& profile, bool force) {
    // The blocked handler carries the profile, so a forced retry from the alert repeats this same
    // switch.
    model_.switchTo(profile, force, blockedHandler(profile));
}

void AccountsView::runDetach(Agent agent, bool force) { model_.detach(agent, force, blockedHandler(agent)); }

void AccountsView::showBlocked(Blocked blocked) {
    // Each refusal gets an alert of its own: the one still open goes first.
    if (blockedDialog_) {
        // disconnect(this) removes every connection from the old alert to this page, so nothing it
        // emits while or after closing reaches the page's handlers.
        blockedDialog_->disconnect(this);
        blockedDialog_->close();
    }
    // Holds the refusal being shown while its alert is open; the finished handler clears it again.
    blocked_ = blocked;
    auto* d = present(new ConfirmDialog(q(AccountRules::blockedTitle(blocked.agent)),
                                        q(AccountRules::blockedMessage(blocked.processes)), QStringLiteral("仍然继续"),
                                        true, this, QStringLiteral("我先去退出")));
    d->setObjectName(QStringLiteral("blocked"));
    // Remembered so that the next refusal can close this alert first.
    blockedDialog_ = d;
    // The captured action decides what to repeat: a profile means switching again, an agent means
    // detaching again, both with force set.
    connect(d, &ConfirmDialog::confirmed, this, [this, action = blocked.action] {
        if (const auto* profile = std::get_if<SavedProfile>(&action))
            runSwitch(*profile, true);
        else
            runDetach(std::get<Agent>(action), true);
    });
    connect(d, &QDialog::finished, this, [this] { blocked_.reset(); });
}

}  // namespace tolvane
