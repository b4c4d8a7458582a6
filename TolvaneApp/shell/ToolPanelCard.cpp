/*
 * Draws one tool's card from a ToolCardState. The constructor connects refresh to five model
 * signals and calls it once. refresh derives a fresh state and rebuilds only when it differs from
 * the stored one. build then swaps the single body widget for one made by buildActive or
 * buildInactive. The save button and every switch button only call the openAccounts callback given
 * at construction, so the card itself changes no profile.
 */
#include "TolvaneApp/shell/ToolPanelCard.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/Meters.hpp"
#include "TolvaneApp/design/TextMarks.hpp"
#include "TolvaneApp/design/Typography.hpp"
#include "TolvaneApp/model/Fmt.hpp"
#include "TolvaneApp/design/SymbolView.hpp"
#include "TolvaneApp/design/TextViews.hpp"

namespace tolvane {

using DS::Palette::Token;
namespace Typo = DS::Typo;

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

ToolPanelCard::ToolPanelCard(AppModel& model, Agent agent, std::function<void()> openAccounts, QWidget* parent)
    : CardFrame(true, parent), model_(model), agent_(agent), openAccounts_(std::move(openAccounts)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // These signals may concern other tools too; refresh's state comparison keeps such changes
    // from rebuilding this card.
    for (auto signal : {&AppModel::toolsChanged, &AppModel::identitiesChanged, &AppModel::profilesChanged,
                        &AppModel::quotasChanged, &AppModel::hideEmailsChanged})
        connect(&model_, signal, this, &ToolPanelCard::refresh);
    // Builds the card at once, since built_ is still false here.
    refresh();
}

void ToolPanelCard::refresh() {
    const auto& tools = model_.tools();
    const auto it = tools.find(agent_);
    ToolCardState next = deriveToolCard(agent_, it == tools.end() ? std::nullopt : std::optional<ToolSummary>(it->second),
                                        model_.identity(agent_), model_.profilesFor(agent_),
                                        model_.activeProfileID(agent_), model_.quotaFor(agent_), model_.hideEmails());
    // built_ forces the first build even when the derived state equals the default one; afterwards
    // an equal state leaves the widgets untouched.
    if (built_ && next == state_) return;
    state_ = std::move(next);
    build();
}

void ToolPanelCard::build() {
    built_ = true;
    // The old body is taken out of the layout and hidden at once, but deleteLater defers its
    // deletion to the event loop, so an event still being delivered to its widgets does not reach
    // a deleted object.
    if (body_) {
        layout()->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
    }
    // Only an active card is raised; the inactive one stays flat to match its dimmed row.
    setRaised(state_.active);
    body_ = state_.active ? buildActive() : buildInactive();
    layout()->addWidget(body_);
}

QWidget* ToolPanelCard::buildInactive() {
    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    // The dimmed row has the glyph at 55% opacity, the name in secondary ink and a fixed caption
    // pushed to the right by the stretch.
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* glyph = new DS::AgentGlyph(agent_, 26, body);
    glyph->setOpacity(0.55);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    row->addWidget(new TextLine(q(state_.name), Typo::bodyMedium(), Token::inkSecondary, body), 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(new TextLine(QStringLiteral("未登录 · 暂无用量"), Typo::caption(), Token::inkTertiary, body), 0,
                   Qt::AlignVCenter);
    return body;
}

QWidget* ToolPanelCard::buildActive() {
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    // Head row: glyph, name with plan and login, today's cost.
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(new DS::AgentGlyph(agent_, 34, body), 0, Qt::AlignTop);
    auto* who = new QVBoxLayout;
    who->setSpacing(1);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    nameRow->addWidget(new TextLine(q(state_.name), Typo::bodyMedium(), Token::ink, body));
    if (state_.planBadge) nameRow->addWidget(new DS::DSBadge(q(*state_.planBadge), body));
    nameRow->addStretch(1);
    who->addLayout(nameRow);
    auto* login = new TextLine(q(state_.loginLine), Typo::caption(), Token::inkSecondary, body);
    // Middle elision keeps both the start and the end of a long login line visible.
    login->setElide(Qt::ElideMiddle);
    who->addWidget(login);
    head->addLayout(who, 1);
    auto* today = new QVBoxLayout;
    today->setSpacing(0);
    auto* cost = new TextLine(q(state_.todayCost), Typo::cardNumber(), Token::ink, body);
    cost->setAlignment(Qt::AlignRight);
    today->addWidget(cost, 0, Qt::AlignRight);
    today->addWidget(new TextLine(QStringLiteral("今天"), Typo::caption(), Token::inkTertiary, body), 0, Qt::AlignRight);
    head->addLayout(today);
    column->addLayout(head);

    // Adds one meter per quota window, in the snapshot's order. Each meter's formatter turns a
    // time value into Fmt::relative text.
    if (!state_.meters.empty()) {
        auto* meters = new QVBoxLayout;
        meters->setSpacing(8);
        for (const QuotaWindow& w : state_.meters)
            meters->addWidget(new DS::QuotaMeter(w, false, [](double t) { return q(Fmt::relative(t)); }, body));
        column->addLayout(meters);
    }

    if (state_.weekRow) {
        auto* week = new QHBoxLayout;
        week->setSpacing(12);
        // Drawn in the tool's palette colour and aligned to the bottom, level with the calls
        // caption at the row's other end.
        week->addWidget(new DS::Sparkline(state_.sparkline, DS::Palette::agent(agent_), body), 0, Qt::AlignBottom);
        auto* figures = new QVBoxLayout;
        figures->setSpacing(1);
        figures->addWidget(new TextLine(QStringLiteral("最近 7 天"), Typo::caption(), Token::inkTertiary, body));
        auto* amounts = new QHBoxLayout;
        amounts->setSpacing(8);
        amounts->addWidget(new TextLine(q(state_.weekCost), Typo::bodyMedium(), Token::ink, body), 0, Qt::AlignVCenter);
        amounts->addWidget(new TextLine(q(state_.weekTokens), Typo::caption(), Token::inkSecondary, body), 0,
                           Qt::AlignVCenter);
        amounts->addStretch(1);
        figures->addLayout(amounts);
        week->addLayout(figures, 1);
        week->addWidget(new TextLine(q(state_.calls), Typo::caption(), Token::inkTertiary, body), 0, Qt::AlignBottom);
        column->addLayout(week);
    }

    if (state_.accountsBlock) {
        column->addWidget(new DS::DSDivider(body));
        auto* block = new QVBoxLayout;
        block->setSpacing(8);
        block->addWidget(new DS::SectionLabel(q(state_.accountsHeading), body), 0, Qt::AlignLeft);
        // With no saved profile, the hint and save button replace the rows; notInProfiles is never
        // checked here, and deriveToolCard never sets it without profiles.
        if (state_.saveHint) {
            auto* hintRow = new QHBoxLayout;
            hintRow->setSpacing(8);
            hintRow->addWidget(new WrapText(QStringLiteral("当前账号还没存档，存了才能在多个账号之间切换。"), Typo::caption(),
                                            Token::inkSecondary, 0, body),
                               1);
            auto* save = new DS::DSButton(QStringLiteral("去保存"), DS::ButtonKind::secondary, DS::ButtonSize::small, body);
            connect(save, &QAbstractButton::clicked, this, [this] { openAccounts_(); });
            hintRow->addWidget(save, 0, Qt::AlignVCenter);
            block->addLayout(hintRow);
        } else {
            for (const ProfileRowState& r : state_.rows) {
                auto* rowWidget = new QWidget(body);
                // Keeps every profile row at least 22 pixels tall, whichever trailing widget it
                // ends with.
                rowWidget->setMinimumHeight(22);
                auto* row = new QHBoxLayout(rowWidget);
                row->setContentsMargins(0, 0, 0, 0);
                row->setSpacing(8);
                // The active profile gets a filled check in the good colour, a medium-weight label
                // and the in-use caption; every other profile gets an empty circle, a regular
                // label and a switch button.
                row->addWidget(new SymbolView(r.active ? "checkmark.circle.fill" : "circle", DS::Icon::small(),
                                              r.active ? Token::good : Token::inkDisabled, rowWidget));
                auto* label = new TextLine(q(r.label), r.active ? Typo::bodyMedium() : Typo::body(), Token::ink, rowWidget);
                label->setElide(Qt::ElideMiddle);
                row->addWidget(label, 1);
                if (r.plan) row->addWidget(new TextLine(q(*r.plan), Typo::caption(), Token::inkTertiary, rowWidget));
                if (r.active) {
                    row->addWidget(new TextLine(QStringLiteral("在用"), Typo::captionMedium(), Token::goodText, rowWidget));
                } else {
                    auto* sw = new DS::DSButton(QStringLiteral("切换…"), DS::ButtonKind::ghost, DS::ButtonSize::small, rowWidget);
                    connect(sw, &QAbstractButton::clicked, this, [this] { openAccounts_(); });
                    row->addWidget(sw);
                }
                block->addWidget(rowWidget);
            }
            // Added below the rows when the current login matches none of the saved profiles.
            if (state_.notInProfiles) {
                auto* warn = new QHBoxLayout;
                warn->setSpacing(4);
                warn->addWidget(new SymbolView("exclamationmark.circle", Typo::caption(), Token::warningText, body));
                warn->addWidget(new TextLine(QStringLiteral("当前登录的账号不在档案里"), Typo::caption(), Token::warningText, body));
                warn->addStretch(1);
                block->addLayout(warn);
            }
        }
        column->addLayout(block);
    }
    return body;
}

}  // namespace tolvane
