#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/base/Task.h"
#include "data/TableData.h"

namespace daduz {

class DataWindowState;

// A connected table after the connect dialog: storing it as a data set with its live entry
// and hidden columns, re-reading it from its file, and the texts that say its file is missing
// or could not be read.
class TableRefresh {
  public:
    static const char kMissingPrefix[];

    // Stores a new data set; the columns not in `connected` are kept out of the label's
    // fields. Returns its id.
    static std::string StoreConnectedTable(DataWindowState& state, const TableData& table,
                                           const std::string& recordedPath,
                                           const std::string& name,
                                           const std::set<int32_t>& connected, bool watch,
                                           bool main);
    // Re-reads the data set from its file (a Google data set is downloaded again instead)
    // and replaces its table. Failures become its problem text; the stored table then stays.
    // With `relinkTo` the data set is read from that file instead and keeps it as its file;
    // a book's sheet is then the one that holds every stored column when no name matches.
    static Task<void> RefreshTableFile(DataWindowState& state, std::string id,
                                       std::optional<std::string> relinkTo = std::nullopt);

    // The data set's local file: an absolute "sourcePath"; none for links, shop goods and
    // data sets not in the library.
    static std::optional<std::string> TableFilePath(DataWindowState& state, std::string_view id);
    // "Файл не найден: " + file name when the data set has a file path and no file is there.
    static std::optional<std::string> TableFileMissing(DataWindowState& state,
                                                       std::string_view id);
    static std::optional<std::string> TableFileProblem(DataWindowState& state,
                                                       std::string_view id);
    static std::optional<std::string> FormulaNote(const TableData& table);

    // The worker step of a re-read: the CSV file, or the sheet of a book that the stored table
    // came from.
    static TableData ReadAgain(const std::string& path, const TableData& stored,
                               const std::string& name, bool relink = false);
    // The same, asking for the stored table only when a book needs its sheet or columns: a
    // CSV file's re-read does not read the stored copy's rows at all.
    static TableData ReadAgain(const std::string& path,
                               const std::function<const TableData&()>& stored,
                               const std::string& name, bool relink = false);
    static std::string RelinkTitle(const std::string& name);
};

}  // namespace daduz
