#pragma once
// The painter every card draws through. Sizes are card points whatever the device's dots per inch, so a
// card looks the same in an image at scale 3 and in a preview on screen. Text is drawn as plain text and
// each run can be written to a log (what the tests read instead of pixels).
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

class QPainter;

namespace tolvane {

/// One run of text a card drew.
struct DrawnText {
    QString text;
    QRectF box;       // the run's line box, in card points
    double baseline = 0;
    double size = 0;  // font size in card points
    QString family;   // the first family asked for
    QColor color;     // with its opacity as alpha
};

class CardCanvas {
public:
    explicit CardCanvas(QPainter& painter, std::vector<DrawnText>* log = nullptr);

    QPainter& painter() { return painter_; }

    /// Advance width of one line of text.
    double advance(const QFont& font, const QString& text) const;
    /// Height of one line box (about 1.22 em, as everywhere in the app).
    static double lineHeight(const QFont& font);
    /// Distance from a line box's top to its baseline.
    static double baselineOffset(const QFont& font);

    /// One line in `box`, on the optical baseline, aligned left, right or centre.
    void line(const QRectF& box, const QFont& font, const QColor& color, const QString& text,
              Qt::Alignment horizontal = Qt::AlignLeft);
    /// One line starting at `x` with its baseline at `baseline`.
    void lineAt(double x, double baseline, const QFont& font, const QColor& color, const QString& text);

    /// The lines `text` breaks into at `width` (explicit line breaks kept).
    QStringList wrap(const QFont& font, const QString& text, double width) const;
    /// Height of a wrapped paragraph with `spacing` between its lines.
    double paragraphHeight(const QFont& font, const QString& text, double width, double spacing) const;
    /// Draws a wrapped paragraph from `topLeft`; its height.
    double paragraph(QPointF topLeft, double width, const QFont& font, const QColor& color, const QString& text,
                     double spacing);

    /// `font` shrunk just enough for `text` to fit `width` on one line, but not below `minScale` of its size.
    QFont fit(const QFont& font, const QString& text, double width, double minScale) const;
    /// `text` shortened with "…" at `mode` to fit `width`.
    QString elide(const QFont& font, const QString& text, double width, Qt::TextElideMode mode) const;

    void fill(const QRectF& rect, const QColor& color);

private:
    QFont forDevice(const QFont& font) const;

    QPainter& painter_;
    std::vector<DrawnText>* log_;
    double dpi_;
};

}  // namespace tolvane
