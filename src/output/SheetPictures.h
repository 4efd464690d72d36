#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/storage/Paths.h"
#include "render/text/TextShaper.h"

namespace daduz {
class TextShaperPool;
}

namespace daduz {

// Sheets written as one picture file each. Every published picture carries the numbers of
// its own sheet: it is numbered again from the stores' state just before it is written and
// must come out as it was numbered for the preflight, so a run stopped half-way leaves
// exactly the written files accounted and the counters ready for the next sheet.
class SheetPictures {
  public:
    static constexpr size_t kMaxFile = 67'108'864;  // 64 MiB

    struct Run {
        std::vector<JsonValue> Sheets;  // numbered
        std::vector<Paths::Selection> Targets;
        std::string Format;  // "png" or "jpeg"
        int32_t Dpi = 300;
        // The sheets before numbering; none: the sheets carry no numbers and are written
        // as they are.
        std::optional<std::vector<JsonValue>> Unnumbered;
        // The profile's code store when empty.
        std::string Codes;
        // Checked before each sheet is drawn: false stops the run as cancelled (the
        // window that asked is gone).
        std::function<bool()> OwnerVisible;
        // After each picture drawn (the count so far); the interface may take its turn here.
        std::function<void(int32_t)> Progress;
        // Given: pictures are drawn ahead on the worker pool, one shaper of this pool each,
        // at most twice as many as there are cores, and still published in order.
        TextShaperPool* Shapers = nullptr;
    };

    // Writes the pictures, adding each published path to `written`. With marking codes the
    // pictures are drawn first into sealed files under runtime/temp/sheet-export-<32 hex>,
    // then published together under the code store's lock; that folder is removed on
    // every path. "Неверный план растрового экспорта"; "Данные изменились. Повторите
    // действие" when the numbers moved since the sheets were numbered; CodeShortageError
    // when codes ran short; LOCAL_FILE_REQUIRED for a target that is a folder, a link or a
    // FIFO or may not be replaced; OperationCancelled.
    static void Write(const Run& run, TextShaper* shaper, std::stop_token cancel,
                      std::vector<std::string>& written);

    // A target again just before it is written: still where it was chosen, no folder, link
    // or FIFO, and a file there may be replaced (LOCAL_FILE_REQUIRED otherwise).
    static void CheckTarget(const Paths::Selection& target);

    // The staging folders of runs that did not end (a killed process), removed at start.
    static void RemoveStaleStaging();
};

}  // namespace daduz
