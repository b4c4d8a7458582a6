/*
 * Builds the design-system gallery as five sheets, each a new top-level widget holding rows of
 * controls in ordinary, boundary and disabled states. Canvas stacks the rows vertically inside
 * 24-pixel margins, pushes each row to the left with a trailing stretch, and paints the canvas
 * colour behind them. Controls that need a Binding get one from held(), which keeps its value in a
 * shared pointer captured by both the getter and the setter. That lets interactions change the
 * value while the sheet lives. sheets() pairs each file-name prefix with its builder, and the
 * caller owns whatever a builder returns.
 */
#include "GallerySheets.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

#include "TolvaneApp/design/AgentToggles.hpp"
#include "TolvaneApp/design/ChoiceBinding.hpp"
#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/DSCard.hpp"
#include "TolvaneApp/design/DSStepper.hpp"
#include "TolvaneApp/design/EmailVisibilityButton.hpp"
#include "TolvaneApp/design/InlineMetric.hpp"
#include "TolvaneApp/design/LedgerRow.hpp"
#include "TolvaneApp/design/Meters.hpp"
#include "TolvaneApp/design/PageHeader.hpp"
#include "TolvaneApp/design/Palette.hpp"
#include "TolvaneApp/design/SeverityMark.hpp"
#include "TolvaneApp/design/TextMarks.hpp"
#include "TolvaneApp/design/ToggleSwitch.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane::DS::Gallery {

namespace {

// Converts the sheets' UTF-8 literals, many holding non-Latin text, to QString.
QString u8(const char* s) { return QString::fromUtf8(s); }

// A sheet's background: a vertical column of rows painted in the canvas colour.
class Canvas : public QWidget {
public:
    Canvas() {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(14);
    }
    // The constructor is the only place that installs a layout, and it is always a QVBoxLayout, so
    // the cast holds.
    QVBoxLayout* column() { return static_cast<QVBoxLayout*>(layout()); }
    // Each widget is centred vertically in its row. The final stretch takes the leftover width, so
    // the widgets pack to the left with `spacing` pixels between them.
    void addRow(std::initializer_list<QWidget*> widgets, int spacing = 10) {
        auto* row = new QHBoxLayout;
        row->setSpacing(spacing);
        for (QWidget* w : widgets) row->addWidget(w, 0, Qt::AlignVCenter);
        row->addStretch(1);
        column()->addLayout(row);
    }

protected:
    // The grabbed PNG shows this scheme colour behind every control rather than the window's
    // default background.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Palette::canvas()); }
};

// Values the sheets' bindings point at; they live as long as the program.
template <class T>
Binding<T> held(T initial) {
    // The value lives as long as any copy of either lambda. Each call makes a separate value, so
    // two controls built from separate held() calls never share state.
    auto value = std::make_shared<T>(initial);
    return {[value] { return *value; }, [value](T v) { *value = v; }};
}

// Covers every button kind in both sizes, including a forced pressed one and a disabled one. It
// also shows the four combinations of value and flag for the email visibility button, then a
// section label, badges, a divider, and each severity mark with its flag on and off.
QWidget* buttons() {
    auto* c = new Canvas;
    for (ButtonSize size : {ButtonSize::regular, ButtonSize::small}) {
        std::vector<QWidget*> row;
        auto* primary = new DSButton(u8("切换账号"), ButtonKind::primary, size);
        auto* secondary = new DSButton(u8("刷新 Refresh"), ButtonKind::secondary, size);
        auto* ghost = new DSButton(u8("取消"), ButtonKind::ghost, size);
        auto* danger = new DSButton(u8("删除档案"), ButtonKind::danger, size);
        auto* pressed = new DSButton(u8("按下"), ButtonKind::ghost, size);
        // setDown draws the pressed look without any click being in progress.
        pressed->setDown(true);
        auto* disabled = new DSButton(u8("不可用"), ButtonKind::primary, size);
        disabled->setEnabled(false);
        c->addRow({primary, secondary, ghost, danger, pressed, disabled});
    }
    // The four buttons cover both held values for each value of the second argument.
    auto* labeled = new EmailVisibilityButton(held(false), true);
    auto* labeledHidden = new EmailVisibilityButton(held(true), true);
    auto* bare = new EmailVisibilityButton(held(false), false);
    auto* bareHidden = new EmailVisibilityButton(held(true), false);
    c->addRow({labeled, labeledHidden, bare, bareHidden});
    c->addRow({new SectionLabel(u8("MODELS 模型")), new DSBadge(u8("Max 20x")), new DSBadge(u8("Pro"))});
    auto* divider = new DSDivider;
    c->column()->addWidget(divider);
    c->addRow({new SeverityMark(AlertSeverity::info, true), new SeverityMark(AlertSeverity::warning, true),
               new SeverityMark(AlertSeverity::critical, true), new SeverityMark(AlertSeverity::info, false),
               new SeverityMark(AlertSeverity::warning, false), new SeverityMark(AlertSeverity::critical, false)},
              14);
    return c;
}

// Shows page headers with a subtitle and without one, and a titled card of ledger rows in which
// one label is far too long and one row lacks its middle value. It also shows an untitled metric
// strip with a width-limited entry, and a card with trailing text only.
QWidget* cards() {
    auto* c = new Canvas;
    auto* trailing = new DSButton(u8("刷新"), ButtonKind::secondary, ButtonSize::small);
    c->column()->addWidget(new PageHeader(u8("账号 Accounts"), u8("登录状态、保存的档案和额度窗口"), trailing));
    c->column()->addWidget(new PageHeader(u8("提醒"), std::nullopt, new DSButton(u8("全部已读"), ButtonKind::ghost, ButtonSize::small)));

    auto* titled = new DSCard(u8("按模型 By model"), u8("近 7 天"), 16);
    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    rowsLayout->addWidget(new LedgerRow("claude-sonnet-4-5-20250929", u8("62%"), "$118.40", false));
    rowsLayout->addWidget(new LedgerRow("gpt-5-codex", u8("27%"), "$51.07", true));
    // A long path-like label checks how a row handles text wider than the card.
    rowsLayout->addWidget(new LedgerRow(u8("/home/ada/projects/一个名字非常非常长的项目/services/billing-gateway-v2"),
                                        u8("11%"), "$20.88", true));
    // Passing std::nullopt for the middle value shows the row without it.
    rowsLayout->addWidget(new LedgerRow("gemini-2.5-pro", std::nullopt, "$1.11", true));
    titled->setContent(rows);
    c->column()->addWidget(titled);

    // This card has no title and no trailing text and passes 0 for the last argument. The strip's
    // own 14-pixel top and bottom margins supply its vertical spacing.
    auto* metrics = new DSCard(std::nullopt, std::nullopt, 0);
    auto* strip = new QWidget;
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 14, 0, 14);
    stripLayout->setSpacing(0);
    stripLayout->addWidget(new InlineMetric(u8("花费"), "$191.46", false));
    stripLayout->addWidget(new InlineMetric(u8("调用"), "18,204", true));
    stripLayout->addWidget(new InlineMetric(u8("令牌"), u8("1.2 亿"), true));
    // A long label and a long value squeezed into 110 pixels show how an InlineMetric behaves when
    // it cannot fit.
    auto* narrow = new InlineMetric(u8("缓存命中率很长的标签"), "1,234,567,890.12", true);
    narrow->setMaximumWidth(110);
    stripLayout->addWidget(narrow);
    metrics->setContent(strip);
    c->column()->addWidget(metrics);

