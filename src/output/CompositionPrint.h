#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/Task.h"
#include "core/json/Json.h"
#include "core/storage/Paths.h"
#include "output/PrintRun.h"
#include "output/PrintWindowModel.h"

namespace daduz {

class Composition;
class PreparedLabels;

// The sheets of a composition printed through the print window: each sheet stands for one
// label row of the window, and its deliver action sends whole sheets or writes them as one
// PDF. The labels on the sheets are numbered at delivery like every other print.
class CompositionPrint {
  public:
    static constexpr const char* kTitle = "Раскладка на листе";

    // The label the print window sizes its pages by: the first sheet's size in millimetres.
    static JsonValue SheetDocument(double widthPt, double heightPt);

    // The chosen sheets with every placed label prepared (dates, numbers, codes), sheet
    // after sheet and cell after cell in integer order of the cell keys.
    struct Arranged {
        std::vector<JsonValue> Sheets;
        std::shared_ptr<PreparedLabels> Prepared;
    };
    // InvalidDataError for a row that is no captured sheet or a sheet whose cells do not
    // read.
    static Arranged Arrange(const std::vector<JsonValue>& captured, const std::vector<int32_t>& rows,
                            const std::function<std::shared_ptr<PreparedLabels>(
                                const std::vector<const JsonValue*>&)>& prepare);

    // Prints the arranged sheets on `target` or writes them to `pdf`; false for nothing
    // arranged or a refusal before anything was reserved. "Выберите принтер." without
    // either.
    static Task<bool> Deliver(PrintRun::Context context, std::shared_ptr<const Arranged> arranged,
                              std::optional<PrintTarget> target, std::optional<Paths::Selection> pdf);

    // The print window's input over the captured sheets, its pages sized by the first
    // sheet, which is not built for it.
    static PrintWindowInput Input(PrintRun::Context context, std::vector<JsonValue> captured);

    // Every sheet, or the marked ones (the current one when none is marked): asks for the
    // count of marked sheets, opens the window through `open` with the print media on
    // "a4", and sets the media back in every outcome. Nothing opens when the sheets hold no
    // label.
    using Open = std::function<Task<void>(PrintWindowInput input)>;
    static Task<void> Print(PrintRun::Context context, const Composition& composition, bool all, Open open);
};

}  // namespace daduz
