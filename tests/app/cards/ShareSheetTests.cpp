// The share dialog: its presentation rules by tables, and the dialog itself with an injected bundle,
// save-path question and share launcher (offscreen; the clipboard is the process's own).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>

#include "TolvaneApp/cards/ShareCard.hpp"
#include "TolvaneApp/cards/ShareSheetRules.hpp"
#include "TolvaneApp/cards/ShareSheetView.hpp"
#include "TolvaneApp/design/ChoiceRow.hpp"
#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/Spinner.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "tests/app/cards/CardFixtures.hpp"
#include "tests/core/TestFiles.hpp"

namespace tolvane {
namespace {

using card_testing::busyBundle;
using card_testing::optionsFor;
namespace R = ShareSheetRules;

// Choosing no period switches to the summary; leaving the summary picks a style by period (today
// gives receipt, year gives ledger), while a non-summary style is kept.
TEST(ShareSheetRules, PeriodTabsMoveInAndOutOfTheSummary) {
    struct Case {
        ShareOptions from;
        std::optional<SharePeriod> pick;
        ShareStyle style;
        SharePeriod period;
    };
    const std::vector<Case> cases{
        {optionsFor(ShareStyle::persona, SharePeriod::month), std::nullopt, ShareStyle::summary, SharePeriod::month},
        {optionsFor(ShareStyle::summary, SharePeriod::month), SharePeriod::today, ShareStyle::receipt, SharePeriod::today},
        {optionsFor(ShareStyle::summary, SharePeriod::month), SharePeriod::year, ShareStyle::ledger, SharePeriod::year},
        {optionsFor(ShareStyle::persona, SharePeriod::month), SharePeriod::week, ShareStyle::persona, SharePeriod::week},
        {optionsFor(ShareStyle::receipt, SharePeriod::today), SharePeriod::all, ShareStyle::receipt, SharePeriod::all},
    };
    for (const auto& c : cases) {
        const ShareOptions after = R::selectPeriod(c.from, c.pick);
        EXPECT_EQ(after.style, c.style);
        EXPECT_EQ(after.period, c.period);
        // periodSelection is nullopt only for the summary, otherwise the chosen period, so the
        // tabs and options stay in step.
        EXPECT_EQ(R::periodSelection(after), after.style == ShareStyle::summary ? std::nullopt : std::optional(c.period));
    }
}

TEST(ShareSheetRules, Presentation) {
    ShareBundle quietWeek = busyBundle();
    // A zero token count for the week makes the ledger show the empty-card warning.
    quietWeek.data.at(SharePeriod::week).tokens = 0;
    const ShareBundle noEntries;
    struct Case {
        std::optional<ShareBundle> bundle;
        ShareOptions options;
        bool styleVisible, projectsEnabled, actionsEnabled;
        QString warning;
    };
    // Without a bundle, actions are disabled; the summary hides the style choice and shows no
    // warning; only the persona enables projects; a default bundle gives no warning.
    const std::vector<Case> cases{
        {std::nullopt, optionsFor(ShareStyle::ledger, SharePeriod::week), true, false, false, ""},
        {quietWeek, optionsFor(ShareStyle::ledger, SharePeriod::week), true, false, true, "本周还没有用量，卡片会是空的。"},
        {quietWeek, optionsFor(ShareStyle::summary, SharePeriod::week), false, false, true, ""},
        {quietWeek, optionsFor(ShareStyle::persona, SharePeriod::month), true, true, true, ""},
        {noEntries, optionsFor(ShareStyle::ledger, SharePeriod::week), true, false, true, ""},
    };
    for (const auto& c : cases) {
        const auto p = R::present(c.bundle, c.options, std::nullopt);
        EXPECT_EQ(p.styleVisible, c.styleVisible);
        EXPECT_EQ(p.projectsEnabled, c.projectsEnabled);
        EXPECT_EQ(p.actionsEnabled, c.actionsEnabled);
        EXPECT_EQ(p.warning, c.warning);
        // Without a save status, the status text is the share-menu hint and is not drawn as an
        // outcome.
        EXPECT_FALSE(p.statusIsOutcome);
        EXPECT_TRUE(p.statusText.startsWith("「分享到」"));
    }
    // saveFailedStatus puts its reason after the "存储失败：" prefix, and the result is drawn as an
    // outcome.
    const auto failed = R::present(busyBundle(), ShareOptions{}, R::saveFailedStatus("disk full"));
    EXPECT_TRUE(failed.statusIsOutcome);  // a failure is drawn like a success
    EXPECT_EQ(failed.statusText, "存储失败：disk full");
}

TEST(ShareSheetRules, FileNames) {
    // Names are "Tolvane ", the period, "-" and the style; the summary has no style part.
    EXPECT_EQ(R::fileName(optionsFor(ShareStyle::ledger, SharePeriod::week)), "Tolvane 本周-年鉴.png");
    EXPECT_EQ(R::fileName(optionsFor(ShareStyle::receipt, SharePeriod::today)), "Tolvane 今天-小票.png");
    EXPECT_EQ(R::fileName(optionsFor(ShareStyle::persona, SharePeriod::month)), "Tolvane 本月-人格.png");
    EXPECT_EQ(R::fileName(optionsFor(ShareStyle::summary, SharePeriod::all)), "Tolvane 汇总.png");
}

// Each call is recorded as a verb, a space and the path, so "open " is 5 characters long and
// mid(5) later recovers the path.
struct FakeLauncher final : ShareExport::Launcher {
    QStringList calls;
    void open(const QString& path) override { calls << "open " + path; }
    void showInFolder(const QString& path) override { calls << "show " + path; }
    void copyFile(const QString& path) override { calls << "copy " + path; }
};

/// A dialog whose bundle arrives when `release` is called, with a scripted save-path answer.
struct Sheet {
    QPromise<ShareBundle> promise;
    // The scripted save-path answer; nullopt stands for a cancelled dialog.
    std::optional<QString> answer;
    // Every file name the dialog offered when it asked for a save path.
    QStringList asked;
    // Shared with the view through the hooks, so the test can read the calls the view made.
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
    // Declared last, so it is destroyed first, while the promise and fields its lambdas capture
    // still exist.
    std::unique_ptr<ShareSheetView> view;

