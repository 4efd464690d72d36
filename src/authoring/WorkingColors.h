#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// The working colours new shapes get, and which selected elements an inspector colour edit
// reaches under which property. Inspector colour fields: "fill", "stroke", "text.foreground".
class WorkingColors {
  public:
    // Opaque black, as a new window starts.
    WorkingColors();

    // Whether an edit of the field sets a working colour: "fill" or "stroke" with a document
    // open and nothing selected or a shape tool ("rectangle", "oval", "line") armed.
    static bool Uses(std::string_view field, bool documentOpen, bool anySelected,
                     std::string_view armedTool);
    // The property of the element the field reaches: "text.foreground" is the barcode text
    // colour on barcodes, the foreground elsewhere.
    static std::string Property(const JsonValue& element, std::string_view field);
    // The selected elements (in selection order) the edit reaches: not locked or hidden,
    // the property editable for their kind, and no matrix code for the barcode text colour.
    static std::vector<const JsonValue*> Targets(const std::vector<const JsonValue*>& selection,
                                                 std::string_view field);
    // The colour a popup opens with for the first target: its property, else "foreground".
    static JsonValue Initial(const JsonValue& target, std::string_view field);
    // Sets the property of every element whose id is among `ids` to the colour (the edit and
    // its live preview).
    static void Paint(JsonValue& root, const std::vector<std::string>& ids, std::string_view field,
                      const JsonValue& color);

    const JsonValue& Working(std::string_view field) const;
    void Set(std::string_view field, JsonValue color);
    uint64_t Revision() const { return revision_; }
    // Gives a newly drawn rectangle, oval or line the working colours.
    void ApplyTo(JsonValue& element) const;

  private:
    JsonValue fill_;
    JsonValue stroke_;
    uint64_t revision_ = 0;
};

}  // namespace daduz
