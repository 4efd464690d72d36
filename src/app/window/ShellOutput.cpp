/*
 * Joins the main window to printing and export: it answers the output flows' questions about the
 * open label, its tables, dialogs and folders, and runs the output commands. The constructor makes
 * print mode, the queue run and shipments and ties them together with callbacks in the print hooks
 * and the data panel, which the destructor takes out again. Commands enter through Run, which
 * hands the print mode ones over at once and lets one other output run at a time. RunContext
 * builds a context around the shared print_ state whenever a run asks for one. Run and the print
 * job offer hold a copy of alive_ and test it after waiting, since the window may have closed
 * meanwhile.
 */
#include "app/window/ShellOutput.h"

#include <QPointer>
#include <QTimer>
#include <QStandardPaths>
#include <QWidget>

#include "app/data/DataPanelHooks.h"
#include "app/commands/MainCommands.h"
#include "app/authoring/InspectorPanel.h"
#include "app/queue/PrintMode.h"
#include "app/output/AutomationTimer.h"
#include "app/output/ExportChoiceWindow.h"
#include "app/output/PrintWindow.h"
#include "app/commands/MainCommands.h"
#include "app/printers/WindowPrintDialogs.h"
#include "app/window/ShellIntegrations.h"
#include "app/window/ShellModeChrome.h"
#include "app/window/ShellQueueRun.h"
#include "app/window/ShellShipments.h"
#include "app/queue/ShipScreen.h"
#include "app/templates/ValueForms.h"
#include "output/PrintJobOffer.h"
#include "output/PrintJobResume.h"
#include "output/PrintScenes.h"
#include "output/ReprintNumbers.h"
#include "codes/FieldCounterStore.h"
#include "codes/FieldNumbering.h"
#include "core/document/DocumentFields.h"
#include "core/json/ValueRules.h"
#include "core/culture/PrintClock.h"
#include "codes/ReprintDocs.h"
#include "core/base/Errors.h"
#include "core/storage/Paths.h"
#include "authoring/BuiltInTables.h"
#include "templates/TemplateLibrary.h"
#include "output/OutputPreviews.h"
#include "output/PrintExpress.h"
#include "output/PrintPresets.h"
#include "output/SequenceExport.h"
#include "output/SheetPictures.h"
#include "output/SheetPrint.h"
#include "print/sheets/PrintAdapters.h"
#include "editor/DocumentSession.h"
#include "editor/StageEditor.h"
#include "output/LabelExport.h"
#include "output/OutputData.h"
#include "output/OutputTables.h"
#include "render/text/TextShaperPool.h"
#include "ui/qt/base/QtExecutor.h"
#include "app/commands/AppCommands.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/NativeDialog.h"