    Sheet() {
        // The promise is started before the view asks for its future, so the view sees a bundle
        // still being prepared.
        promise.start();
        ShareSheetView::Hooks hooks;
        hooks.askSavePath = [this](QWidget*, const QString& name) {
            asked << name;
            return answer;
        };
        hooks.launcher = launcher;
        // The view gets a factory for the future, no parent, and the hooks.
        view = std::make_unique<ShareSheetView>([this] { return promise.future(); }, nullptr, hooks);
        view->show();
    }
    // Adding the result and finishing completes the future; the view takes the bundle only through
    // the event loop, hence the wait of up to 30 s.
    void release() {
        promise.addResult(busyBundle());
        promise.finish();
        EXPECT_TRUE(QTest::qWaitFor([this] { return bool(view->bundle()); }, 30'000));
    }
};

// Before the bundle arrives, the spinner shows and copy and share stay disabled; afterwards, the
// spinner hides, save is enabled and the dialog is 732 × 498.
TEST(ShareSheetView, ActionsWaitForTheBundle) {
    Sheet s;
    EXPECT_TRUE(s.view->preview()->spinner()->isVisible());
    EXPECT_FALSE(s.view->copyButton()->isEnabled());
    EXPECT_FALSE(s.view->shareButton()->isEnabled());
    s.release();
    ASSERT_TRUE(s.view->bundle());
    EXPECT_FALSE(s.view->preview()->spinner()->isVisible());
    EXPECT_TRUE(s.view->saveButton()->isEnabled());
    EXPECT_EQ(s.view->size(), QSize(732, 498));
}

// The preview shows the whole card at the screen's density (the suite also runs this at a scale of 2):
// away from the rounded corners and the hairline its pixels are the card's own.
TEST(ShareSheetView, PreviewShowsTheWholeCard) {
    Sheet s;
    s.release();
    ASSERT_TRUE(s.view->bundle());
    const double dpr = s.view->preview()->devicePixelRatioF();
    const QImage shown = s.view->preview()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage card = renderCard(*s.view->bundle(), s.view->options(), dpr).convertToFormat(QImage::Format_RGB32);
    // The preview centres the card across its width, and the same pad is used as the vertical
    // offset.
    const int pad = (s.view->preview()->width() - static_cast<int>(cardWidth)) / 2;
    // A 16 inset keeps the rounded corners and the hairline out of the comparison.
    const QRect inside = QRect(0, 0, static_cast<int>(cardWidth), static_cast<int>(cardHeight)).adjusted(16, 16, -16, -16);
    // The logical rect is scaled to device pixels, so the test holds at a scale of 2 as well as 1.
    const QRect deviceInside(QPoint(static_cast<int>(inside.left() * dpr), static_cast<int>(inside.top() * dpr)),
                             QSize(static_cast<int>(inside.width() * dpr), static_cast<int>(inside.height() * dpr)));
    const QPoint offset(static_cast<int>(pad * dpr), static_cast<int>(pad * dpr));
    EXPECT_EQ(shown.copy(deviceInside.translated(offset)), card.copy(deviceInside)) << "at " << dpr;
}

TEST(ShareSheetView, SummaryHidesTheStyleAndProjectsFollowThePersona) {
    Sheet s;
    s.release();
    auto* tabs = s.view->periodTabs();
    const auto rects = tabs->optionRects();
    // Six period tabs; index 5 is the summary and index 0 is today.
    ASSERT_EQ(rects.size(), 6u);
    // Clicks the child widget under the tab's centre, in that child's own coordinates; ASSERT
    // inside the lambda returns only from the lambda.
    auto pick = [&](int i) {
        const QPoint at = rects[static_cast<size_t>(i)].center().toPoint();
        QWidget* hit = tabs->childAt(at);
        ASSERT_NE(hit, nullptr);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(tabs, at));
    };
    EXPECT_FALSE(s.view->projectsBox()->isEnabled());
    pick(5);
    EXPECT_EQ(s.view->options().style, ShareStyle::summary);
    EXPECT_FALSE(s.view->styleSection()->isVisible());
    // Leaving the summary for today picks the receipt, as in the selectPeriod rules.
    pick(0);
    EXPECT_EQ(s.view->options().style, ShareStyle::receipt);
    EXPECT_TRUE(s.view->styleSection()->isVisible());
    // Each click moves lineIndex up by one from 0.
    s.view->nextLineButton()->click();
    s.view->nextLineButton()->click();
    EXPECT_EQ(s.view->options().lineIndex, 2);
}

TEST(ShareSheetView, CopySaveAndShare) {
    Sheet s;
    s.release();
    s.view->copyButton()->click();
    // The copied image is the card at 1080 × 1350.
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(1080, 1350));
    EXPECT_EQ(s.view->statusText()->text(), "已复制，可以直接粘贴到聊天窗口。");
    EXPECT_EQ(s.view->statusText()->color(), DS::Palette::Token::goodText);

