#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"
#include "core/storage/PrivateValueFile.h"
#include "data/TableData.h"

namespace daduz {

// The columns of each data set that the user keeps out of a label's fields:
// "table-columns.json" in the profile folder ({"version": 1, "hidden": {id: [names]}}),
// loaded once and then kept; an unusable file reads as no hidden columns and is not written
// over. Also the arithmetic of the table view that shows and toggles them.
class HiddenColumns {
  public:
    using Message = std::function<void(const std::string&)>;

    static constexpr int32_t kLimit = 1024 * 1024;
    static const char kUnknownVersion[];
    static const char kNotSaved[];
    static const char kLastColumn[];

    // `resetCaches` runs after every change: the label's table, its fields and everything
    // drawn from them are worked out again with the new columns.
    HiddenColumns(std::string profileFolder, Message showDataMessage,
                  std::function<void()> resetCaches);

    static void Validate(const JsonValue& document);

    std::vector<std::string> Hidden(std::string_view id);
    void SetHidden(const std::string& id, const std::vector<std::string>& names);
    // The table's columns less the hidden ones, each name once; all of them when that
    // leaves none.
    static std::vector<std::string> Visible(const std::vector<std::string>& hidden,
                                            const TableData& table);
    // The table's columns the label uses: all of them when none or every one is hidden.
    std::vector<std::string> VisibleColumns(const JsonValue& record, const TableData& table);

    // "Строк: N · в полях этикетки столбцов: shown из all".
    static std::string StatusText(const TableData& table, const std::set<std::string>& hidden);
    // Column widths of a table view: name length × 8.5 + 70 against the longest cell of the
    // first 200 rows × 8.2 + 60, kept within 110 to 320; lengths count characters.
    static std::vector<double> Widths(const TableData& table);
    // The toggle of a column in the table view: the new hidden set, or none with the message
    // shown when the last shown column would go.
    static std::optional<std::set<std::string>> Toggle(const TableData& table,
                                                       std::set<std::string> hidden,
                                                       const std::string& column,
                                                       const Message& showMessage);

  private:
    void Load();

    std::string path_;
    Message showDataMessage_;
    std::function<void()> resetCaches_;
    std::unique_ptr<PrivateValueFile> file_;
    std::optional<JsonValue> document_;
};

}  // namespace daduz
