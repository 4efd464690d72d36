/*
 * Holds an imported table as shared read-only lists and derives changed tables from it while the
 * original stays as it was. The With methods copy the object, which copies pointers rather than
 * cells, and then swap the fields concerned; Project and WithWithheldCells build new row lists.
 * Equality and Hash go by the addresses of the lists, not by the cell texts. Nothing here runs
 * Validate by itself, so whoever builds or projects a table has to call it. The join maps come in
 * through WithJoin and are read back by RequireJoinedRow and WithWithheldCells.
 */
#include "data/TableData.h"

#include <cstdio>
#include <functional>
#include <unordered_set>

#include "core/base/Errors.h"

namespace daduz {

namespace {

// One text serves every structural rule in Validate, so it does not tell which rule broke. Its two
// numbers repeat kMaxRows and kMaxCells and have to change with them.
const char kStructure[] =
    "Не удалось прочитать таблицу. Проверьте её структуру и размер: до 100 000 строк данных и "
    "до 1 000 000 ячеек. Если данных больше, разделите таблицу на файлы.";

template <class T>
std::shared_ptr<const T> Shared(T value) {
    return std::make_shared<const T>(std::move(value));
}

// Null pointers in the required places become fresh empty lists, so that reads never meet
// a null and two tables built apart stay unequal.
template <class T>
std::shared_ptr<const T> OrFresh(std::shared_ptr<const T> value) {
    return value ? std::move(value) : std::make_shared<const T>();
}

// The set holds views into `names`, which outlives it, so no text is copied. Names are compared
// byte by byte: "Size" and "size" count as different.
bool DistinctNames(const TableData::Texts& names) {
    std::unordered_set<std::string_view> seen;
    seen.reserve(names.size());
    for (const std::string& name : names)
        if (!seen.insert(name).second)
            return false;
    return true;
}

// The result depends on the order of the calls, so equal values in two different fields still
// leave different traces.
void Mix(size_t& seed, size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Hashes the address and not the contents, to agree with operator==, which compares the pointers.
template <class T>
size_t Identity(const std::shared_ptr<const T>& value) {
    return std::hash<const void*>{}(value.get());
}

template <class T>
std::string Address(const std::shared_ptr<const T>& value) {
    if (!value)
        return "null";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", static_cast<const void*>(value.get()));
    return std::string("list@") + buffer;
}

}  // namespace

// The three required lists go through OrFresh, while sourceIndices and sourceSchema may stay null,
// because Validate and Project read null there as "not projected". Both join maps are allocated
// anew here, so even two tables constructed from the very same lists compare unequal; a plain copy
// stays equal.
TableData::TableData(SharedTexts columns, SharedRows rows, SharedNumbers sourceRows,
                     int32_t missingFormulaValues, std::string sheet, SharedNumbers sourceIndices,
                     SharedTexts sourceSchema, std::optional<TableImportOptions> import,
                     int32_t errorCells)
    : columns_(OrFresh(std::move(columns))),
      rows_(OrFresh(std::move(rows))),
      sourceRows_(OrFresh(std::move(sourceRows))),
      missingFormulaValues_(missingFormulaValues),
      sheet_(std::move(sheet)),
      sourceIndices_(std::move(sourceIndices)),
      sourceSchema_(std::move(sourceSchema)),
      import_(std::move(import)),
      errorCells_(errorCells),
      joinConflicts_(std::make_shared<const ConflictMap>()),
      withheldCells_(std::make_shared<const CellMap>()) {}

TableData TableData::Make(Texts columns, std::vector<Row> rows, Numbers sourceRows,
                          int32_t missingFormulaValues, std::string sheet) {
    return TableData(Shared(std::move(columns)), Shared(std::move(rows)),
                     Shared(std::move(sourceRows)), missingFormulaValues, std::move(sheet),
                     nullptr, nullptr, std::nullopt, 0);
}

TableData TableData::WithImport(std::optional<TableImportOptions> import) const {
    TableData copy = *this;
    copy.import_ = std::move(import);
    return copy;
}

TableData TableData::WithErrorCells(int32_t errorCells) const {
    TableData copy = *this;
    copy.errorCells_ = errorCells;
    return copy;
}

// The source row numbers are kept, so the new list needs as many rows as the old one or Validate
// will refuse the result.
TableData TableData::WithRows(SharedRows rows) const {
    TableData copy = *this;
    copy.rows_ = OrFresh(std::move(rows));
    return copy;
}

// Replaces the rows together with both maps, because the keys of the maps are positions in exactly
// these rows.
TableData TableData::WithJoin(SharedRows rows, SharedConflicts conflicts,
                              SharedCells withheld) const {
    TableData copy = *this;
    copy.rows_ = OrFresh(std::move(rows));
    copy.joinConflicts_ = OrFresh(std::move(conflicts));
    copy.withheldCells_ = OrFresh(std::move(withheld));
    return copy;
}

void TableData::Validate() const {
    if (import_) {
        // Has to come first: it throws unless Kind is "csv" or "xlsx" and an xlsx has a SheetName,
        // which is what lets the next lines dereference both.
        import_->Validate();
        const bool xlsx = *import_->Kind == "xlsx";
        if ((xlsx && *import_->SheetName != sheet_) || (!xlsx && !sheet_.empty()))
            throw InvalidDataError("Сохранённые параметры не соответствуют листу таблицы");
    }
    const auto fail = [] { throw InvalidDataError(kStructure); };
    const Texts& columns = *columns_;
    const auto& rows = *rows_;
    const Numbers& sourceRows = *sourceRows_;
    if (columns.empty() || columns.size() > kMaxColumns || !DistinctNames(columns))
        fail();
    if (rows.size() > kMaxRows || rows.size() != sourceRows.size())
        fail();
    // The cell limit usually bites before the other two: 100 000 rows leave room for 10 columns,
    // and 16 384 columns for 61 rows (999 424 cells).
    if (static_cast<int64_t>(rows.size()) * static_cast<int64_t>(columns.size()) > kMaxCells)
        fail();
    // Project reads row[index] with no check of its own and relies on this rule.
    for (const Row& row : rows)
        if (row.size() != columns.size())
            fail();
    std::unordered_set<int32_t> numbers;
    numbers.reserve(sourceRows.size());
    // Source row numbers count from 1 and may have gaps or any order, but no repeats.
    for (int32_t number : sourceRows)
        if (number < 1 || number > TableImportOptions::kMaxSourceRow || !numbers.insert(number).second)
            fail();
    if (sourceIndices_) {
        // Source indices need one entry per column and a schema to point into. A schema without
        // indices is accepted.
        if (sourceIndices_->size() != columns.size() || !sourceSchema_)
            fail();
        std::unordered_set<int32_t> seen;
        for (int32_t index : *sourceIndices_)
            if (index < 0 || index >= kMaxColumns || !seen.insert(index).second ||
                static_cast<size_t>(index) >= sourceSchema_->size())
                fail();
    }
    if (sourceSchema_ && (sourceSchema_->empty() || sourceSchema_->size() > kMaxColumns ||
                          !DistinctNames(*sourceSchema_)))
        fail();
}

TableData TableData::Project(const std::vector<int32_t>& indices) const {
    const Texts& columns = *columns_;
    std::vector<bool> used(columns.size(), false);
    for (int32_t index : indices) {
        // The range tests stand before used[index], which would otherwise be read out of bounds.
        if (index < 0 || static_cast<size_t>(index) >= columns.size() || used[index])
            throw InvalidDataError("Выберите столбцы из таблицы без повторов.");
        used[index] = true;
    }
    if (indices.empty())
        throw InvalidDataError("Выберите столбцы из таблицы без повторов.");

    Texts names;
    Numbers sources;
    names.reserve(indices.size());
    sources.reserve(indices.size());
    for (int32_t index : indices) {
        names.push_back(columns[index]);
        // Indices are composed through earlier projections. If the table already has source
        // indices {4, 2}, Project({1}) gives {2}, the position in the table as first read.
        sources.push_back(sourceIndices_ ? (*sourceIndices_)[index] : index);
    }
    std::vector<Row> rows;
    rows.reserve(rows_->size());
    for (const Row& row : *rows_) {
        Row cut;
        cut.reserve(indices.size());
        for (int32_t index : indices)
            cut.push_back(row[index]);
        rows.push_back(std::move(cut));
    }
    // The first projection stores the present columns as the schema, and later ones pass that
    // schema on. The withheld cells start empty in the result, since their keys hold column
    // positions of the old order.
    TableData result(Shared(std::move(names)), Shared(std::move(rows)), sourceRows_,
                     missingFormulaValues_, sheet_, Shared(std::move(sources)),
                     sourceSchema_ ? sourceSchema_ : columns_, import_, errorCells_);
    // Conflicts are keyed by row alone, and the rows keep their order, so the map stays valid for
    // the cut table.
    result.joinConflicts_ = joinConflicts_;
    return result;
}

// Copies the whole row list before writing, because the original may be shared. The map of
// withheld cells remains in the copy, so a second call gives the same texts.
TableData TableData::WithWithheldCells() const {
    if (withheldCells_->empty())
        return *this;
    std::vector<Row> rows = *rows_;
    for (const auto& [cell, text] : *withheldCells_) {
        const auto [r, c] = cell;
        // A key outside the rows or the row's cells is skipped.
        if (r >= 0 && static_cast<size_t>(r) < rows.size() && c >= 0 &&
            static_cast<size_t>(c) < rows[r].size())
            rows[r][c] = text;
    }
    TableData copy = *this;
    copy.rows_ = Shared(std::move(rows));
    return copy;
}

void TableData::RequireJoinedRow(int32_t row) const {
    const auto found = joinConflicts_->find(row);
    if (found != joinConflicts_->end())
        throw InvalidDataError(found->second);
}

// Lists are compared by pointer, but the sheet name, the counts and the import options by value.
bool TableData::operator==(const TableData& other) const {
    return columns_ == other.columns_ && rows_ == other.rows_ &&
           sourceRows_ == other.sourceRows_ &&
           missingFormulaValues_ == other.missingFormulaValues_ && sheet_ == other.sheet_ &&
           sourceIndices_ == other.sourceIndices_ && sourceSchema_ == other.sourceSchema_ &&
           import_ == other.import_ && errorCells_ == other.errorCells_ &&
           joinConflicts_ == other.joinConflicts_ && withheldCells_ == other.withheldCells_;
}

// Covers the same fields as operator==. A field added to one has to be added to the other, or
// equal tables could get different hashes.
size_t TableData::Hash() const {
    size_t seed = 0;
    Mix(seed, Identity(columns_));
    Mix(seed, Identity(rows_));
    Mix(seed, Identity(sourceRows_));
    Mix(seed, std::hash<int32_t>{}(missingFormulaValues_));
    Mix(seed, std::hash<std::string>{}(sheet_));
    Mix(seed, Identity(sourceIndices_));
    Mix(seed, Identity(sourceSchema_));
    Mix(seed, import_ ? import_->Hash() : 0);
    Mix(seed, std::hash<int32_t>{}(errorCells_));
    Mix(seed, Identity(joinConflicts_));
    Mix(seed, Identity(withheldCells_));
    return seed;
}

std::string TableData::ToString() const {
    std::string out = "TableData { Columns = " + Address(columns_) + ", Rows = " + Address(rows_) +
                      ", SourceRows = " + Address(sourceRows_) +
                      ", MissingFormulaValues = " + std::to_string(missingFormulaValues_) +
                      ", Sheet = " + sheet_ + ", SourceIndices = " + Address(sourceIndices_) +
                      ", SourceSchema = " + Address(sourceSchema_) +
                      ", Import = " + (import_ ? import_->ToString() : std::string()) +
                      ", ErrorCells = " + std::to_string(errorCells_) +
                      ", JoinConflicts = " + Address(joinConflicts_) +
                      ", WithheldCells = " + Address(withheldCells_) + " }";
    return out;
}

}  // namespace daduz
