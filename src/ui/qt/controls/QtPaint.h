#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;

class QFontMetricsF;

namespace daduz {

class InterfaceStyles;
class UiDescriptor;
class VectorPath;

// The painting the controls share: icon outlines as painter paths, the busy indicator,
// rounded rectangles with per-corner radii, and texts that are never read as markup.
class QtPaint {
  public:
    static QPainterPath Path(const VectorPath& path);
    // Draws the interface icon of the theme ("light" or "dark") fitted into `box` in one
    // colour; an unknown or refused name draws nothing. True when something was drawn.
    static bool Icon(QPainter& painter, std::string_view theme, std::string_view name,
                     const QColor& color, double opacity, const QRectF& box);

    // The ring and its turning arc; `dark` picks the Dark tokens, `onFill` the arc colour
    // for a filled backing.
    static void Spin(QPainter& painter, bool dark, bool onFill, double cx, double cy,
                     double radius, double thickness, int64_t nowMs);

    // Radii top-left, top-right, bottom-right, bottom-left, each limited to half the sides.
    static QPainterPath Rounded(const QRectF& rect, const std::array<double, 4>& radii);
    static QPainterPath Rounded(const QRectF& rect, double radius);
    // A flat-capped dashed pen whose dashes are pixels long whatever its width (Qt counts
    // them in pen widths).
    static QPen DashedPen(const QColor& color, double width, double on, double off);

    // A design token's colour in the Dark tokens for the theme "Dark", Light otherwise.
    static QColor Token(std::string_view token, std::string_view theme);

    // The element's caption font: the "font" part's family, size, weight and slant in
    // state "normal"; sizes from a damaged profile fall back to 13 and stay within 1..200.
    static QFont ElementFont(const InterfaceStyles& styles, const UiDescriptor& descriptor);
    // A logical size as whole pixels: not finite is 0, and within 0..QWIDGETSIZE_MAX.
    static int Px(double value);

    static QString Q(std::string_view utf8) {
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    }
    // Rich text whose content is the given text, escaped: tooltips show it literally, so a
    // file name such as "<img src=…>" is never interpreted. Past kTipLength characters the
    // text is cut with "…": a tip of millions would hold the window while laid out.
    static constexpr qsizetype kTipLength = 4096;
    static QString PlainTip(const QString& text);

    // The drawn width of one line, measured no further than kWidestLine pixels: a line of
    // millions of characters is not shaped whole to learn that it is wider than any screen.
    // Exact up to kWidestLine; past it, some width above kWidestLine.
    static constexpr double kWidestLine = 32768;
    static double LineAdvance(const QFontMetricsF& metrics, QStringView line);

    // A text's lines within `width` pixels in `font`, broken between words (inside a word
    // only where it alone is wider); a line feed ends a line. Each line: where it starts in
    // the text, its length, its drawn width.
    struct TextLine {
        int Start = 0;
        int Length = 0;
        double Width = 0;
    };
    static std::vector<TextLine> WrappedLines(const QString& text, const QFont& font, double width);
};

}  // namespace daduz
