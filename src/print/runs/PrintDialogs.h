#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Task.h"

namespace daduz {

// The dialogs printing opens over a window: what the interface layer offers it, narrowed
// to what printing asks. The window layer implements it over its own dialogs; tests and
// unattended runs use HeadlessPrintDialogs. Every call is made on the interface thread.
class PrintDialogs {
  public:
    using Choices = std::vector<std::pair<std::string, std::string>>;  // key, caption
    // The window a dialog is modal over, as the window layer knows it; none for the
    // application as a whole.
    using Owner = void*;

    virtual ~PrintDialogs() = default;

    // A message with one close button (the default title when none is given); ends when it
    // is closed.
    virtual Task<void> Message(FlowContext flow, Owner owner, std::string text,
                               std::optional<std::string> title, std::string closeCaption) = 0;
    // One button per choice; the chosen key, or "cancel" when closed without a choice.
    virtual Task<std::string> Choice(FlowContext flow, Owner owner, std::string id,
                                     std::string title, std::string text, Choices choices) = 0;
    // A question with a confirming button and a cancelling one; true when confirmed.
    virtual Task<bool> Confirm(FlowContext flow, Owner owner, std::string id, std::string text,
                               std::string confirmCaption) = 0;
    // Whether the owner window is still shown.
    virtual bool Visible(Owner owner) = 0;

    // A progress window over its owner, shown without waiting for it. Its status text
    // carries the counter its bar reads ("3 из 12"). Closing it by any means other than
    // Close calls `cancel`.
    class Progress {
      public:
        virtual ~Progress() = default;
        virtual void Status(std::string text) = 0;
        virtual void Close() = 0;
    };
    virtual std::unique_ptr<Progress> ShowProgress(Owner owner, std::string id, std::string title,
                                                   std::string status,
                                                   std::function<void()> cancel) = 0;
    // The printers window over the owner, or the one already open brought forward.
    virtual void OpenPrinters(Owner owner) = 0;
};

}  // namespace daduz
