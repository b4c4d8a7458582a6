// The alerts page on the real model over a demo sandbox (which raises several alerts): marking alerts
// seen when the page shows, acknowledging, muting, the rules card writing the rules, the quota windows
// and the notification control's states against a recording notifier.
#include <gtest/gtest.h>

#include <QLayout>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "TolvaneApp/curve/CurveCard.hpp"
#include "TolvaneApp/curve/CurveTooltip.hpp"
#include "TolvaneApp/curve/UsageCurve.hpp"
#include "TolvaneApp/design/ChoiceRow.hpp"
#include "TolvaneApp/design/DSCard.hpp"
#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/DSStepper.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/TextMarks.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/design/ToggleSwitch.hpp"
#include "TolvaneApp/pages/alerts/AlertRow.hpp"
#include "TolvaneApp/pages/alerts/AlertsView.hpp"
#include "TolvaneApp/pages/alerts/NotificationSection.hpp"
#include "TolvaneApp/pages/frame/Page.hpp"
#include "TolvaneApp/pages/accounts/QuotaSection.hpp"
#include "TolvaneApp/pages/alerts/RuleRow.hpp"
#include "TolvaneApp/pages/alerts/RulesCard.hpp"
#include "tests/app/model/ModelSandbox.hpp"
#include "tests/app/pages/PageClicks.hpp"

