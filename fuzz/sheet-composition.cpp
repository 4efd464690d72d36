// Hostile composition files into Composition::Decode with the label files' own validation:
// reading may refuse (invalid data, a coded document error, a JSON format error), never crash
// or hang. A file that reads must write back to bytes that read to the same tree, and must
// open as a composition whose first edit, undo and redo keep it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/Errors.h"
#include "core/document/Program.h"
#include "sheets/PraloComposition.h"

using namespace daduz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Program::LoadCoreDefinitions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    JsonValue tree;
    try {
        tree = PraloComposition::Decode(bytes);
    } catch (const InvalidDataError&) {
        return 0;
    } catch (const PraloError&) {
        return 0;
    } catch (const JsonFormatError&) {
        return 0;
    }
    const std::string again = PraloComposition::Encode(tree);
    // Written with the files' escaping, a tree may outgrow the size it was read in.
    if (again.size() <= CompositionSchema::kMaxBytes &&
        !(PraloComposition::Decode(again) == tree)) {
        __builtin_trap();
    }
    Composition composition = PraloComposition::FromTree(tree);
    composition.ToggleCell(0, false, false);
    try {
        composition.Block(true);
    } catch (const InvalidDataError&) {
        return 0;  // the written file may exceed the size the edit allows
    }
    composition.Undo(false);
    if (!(composition.Tree() == tree)) {
        __builtin_trap();
    }
    composition.Undo(true);
    return 0;
}
