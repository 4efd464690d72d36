#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// The left column's three blocks (the data block, the variables block and the layers
// section): their keys, the saved order a column takes back, the gap above a header and
// what the title band does.
class LeftBlocks {
  public:
    static constexpr const char* kData = "left.integrations";
    static constexpr const char* kVariables = "left.variables";
    static constexpr const char* kLayers = "left.layers";
    static constexpr int kHeaderGap = 10;

    // The key of a block by what it is: the data block, the variables block, anything else
    // is the layers section.
    static std::string Key(bool data, bool variables);

    // The order to restore, or none when the saved list does not fit the column: not an
    // array, another count, or another set of keys (a non-string item counts as "").
    static std::optional<std::vector<std::string>> Restore(const JsonValue* saved,
                                                           const std::vector<std::string>& current);

    struct Block {
        std::string Key;
        bool Expanded = true;
        // Children besides the header.
        bool HasRows = false;
    };
    // The top margin of the header of the block at `index`: 10 under an expanded data or
    // variables block that shows rows, else 0.
    static int HeaderTop(const std::vector<Block>& column, size_t index);
    // What a click on the title band makes every block: open when all three are folded,
    // else folded.
    static bool TitleBandOpens(bool data, bool variables, bool layers) {
        return !data && !variables && !layers;
    }
};

}  // namespace daduz
