/*
 * Turns the toolkit-independent models (vector paths, icon drawings, spinner angles, design
 * tokens, style values) into Qt paths, pens, colours and fonts, and measures or escapes text for
 * display. The functions are static and keep no state between calls; those that draw save the
 * painter first and restore it afterwards. Numbers from outside are mostly checked for being
 * finite and clamped before Qt sees them. Icon builds its outlines with Path, and Spin takes its
 * colours from Token.
 */
#include "ui/qt/controls/QtPaint.h"

#include <QPainter>
#include <QPen>
#include <QTextLayout>
#include <QTextOption>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/geometry/VectorPath.h"
#include "ui/model/text/BusySpin.h"
#include "ui/model/appearance/DesignTokens.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/qt/base/QtDefaults.h"
#include "ui/model/icons/VectorIcons.h"

namespace daduz {

QPainterPath QtPaint::Path(const VectorPath& path) {
    QPainterPath out;
    out.setFillRule(path.EvenOdd() ? Qt::OddEvenFill : Qt::WindingFill);
    const auto& points = path.Points();
    // Index of the next unread point. Verbs consume 1, 1, 2, 3 and 0 points in the order of the
    // cases, so Move, Quad, Close reads three points. The path must hold as many points as its
    // verbs use, as no bound is checked here.
    size_t p = 0;
    auto at = [&](size_t i) { return QPointF(points[i].X, points[i].Y); };
    for (const PathVerb verb : path.Verbs()) {
        switch (verb) {
            case PathVerb::Move:
                out.moveTo(at(p));
                p += 1;
                break;
            case PathVerb::Line:
                out.lineTo(at(p));
                p += 1;
                break;
            case PathVerb::Quad:
                out.quadTo(at(p), at(p + 1));
                p += 2;
                break;
            case PathVerb::Cubic:
                out.cubicTo(at(p), at(p + 1), at(p + 2));
                p += 3;
                break;
            case PathVerb::Close:
                out.closeSubpath();
                break;
        }
    }
    return out;
}

bool QtPaint::Icon(QPainter& painter, std::string_view theme, std::string_view name,
                   const QColor& color, double opacity, const QRectF& box) {
    const VectorIcons::Artwork& artwork = VectorIcons::Get(theme, name);
    if (artwork.IsEmpty() || box.width() <= 0 || box.height() <= 0)
        return false;
    const uint32_t argb = static_cast<uint32_t>(color.rgba());
    const VectorIconDrawing drawing =
        VectorIcons::Draw(artwork, argb, false, box.x(), box.y(), box.width(), box.height());
    const IconMatrix& m = drawing.Transform;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Combined with the painter's current transform, so the box is read in the caller's
    // coordinates.
    painter.setTransform(QTransform(m.A, m.B, m.C, m.D, m.E, m.F), true);
    painter.setPen(Qt::NoPen);
    for (const VectorIconDrawing::Fill& fill : drawing.Fills) {
        if (!fill.Outline)
            continue;
        // setOpacity replaces the earlier value, so each fill starts again from the caller's
        // opacity: 0.5 with a fill of 0.8 paints at 0.4. The painter's opacity from before the
        // call plays no part until restore.
        painter.setOpacity(opacity * std::clamp(fill.Opacity, 0.0, 1.0));
        painter.setBrush(QColor::fromRgba(fill.Color));
        painter.drawPath(Path(*fill.Outline));
    }
    painter.restore();
    return true;
}

void QtPaint::Spin(QPainter& painter, bool dark, bool onFill, double cx, double cy, double radius,
                   double thickness, int64_t nowMs) {
    // Written as a negation so that NaN is turned away as well as zero and negative radii.
    if (!(radius > 0) || !std::isfinite(radius))
        return;
    const std::string_view theme = dark ? "Dark" : "Light";
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    QPen ring(Token("Line", theme), thickness, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    ring.setMiterLimit(10);
    painter.setPen(ring);
    painter.drawEllipse(QPointF(cx, cy), radius, radius);
    QPen arc(Token(onFill ? "OnFill" : "Fill", theme), thickness, Qt::SolidLine, Qt::RoundCap,
             Qt::MiterJoin);
    arc.setMiterLimit(10);
    painter.setPen(arc);
    // Qt's angles turn counter-clockwise from three o'clock; ours turn clockwise (y down).
    const double start = BusySpin::Angle(nowMs);
    QPainterPath path;
    const BusySpin::Point from = BusySpin::ArcStart({{cx, cy}, radius, thickness}, nowMs);
    // arcTo draws a line from the current position to the start of the arc. Moving there first,
    // with the same nowMs, keeps a stray line from the origin out of the path.
    path.moveTo(from.X, from.Y);
    // Both angles are negated to change direction: a start of 90, six o'clock with y down, becomes
    // -90, which is six o'clock for Qt.
    path.arcTo(QRectF(cx - radius, cy - radius, 2 * radius, 2 * radius), -start,
               -BusySpin::kSweepDegrees);
    painter.drawPath(path);
    painter.restore();
}

QPainterPath QtPaint::Rounded(const QRectF& rect, const std::array<double, 4>& radii) {
    QPainterPath path;
    if (rect.width() <= 0 || rect.height() <= 0)
        return path;
    // Half the shorter side keeps neighbouring arcs from overlapping: in a 40 by 20 rectangle a
    // radius of 30 becomes 10. Radii that are not finite count as 0.
    const double limit = std::min(rect.width(), rect.height()) / 2;
    auto r = [&](int i) {
        const double v = radii[static_cast<size_t>(i)];
        return std::isfinite(v) ? std::clamp(v, 0.0, limit) : 0.0;
    };
    const double tl = r(0), tr = r(1), br = r(2), bl = r(3);
    // Runs clockwise from the end of the top-left arc. Each arc sweeps -90 degrees from where the
    // preceding edge stops, and a corner of radius 0 skips its arc and stays sharp.
    path.moveTo(rect.left() + tl, rect.top());
    path.lineTo(rect.right() - tr, rect.top());
    if (tr > 0)
        path.arcTo(QRectF(rect.right() - 2 * tr, rect.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - br);
    if (br > 0)
        path.arcTo(QRectF(rect.right() - 2 * br, rect.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(rect.left() + bl, rect.bottom());
    if (bl > 0)
        path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(rect.left(), rect.top() + tl);
    if (tl > 0)
        path.arcTo(QRectF(rect.left(), rect.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

QPainterPath QtPaint::Rounded(const QRectF& rect, double radius) {
    return Rounded(rect, {radius, radius, radius, radius});
}

QPen QtPaint::DashedPen(const QColor& color, double width, double on, double off) {
    QPen pen(color, width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt multiplies the pattern by the pen width, so dashes of 6 and gaps of 4 at width 2 are
    // passed as 3 and 2. The width must not be zero.
    pen.setDashPattern({on / width, off / width});
    return pen;
}

QColor QtPaint::Token(std::string_view token, std::string_view theme) {
    // The comparison is case-sensitive: the lower-case "dark" selects the Light tokens.
    const std::string_view hex = DesignTokens::Hex(token, theme == "Dark" ? "Dark" : "Light");
    return QColor(QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size())));
}

QFont QtPaint::ElementFont(const InterfaceStyles& styles, const UiDescriptor& d) {
    auto value = [&](std::string_view property) {
        return styles.Resolve(d, "font", "normal", property).Value;
    };
    double size = value("size").Number().value_or(13);
    // Too small and too large are treated differently: 0.5 or NaN gives 13, while 500 gives 200.
    // The weight below is clamped at both ends instead, so 0 gives 1.
    size = std::isfinite(size) && size >= 1 ? std::min(size, 200.0) : 13;
    double weight = value("weight").Number().value_or(400);
    weight = std::isfinite(weight) ? std::clamp(weight, 1.0, 1000.0) : 400;
    return QtDefaults::Font(value("family").Text().value_or("System"), size, weight,
                            value("italic").Flag().value_or(false));
}

int QtPaint::Px(double value) {
    // Checked first because clamp lets NaN through and lround has no defined result for it. Finite
    // values are then limited and rounded, so -3 gives 0 and 12.5 gives 13.
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::lround(std::clamp(value, 0.0, double(QWIDGETSIZE_MAX))));
}

QString QtPaint::PlainTip(const QString& text) {
    QString shown = text;
    if (text.size() > kTipLength) {
        // Never half a surrogate pair at the cut.
        const qsizetype keep = text[kTipLength - 1].isHighSurrogate() ? kTipLength - 1 : kTipLength;
        shown = text.left(keep) + QChar(0x2026);
    }
    // Escaping follows the cut, so an entity such as &lt; is never split, and precedes the line
    // breaks, whose own tags would otherwise be escaped too.
    QString escaped = shown.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QLatin1String("<qt>") + escaped + QLatin1String("</qt>");
}

double QtPaint::LineAdvance(const QFontMetricsF& metrics, QStringView line) {
    // Measures prefixes of 4096, 16384, 65536 and so on. At 9 pixels a character the first prefix
    // is 36864 wide and ends the search. At 8 it is exactly 32768, which is not above the limit,
    // so a line of 10000 characters goes on to be measured whole.
    for (qsizetype part = 4096;; part *= 4) {
        if (part >= line.size())
            return metrics.horizontalAdvance(line.toString());
        const double width = metrics.horizontalAdvance(line.left(part).toString());
        if (width > kWidestLine)
            return width;
    }
}

std::vector<QtPaint::TextLine> QtPaint::WrappedLines(const QString& text, const QFont& font,
                                                     double width) {
    QString flowing = text;
    // QTextLayout breaks at a line separator but not at a line feed. The swap is one character for
    // one, so positions still fit the caller's text: in "abc\nde" the second line starts at 4.
    flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flowing, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<TextLine> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the line is read, since it decides how much text the line
        // takes and where the next one starts.
        line.setLineWidth(std::isfinite(width) ? std::max(width, 1.0) : 1.0);
        lines.push_back({line.textStart(), line.textLength(), line.naturalTextWidth()});
    }
    layout.endLayout();
    return lines;
}

}  // namespace daduz
