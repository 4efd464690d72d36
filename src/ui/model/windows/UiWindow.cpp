/*
 * Keeps a window's plain state and turns its first showing and its closing into handler calls.
 * Show leads to NotifyOpened and Close to NotifyClosed; both walk one handler list by token,
 * behind the opened_ and closed_ flags that let each event run once. Construction and destruction
 * also keep a process-wide set of living windows, which Exists reads under its lock.
 */
#include "ui/model/windows/UiWindow.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace daduz {

namespace {
UiWindow::OpenedHandler& ClassOpened() {
    static UiWindow::OpenedHandler handler;
    return handler;
}
}  // namespace

namespace {
struct Existing {
    std::mutex Lock;
    std::unordered_set<const UiWindow*> Windows;
};
Existing& Windows() {
    static Existing* existing = new Existing;  // outlives every static window
    return *existing;
}
}  // namespace

UiWindow::UiWindow() {
    Existing& e = Windows();
    const std::lock_guard lock(e.Lock);
    e.Windows.insert(this);
}

bool UiWindow::Exists(const UiWindow* window) {
    Existing& e = Windows();
    const std::lock_guard lock(e.Lock);
    return window != nullptr && e.Windows.count(window) > 0;
}

UiWindow::~UiWindow() {
    {
        // The lock is released before forget runs, so that callback may call Exists without
        // deadlocking, and it already gets false for this window.
        Existing& e = Windows();
        const std::lock_guard lock(e.Lock);
        e.Windows.erase(this);
    }
    // Taken out first: forgetting clears the slot it runs from.
    std::function<void(UiWindow*)> forget = std::move(forget_);
    if (forget)
        forget(this);
}

void UiWindow::Activate() {
    ++activations_;
    active_ = true;
}

void UiWindow::Show() {
    if (closed_ || visible_)
        return;
    // Set before the handlers run so they see a visible window; a handler that throws has it
    // undone below.
    visible_ = true;
    if (opened_)
        return;
    try {
        NotifyOpened();
    } catch (...) {
        visible_ = false;
        throw;
    }
}

void UiWindow::Close(std::any value) {
    // A second close does nothing, so closed handlers see only the first value.
    if (closed_)
        return;
    visible_ = false;
    active_ = false;
    NotifyClosed(value);
}

void UiWindow::Move(int32_t x, int32_t y) {
    x_ = x;
    y_ = y;
}

// An automatic (NaN) or infinite side counts as 0: NaN by 300 gives 0 by 300.
UiSize UiWindow::ClientSize() const {
    const double w = Width();
    const double h = Height();
    return {std::isfinite(w) ? w : 0, std::isfinite(h) ? h : 0};
}

int32_t UiWindow::BeginGroup(UiWindow& owner) {
    if (groupAnswer_ == 1)
        groupOwner_ = &owner;
    return groupAnswer_;
}

int32_t UiWindow::OnOpened(OpenedHandler handler) {
    // Both kinds of handler share one token sequence, so RemoveHandler needs nothing but the
    // token.
    handlers_.push_back({nextToken_, std::move(handler), {}});
    return nextToken_++;
}

int32_t UiWindow::OnClosed(ClosedHandler handler) {
    handlers_.push_back({nextToken_, {}, std::move(handler)});
    return nextToken_++;
}

void UiWindow::RemoveHandler(int32_t token) {
    std::erase_if(handlers_, [token](const Handler& h) { return h.token == token; });
}

void UiWindow::NotifyOpened() {
    if (opened_)
        return;
    // Set before any handler runs, so a handler that reports the opening again returns at once.
    opened_ = true;
    if (ClassOpened())
        ClassOpened()(*this);
    // A handler may add or remove handlers: walk the tokens as they were, skipping the
    // ones removed meanwhile.
    std::vector<int32_t> tokens;
    for (const Handler& h : handlers_) {
        if (h.opened)
            tokens.push_back(h.token);
    }
    for (int32_t token : tokens) {
        auto it = std::find_if(handlers_.begin(), handlers_.end(),
                               [token](const Handler& h) { return h.token == token; });
        if (it == handlers_.end())
            continue;
        // Runs a copy, because a handler that removes itself destroys the stored one while it is
        // still executing.
        OpenedHandler handler = it->opened;
        handler(*this);
    }
}

void UiWindow::NotifyClosed(const std::any& value) {
    if (closed_)
        return;
    // Marked first, so a closed handler that calls Close again does not start a second round.
    closed_ = true;
    visible_ = false;
    std::vector<int32_t> tokens;
    for (const Handler& h : handlers_) {
        if (h.closed)
            tokens.push_back(h.token);
    }
    for (int32_t token : tokens) {
        auto it = std::find_if(handlers_.begin(), handlers_.end(),
                               [token](const Handler& h) { return h.token == token; });
        if (it == handlers_.end())
            continue;
        ClosedHandler handler = it->closed;
        handler(*this, value);
    }
}

void UiWindow::SetClassOpenedHandler(OpenedHandler handler) {
    ClassOpened() = std::move(handler);
}

}  // namespace daduz