    auto* trailingOnly = new DSCard(std::nullopt, u8("更新于 3 分钟前"), 16);
    trailingOnly->setContent(new DSButton(u8("打开"), ButtonKind::secondary, ButtonSize::small));
    c->column()->addWidget(trailingOnly);
    return c;
}

QWidget* selection() {
    auto* c = new Canvas;
    // The keys run 0 to 3. held(9) below matches no option, which shows a segmented control with
    // nothing selected.
    std::vector<std::pair<int, QString>> ranges{{0, u8("今天")}, {1, u8("7 天")}, {2, u8("30 天")}, {3, u8("全部")}};
    c->addRow({makeSegmented(ranges, held(1), false), makeSegmented(ranges, held(2), true),
               makeSegmented(ranges, held(9), false)});
    std::vector<std::pair<int, QString>> metrics{{0, u8("花费")}, {1, u8("令牌")}, {2, u8("调用")}};
    // The metric keys run 0 to 2, so held(7) gives tabs with no matching key. The spacing of 24
    // separates the three tab sets.
    c->addRow({makeTextTabs(metrics, held(0), false), makeTextTabs(metrics, held(1), true),
               makeTextTabs(metrics, held(7), false)}, 24);
    c->addRow({new AgentChip(Agent::claude, held(true)), new AgentChip(Agent::codex, held(true)),
               new AgentChip(Agent::gemini, held(false))}, 8);
    // The empty lambdas make these toggles do nothing when clicked; only their drawn states matter
    // here.
    c->addRow({new LegendToggle(Agent::claude, u8("1.2 万"), true, [] {}),
               new LegendToggle(Agent::codex, u8("8,811"), true, [] {}),
               new LegendToggle(Agent::gemini, "0", false, [] {})}, 16);
    // Whole numbers print without decimals and others with one, followed by the suffix. So 1.0
    // prints as "1" and 2.5 as "2.5".
    auto fmt = [](double v) { return QString::number(v, 'f', v == std::floor(v) ? 0 : 1) + u8(" 倍"); };
    // The four steppers vary the start value against the same numeric arguments. They include
    // start values equal to 1 and to 10, a half-step pair, and one with the final flag set.
    c->addRow({new DSStepper(held(1.0), 1, 10, 1, fmt, false), new DSStepper(held(2.5), 0.5, 10, 0.5, fmt, false),
               new DSStepper(held(10.0), 1, 10, 1, fmt, false), new DSStepper(held(4.0), 1, 10, 1, fmt, true)});
    // The switch is disabled after it is built, so it shows the disabled look of the "on" value.
    auto* disabledSwitch = new ToggleSwitch(held(true), u8("不可用"));
    disabledSwitch->setEnabled(false);
    c->addRow({new ToggleSwitch(held(true), u8("开")), new ToggleSwitch(held(false), u8("关")), disabledSwitch}, 12);
    return c;
}

