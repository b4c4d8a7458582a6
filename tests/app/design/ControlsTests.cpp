/*
 * Tests the design-system controls one by one: the capsule button's hit area, the card and divider
 * geometry, middle elision in ledger rows, the segmented control and text tabs, the chip, stepper,
 * switch and email button, and how the page header sets controls on its last text baseline.
 * Controls read and write through `DS::Binding`. `bound` builds one over a local variable,
 * optionally counting writes, so a test can watch what a click writes and also change the value
 * behind a control's back before `refresh()`. Clicks go through QTest at points chosen inside or
 * outside hit areas.
 */
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "TolvaneApp/design/AgentToggles.hpp"
#include "TolvaneApp/design/Baseline.hpp"
#include "TolvaneApp/design/ChoiceBinding.hpp"
#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/DSCard.hpp"
#include "TolvaneApp/design/DSStepper.hpp"
#include "TolvaneApp/design/Elevation.hpp"
#include "TolvaneApp/design/EmailVisibilityButton.hpp"
#include "TolvaneApp/design/LedgerRow.hpp"
#include "TolvaneApp/design/PageHeader.hpp"
#include "TolvaneApp/design/ProgressLine.hpp"
#include "TolvaneApp/design/RowRules.hpp"
#include "TolvaneApp/design/TextMarks.hpp"
#include "TolvaneApp/design/ToggleSwitch.hpp"
#include "TolvaneApp/design/Typography.hpp"

using namespace tolvane;
using namespace tolvane::DS;

namespace {
// Both lambdas capture `value` by reference, so the variable must outlive the control. A null
// `writes` pointer means writes are not counted.
template <class T>
Binding<T> bound(T& value, int* writes = nullptr) {
    return {[&value] { return value; }, [&value, writes](T v) {
                value = v;
                if (writes) ++*writes;
            }};
}
}  // namespace

