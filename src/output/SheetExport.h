#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Task.h"
#include "core/json/Json.h"
#include "output/SheetOutput.h"

namespace daduz {

class FieldNumbering;
class IOutputOwner;
struct PrintMoment;

// Sheets of a composition written to files: one PDF of them all, one PNG or JPEG picture
// a sheet named for the sheet's own number, or a composition file of those sheets that
// carries its labels' pictures. Counters and marking codes are numbered once for the checks
// and the numbers question; every picture then carries its own sheet's numbers
// (SheetPictures). The composition file is written as it stands, never numbered.
class SheetExport {
  public:
    static constexpr const char* kTitle = "Экспорт листов";
    static constexpr size_t kMaxComposition = 67'108'864;  // 64 MiB

    // The composition file of the exported sheets and how a label's picture is drawn for
    // the labels that have none (Base64 PNG; none: left empty). Both are made off the
    // interface thread, and the file only when it is the format chosen: encoding thousands
    // of placements took a quarter of a second.
    struct CompositionScope {
        std::function<std::string()> Encode;
        SheetOutput::LabelPicture Picture;
    };

    // `sheets`: captured copies of the sheets at `indices` (their places in the composition);
    // `marked`: how many sheets the composition has marked, for the count question of a
    // partial export. Ends quietly on a declined question or a cancelled panel; the status
    // line tells what was written.
    static Task<void> Export(IOutputOwner& owner, std::vector<JsonValue> sheets,
                             std::vector<int32_t> indices, bool all, int32_t marked,
                             CompositionScope scope);

    // The labels of `sheets` dated at `moment` and numbered by `numbering`, in cell order;
    // their copy from before the numbers when `keepUnnumbered` (the pictures' road numbers
    // each sheet afresh from it), else none. Runs on the pool: it copies every label.
    static std::vector<JsonValue> Prepare(std::vector<JsonValue>& sheets, FieldNumbering& numbering,
                                          const PrintMoment& moment, bool keepUnnumbered);

    // Writes the composition file to the path the save panel gave: "" (an item without a
    // local path) fails with "Локальный файл"; a name that is a link, folder or FIFO, or a
    // file that may not be replaced, with LOCAL_FILE_REQUIRED; past 64 MiB with
    // OUTPUT_LIMIT. Atomic: a failed write leaves the old file as it was.
    static void WriteComposition(const std::string& picked, std::string_view bytes);
};

}  // namespace daduz
