#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "data/TableData.h"

namespace daduz {

// What the data notes and the field dialogs will give the outputs; each left empty gives
// nothing. Interface thread.
struct DataNotesHooks {
    // The duplicate-barcode notes of a label's table, told whether its source is a shop's.
    std::function<std::vector<std::string>(const TableData& table, const JsonValue& label,
                                           bool market)>
        DuplicateBarcodeNotes;
    // The empty-value notes of a label's table.
    std::function<std::vector<std::string>(const TableData& table, const JsonValue& label)>
        EmptyValueNotes;
    // Redraws the counters the label shows after a run moved them.
    std::function<void()> RefreshCounterView;

    static DataNotesHooks& Get() {
        static DataNotesHooks hooks;
        return hooks;
    }
};

}  // namespace daduz
