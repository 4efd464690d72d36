#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/MmRect.h"
#include "core/json/Json.h"

namespace daduz {

// One text-field row of the inspector. `Unit` is the text right of the field: "мм" rows
// show the display unit instead; `Numeric` is false only for the label's name.
struct InspectorFieldRow {
    std::string Section;  // "label", "transform", "graphics", "text", "barcode"
    std::string Key;      // "daduz.widthMM", "object.fontSizePt"
    std::string Caption;
    std::string Unit;
    bool Numeric = true;

    std::string Scope() const { return Key.substr(0, Key.find('.')); }
    std::string Property() const { return Key.substr(Key.find('.') + 1); }
};

// What one fill shows in a field.
struct InspectorFieldState {
    std::string Key;
    bool Shown = true;
    bool Enabled = false;
    bool Mixed = false;
    std::string Caption;
    std::string Unit;
    std::string Text;
    std::string Placeholder;
    std::string Tooltip;
};

// What the fill reads: the document tree (none when no document is open), the eligible
// selected elements (selected, not locked), and the display unit.
struct InspectorInput {
    const JsonValue* Document = nullptr;
    std::vector<const JsonValue*> Eligible;
    std::string Units = "mm";
};

// The inspector's field rows and how they are filled from the document. Nothing is kept
// between fills: every value shown is read again.
class InspectorFill {
  public:
    static constexpr const char* kMixed = "Разные значения";

    // The rows in creation order, which is the inspector's reading order.
    static const std::vector<InspectorFieldRow>& Rows();
    static const InspectorFieldRow* Row(std::string_view key);
    // Section titles and whether each is open when built, in column order.
    struct SectionInfo {
        std::string Id;
        std::string Title;
        bool Open;
    };
    static const std::vector<SectionInfo>& Sections();
    // Whether a section shows for the selected elements (locked ones included): the barcode
    // section only while a barcode is among them, the others always.
    static bool SectionShown(std::string_view section, const std::vector<const JsonValue*>& selected);

    // The element's "kind" ("" when missing), and whether the kind lists the property among
    // its editable members.
    static std::string_view Kind(const JsonValue& element);
    static bool Carries(const JsonValue& element, std::string_view property);
    // The elements a property reaches: every element for "locked", "hidden", "keepAspect"
    // and "rotation"; others only where the kind lists the property.
    static std::vector<const JsonValue*> ForProperty(const std::vector<const JsonValue*>& eligible,
                                                     std::string_view property);
    // The elements a field reaches (adds the frame keys and the bar width of 1D/2D codes).
    static std::vector<const JsonValue*> FieldTargets(const std::vector<const JsonValue*>& eligible,
                                                      std::string_view property);
    // False for no elements; else every value equals the first (both missing counts).
    static bool Same(const std::vector<const JsonValue*>& elements, std::string_view property);
    // The stored number, or the inspector's default for a missing key.
    static double DisplayedNumber(const JsonValue& element, std::string_view property);
    // The bounding box of the elements' frames, none without elements.
    static std::optional<MmRect> Frame(const std::vector<const JsonValue*>& elements);
    // The short name of the display unit: "см", "дюйм" or "мм".
    static std::string UnitName(std::string_view units);

    static std::vector<InspectorFieldState> Fill(const InspectorInput& input);
};

}  // namespace daduz
