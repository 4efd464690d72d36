#pragma once

#include <stop_token>
#include <string>

#include "core/json/Json.h"
#include "data/TableData.h"

namespace daduz {

// The data file of an automatic print as a table: CSV through the table reader, the first
// sheet of an XLSX book, or JSON rows (an array of objects, or an object whose "rows" is
// one). Every refusal of its own is an InvalidDataError with the Russian text the result
// shows.
class AutoData {
  public:
    static constexpr int64_t kMaxJsonBytes = 67'108'864;
    static constexpr int32_t kMaxRows = 100'000;
    static constexpr int64_t kMaxCells = 1'000'000;

    static constexpr const char* kTooLarge = "Файл данных больше 64 МБ";
    static constexpr const char* kNoList =
        "В JSON нужен список строк: [ {…}, {…} ] или {\"rows\": [ … ]}";
    static constexpr const char* kNotObject = "В JSON каждая строка должна быть объектом.";
    static constexpr const char* kTooBig =
        "Не удалось прочитать таблицу. Проверьте её структуру и размер: до 100 000 строк данных "
        "и до 1 000 000 ячеек. Если данных больше, разделите таблицу на файлы.";
    static constexpr const char* kKind = "Файл данных должен быть CSV, JSON или XLSX";

    static TableData Read(const std::string& path, std::stop_token stop = {});
    // The text of one JSON member as a cell: "" for a missing or null member, a string as
    // it is, any other value as its compact JSON.
    static std::string Cell(const JsonValue* value);
    // JSON bytes already read, as a table.
    static TableData FromJson(std::string_view bytes);
};

}  // namespace daduz
