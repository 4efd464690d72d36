#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/TableData.h"

namespace daduz {

// What a column of a seller's table says about the product, read from its header.
enum class ProductColumnKind : uint8_t {
    None = 0,
    Sku = 1,
    Card = 2,
    Name = 3,
    Size = 4,
    Color = 5,
    Barcode = 6,
    Supplier = 7,
    Marketplace = 8,
};

// The identity values of one row: one product variant. Fields hold the raw cell texts;
// `Card` is a packed card text (see ProductIdentity::PackCards).
struct Variant {
    std::string Sku;
    std::string Name;
    std::string Size;
    std::string Color;
    std::string Barcode;
    std::string Supplier;
    std::string Card;
    // Upper case; none when the table has no marketplace column, "" when its marketplace
    // columns are empty or disagree.
    std::optional<std::string> Marketplace;

    bool operator==(const Variant&) const = default;
    auto operator<=>(const Variant&) const = default;

    std::string Value(ProductColumnKind kind) const;
    std::string ToString() const;
    size_t Hash() const;

    // Either text empty, or equal trimmed and ignoring case.
    static bool FitsText(std::string_view a, std::string_view b);
    // Items of one header agree ignoring case; headers only one side has never conflict.
    static bool FitsCards(std::string_view a, std::string_view b);
    // Article, cards, (name), size and colour fit; filled barcodes are equal exactly.
    // Supplier and marketplace are the callers' to test.
    static bool Fits(const Variant& a, const Variant& b, bool withName);
    // The left side wins; cards are united.
    static Variant Fill(const Variant& a, const Variant& b);
    // *this = Fill(*this, b), copying only what this variant lacks.
    void FillFrom(const Variant& b);
};

class ProductIdentity {
  public:
    using Row = TableData::Row;
    using CardItem = std::pair<std::string, std::string>;

    // U+001F between a card header and its value, U+001E between items.
    static constexpr char kUnit = '\x1F';
    static constexpr char kRecord = '\x1E';

    // Trimmed and lower-cased by the root case mapping, compared exactly with the known
    // header words; anything else is None.
    static ProductColumnKind ColumnIdentity(std::string_view header);
    // "" for no row, an index outside it or a blank cell; the cell as stored when raw;
    // else trimmed and upper-cased.
    static std::string JoinValue(const Row* row, int32_t column, bool raw);
    // The letters and digits of the name, upper-cased: nm_id and NM ID both give NMID.
    static std::string CardHeader(std::string_view name);
    static std::string PackCards(const std::vector<CardItem>& pairs);
    static std::vector<CardItem> Cards(std::string_view packed);
    static std::string CardValue(std::string_view packed, std::string_view column);

    // White space (Unicode) off both ends.
    static std::string_view Trim(std::string_view text);
    static bool IsBlank(std::string_view text) { return Trim(text).empty(); }
    // Trimmed and upper-cased: the key form of a value.
    static std::string Key(std::string_view text);
    // The root (locale-free) lower-case mapping of ICU over UTF-16.
    static std::string Lower(std::string_view text);
    // Ordinal comparison ignoring case.
    static bool SameIgnoringCase(std::string_view a, std::string_view b);
};

// The identity columns of one table, found once from its column names.
class VariantColumns {
  public:
    using Row = TableData::Row;

    explicit VariantColumns(TableData table);

    TableData Table;
    int32_t Sku = -1;
    std::vector<int32_t> Cards;
    int32_t Name = -1;
    int32_t Size = -1;
    int32_t Color = -1;
    int32_t Barcode = -1;
    std::vector<int32_t> Barcodes;
    std::vector<int32_t> Marketplaces;
    int32_t Supplier = -1;
    // The kind of every column, in column order.
    std::vector<ProductColumnKind> Kinds;

    Variant Read(const Row& row) const;
    // Read, with the barcode taken from `column` when it is one of the barcode columns.
    Variant ReadAt(const Row& row, int32_t column) const;
    std::optional<std::string> Marketplace(const Row& row) const;
    // Variant::Fits(ReadAt(row, column), other, withName), read without copying the cells.
    bool FitsRow(const Row& row, int32_t column, const Variant& other, bool withName) const;
    // One variant per filled barcode column, in column order.
    std::vector<Variant> Claims(const Row& row) const;

    bool IsBarcodeColumn(int32_t column) const;
    bool IsCardColumn(int32_t column) const;
    bool Has(ProductColumnKind kind) const;
};

}  // namespace daduz

template <>
struct std::hash<daduz::Variant> {
    size_t operator()(const daduz::Variant& v) const { return v.Hash(); }
};
