/*
 * Keeps at most one marking-codes window and one integrations window in a slot each, and both go
 * through Show, which activates the slot's visible window or makes a new one. Closing moves the
 * window from its slot to retired_ and completes the slot's waiters, which is how
 * ShowHonestCodesAndWait ends. ReportCodesFile sends a load report to the status line and the open
 * codes window, and keeps it for the next one. Handlers that may run late hold a copy of alive_
 * and test it before touching this object.
 */
#include "app/data/CodeWindows.h"

#include "core/base/Errors.h"
#include "core/json/Json.h"
#include "datapanel/HonestCard.h"
#include "ui/model/windows/UiWindow.h"

namespace daduz {

CodeWindows::~CodeWindows() {
    *alive_ = false;
    // The flag is already false here, so a close handler that runs from now on leaves the slots
    // alone. Completing the waiters lets coroutines that await a window go on instead of hanging.
    for (Open* open : {&honest_, &integrations_})
        for (CompletionSource<void>& waiter : open->waiting)
            waiter.SetResult();
}

void CodeWindow::SetNote(const std::string&) {}

Task<void> CodeWindow::ConnectFor(std::string) { co_return; }

Task<void> CodeWindow::ConnectFresh() { co_return; }

void CodeWindow::ShowShipmentsOf(const std::string&, const std::string&) {}

CodeWindow* CodeWindows::Show(Open& open, UiWindow& owner,
                              std::function<std::unique_ptr<CodeWindow>()> make) {
    // A window that is hidden but not closed is not reused: it goes to retired_ and a new one
    // takes the slot.
    if (open.window && !open.window->Window().HasClosed() && open.window->Window().Visible()) {
        open.window->Window().Activate();
        return open.window.get();
    }
    retired_.clear();
    if (open.window)
        retired_.push_back(std::move(open.window));
    open.window = make();
    if (!open.window)
        return nullptr;
    CodeWindow* made = open.window.get();
    std::shared_ptr<bool> alive = alive_;
    Open* slot = &open;
    made->Window().OnClosed([this, alive, slot, made](UiWindow&, const std::any&) {
        // The flag is read first, as slot lies inside this object. The pointer test keeps a
        // replaced window that closes late from emptying the slot of its successor.
        if (!*alive || slot->window.get() != made)
            return;
        // Still on the stack of its own close: let go on the next opening.
        retired_.push_back(std::move(slot->window));
        // The list is taken out before any waiter is completed, so a waiter that shows the window
        // again and adds itself does not change the vector being walked.
        std::vector<CompletionSource<void>> waiting = std::move(slot->waiting);
        slot->waiting.clear();
        for (CompletionSource<void>& waiter : waiting)
            waiter.SetResult();
    });
    Start(made->Open(owner));
    return made;
}

UiWindow* CodeWindows::ShowHonestCodes(UiWindow& owner) {
    if (!factories.honestCodes)
        return nullptr;
    std::shared_ptr<bool> alive = alive_;
    CodeWindow* made = Show(honest_, owner, [this, &owner, alive] {
        return factories.honestCodes(owner, [this, alive](const std::string& text) {
            if (*alive)
                ReportCodesFile(text);
        });
    });
    if (!made)
        return nullptr;
    made->SetNote(lastReport_);
    return &made->Window();
}

Task<void> CodeWindows::ShowHonestCodesAndWait(UiWindow& owner) {
    UiWindow* window = ShowHonestCodes(owner);
    // A window that has already closed has run its handler, so a waiter added now would not be
    // completed by it.
    if (!window || window->HasClosed())
        co_return;
    // The very window shown: the last visible window may be another opened over it.
    CompletionSource<void> closed;
    // The wait is taken from closed before closed is moved into the list.
    auto waiting = closed.Wait();
    honest_.waiting.push_back(std::move(closed));
    co_await waiting;
}

void CodeWindows::ReportCodesFile(const std::string& text) {
    // A file of a million bad lines reports each of them: the status line takes the report
    // cut after kStatusChars code points, so that drawing it never stalls the window.
    const auto line = [](const std::string& report) {
        size_t points = 0;
        // Counts only bytes that start a UTF-8 character: "й" is two bytes and one point. The cut
        // falls where point 401 starts, so 400 points stay whole and 401 become 400 and the
        // ellipsis.
        for (size_t i = 0; i < report.size(); ++i)
            if ((static_cast<unsigned char>(report[i]) & 0xC0) != 0x80 && points++ == kStatusChars)
                return report.substr(0, i) + "…";
        return report;
    };
    const std::string shown = statusShown ? statusShown() : std::string();
    // The previous report is cut like the new one, because the status line held it only in that
    // form. No value leaves the status line as it is.
    if (const std::optional<std::string> next =
            HonestCard::StatusAfterReport(shown, line(lastReport_), line(text)))
        if (setStatus)
            setStatus(*next);
    // Replaced only after the comparison above, which needs the previous report, and kept uncut
    // for the file-note line.
    lastReport_ = text;
    if (honest_.window && !honest_.window->Window().HasClosed())
        honest_.window->SetNote(text);
}

CodeWindow* CodeWindows::ShowIntegrationsWindow(UiWindow& owner) {
    if (!factories.integrations)
        return nullptr;
    return Show(integrations_, owner, [this, &owner] { return factories.integrations(owner); });
}

UiWindow* CodeWindows::ShowIntegrations(UiWindow& owner) {
    CodeWindow* made = ShowIntegrationsWindow(owner);
    return made ? &made->Window() : nullptr;
}

void CodeWindows::ShowShipmentsOf(UiWindow& owner, const std::string& key, const std::string& kind) {
    if (CodeWindow* made = ShowIntegrationsWindow(owner))
        made->ShowShipmentsOf(key, kind);
}

Task<void> CodeWindows::ShowIntegrationsFor(UiWindow& owner, std::string key) {
    CodeWindow* made = ShowIntegrationsWindow(owner);
    if (!made)
        co_return;
    // Queued: the window is on screen before its connect dialog opens over it.
    co_await Yield{};
    // The window may have been closed or replaced during the yield. The slot is compared first, so
    // made is dereferenced only while the slot still holds it.
    if (integrations_.window.get() != made || made->Window().HasClosed())
        co_return;
    Task<void> connecting = made->ConnectFor(std::move(key));
    co_await std::move(connecting);
}

Task<void> CodeWindows::ConnectFresh(UiWindow& owner) {
    CodeWindow* made = ShowIntegrationsWindow(owner);
    if (!made)
        co_return;
    co_await Yield{};
    if (integrations_.window.get() != made || made->Window().HasClosed())
        co_return;
    Task<void> connecting = made->ConnectFresh();
    co_await std::move(connecting);
}

std::map<std::string, IntegrationStatus> CodeWindows::SafeStatuses() {
    // The listed errors all end in the empty map below; an exception of another type passes to the
    // caller.
    try {
        return IntegrationStatusStore::Default().Read();
    } catch (const IoError&) {
    } catch (const AccessError&) {
    } catch (const InvalidDataError&) {
    } catch (const JsonFormatError&) {
    } catch (const PraloError&) {
        // A refused link on the way reads as no connections, as a damaged file does.
    }
    return {};
}

}  // namespace daduz
