#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// The preview row of each label id; absent is row 0. Kept for the process only.
using PreviewRowMap = std::map<std::string, int32_t, std::less<>>;

// The row of the table the label is previewed with, and the status line's steps through
// the rows.
class RowNavigator {
  public:
    static constexpr const char* kPrevious = "Предыдущая строка";
    static constexpr const char* kNext = "Следующая строка";
    static constexpr const char* kEmpty = "Таблица пуста";

    // The stored row (0 when none) held within the table; 0 for an empty table.
    static int32_t CurrentRow(std::optional<int32_t> stored, size_t rows);
    // The same for the label's stored row.
    static int32_t CurrentRow(const PreviewRowMap& stored, std::string_view labelId, size_t rows);
    // One step from `current`, wrapping past either end; `current` for an empty table.
    static int32_t Step(int32_t current, int step, size_t rows);
    // "Строка 2 из 3", or "Таблица пуста".
    static std::string Text(int32_t row, size_t rows);
};

}  // namespace daduz
