/*
 * A dialog that previews one share card and exports it by copying, saving, or handing a temporary
 * PNG to a share menu. Every control writes through setOptions, which stores the new ShareOptions
 * and calls refresh. Refresh asks ShareSheetRules::present for the view state, pushes it into the
 * controls and hands bundle and options to CardPreview, which renders a new picture only when they
 * change. The statistics load on the first show through a QFutureWatcher whose result also
 * triggers refresh, and the actions report back through status_.
 */
#include "TolvaneApp/cards/ShareSheetView.hpp"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QDir>
#include <QVBoxLayout>

#include "TolvaneApp/cards/ShareCard.hpp"
#include "TolvaneApp/cards/ShareSheetRules.hpp"
#include "TolvaneApp/design/ChoiceBinding.hpp"
#include "TolvaneApp/design/DSButton.hpp"
#include "TolvaneApp/design/Elevation.hpp"
#include "TolvaneApp/design/Paint.hpp"
#include "TolvaneApp/design/Spinner.hpp"
#include "TolvaneApp/design/TextMarks.hpp"
#include "TolvaneApp/design/TextViews.hpp"
#include "TolvaneApp/design/Typography.hpp"

namespace tolvane {

using DS::Palette::Token;

namespace {

constexpr int kPad = 24;           // around the dialog, and between the preview and the controls
constexpr double kPreviewRadius = 14;
constexpr int kColumnWidth = 300;
constexpr int kColumnHeight = 450;

// Default askSavePath: a PNG save dialog opened in ShareExport::saveFolder with the card's default
// name preselected; cancelling or choosing nothing yields none.
std::optional<QString> askWithSaveDialog(QWidget* parent, const QString& fileName) {
    QFileDialog dialog(parent, QStringLiteral("存储为图片"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("PNG 图片 (*.png)"));
    dialog.setDefaultSuffix(QStringLiteral("png"));
    const QString folder = ShareExport::saveFolder();
    dialog.setDirectory(folder);
    dialog.selectFile(QDir(folder).filePath(fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

QWidget* section(const QString& label, QWidget* body, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(new DS::SectionLabel(label, box), 0, Qt::AlignLeft);
    v->addWidget(body, 0, Qt::AlignLeft);
    return box;
}

// The card with its corners cut round and see-through, once per card, so a repaint of the preview is one
// plain draw of the picture rather than a clipped one.
QImage roundedCorners(QImage card, double scale) {
    // Premultiplied ARGB gives the picture an alpha channel for the cleared corners; with the
    // device pixel ratio set, the frame below is in card points, so at a scale of 2 the 14-point
    // radius covers 28 pixels.
    card.convertTo(QImage::Format_ARGB32_Premultiplied);
    card.setDevicePixelRatio(scale);  // paint in card points
    QPainter p(&card);
    p.setRenderHint(QPainter::Antialiasing);
    // Clear mode erases whatever the path covers to transparent, regardless of the brush.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    const QRectF frame(0, 0, cardWidth, cardHeight);
    QPainterPath corners;  // the frame less the rounded card: odd-even filling leaves only the corners
    corners.addRect(frame);
    corners.addRoundedRect(frame, kPreviewRadius, kPreviewRadius);
    p.fillPath(corners, Qt::transparent);
    return card;
}

QCheckBox* checkBox(const QString& text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setFont(DS::Typo::body());
    return box;
}

}  // namespace

CardPreview::CardPreview(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    spinner_ = new Spinner(this);
    // The spinner sits centred in the fixed area and shows until a bundle arrives.
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    DS::followAppearance(this);
}

QSize CardPreview::sizeHint() const {
    // The card plus kPad on each side, the margin in which paintEvent draws the shadow.
    return {static_cast<int>(cardWidth) + 2 * kPad, static_cast<int>(cardHeight) + 2 * kPad};
}

void CardPreview::setCard(const std::optional<ShareBundle>& bundle, const ShareOptions& options) {
    spinner_->setVisible(!bundle.has_value());
    const std::optional<ShareOptions> next = bundle ? std::optional(options) : std::nullopt;
    // Skips the render when the drawn options are unchanged: with no bundle both are none, so
    // nothing is drawn; with a bundle the picture is kept unless it is null, in which case it is
    // rendered again.
    if (next == drawn_ && (!bundle || !card_.isNull())) return;  // a status change redraws no card
    // Renders at the widget's device pixel ratio so the picture matches the screen's pixel
    // density.
    const double scale = devicePixelRatioF();
    card_ = bundle ? roundedCorners(renderCard(*bundle, options, scale), scale) : QImage();
    drawn_ = next;
    update();
}

void CardPreview::paintEvent(QPaintEvent*) {
    if (card_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(kPad, kPad, cardWidth, cardHeight);
    // The order matters: shadow, then the card over it, then the hairline over the card.
    DS::paintShadow(p, frame, kPreviewRadius, DS::Elevation::raised);
    p.drawImage(frame, card_);
    DS::strokeInside(p, frame, kPreviewRadius, DS::Palette::hairline());
}

ShareSheetView::ShareSheetView(std::function<QFuture<ShareBundle>()> loadBundle, QWidget* parent, Hooks hooks)
    : QDialog(parent), loadBundle_(std::move(loadBundle)), hooks_(std::move(hooks)),
      options_(ShareSheetRules::initialOptions()) {
    setObjectName(QStringLiteral("share"));
    setWindowTitle(QStringLiteral("分享"));
    // Empty hooks fall back to the real save dialog and the desktop launcher; only callers that
    // pass their own replace them.
    if (!hooks_.askSavePath) hooks_.askSavePath = askWithSaveDialog;
    if (!hooks_.launcher) hooks_.launcher = ShareExport::desktopLauncher();

    auto* row = new QHBoxLayout(this);
    // No left margin: the preview's own kPad gives that side its padding.
    row->setContentsMargins(0, 0, kPad, 0);
    row->setSpacing(0);
    preview_ = new CardPreview(this);
    row->addWidget(preview_, 0, Qt::AlignTop);
    row->addWidget(buildControls(), 0, Qt::AlignTop);

    connect(&watcher_, &QFutureWatcher<ShareBundle>::finished, this, [this] {
        // A future that ends without a result leaves bundle_ unset, so the spinner and the
        // disabled actions remain.
        if (watcher_.future().resultCount() < 1) return;
        bundle_ = watcher_.result();
        refresh();
    });
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // Return and Enter share only once the share button is enabled, that is, once the
            // bundle has loaded.
            if (share_->isEnabled()) share();
        });
    }
    DS::followAppearance(this);
    refresh();
}

QWidget* ShareSheetView::buildControls() {
    auto* column = new QWidget(this);
    // kColumnHeight plus kPad above and below, the same padding the preview puts around the card.
    column->setFixedSize(kColumnWidth, kColumnHeight + 2 * kPad);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, kPad, 0, kPad);
    v->setSpacing(20);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(new TextLine(QStringLiteral("分享"), DS::Typo::display(22, QFont::DemiBold), Token::ink, column));
    header->addStretch(1);
    auto* close = new DS::DSButton(QString(), DS::ButtonKind::ghost, DS::ButtonSize::small, column);
    close->setSymbol(QStringLiteral("xmark"), DS::Icon::smallMedium());
    close->setToolTip(QStringLiteral("关闭"));
    close->setAccessibleName(QStringLiteral("关闭"));
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    v->addLayout(header);

    periodTabs_ = DS::makeTextTabs(ShareSheetRules::periodChoices(),
                                   DS::Binding<std::optional<SharePeriod>>{
                                       [this] { return ShareSheetRules::periodSelection(options_); },
                                       [this](std::optional<SharePeriod> p) { setOptions(ShareSheetRules::selectPeriod(options_, p)); }},
                                   true, column);
    v->addWidget(section(QStringLiteral("周期"), periodTabs_, column));

    styleControl_ = DS::makeSegmented(ShareSheetRules::styleChoices(),
                                      DS::Binding<ShareStyle>{[this] { return options_.style; },
                                                              [this](ShareStyle s) {
                                                                  ShareOptions o = options_;
                                                                  o.style = s;
                                                                  setOptions(o);
                                                              }},
                                      true, column);
    // Kept as a member so refresh can hide the whole section for the summary card.
    styleSection_ = section(QStringLiteral("样式"), styleControl_, column);
    v->addWidget(styleSection_);

    auto* content = new QWidget(column);
    auto* c = new QVBoxLayout(content);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(8);
    c->addWidget(new DS::SectionLabel(QStringLiteral("内容"), content), 0, Qt::AlignLeft);
    amounts_ = checkBox(QStringLiteral("显示金额（关掉只显示 token）"), content);
    projects_ = checkBox(QStringLiteral("显示项目名"), content);
    projects_->setToolTip(QStringLiteral("只有人格卡会提到项目；默认不公开"));
    qr_ = checkBox(QStringLiteral("附上官网二维码"), content);
    for (QCheckBox* box : {amounts_, projects_, qr_}) {
        c->addWidget(box, 0, Qt::AlignLeft);
        // Each box rebuilds all three flags from the boxes' current states, so one handler serves
        // them all.
        connect(box, &QCheckBox::toggled, this, [this] {
            ShareOptions o = options_;
            o.showAmounts = amounts_->isChecked();
            o.showProjects = projects_->isChecked();
            o.showQRCode = qr_->isChecked();
            setOptions(o);
        });
    }
    nextLine_ = new DS::DSButton(QStringLiteral("换一句心里话"), DS::ButtonKind::secondary, DS::ButtonSize::small, content);
    nextLine_->setSymbol(QStringLiteral("arrow.triangle.2.circlepath"), DS::Icon::small());
    connect(nextLine_, &QAbstractButton::clicked, this, [this] {
        ShareOptions o = options_;
        // lineIndex only grows; the card wraps it around its candidate lines, so each click moves
        // on to the next line.
        ++o.lineIndex;
        setOptions(o);
    });
    c->addSpacing(4);
    c->addWidget(nextLine_, 0, Qt::AlignLeft);
    v->addWidget(content);

    warning_ = new WrapText(QString(), DS::Typo::caption(), Token::warningText, 0, column);
    v->addWidget(warning_);
    v->addStretch(1);

    auto* actions = new QVBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    copy_ = new DS::DSButton(QStringLiteral("复制图片"), DS::ButtonKind::secondary, DS::ButtonSize::small, column);
    save_ = new DS::DSButton(QStringLiteral("存储为图片…"), DS::ButtonKind::secondary, DS::ButtonSize::small, column);
    share_ = new DS::DSButton(QStringLiteral("分享到…"), DS::ButtonKind::primary, DS::ButtonSize::small, column);
    share_->setSymbol(QStringLiteral("square.and.arrow.up"), DS::Icon::small());
    share_->setFixedSize(92, 28);
    connect(copy_, &QAbstractButton::clicked, this, &ShareSheetView::copyImage);
    connect(save_, &QAbstractButton::clicked, this, &ShareSheetView::saveImage);
    connect(share_, &QAbstractButton::clicked, this, &ShareSheetView::share);
    buttons->addWidget(copy_);
    buttons->addWidget(save_);
    buttons->addWidget(share_);
    buttons->addStretch(1);
    actions->addLayout(buttons);
    statusLine_ = new WrapText(QString(), DS::Typo::caption(), Token::inkTertiary, 0, column);
    actions->addWidget(statusLine_);
    v->addLayout(actions);
    return column;
}

void ShareSheetView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (loadStarted_) return;
    loadStarted_ = true;
    // loadStarted_ limits the load to the first show; hiding and showing again keeps the bundle
    // already loaded.
    watcher_.setFuture(loadBundle_());
}

void ShareSheetView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), DS::Palette::canvas());
}