// The hit area is the rounded capsule, so the corner pixel misses. The centre of the left end
// circle, at half the height in both axes, hits.
TEST(DesignControls, ButtonTakesClicksInsideItsCapsuleOnly) {
    DSButton ghost(QString::fromUtf8("取消"), ButtonKind::ghost, ButtonSize::regular);
    ghost.resize(ghost.sizeHint());
    int clicks = 0;
    QObject::connect(&ghost, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(&ghost, Qt::LeftButton, {}, QPoint(1, 1));  // the corner lies outside the capsule
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(&ghost, Qt::LeftButton, {}, QPoint(ghost.height() / 2, ghost.height() / 2));  // clear, inside
    EXPECT_EQ(clicks, 1);
    // The regular size gives a 30 px high button.
    EXPECT_EQ(ghost.sizeHint().height(), 7 * 2 + 16);
}

// The three arguments are an optional title, optional trailing text and a 16 px padding. With
// neither text, the content starts at the shadow margin plus the padding and spans the width less
// both shadows and twice the padding.
TEST(DesignControls, CardWithoutTitleRowStartsContentAtThePadding) {
    const QMarginsF shadow = shadowMargins(Elevation::card);
    DSCard bare(std::nullopt, std::nullopt, 16);
    bare.setContent(new QWidget);
    bare.resize(400, 200);
    EXPECT_EQ(bare.contentGeometry().top(), qRound(shadow.top() + 16));
    EXPECT_EQ(bare.contentGeometry().left(), qRound(shadow.left() + 16));
    EXPECT_EQ(bare.contentGeometry().width(), qRound(400 - shadow.left() - shadow.right() - 32));  // fills the width

    DSCard trailingOnly(std::nullopt, QString::fromUtf8("近 7 天"), 16);
    trailingOnly.setContent(new QWidget);
    trailingOnly.resize(400, 200);
    // Trailing text alone is enough to add a title row, which pushes the content more than 12 px
    // further down.
    EXPECT_GT(trailingOnly.contentGeometry().top(), bare.contentGeometry().top() + 12);
}

// The geometry asks for 40 px, but the divider still ends up 1 px high, and its size hint agrees.
TEST(DesignControls, DividerIsOnePixelHigh) {
    QWidget box;
    auto* divider = new DSDivider(&box);
    divider->setGeometry(0, 0, 300, 40);
    EXPECT_EQ(divider->height(), 1);
    EXPECT_EQ(divider->sizeHint().height(), 1);
}

// The middle is dropped and replaced by a single ellipsis character, so both the start and the end
// of the path stay readable.
TEST(DesignControls, LongLedgerNameIsShortenedInTheMiddle) {
    const QString name = QString::fromUtf8("/home/ada/projects/一个名字非常非常长的项目/services/billing-gateway-v2");
    LedgerRow row(name, QString("11%"), QString("$20.88"), true);
    row.resize(260, row.sizeHint().height());
    const QString shown = row.shownName();
    EXPECT_LT(shown.size(), name.size());
    EXPECT_TRUE(shown.startsWith("/home"));
    EXPECT_TRUE(shown.endsWith("v2"));
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    const LedgerColumns c = ledgerColumns(260, 1000, 30, 40);
    // For a 260 px row, the value column ends exactly at 260 even though the other widths passed
    // far exceed the row, so the value is never the part that gets cut.
    EXPECT_EQ(c.valueX + c.valueW, 260);  // the value keeps its whole width at the right edge
}

// A selection of 9 matches no option, so no pill is drawn. Nothing is written until a click.
TEST(DesignControls, SegmentedWithoutMatchingSelectionShowsNoPillAndRewritesTheSelected) {
    int selection = 9, writes = 0;
    const std::vector<std::pair<int, QString>> options{{0, "A"}, {1, "B"}, {2, "C"}};
    std::unique_ptr<DSSegmented> control(makeSegmented(options, bound(selection, &writes), false));
    control->resize(control->sizeHint());
    EXPECT_EQ(control->markerRect(), std::nullopt);

    // Options are child widgets, so the click goes to whichever child lies under the option's
    // centre, mapped into that child's coordinates. A failed ASSERT here returns only from the
    // lambda.
    auto clickOption = [&](int i) {
        const QPoint at = control->optionRects()[static_cast<size_t>(i)].center().toPoint();
        QWidget* hit = control->childAt(at);
        ASSERT_NE(hit, nullptr);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(control.get(), at));
    };
    clickOption(1);
    EXPECT_EQ(selection, 1);
    ASSERT_TRUE(control->markerRect().has_value());
    clickOption(1);
    // Two writes: the first click changes the value, and clicking the option that is already
    // selected writes it again instead of being ignored.
    EXPECT_EQ(writes, 2);  // the selected option writes its value again

    selection = 2;  // changed elsewhere: the pill jumps
    // `refresh()` re-reads the binding, and the pill moves to option 2's rectangle.
    control->refresh();
    EXPECT_EQ(*control->markerRect(), control->optionRects()[2]);
}

// A selection that matches no option removes the marker but leaves the size hint's height
// unchanged, so a layout does not shift.
TEST(DesignControls, TextTabsKeepTheirHeightWhateverTheSelection) {
    int selection = 0;
    const std::vector<std::pair<int, QString>> options{{0, "A"}, {1, "B"}};
    std::unique_ptr<DSTextTabs> tabs(makeTextTabs(options, bound(selection), false));
    const int before = tabs->sizeHint().height();
    selection = 5;
    tabs->refresh();
    EXPECT_EQ(tabs->sizeHint().height(), before);
    EXPECT_EQ(tabs->markerRect(), std::nullopt);
}

