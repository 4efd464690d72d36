#pragma once

#include <string>

#include "ui/model/windows/UiWindow.h"

namespace daduz {

// A dialog window of the frame: a window whose message label (when it has one) can be read
// and rewritten; the open body splits and fits itself again on a new text.
class DialogWindow : public virtual UiWindow {
  public:
    virtual std::string MessageText() const { return messageText_; }
    virtual void SetMessageText(std::string text) { messageText_ = std::move(text); }

    // A quiet flow already kept this dialog's texts; opening it then only closes it.
    bool QuietlyHandled() const { return quietlyHandled_; }
    void MarkQuietlyHandled() { quietlyHandled_ = true; }

  private:
    std::string messageText_;
    bool quietlyHandled_ = false;
};

}  // namespace daduz
