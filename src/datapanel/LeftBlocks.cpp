/*
 * Names the left column's blocks, checks a saved order of them and computes header gaps, all from
 * the arguments alone.
 */
#include "datapanel/LeftBlocks.h"

#include <algorithm>

namespace daduz {

std::string LeftBlocks::Key(bool data, bool variables) {
    return data ? kData : variables ? kVariables : kLayers;
}

std::optional<std::vector<std::string>> LeftBlocks::Restore(
    const JsonValue* saved, const std::vector<std::string>& current) {
    if (!saved || !saved->IsArray() || saved->Size() != current.size())
        return std::nullopt;
    std::vector<std::string> keys;
    for (const JsonValue& item : saved->Items())
        keys.push_back(item.IsString() ? item.AsString() : std::string());
    // Sorted copies are compared so that order does not matter, while keys still holds the saved
    // order to return: saved c, a, b fits current a, b, c.
    std::vector<std::string> a = keys, b = current;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    // A repeated key would leave a block out: the lists must name each block once.
    if (a != b || std::adjacent_find(a.begin(), a.end()) != a.end())
        return std::nullopt;
    return keys;
}

int LeftBlocks::HeaderTop(const std::vector<Block>& column, size_t index) {
    // The first block has none above it, and index - 1 would wrap at 0.
    if (index == 0 || index >= column.size())
        return 0;
    const Block& above = column[index - 1];
    const bool block = above.Key == kData || above.Key == kVariables;
    return block && above.Expanded && above.HasRows ? kHeaderGap : 0;
}

}  // namespace daduz
