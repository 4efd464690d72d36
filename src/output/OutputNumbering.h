#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "codes/FieldNumbering.h"
#include "core/base/Task.h"
#include "data/DaduzSourcesFile.h"

namespace daduz {

class UiContext;
class UiWindow;

// The numbering side of an output: a new run's numbering over the profile's counter and
// code stores, the code files it may take codes from, and the questions before numbers and
// codes are used.
class OutputNumbering {
  public:
    static constexpr const char* kCountersId = "print-counters";
    static constexpr const char* kPrintQuestion = "Напечатать этикетки с указанными номерами?\n";
    static constexpr const char* kExportQuestion =
        "Экспортировать этикетки с указанными номерами?\n";
    static constexpr const char* kShortageId = "mark-shortage";
    static constexpr const char* kLoadCodes = "Загрузить коды";

    // Each output label's source choice, read on the interface thread before the run: the
    // code-source filter is asked again at the reservation, off that thread.
    using Choices = std::map<std::string, std::optional<DaduzChoice>, std::less<>>;

    // The code-source filter: none (every free code of the product) for a label without a
    // sources entry or whose entry names code products but no file; else the stored keys
    // of the product's codes in the label's code files. A label not in `choices` has no
    // entry.
    static std::optional<FieldNumbering::KeySet> SelectedMarkKeys(const Choices& choices,
                                                                  const HonestCodeStore& store,
                                                                  const JsonValue& document,
                                                                  const std::string& gtin);
    // Over runtime/profile/field-counters.json and honest-codes.json; the code-source filter
    // only while the shared pool is not active (codes then come from the pool).
    static std::unique_ptr<FieldNumbering> NewNumbering(bool poolActive, Choices choices);
    // Whether the code store works with an active pool (reads the store: not on the
    // interface thread).
    static bool PoolActive(const HonestCodeStore& store);

    using ShowCodes = std::function<void(UiWindow& owner)>;
    // Before numbers are used: a shortage the pool cannot cover ends with "mark-shortage"
    // and false; a run with marking codes asks nothing; else "print-counters".
    static Task<bool> ConfirmNumbers(FlowContext flow, UiContext& context, UiWindow& owner,
                                     FieldNumbering& numbering, bool exporting, bool poolActive,
                                     ShowCodes showCodes);
    // "Печать", the text and "Загрузить коды", which opens the marking codes.
    static Task<void> ShowMarkShortage(FlowContext flow, UiContext& context, UiWindow& owner,
                                       std::string text, ShowCodes showCodes);
};

}  // namespace daduz
