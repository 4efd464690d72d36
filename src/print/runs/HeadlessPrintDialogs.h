#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "print/runs/PrintDialogs.h"

namespace daduz {

// Keeps every dialog instead of showing it and answers choices from a script: for tests
// and for runs without a window. A quiet flow's dialogs are not kept.
class HeadlessPrintDialogs final : public PrintDialogs {
  public:
    struct Shown {
        Owner OwnerWindow = nullptr;
        std::string Id;  // empty for a message
        std::string Title;
        std::string Text;
        std::vector<std::string> Buttons;  // "key caption" for choices, the caption for messages

        bool operator==(const Shown&) const = default;
    };

    Task<void> Message(FlowContext flow, Owner owner, std::string text,
                       std::optional<std::string> title, std::string closeCaption) override;
    Task<std::string> Choice(FlowContext flow, Owner owner, std::string id, std::string title,
                             std::string text, Choices choices) override;
    // Kept as a choice of "confirm" and "cancel"; answered from the same script.
    Task<bool> Confirm(FlowContext flow, Owner owner, std::string id, std::string text,
                       std::string confirmCaption) override;
    bool Visible(Owner owner) override;
    // Kept as a dialog with the id and the last status as its text; closes at once when
    // SetCloseProgress asked for it.
    std::unique_ptr<Progress> ShowProgress(Owner owner, std::string id, std::string title,
                                           std::string status,
                                           std::function<void()> cancel) override;
    // Counted; kept as a dialog of id "printers".
    void OpenPrinters(Owner owner) override;

    // The next progress window is closed by the user after `statuses` status texts.
    void CloseProgressAfter(int statuses);
    // Every status text the progress windows were given, in order.
    std::vector<std::string> ProgressTexts() const;
    // The next choices (and confirmations) answer these keys in turn; past them, "cancel".
    void Answer(std::vector<std::string> keys);
    void SetVisible(bool visible);
    std::vector<Shown> Dialogs() const;

  private:
    mutable std::mutex lock_;
    std::vector<Shown> shown_;
    std::deque<std::string> answers_;
    bool visible_ = true;
    int closeAfter_ = -1;
    std::vector<std::string> progressTexts_;
};

}  // namespace daduz
