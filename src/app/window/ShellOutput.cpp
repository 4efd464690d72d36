#include "app/window/ShellOutput.h"

#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

#include "app/data/DataPanelHooks.h"
#include "app/commands/MainCommands.h"
#include "app/authoring/InspectorPanel.h"
#include "app/queue/PrintMode.h"
#include "app/output/AutomationTimer.h"
#include "app/output/ExportChoiceWindow.h"
#include "app/output/PrintWindow.h"
#include "app/printers/WindowPrintDialogs.h"
#include "authoring/BuiltInTables.h"
#include "templates/TemplateLibrary.h"
#include "output/OutputPreviews.h"
#include "output/PrintExpress.h"
#include "print/sheets/PrintAdapters.h"
#include "editor/DocumentSession.h"
#include "editor/StageEditor.h"
#include "output/LabelExport.h"
#include "output/OutputData.h"
#include "output/OutputTables.h"
#include "render/text/TextShaperPool.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/NativeDialog.h"

namespace daduz {

namespace {

const DocumentSession& SessionOf(PraloShell& shell) {
    return static_cast<const DocumentSession&>(shell.author().CurrentDocument());
}

// The save panel of the toolkit, opened in the start folder with the suggested name.
Task<std::optional<std::string>> Ask(QPointer<QWidget> parent, std::string title,
                                     std::string suggested, std::string extension) {
    Task<std::optional<std::string>> asking =
        NativeDialog::Save(parent, std::move(title), std::move(suggested), std::move(extension));
    co_return co_await std::move(asking);
}

std::function<Task<std::optional<std::string>>()> SaveShow(QWidget* owner, std::string title,
                                                           std::string suggested,
                                                           std::string extension) {
    QPointer<QWidget> parent(owner);
    return
        [parent, title, suggested, extension] { return Ask(parent, title, suggested, extension); };
}

}  // namespace

void ShellOutput::Install(PraloShell::Extensions& extensions) {
    extensions.SetupOutput = [](PraloShell& shell) {
        shell.SetOutput(std::make_unique<ShellOutput>(shell));
    };
}

ShellOutput::ShellOutput(PraloShell& shell)
    : shell_(shell),
      printDialogs_(std::make_unique<WindowPrintDialogs>(shell.Context())),
      shapers_(std::make_shared<TextShaperPool>()) {
    automation_ = std::make_unique<AutomationPass>(AutomationPass::Standard([this] { return RunContext(); }));
    automationTimer_ = std::make_unique<AutomationTimer>(*automation_);
    // Automation runs from the data panel's first refresh on.
    if (ProgramDataWindows* data = shell_.DataWindowsIfMade())
        data->Panel().later.StartAutomation = [this] { StartAutomation(); };
    printMode_ = std::make_unique<PrintMode>(MakePrintModeHost(shell_, *this));
    PrintMode* mode = printMode_.get();
    PrintHooks& hooks = PrintHooks::Get();
    hooks.TogglePrintMode = [this, mode] {
        if (!mode->On()) {
            print_.Media = "roll";
            print_.Turn = "auto";
        }
        shell_.Run([mode] { mode->Toggle(); });
    };
    hooks.PrintModeShown = [mode] { return mode->On(); };
    hooks.BuildQueue = [mode] { mode->BuildQueue(); };
    hooks.LeavePrintMode = [mode] { return mode->Leave(); };
    if (ProgramDataWindows* data = shell_.DataWindowsIfMade()) {
        data->Panel().later.InPrintMode = [mode] { return mode->On(); };
        data->Panel().later.BuildQueue = [mode] { mode->BuildQueue(); };
    }
}

ShellOutput::~ShellOutput() {
    *alive_ = false;
    PrintHooks& hooks = PrintHooks::Get();
    hooks.TogglePrintMode = nullptr;
    hooks.PrintModeShown = nullptr;
    hooks.BuildQueue = nullptr;
    hooks.LeavePrintMode = nullptr;
    if (ProgramDataWindows* data = shell_.DataWindowsIfMade()) {
        data->Panel().later.StartAutomation = nullptr;
        data->Panel().later.InPrintMode = nullptr;
        data->Panel().later.BuildQueue = nullptr;
    }
    printMode_.reset();
}

PrintModeHost ShellOutput::MakePrintModeHost(PraloShell& shell, ShellOutput& output) {
    PrintModeHost host;
    host.Builder = &shell.Builder();
    host.Main = &shell;
    PraloShell* window = &shell;
    ShellOutput* self = &output;
    host.Data = [self]() -> IOutputData* {
        try {
            return &self->Data();
        } catch (const std::logic_error&) {
            return nullptr;
        }
    };
    host.DocumentOpen = [window] { return window->DocumentOpen(); };
    host.EndInline = [window] {
        const MainCommands::CanvasKeys& keys = window->Own().LentCanvasKeys();
        if (keys.Inline && keys.Inline() && keys.EndInline)
            keys.EndInline();
        return !(keys.Inline && keys.Inline());
    };
    host.ApplyFields = [window] {
        if (InspectorPanel* inspector = window->Inspector())
            inspector->ApplyFields();
    };
    host.Tabs = [window, self] {
        std::vector<std::pair<std::string, std::shared_ptr<const JsonValue>>> tabs;
        IShellDocuments* documents = window->Documents();
        const std::optional<std::vector<WorkspaceSource>> sources =
            documents ? documents->SheetSources() : std::nullopt;
        if (!sources) {
            if (const JsonValue* open = self->OpenLabel())
                tabs.emplace_back("", std::make_shared<const JsonValue>(*open));
            return tabs;
        }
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
    };
    host.Status = [window](const std::string& text) { window->SetStatus(text); };
    host.Error = [window](std::exception_ptr failure) { window->Error(failure); };
    host.RefreshTables = [window, self](UiWindow& owner, std::function<bool()> still,
                                        std::vector<JsonValue> documents,
                                        OutputTables::Accepted* accepted) {
        return OutputTables::RefreshOutputTables(FlowContext{}, window->Context(), owner, self->Data(),
                                                 std::move(still), std::move(documents), accepted);
    };
    std::shared_ptr<TextShaperPool> shapers = output.shapers_;
    host.Render = [shapers, self](const JsonValue& label, int64_t offset) {
        const TextShaperPool::Lease shaper = shapers->Take();
        return OutputPreviews::RenderPreview(label, offset, *shaper, self->SceneBuilder());
    };
    host.Targets = [] { return PrintAdapters::Targets(); };
    host.Unreachable = [](const PrintTarget& target) { return PrintAdapters::Unreachable(target); };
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

bool ShellOutput::Handles(const std::string& commandId) const {
    return commandId == "export" || commandId == "barcode-export" || commandId == "express" ||
           OpensPrintMode(commandId);
}

bool ShellOutput::Can(const std::string& commandId) const {
    if (OpensPrintMode(commandId))
        return !shell_.StartState() && (commandId == "test-print" || shell_.DocumentOpen());
    return Handles(commandId) && !running_ && shell_.DocumentOpen() && !shell_.StartState();
}

IPreparationOwner& ShellOutput::Preparation() {
    if (!preparation_)
        preparation_ = std::make_unique<OutputPreparation>(*this);
    return *preparation_;
}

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
    if (running_)
        co_return;
    running_ = true;
    std::shared_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    try {
        if (commandId == "express") {
            Task<void> printing = ExpressPrint();
            co_await std::move(printing);
        } else {
            Task<int> exporting = LabelExport::ExportDaduz(*this, commandId == "barcode-export");
            co_await std::move(exporting);
        }
    } catch (const OperationCancelled&) {
        // The window closed under the export.
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    running_ = false;
    if (failure)
        shell_.Error(failure);
}

PrintRun::Context ShellOutput::RunContext() {
    if (!print_.SheetTemplates) {
        PraloShell* shell = &shell_;
        print_.SheetTemplates = [shell] { return PrintGroups::SheetTemplates(shell->Templates().All()); };
    }
    DirectPrintProgress::Ui ui;
    ui.Dialogs = printDialogs_.get();
    ui.Owner = static_cast<UiWindow*>(&PrintOwner());
    return PrintRun::Context{*this, print_, ui};
}

Task<void> ShellOutput::ExpressPrint() {
    PrintRun::Context context = RunContext();
    Task<std::optional<PrintWindowInput>> preparing = PrintExpress::Input(context);
    std::optional<PrintWindowInput> input = co_await std::move(preparing);
    if (!input)
        co_return;
    PrintWindow::Services services;
    services.Builder = &shell_.Builder();
    services.Owner = &PrintOwner();
    services.State = &print_;
    for (const WizardSize& size : BuiltInTables::DaduzSizes())
        services.Catalogue.push_back({size.W, size.H});
    services.Targets = [] { return PrintAdapters::Targets(); };
    services.Unreachable = [](const PrintTarget& target) { return PrintAdapters::Unreachable(target); };
    services.Prepare = [](const std::vector<const JsonValue*>& documents) {
        return PrintRun::PrepareLabels(documents);
    };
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
    Task<void> open = PrintWindow::Open(std::move(services), std::move(*input), false);
    co_await std::move(open);
}

const JsonValue* ShellOutput::OpenLabel() {
    return shell_.DocumentOpen() ? shell_.author().CurrentDocument().View() : nullptr;
}

std::string ShellOutput::ChangeKey() {
    const DocumentSession& session = SessionOf(shell_);
    if (!session.View())
        return "";
    return std::to_string(session.Serial()) + ":" + std::to_string(session.Generation()) + ":" +
           std::to_string(session.Version());
}

std::optional<std::string> ShellOutput::SelectedId() {
    const auto& selected = shell_.author().SelectedIds();
    if (selected.size() != 1)
        return std::nullopt;
    return *selected.begin();
}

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
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        return std::nullopt;
    return folder.toStdString();
}

OutputScene::Builder ShellOutput::SceneBuilder() {
    return SessionOf(shell_).OffThread();
}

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
    std::function<Task<std::optional<std::string>>()> show =
        SaveShow(dynamic_cast<QWidget*>(&owner), std::move(title), std::move(suggested),
                 std::move(extension));
    Task<std::optional<std::string>> asking =
        shell_.Builder().NativeDialog<std::optional<std::string>>(std::move(show));
    co_return co_await std::move(asking);
}

