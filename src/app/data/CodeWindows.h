#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "integrations/base/IntegrationStatusStore.h"

namespace daduz {

class UiWindow;

// A window the entry points hold: shown over its owner by Open, which completes once it
// has closed. The marking-codes window shows a note; the integrations window opens its
// connect dialog.
class CodeWindow {
  public:
    virtual ~CodeWindow() = default;
    virtual UiWindow& Window() = 0;
    virtual Task<void> Open(UiWindow& owner) = 0;
    // The file-note line (hidden when empty).
    virtual void SetNote(const std::string& note);
    // The connect dialog for the connector of a key, and a fresh "ozon" cabinet connected;
    // each completes when that dialog has closed.
    virtual Task<void> ConnectFor(std::string key);
    virtual Task<void> ConnectFresh();
    // The integrations window's shipments of one connection in one view ("boxes").
    virtual void ShowShipmentsOf(const std::string& key, const std::string& kind);
};

// The main window's entry points to the marking-codes window and the integrations window:
// one of each at a time, brought forward when open, and the line that reports the last
// code-file load. The main window fills the factories; without one its entry point does
// nothing.
class CodeWindows {
  public:
    struct Factories {
        // The marking-codes window over the profile's code store, not yet shown; `report`
        // is where it reports a code-file load.
        std::function<std::unique_ptr<CodeWindow>(UiWindow& owner,
                                                  std::function<void(const std::string&)> report)>
            honestCodes;
        // The integrations window over the status store, not yet shown.
        std::function<std::unique_ptr<CodeWindow>(UiWindow& owner)> integrations;
    };

    CodeWindows() = default;
    ~CodeWindows();
    CodeWindows(const CodeWindows&) = delete;
    CodeWindows& operator=(const CodeWindows&) = delete;

    // The longest report the status line shows, in characters.
    static constexpr size_t kStatusChars = 400;

    Factories factories;
    // The status line "editor.status": what it shows, and a text put there.
    std::function<std::string()> statusShown;
    std::function<void(const std::string&)> setStatus;

    bool CanShowHonestCodes() const { return static_cast<bool>(factories.honestCodes); }
    bool CanShowIntegrations() const { return static_cast<bool>(factories.integrations); }

    // Brings the open marking-codes window forward, else makes and shows it over `owner`
    // with the last report in its file-note line; that window, or null without a factory.
    UiWindow* ShowHonestCodes(UiWindow& owner);
    // The same, ending when that very window closes (another window opened over it meanwhile
    // is not waited for).
    Task<void> ShowHonestCodesAndWait(UiWindow& owner);
    // The outcome of a code-file load: in the status line (an empty text clears only its
    // own report there) and in the marking-codes window's file-note line.
    void ReportCodesFile(const std::string& text);
    const std::string& LastReport() const { return lastReport_; }

    UiWindow* ShowIntegrations(UiWindow& owner);
    // The integrations window on the shipments of one connection in one view.
    void ShowShipmentsOf(UiWindow& owner, const std::string& key, const std::string& kind);
    // The integrations window with the connect dialog of the key's connector queued.
    Task<void> ShowIntegrationsFor(UiWindow& owner, std::string key);
    // The integrations window awaited until a fresh "ozon" cabinet was connected (at once
    // without the window).
    Task<void> ConnectFresh(UiWindow& owner);

    UiWindow* HonestWindow() const { return honest_.window ? &honest_.window->Window() : nullptr; }
    UiWindow* IntegrationsWindow() const {
        return integrations_.window ? &integrations_.window->Window() : nullptr;
    }

    // The saved connection statuses; empty when they cannot be read.
    static std::map<std::string, IntegrationStatus> SafeStatuses();

  private:
    struct Open {
        std::unique_ptr<CodeWindow> window;
        std::vector<CompletionSource<void>> waiting;
    };
    CodeWindow* Show(Open& open, UiWindow& owner, std::function<std::unique_ptr<CodeWindow>()> make);
    CodeWindow* ShowIntegrationsWindow(UiWindow& owner);

    Open honest_;
    Open integrations_;
    // Windows that closed, let go once their close has ended.
    std::vector<std::unique_ptr<CodeWindow>> retired_;
    std::string lastReport_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
