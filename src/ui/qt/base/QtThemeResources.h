#pragma once

#include <QPalette>

#include <optional>
#include <string_view>

#include "ui/model/appearance/UiThemeResources.h"

namespace daduz {

// The toolkit theme's brushes as the built-in values ask for them, answered from the
// application palette: the accent is the palette's highlight; the foreground bases (high,
// medium, medium-low, low, at 1, 0.6, 0.4 and 0.2) are the palette's text colour in the
// variant the palette is (dark or light by its window colour) and black or white in the
// other. Keys it does not know are missing, so the callers' next key or fallback applies.
class QtThemeResources final : public UiThemeResources {
  public:
    // The palette is read at each question (the desktop may switch it).
    QtThemeResources() = default;
    // A fixed palette (for checks).
    explicit QtThemeResources(QPalette palette) : palette_(std::move(palette)) {}

    std::optional<UiThemeBrush> Find(std::string_view key, bool dark) const override;

  private:
    std::optional<QPalette> palette_;
};

}  // namespace daduz