namespace tolvane {
namespace {

using model_testing::StartedModel;
using page_testing::clickOption;
using Rule = RuleEditorRules::Rule;
using Status = Notifying::Status;

/// The page at the snapshot size, on screen.
struct ShownPage {
    // Sizes the view to 940 by 1560 and shows it, then drains pending model work. Layout and the
    // show-time marking of alerts are therefore done before a test reads anything.
    explicit ShownPage(AppModel& model) : view(model) {
        view.resize(940, 1560);
        view.show();
        model_testing::drain();
    }
    AlertsView view;
};

// Emits aboutToShow before reading, as a real opening would, so the listed actions match the
// current mute state.
QStringList menuTexts(QMenu* menu) {
    emit menu->aboutToShow();
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    return texts;
}

// Returns nullptr when no action has the text, so callers chaining ->trigger() rely on the item
// being there.
QAction* menuItem(QMenu* menu, const QString& text) {
    emit menu->aboutToShow();
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// Reloads alert-rules.json from the model's app-support folder, letting tests check that a change
// was written to disk and not only held in memory.
AlertRules rulesOnDisk(const AppModel& model) { return AlertRules::load(model.locations().appSupport + "/alert-rules.json"); }

// Coming on screen marks what is active seen, once; with nothing unseen the centre is left alone.
TEST(AlertsView, ShowingThePageMarksUnseenAlertsSeen) {
    StartedModel s;
    // The sandbox must start with at least two unseen alerts, or the marking checked below would
    // prove nothing.
    ASSERT_GE(s.model->unseenAlerts().size(), 2u);
    int changes = 0;
    QObject::connect(s.model.get(), &AppModel::activeAlertsChanged, [&] { ++changes; });
    AlertsView view(*s.model);
    EXPECT_EQ(changes, 0);  // building the page is not showing it
    view.show();
    EXPECT_TRUE(s.model->unseenAlerts().empty());
    // One show yields exactly one activeAlertsChanged, however many alerts it marked.
    EXPECT_EQ(changes, 1);
    // Each active record's seenAt is set to the sandbox clock's now.
    for (const AlertRecord& r : s.model->activeAlerts()) EXPECT_EQ(r.seenAt, std::optional<double>(s.world.now));
    view.hide();
    // A second show with nothing unseen leaves the model alone, so the change count stays at one.
    view.show();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(view.activeRows().size(), s.model->activeAlerts().size());
}

// The cards' surfaces start at the header's left edge and stand 20 apart; a hidden history card takes
// no room.
TEST(AlertsView, CardsLineUpWithTheHeaderAndStandTwentyApart) {
    StartedModel s;
    ShownPage page(*s.model);
    QWidget* column = page.view.page()->column();
    // Maps each card's surface rectangle into the column's coordinates, so the cards and the
    // header can be compared in one frame.
    auto surface = [&](DS::DSCard* card) { return card->surfaceRect().translated(card->mapTo(column, QPoint(0, 0))); };
    const QRectF active = surface(page.view.activeCard()), curve = surface(page.view.curveCard()),
                 rules = surface(page.view.rulesCard());
    // The header is taken as the first item of the column's layout.
    const QWidget* header = column->layout()->itemAt(0)->widget();
    EXPECT_EQ(active.left(), header->geometry().left());
    EXPECT_EQ(active.right(), curve.right());
    EXPECT_EQ(curve.top() - active.bottom(), 20);
    EXPECT_EQ(rules.top() - curve.bottom(), 20);
    // The header's geometry is an integer QRect, whose bottom() lies one pixel above its true
    // lower edge; hence the -1 before comparing the gap with 20.
    EXPECT_EQ(active.top() - header->geometry().bottom() - 1, 20);
    // Under the sandbox's default rules the history card stays hidden, and the spacing above holds
    // without it.
    EXPECT_FALSE(page.view.historyCard()->isVisibleTo(&page.view));
}

TEST(AlertsView, AcknowledgeReplacesTheButtonWithTheBadge) {
    StartedModel s;
    ShownPage page(*s.model);
    ASSERT_FALSE(page.view.activeRows().empty());
    AlertRow* first = page.view.activeRows().front();
    // The id is kept so that, after acknowledging, the row can be found again by id rather than
    // through the old pointer.
    const std::string id = first->record().id();
    ASSERT_NE(first->acknowledgeButton(), nullptr);
    EXPECT_EQ(first->acknowledgeButton()->toolTip(), "这条预警在解除或升级之前不再重复提醒");
    EXPECT_EQ(first->badge(), nullptr);
    first->acknowledgeButton()->click();
    model_testing::drain();
    const auto& rows = page.view.activeRows();
    auto it = std::find_if(rows.begin(), rows.end(), [&](AlertRow* r) { return r->record().id() == id; });
    ASSERT_NE(it, rows.end());
    EXPECT_TRUE((*it)->record().acknowledged);
    EXPECT_EQ((*it)->acknowledgeButton(), nullptr);
    EXPECT_NE((*it)->badge(), nullptr);
    // Acknowledging one alert must leave every other active row with its own button.
    for (AlertRow* other : rows) {
        if (other == *it) continue;
        EXPECT_NE(other->acknowledgeButton(), nullptr);
    }
}

TEST(AlertsView, MuteMenuMutesAndUnmutes) {
    StartedModel s;
    ShownPage page(*s.model);
    QMenu* menu = page.view.muteMenu();
    // Unmuted, the menu lists three durations; after a mute it shrinks to the single cancel item.
    EXPECT_EQ(menuTexts(menu), (QStringList{"静音 1 小时", "静音 4 小时", "静音 12 小时"}));
    EXPECT_EQ(page.view.muteButton()->text(), "静音");
    EXPECT_EQ(page.view.muteNote(), nullptr);

    menuItem(menu, "静音 4 小时")->trigger();
    // 4 * 3600 = 14,400 s past the sandbox clock's now.
    EXPECT_EQ(s.model->mutedUntil(), s.world.now + 4 * 3600);
    EXPECT_EQ(page.view.muteButton()->text(), "已静音");
    EXPECT_EQ(page.view.muteButton()->symbol(), "bell.slash");
    ASSERT_NE(page.view.muteNote(), nullptr);
    EXPECT_EQ(menuTexts(menu), QStringList{"取消静音"});

    menuItem(menu, "取消静音")->trigger();
    // Cancelling clears mutedUntil entirely rather than setting it to now.
    EXPECT_FALSE(s.model->mutedUntil());
    EXPECT_EQ(page.view.muteButton()->text(), "静音");
    EXPECT_EQ(page.view.muteNote(), nullptr);
}

// The mute button takes the width of its new label at once ("已静音" is not shown cut), at the header's
// right end.
TEST(AlertsView, MuteButtonTakesTheWidthOfItsNewLabel) {
    StartedModel s;
    ShownPage page(*s.model);
    MuteButton* button = page.view.muteButton();
    QWidget* header = button->parentWidget();
    const int before = button->width();
    menuItem(page.view.muteMenu(), "静音 4 小时")->trigger();
    // processEvents lets the pending layout request run, so the new size is in place before it is
    // measured.
    QCoreApplication::processEvents();
    EXPECT_EQ(button->text(), "已静音");
    EXPECT_GT(button->width(), before);
    // The size must equal sizeHint, and the right edge (geometry().right() + 1) must meet the
    // header's width, so the wider label grows the button leftward.
    EXPECT_EQ(button->size(), button->sizeHint());
    EXPECT_EQ(button->geometry().right() + 1, header->width());
    menuItem(page.view.muteMenu(), "取消静音")->trigger();
    QCoreApplication::processEvents();
    // Unmuting returns the button to exactly its original width.
    EXPECT_EQ(button->width(), before);
}

// The hover fill goes when the menu opens and stays away after it closed, though no leave event reached the
// button (the pointer is wherever the user chose an item), until the pointer moves over the button again.
TEST(AlertsView, MuteButtonDropsItsHoverFillWithItsMenu) {
    StartedModel s;
    ShownPage page(*s.model);
    MuteButton* button = page.view.muteButton();
    // Samples the pixel at mid-width one row from the top, which lies above the label but inside
    // the hover fill.
    auto middleTop = [&] {  // above the label, inside the fill
        const QImage image = button->grab().toImage();
        return image.pixelColor(image.width() / 2, 1);
    };
    const QColor plain = middleTop();
    QTest::mouseMove(button, button->rect().center());
    ASSERT_TRUE(button->underMouse());
    EXPECT_NE(middleTop(), plain);
    QMenu* menu = page.view.muteMenu();
    // Emitting aboutToShow and aboutToHide runs the menu's open and close handling without a
    // popup. underMouse stays true afterwards, as it does when no leave event came.
    emit menu->aboutToShow();
    emit menu->aboutToHide();
    ASSERT_TRUE(button->underMouse());  // as the button is left when its menu closes
    EXPECT_EQ(middleTop(), plain);
    // A move one pixel to the right is a fresh move over the button, and it brings the fill back.
    QTest::mouseMove(button, button->rect().center() + QPoint(1, 0));
    EXPECT_NE(middleTop(), plain);
}

// A page scrolled with the wheel carries the curve away under a pointer that stays still: the hovered
// bucket and its tooltip go.
TEST(AlertsView, WheelScrollHidesTheCurveTooltip) {
    StartedModel s;
    s.settle();
    AlertsView view(*s.model);
    // A height of 700 is shorter than the page, so the scroll area has room to scroll.
    view.resize(940, 700);
    view.show();
    model_testing::spin(20);
    auto* card = qobject_cast<CurveCard*>(view.curveCard()->content());
    ASSERT_NE(card, nullptr);
    UsageCurve* chart = card->chart();
    ASSERT_NE(chart, nullptr);
    // pointAt at the plot's horizontal centre hovers a bucket, which opens its tooltip.
    chart->pointAt(chart->plotRect().center().x());
    auto* tooltip = view.findChild<CurveTooltip*>();
    ASSERT_TRUE(tooltip && tooltip->isVisible());
    QWidget* viewport = view.page()->scrollArea()->viewport();
    const QPointF at = QPointF(chart->mapTo(viewport, chart->rect().center()));
    // One notch downward (angleDelta of -120) is sent at the chart's centre in viewport
    // coordinates. The pointer stays fixed while the content moves under it.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    QCoreApplication::processEvents();
    // A scroll value above 0 proves the wheel scrolled. Hover and tooltip must then be gone even
    // though the pointer never moved.
    EXPECT_GT(view.page()->scrollArea()->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(chart->hover().has_value());
    EXPECT_FALSE(tooltip->isVisible());
}

TEST(AlertsView, PresetSegmentRewritesTheRulesKeepingNotifications) {
    StartedModel s;
    ShownPage page(*s.model);
    RulesCard* card = page.view.rulesCard();
    EXPECT_EQ(card->trailingText(), "预设：标准");
    // The standard preset sits at index 1 of the segment; strict is at index 2.
    EXPECT_EQ(card->presetChoice()->currentIndex(), 1);
    // Switching notifications off first shows that a preset rewrites every rule but keeps
    // systemNotifications as the user set it.
    card->notificationSection()->toggle()->click();  // notifications off first
    ASSERT_FALSE(s.model->rules().systemNotifications);

    clickOption(card->presetChoice(), 2);
    AlertRules expected = AlertRules::strict();
    expected.systemNotifications = false;
    // Both the model and the file on disk must equal strict with notifications off.
    EXPECT_EQ(s.model->rules(), expected);
    EXPECT_EQ(rulesOnDisk(*s.model), expected);
    EXPECT_EQ(card->trailingText(), "预设：严格");
    EXPECT_EQ(card->presetChoice()->currentIndex(), 2);
    EXPECT_EQ(card->presetDescription()->text().toStdString(), AlertRules::summary(AlertRules::Preset::strict));
    EXPECT_TRUE(card->ruleSwitch(Rule::reminder)->isOn());
    // Strict turns the reminder on at 60 minutes.
    EXPECT_EQ(card->ruleStepper(Rule::reminder)->accessibleDescription(), "每 60 分钟");
    s.settle();
}

TEST(AlertsView, SteppersAndSwitchesSaveTheRules) {
    StartedModel s;
    ShownPage page(*s.model);
    RulesCard* card = page.view.rulesCard();
    DS::DSStepper* spike = card->ruleStepper(Rule::spike);
    // One plus step moves the spike factor from the standard 1.5 to 1.6.
    spike->plusButton()->click();
    EXPECT_EQ(s.model->rules().spike.factor, 1.6);
    EXPECT_EQ(rulesOnDisk(*s.model).spike.factor, 1.6);
    EXPECT_EQ(card->trailingText(), "预设：自定义");
    // Rules matching no preset read "自定义" with index -1, meaning no segment is selected.
    EXPECT_EQ(card->presetChoice()->currentIndex(), -1);
    EXPECT_EQ(card->presetDescription()->text(), "已按你的调整自定义。点上面任一预设可以恢复。");
    spike->minusButton()->click();
    // One minus step returns the factor to 1.5. The rules equal standard again, on disk as well,
    // and the label goes back to the standard preset.
    EXPECT_EQ(card->trailingText(), "预设：标准");
    EXPECT_EQ(rulesOnDisk(*s.model), AlertRules::standard());

    // A switched-off rule keeps its value but its stepper is unavailable.
    card->ruleSwitch(Rule::spike)->click();
    EXPECT_FALSE(s.model->rules().spike.enabled);
    EXPECT_FALSE(spike->plusButton()->isEnabled());
    // The switched-off rule still reports its 1.5 factor.
    EXPECT_EQ(spike->accessibleDescription(), "1.5 倍");

    // The reminder: off gives 0 and shows 30 minutes unavailable; on again gives 120.
    card->ruleSwitch(Rule::reminder)->click();
    // The reminder has no separate enabled flag. Off writes 0 minutes while the stepper shows 30
    // minutes, unavailable. On again writes 120.
    EXPECT_EQ(s.model->rules().reminderMinutes, 0);
    EXPECT_EQ(card->ruleStepper(Rule::reminder)->accessibleDescription(), "每 30 分钟");
    EXPECT_FALSE(card->ruleStepper(Rule::reminder)->plusButton()->isEnabled());
    card->ruleSwitch(Rule::reminder)->click();
    EXPECT_EQ(s.model->rules().reminderMinutes, 120);
    s.settle();
}

TEST(AlertsView, AWindowSwitchedOffIgnoresItsChips) {
    StartedModel s;
    ShownPage page(*s.model);
    QuotaSection* fiveHour = page.view.rulesCard()->quotaSection(QuotaWindowKind::fiveHour);
    QuotaSection* weekly = page.view.rulesCard()->quotaSection(QuotaWindowKind::weekly);
    auto clickChip = [](QuotaSection* section, int64_t percent) {
        for (ThresholdChip* chip : section->chips())
            if (chip->percent() == percent) QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
    };
    // The standard intervals are every 30 minutes for the five-hour window and every 2 hours for
    // the weekly one.
    EXPECT_EQ(fiveHour->intervalStepper()->accessibleDescription(), "每 30 分钟");
    EXPECT_EQ(weekly->intervalStepper()->accessibleDescription(), "每 2 小时");

    // The first row holds the window's switch. Turning it off dims every later row, while the
    // switch row itself stays live.
    qobject_cast<DS::ToggleSwitch*>(fiveHour->rows()[0]->toggle())->click();
    ASSERT_FALSE(s.model->rules().fiveHour.enabled);
    for (size_t i = 1; i < fiveHour->rows().size(); ++i) EXPECT_TRUE(fiveHour->rows()[i]->dimmed());
    EXPECT_FALSE(fiveHour->rows()[0]->dimmed());
    // Clicking the 60% chip on a switched-off window leaves the thresholds at 70, 85 and 95.
    clickChip(fiveHour, 60);
    EXPECT_EQ(s.model->rules().fiveHour.thresholds, (std::vector<int64_t>{70, 85, 95}));

    for (RuleRow* row : weekly->rows()) EXPECT_FALSE(row->dimmed());
    clickChip(weekly, 60);
    // On the enabled weekly window the same click inserts 60 between 50 and 70, keeping the list
    // ascending. The second chip's accessible name reports it on.
    EXPECT_EQ(s.model->rules().weekly.thresholds, (std::vector<int64_t>{50, 60, 70, 85, 95}));
    EXPECT_EQ(weekly->chips()[1]->accessibleName(), "60% 提醒，已开");

    // The weekly repeat off: both steppers unavailable, the level kept, the interval shown at 30 minutes.
    weekly->repeatSwitch()->click();
    // Repeat off writes 0 minutes. The interval shows 30 minutes, the level keeps 85%, and both
    // steppers become unavailable.
    EXPECT_EQ(s.model->rules().weekly.repeatMinutes, 0);
    EXPECT_EQ(weekly->intervalStepper()->accessibleDescription(), "每 30 分钟");
    EXPECT_EQ(weekly->levelStepper()->accessibleDescription(), "85% 起");
    EXPECT_FALSE(weekly->levelStepper()->plusButton()->isEnabled());
    s.settle();
}

TEST(AlertsView, ClearingTheHistoryRemovesItsCard) {
    StartedModel s;
    // Every rule is turned off before the page is built, which leaves no active alerts while the
    // sandbox's earlier alerts remain in history.
    AlertRules off = s.model->rules();
    off.spike.enabled = off.daily.enabled = off.longRun.enabled = off.projects.enabled = false;
    off.fiveHour.enabled = off.weekly.enabled = false;
    s.model->setRules(off);
    s.settle();
    ShownPage page(*s.model);
    EXPECT_TRUE(page.view.activeRows().empty());
    QStringList titles;
    for (TextLine* line : page.view.activeCard()->findChildren<TextLine*>())
        if (line->isVisibleTo(&page.view)) titles << line->text();
    EXPECT_TRUE(titles.contains("预警已全部关闭"));
    ASSERT_FALSE(s.model->alertHistory().empty());
    EXPECT_TRUE(page.view.historyCard()->isVisibleTo(&page.view));
    // History rows are capped at 12, by the same rule historyRows applies.
    EXPECT_EQ(page.view.historyRows().size(), std::min<size_t>(12, s.model->alertHistory().size()));
    // History rows never offer an acknowledge button.
    for (AlertRow* row : page.view.historyRows()) EXPECT_EQ(row->acknowledgeButton(), nullptr);

    // The clear button is found by its object name, "clearHistory".
    page.view.historyCard()->findChild<DS::DSButton*>("clearHistory")->click();
    EXPECT_TRUE(s.model->alertHistory().empty());
    // Emptying the history hides its card at once.
    EXPECT_FALSE(page.view.historyCard()->isVisibleTo(&page.view));
    s.settle();
}

// Outside sandbox mode the recording notifier plays the system's permission.
TEST(AlertsView, NotificationWarningShowsOnlyWhenDenied) {
    // Each case sets the permission status, whether the app is listed, and whether notifications
    // are wanted. It then gives the expected warning and open-settings button.
    struct Case {
        Status status;
        bool listed;
        bool wanted;
        bool warning;
        bool openButton;
    };
    for (const Case& c : {Case{Status::denied, true, true, true, true}, Case{Status::denied, false, true, true, false},
                          Case{Status::denied, true, false, false, false}, Case{Status::allowed, true, true, false, false}}) {
        // The setup callback sets the recording notifier's status and listing while the
        // StartedModel is being built.
        StartedModel s({}, StartedModel::Mode::system, [&](StartedModel& m) {
            m.world.notifier->currentStatus = c.status;
            m.world.notifier->listed = c.listed;
        });
        if (!c.wanted) {
            AlertRules rules = s.model->rules();
            rules.systemNotifications = false;
            s.model->setRules(rules);
        }
        ShownPage page(*s.model);
        s.settle();
        // The warning needs notifications to be wanted and denied; the open-settings button also
        // needs the app to be listed.
        EXPECT_EQ(page.view.notificationWarning() != nullptr, c.warning);
        EXPECT_EQ(page.view.openSettingsButton() != nullptr, c.openButton);
        if (c.openButton) {
            page.view.openSettingsButton()->click();
            // The click asks the notifier to open the settings exactly once.
            EXPECT_EQ(s.world.notifier->settingsOpened(), 1);
        }
    }
}

TEST(AlertsView, NotificationControlFollowsThePermission) {
    StartedModel s({}, StartedModel::Mode::system);
    auto& notifier = *s.world.notifier;
    // Status reads are counted before the page exists, so the check below can prove that showing
    // the page adds a read.
    const int reads = notifier.statusReads();
    ShownPage page(*s.model);
    s.settle();
    EXPECT_GT(notifier.statusReads(), reads);  // showing the page reads the permission again
    NotificationSection* section = page.view.rulesCard()->notificationSection();
    // The notifier starts out allowing, so the control offers a test notification.
    EXPECT_EQ(section->button()->text(), "发一条测试通知");
    EXPECT_TRUE(section->focusHint()->isVisibleTo(&page.view));
    ASSERT_TRUE(section->hint()->settingsButton()->isVisibleTo(&page.view));
    section->hint()->settingsButton()->click();
    EXPECT_EQ(notifier.settingsOpened(), 1);

    // The count is taken first because the sandbox's own alerts were already posted.
    const size_t posted = notifier.posted().size();  // the sandbox's own alerts were posted already
    section->button()->click();
    ASSERT_EQ(notifier.posted().size(), posted + 1);
    EXPECT_EQ(notifier.posted().back().title, "Tolvane 通知测试");
    EXPECT_TRUE(page.view.testSent());
    EXPECT_EQ(section->button()->text(), "再发一条");
    // After one test the button reads "再发一条" and the detail opens with the test note.
    EXPECT_TRUE(section->row()->detail().startsWith("测试通知已发出"));

    section->toggle()->click();  // notifications off: hint gone, button unavailable, explanation kept
    EXPECT_FALSE(section->focusHint()->isVisibleTo(&page.view));
    EXPECT_FALSE(section->button()->isEnabled());
    EXPECT_TRUE(section->row()->detail().startsWith("测试通知已发出"));
    section->toggle()->click();

    // Denied and not listed: "重新检查" reads the permission again, which now has not been asked.
    notifier.currentStatus = Status::denied;
    notifier.listed = false;
    s.model->refreshNotificationStatus();
    s.settle();
    EXPECT_EQ(section->button()->text(), "重新检查");
    notifier.currentStatus = Status::notDetermined;
    section->button()->click();
    s.settle();
    EXPECT_EQ(section->button()->text(), "允许通知");
    EXPECT_TRUE(section->row()->detail().startsWith("还没有向系统申请通知权限。"));
    // With allowed now in place, the click issues one permission request. The control then returns
    // to the post-test state, because a test was sent earlier.
    notifier.currentStatus = Status::allowed;
    section->button()->click();
    s.settle();
    EXPECT_EQ(notifier.requests(), 1);
    EXPECT_EQ(section->button()->text(), "再发一条");
}

// A "通知设置" that would start nothing is not offered; the rest of the hint stays.
TEST(AlertsView, TheHintHasNoSettingsButtonWithoutASettingsProgram) {
    StartedModel s({}, StartedModel::Mode::system);
    // Without a settings program the focus hint still shows, but its settings button is hidden.
    s.world.notifier->settingsProgram = false;
    ShownPage page(*s.model);
    s.settle();
    NotificationSection* section = page.view.rulesCard()->notificationSection();
    EXPECT_TRUE(section->focusHint()->isVisibleTo(&page.view));
    EXPECT_FALSE(section->hint()->settingsButton()->isVisibleTo(&page.view));
}

TEST(AlertsView, SandboxModeSendsNothing) {
    StartedModel s;
    ShownPage page(*s.model);
    NotificationSection* section = page.view.rulesCard()->notificationSection();
    // In sandbox mode the detail is the demo note, and neither the button nor the hint shows. The
    // switch still writes systemNotifications.
    EXPECT_EQ(section->row()->detail(), "演示模式下不发系统通知。");
    EXPECT_FALSE(section->button()->isVisibleTo(&page.view));
    EXPECT_FALSE(section->focusHint()->isVisibleTo(&page.view));
    section->toggle()->click();  // the switch works all the same
    EXPECT_FALSE(s.model->rules().systemNotifications);
    s.settle();
}

}  // namespace
}  // namespace tolvane
