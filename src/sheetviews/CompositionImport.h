#pragma once

#include <string>
#include <vector>

#include "core/json/Json.h"
#include "sheets/CompositionSchema.h"

namespace daduz {

// Reading composition files chosen for import: every file read and validated before
// anything is merged, each failure a problem line "<file name>: <reason>".
class CompositionImport {
  public:
    static constexpr size_t kLimit = 67'108'864;

    struct Read {
        std::vector<JsonValue> Decoded;
        std::vector<std::string> Problems;
    };
    static Read Files(const std::vector<std::string>& paths, const LabelValidator& validator);

    // The question when some files failed and others are good.
    static std::string Question(size_t decoded);
    static constexpr std::string_view kAllFailed =
        "Не удалось импортировать раскладку.\nПричина указана рядом с именем файла. Выберите "
        "исправный файл и повторите импорт.";
};

}  // namespace daduz
