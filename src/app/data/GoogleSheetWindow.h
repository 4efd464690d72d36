#pragma once

#include <optional>
#include <string>

#include "core/base/Task.h"

namespace daduz {

struct DataWindowsHost;

// Connecting a Google Sheets table shared by link or published to the web: the
// "Google Таблица" dialog downloads it, then the connect dialog shows and stores it with
// the link as its source.
class GoogleSheetWindow {
  public:
    static constexpr const char* kId = "google-sheet";
    static constexpr const char* kTitle = "Google Таблица";
    static constexpr const char* kProgress = "Чтение таблицы";

    // The new data set's id, or none.
    static Task<std::optional<std::string>> ConnectGoogle(DataWindowsHost& host);
};

}  // namespace daduz
