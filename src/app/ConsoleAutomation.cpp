#include "app/ConsoleAutomation.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "data/DaduzSourcesFile.h"
#include "data/DataWindowState.h"
#include "editor/DocumentSession.h"
#include "output/IOutputOwner.h"
#include "output/OutputData.h"
#include "output/PrintRun.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "render/text/TextShaper.h"
#include "render/text/TextShaperPool.h"
#include "ui/model/windows/DialogHost.h"
#include "ui/model/windows/DialogWindow.h"
#include "ui/model/windows/UiContext.h"
#include "ui/model/windows/UiWindow.h"

namespace daduz {

namespace {

constexpr std::chrono::seconds kInterval{2};

// Dialog windows that are never shown: a quiet flow closes each one unseen.
class NoWindows final : public DialogHost {
  public:
    std::unique_ptr<DialogWindow> NewWindow() override { return std::make_unique<DialogWindow>(); }
    void Build(DialogWindow&, UiWindow&, const DialogPlan&) override {}
    Task<void> SaveSupportReport(DialogWindow&) override { co_return; }
};

}  // namespace

// What the print road asks of a main window, without one: no open label, the profile's
// data state, the program's default output settings.
class ConsoleAutomation::Owner final : public IOutputOwner {
  public:
    Owner()
        : session_(shaper_),
          state_(Paths::At("runtime/profile")),
          data_(state_, sources_, rows_) {
        context_.SetDialogHost(&host_);
        context_.Window(window_, "editor");
    }

    const JsonValue* OpenLabel() override { return nullptr; }
    std::string ChangeKey() override { return ""; }
    std::optional<std::string> SelectedId() override { return std::nullopt; }
    JsonValue PrepareSaveDraft() override { throw PraloError("NO_DOCUMENT", ""); }
    std::optional<std::string> DocumentFile() override { return std::nullopt; }
    std::optional<std::string> DocumentsFolder() override { return std::nullopt; }
    OutputScene::Builder SceneBuilder() override { return session_.OffThread(); }
    std::shared_ptr<TextShaperPool> Shapers() override { return shapers_; }
    OutputPreflight::Settings Preflight() override { return {}; }
    UiContext& Context() override { return context_; }
    UiWindow& PrintOwner() override { return window_; }
    Task<std::optional<ExportChoice::Result>> ChooseFormat(UiWindow&, std::string, ExportChoice) override {
        co_return std::nullopt;
    }
    Task<std::optional<std::string>> SavePanel(UiWindow&, std::string, std::optional<std::string>,
                                               std::string, std::string) override {
        co_return std::nullopt;
    }
    void SetStatus(const std::string&) override {}
    IOutputData& Data() override { return data_; }
    OutputPreflight::Accepted* QueueWarnings() override { return nullptr; }
    OutputTables::Accepted* AcceptedTables() override { return nullptr; }
    void RefreshCounterView() override {}
    void ShowHonestCodes(UiWindow&) override {}

    PrintRun::Context RunContext() {
        DirectPrintProgress::Ui ui;
        ui.Dialogs = &dialogs_;
        ui.Owner = &window_;
        return PrintRun::Context{*this, print_, ui};
    }

  private:
    TextShaper shaper_;
    DocumentSession session_;
    std::shared_ptr<TextShaperPool> shapers_ = std::make_shared<TextShaperPool>();
    NoWindows host_;
    UiContext context_;
    UiWindow window_;
    DataWindowState state_;
    DaduzSourcesFile sources_;
    PreviewRowMap rows_;
    WindowOutputData data_;
    HeadlessPrintDialogs dialogs_;
    PrintState print_;
};

ConsoleAutomation::ConsoleAutomation(Executor& queue) : queue_(queue) {
    pass_ = std::make_unique<AutomationPass>(AutomationPass::Standard([this] {
        if (!owner_) owner_ = std::make_unique<Owner>();
        return owner_->RunContext();
    }));
    AutomationPass* pass = pass_.get();
    Executor* home = &queue_;
    ticker_ = std::jthread([pass, home](std::stop_token stop) {
        std::mutex lock;
        std::condition_variable_any wake;
        std::unique_lock<std::mutex> hold(lock);
        while (!wake.wait_for(hold, stop, kInterval, [] { return false; })) {
            if (stop.stop_requested()) return;
            // The pass itself runs on the console loop, as it would on the interface thread.
            home->Post([pass, home] {
                if (!pass->Busy()) Start(pass->Tick(), *home);
            });
        }
    });
}

ConsoleAutomation::~ConsoleAutomation() {
    ticker_.request_stop();
    if (ticker_.joinable()) ticker_.join();
}

}  // namespace daduz
