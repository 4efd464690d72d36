#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "core/json/Json.h"

namespace daduz {

class UiBuilder;
class UiWindow;

// The dialog "Сохранить как шаблон" ("ready-save"): the name, the category ("Мои шаблоны"
// or an own one), what is kept, and the banner naming the own template a same name
// replaces. Its answer is the typed name and the chosen category; what is stored is the
// caller's.
class ReadySaveDialog {
  public:
    static constexpr const char* kId = "ready-save";
    static constexpr const char* kTitle = "Сохранить как шаблон";

    struct Answer {
        std::string Name;
        std::string Category = "mine";
    };

    // None when cancelled, closed or answered with a blank name.
    static Task<std::optional<Answer>> Ask(UiBuilder& builder, UiWindow& owner,
                                           std::string initialName, std::vector<JsonValue> own,
                                           std::vector<JsonValue> categories,
                                           std::optional<std::string> defaultTarget);
};

}  // namespace daduz