    // Cancelled: nothing written, the status kept.
    s.view->saveButton()->click();
    // The answer is still nullopt, so the dialog is cancelled after offering the ledger-week file
    // name.
    EXPECT_EQ(s.asked, QStringList{"Tolvane 本周-年鉴.png"});
    EXPECT_EQ(*s.view->status(), "已复制，可以直接粘贴到聊天窗口。");

    const QString dir = QString::fromStdString(testing_files::freshDir()) + "/out";
    QDir().mkpath(dir);
    s.answer = dir + "/card.png";
    s.view->saveButton()->click();
    // The status names only the folder the card went to.
    EXPECT_EQ(*s.view->status(), "已存储到 out 文件夹。");
    EXPECT_EQ(QImage(dir + "/card.png").size(), QSize(1080, 1350));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"card.png"});  // no temporary left

    // A folder that cannot be written (here a file stands where the folder should be).
    s.answer = dir + "/card.png/inner.png";
    // Saving under a path that runs through a file fails, and the failure reason replaces the
    // earlier status.
    s.view->saveButton()->click();
    EXPECT_TRUE(s.view->status()->startsWith("存储失败：")) << s.view->status()->toStdString();

    // Return shares: the card is written to the private share folder and the menu hands it on.
    QTest::keyClick(s.view.get(), Qt::Key_Return);
    // Pressing Return opened the share menu, which offers three actions.
    auto* menu = qobject_cast<QMenu*>(s.view->shareMenu());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    // The hint names what the menu offers, in its order.
    EXPECT_EQ(R::present(std::nullopt, ShareOptions{}, std::nullopt).statusText,
              "「分享到」会打开一个菜单：" + menu->actions().at(0)->text() + "、" + menu->actions().at(1)->text() + "、" +
                  menu->actions().at(2)->text() + "。");
    EXPECT_EQ(menu->actions().at(1)->text(), "在文件管理器中显示");
    menu->actions().at(0)->trigger();
    ASSERT_EQ(s.launcher->calls.size(), 1);
    // mid(5) strips "open " and leaves the shared path.
    const QString shared = s.launcher->calls.first().mid(5);
    EXPECT_TRUE(shared.endsWith("/TolvaneShare/Tolvane 本周-年鉴.png")) << shared.toStdString();
    EXPECT_EQ(QFileInfo(QFileInfo(shared).absolutePath()).permissions() & 0x0077, 0);  // no group or other rights
    // Sharing again opens a fresh menu; its third action copies the file that was already written.
    s.view->share();
    qobject_cast<QMenu*>(s.view->shareMenu())->actions().at(2)->trigger();
    EXPECT_EQ(s.launcher->calls.at(1), "copy " + shared);  // sharing the same card again reuses its file
}

TEST(ShareSheetView, EscapeCloses) {
    Sheet s;
    QSignalSpy finished(s.view.get(), &QDialog::finished);
    // Escape finishes the dialog exactly once.
    QTest::keyClick(s.view.get(), Qt::Key_Escape);
    EXPECT_EQ(finished.count(), 1);
}

}  // namespace
}  // namespace tolvane
