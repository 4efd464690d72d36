#pragma once

#include <functional>
#include <string>

#include "ui/model/windows/DialogWindow.h"
#include "ui/qt/base/QtWindow.h"

namespace daduz {

// A standard dialog on Qt: a top-level window (never a QDialog) awaited through its close.
// Escape closes it with no result; its message text lives in the body the host built, and
// a new text rewrites that body and fits the window again.
class QtDialogWindow final : public QtWindow, public DialogWindow {
  public:
    QtDialogWindow();

    std::string TypeName() const override { return "QtDialogWindow"; }
    std::string MessageText() const override { return DialogWindow::MessageText(); }
    void SetMessageText(std::string text) override;

    // Set by the host once the body exists: shows a new message text.
    void SetTextShown(std::function<void(const std::string&)> shown) {
        shown_ = std::move(shown);
    }

  private:
    std::function<void(const std::string&)> shown_;
};

}  // namespace daduz
