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

    // The next choices (and confirmations) answer these keys in turn; past them, "cancel".
    void Answer(std::vector<std::string> keys);
    void SetVisible(bool visible);
    std::vector<Shown> Dialogs() const;

  private:
    mutable std::mutex lock_;
    std::vector<Shown> shown_;
    std::deque<std::string> answers_;
    bool visible_ = true;
};

}  // namespace daduz
