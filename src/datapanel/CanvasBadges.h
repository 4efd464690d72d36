#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "datapanel/DaduzCodes.h"

namespace daduz {

class TableData;

// The tags the canvas draws on the elements that show data: which source fills each one
// and whether that source can give it a value.
class CanvasBadges {
  public:
    struct Badge {
        std::string Icon;  // "variable", "source-honest" or the source's icon
        std::string Text;
        bool Problem = false;
        bool operator==(const Badge&) const = default;
    };
    using Map = std::map<std::string, Badge, std::less<>>;

    // `sourceIcon` is the main source's icon, none without a main source; `table` its
    // joined table, null when it cannot be read. The first column or marking-code field an
    // element shows names its badge; without one, the other variables it shows.
    static Map For(const JsonValue* label, const std::optional<std::string>& sourceIcon,
                   const TableData* table, const std::vector<DaduzCodes::Row>& codes);
};

// The free marking codes a label can still print of a product, over the store's counts.
class FreeCodeCounts {
  public:
    // Free codes of a product for one "remark" setting; may throw when the store cannot
    // be read.
    using Count = std::function<int64_t(const std::string& gtin, bool remark)>;
    // 0 for an empty GTIN and when the store cannot be read.
    static int64_t FreeCodes(const std::string& gtin, bool remark, const Count& count);
    // The smallest count over the distinct "remark" settings of the label's marking-code
    // fields; 0 without a marking-code field.
    static int64_t RowFreeCodes(const JsonValue& label, const std::string& gtin, const Count& count);
};

}  // namespace daduz
