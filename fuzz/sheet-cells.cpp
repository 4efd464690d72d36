// Hostile sheet-cells clipboard documents pasted at each corner of a composition's sheet: the
// plan may refuse (invalid data, a coded error, a JSON format error) and then nothing has
// changed; a plan it gives must apply as one edit the composition accepts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/Errors.h"
#include "core/document/Program.h"
#include "core/json/JsonWriter.h"
#include "sheets/PraloComposition.h"
#include "sheets/SheetCells.h"
#include "sheets/SheetLayout.h"

using namespace daduz;

namespace {

// One sheet of 3 × 7 cells with cell 4 blocked.
Composition Target() {
    Composition c = PraloComposition::New();
    c.Edit([](JsonValue& tree, std::vector<std::string>&) {
        JsonValue& sheet = tree.Find("sheets")->Items()[0];
        sheet.Set("blockedIndices", JsonValue::MakeArray({JsonValue::Integer(4)}));
    });
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Program::LoadCoreDefinitions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<std::string> bytes(std::string(reinterpret_cast<const char*>(data), size));
    Composition c = Target();
    for (const int32_t anchor : {0, 2, 18, 20}) {
        c.ToggleCell(anchor, false, false);
        const std::string before = JsonWriter::Compact(c.Tree());
        SheetCells::Plan plan;
        try {
            plan = SheetCells::Paste(c, bytes);
        } catch (const InvalidDataError&) {
            continue;
        } catch (const PraloError&) {
            continue;
        } catch (const JsonFormatError&) {
            continue;
        }
        if (JsonWriter::Compact(c.Tree()) != before) {
            __builtin_trap();
        }
        try {
            SheetCells::Apply(c, plan, 0);
        } catch (const InvalidDataError& e) {
            // Only the size of the whole file may refuse a checked plan.
            if (std::string(e.what()) != "Слишком много данных") {
                __builtin_trap();
            }
        }
        c.Undo(false);
    }
    return 0;
}
