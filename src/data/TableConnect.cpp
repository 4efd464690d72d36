/*
 * Reads a CSV or workbook file into a table and holds the state of choosing which of its columns
 * to connect. ReadFile yields a Read: the table, the sheet names and the chosen sheet, from which
 * Name and Summary build the label texts. ConnectSession starts from one finished Read with every
 * column connected. Another sheet is loaded in two steps: BeginReload hands out a generation
 * number, and the outcome comes back with that number through Finish or Fail.
 */
#include "data/TableConnect.h"

#include <filesystem>

#include "core/storage/Paths.h"
#include "data/HiddenColumns.h"
#include "data/TableReader.h"
#include "data/Workbook.h"

namespace daduz {

const char TableConnect::kTitle[] = "Подключить таблицу";
const char TableConnect::kPickerTitle[] = "Подключить таблицу: CSV или XLSX";
const char TableConnect::kFilterName[] = "CSV / XLSX";
const std::vector<std::string> TableConnect::kPatterns = {"*.csv", "*.xlsx", "*.xls", "*.ods"};
const char TableConnect::kOldFormat[] =
    "Формат .xls и .ods не поддерживается. Сохраните файл как .xlsx";
const char TableConnect::kOldFormatButton[] = "Понятно";
const char TableConnect::kNotLocal[] = "Выберите файл на этом компьютере.";
const char TableConnect::kNoColumn[] = "Выберите хотя бы один столбец.";
const char TableConnect::kRelinkTitle[] = "Связать с другим файлом";

namespace {

// Folds only ASCII A-Z in text, so tail must be given in lower case. The whole tail is compared:
// "book.xlsx" does not end with ".xls", because its last four characters are "xlsx".
bool EndsWithNoCase(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        char c = text[text.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i])
            return false;
    }
    return true;
}

}  // namespace

bool TableConnect::OldTable(std::string_view path) {
    return EndsWithNoCase(path, ".xls") || EndsWithNoCase(path, ".ods");
}

TableConnect::Read TableConnect::ReadFile(const std::string& path, const std::string& sheet,
                                          std::stop_token stop) {
    const std::string checked = Paths::ValidateSelected(path, false);
    // A CSV has no sheets, so the requested sheet is ignored and the names stay empty, which also
    // keeps Name from adding a suffix.
    if (EndsWithNoCase(checked, ".csv"))
        return Read{TableReader::CSV(TableReader::ReadCsvFile(checked, stop), std::nullopt,
                                     "auto", true, stop, nullptr, 1),
                    {},
                    {}};
    Workbook book(Paths::Selection::Make(checked, false), stop);
    std::vector<std::string> names;
    const Workbook::Sheet* chosen = nullptr;
    for (const Workbook::Sheet& s : book.Sheets()) {
        names.push_back(s.Name);
        // With duplicate names the first match wins.
        if (!chosen && s.Name == sheet)
            chosen = &s;
    }
    // An empty or unknown sheet name falls back to the first sheet instead of failing.
    if (!chosen)
        chosen = &book.Sheets().front();
    // Copied because chosen points into the book's own sheet list, and the name is still needed
    // after Dispose.
    const std::string chosenName = chosen->Name;
    TableData table = book.Read(chosen->Path, stop, nullptr, true, 1);
    book.Dispose();
    return Read{std::move(table), std::move(names), chosenName};
}

// A given name is used as it is, even when empty. Otherwise "prices.xlsx" with sheets "May" and
// "June", May chosen, becomes "prices — May"; with a single sheet it is just "prices".
std::string TableConnect::Name(const std::string& path, const std::optional<std::string>& given,
                               const Read& read) {
    if (given)
        return *given;
    std::string name = std::filesystem::path(path).stem().string();
    if (read.sheets.size() > 1)
        name += " — " + read.chosenSheet;
    return name;
}

std::optional<std::string> TableConnect::EncodingName(const TableData& table) {
    if (!table.Import() || !table.Import()->Encoding)
        return std::nullopt;
    const std::string& e = *table.Import()->Encoding;
    if (e == "utf8")
        return "UTF-8";
    if (e == "utf16")
        return "UTF-16";
    if (e == "windows1251")
        return "Windows-1251";
    // An encoding without a display name here is shown by its raw identifier.
    return e;
}

std::string TableConnect::Summary(const TableData& table, size_t connected) {
    std::string text = "Строк: " + std::to_string(table.Rows().size()) +
                       " · подключено столбцов: " + std::to_string(connected) + " из " +
                       std::to_string(table.Columns().size());
    if (const std::optional<std::string> encoding = EncodingName(table))
        text += " · кодировка: " + *encoding;
    return text;
}

std::vector<double> TableConnect::Widths(const TableData& table) {
    return HiddenColumns::Widths(table);
}

std::set<int32_t> TableConnect::AllColumns(const TableData& table) {
    std::set<int32_t> all;
    for (size_t i = 0; i < table.Columns().size(); ++i)
        all.insert(static_cast<int32_t>(i));
    return all;
}

ConnectSession::ConnectSession(TableConnect::Read first)
    : read_(std::move(first)),
      connected_(TableConnect::AllColumns(read_.table)),
      wanted_(read_.chosenSheet) {}

void ConnectSession::Toggle(int32_t column) {
    if (column < 0 || static_cast<size_t>(column) >= read_.table.Columns().size())
        return;
    // erase returns 0 when the column was not connected, and only then is it inserted.
    if (!connected_.erase(column))
        connected_.insert(column);
}

// Raising the generation makes results of earlier reloads stale. The previous table and column
// choice stay in place until Finish replaces them.
int64_t ConnectSession::BeginReload(const std::string& sheet) {
    wanted_ = sheet;
    loaded_ = false;
    return ++generation_;
}

bool ConnectSession::Finish(int64_t generation, TableConnect::Read read) {
    // If reload 5 is overtaken by reload 6, the result carrying 5 is dropped here and false is
    // returned, whichever arrives first.
    if (generation != generation_)
        return false;
    read_ = std::move(read);
    // Column indexes belong to one table, so the earlier choice is not carried over to the new
    // one.
    connected_ = TableConnect::AllColumns(read_.table);
    error_.reset();
    loaded_ = true;
    return true;
}

// Keeps the last table that was read and its connected columns; only the error and the loaded flag
// change.
bool ConnectSession::Fail(int64_t generation, std::string error) {
    if (generation != generation_)
        return false;
    error_ = std::move(error);
    loaded_ = false;
    return true;
}

}  // namespace daduz
