#pragma once

#include <span>
#include <string_view>
#include <utility>

namespace daduz {

// The toolkit's own palette in the design tokens of a theme, so that everything the
// toolkit paints by itself (window backgrounds, menus, popups, plain labels and table
// cells, tooltips) reads like the program's own controls. Like the design kit, it knows
// only Light and Dark: every theme but "Dark" takes the Light tokens.
class ThemePalette {
  public:
    enum class Role {
        Window,
        WindowText,
        Base,
        AlternateBase,
        Text,
        PlaceholderText,
        Button,
        ButtonText,
        BrightText,
        ToolTipBase,
        ToolTipText,
        Highlight,
        HighlightedText,
        Link,
        LinkVisited,
        Light,
        Midlight,
        Mid,
        Dark,
        Shadow,
    };
    struct Entry {
        Role role;
        std::string_view token;          // active and inactive
        std::string_view disabledToken;  // disabled
    };

    static std::span<const Entry> Entries();
    // The token's colour text "#RRGGBB" for the role in the theme.
    static std::string_view Hex(Role role, std::string_view theme, bool disabled = false);
    // Each text role with the backdrop it is read on.
    static std::span<const std::pair<Role, Role>> Readings();
};

// The contrast of two opaque colours as the WCAG 2 defines it: (L1 + 0.05) / (L2 + 0.05)
// of their relative luminances, lighter over darker, from 1 to 21.
class ColorContrast {
  public:
    static double Luminance(int red, int green, int blue);
    static double Ratio(int r1, int g1, int b1, int r2, int g2, int b2);
    // Two colour texts "#RRGGBB"; std::invalid_argument for another form.
    static double Ratio(std::string_view hex1, std::string_view hex2);
};

}  // namespace daduz