void ShareSheetView::setOptions(const ShareOptions& options) {
    // Unchanged options stop here, so a binding that writes back the current value causes no
    // refresh or render.
    if (options == options_) return;
    options_ = options;
    refresh();
}

void ShareSheetView::refresh() {
    // Everything shown follows from bundle_, options_ and status_ through present; the controls
    // are refreshed from options_ rather than kept in sync separately.
    const auto shown = ShareSheetRules::present(bundle_, options_, status_);
    periodTabs_->refresh();
    styleControl_->refresh();
    styleSection_->setVisible(shown.styleVisible);
    for (auto [box, on] : {std::pair{amounts_, options_.showAmounts}, std::pair{projects_, options_.showProjects},
                           std::pair{qr_, options_.showQRCode}}) {
        // Blocks toggled, so setting a box from options_ does not run the box handler and call
        // setOptions again.
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    }
    projects_->setEnabled(shown.projectsEnabled);
    warning_->setText(shown.warning);
    warning_->setVisible(!shown.warning.isEmpty());
    for (DS::DSButton* b : {copy_, save_, share_}) b->setEnabled(shown.actionsEnabled);
    statusLine_->setText(shown.statusText);
    statusLine_->setColor(shown.statusIsOutcome ? Token::goodText : Token::inkTertiary);
    // The preview itself decides whether the card needs rendering again; a status-only change
    // keeps the picture.
    preview_->setCard(bundle_, options_);
}