QWidget* meters() {
    auto* c = new Canvas;
    // The argument is ignored, so every reset time reads the same fixed text and each run produces
    // the same images.
    auto relative = [](double) { return u8("2 小时后"); };
    // The values span a normal reading, high ones, an over-full 150 and a negative -3. Some
    // windows lack one or both optional fields.
    const std::vector<QuotaWindow> windows{{u8("5 小时").toStdString(), 42.6, 300, 1.7e9},
                                           {u8("每周").toStdString(), 75, 10080, 1.7e9},
                                           {u8("Opus 每周").toStdString(), 93.2, std::nullopt, std::nullopt},
                                           {u8("已超额").toStdString(), 150, std::nullopt, 1.7e9},
                                           {u8("空").toStdString(), -3, std::nullopt, std::nullopt}};
    for (const QuotaWindow& w : windows) {
        // Each window is drawn twice, full and compact, at fixed widths of 260 and 180 so rows
        // line up across windows.
        auto* full = new QuotaMeter(w, false, relative);
        auto* compact = new QuotaMeter(w, true, relative);
        full->setFixedWidth(260);
        compact->setFixedWidth(180);
        c->addRow({full, compact}, 32);
    }
    // The sparklines cover several points, three points, all-zero values, and no values at all.
    c->addRow({new Sparkline({3, 5, 2, 8, 6, 9, 4}, Palette::agent(Agent::claude)),
               new Sparkline({1, 4, 2}, Palette::agent(Agent::codex)), new Sparkline({0, 0, 0}, Palette::agent(Agent::gemini)),
               new Sparkline({}, Palette::ink())}, 24);
    // The glyphs and dots are shown at two sizes each, so scaling can be compared side by side.
    c->addRow({new AgentGlyph(Agent::claude, 32), new AgentGlyph(Agent::codex, 32), new AgentGlyph(Agent::gemini, 32),
               new AgentGlyph(Agent::claude, 44), new AgentDot(Agent::claude, 8), new AgentDot(Agent::codex, 8),
               new AgentDot(Agent::gemini, 8), new AgentDot(Agent::gemini, 12)});
    auto* numbers = new QWidget;
    numbers->setMinimumSize(560, 70);
    c->column()->addWidget(numbers);
    return c;
}

// The display fonts with digits stacked in columns, so equal advances can be seen.
class TypeSpecimen : public QWidget {
public:
    // A widget without a layout has no valid size hint, so main resizes it to 720×10, which this
    // minimum then raises to 720×560.
    TypeSpecimen() { setMinimumSize(640, 560); }

protected:
    // Each of the fourteen lines draws the font's name in caption style at x = 16, then a sample
    // in that font from x = 120. The line box is the font's line height, and the next line starts
    // 6 pixels lower.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Palette::canvas());
        struct Line { const char* name; QFont font; };
        const Line lines[] = {{"pageTitle", Typo::pageTitle()},   {"leadNumber", Typo::leadNumber()},
                              {"heroNumber", Typo::heroNumber()}, {"tileNumber", Typo::tileNumber()},
                              {"cardNumber", Typo::cardNumber()}, {"sectionTitle", Typo::sectionTitle()},
                              {"cardTitle", Typo::cardTitle()},   {"metric", Typo::metric()},
                              {"body", Typo::body()},             {"bodyMedium", Typo::bodyMedium()},
                              {"label", Typo::label()},           {"caption", Typo::caption()},
                              {"captionMedium", Typo::captionMedium()}, {"overline", Typo::overline()}};
        double y = 16;
        for (const Line& line : lines) {
            p.setFont(line.font);
            // The height comes from the sample font before switching to caption, so the name is
            // placed relative to the sample's line box.
            const double h = lineHeight(line.font);
            p.setPen(Palette::inkTertiary());
            p.setFont(Typo::caption());
            // The name's baseline sits 60% down the line box. With y = 16 and h = 30 that is 34.
            p.drawText(QPointF(16, y + h * 0.6), QString::fromLatin1(line.name));
            p.setFont(line.font);
            p.setPen(Palette::ink());
            // baselineInBox places the sample's baseline inside a box of height h starting at y;
            // only the box's vertical extent matters, so its width is just 10.
            p.drawText(QPointF(120, baselineInBox(QRectF(0, y, 10, h), line.font)), u8("1111 8888 用量 Usage $0.42"));
            y += h + 6;
        }
    }
};

}  // namespace

// This order is the order main renders and prints. Each name is a file prefix, so "selection"
// yields selection-light.png and selection-dark.png.
std::vector<Sheet> sheets() {
    return {{"buttons-marks", buttons}, {"cards-rows", cards}, {"selection", selection}, {"meters-glyphs", meters},
            {"typography", [] { return static_cast<QWidget*>(new TypeSpecimen); }}};
}

}  // namespace tolvane::DS::Gallery
