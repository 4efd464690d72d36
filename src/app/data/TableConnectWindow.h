#pragma once

#include <optional>
#include <string>

#include "core/base/Task.h"

namespace daduz {

struct DataWindowsHost;

// Connecting a CSV or XLSX file to the label: the file panel, the "Подключить таблицу"
// dialog with the whole table in view, its sheet, its columns and the watch switch, and
// the stored data set.
class TableConnectWindow {
  public:
    static constexpr const char* kId = "data-connect";

    // The id of the new data set, or none when nothing was connected. A first read that
    // fails passes its failure on: the caller shows it.
    static Task<std::optional<std::string>> ConnectTable(DataWindowsHost& host, bool main,
                                                         std::optional<std::string> givenPath,
                                                         std::optional<std::string> recordedPath,
                                                         std::optional<std::string> givenName);
    // Points a stored data set at another file picked by the user and reads it from there;
    // what could not be read is the data set's problem text, its table stays.
    static Task<void> RelinkTable(DataWindowsHost& host, std::string id);
    static constexpr const char* kRelinkTitle = "Связать с другим файлом";
};

}  // namespace daduz
