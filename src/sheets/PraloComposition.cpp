/*
 * Binds the composition functions to one label check by passing the address of Validate, which
 * runs Codec::Validate on a label document. New and FromTree hand it over when a composition is
 * created, while the other functions supply it with each call.
 */
#include "sheets/PraloComposition.h"

#include "editor/Codec.h"

namespace daduz {

void PraloComposition::Validate(const JsonValue& document) {
    Codec::Validate(document);
}

Composition PraloComposition::New() {
    return Composition(&Validate);
}

Composition PraloComposition::FromTree(JsonValue tree) {
    return Composition::FromTree(std::move(tree), &Validate);
}

std::string PraloComposition::Encode(const JsonValue& tree) {
    return Composition::Encode(tree, &Validate);
}

std::string PraloComposition::EncodeScope(const JsonValue& tree,
                                          const std::vector<int32_t>& sheets) {
    return Composition::EncodeScope(tree, sheets, &Validate);
}

JsonValue PraloComposition::Decode(std::string_view bytes) {
    return Composition::Decode(bytes, &Validate);
}

void PraloComposition::Placement(const JsonValue& placement) {
    CompositionSchema::Placement(placement, &Validate);
}

}  // namespace daduz
