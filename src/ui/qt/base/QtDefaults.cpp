/*
 * Turns the appearance model's brushes and font families into Qt colours, brushes and fonts. Paint
 * values and family names are resolved through UiDefaults first, then converted.
 */
#include "ui/qt/base/QtDefaults.h"

#include <QFontDatabase>

#include <algorithm>
#include <cmath>

namespace daduz {

QColor QtDefaults::Color(const UiSolidBrush& brush) {
    QColor color(brush.R, brush.G, brush.B, brush.A);
    // Opacity scales the brush's own alpha: A 128 with Opacity 0.5 ends near 64.
    color.setAlphaF(color.alphaF() * static_cast<float>(std::clamp(brush.Opacity, 0.0, 1.0)));
    return color;
}

QColor QtDefaults::Color(const PaintValue& value) {
    return Color(UiDefaults::Brush(value));
}

QBrush QtDefaults::Brush(const PaintValue& value) {
    return QBrush(Color(value), Qt::SolidPattern);
}

QString QtDefaults::Family(const UiFontFamily& family) {
    if (!family.Platform)
        return QString::fromStdString(family.Name);
    // The desktop's interface font. Qt's platform theme gives one family for every weight
    // and slant; the weight and slant are set on the font itself.
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QString QtDefaults::Family(std::string_view name, double weight, bool italic) {
    return Family(UiDefaults::Family(name, weight, italic));
}

QFont QtDefaults::Font(std::string_view family, double pixelSize, double weight, bool italic) {
    QFont font;
    font.setFamilies({Family(family, weight, italic)});
    // Zero, negative and non-finite sizes become 13. The cap at 4096 comes before rounding to int,
    // and a size such as 0.3, which rounds to 0, is raised to 1 because Qt rejects pixel sizes
    // below that.
    const double size = std::isfinite(pixelSize) && pixelSize > 0 ? pixelSize : 13;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(std::min(size, 4096.0)))));
    const double w = std::isfinite(weight) ? std::clamp(weight, 1.0, 1000.0) : 400.0;
    font.setWeight(static_cast<QFont::Weight>(std::lround(w)));
    font.setItalic(italic);
    return font;
}

}  // namespace daduz
