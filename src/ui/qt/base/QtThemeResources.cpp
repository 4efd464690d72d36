/*
 * Answers theme brush lookups by key, from the fixed palette if one was given and otherwise from
 * the application palette. The foreground keys share one base colour and differ only in opacity.
 */
#include "ui/qt/base/QtThemeResources.h"

#include <QApplication>

namespace daduz {

namespace {

UiThemeBrush Brush(const QColor& colour, double opacity) {
    UiThemeBrush brush;
    brush.R = static_cast<uint8_t>(colour.red());
    brush.G = static_cast<uint8_t>(colour.green());
    brush.B = static_cast<uint8_t>(colour.blue());
    brush.A = static_cast<uint8_t>(colour.alpha());
    brush.Opacity = opacity;
    return brush;
}

}  // namespace

std::optional<UiThemeBrush> QtThemeResources::Find(std::string_view key, bool dark) const {
    const QPalette palette = palette_ ? *palette_ : QApplication::palette();
    // Decided before the variant is worked out, so the accent is the same for dark and light.
    if (key == "SystemControlHighlightAccentBrush")
        return Brush(palette.color(QPalette::Active, QPalette::Highlight), 1);
    const bool paletteDark = palette.color(QPalette::Active, QPalette::Window).lightness() < 128;
    // The palette's text colour suits only its own variant: with a white window (lightness 255) a
    // light request gets that text colour, while a dark request gets white.
    const QColor base = paletteDark == dark ? palette.color(QPalette::Active, QPalette::WindowText)
                        : dark              ? QColor(Qt::white)
                                            : QColor(Qt::black);
    if (key == "SystemControlForegroundBaseHighBrush")
        return Brush(base, 1);
    if (key == "SystemControlForegroundBaseMediumBrush")
        return Brush(base, 0.6);
    if (key == "SystemControlForegroundBaseMediumLowBrush" ||
        key == "SystemControlDisabledBaseMediumLowBrush")
        return Brush(base, 0.4);
    if (key == "SystemControlForegroundBaseLowBrush")
        return Brush(base, 0.2);
    return std::nullopt;
}

}  // namespace daduz
