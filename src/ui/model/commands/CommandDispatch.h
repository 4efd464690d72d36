#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "core/base/Task.h"

namespace daduz {

class UiContext;
class UiWindow;

// Runs commands once at a time per id and turns what their actions raise into the result
// codes: 0 ran, 1 refused, 2 cancelled, 3 failed (shown once).
class CommandDispatch {
  public:
    enum Result : int { kRan = 0, kRefused = 1, kCancelled = 2, kFailed = 3 };

    using Can = std::function<bool()>;
    using Run = std::function<Task<void>()>;

    // Failures are shown with the standard failure dialog over `window` in `context`.
    explicit CommandDispatch(UiContext* context = nullptr) : context_(context) {}
    ~CommandDispatch() { *alive_ = false; }
    CommandDispatch(const CommandDispatch&) = delete;
    CommandDispatch& operator=(const CommandDispatch&) = delete;

    Task<int> Dispatch(std::string id, UiWindow* window, std::string source, Can can,
                       bool repeat, Run run);

    bool Running(const std::string& id) const { return running_->count(id) != 0; }
    uint64_t Serial() const { return serial_; }
    // The owner's figures for the trace: session and selected objects.
    std::function<std::pair<int64_t, int64_t>()> Context;

  private:
    Task<void> ShowFailure(std::string id, std::string source, UiWindow* window,
                           std::exception_ptr failure);

    UiContext* context_;
    // A command may still be finishing when the window that owns the dispatcher goes away.
    std::shared_ptr<std::set<std::string>> running_ = std::make_shared<std::set<std::string>>();
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    uint64_t serial_ = 0;
};

}  // namespace daduz
