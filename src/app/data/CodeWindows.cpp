#include "app/data/CodeWindows.h"

#include "core/base/Errors.h"
#include "core/json/Json.h"
#include "datapanel/HonestCard.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/UiWindow.h"

namespace daduz {

CodeWindows::~CodeWindows() {
    *alive_ = false;
    for (Open* open : {&honest_, &integrations_})
        for (CompletionSource<void>& waiter : open->waiting)
            waiter.SetResult();
}

UiWindow* CodeWindows::Show(Open& open, UiWindow& owner,
                            std::function<std::unique_ptr<UiWindow>()> make) {
    if (open.window && !open.window->HasClosed() && open.window->Visible()) {
        open.window->Activate();
        return open.window.get();
    }
    retired_.clear();
    if (open.window)
        retired_.push_back(std::move(open.window));
    open.window = make();
    if (!open.window)
        return nullptr;
    UiWindow* window = open.window.get();
    std::shared_ptr<bool> alive = alive_;
    Open* slot = &open;
    window->OnClosed([this, alive, slot, window](UiWindow&, const std::any&) {
        if (!*alive || slot->window.get() != window)
            return;
        // Still on the stack of its own close: let go on the next opening.
        retired_.push_back(std::move(slot->window));
        std::vector<CompletionSource<void>> waiting = std::move(slot->waiting);
        slot->waiting.clear();
        for (CompletionSource<void>& waiter : waiting)
            waiter.SetResult();
    });
    Start(AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*window, owner));
    return window;
}

UiWindow* CodeWindows::ShowHonestCodes(UiWindow& owner) {
    if (!factories.honestCodes)
        return nullptr;
    std::shared_ptr<bool> alive = alive_;
    UiWindow* window = Show(honest_, owner, [this, &owner, alive] {
        return factories.honestCodes(owner, [this, alive](const std::string& text) {
            if (*alive)
                ReportCodesFile(text);
        });
    });
    if (window && factories.fileNote)
        factories.fileNote(*window, lastReport_);
    return window;
}

Task<void> CodeWindows::ShowHonestCodesAndWait(UiWindow& owner) {
    UiWindow* window = ShowHonestCodes(owner);
    if (!window || window->HasClosed())
        co_return;
    // The very window shown: the last visible window may be another opened over it.
    CompletionSource<void> closed;
    auto waiting = closed.Wait();
    honest_.waiting.push_back(std::move(closed));
    co_await waiting;
}

void CodeWindows::ReportCodesFile(const std::string& text) {
    const std::string shown = statusShown ? statusShown() : std::string();
    if (const std::optional<std::string> next = HonestCard::StatusAfterReport(shown, lastReport_, text))
        if (setStatus)
            setStatus(*next);
    lastReport_ = text;
    if (honest_.window && !honest_.window->HasClosed() && factories.fileNote)
        factories.fileNote(*honest_.window, text);
}

UiWindow* CodeWindows::ShowIntegrations(UiWindow& owner) {
    if (!factories.integrations)
        return nullptr;
    return Show(integrations_, owner, [this, &owner] { return factories.integrations(owner); });
}

Task<void> CodeWindows::ShowIntegrationsFor(UiWindow& owner, std::string key) {
    UiWindow* window = ShowIntegrations(owner);
    if (!window || !factories.connectFor)
        co_return;
    // Queued: the window is on screen before its connect dialog opens over it.
    co_await Yield{};
    if (integrations_.window.get() != window)
        co_return;
    Task<void> connecting = factories.connectFor(*window, std::move(key));
    co_await std::move(connecting);
}

Task<void> CodeWindows::ConnectFresh(UiWindow& owner) {
    UiWindow* window = ShowIntegrations(owner);
    if (!window || !factories.connectFresh)
        co_return;
    Task<void> connecting = factories.connectFresh(*window);
    co_await std::move(connecting);
}

std::map<std::string, IntegrationStatus> CodeWindows::SafeStatuses() {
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
