#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace daduz {

// A brush resource of the toolkit's own theme, as the toolkit layer reports it.
struct UiThemeBrush {
    // Only solid-colour brushes count; a plain colour or a gradient under a key is
    // passed over as if the key were missing.
    bool Solid = true;
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;
    uint8_t A = 255;
    double Opacity = 1;
};

// The toolkit theme's brush resources by key, which the built-in values consult for a few
// Dark-theme colours (scroll thumbs, separators, caption text, the numeric focus ring).
// The toolkit layer installs its implementation once the application runs; with none
// installed (no application, as in the tests of the pure layer) every key is missing and
// the callers' fallbacks apply.
class UiThemeResources {
  public:
    virtual ~UiThemeResources() = default;

    // The resource under the key in the Dark variant (dark) or the Light one, or none.
    virtual std::optional<UiThemeBrush> Find(std::string_view key, bool dark) const = 0;

    // The running application's resources; null uninstalls. The object must outlive its
    // installation.
    static void Install(const UiThemeResources* resources);
    static const UiThemeResources* Current();
};

}  // namespace daduz
