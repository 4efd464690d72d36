#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/TableImportOptions.h"

namespace daduz {

// An imported table: the one in-memory form that the readers produce and everything else
// reads. Immutable; its lists are shared immutable objects, so a copy costs a few pointers
// and two tables are equal only when they hold the very same lists (a fresh read of the
// same file is a different table). A null list stands for an absent optional one.
class TableData {
  public:
    using Texts = std::vector<std::string>;
    using Row = std::vector<std::string>;
    using Numbers = std::vector<int32_t>;
    using ConflictMap = std::map<int32_t, std::string>;
    using CellMap = std::map<std::pair<int32_t, int32_t>, std::string>;

    using SharedTexts = std::shared_ptr<const Texts>;
    using SharedRows = std::shared_ptr<const std::vector<Row>>;
    using SharedNumbers = std::shared_ptr<const Numbers>;
    using SharedConflicts = std::shared_ptr<const ConflictMap>;
    using SharedCells = std::shared_ptr<const CellMap>;

    static constexpr int32_t kMaxColumns = 16'384;
    static constexpr int32_t kMaxRows = 100'000;
    static constexpr int64_t kMaxCells = 1'000'000;

    TableData(SharedTexts columns, SharedRows rows, SharedNumbers sourceRows,
              int32_t missingFormulaValues, std::string sheet, SharedNumbers sourceIndices,
              SharedTexts sourceSchema, std::optional<TableImportOptions> import,
              int32_t errorCells);

    // Builds the shared lists from plain ones.
    static TableData Make(Texts columns, std::vector<Row> rows, Numbers sourceRows,
                          int32_t missingFormulaValues = 0, std::string sheet = {});

    const Texts& Columns() const { return *columns_; }
    const std::vector<Row>& Rows() const { return *rows_; }
    const Numbers& SourceRows() const { return *sourceRows_; }
    int32_t MissingFormulaValues() const { return missingFormulaValues_; }
    const std::string& Sheet() const { return sheet_; }
    const SharedNumbers& SourceIndices() const { return sourceIndices_; }
    const SharedTexts& SourceSchema() const { return sourceSchema_; }
    const std::optional<TableImportOptions>& Import() const { return import_; }
    int32_t ErrorCells() const { return errorCells_; }
    const ConflictMap& JoinConflicts() const { return *joinConflicts_; }
    const CellMap& WithheldCells() const { return *withheldCells_; }

    const SharedTexts& SharedColumns() const { return columns_; }
    const SharedRows& SharedRowList() const { return rows_; }
    const SharedNumbers& SharedSourceRows() const { return sourceRows_; }
    const SharedConflicts& SharedJoinConflicts() const { return joinConflicts_; }
    const SharedCells& SharedWithheldCells() const { return withheldCells_; }

    // Copies with fields replaced.
    TableData WithImport(std::optional<TableImportOptions> import) const;
    TableData WithErrorCells(int32_t errorCells) const;
    TableData WithRows(SharedRows rows) const;
    TableData WithJoin(SharedRows rows, SharedConflicts conflicts, SharedCells withheld) const;

    // InvalidDataError with the message of the first rule broken.
    void Validate() const;
    // The chosen columns in the given order, keeping the link to the columns as read;
    // InvalidDataError "Выберите столбцы из таблицы без повторов." for an empty list, a
    // repeat or an index outside the columns. Not validated again.
    TableData Project(const std::vector<int32_t>& indices) const;
    // The rows with the withheld texts put back; the same table when nothing is withheld.
    TableData WithWithheldCells() const;
    // InvalidDataError with the row's conflict text when the join left it unsettled.
    void RequireJoinedRow(int32_t row) const;

    bool operator==(const TableData& other) const;
    size_t Hash() const;
    // The type name and each field as name and value, for diagnostics only.
    std::string ToString() const;

  private:
    SharedTexts columns_;
    SharedRows rows_;
    SharedNumbers sourceRows_;
    int32_t missingFormulaValues_;
    std::string sheet_;
    SharedNumbers sourceIndices_;
    SharedTexts sourceSchema_;
    std::optional<TableImportOptions> import_;
    int32_t errorCells_;
    SharedConflicts joinConflicts_;
    SharedCells withheldCells_;
};

}  // namespace daduz

template <>
struct std::hash<daduz::TableData> {
    size_t operator()(const daduz::TableData& table) const { return table.Hash(); }
};
