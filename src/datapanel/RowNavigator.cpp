/*
 * Keeps a preview row inside its table, steps it round the ends and words it for display; rows
 * count from 0 except in the text.
 */
#include "datapanel/RowNavigator.h"

#include <algorithm>

namespace daduz {

int32_t RowNavigator::CurrentRow(std::optional<int32_t> stored, size_t rows) {
    // Without this return the upper bound below would be -1, under the lower one, which std::clamp
    // does not allow.
    if (rows == 0)
        return 0;
    return std::clamp<int64_t>(stored.value_or(0), 0, static_cast<int64_t>(rows) - 1);
}

int32_t RowNavigator::CurrentRow(const PreviewRowMap& stored, std::string_view labelId,
                                 size_t rows) {
    const auto found = stored.find(labelId);
    return CurrentRow(found == stored.end() ? std::nullopt : std::optional<int32_t>(found->second),
                      rows);
}

int32_t RowNavigator::Step(int32_t current, int step, size_t rows) {
    if (rows == 0)
        return current;
    const int64_t count = static_cast<int64_t>(rows);
    const int64_t at = std::clamp<int64_t>(current, 0, count - 1);
    // Adding count lifts a negative remainder: from row 0 of 3, step -1 gives -1, then 2.
    return static_cast<int32_t>(((at + step) % count + count) % count);
}

std::string RowNavigator::Text(int32_t row, size_t rows) {
    if (rows == 0)
        return kEmpty;
    return "Строка " + std::to_string(row + 1) + " из " + std::to_string(rows);
}

}  // namespace daduz
