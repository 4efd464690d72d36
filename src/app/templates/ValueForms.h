#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "core/json/Json.h"
#include "templates/ValueFormRules.h"

namespace daduz {

class UiBuilder;
class UiWindow;

// A modal form over `owner` that edits a small set of named values: texts, numbers, whole
// numbers, switches and a few fixed choices. The given values are never changed; the form
// gives the values read back when applied, none when cancelled or closed. Values with
// "widthMM" or "pageWidthMM" get a wide form with a live preview of the label or sheet;
// forms whose id begins with "template-" save with "Сохранить", Ctrl+S, and ask before
// unsaved changes are lost. Millimetre fields show `unit` (`scale` mm each).
class ValueForms {
  public:
    using Field = ValueFormRules::Field;

    static Task<std::optional<JsonValue>> Edit(UiBuilder& ui, UiWindow& owner, std::string id,
                                               std::string title, JsonValue values,
                                               std::vector<Field> fields,
                                               ValueFormRules::Validate validate,
                                               std::optional<std::string> unit, double scale);
};

}  // namespace daduz