void ShellOutput::SetStatus(const std::string& text) {
    shell_.SetStatus(text);
}

IOutputData& ShellOutput::Data() {
    if (!data_) {
        ProgramDataWindows* windows = shell_.DataWindowsIfMade();
        if (!windows)
            throw std::logic_error("the main window has no data state");
        DataPanel* panel = &windows->Panel();
        data_ = std::make_unique<WindowOutputData>(
            windows->State(), windows->Sources(), windows->Rows(),
            [panel](const JsonValue& record, const JsonValue& document) -> std::optional<TableData> {
                try {
                    // The panel's joined read, cached under the same key the panel shows.
                    const TableData* table = panel->State().ReadTable(record, &document);
                    return table ? std::optional<TableData>(*table) : std::nullopt;
                } catch (const IoError&) {
                } catch (const InvalidDataError&) {
                } catch (const PraloError&) {
                }
                return std::nullopt;
            });
    }
    return *data_;
}

// The queue run fills this; outside a run there is no set.
OutputPreflight::Accepted* ShellOutput::QueueWarnings() {
    return nullptr;
}

// Print mode fills this while its print screen owns the question.
OutputTables::Accepted* ShellOutput::AcceptedTables() {
    return printMode_ ? printMode_->Accepted() : nullptr;
}

// Counters moved (a dialog, a print or an export): the scene is drawn again at their new
// next numbers, and the data panel and inspector build anew.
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
