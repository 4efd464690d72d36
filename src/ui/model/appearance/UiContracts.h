#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/model/appearance/PaintValue.h"
#include "ui/model/appearance/PartContract.h"
#include "ui/model/appearance/UiDescriptor.h"

namespace daduz {

// The element families' contracts: which parts, properties and states each family has,
// and the check every appearance value passes before it is stored. The tables are made
// once, on first use, and shared: every descriptor of a family holds the same part array.
class UiContracts {
  public:
    // The state sets, in their fixed order.
    static const StateSet& NormalOnly();        // normal
    static const StateSet& PressableStates();   // normal hover pressed disabled
    static const StateSet& SelectableStates();  // normal hover pressed selected disabled inactive
    static const StateSet& FieldStates();       // normal disabled focus
    static const StateSet& DisclosureStates();  // normal hover focus
    static const StateSet& IconToggleStates();  // … selected selectedHover disabled inactive
    static const StateSet& ServiceStates();     // normal inactive

    // The 15 families the catalogue accepts, in their order.
    static std::span<const std::string_view> Families();
    static bool IsFamily(std::string_view family);

    // The parts of a family. "service", "sheetGrid" and "separator" ignore the flags; any
    // other name (an unknown one too) takes its state set and the parts in the fixed order.
    static Shared<PartContractArray> For(std::string_view family, bool icon = false,
                                         bool noBorder = false, bool layout = false);
    // A part whose every property maps to the same state array.
    static PartContract Part(std::string id, std::string name, const StateSet& states,
                             std::span<const std::string_view> properties);

    // The descriptor's first part with that id lists the property in that state.
    static bool Supports(const UiDescriptor& descriptor, std::string_view part,
                         std::string_view property, std::string_view state);
    // Equal family names, or "caption" beside "rowCaption".
    static bool CompatibleFamily(std::string_view a, std::string_view b);
    // Stored keys of retired properties that are accepted and have no effect.
    static bool LegacyInert(const UiDescriptor& descriptor, std::string_view part,
                            std::string_view property, std::string_view state);

    // Returns, or throws InvalidDataError with "Некорректное значение оформления.",
    // "Каналы RGBA: 0–1.", "Ожидается переключатель.", "Выберите установленный шрифт." or a
    // range text ("Допустимо 1–200.", "Допустимо 0–64, шаг 1 DIP.").
    static void Validate(std::string_view part, std::string_view property, const PaintValue& value);
};

}  // namespace daduz
