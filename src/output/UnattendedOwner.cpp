/*
 * Answers the print road's requests with no main window behind them. One heap-held bundle carries
 * the text shaper, session, data state, UI context and print state, and most methods hand out
 * parts of it. Questions a person would answer return nullopt at once, so a flow awaiting them
 * goes on without a choice. RunContext passes pointers into the bundle, so the owner must outlive
 * any run started with its context.
 */
#include "output/UnattendedOwner.h"

#include "core/base/Errors.h"
#include "core/storage/Paths.h"
#include "data/DaduzSourcesFile.h"
#include "data/DataWindowState.h"
#include "editor/DocumentSession.h"
#include "output/OutputData.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "render/text/TextShaper.h"
#include "render/text/TextShaperPool.h"
#include "ui/model/windows/DialogHost.h"
#include "ui/model/windows/DialogWindow.h"
#include "ui/model/windows/UiContext.h"
#include "ui/model/windows/UiWindow.h"

namespace daduz {

namespace {

// Dialog windows that are never shown: a quiet flow closes each one unseen.
class NoWindows final : public DialogHost {
  public:
    std::unique_ptr<DialogWindow> NewWindow() override { return std::make_unique<DialogWindow>(); }
    void Build(DialogWindow&, UiWindow&, const DialogPlan&) override {}
    Task<void> SaveSupportReport(DialogWindow&) override { co_return; }
};

}  // namespace

// Member order matters, since members are built in the order declared, whatever the initializer
// list says: shaper before session, and state, sources and rows before data, which takes all
// three. Destruction runs in reverse, so context goes before the host it points to.
struct UnattendedOwner::Held {
    Held() : session(shaper), state(Paths::At("runtime/profile")), data(state, sources, rows) {}

    TextShaper shaper;
    DocumentSession session;
    std::shared_ptr<TextShaperPool> shapers = std::make_shared<TextShaperPool>();
    NoWindows host;
    UiContext context;
    UiWindow window;
    DataWindowState state;
    DaduzSourcesFile sources;
    PreviewRowMap rows;
    WindowOutputData data;
    HeadlessPrintDialogs dialogs;
    PrintState print;
};

UnattendedOwner::UnattendedOwner() : held_(std::make_unique<Held>()) {
    held_->context.SetDialogHost(&held_->host);
    held_->context.Window(held_->window, "editor");
}

// Defined here because unique_ptr can delete Held only where the type is complete; the header just
// declares it.
UnattendedOwner::~UnattendedOwner() = default;

// OpenLabel gives null in this class, so there is no draft to return and the call throws.
JsonValue UnattendedOwner::PrepareSaveDraft() {
    throw PraloError("NO_DOCUMENT", "");
}

OutputScene::Builder UnattendedOwner::SceneBuilder() {
    return held_->session.OffThread();
}

std::shared_ptr<TextShaperPool> UnattendedOwner::Shapers() {
    return held_->shapers;
}

UiContext& UnattendedOwner::Context() {
    return held_->context;
}

UiWindow& UnattendedOwner::PrintOwner() {
    return held_->window;
}

Task<std::optional<ExportChoice::Result>> UnattendedOwner::ChooseFormat(UiWindow&, std::string,
                                                                        ExportChoice) {
    co_return std::nullopt;
}

Task<std::optional<std::string>> UnattendedOwner::SavePanel(UiWindow&, std::string,
                                                            std::optional<std::string>, std::string,
                                                            std::string) {
    co_return std::nullopt;
}

Task<std::optional<std::string>> UnattendedOwner::FolderPanel(UiWindow&, std::string) {
    co_return std::nullopt;
}

// The given values are not echoed back, and the callback is never called.
Task<std::optional<JsonValue>> UnattendedOwner::EditValues(UiWindow&, std::string, std::string,
                                                           JsonValue, FormFields,
                                                           std::function<void(const JsonValue&)>) {
    co_return std::nullopt;
}

IOutputData& UnattendedOwner::Data() {
    return held_->data;
}

// A null timer is passed on as it is. Contexts from repeated calls are all made over the same
// print state.
PrintRun::Context UnattendedOwner::RunContext(PrintTimer* timer) {
    DirectPrintProgress::Ui ui;
    ui.Dialogs = &held_->dialogs;
    ui.Owner = &held_->window;
    ui.Timer = timer;
    return PrintRun::Context{*this, held_->print, ui};
}

}  // namespace daduz
