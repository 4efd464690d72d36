#pragma once

#include <QPalette>

#include <cstdint>
#include <string>
#include <string_view>

namespace daduz {

class InterfaceStyles;

// Keeps the application's palette in the design tokens of the appearance system's theme,
// applied at once and again whenever the theme changes, so whatever the toolkit paints by
// itself (window backgrounds, menus and their bar, popups, plain labels, table cells,
// Qt's own tooltips) follows the theme like the program's controls do.
class QtThemePalette final {
  public:
    explicit QtThemePalette(InterfaceStyles& styles);
    ~QtThemePalette();
    QtThemePalette(const QtThemePalette&) = delete;
    QtThemePalette& operator=(const QtThemePalette&) = delete;

    // The palette of a theme: its tokens for every group, the disabled ones for disabled.
    static QPalette For(std::string_view theme);

  private:
    void Apply();

    InterfaceStyles& styles_;
    uint64_t subscription_ = 0;
    std::string applied_;
};

}  // namespace daduz
