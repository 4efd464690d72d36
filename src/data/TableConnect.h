#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "data/TableData.h"

namespace daduz {

// The decisions of the "Подключить таблицу" dialog that need no window: which files it
// takes, how a file is read for the preview, the data set's name and the summary line.
class TableConnect {
  public:
    static const char kTitle[];
    static const char kPickerTitle[];
    static const char kFilterName[];
    static const std::vector<std::string> kPatterns;
    static const char kOldFormat[];
    static const char kOldFormatButton[];
    static const char kNotLocal[];
    static const char kNoColumn[];
    static const char kRelinkTitle[];

    // One read of the file: the table, the book's sheet names (empty for CSV) and the sheet
    // shown.
    struct Read {
        TableData table;
        std::vector<std::string> sheets;
        std::string chosenSheet;
    };

    // ".xls" or ".ods" in any case: the old formats the reader does not take.
    static bool OldTable(std::string_view path);
    // A CSV file by its name, else a book; `sheet` names the sheet wanted (else the first).
    static Read ReadFile(const std::string& path, const std::string& sheet,
                         std::stop_token stop = {});
    // The given name, else the file name without extension, with " — " + sheet when the
    // book has more than one sheet.
    static std::string Name(const std::string& path, const std::optional<std::string>& given,
                            const Read& read);
    // "Строк: N · подключено столбцов: K из M", and for CSV the encoding the reader chose.
    static std::string Summary(const TableData& table, size_t connected);
    // "UTF-8", "UTF-16" or "Windows-1251"; none for a table not read from CSV.
    static std::optional<std::string> EncodingName(const TableData& table);
    // Column widths of the preview (the same rule as the table view).
    static std::vector<double> Widths(const TableData& table);
    static std::set<int32_t> AllColumns(const TableData& table);
};

// The connect dialog's state: the last table read, the columns ticked and the generation of
// the read in flight, so that a read that finishes after a newer one was started is dropped.
class ConnectSession {
  public:
    explicit ConnectSession(TableConnect::Read first);

    const TableConnect::Read& Current() const { return read_; }
    const std::set<int32_t>& Connected() const { return connected_; }
    const std::optional<std::string>& Error() const { return error_; }
    bool Loaded() const { return loaded_; }
    bool CanConnect() const { return loaded_ && !connected_.empty(); }
    int64_t Generation() const { return generation_; }

    void Toggle(int32_t column);
    // Starts a re-read of another sheet: returns its generation.
    int64_t BeginReload(const std::string& sheet);
    const std::string& Wanted() const { return wanted_; }
    // The result of the read of `generation`; false when it was stale and dropped.
    bool Finish(int64_t generation, TableConnect::Read read);
    bool Fail(int64_t generation, std::string error);

  private:
    TableConnect::Read read_;
    std::set<int32_t> connected_;
    std::optional<std::string> error_;
    std::string wanted_;
    bool loaded_ = true;
    int64_t generation_ = 0;
};

}  // namespace daduz
