#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// What the sheet layout window says about a composition: the placed labels grouped by
// their source, the short identity of a label (article, barcode or file name), the paper
// name of a sheet and the counters and facts of its panels.
class SheetSummary {
  public:
    struct Row {
        std::string ID;  // SHA-256 of the group key, lower-case hex
        // The group's first placement, in the tree the rows were made from, which they hold:
        // a copy of each of 5,000 placements was most of a grouping's time and memory.
        std::shared_ptr<const JsonValue> Tree;
        const JsonValue* Placement = nullptr;
        int32_t Count = 0;
    };
    // The placed labels of every sheet grouped by source document, identity, category and
    // name, ordered by name as Russian readers sort (equal names keep their order).
    static std::vector<Row> Rows(std::shared_ptr<const JsonValue> tree);
    // The same rows grouped in parts on the worker pool; `done` gets them on the pool thread
    // that finishes last. Nothing comes once `stop` is requested.
    static void RowsOnPool(std::shared_ptr<const JsonValue> tree, std::stop_token stop,
                           std::function<void(std::vector<Row>)> done);

    // "Артикул: …", "Штрихкод: …" (values joined by "; "), else the file name or the name.
    static std::string Identity(const JsonValue& object, bool isPlacement);
    static std::string FileTitle(const JsonValue& object, bool isPlacement);
    // Not blank, and no unfilled "{…}" placeholder.
    static bool Valid(std::string_view text);

    // "A3" to "A6" within 0.6 mm either way round, else "Пользовательский лист".
    static std::string PaperName(double width, double height);
    static std::string PaperName(const JsonValue& sheet);

    // The texts of the panels.
    struct Texts {
        std::string Sources;   // the number of sources
        std::string Required;  // "Требуется этикеток: N"
        std::string Placed;    // placements over all sheets
        std::string Position;  // "Лист i из n"
        std::string Format;    // "A4 · 210 × 297 мм"
        std::string Cell;      // "Ячейка: 58 × 40 мм"
        std::string Grid;      // "Сетка 3 × 7"
        std::string Count;     // "Листов всего: n"
    };
    static Texts Of(const JsonValue& tree, int32_t activeIndex, const JsonValue& sheet,
                    int64_t sources, int64_t required);
    // A length in millimetres with at most three decimals, a decimal comma.
    static std::string Millimetres(double value);
};

}  // namespace daduz
