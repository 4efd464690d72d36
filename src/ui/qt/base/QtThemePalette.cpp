/*
 * Builds a QPalette from a theme's role colours and installs it for the application and its
 * tooltips. The constructor applies it once, then each ContextChanged notification runs Apply
 * again, which returns early while the theme name is the one last applied. The subscribed callback
 * holds this object, so the destructor unsubscribes and the styles must outlive it.
 */
#include "ui/qt/base/QtThemePalette.h"

#include <QApplication>
#include <QToolTip>

#include <array>
#include <utility>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/appearance/ThemePalette.h"
#include "ui/qt/base/EventGuard.h"

namespace daduz {

namespace {

using R = ThemePalette::Role;

// The size is written out: a further pair needs it raised, and a pair taken away needs it lowered,
// or a value-initialised pair would remain for For to apply.
constexpr std::array<std::pair<R, QPalette::ColorRole>, 20> kRoles = {{
    {R::Window, QPalette::Window},
    {R::WindowText, QPalette::WindowText},
    {R::Base, QPalette::Base},
    {R::AlternateBase, QPalette::AlternateBase},
    {R::Text, QPalette::Text},
    {R::PlaceholderText, QPalette::PlaceholderText},
    {R::Button, QPalette::Button},
    {R::ButtonText, QPalette::ButtonText},
    {R::BrightText, QPalette::BrightText},
    {R::ToolTipBase, QPalette::ToolTipBase},
    {R::ToolTipText, QPalette::ToolTipText},
    {R::Highlight, QPalette::Highlight},
    {R::HighlightedText, QPalette::HighlightedText},
    {R::Link, QPalette::Link},
    {R::LinkVisited, QPalette::LinkVisited},
    {R::Light, QPalette::Light},
    {R::Midlight, QPalette::Midlight},
    {R::Mid, QPalette::Mid},
    {R::Dark, QPalette::Dark},
    {R::Shadow, QPalette::Shadow},
}};

QColor Colour(std::string_view hex) {
    return QColor(QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size())));
}

}  // namespace

QPalette QtThemePalette::For(std::string_view theme) {
    QPalette palette;
    for (const auto& [role, qt] : kRoles) {
        const QColor on = Colour(ThemePalette::Hex(role, theme));
        palette.setColor(QPalette::Active, qt, on);
        // Inactive repeats Active, so colours stay the same when a window loses the focus.
        palette.setColor(QPalette::Inactive, qt, on);
        palette.setColor(QPalette::Disabled, qt, Colour(ThemePalette::Hex(role, theme, true)));
    }
    return palette;
}

QtThemePalette::QtThemePalette(InterfaceStyles& styles) : styles_(styles) {
    Apply();
    subscription_ = styles_.ContextChanged.Subscribe(
        [this] { EventGuard::Run("theme palette", [this] { Apply(); }); });
}

QtThemePalette::~QtThemePalette() { styles_.ContextChanged.Unsubscribe(subscription_); }

void QtThemePalette::Apply() {
    // Other context changes (a profile saved, a value edited) leave the palette alone: a
    // new application palette reaches every widget.
    const std::string theme = styles_.Theme() == "Dark" ? "Dark" : "Light";
    // applied_ starts empty, so the first call gets past the comparison. Without an application it
    // stays unchanged, and a later notification tries again.
    if (theme == applied_ || !qApp)
        return;
    applied_ = theme;
    const QPalette palette = For(theme);
    QApplication::setPalette(palette);
    QToolTip::setPalette(palette);
}

}  // namespace daduz
