#pragma once

#include <optional>
#include <string>
#include <vector>

namespace daduz {

// One message window: a text, an optional second text, one button.
struct MessageRequest {
    // The window that owns it; none for the application as a whole.
    const void* Owner = nullptr;
    std::string Text;
    std::optional<std::string> Second;
    std::string Button = "Понятно";

    bool operator==(const MessageRequest&) const = default;
};

// Shows message windows without waiting for them: the toolkit layer posts each to the
// interface thread and opens it there (shown only while its owner is still visible).
class MessageDialogs {
  public:
    virtual ~MessageDialogs() = default;
    virtual void Show(MessageRequest request) = 0;
};

// Keeps the messages instead of showing them: for tests and unattended runs.
class HeadlessDialogs final : public MessageDialogs {
  public:
    void Show(MessageRequest request) override { shown_.push_back(std::move(request)); }
    const std::vector<MessageRequest>& Shown() const { return shown_; }

  private:
    std::vector<MessageRequest> shown_;
};

}  // namespace daduz
