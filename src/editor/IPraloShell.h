#pragma once

#include <exception>

#include "core/json/Json.h"

namespace daduz {

// What the editor engine and the canvas ask of the main window.
class IPraloShell {
  public:
    virtual ~IPraloShell() = default;
    // Shows the error's message in the status area and records it.
    virtual void Error(const std::exception_ptr& error) = 0;
    // The fitting of text frames after an edit, on the new tree with the tree before; its
    // changes belong to the same undo step.
    virtual void FitTextFrames(JsonValue& tree, const JsonValue& before) = 0;
};

}  // namespace daduz
