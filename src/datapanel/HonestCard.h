#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "codes/HonestFile.h"
#include "codes/HonestProduct.h"

namespace daduz {

class TableData;

// The lines of the marking-code card of the properties panel: per code file of the label
// its free codes and load date, and the products that ran out while the file still has
// codes of others. The card only reads the code store.
class HonestCard {
  public:
    static constexpr const char* kId = "editor.left.data.honest.card";
    static constexpr const char* kAddId = "editor.left.data.honest.card.add";
    static constexpr const char* kTitle = "Коды маркировки";
    static constexpr const char* kSubtitle = "«Честный знак» · файлы с кодами этой этикетки";
    static constexpr const char* kAdd = "＋ Добавить файл с кодами";
    static constexpr const char* kRanOut = "закончились";

    // (GTIN, free, total) per GTIN of one file.
    using Counts = std::vector<std::tuple<std::string, int32_t, int32_t>>;

    struct Line {
        enum class Kind { File, Organisation, Product };
        Kind What = Kind::File;
        std::string Text;
        // Right-aligned: "свободно F из T" or "закончились"; empty for an organisation.
        std::string Right;
        bool Warn = false;
        bool operator==(const Line&) const = default;
    };

    // `counts` by file id; a file without an entry counts 0 of 0.
    static std::vector<Line> Lines(const std::vector<HonestFile>& files,
                                   const std::map<std::string, Counts>& counts,
                                   const std::vector<HonestProduct>& products,
                                   const std::map<std::string, std::string>& articles);
    // The article of each GTIN: the first row's of that GTIN, from the first column named
    // "артикул", "article" or "sku" (trimmed, any letter case).
    static std::map<std::string, std::string> Articles(const TableData& table);
    // What the status line shows after a code-file report: the text; for an empty text
    // nothing ("") while the line still shows the previous report, else none (the line
    // keeps what it shows).
    static std::optional<std::string> StatusAfterReport(const std::string& shown,
                                                        const std::string& previous,
                                                        const std::string& text);
    // The index of that column; -1 for none.
    static int32_t ArticleColumn(const std::vector<std::string>& columns);
};

}  // namespace daduz
