#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/output/PrintWindow.h"
#include "app/window/PraloShell.h"
#include "output/AutomationPass.h"
#include "output/IOutputOwner.h"
#include "output/OutputPreparation.h"
#include "output/PrintRun.h"

namespace daduz {

class AutomationTimer;
class Composition;
class QtWindow;
class PrintMode;
class ShellQueueRun;
class ShipScreen;
struct PrintModeHost;
class WindowOutputData;
class WindowPrintDialogs;

// The main window's outputs: the commands "export", "barcode-export", "barcode-sequence"
// and the express print
// ("express", the print window), and what
// the output flows ask of the window (its open label, settings, dialogs, save panel and
// data). Interface thread only.
class ShellOutput final : public IShellOutput, public IOutputOwner {
  public:
    // Fills the window's output step.
    static void Install(PraloShell::Extensions& extensions);

    explicit ShellOutput(PraloShell& shell);
    ~ShellOutput() override;

    // IShellOutput
    bool Handles(const std::string& commandId) const override;
    bool Can(const std::string& commandId) const override;
    Task<void> Run(std::string commandId) override;
    AutomationPass* Automation() override { return automation_.get(); }
    void StartAutomation() override;
    void BeginPrintJobOffer() override;
    Task<void> ReprintNumbers(std::string fieldId) override;
    Task<void> ShowReprint() override;

    // IOutputOwner
    const JsonValue* OpenLabel() override;
    std::string ChangeKey() override;
    std::optional<std::string> SelectedId() override;
    JsonValue PrepareSaveDraft() override;
    std::optional<std::string> DocumentFile() override;
    std::optional<std::string> DocumentsFolder() override;
    OutputScene::Builder SceneBuilder() override;
    std::shared_ptr<TextShaperPool> Shapers() override { return shapers_; }
    OutputPreflight::Settings Preflight() override;
    UiContext& Context() override;
    UiWindow& PrintOwner() override;
    Task<std::optional<ExportChoice::Result>> ChooseFormat(UiWindow& owner, std::string title,
                                                           ExportChoice choice) override;
    Task<std::optional<std::string>> SavePanel(UiWindow& owner, std::string title,
                                               std::optional<std::string> folder, std::string name,
                                               std::string extension) override;
    Task<std::optional<std::string>> FolderPanel(UiWindow& owner, std::string title) override;
    Task<std::optional<JsonValue>> EditValues(UiWindow& owner, std::string id, std::string title,
                                              JsonValue values, FormFields fields,
                                              std::function<void(const JsonValue&)> check) override;
    void SetStatus(const std::string& text) override;
    IOutputData& Data() override;
    OutputPreflight::Accepted* QueueWarnings() override;
    OutputTables::Accepted* AcceptedTables() override;
    void RefreshCounterView() override;
    void ShowHonestCodes(UiWindow& owner) override;

    // The main window's print state the print window reads and sets.
    PrintState& Print() { return print_; }
    // The preparation checks of the home and sheet windows; made on first use.
    IPreparationOwner& Preparation();
    // Print mode and its print screen.
    PrintMode& Printing() { return *printMode_; }
    // The sheets of `composition` (all, or the marked ones) through the print window, its
    // questions asked over `over`.
    Task<void> PrintSheets(QtWindow& over, const Composition& composition, bool all);
    // The context of a print through the print road from this window.
    PrintRun::Context RunContext();

  private:
    // What the print window asks of the main window.
    PrintWindow::Services WindowServices(UiWindow& owner);
    static PrintModeHost MakePrintModeHost(PraloShell& shell, ShellOutput& output);
    Task<void> ExpressPrint();
    Task<void> OfferPrintJobs();
    UiWindow& OfferOwner();

    PraloShell& shell_;
    PrintState print_;
    std::unique_ptr<WindowPrintDialogs> printDialogs_;
    std::shared_ptr<TextShaperPool> shapers_;
    std::unique_ptr<WindowOutputData> data_;
    std::unique_ptr<OutputPreparation> preparation_;
    bool running_ = false;
    bool offerBegun_ = false;
    std::unique_ptr<AutomationPass> automation_;
    std::unique_ptr<PrintMode> printMode_;
    std::unique_ptr<ShellQueueRun> queueRun_;
    std::unique_ptr<ShipScreen> ships_;
    std::unique_ptr<AutomationTimer> automationTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
