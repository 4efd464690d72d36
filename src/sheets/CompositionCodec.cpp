// The composition file: writing the validated tree, whole or for chosen sheets, reading it
// back with the version 1 upgrade, and the sheet format stored per workspace.
#include "sheets/Composition.h"

#include <algorithm>
#include <stdexcept>

#include "core/base/Errors.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"
#include "sheets/SheetTree.h"

namespace daduz {

std::string Composition::Encode(const JsonValue& tree, const LabelValidator& validator) {
    CompositionSchema::Validate(tree, validator);
    return JsonWriter::Compact(tree);
}

std::string Composition::EncodeScope(const JsonValue& tree, const std::vector<int32_t>& sheets,
                                     const LabelValidator& validator) {
    const JsonValue::Array& all = SheetTree::Sheets(tree);
    // Built member by member rather than copied whole: the other sheets are never copied.
    JsonValue scoped = JsonValue::MakeObject();
    for (const auto& [key, value] : tree.Members()) {
        if (*key == "panelOrder") {
            continue;
        }
        if (*key != "sheets") {
            scoped.Set(*key, value);
            continue;
        }
        JsonValue chosen = JsonValue::MakeArray();
        for (const int32_t i : sheets) {
            if (i < 0 || static_cast<size_t>(i) >= all.size()) {
                throw std::out_of_range("no such sheet");
            }
            chosen.Push(all[static_cast<size_t>(i)]);
        }
        scoped.Set("sheets", std::move(chosen));
    }
    return Encode(scoped, validator);
}

JsonValue Composition::Decode(std::string_view bytes, const LabelValidator& validator) {
    if (bytes.size() > CompositionSchema::kMaxBytes) {
        throw InvalidDataError("Слишком много данных");
    }
    JsonValue root = StrictJson::ParseComposition(bytes);
    if (ValueRules::N(root, "version") == 1) {
        root = SheetTree::Root(std::move(root));
    }
    CompositionSchema::Validate(root, validator);
    return root;
}

JsonValue Composition::FormatOnly(const JsonValue& tree, int32_t sheet) {
    const JsonValue::Array& all = SheetTree::Sheets(tree);
    if (all.empty()) {
        throw PraloError("INVALID_ARRAY", "sheets");
    }
    const int32_t last = static_cast<int32_t>(all.size()) - 1;
    return SheetTree::Root(SheetTree::Blank(all[size_t(std::clamp(sheet, 0, last))]));
}

}  // namespace daduz
