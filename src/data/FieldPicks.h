#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// The fields offered for one slot of one element ("text" of a text, "barcodeValue" of a
// barcode) when the user picks a field to put into it. Each item's key is what a dragged
// field row carries (a column name, or FieldDrop's variable or marking-code key), so a
// pick lands exactly as a drop of that row would.
class FieldPicks {
  public:
    struct Item {
        std::string key;
        std::string text;
        bool operator==(const Item&) const = default;
    };
    struct Group {
        std::string title;
        std::vector<Item> items;
        bool operator==(const Group&) const = default;
    };
    // A table the label reads: its display name and its columns in table order.
    struct Table {
        std::string title;
        std::vector<std::string> columns;
    };
    struct Offer {
        std::optional<Table> main;                 // the chosen table, without joined columns
        std::vector<Table> joined;                 // the extra data sets, in library order
        std::vector<Item> honest;                  // marking codes, for a DataMatrix's value
    };

    // The groups with at least one item, in menu order: the main table, the joined ones,
    // "Честный знак" (only for the value of a "gs1DataMatrix"), "Переменные" (per kind a
    // new field when the label has none of it, then its fields in document order).
    static std::vector<Group> Groups(const JsonValue& document, const JsonValue& element,
                                     std::string_view slot, const Offer& offer);
    // The marking-code item of a GTIN ("Код маркировки", or with " — " and a product name).
    static Item Honest(const std::string& gtin, const std::string& product = "");
};

}  // namespace daduz
