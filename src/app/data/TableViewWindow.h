#pragma once

#include "core/base/Task.h"
#include "core/json/Json.h"

namespace daduz {

struct DataWindowsHost;

// A stored data set shown whole, with a check box in each column heading that keeps the
// column out of the label's fields or lets it in again.
class TableViewWindow {
  public:
    static constexpr const char* kId = "table-view";
    static constexpr const char* kOpenTitle = "Открыть таблицу";

    // Ends when the window has closed (or the failure message has).
    static Task<void> OpenTableView(DataWindowsHost& host, JsonValue record);
};

}  // namespace daduz
