#pragma once

#include <memory>
#include <optional>
#include <string>
#include <functional>
#include <vector>

#include "app/documents/SessionOffer.h"
#include "app/documents/SessionRecovery.h"
#include "app/documents/VersionHistory.h"
#include "app/window/PraloShell.h"
#include "authoring/QuitPlan.h"
#include "core/base/Task.h"

namespace daduz {

class ShellDocuments;

// The main window's session: the recovery copy of its tabs and the offer at start, quitting
// with or without keeping the tabs, closing into the background and coming back, the
// version history of the current label and the newer-label notice. Interface thread only.
class ShellSession final : public IShellSession,
                           public IRecoverableTabs,
                           public IOfferHost,
                           public IHistoryHost {
  public:
    static void Install(PraloShell::Extensions& extensions);
    static ShellSession* Of(PraloShell& shell);

    ShellSession(PraloShell& shell, ShellDocuments& documents);
    ~ShellSession() override;

    // IShellSession
    void RequestQuit(bool keepSession) override;
    void CloseToBackground() override;
    void ReturnFromBackground() override;
    bool DesktopEnd(bool mayAsk) override;
    void EndBySignal(std::function<void()> ended) override;
    bool Closed() const override { return flags_.Closed; }
    bool InBackground() const override { return flags_.InBackground; }
    bool Handles(const std::string& commandId) const override;
    bool Can(const std::string& commandId) const override;
    Task<void> Run(std::string commandId) override;

    // The flows, awaited by their tests.
    Task<void> Quit(bool keepSession) override;
    Task<void> ToBackground();
    Task<bool> ResolveAllDocuments();
    // Asks about the appearance editor's unsaved draft; true when the window may go.
    Task<bool> ResolveAppearance();
    // The one offer of the window; every caller gets the same.
    Task<void> BeginRecoveryOffer();
    bool OfferDone() const { return offerDone_; }
    bool AfterRecoveryOffer(std::function<void()> then) override;
    SessionRecovery& Recovery() { return *recovery_; }
    // Tells about the features a newer label uses, once per label.
    void NewerDaduzNotice(const std::string& labelKey, const std::vector<std::string>& features);

    // IRecoverableTabs
    std::vector<Tab> RecoverableTabs() const override;
    std::optional<std::string> CurrentTabId() const override;

    // IOfferHost
    Task<std::string> Choose(std::string id, std::string title, std::string text,
                             Choices choices) override;
    Task<bool> Confirm(std::string id, std::string title, std::string text, std::string button,
                       bool destructive) override;
    Task<void> Message(std::string title, std::string text, std::string button) override;
    void Status(const std::string& text) override;
    void Error(std::exception_ptr failure) override;
    bool IsOpen(const std::string& id) const override;
    Task<std::vector<LeftOutTab>> Place(std::vector<RestoredTab> tabs,
                                        std::optional<std::string> active) override;
    std::optional<std::string> LastAutosave() const override;

    // IHistoryHost
    std::string ProfileFolder() const override;
    std::optional<std::string> WorkspaceId() const override;
    std::optional<JsonValue> CurrentTree() const override;
    std::optional<std::string> DocumentPath() const override;
    std::string SaveContext() const override;
    JsonValue SaveDraft() override;
    Task<std::optional<std::string>> Pick(std::vector<ChoiceOption> options,
                                          ChoiceEmpty empty) override;
    Task<bool> ConfirmRestore() override;
    void ReplaceDocument(const JsonValue& value) override;
    void ProveDrawable(const JsonValue& document) override;

  private:
    UiWindow& Owner() const;
    void CloseOtherWindows();
    bool ComposingAnywhere() const;
    Task<void> Offer();
    // Inline typing and inspector fields committed, the recovery copy written at once.
    // Writes the tabs' recovery copy as the program ends; whether it was written.
    bool WriteForExit();
    Task<void> EndingBySignal(std::function<void()> ended);

    PraloShell& shell_;
    ShellDocuments& documents_;
    std::unique_ptr<SessionRecovery> recovery_;
    QuitFlags flags_;
    std::optional<Task<void>> offer_;
    bool offerStarted_ = false;
    bool offerDone_ = false;
    bool signalled_ = false;
    std::vector<std::function<void()>> afterOffer_;
    int64_t changed_ = 0;
    int64_t saved_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