namespace daduz {

namespace {

// The cast is unchecked, so the editor's current document has to be a DocumentSession.
const DocumentSession& SessionOf(PraloShell& shell) {
    return static_cast<const DocumentSession&>(shell.author().CurrentDocument());
}

// The save panel of the toolkit, opened in the start folder with the suggested name.
Task<std::optional<std::string>> Ask(QPointer<QWidget> parent, std::string title,
                                     std::string suggested, std::string extension) {
    // The parameters come by value because the coroutine keeps them in its own frame; references
    // could dangle once the caller has returned and the panel is still open.
    Task<std::optional<std::string>> asking =
        NativeDialog::Save(parent, std::move(title), std::move(suggested), std::move(extension));
    co_return co_await std::move(asking);
}

// Nothing opens here: the returned function opens the panel when it is called. It holds copies of
// the texts and a QPointer, which turns null if the owner widget is destroyed before that call.
std::function<Task<std::optional<std::string>>()> SaveShow(QWidget* owner, std::string title,
                                                           std::string suggested,
                                                           std::string extension) {
    QPointer<QWidget> parent(owner);
    return
        [parent, title, suggested, extension] { return Ask(parent, title, suggested, extension); };
}

}  // namespace

// Only registers callbacks. The ShellOutput itself is made when SetupOutput runs for a window, and
// is handed to that window as a unique_ptr.
void ShellOutput::Install(PraloShell::Extensions& extensions) {
    extensions.SetupOutput = [](PraloShell& shell) {
        shell.SetOutput(std::make_unique<ShellOutput>(shell));
    };
    // The toolbar's print buttons run what the file menu's items of the same names run.
    for (const auto& [key, command] : {std::pair{"print-window", "print"}, std::pair{"print-express", "express"}})
        extensions.Actions[key] = [command = std::string(command)](PraloShell& shell) {
            // The handler does not wait for the command: the task is started on the interface
            // executor. The button key and the command differ, so "print-express" invokes
            // "express".
            daduz::Start(shell.Commands().Invoke(command, &shell, "toolbar"), QtExecutor::Interface());
        };
}

// The order of the body matters: print mode comes before the queue run and the shipments, because
// both are given a reference to it, and the hooks come last because they capture raw pointers to
// print mode and the queue run.
ShellOutput::ShellOutput(PraloShell& shell)
    : shell_(shell),
      printDialogs_(std::make_unique<WindowPrintDialogs>(shell.Context())),
      shapers_(std::make_shared<TextShaperPool>()) {
    // The pass gets a function and not a finished context, so the owner window is looked up when a
    // pass needs it. A context asked for before print mode exists falls back to the main window,
    // see PrintOwner.
    automation_ = std::make_unique<AutomationPass>(AutomationPass::Standard([this] { return RunContext(); }));
    automationTimer_ = std::make_unique<AutomationTimer>(*automation_);
    SheetPrint::Install([this] { return RunContext(); });
    // Sealed pictures of a sheet export that a killed run left behind.
    try {
        // A failed cleanup is swallowed so that leftover files cannot stop the window's output
        // from being set up.
        SheetPictures::RemoveStaleStaging();
    } catch (const std::exception&) {
    }
    // Automation runs from the data panel's first refresh on.
    if (ProgramDataWindows* data = shell_.DataWindowsIfMade()) {
        data->Panel().later.StartAutomation = [this] { StartAutomation(); };
        // The codes menu's reprint item: the history over the main window.
        auto history = ShellIntegrations::ReprintHistory(shell_.Builder());
        data->Panel().later.ShowReprint = [this, history]() { return history(shell_); };
    }
    // The host's callbacks keep a pointer to this half-built object, so they read its members when
    // called and not now; queueRun_ and ships_ are still empty here.
    printMode_ = std::make_unique<PrintMode>(MakePrintModeHost(shell_, *this));
    PrintMode* mode = printMode_.get();
    queueRun_ = std::make_unique<ShellQueueRun>(
        shell_, QueueRunOutput{this, &print_, [this] { return RunContext(); }}, *mode);
    // Raw pointers are captured from here on. They stay valid because the destructor clears the
    // callbacks before it resets the objects behind them.
    ShellQueueRun* run = queueRun_.get();
    mode->QueueStart = [run](std::vector<QueueDaduz> entries) { return run->Start(std::move(entries)); };
    mode->QueueReprint = [run](QueueDaduz entry) { return run->Reprint(std::move(entry)); };
    ships_ = ShellShipments::Install(shell_, *mode, *printDialogs_, [this](UiWindow& owner) { ShowHonestCodes(owner); });
    PrintHooks& hooks = PrintHooks::Get();
    hooks.TogglePrintMode = [this, mode] {
        // Media and turn go back to their defaults only on the way in, and before the toggle is
        // run; leaving print mode keeps what was chosen.
        if (!mode->On()) {
            print_.Media = "roll";
            print_.Turn = "auto";
        }
        shell_.Run([mode] { mode->Toggle(); });
    };
    hooks.PrintModeShown = [mode] { return mode->On(); };
    hooks.BuildQueue = [mode] { mode->BuildQueue(); };
    hooks.LeavePrintMode = [mode] { return mode->Leave(); };
    hooks.QueueRunning = [run] { return run->Busy(); };
    // A second visit to the data panel, since these two callbacks need print mode, which did not
    // exist at the first.
    if (ProgramDataWindows* data = shell_.DataWindowsIfMade()) {
        data->Panel().later.InPrintMode = [mode] { return mode->On(); };
        data->Panel().later.RebuildQueue = [mode] { mode->BuildQueue(); };
    }
}

// Clearing the flag comes first: a coroutine still waiting holds its own copy of the pointer and
// reads false there when it resumes, without touching this object.
ShellOutput::~ShellOutput() {
    *alive_ = false;
    // The hooks are reached through PrintHooks::Get and are not owned here, so a callback left in
    // place would point at a destroyed object. A new hook set in the constructor needs its line
    // here too.
    PrintHooks& hooks = PrintHooks::Get();
    hooks.PrintOnSheets = nullptr;
    hooks.TogglePrintMode = nullptr;
    hooks.PrintModeShown = nullptr;
    hooks.BuildQueue = nullptr;
    hooks.LeavePrintMode = nullptr;
    hooks.QueueRunning = nullptr;
    if (ProgramDataWindows* data = shell_.DataWindowsIfMade()) {
        data->Panel().later.StartAutomation = nullptr;
        data->Panel().later.ShowReprint = nullptr;
        data->Panel().later.InPrintMode = nullptr;
        data->Panel().later.RebuildQueue = nullptr;
    }
    // Print mode lets go of its callbacks first, then the objects go in the reverse order of their
    // making: shipments and the queue run hold print mode, so it has to be the last of the three.
    printMode_->QueueStart = nullptr;
    printMode_->QueueReprint = nullptr;
    ShellShipments::Remove(*printMode_);
    ships_.reset();
    queueRun_.reset();
    printMode_.reset();
}

// Called from the constructor, so it may only store pointers and callbacks; what the callbacks
// reach is looked up at each call, which lets the data windows or documents appear later.
PrintModeHost ShellOutput::MakePrintModeHost(PraloShell& shell, ShellOutput& output) {
    PrintModeHost host;
    host.Builder = &shell.Builder();
    host.Main = &shell;
    PraloShell* window = &shell;
    ShellOutput* self = &output;
    host.Data = [self]() -> IOutputData* {
        // Data throws std::logic_error when the window has no data state; print mode gets a null
        // pointer in that case and must test for it.
        try {
            return &self->Data();
        } catch (const std::logic_error&) {
            return nullptr;
        }
    };
    host.LabelOpen = [window] { return window->DocumentOpen(); };
    host.EndInline = [window] {
        // True means no inline edit is left open. The state is asked again after EndInline, so an
        // edit that would not close gives false. Each key callback may be unset; without Inline
        // the answer is true.
        const MainCommands::CanvasKeys& keys = window->Own().LentCanvasKeys();
        if (keys.Inline && keys.Inline() && keys.EndInline)
            keys.EndInline();
        return !(keys.Inline && keys.Inline());
    };
    host.ApplyFields = [window] {
        if (InspectorPanel* inspector = window->Inspector())
            inspector->ApplyFields();
    };
    // Lists the labels as pairs of tab id and document, each a copy of its own, so later edits in
    // the window do not change what print mode holds.
    host.Tabs = [window, self] {
        std::vector<std::pair<std::string, std::shared_ptr<const JsonValue>>> tabs;
        IShellDocuments* documents = window->Documents();
        const std::optional<std::vector<WorkspaceSource>> sources =
            documents ? documents->SheetSources() : std::nullopt;
        // With no documents or no sheet sources the open label stands as a single tab with an
        // empty id, and with no label open the list is empty.
        if (!sources) {
            if (const JsonValue* open = self->OpenLabel())
                tabs.emplace_back("", std::make_shared<const JsonValue>(*open));
            return tabs;
        }
        // A sheet whose document raises InvalidDataError is left out, so the list can be shorter
        // than the sources: three sources with one bad document give two tabs. Tabs are to be
        // matched by id, not by position. Other errors go up to the caller.
        for (const WorkspaceSource& source : *sources) {
            try {
                tabs.emplace_back(source.Id, std::make_shared<const JsonValue>(documents->SheetDocument(source)));
            } catch (const InvalidDataError&) {
            }
        }
        return tabs;
    };
    host.CurrentTab = [window] {
        IShellDocuments* documents = window->Documents();
        return documents ? documents->CurrentWorkspace() : std::string();
    };
    host.SwitchTab = [window](const std::string& tab) {
        if (IShellDocuments* documents = window->Documents())
            documents->SwitchTab(tab);
    };
    host.Changed = [window] {
        if (ProgramDataWindows* data = window->DataWindowsIfMade())
            data->Panel().Refresh();
        if (ShellModeChrome* chrome = ShellModeChrome::Find(*window))
            chrome->ApplyModeChrome();
    };
    host.Prepare = [](const std::vector<const JsonValue*>& documents) { return PrintRun::PrepareLabels(documents); };
    host.Status = [window](const std::string& text) { window->SetStatus(text); };
    host.Error = [window](std::exception_ptr failure) { window->Error(failure); };
    // Data is called here without the guard that host.Data has, so without a data state this
    // throws std::logic_error to print mode.
    host.RefreshTables = [window, self](UiWindow& owner, std::function<bool()> still,
                                        std::vector<JsonValue> documents,
                                        OutputTables::Accepted* accepted) {
        return OutputTables::RefreshOutputTables(FlowContext{}, window->Context(), owner, self->Data(),
                                                 std::move(still), std::move(documents), accepted);
    };
    // The pool is shared with the callback, and each call leases a shaper for just as long as the
    // drawing takes. The scene builder is asked for anew in every call, so the preview follows the
    // document that is current then.
    std::shared_ptr<TextShaperPool> shapers = output.shapers_;
    host.Render = [shapers, self](const JsonValue& label, int64_t offset) {
        const TextShaperPool::Lease shaper = shapers->Take();
        return OutputPreviews::RenderPreview(label, offset, *shaper, self->SceneBuilder());
    };
    host.Targets = [] { return PrintAdapters::Targets(); };
    host.Unreachable = [](const PrintTarget& target) { return PrintAdapters::Unreachable(target); };
    host.PresetPrinter = [] { return PrintPresets::LastPrinter(); };
    // Reads the target kept in the shared print state; there is none until something has set it.
    host.LastPrinter = [self]() -> std::optional<std::string> {
        if (self->print_.LastTarget)
            return self->print_.LastTarget->Queue();
        return std::nullopt;
    };
    return host;
}

void ShellOutput::StartAutomation() {
    automationTimer_->Start();
}

namespace {

// The commands that only open print mode.
bool OpensPrintMode(const std::string& commandId) {
    return commandId == "print" || commandId == "test-print" || commandId == "preview";
}

}  // namespace

// Keep this list in step with Run, which does not check it: Run treats an id it does not name as a
// plain export.
bool ShellOutput::Handles(const std::string& commandId) const {
    return commandId == "export" || commandId == "barcode-export" || commandId == "express" ||
           commandId == "barcode-sequence" ||
           OpensPrintMode(commandId);
}

// The print mode commands stay available while an output runs, since they do not use running_. Of
// these, "test-print" also works with no document open. Example: during an export "preview" can be
// chosen, "express" cannot.
bool ShellOutput::Can(const std::string& commandId) const {
    if (OpensPrintMode(commandId))
        return !shell_.StartState() && (commandId == "test-print" || shell_.DocumentOpen());
    return Handles(commandId) && !running_ && shell_.DocumentOpen() && !shell_.StartState();
}

// Made at the first call and then kept, so later callers share one preparation.
IPreparationOwner& ShellOutput::Preparation() {
    if (!preparation_)
        preparation_ = std::make_unique<OutputPreparation>(*this);
    return *preparation_;
}

// Runs one output command to its end. Errors from the export and express flows are shown by the
// window and do not reach the caller, while those of the print mode commands in the first branch
// do.
Task<void> ShellOutput::Run(std::string commandId) {
    if (OpensPrintMode(commandId)) {
        const bool open = shell_.DocumentOpen();
        if (commandId == "print")
            PrintRun::OwnPrintCommand(open);
        else if (commandId == "test-print")
            PrintRun::OwnTestPrint(print_, open);
        else
            PrintRun::OwnPreview(open);
        co_return;
    }
    // A second command during a run is dropped, not queued. Can gives the same answer beforehand,
    // but the state may change between the two.
    if (running_)
        co_return;
    running_ = true;
    // Copied before the first wait: afterwards this object may be gone, and reading alive_ through
    // it would already be wrong.
    std::shared_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    try {
        if (commandId == "express") {
            Task<void> printing = ExpressPrint();
            co_await std::move(printing);
        } else if (commandId == "barcode-sequence") {
            Task<void> writing = SequenceExport::Run(*this);
            co_await std::move(writing);
        } else {
            Task<int> exporting = LabelExport::ExportDaduz(*this, commandId == "barcode-export");
            co_await std::move(exporting);
        }
    } catch (const OperationCancelled&) {
        // The window closed under the export.
    } catch (...) {
        // Kept and not shown at once, because the window may be destroyed by now; the check of the
        // flag has to come before any use of shell_.
        failure = std::current_exception();
    }
    // From here on members may be used only if the flag still holds. running_ is reset on every
    // path past this check, failed or cancelled ones too, or no further export could start.
    if (!*alive)
        co_return;
    running_ = false;
    if (failure)
        shell_.Error(failure);
}

// Builds a new context for each run. The dialogs and the owner are raw pointers, so a context must
// not outlive this object or the owner window.
PrintRun::Context ShellOutput::RunContext() {
    // Set once and kept in print_, but the function reads the template library at each call, so
    // templates added later are seen.
    if (!print_.SheetTemplates) {
        PraloShell* shell = &shell_;
        print_.SheetTemplates = [shell] { return PrintGroups::SheetTemplates(shell->Templates().All()); };
    }
    DirectPrintProgress::Ui ui;
    ui.Dialogs = printDialogs_.get();
    ui.Owner = static_cast<UiWindow*>(&PrintOwner());
    return PrintRun::Context{*this, print_, ui};
}

// Gathers what a print window needs. Builder, Owner and State are plain pointers into the main
// window, so the print window has to close before they go.
PrintWindow::Services ShellOutput::WindowServices(UiWindow& owner) {
    PrintWindow::Services services;
    services.Builder = &shell_.Builder();
    services.Owner = &owner;
    services.State = &print_;
    for (const WizardSize& size : BuiltInTables::DaduzSizes())
        services.Catalogue.push_back({size.W, size.H});
    services.Targets = [] { return PrintAdapters::Targets(); };
    services.Unreachable = [](const PrintTarget& target) { return PrintAdapters::Unreachable(target); };
    services.Prepare = [](const std::vector<const JsonValue*>& documents) {
        return PrintRun::PrepareLabels(documents);
    };
    // Pool and scene builder are captured by value, so the drawing callbacks do not reach into
    // this object. Unlike print mode's Render, the builder is fixed here, for as long as this
    // print window is open.
    std::shared_ptr<TextShaperPool> shapers = shapers_;
    OutputScene::Builder build = SceneBuilder();
    services.Drawing.Render = [shapers, build](const JsonValue& label) {
        const TextShaperPool::Lease shaper = shapers->Take();
        return OutputPreviews::RenderPreview(label, 0, *shaper, build);
    };
    services.Drawing.SceneOf = [shapers, build](const JsonValue& label) {
        const TextShaperPool::Lease shaper = shapers->Take();
        return OutputPreviews::PreviewScene(label, 0, *shaper, build);
    };
    services.Drawing.LaidOut = [](std::vector<Scene>& scenes, const PrintSheetOptions& options) {
        return OutputPreviews::LaidOutPreview(scenes, options);
    };
    services.CurrentPreview = PrintExpress::CurrentPreview(*this);
    services.SavePdf = [this](UiWindow& owner, std::string name) {
        return SavePanel(owner, "Сохранить PDF", LabelExport::StartFolder(*this), std::move(name), "pdf");
    };
    services.Status = [this](const std::string& text) { SetStatus(text); };
    return services;
}

Task<void> ShellOutput::ExpressPrint() {
    PrintRun::Context context = RunContext();
    Task<std::optional<PrintWindowInput>> preparing = PrintExpress::Input(context);
    // No input means there is no print window to open, and the command ends quietly. The owner is
    // looked up again after this wait, so the window opens over whichever screen is up by then.
    std::optional<PrintWindowInput> input = co_await std::move(preparing);
    if (!input)
        co_return;
    Task<void> open = PrintWindow::Open(WindowServices(PrintOwner()), std::move(*input), false);
    co_await std::move(open);
}

// Borrowed from the current document, null when none is open. Copy it to keep it past a change of
// the document, as the Tabs callback does.
const JsonValue* ShellOutput::OpenLabel() {
    return shell_.DocumentOpen() ? shell_.author().CurrentDocument().View() : nullptr;
}

// A text that differs once the session's serial, generation or version differs, for example
// "3:1:12". The colons keep 1 and 12 apart from 11 and 2. Empty stands for no document.
std::string ShellOutput::ChangeKey() {
    const DocumentSession& session = SessionOf(shell_);
    if (!session.View())
        return "";
    return std::to_string(session.Serial()) + ":" + std::to_string(session.Generation()) + ":" +
           std::to_string(session.Version());
}

// Gives an id only when exactly one object is selected; none or several give no answer.
std::optional<std::string> ShellOutput::SelectedId() {
    const auto& selected = shell_.author().SelectedIds();
    if (selected.size() != 1)
        return std::nullopt;
    return *selected.begin();
}

// A window without documents raises NO_DOCUMENT, so callers test for an open document first or
// handle that error.
JsonValue ShellOutput::PrepareSaveDraft() {
    if (IShellDocuments* documents = shell_.Documents())
        return documents->PrepareSaveDraft();
    throw PraloError("NO_DOCUMENT", "");
}

std::optional<std::string> ShellOutput::DocumentFile() {
    const auto& file = SessionOf(shell_).File();
    if (!file)
        return std::nullopt;
    return file->Path;
}

std::optional<std::string> ShellOutput::DocumentsFolder() {
    // Qt returns an empty string when it cannot determine the folder, which becomes no folder here
    // and not an empty path.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        return std::nullopt;
    return folder.toStdString();
}

OutputScene::Builder ShellOutput::SceneBuilder() {
    return SessionOf(shell_).OffThread();
}

// Read from the settings at each call, so a changed resolution or warning switch counts from the
// next check on.
OutputPreflight::Settings ShellOutput::Preflight() {
    OutputPreflight::Settings settings;
    settings.QualityDpi = shell_.Settings().qualityDPI;
    settings.AutomaticDpi = shell_.AutomaticDpi();
    settings.OutputWarnings = shell_.Settings().outputWarnings;
    return settings;
}

UiContext& ShellOutput::Context() {
    return shell_.Context();
}

// The window that dialogs open over: print mode's screen while it has one, otherwise the main
// window. The null test matters because a context can be asked for before the constructor has made
// print mode.
UiWindow& ShellOutput::PrintOwner() {
    if (printMode_)
        if (QtWindow* screen = printMode_->Screen())
            return *screen;
    return shell_;
}

Task<std::optional<ExportChoice::Result>> ShellOutput::ChooseFormat(UiWindow& owner,
                                                                    std::string title,
                                                                    ExportChoice choice) {
    Task<std::optional<ExportChoice::Result>> shown =
        ExportChoiceWindow::Show(shell_.Builder(), owner, std::move(title), std::move(choice));
    co_return co_await std::move(shown);
}

Task<std::optional<std::string>> ShellOutput::SavePanel(UiWindow& owner, std::string title,
                                                        std::optional<std::string> folder,
                                                        std::string name, std::string extension) {
    // A name with its folder in front opens the panel in that folder.
    std::string suggested = folder ? *folder + "/" + name : name;
    // UiWindow is not a widget by type, so it is cast across; an owner that is no QWidget gives a
    // null parent. The panel is opened through the builder and not directly, as in FolderPanel.
    std::function<Task<std::optional<std::string>>()> show =
        SaveShow(dynamic_cast<QWidget*>(&owner), std::move(title), std::move(suggested),
                 std::move(extension));
    Task<std::optional<std::string>> asking =
        shell_.Builder().NativeDialog<std::optional<std::string>>(std::move(show));
    co_return co_await std::move(asking);
}

Task<std::optional<std::string>> ShellOutput::FolderPanel(UiWindow& owner, std::string title) {
    // The QPointer is read only when the panel opens; if the owner widget was destroyed by then,
    // the parent is null and not dangling.
    QPointer<QWidget> parent(dynamic_cast<QWidget*>(&owner));
    std::function<Task<std::optional<std::string>>()> show = [parent, title] {
        return NativeDialog::Folder(parent, title);
    };
    Task<std::optional<std::string>> asking =
        shell_.Builder().NativeDialog<std::optional<std::string>>(std::move(show));
    co_return co_await std::move(asking);
}

Task<std::optional<JsonValue>> ShellOutput::EditValues(UiWindow& owner, std::string id,
                                                       std::string title, JsonValue values,
                                                       FormFields fields,
                                                       std::function<void(const JsonValue&)> check) {
    // The caller's pairs of name and caption become plain text fields in the same order; the names
    // are the keys that values and the check work with.
    std::vector<ValueForms::Field> form;
    for (auto& [name, caption] : fields)
        form.push_back({name, caption, "text"});
    Task<std::optional<JsonValue>> editing =
        ValueForms::Edit(shell_.Builder(), owner, std::move(id), std::move(title), std::move(values),
                         std::move(form), std::move(check), std::nullopt, 1);
    co_return co_await std::move(editing);
}

void ShellOutput::SetStatus(const std::string& text) {
    shell_.SetStatus(text);
}

namespace {

// The joined read's table; none when it cannot be read.
Task<std::optional<TableData>> TableOf(Task<JoinedTables::Shared> reading) {
    // A missing read and a read without a table both end as no table. The table is copied out, so
    // the result does not depend on the shared read staying alive.
    const JoinedTables::Shared read = co_await std::move(reading);
    if (!read || !read->Table)
        co_return std::nullopt;
    co_return *read->Table;
}

}  // namespace

// Made at the first call and kept. It hands over three ways to read a table: at once, waited for,
// and a look at what the panel already has. Without data windows it throws std::logic_error and
// stores nothing, so a later call can still succeed.
IOutputData& ShellOutput::Data() {
    if (!data_) {
        ProgramDataWindows* windows = shell_.DataWindowsIfMade();
        if (!windows)
            throw std::logic_error("the main window has no data state");
        DataPanel* panel = &windows->Panel();
        data_ = std::make_unique<WindowOutputData>(
            windows->State(), windows->Sources(), windows->Rows(),
            [panel](const JsonValue& record, const JsonValue& document) -> std::optional<TableData> {
                // Input, data and program errors become no table; other exceptions pass through to
                // the caller.
                try {
                    // For what cannot wait (the queue run's rows, after print mode had them
                    // read): the panel's cached read, read here only on a miss.
                    const TableData* table = panel->State().ReadTable(record, &document, false);
                    return table ? std::optional<TableData>(*table) : std::nullopt;
                } catch (const IoError&) {
                } catch (const InvalidDataError&) {
                } catch (const PraloError&) {
                }
                return std::nullopt;
            },
            [panel](const JsonValue& record, const JsonValue& document) {
                // The request is gathered now; the read runs on the pool.
                return TableOf(panel->AwaitRead(record, &document));
            },
            [panel](const JsonValue& record,
                    const JsonValue& document) -> std::optional<std::optional<TableData>> {
                // Two kinds of nothing are kept apart: an empty outer value means the panel
                // returned no read, while a filled outer value with an empty inner one means there
                // is a read but it has no table. Merging them would make a failed read look like
                // one not there yet.
                const JoinedTables::Shared read = panel->ReadTable(record, &document);
                if (!read)
                    return std::nullopt;
                return read->Table;
            });
    }
    return *data_;
}

// The queue run fills this; outside a run there is no set.
OutputPreflight::Accepted* ShellOutput::QueueWarnings() {
    return queueRun_ ? queueRun_->Warnings() : nullptr;
}

// Print mode fills this while its print screen owns the question.
OutputTables::Accepted* ShellOutput::AcceptedTables() {
    return printMode_ ? printMode_->Accepted() : nullptr;
}

// Counters moved (a dialog, a print or an export): the scene is drawn again at their new
// next numbers, and the data panel and inspector build anew.
void ShellOutput::BeginPrintJobOffer() {
    // The offer is started once for this object, however often this is called, because the flag is
    // not reset.
    if (offerBegun_)
        return;
    offerBegun_ = true;
    std::shared_ptr<bool> alive = alive_;
    // A zero timer lets the current event finish before the offer starts. Qt drops the call if the
    // shell is destroyed first; the flag covers this object going earlier than the shell.
    QTimer::singleShot(0, &shell_, [this, alive] {
        if (*alive)
            Start(OfferPrintJobs(), QtExecutor::Interface());
    });
}

// The home window when it is on screen, otherwise the main window, so the question does not open
// over a hidden window.
UiWindow& ShellOutput::OfferOwner() {
    QtWindow* home = shell_.Home();
    if (home && home->Visible())
        return *home;
    return shell_;
}

namespace {

// A pause that leaves the interface running, since the coroutine is suspended and no thread
// sleeps. If the context object is destroyed first, Qt drops the timer and the result is not set
// from here.
Task<void> Wait(QObject* context, int ms) {
    CompletionSource<> source;
    auto done = source.Wait();
    QTimer::singleShot(ms, context, [source]() mutable { source.SetResult(); });
    co_await std::move(done);
}

}  // namespace

Task<void> ShellOutput::OfferPrintJobs() {
    std::shared_ptr<bool> alive = alive_;
    // The user's own actions go first.
    while (shell_.Own().Runner().Busy()) {
        // Looks again every 250 ms. The flag is tested straight after each wait, because the
        // loop's condition reads shell_ through this object.
        co_await Wait(&shell_, 250);
        if (!*alive)
            co_return;
    }
    auto context = std::make_shared<PrintJobResume::Context>();
    context->CodeStore = Paths::At(ReprintDocs::kCodeStore);
    context->Ui.Dialogs = printDialogs_.get();
    // The owner for progress is chosen once here, while AskLast looks it up again, as the home
    // window may have been shown or hidden by the time the question comes.
    context->Ui.Owner = static_cast<UiWindow*>(&OfferOwner());
    std::shared_ptr<TextShaperPool> shapers = shapers_;
    OutputScene::Builder build = SceneBuilder();
    context->LabelScene = [shapers, build](const JsonValue& document, int32_t dots) {
        const TextShaperPool::Lease shaper = shapers->Take();
        return OutputScene::Build(document, dots, *shaper, build);
    };
    context->FindRoute = PrintJobResume::ConfiguredRoute;
    // The resumed printing may call this after the window has closed, hence the test of the flag.
    context->RefreshCounters = [this, alive] {
        if (*alive)
            RefreshCounterView();
    };
    UiBuilder* builder = &shell_.Builder();
    context->AskLast = [this, builder](const PrintJob& job, int32_t first,
                                       int32_t last) -> Task<std::optional<int32_t>> {
        const std::string hint = PrintJobOffer::LastHint(job, first, last);
        JsonValue values = JsonValue::MakeObject();
        values.Set("last", JsonValue::String(""));
        std::vector<ValueForms::Field> fields = {{"last", hint, "text"}};
        // A missing value or one that is not a string reads as empty text, so the check below has
        // only text to judge.
        const auto entry = [](const JsonValue& value) {
            const JsonValue* v = value.Find("last");
            return v && v->IsString() ? v->AsString() : std::string();
        };
        Task<std::optional<JsonValue>> editing = ValueForms::Edit(
            *builder, OfferOwner(), "print-job-last", "Последняя вышедшая этикетка", values, fields,
            [job, first, last, hint, entry](const JsonValue& value) {
                // Throwing InvalidDataError from the check is how the form refuses an entry. The
                // same LastDone turns the accepted text into the number after the form closes, so
                // the two cannot disagree.
                if (!PrintJobOffer::LastDone(job, first, last, entry(value)))
                    throw InvalidDataError("Укажите значение из этой пачки: " + hint);
            },
            std::nullopt, 1.0);
        const std::optional<JsonValue> done = co_await std::move(editing);
        if (!done)
            co_return std::nullopt;
        co_return PrintJobOffer::LastDone(job, first, last, entry(*done));
    };
    try {
        co_await PrintJobResume::Begin(context);
    } catch (...) {
        if (*alive)
            shell_.Error(std::current_exception());
    }
}

Task<void> ShellOutput::ShowReprint() {
    co_await ShellIntegrations::ReprintHistory(shell_.Builder())(shell_);
}

// Prints a chosen range of one counter again. After the checks it asks for the first and last
// number, makes one document per number, and sends them to the printer configured for the label's
// size or, when there is none, through PrintScenes.
Task<void> ShellOutput::ReprintNumbers(std::string fieldId) {
    if (!shell_.DocumentOpen())
        co_return;
    // The counter found below points into this draft, so the draft has to stay in place until the
    // counter has been copied.
    const JsonValue document = PrepareSaveDraft();
    const JsonValue* counter = nullptr;
    int counters = 0;
    // The loop goes on after the match because it also counts all counters. If an id occurs twice,
    // the first one is taken.
    for (const JsonValue* variable : DocumentFields::List(document)) {
        if (!counter && ValueRules::S(*variable, "id") == fieldId)
            counter = variable;
        if (DocumentFields::IsCounter(*variable))
            ++counters;
    }
    if (!counter || !DocumentFields::IsCounter(*counter))
        co_return;
    // Coded labels are printed again from the reprint history only.
    if (FieldNumbering::HasMarks(document)) {
        co_await ShowReprint();
        co_return;
    }
    DirectPrintProgress::Ui ui;
    ui.Dialogs = printDialogs_.get();
    ui.Owner = static_cast<UiWindow*>(&PrintOwner());
    // With more than one counter the user gets a message and nothing is printed, as a range of one
    // counter does not say what the others should show.
    if (counters > 1) {
        co_await printDialogs_->Message(FlowContext(), ui.Owner,
                                        std::string(ReprintNumbers::kSeveral), "Повторная печать",
                                        "Понятно");
        co_return;
    }
    const JsonValue* daduz = document.Find("daduz");
    // A missing or non-numeric size reads as 0.
    const auto mm = [&](std::string_view key) {
        const JsonValue* v = daduz && daduz->IsObject() ? daduz->Find(key) : nullptr;
        return v && v->IsNumber() ? v->ToDouble().value_or(0.0) : 0.0;
    };
    // Whether a route exists decides two things: how many labels may be asked for, and which of
    // the two print paths below is taken.
    const std::optional<DaduzPrinterRoute> route =
        PrintJobResume::ConfiguredRoute(mm("widthMM"), mm("heightMM"));
    const int32_t limit = ReprintNumbers::Limit(route.has_value());
    const JsonValue field = *counter;
    const int64_t next = FieldCounterStore::Default().Shown(field);
    // A step of 0 or less counts as 1 for the suggestion, so 0 and -5 both become 1.
    const int64_t step = std::max<int64_t>(1, DocumentFields::Step(field));
    const std::string suggested =
        std::to_string(ReprintNumbers::Suggested(DocumentFields::Start(field), next, step));
    JsonValue values = JsonValue::MakeObject();
    // Both ends start with the same number, so the form opens on a range of a single label.
    values.Set("first", JsonValue::String(suggested));
    values.Set("last", JsonValue::String(suggested));
    std::vector<ValueForms::Field> fields = {{"first", "С номера", "text"},
                                             {"last", "По номер", "text"}};
    const auto text = [](const JsonValue& value, std::string_view key) {
        const JsonValue* v = value.Find(key);
        return v && v->IsString() ? v->AsString() : std::string();
    };
    // The check runs on copies of the field, the next number and the limit taken before the form
    // opened, so a counter that moves meanwhile does not change the verdict.
    Task<std::optional<JsonValue>> editing = ValueForms::Edit(
        shell_.Builder(), PrintOwner(), "reprint-numbers", ReprintNumbers::Title(field), values,
        fields,
        [field, next, limit, text](const JsonValue& value) {
            const auto checked = ReprintNumbers::Check(text(value, "first"), text(value, "last"),
                                                       field, next, limit);
            if (!checked.Value)
                throw InvalidDataError(checked.Error);
        },
        std::nullopt, 1.0);
    const std::optional<JsonValue> answer = co_await std::move(editing);
    if (!answer)
        co_return;
    // The form's check only accepts or refuses; the range itself is worked out here, with the same
    // arguments, so an accepted answer gives the same result again.
    const auto checked = ReprintNumbers::Check(text(*answer, "first"), text(*answer, "last"), field,
                                               next, limit);
    if (!checked.Value)
        co_return;
    const ReprintNumbers::Range range = *checked.Value;
    // One document for each number, with only the chosen counter fixed: the numbers 5, 6 and 7
    // give three documents. If nothing could be fixed, the draft is used as it is. They are shared
    // because the print job reads them later by index.
    auto documents = std::make_shared<std::vector<JsonValue>>();
    for (int64_t number : range.Numbers())
        documents->push_back(DocumentFields::FixCounters(document, {{fieldId, number}}).value_or(document));
    // Tested again on the finished pages, since fixing the counter has changed the documents; a
    // single coded page sends the whole request to the history.
    for (const JsonValue& page : *documents)
        if (FieldNumbering::HasMarks(page)) {
            co_await ShowReprint();
            co_return;
        }
    std::shared_ptr<TextShaperPool> shapers = shapers_;
    OutputScene::Builder build = SceneBuilder();
    const auto sceneOf = [shapers, build](const JsonValue& page, int32_t dots) {
        const TextShaperPool::Lease shaper = shapers->Take();
        return OutputScene::Build(page, dots, *shaper, build);
    };
    if (route) {
        // Only this path asks for confirmation here, naming the range and the printer; a refusal
        // ends the request before a job is made.
        const bool yes = co_await printDialogs_->Confirm(
            FlowContext(), ui.Owner, "reprint-numbers.confirm",
            ReprintNumbers::Confirm(range, field, route->DisplayName), "Напечатать");
        if (!yes)
            co_return;
        DirectPrintProgress::Job job;
        job.Route = *route;
        job.Count = range.Count;
        job.Kind = "reprint";
        const int32_t dots = route->Profile.Dpi;
        // The moment is taken once for the whole job, so its labels carry the same date even if
        // printing runs past midnight. The scenes themselves are drawn one at a time, as the job
        // asks for each index.
        const PrintMoment now = PrintClock::Now();
        Task<DirectPrintProgress::Result> sent = DirectPrintProgress::Run(
            ui, std::move(job),
            [documents, sceneOf, dots, now](int32_t i) {
                const JsonValue& page = documents->at(static_cast<size_t>(i));
                return sceneOf(DocumentFields::FixDates(page, now).value_or(page), dots);
            },
            false);
        co_await std::move(sent);
        co_return;
    }
    // This path draws all pages before anything is printed, so a page that cannot be drawn stops
    // the request with no label sent.
    auto scenes = std::make_shared<std::vector<Scene>>();
    std::exception_ptr failure;
    try {
        for (const JsonValue& page : *documents)
            scenes->push_back(sceneOf(page, 0));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        try {
            co_await PrintScenes::Run(ui, scenes, "reprint", false);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Runs after success and failure alike, and also frees the pages drawn before an error. That
    // is why the error is held back until the scenes are disposed of, and only then thrown on.
    for (Scene& scene : *scenes)
        scene.Dispose();
    if (failure)
        std::rethrow_exception(failure);
}

// The order counts: the scene is refreshed and the data panel's key emptied before Notify, so that
// whatever Notify sets off finds the new numbers and no key from the old ones. With no document
// open there is nothing to redraw.
void ShellOutput::RefreshCounterView() {
    if (!shell_.DocumentOpen())
        return;
    StageEditor& editor = shell_.author();
    editor.CurrentDocument().RefreshScene();
    if (ProgramDataWindows* data = shell_.DataWindowsIfMade())
        data->Panel().State().StateKey.clear();
    editor.Notify();
    if (QWidget* canvas = shell_.CanvasControl())
        canvas->update();
}

// The main window's one marking-codes window; nothing until its window's factory is set.
void ShellOutput::ShowHonestCodes(UiWindow& owner) {
    if (ProgramDataWindows* windows = shell_.DataWindowsIfMade())
        windows->Windows().ShowHonestCodes(owner);
}

}  // namespace daduz