void ShareSheetView::copyImage() {
    // The status changes only on success; a failed copy leaves the line as it was.
    if (!ShareExport::copyImage(bundle_, options_)) return;
    status_ = ShareSheetRules::copiedStatus();
    refresh();
}

void ShareSheetView::saveImage() {
    // The PNG is made before asking for a path, so no dialog opens when there is no picture to
    // save.
    const auto data = ShareExport::pngData(bundle_, options_);
    if (!data) return;
    const auto path = hooks_.askSavePath(this, ShareSheetRules::fileName(options_));
    // A cancelled dialog or an empty path saves nothing and keeps the status.
    if (!path || path->isEmpty()) return;
    // Whatever saveTo returns becomes the status line, shown in the outcome colour.
    status_ = ShareExport::saveTo(*path, *data);
    refresh();
}

void ShareSheetView::share() {
    const auto path = ShareExport::writeTempFile(bundle_, options_);
    if (!path) return;
    // A previous menu still alive is deleted later; one already closed has deleted itself, and
    // QPointer has made menu_ null.
    if (menu_) menu_->deleteLater();
    auto* menu = ShareExport::shareMenu(*path, hooks_.launcher, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu_ = menu;
    // Pops up at the share button's bottom-left corner, so the menu opens just under it.
    menu->popup(share_->mapToGlobal(QPoint(0, share_->height())));
}

}  // namespace tolvane
