#pragma once

#include <optional>
#include <string>

#include "core/base/Task.h"
#include "output/ExportChoice.h"

namespace daduz {

class UiBuilder;
class UiWindow;

// The window "export-choice" on Qt: the format and resolution rows, each a button that
// opens its pick menu, over "Отмена" and "Продолжить". Enter continues, Escape and closing
// answer none; a pick still open when the window closed changes nothing.
class ExportChoiceWindow {
  public:
    static Task<std::optional<ExportChoice::Result>> Show(UiBuilder& builder, UiWindow& owner,
                                                          std::string title, ExportChoice choice);
};

}  // namespace daduz
