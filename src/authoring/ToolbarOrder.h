#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

struct ToolbarEntry {
    std::string Id;
    bool Visible = true;
    bool operator==(const ToolbarEntry&) const = default;
};

// The order and visibility of the toolbar's customisable buttons as the layout file keeps
// them, and the short captions under the icons.
class ToolbarOrder {
  public:
    static constexpr const char* kNotArray = "Некорректная панель инструментов";
    static constexpr const char* kRepeated = "Повторная кнопка панели";

    // Buttons whose stored entries are ignored on restore (they keep their visibility).
    static bool Fixed(std::string_view id);
    // The print buttons stay on the toolbar whatever the file or the user says.
    static bool CanHide(std::string_view id);

    static JsonValue Capture(const std::vector<ToolbarEntry>& buttons);
    // The stored array over the current buttons (in toolbar order); none: unchanged.
    // Raises InvalidDataError before anything changes.
    static std::vector<ToolbarEntry> Restore(const std::vector<ToolbarEntry>& current,
                                             const JsonValue* stored);
    // The index a child moves to among `count` children.
    static size_t Move(size_t index, size_t count, bool left);

    // The short caption under a button's icon, or none for a button without one.
    static std::optional<std::string> Caption(std::string_view id);
};

}  // namespace daduz
