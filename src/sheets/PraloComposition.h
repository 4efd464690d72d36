#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"
#include "sheets/Composition.h"

namespace daduz {

// The program's compositions: every label document in them checked by the label file's own
// full validation (Codec::Validate).
class PraloComposition {
  public:
    static void Validate(const JsonValue& document);
    static Composition New();
    static Composition FromTree(JsonValue tree);
    static std::string Encode(const JsonValue& tree);
    static std::string EncodeScope(const JsonValue& tree, const std::vector<int32_t>& sheets);
    static JsonValue Decode(std::string_view bytes);
    // One placement alone (the sheet-cells clipboard's).
    static void Placement(const JsonValue& placement);
};

}  // namespace daduz