// A chip click turns its binding from true to false, and the accessible name then states that it
// is unselected.
TEST(DesignControls, ChipAndStepperWriteTheirBindings) {
    bool on = true;
    AgentChip chip(Agent::codex, bound(on));
    chip.resize(chip.sizeHint());
    QTest::mouseClick(&chip, Qt::LeftButton, {}, chip.rect().center());
    EXPECT_FALSE(on);
    EXPECT_EQ(chip.accessibleName(), QString::fromUtf8("Codex，未选"));

    double value = 1;
    // The arguments are the binding, a minimum of 1, a maximum of 10, a step of 1 and a formatter.
    // At the minimum the minus button is disabled.
    DSStepper stepper(bound(value), 1, 10, 1, [](double v) { return QString::number(v); }, false);
    EXPECT_FALSE(stepper.minusButton()->isEnabled());
    EXPECT_TRUE(stepper.plusButton()->isEnabled());
    stepper.plusButton()->click();
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(stepper.minusButton()->isEnabled());
    // The accessible description is the formatter's text for the new value.
    EXPECT_EQ(stepper.accessibleDescription(), "2");
    stepper.setDisabled(true);
    // Disabling the stepper disables the plus button too, even though the value is below the
    // maximum.
    EXPECT_FALSE(stepper.plusButton()->isEnabled());
}

// A click writes the negation of what the binding holds now (changed elsewhere, too); a disabled switch
// writes nothing.
TEST(DesignControls, SwitchWritesTheNegationOfItsBinding) {
    bool on = true;
    int writes = 0;
    ToggleSwitch toggle(bound(on, &writes), QString::fromUtf8("系统通知"));
    toggle.resize(toggle.sizeHint());
    EXPECT_EQ(toggle.accessibleName(), QString::fromUtf8("系统通知"));
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.rect().center());
    EXPECT_FALSE(on);
    on = true;  // set elsewhere, not re-read yet
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.rect().center());
    // The second write is again `false`, the negation of the `true` set just before, which shows
    // the switch reads the binding at click time and not a stored state.
    EXPECT_FALSE(on);
    EXPECT_EQ(writes, 2);
    toggle.setEnabled(false);
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.rect().center());
    EXPECT_EQ(writes, 2);
}

TEST(DesignControls, EmailButtonTwoClicksReturnToTheFirstValue) {
    bool hidden = false;
    // Passing `true` gives a labelled secondary button; `false` gives a ghost button with no text.
    EmailVisibilityButton button(bound(hidden), true);
    button.resize(button.sizeHint());
    EXPECT_EQ(button.kind(), ButtonKind::secondary);
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_TRUE(hidden);
    // Once the email is hidden, the symbol and the accessible name switch to offering to show it.
    // After the second click, the tooltip offers to hide it again.
    EXPECT_EQ(button.symbol(), "eye.slash");
    EXPECT_EQ(button.accessibleName(), QString::fromUtf8("显示邮箱"));
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_FALSE(hidden);
    EXPECT_EQ(button.toolTip(), QString::fromUtf8("隐藏邮箱（截图、投屏时用）"));
    EmailVisibilityButton bare(bound(hidden), false);
    EXPECT_EQ(bare.kind(), ButtonKind::ghost);
    EXPECT_TRUE(bare.text().isEmpty());
}

namespace {
// The three range options shared by the header cases.
const std::vector<std::pair<int, QString>> rangeTitles{{0, "今天"}, {1, "7 天"}, {2, "30 天"}};

/// Where `control`'s text baseline lies in `header`.
double baselineIn(const PageHeader& header, const QWidget* control) {
    return control->mapTo(&header, QPoint(0, 0)).y() + *lastBaseline(control);
}
}  // namespace

