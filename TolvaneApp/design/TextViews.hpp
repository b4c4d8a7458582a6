#pragma once
// Plain-text views in the design system's fonts and colour tokens: one line (elided when narrow) and a
// wrapped paragraph with an optional line limit. Text is never interpreted as markup.
#include <QFont>
#include <QWidget>

#include "TolvaneApp/design/Palette.hpp"

namespace tolvane {

class TextLine : public QWidget {
    Q_OBJECT
public:
    TextLine(QString text, QFont font, DS::Palette::Token color, QWidget* parent = nullptr);
    void setText(QString text);
    QString text() const { return text_; }
    void setColor(DS::Palette::Token color);
    /// How the text is shortened when narrower than its natural width; Qt::ElideNone keeps the natural
    /// width as the minimum.
    void setElide(Qt::TextElideMode mode);
    void setAlignment(Qt::Alignment alignment);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
    DS::Palette::Token color_;
    Qt::TextElideMode elide_ = Qt::ElideNone;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

class WrapText : public QWidget {
    Q_OBJECT
public:
    /// `maxLines` 0: as many lines as the text needs; otherwise the last shown line ends in "…".
    WrapText(QString text, QFont font, DS::Palette::Token color, int maxLines = 0, QWidget* parent = nullptr);
    void setText(QString text);
    void setColor(DS::Palette::Token color);
    DS::Palette::Token color() const { return color_; }
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    /// The lines the text takes at `width`, at most `maxLines` (0: no limit), the last one elided.
    static QStringList layoutLines(const QString& text, const QFont& font, double width, int maxLines);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
    DS::Palette::Token color_;
    int maxLines_;
    // Layouts ask for the height at one width many times: the last answer and the natural size are kept
    // until the text changes.
    mutable int cachedWidth_ = -1;
    mutable int cachedHeight_ = 0;
    mutable QSize cachedHint_;
};

}  // namespace tolvane
