#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "authoring/ShellSettings.h"

namespace daduz {

struct SettingChoice {
    std::string Key;
    std::string Caption;
    bool operator==(const SettingChoice&) const = default;
};

// A remembered pair of the print-target memory: a size key ("58x40", "100x150.5@a4") and
// the printer chosen for it.
struct RememberedPrinter {
    std::string SizeKey;
    std::string PrinterId;
};

// The rows of the settings window: what each shows, what its menu offers and which choice
// is current; and the setting choice dialog's ids and height.
class SettingsRows {
  public:
    static constexpr const char* kNoPrinters = "Нет запомненных принтеров";
    static constexpr const char* kRepeatedChoices = "Повторные значения списка выбора";
    static constexpr const char* kUnknownRow = "Неизвестная строка настроек";

    // "theme", "units", "captions", "warnings", "printers", in the window's order.
    static const std::vector<std::string>& Keys();
    static std::string Caption(std::string_view row);
    // The value shown on the row's button; std::out_of_range-free: an unknown row raises
    // InvalidDataError(kUnknownRow).
    static std::string Value(std::string_view row, const ShellSettingsValues& values,
                             size_t rememberedPrinters);
    static std::vector<SettingChoice> Choices(std::string_view row,
                                              const ShellSettingsValues& values);
    static std::optional<std::string> Current(std::string_view row,
                                              const ShellSettingsValues& values);
    // Applies a menu choice to the values; false when the choice is not one of the row's.
    static bool Apply(std::string_view row, std::string_view choice, ShellSettingsValues& values);

    // "58 × 40", "100 × 150,5 на листе A4".
    static std::string SizeText(std::string_view sizeKey);
    // "Забыть: 58 × 40 → <name>"; the name of the first installed printer with the id,
    // else the id.
    static std::string ForgetCaption(const RememberedPrinter& pair,
                                     const std::vector<std::pair<std::string, std::string>>&
                                         installed);
    static std::vector<SettingChoice> PrinterChoices(
        const std::vector<RememberedPrinter>& remembered,
        const std::vector<std::pair<std::string, std::string>>& installed);

    // The setting choice dialog.
    static std::string ChoiceId(std::string_view key);
    // Height before the title bar: 60 + 36 per choice within 144..420.
    static double ChoiceHeight(size_t choices);
    // Refuses two choices with one key (InvalidDataError(kRepeatedChoices)).
    static void CheckChoices(const std::vector<SettingChoice>& choices);
};

}  // namespace daduz