// Controls that carry text stand on the baseline of the header's last line: the title's, or the
// subtitle's when there is one; a row of them shares that baseline and centres what has no text.
TEST(DesignControls, PageHeaderSetsItsControlsOnTheLastBaseline) {
    // One selection variable is shared by every tabs case through `bound`.
    int selection = 1;
    struct Case {
        const char* name;
        bool subtitle;
        std::function<QWidget*()> make;
    };
    const std::vector<Case> cases{
        {"tabs under a title", false, [&] { return makeTextTabs(rangeTitles, bound(selection), false); }},
        {"tabs beside a subtitle", true, [&] { return makeTextTabs(rangeTitles, bound(selection), false); }},
        {"text button under a title", false, [] { return new DSButton("静音", ButtonKind::ghost, ButtonSize::small); }},
        {"icon button beside a subtitle", true,
         [] {
             auto* b = new DSButton(QString(), ButtonKind::secondary, ButtonSize::small);
             b->setSymbol("arrow.clockwise", Icon::smallMedium());
             return b;
         }},
        {"a row of tabs, icon button and progress bar", false,
         [&] {
             auto* row = new QWidget;
             auto* layout = new BaselineRow(row);
             layout->setSpacing(16);
             layout->addWidget(new ProgressLine(70, Palette::Token::ink));
             layout->addWidget(makeTextTabs(rangeTitles, bound(selection), false));
             auto* scan = new DSButton(QString(), ButtonKind::ghost, ButtonSize::small);
             scan->setSymbol("arrow.clockwise", Icon::smallMedium());
             layout->addWidget(scan);
             return row;
         }},
    };
    // Each case builds a header with or without a subtitle, sizes it to 800 px wide at its hinted
    // height and shows it. It checks that the controls' baseline lies within 1 px of the header's
    // last line, that they fit vertically, and that they end flush with the right edge. QRect's
    // right edge is inclusive, hence the +1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* controls = c.make();
        PageHeader header("概览", c.subtitle ? std::optional<QString>("每个模型用了多少、值多少钱。") : std::nullopt, controls);
        header.resize(800, header.sizeHint().height());
        header.show();
        QApplication::processEvents();
        ASSERT_TRUE(lastBaseline(controls));
        EXPECT_NEAR(baselineIn(header, controls), header.lastLineBaseline(), 1.0);
        EXPECT_GE(controls->y(), 0);
        EXPECT_LE(controls->geometry().bottom() + 1, header.height());
        EXPECT_EQ(controls->geometry().right() + 1, header.width());
        // In the row case the progress bar has no text, so it is centred vertically while the tabs
        // and the icon button share the baseline.
        if (auto* row = qobject_cast<BaselineRow*>(controls->layout())) {
            QWidget* bar = row->itemAt(0)->widget();
            QWidget* tabs = row->itemAt(1)->widget();
            QWidget* scan = row->itemAt(2)->widget();
            EXPECT_NEAR(baselineIn(header, tabs), header.lastLineBaseline(), 1.0);
            EXPECT_NEAR(baselineIn(header, scan), header.lastLineBaseline(), 1.0);
            EXPECT_NEAR(bar->geometry().center().y(), controls->height() / 2.0, 1.0);
            // The gap between the bar and the tabs is the row's 16 px spacing, again with +1 for
            // QRect's inclusive right edge.
            EXPECT_EQ(tabs->x() - bar->geometry().right() - 1, 16);
            bar->hide();  // a hidden item takes no room
            QApplication::processEvents();
            // Once hidden, the bar takes no room: the tabs move to x 0 and the row still ends
            // flush with the header.
            EXPECT_EQ(tabs->x(), 0);
            EXPECT_EQ(controls->geometry().right() + 1, header.width());
        }
    }
}

// A control without a layout of its own that takes a longer label gets its new width at once, still at
// the header's right end.
TEST(DesignControls, PageHeaderFollowsAControlThatChangesItsSize) {
    // A bare button has no layout of its own, so the header has to notice its size change
    // directly.
    auto* button = new DSButton("静音", ButtonKind::ghost, ButtonSize::small);
    PageHeader header("预警", std::optional<QString>("用量突然不对劲。"), button);
    header.resize(800, header.sizeHint().height());
    header.show();
    QApplication::processEvents();
    const int before = button->width();
    button->setText("已静音到很久以后");
    QApplication::processEvents();
    // After the longer text, the button grows to its new size hint and stays flush with the
    // header's right edge.
    EXPECT_GT(button->width(), before);
    EXPECT_EQ(button->size(), button->sizeHint());
    EXPECT_EQ(button->geometry().right() + 1, header.width());
}
