#pragma once

#include "ui/qt/base/QtWindow.h"

namespace daduz {

// The appearance editor is a tool of the developer build; this build refuses to make it.
class InterfaceAppearanceWindow final : public QtWindow {
  public:
    static constexpr const char* kDeveloperOnly =
        "Редактор оформления есть только в версии разработчика";
    // std::logic_error kDeveloperOnly, always.
    InterfaceAppearanceWindow();
};

}  // namespace daduz
