#pragma once

#include <functional>

#include "print/runs/PrintDialogs.h"

namespace daduz {

class UiContext;
class UiWindow;

// Printing's dialogs as the program's own standard dialogs over a window. The owner given
// with each call is the UiWindow the dialog is modal over.
class WindowPrintDialogs final : public PrintDialogs {
  public:
    explicit WindowPrintDialogs(UiContext& context) : context_(context) {}

    Task<void> Message(FlowContext flow, Owner owner, std::string text,
                       std::optional<std::string> title, std::string closeCaption) override;
    Task<std::string> Choice(FlowContext flow, Owner owner, std::string id, std::string title,
                             std::string text, Choices choices) override;
    Task<bool> Confirm(FlowContext flow, Owner owner, std::string id, std::string text,
                       std::string confirmCaption) override;
    bool Visible(Owner owner) override;
    // The window "print-preparation"-style progress dialog of the standard dialogs, 460 × 220.
    std::unique_ptr<Progress> ShowProgress(Owner owner, std::string id, std::string title,
                                           std::string status,
                                           std::function<void()> cancel) override;
    // Brings the visible "printers" window forward, else opens one through the opener.
    void OpenPrinters(Owner owner) override;
    void SetPrintersOpener(std::function<void(Owner)> opener) { opener_ = std::move(opener); }

  private:
    UiContext& context_;
    std::function<void(Owner)> opener_;
};

}  // namespace daduz
