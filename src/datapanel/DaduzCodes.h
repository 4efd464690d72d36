#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codes/HonestFile.h"
#include "codes/HonestProduct.h"
#include "core/culture/PrintMoment.h"
#include "core/json/Json.h"

namespace daduz {

// The marking codes of a label: the products whose codes it uses, the elements that print
// a product's codes, and the figures of its "Честный знак" row in the data panel.
class DaduzCodes {
  public:
    static constexpr const char* kTitle = "Честный знак";
    static constexpr const char* kCaption = "Код маркировки";
    static constexpr const char* kRefresh = "Обновить коды из файлов";
    static constexpr const char* kTip = "Подробности — справа, в «Свойствах»";
    static constexpr const char* kByRow = "codes.byrow";
    static constexpr const char* kNoSample = "—";

    struct Row {
        std::string Gtin;
        std::string Name;
        int64_t Free = 0;
        int64_t Loaded = 0;
        bool operator==(const Row&) const = default;
    };
    // The GTINs of the label's code files (file by file, each file's in key order), then
    // the non-empty GTINs of its marking-code fields, each once; named and counted by the
    // store's first product of that GTIN (its GTIN, 0 and 0 without one; the GTIN in place
    // of the store's "no name").
    static std::vector<Row> Rows(const JsonValue& label, const std::vector<HonestFile>& files,
                                 const std::vector<HonestProduct>& products);
    // "GTIN:free:name" of every row, joined by ",".
    static std::string KeyText(const std::vector<Row>& rows);

    // The elements whose text or barcode value holds a token of a marking-code field of
    // that GTIN, in element order.
    static std::vector<std::string> ObjectsUsingCodes(const JsonValue& label,
                                                      const std::string& gtin);
    // Whether the label has a marking-code field.
    static bool HasCodeField(const JsonValue& label);
    // Whether some code file of the label can be loaded again from its source.
    static bool HonestRefreshable(const std::vector<HonestFile>& files);

    // The card's lines: "Обновлено" + U+00A0 + the latest load stamp (files with a load time
    // other than the earlier codes' entry), then "Свободно N из M" over the files' distinct
    // codes (free, total: CodeStoreView::Distinct).
    static std::vector<std::string> CardLines(const std::vector<HonestFile>& files,
                                              std::pair<int64_t, int64_t> codes);
    // The load moment in this computer's local time; none for a file without one.
    static std::optional<PrintMoment> LoadedAt(const HonestFile& file);

    // The GTIN the "Код маркировки" row shows: the preview row's (a table with a GTIN
    // column and rows), else the first marking-code field's, else the first non-empty
    // row's, else the first row's; none when nothing gives one.
    static std::optional<std::string> RowGtinFor(const JsonValue& label,
                                                 const std::optional<std::string>& tableGtin,
                                                 const std::vector<Row>& rows);
    // How many elements print codes of the label's marking-code fields' GTINs, summed over
    // the fields.
    static int64_t UseCount(const JsonValue& label);
};

}  // namespace daduz
