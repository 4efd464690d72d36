/*
 * Turns print-run questions into modal windows and tracks the progress window through a state
 * shared by two holders. Messages, choices and confirmations pass straight to the standard
 * dialogs. For progress, the caller gets a handle while a started watch waits for the window to
 * close; two flags in the shared state tell a close by the program from one by the user, and only
 * the latter cancels the work.
 */
#include "app/printers/WindowPrintDialogs.h"

#include "ui/model/windows/DialogWindow.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/UiContext.h"
#include "ui/model/windows/UiWindow.h"

namespace daduz {

Task<void> WindowPrintDialogs::Message(FlowContext flow, Owner owner, std::string text,
                                       std::optional<std::string> title, std::string closeCaption) {
    // The cast is unchecked and its result dereferenced, so the owner must be a live, non-null
    // UiWindow.
    return Dialogs::Message(flow, context_, *static_cast<UiWindow*>(owner), std::move(text),
                            std::move(title), std::move(closeCaption));
}

Task<std::string> WindowPrintDialogs::Choice(FlowContext flow, Owner owner, std::string id,
                                             std::string title, std::string text, Choices choices) {
    return Dialogs::Choice(flow, context_, *static_cast<UiWindow*>(owner), std::move(id),
                           std::move(title), std::move(text), std::move(choices));
}

Task<bool> WindowPrintDialogs::Confirm(FlowContext flow, Owner owner, std::string id, std::string text,
                                       std::string confirmCaption) {
    return Dialogs::Confirm(flow, context_, *static_cast<UiWindow*>(owner), std::move(id), std::move(text),
                            std::move(confirmCaption), false, std::nullopt);
}

namespace {

// The window and what ends it; kept by the watch until the window has closed.
struct ProgressState {
    std::unique_ptr<DialogWindow> Window;
    std::function<void()> Cancel;
    bool Closing = false;
    bool Closed = false;
};

// Waits for the window to close: closed by the user, it cancels the work.
Task<void> WatchProgress(std::shared_ptr<ProgressState> state, UiWindow* owner) {
    Task<bool> shown = Dialogs::Open<bool>(FlowContext(), *state->Window, *owner);
    co_await std::move(shown);
    // Set before the cancel callback runs, so a Status or Close it triggers leaves the closed
    // window alone.
    state->Closed = true;
    if (!state->Closing && state->Cancel) {
        state->Cancel();
    }
}

class WindowProgress final : public PrintDialogs::Progress {
  public:
    explicit WindowProgress(std::shared_ptr<ProgressState> state) : state_(std::move(state)) {}
    // Dropping the handle closes the window without cancelling the work; after an explicit Close
    // this does nothing.
    ~WindowProgress() override { Close(); }
    void Status(std::string text) override {
        if (!state_->Closing && !state_->Closed) {
            state_->Window->SetMessageText(std::move(text));
        }
    }
    void Close() override {
        if (!state_->Closing && !state_->Closed) {
            // Must precede the window's close: the watch may resume as the window closes, and with
            // the flag still false it would cancel finished work.
            state_->Closing = true;
            state_->Window->Close();
        }
    }

  private:
    std::shared_ptr<ProgressState> state_;
};

}  // namespace

std::unique_ptr<PrintDialogs::Progress> WindowPrintDialogs::ShowProgress(
    Owner owner, std::string id, std::string title, std::string status,
    std::function<void()> cancel) {
    auto* over = static_cast<UiWindow*>(owner);
    auto state = std::make_shared<ProgressState>();
    // Copies id and title, which are moved from only in the Progress call below.
    state->Window = Dialogs::Create(context_, id, title, true, 460, 220);
    state->Cancel = cancel;
    Dialogs::Progress(FlowContext(), context_, *over, *state->Window, std::move(id),
                      std::move(title), std::move(status), std::move(cancel));
    // Started once the window has its content; the watch's own share of the state keeps the window
    // alive if the handle goes first.
    Start(WatchProgress(state, over));
    return std::make_unique<WindowProgress>(state);
}

void WindowPrintDialogs::OpenPrinters(Owner owner) {
    for (UiWindow* window : context_.OpenWindows()) {
        // A hidden window with this tag does not count, so the opener runs; with no opener set,
        // nothing happens.
        if (window->Tag() == "printers" && window->Visible()) {
            window->Activate();
            return;
        }
    }
    if (opener_) {
        opener_(owner);
    }
}

bool WindowPrintDialogs::Visible(Owner owner) {
    // A run's printer watch keeps its owner's address past the owner's close.
    const auto* window = static_cast<const UiWindow*>(owner);
    // Exists goes first so that a stale address is never dereferenced here; a closed owner counts
    // as not visible.
    return UiWindow::Exists(window) && window->Visible();
}

}  // namespace daduz
