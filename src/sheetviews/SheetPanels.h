#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// The four panels of the sheet layout window side by side: their ids, widths, the file that
// keeps their order and widths, how the window's width is shared out and where a dragged
// panel lands.
class SheetPanels {
  public:
    // Canonical ids in the default order.
    static const std::vector<std::string>& PanelIds();
    static double MinimumWidth(std::string_view id);
    static double DefaultWidth(std::string_view id);
    // "sources" stands for "imported", "pages" for "sheets".
    static std::string Canonical(std::string_view visible);

    static constexpr std::string_view kUnknown = "Неизвестные настройки панелей";
    static constexpr std::string_view kWrong = "Неверный состав или ширины панелей";
    // The rule of "sheet-panel-layout.json"; InvalidDataError with one of the two texts.
    static void Validate(const JsonValue& value);

    // The panels' widths for a client width, in `order`: the captured widths (never below the
    // minimum), the rest between minimum and default by how much room there is; the preview
    // takes what is left over, and gives first when room is short.
    static std::map<std::string, double> Arrange(double clientWidth,
                                                 const std::vector<std::string>& order,
                                                 const std::map<std::string, double>& captured);

    // The panel whose centre lies nearest to `x`, the earlier one on a tie.
    static size_t Nearest(const std::vector<double>& centres, double x);
    // The order after `dragged` is let go over the panel whose centre lies nearest to `x`
    // (the earlier one on a tie); none when that is the dragged panel itself.
    static std::optional<std::vector<std::string>> Dropped(const std::vector<std::string>& order,
                                                           const std::vector<double>& centres,
                                                           const std::string& dragged, double x);
};

}  // namespace daduz
