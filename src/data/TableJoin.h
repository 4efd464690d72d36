#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/json/Json.h"
#include "data/KeyIndex.h"
#include "data/ProductIdentity.h"
#include "data/TableData.h"

namespace daduz {

// One extra table handed to the join.
struct JoinSource {
    TableData Table;
    // Its name as the data panel shows it; used in messages.
    std::string Title;
    std::string Id;
    // Its visible column names.
    std::vector<std::string> Columns;
};

// The row of each source matched to one main row: entry 0 the main row, entry k the row
// of the k-th join; null where none matched.
using MatchedRows = std::vector<const TableData::Row*>;

// One cell of a joined row: source 0 is the main table, k the k-th join.
struct JoinField {
    int32_t Source = 0;
    int32_t Column = 0;

    std::string Value(const MatchedRows& rows) const;
    bool operator==(const JoinField&) const = default;
};

// A barcode said to belong to a product, by a main row or by an extra table alone.
struct BarcodeClaim {
    Variant Product;
    // The title of the extra table it came from; "" for the main table.
    std::string Source;
    // The main row; -1 for a claim taken from an extra table alone.
    int32_t OrderRow = -1;

    bool operator==(const BarcodeClaim&) const = default;
    auto operator<=>(const BarcodeClaim&) const = default;
};

// Which two claims of one barcode disagree: indices into the claims given.
struct ClaimConflict {
    bool Found = false;
    size_t First = 0;
    size_t Second = 0;
};

// One planned join of an extra table.
class PriceJoin {
  public:
    using Row = TableData::Row;

    PriceJoin(const JoinSource& source, int32_t index, std::string keyName, JoinField key,
              int32_t matchColumn, std::vector<std::string> added);

    TableData Table;
    std::string Title;
    std::string Id;
    int32_t Index;
    std::string KeyName;
    JoinField Key;
    int32_t MatchColumn;
    ProductColumnKind Kind;
    int32_t SupplierSource = 0;
    std::vector<std::string> AddedColumns;
    VariantColumns Columns;

    std::optional<std::string> SupplierColumn() const;
    // The key of a main row for this join and the column of Table it is looked up in.
    std::pair<std::string, int32_t> LookupKey(const MatchedRows& rows,
                                              const Variant& variant) const;
    // Indices of Table's rows whose value in `column` (and supplier) is `key`, in order.
    std::span<const int32_t> Lookup(const std::string& key, int32_t column,
                                    std::string_view supplier) const;
    // The fitting rows for a main row, at most `limit` of them.
    std::vector<const Row*> Candidates(const MatchedRows& rows, const Variant& variant,
                                       size_t limit = SIZE_MAX) const;
    bool FitsMarketplace(const Row& row, const Variant& variant) const;

  private:
    // Rows by key: the rows of key k are Rows[Offsets[k]] up to Rows[Offsets[k + 1]].
    struct Groups {
        KeyIndex Keys;
        std::vector<int32_t> Offsets;
        std::vector<int32_t> Rows;
    };
    static std::string GroupKey(std::string_view value, bool withSupplier,
                                std::string_view supplier);
    // Built on first use per (column, with-supplier).
    mutable std::map<std::pair<int32_t, bool>, Groups> cache_;
};

// The columns of the joined table in their final order.
using ShownColumns = std::vector<std::pair<std::string, JoinField>>;

struct JoinPlan {
    std::vector<PriceJoin> Plan;
    ShownColumns Shown;
};

struct JoinResult {
    TableData Table;
    // Column name → id of the extra data set that brings it.
    std::map<std::string, std::string> JoinMap;
};

// Joining a label's main table with its extra tables through the product identity
// columns, and the row helpers of a joined table.
class TableJoin {
  public:
    using Row = TableData::Row;
    using Catalogue = std::unordered_map<std::string, std::vector<BarcodeClaim>>;

    static JoinResult JoinTables(const TableData& main, const std::vector<std::string>& visible,
                                 const std::vector<JoinSource>& sources);
    static JoinPlan PlanJoins(const TableData& main, const std::vector<std::string>& visible,
                              const std::vector<JoinSource>& sources);
    static std::pair<MatchedRows, Variant> MatchRow(const std::vector<PriceJoin>& plan,
                                                    const Row& row, Variant variant);
    // The barcodes the extra tables tie to products; each barcode's claims distinct, in
    // the order they were first made.
    static Catalogue CatalogBarcodes(const std::vector<JoinSource>& sources);
    // Claims conflict when their products disagree, or name different products that no
    // shared article or card code ties together.
    static ClaimConflict ConflictingClaims(const std::vector<BarcodeClaim>& claims);
    // The same over the claims' products alone.
    static ClaimConflict ConflictingProducts(const std::vector<const Variant*>& products);

    // The candidate column name an extra table can be keyed by, or none.
    static std::optional<std::string> JoinColumn(const std::vector<std::string>& candidates,
                                                 const TableData& table);
    // The table's column matching the name, by name before kind; -1 for none.
    static int32_t MatchingColumn(const TableData& table, std::string_view name);

    // Column name → cell of the row (the first column of a repeated name); "" beyond the
    // rows or the row's end.
    static std::map<std::string, std::string> RowValues(const TableData& table, int32_t row);
    // A copy of the label with its column fields filled from the row.
    static JsonValue WithRow(const JsonValue& label, const TableData& table, int32_t row);
    // The distinct columns the label's column fields name, in field order.
    static std::vector<std::string> ColumnsUsed(const JsonValue* label);
};

}  // namespace daduz
