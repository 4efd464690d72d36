#include "app/window/PraloShell.h"

#include "app/sheets/SheetWindow.h"
#include "codes/ReprintDocs.h"
#include "output/NumberedPrint.h"
#include "output/PrintJobResume.h"
#include "ui/model/appearance/MyColorStore.h"

#include "app/authoring/InspectorPanel.h"
#include "codes/FieldCounterNumbers.h"
#include "app/window/DiagnosticPrinter.h"
#include "ui/model/appearance/MyColorStore.h"
#include "app/authoring/LayerList.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "app/commands/AppCommands.h"
#include "app/commands/LocalMenu.h"
#include "app/commands/MainCommands.h"
#include "app/commands/ShellCommands.h"
#include "app/data/DataPanelHooks.h"
#include "datapanel/DataPanelKey.h"
#include "app/window/DataPanelCanvas.h"
#include "editor/DocumentSession.h"
#include "output/PrintRun.h"
#include "app/printers/PrintersWindow.h"
#include "app/shell/AppFaults.h"
#include "app/window/ShellIntegrations.h"
#include "authoring/CommandAvailability.h"
#include "authoring/DisplayUnits.h"
#include "authoring/EditorScreen.h"
#include "authoring/FailureLine.h"
#include "authoring/MemoryRelease.h"
#include "authoring/QuitPlan.h"
#include "authoring/ThemeRules.h"
#include "core/base/Errors.h"
#include "core/base/FailureText.h"
#include "core/culture/R.h"
#include "core/base/Task.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "data/DataLibrary.h"
#include "templates/TemplateLibrary.h"
#include "editor/StageEditor.h"
#include "render/text/TextShaper.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/commands/ButtonCommands.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/MessageDialogs.h"
#include "ui/model/windows/UiContext.h"
#include "ui/model/windows/WindowGeometryStore.h"
#include "ui/qt/base/ColorSchemePortal.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtThemePalette.h"
#include "ui/qt/base/QtTimers.h"
#include "sheetviews/SheetGridCommands.h"
#include "ui/qt/controls/QtSection.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtDockLayout.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/InterfaceMenus.h"
#include "ui/qt/windows/QtDialogs.h"
#include "ui/qt/windows/QtWindows.h"

namespace daduz {

namespace {

Task<void> Done() {
    co_return;
}

Task<bool> Ready(bool value) {
    co_return value;
}

namespace fs = std::filesystem;

std::string ProfileFolderOf(const std::optional<std::string>& given) {
    if (!given)
        return Paths::At("runtime/profile");
    // A folder handed in is taken as it is, but never through a link.
    Paths::NoLinks(*given);
    return *given;
}

void MakeFolder(const std::string& folder) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(folder, ec)))
        return;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(fs::symlink_status(folder)))
        throw IoError("Не удалось создать папку профиля.");
    ::chmod(folder.c_str(), 0700);
    Paths::NoLinks(folder);
}

// The plain start window standing in for the home window until that is built.
class StartWindow final : public QtWindow {
  public:
    StartWindow() {
        SetTitle("Начало работы");
        SetMinimum(900, 560);
        resize(900, 560);
    }
};

}  // namespace

// Message windows asked for without waiting: each is posted and opened over this window.
class PraloShell::PostedMessages final : public MessageDialogs {
  public:
    PostedMessages(PraloShell& shell, std::shared_ptr<bool> alive)
        : shell_(shell), alive_(std::move(alive)) {}
    void Show(MessageRequest request) override {
        QtExecutor::Interface().Post([this, alive = alive_, request = std::move(request)] {
            if (!*alive || !shell_.Visible())
                return;
            std::string text = request.Text;
            if (request.Second)
                text += "\n" + *request.Second;
            Start(Dialogs::Message(FlowContext{}, *shell_.context_, shell_, text, std::nullopt,
                                   request.Button),
                  QtExecutor::Interface());
        });
    }

  private:
    PraloShell& shell_;
    std::shared_ptr<bool> alive_;
};

PraloShell::Extensions& PraloShell::Extend() {
    static Extensions extensions;
    return extensions;
}

PraloShell::PraloShell(std::optional<std::string> profileFolder) : extend_(Extend()) {
    // 1–2: the members hold their defaults; this is the toolkit window.
    // 3: the profile folder.
    profile_ = ProfileFolderOf(profileFolder);
    MakeFolder(profile_);
    // 4–5: the appearance system over the profile's interface style, the builder context.
    timers_ = std::make_unique<QtTimers>();
    styles_ = std::make_unique<InterfaceStyles>(
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), *timers_},
        (fs::path(profile_) / "interface-style.json").string());
    styles_->SetTheme(values_.theme);
    palette_ = std::make_unique<QtThemePalette>(*styles_);
    context_ = std::make_unique<UiContext>();
    builder_ = std::make_unique<UiBuilder>(
        UiBuilder::Services{*context_, *styles_, UiClock::System(), *timers_});
    dialogs_ = std::make_unique<QtDialogs>(*builder_);
    context_->SetDialogHost(dialogs_.get());
    settingsFile_ = std::make_unique<ShellSettings>(profile_);
    messages_ = std::make_unique<PostedMessages>(*this, alive_);
    geometry_ = std::make_unique<WindowGeometryStore>(
        (fs::path(profile_) / WindowGeometryStore::kFile).string(), *messages_);
    windows_ = std::make_unique<QtWindows>(
        QtWindows::Services{*builder_, nullptr, geometry_.get(), nullptr});

    // 6: title, sizes, registration.
    SetTitle(EditorScreen::kTitle);
    SetMinimum(kMinWidth, kMinHeight);
    SetWidth(kWidth);
    SetHeight(kHeight);
    windows_->Window(*this, kWindowId);
    // 7–8: file drops and the warm-ups once the window opened.
    Step(extend_.SetupFileDrops);
    if (extend_.WarmUps)
        OnOpened([this](UiWindow&) { Step(extend_.WarmUps); });

    // 9: the engine over a text shaper of its own, and the canvas.
    shaper_ = std::make_unique<TextShaper>();
    editor_ = std::make_unique<StageEditor>(*shaper_, EditorClock::MonotonicMilliseconds,
                                            FieldCounterNumbers::Builder());
    if (extend_.MakeCanvas)
        screen_.Canvas = extend_.MakeCanvas(*this);
    // Screen readers (and the data panel's drag tests) find the label's surface by name.
    if (screen_.Canvas && screen_.Canvas->accessibleName().isEmpty())
        screen_.Canvas->setAccessibleName("Холст");
    if (!screen_.Canvas) {
        screen_.Canvas = new QWidget;
        screen_.Canvas->setFocusPolicy(Qt::StrongFocus);
        screen_.Canvas->setAttribute(Qt::WA_OpaquePaintEvent, false);
        screen_.Canvas->setMinimumSize(1, 1);
    }
    screen_.Canvas->setObjectName(kCanvasId);

    // 10–11: the command list, the router attached to this window.
    Step(extend_.SetupCommands);
    // The router and the menu bar of the application commands: every window the builder
    // attaches gets the bar; quitting closes this window, which ends the program.
    MainCommands::Host own;
    own.Builder = builder_.get();
    own.Main = this;
    own.Editor = editor_.get();
    own.DocumentOpen = [this] { return DocumentOpen(); };
    own.Canvas = [this] { return screen_.Canvas; };
    own.Layers = [this] { return screen_.LayersRows; };
    own.ZoomBy = [this](double factor) {
        if (documents_)
            documents_->ZoomBy(factor);
    };
    own.Fit = [this] {
        if (documents_)
            documents_->Fit();
    };
    own.Actual = [this] {
        if (documents_)
            documents_->Actual();
    };
    own.DraftPending = [this] { return inspector_ && inspector_->DraftPending(); };
    own.DeleteSelected = [this]() -> Task<void> {
        if (inspector_)
            return inspector_->DeleteSelected();
        editor_->Delete();
        return Done();
    };
    own.DiscardDraft = [this] { inspector_->Fill(); };
    own.SettleDraft = [this]() -> Task<bool> {
        if (!inspector_)
            return Ready(true);
        return inspector_->Resolve();
    };
    own.CloseDocument = [this]() -> Task<void> {
        if (!documents_)
            return Done();
        return documents_->Run("close");
    };
    if (extend_.RunTool)
        own.RunTool = [this](std::string tool) { return extend_.RunTool(*this, std::move(tool)); };
    if (extend_.ClipboardObjects)
        own.ClipboardObjects = [this](std::string id) {
            return extend_.ClipboardObjects(*this, std::move(id));
        };
    if (extend_.InsertObject)
        own.InsertObject = [this](std::string kind) {
            return extend_.InsertObject(*this, std::move(kind));
        };
    if (extend_.GuideAction)
        own.GuideAction = [this](std::string action) { return extend_.GuideAction(*this, std::move(action)); };
    if (extend_.GuideSelected)
        own.GuideSelected = [this] { return extend_.GuideSelected(*this); };
    // The File menu opens the same windows as the data panel and the sources dialog.
    own.ShowIntegrations = [this](UiWindow& over) {
        if (dataWindows_)
            dataWindows_->Windows().ShowIntegrations(over);
    };
    own.ShowHonestCodes = [this](UiWindow& over) {
        // Exports the start could not settle are tried again before their codes are shown.
        if (PrintJobResume::ExportProblems()) {
            PrintJobResume::Context exports;
            exports.CodeStore = Paths::At(ReprintDocs::kCodeStore);
            PrintJobResume::OfferInterruptedExports(exports);
        }
        if (dataWindows_)
            dataWindows_->Windows().ShowHonestCodes(over);
    };
    own.DiagnosticsSetup = [this] {
        return Diagnostics::Setup{shaper_.get(), Paths::Root(), profile_ + "/templates",
                                  [] { return DiagnosticPrinter::Line(DiagnosticPrinter::System()); }};
    };
    mainCommands_ = std::make_unique<MainCommands>(std::move(own));
    mainCommands_->Runner().ClearError = [this] { SetErrorText(""); };
    mainCommands_->Runner().ShowError = [this](std::exception_ptr failure) { Error(failure); };
    DataPanelHooks dataHooks;
    // Until the data panel exists its messages go to the status line.
    // The data panel shows its messages in the status line; each is also one line on
    // standard output, where the program's other reports go.
    dataHooks.showDataMessage = [](const std::string& text) {
        std::printf("data %s\n", text.c_str());
        std::fflush(stdout);
    };
    DataPanelCanvas::ConnectScenes([this] { return CanvasControl(); }, shaper_.get(), dataHooks);
    dataHooks.documentCounters = [this]() -> std::string {
        if (!DocumentOpen())
            return {};
        const EditableDocumentBase& document = editor_->DocumentBase();
        return std::to_string(document.Generation()) + "|" + std::to_string(document.Version());
    };
    DataPanel::Label openLabel;
    openLabel.tree = [this]() -> const JsonValue* {
        return DocumentOpen() ? editor_->DocumentBase().View() : nullptr;
    };
    openLabel.document = [this]() -> EditableDocumentBase* {
        return DocumentOpen() ? &editor_->DocumentBase() : nullptr;
    };
    openLabel.tabPath = [this](const std::string& labelId) -> std::optional<std::string> {
        if (documents_)
            return documents_->PathOfLabel(labelId);
        const JsonValue* tree = DocumentOpen() ? editor_->DocumentBase().View() : nullptr;
        const JsonValue* id = tree ? tree->Find("id") : nullptr;
        const auto& file = static_cast<const DocumentSession&>(editor_->CurrentDocument()).File();
        if (!id || !id->IsString() || id->AsString() != labelId || !file)
            return std::nullopt;
        return file->Path;
    };
    openLabel.engine = [this]() -> EditorEngineBase* { return DocumentOpen() ? editor_.get() : nullptr; };
    openLabel.documentKey = [this]() -> std::string {
        if (!DocumentOpen())
            return {};
        const EditableDocumentBase& document = editor_->DocumentBase();
        const JsonValue* id = document.View() ? document.View()->Find("id") : nullptr;
        return DataPanelKey::Document(id && id->IsString() ? id->AsString() : std::string(),
                                      document.Generation(), document.Version());
    };
    openLabel.run = [this](const std::function<void()>& action) { Run(action); };
    DataPanelCanvas::Connect([this] { return CanvasControl(); }, openLabel.tree, openLabel);
    dataWindows_ = std::make_unique<ProgramDataWindows>(*builder_, *this, profile_,
                                                        std::move(dataHooks),
                                                        std::move(openLabel));
    ProgramDataWindows* data = dataWindows_.get();
    ShellIntegrations::Install(*builder_, data->Windows());
    data->Windows().statusShown = [this] {
        return screen_.Status ? screen_.Status->Text() : std::string();
    };
    data->Windows().setStatus = [this](const std::string& text) {
        if (screen_.Status)
            SetStatus(text);
    };
    data->Flow().clearSelection = [this] {
        if (DocumentOpen())
            editor_->Select(std::nullopt);
    };
    data->Flow().showCard = [this] {
        const auto label = sections_.find("label");
        if (label == sections_.end() || !label->second)
            return;
        if (!label->second->State().Expanded) {
            label->second->State().Open();
            label->second->Sync();
        }
    };
    ShellCommands::Services services{*builder_, *styles_, *this,
                                     [this] {
                                         if (session_)
                                             session_->RequestQuit(false);
                                         else
                                             Close();
                                     },
                                     profile_, this, [this](QWidget*) { OpenPrinters(); },
                                     [data] {
                                         // The data panel's entry leaves print mode first.
                                         const PrintHooks& hooks = PrintHooks::Get();
                                         if (hooks.PrintModeShown && hooks.PrintModeShown() &&
                                             hooks.TogglePrintMode)
                                             hooks.TogglePrintMode();
                                         return data->ConnectCommand(true);
                                     },
                                     [this] { ShowHome(); }};
    services.Settle = [this](const AppCommand& command, QWidget* window) {
        return SettleDraft(command, window);
    };
    if (extend_.RecentEntries)
        services.RecentEntries = [this] { return extend_.RecentEntries(*this); };
    if (extend_.OpenRecent)
        services.OpenRecent = [this](std::string id) { return extend_.OpenRecent(*this, std::move(id)); };
    services.ChooseTheme = [this](const std::string& theme) {
        SetRequestedTheme(theme);
        SettingsSave();
    };
    services.SaveSettings = [this] { SettingsSave(); };
    commands_ = std::make_unique<ShellCommands>(std::move(services));
    DocumentOpened.Subscribe([data](const std::string&) { data->LabelOpened(); });
    // The damaged-library question waits for the window to be on screen.
    OnOpened([data](UiWindow&) { data->AfterMainWindowShown(); });
    // 12: the draft boundary.
    Step(extend_.SetupDraftBoundary);

    // 14: after a fault the work is saved and the report offered by their own parts.
    // 15: the document's history-shortened notice.
    historyToken_ = editor_->CurrentDocument().HistoryShortened.Subscribe(
        [this](int32_t left) { HistoryShortenedNotice(left); });

    // 13, 16–20: the screen.
    BuildRows();

    // 21: engine and window events.
    editor_->Changed.Subscribe([this] {
        Refresh();
        if (sheets_) {
            sheets_->Schedule();
        }
    });
    editor_->Failed.Subscribe([this](std::exception_ptr failure) { Error(failure); });

    // 23–30.
    Step(extend_.SetupDocuments);
    Step(extend_.SetupOutput);
    Step(extend_.SetupSession);
    Step(extend_.LoadLayout);
    SettingsLoad();
    Step(extend_.InstallNativeMenu);
    Step(extend_.SetupAuthoring);
    Step(extend_.SetupAdaptive);
    Step(extend_.SetupCanvasAuthoring);
    Refresh();
    // 31–33.
    PlaceOnScreen();
    Step(extend_.SetupObjectMenu);
    Step(extend_.SetupGuides);
    if (extend_.CheckAtStart)
        OnOpened([this](UiWindow&) { Step(extend_.CheckAtStart); });
}

Task<SharedSourceId> PraloShell::ResolveSharedSource(JsonValue document, std::string path) {
    return dataWindows_->ResolveSharedSource(std::move(document), std::move(path));
}

PrintersWindow* PraloShell::OpenPrintersWindow() const {
    return printers_ && printers_->isVisible() ? printers_.get() : nullptr;
}

void PraloShell::OpenPrinters() {
    if (printers_ && printers_->isVisible()) {
        printers_->Activate();
        return;
    }
    printers_.reset();
    printers_ = std::make_unique<PrintersWindow>(PrintersWindow::Parts{
        *builder_, PrinterSettingsStore::InProfile(), PrintJournal::InProfile(), nullptr});
    context_->Window(*printers_, PrintersWindow::kId);
    printers_->Show();
}

PraloShell::~PraloShell() {
    // Destroyed without closing: the close is handled here, while the services its
    // handlers reach still live (the base would do it after they are gone). It also closes
    // the dialogs over this window, so the flows awaiting them end. Hidden now, the toolkit
    // sends the window no close of its own once those services are gone.
    if (!HasClosed())
        EventGuard::Run("window destroyed", [&] { NotifyClosed(std::any()); });
    EventGuard::Run("window destroyed", [&] { hide(); });
    // The sheet layout window uses the builder, the registry and the documents' compositions:
    // a deferred deletion would run after they are gone.
    if (sheets_)
        EventGuard::Run("window destroyed", [&] { sheets_->EndSheetWindow(); });
    *alive_ = false;
    canvasAuthoring_.reset();
    output_.reset();
    session_.reset();
    documents_.reset();
    if (home_)
        home_->Close();
    home_.reset();
    retiredHomes_.clear();
    if (editor_)
        editor_->CurrentDocument().HistoryShortened.Unsubscribe(historyToken_);
    // The widgets are bound to the appearance system and the builder: they go first.
    ownedSections_.clear();
    inspector_.reset();
    layerList_.reset();
    printers_.reset();
    dataWindows_.reset();
    if (screen_.Canvas && !screen_.Canvas->parent())
        delete screen_.Canvas;
    delete layout();
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    menus_.reset();
    commands_.reset();
    builder_->SetRouter(nullptr);
}

void PraloShell::Step(const Extensions::Step& step) {
    if (step)
        step(*this);
}

DataLibrary& PraloShell::Data() {
    if (!data_)
        data_ = std::make_unique<DataLibrary>(profile_);
    return *data_;
}

// ---- The failure line ------------------------------------------------------------------

void PraloShell::Run(const std::function<void()>& action) {
    SetErrorText("");
    try {
        action();
    } catch (...) {
        Error(std::current_exception());
    }
}

void PraloShell::Error(const std::exception_ptr& failure) {
    const FailureLineChoice choice = FailureLine::Choose(failure);
    SetErrorText(choice.Text);
    if (choice.ReleaseMemory)
        ReleaseMemorySoon();
    if (choice.Remember)
        AppFaults::Remember(failure);
}

void PraloShell::ReleaseMemorySoon() {
    if (!MemoryRelease::Shared().Accept())
        return;
    QtExecutor::Interface().Post(UiPriority::Background, [] { MemoryRelease::TrimHeap(); });
}

void PraloShell::HistoryShortenedNotice(int64_t stepsLeft) {
    const JsonValue* tree = editor_->CurrentDocument().View();
    std::optional<std::string> id;
    if (tree)
        id = ValueRules::S(*tree, "id");
    const std::optional<HistoryNoticeText> notice =
        historyNotice_.Take(id, stepsLeft, tree && HistoryNotice::HasPictures(*tree));
    if (!notice)
        return;
    std::shared_ptr<bool> alive = alive_;
    QtExecutor::Interface().Post([this, alive, text = *notice] {
        if (!*alive)
            return;
        Start(Dialogs::Message(FlowContext{}, *context_, *this, text.Text, text.Title, text.Button),
              QtExecutor::Interface());
    });
}

void PraloShell::ShowDataMessage(const std::string& text) {
    dataWindows_->Panel().ShowMessage(text);
}

void PraloShell::SetStatus(const std::string& text) {
    screen_.Status->SetText(text);
}

void PraloShell::SetErrorText(const std::string& text) {
    screen_.ErrorLine->SetText(text);
    const StatusLineState state = EditorScreen::StatusLine(text);
    screen_.ErrorLine->setVisible(state.ErrorVisible);
    screen_.Warning->setVisible(state.WarningIconVisible);
    screen_.Status->setVisible(state.StatusVisible);
}

std::string PraloShell::ErrorText() const {
    return screen_.ErrorLine->Text();
}

// ---- Home, start and editor ------------------------------------------------------------

bool PraloShell::DocumentOpen() const {
    // Asked several times a refresh: the tree itself, never a copy of it.
    return editor_->CurrentDocument().View() != nullptr;
}

std::function<bool()> PraloShell::WhileUnchanged() const {
    QPointer<const PraloShell> guard(this);
    // Without the documents part the engine's one document stands for the tab.
    return LocalMenu::WhileUnchanged(
        [guard]() -> std::string {
            if (!guard)
                return "closed";
            if (guard->documents_)
                return guard->documents_->CurrentWorkspace();
            return "document:" + std::to_string(guard->editor_->CurrentDocument().Serial());
        },
        [guard]() -> int64_t { return guard ? guard->editor_->CurrentDocument().Version() : -1; });
}

bool PraloShell::StartState() const {
    return home_ && home_->Visible() && !DocumentOpen();
}

QtWindow& PraloShell::CreateHome() {
    if (home_)
        return *home_;
    home_ = extend_.MakeHome ? extend_.MakeHome(*this) : nullptr;
    if (!home_) {
        home_ = std::make_unique<StartWindow>();
        windows_->Window(*home_, "home");
    }
    QtWindow& home = *home_;
    std::shared_ptr<bool> alive = alive_;
    home.OnOpened([this, alive](UiWindow& opened) {
        // Centred once it has its size.
        QPointer<QtWindow> weak(dynamic_cast<QtWindow*>(&opened));
        QtExecutor::Interface().Post(UiPriority::Background, [this, alive, weak] {
            if (*alive && weak && weak == home_.get())
                AdditionalWindows::PlaceBeforeShowing(*weak, nullptr);
        });
        ApplyStartState();
    });
    home.OnClosed([this, alive](UiWindow& closed, const std::any&) {
        if (!*alive || &closed != home_.get())
            return;
        // The window object may still be on the stack of its own close: it is let go later.
        retiredHomes_.push_back(std::move(home_));
        QtExecutor::Interface().Post([this, alive] {
            if (*alive)
                retiredHomes_.clear();
        });
        ApplyStartState();
        if (!markedClosed_ && !Visible() && !(session_ && session_->InBackground()))
            ShowEditor();
    });
    return home;
}

void PraloShell::ApplyStartState() {
    const bool start = StartState();
    screen_.MainGrid->setEnabled(!start);
    screen_.Toolbar->setEnabled(!start);
    screen_.TabPanel->setVisible(DocumentOpen());
    screen_.RightExpand->setVisible(false);
    for (auto& [key, section] : sections_) {
        section->State().HeldClosed = start;
        section->Sync();
    }
}

void PraloShell::ShowHome() {
    QtWindow& home = CreateHome();
    if (!home.Visible())
        Start(AdditionalWindows::OpenAdditionalDialog<bool>(home, *this), QtExecutor::Interface());
    home.raise();
    home.Activate();
    ApplyStartState();
    if (output_)
        output_->BeginPrintJobOffer();
}

void PraloShell::ShowEditor() {
    if (!Visible())
        Show();
    // Back to the editor: the windows presented over it (the home window among them) close,
    // so an opened label is not left behind them with the editor locked.
    if (Registration())
        AdditionalWindows::ReturnToEditor(*this);
    else
        Activate();
}

void PraloShell::ShowStart() {
    if (session_ && session_->AfterRecoveryOffer([this] { ShowStart(); }))
        return;
    try {
        if (!DocumentOpen() && !markedClosed_)
            ShowHome();
    } catch (...) {
        Error(std::current_exception());
    }
}

void PraloShell::closeEvent(QCloseEvent* event) {
    if (session_ && !session_->Closed()) {
        // Closing the window leaves the program in the background; only a quit ends it.
        event->ignore();
        session_->CloseToBackground();
        return;
    }
    markedClosed_ = true;
    QtWindow::closeEvent(event);
    if (event->isAccepted()) {
        if (home_)
            home_->Close();
        editor_->CurrentDocument().Close();
    } else {
        markedClosed_ = false;
    }
}

// ---- Settings, theme, units ------------------------------------------------------------

void PraloShell::SettingsLoad() {
    ShellSettingsValues loaded;
    const SettingsLoadOutcome outcome = settingsFile_->SettingsLoad(loaded);
    values_ = loaded;
    values_.theme = ThemeRules::Requested(values_.theme);
    canvas_.Rulers = values_.rulers;
    canvas_.Grid = values_.grid;
    canvas_.Smart = values_.smart;
    canvas_.UnitsFactor = DisplayUnits::Factor(values_.units);
    canvas_.Badges = ViewBadges::Load(settingsFile_->BadgesPath());
    RefreshToggles();
    SetupSystemTheme();
    ApplyRequestedTheme();
    if (outcome.failure) {
        if (outcome.cause)
            AppFaults::Remember(outcome.cause);
        Error(outcome.failure);
    }
}

void PraloShell::SettingsSave() {
    if (SettingsChanged)
        SettingsChanged();
    values_.rulers = canvas_.Rulers;
    values_.grid = canvas_.Grid;
    values_.smart = canvas_.Smart;
    settingsFile_->SettingsSave(values_);
}

void PraloShell::ApplyUnits(const std::string& units) {
    values_.units = units;
    SetCanvasOption(
        [&units](CanvasOptions& options) { options.UnitsFactor = DisplayUnits::Factor(units); });
    Refresh();
    SettingsSave();
}

void PraloShell::SetupSystemTheme() {
    if (followingSystem_)
        return;
    followingSystem_ = true;
    std::shared_ptr<bool> alive = alive_;
    auto follow = [](PraloShell* shell, std::shared_ptr<bool> alive) -> Task<void> {
        const std::string theme = co_await ColorSchemePortal::Read();
        if (*alive)
            shell->SystemColorsChanged(theme);
    };
    Start(follow(this, alive), QtExecutor::Interface());
    ColorSchemePortal::Watch(this, [this, alive](const std::string& theme) {
        QtExecutor::Interface().Post([this, alive, theme] {
            if (*alive)
                SystemColorsChanged(theme);
        });
    });
}

void PraloShell::SystemColorsChanged(const std::string& systemTheme) {
    systemTheme_ = systemTheme;
    if (ThemeRules::FollowsSystem(values_.theme))
        ApplyRequestedTheme();
}

void PraloShell::ApplyRequestedTheme() {
    const int variant = systemTheme_ == "Dark" ? ThemeRules::kSystemDark : ThemeRules::kSystemLight;
    std::string theme = ThemeRules::EffectiveTheme(values_.theme, variant);
    // The appearance theme a check of the screen asks for, over the settings' choice and
    // never saved: "Gray" is reached no other way.
    if (const char* checked = std::getenv("DADUZ_APPEARANCE_THEME");
        checked && (std::string_view(checked) == "Light" || std::string_view(checked) == "Dark" ||
                    std::string_view(checked) == "Gray"))
        theme = checked;
    if (theme != styles_->Theme())
        styles_->SetTheme(theme);
}

void PraloShell::SetRequestedTheme(std::string theme) {
    values_.theme = ThemeRules::Requested(theme);
    ApplyRequestedTheme();
}

void PraloShell::CycleApplicationTheme() {
    SetRequestedTheme(ThemeRules::Cycled(styles_->Theme()));
    SettingsSave();
}

double PraloShell::FromMM(double mm) const {
    return DisplayUnits::FromMM(mm, values_.units);
}

double PraloShell::ToMM(double value) const {
    return DisplayUnits::ToMM(value, values_.units);
}

bool PraloShell::MillimeterField(std::string_view name) {
    return DisplayUnits::MillimeterField(name);
}

void PraloShell::SetCanvasOption(const std::function<void(CanvasOptions&)>& change) {
    const CanvasOptions before = canvas_;
    change(canvas_);
    if (canvas_.Rulers != before.Rulers || canvas_.Grid != before.Grid ||
        canvas_.UnitsFactor != before.UnitsFactor) {
        RefreshToggles();
        if (DisplayOptionsChanged)
            DisplayOptionsChanged();
    }
    screen_.Canvas->update();
}

// ---- The screen's upkeep ---------------------------------------------------------------

void PraloShell::RefreshButtons() {
    const bool open = DocumentOpen();
    for (UButton* button : documentButtons_)
        button->setEnabled(open);
    CommandButtonFacts facts;
    facts.DocumentOpen = open;
    if (open) {
        facts.Participants = static_cast<int>(editor_->AlignmentParticipants().size());
        facts.HasUnion = editor_->Union(true).has_value();
    }
    facts.Armed = armedTool_ ? armedTool_() : std::string();
    facts.Rotating = editor_->RotateMode;
    for (const auto& [key, button] : commandButtons_) {
        const std::optional<ButtonLook> look = EditorScreen::CommandButton(key, facts);
        if (!look)
            continue;
        button->setEnabled(look->Enabled);
        if (button->Selected() != look->Selected)
            button->SetSelected(look->Selected);
    }
}

void PraloShell::Refresh() {
    const bool open = DocumentOpen();
    RefreshButtons();
    if (!open) {
        screen_.TabCaption->SetText("Нет документа");
        SetStatus(EditorScreen::kNoDocumentStatus);
    }
    Step(extend_.Refresh);
    dataWindows_->Panel().Refresh();
    if (layerList_) {
        layerList_->Refresh();
    }
    if (inspector_) {
        inspector_->Refresh();
        dataWindows_->Cards().RefreshDataCards();
    }
    ApplyStartState();
    // Last: the sheet sidebar follows the tab that is current now.
    if (sheets_) {
        sheets_->Update();
    }
}

void PraloShell::PlaceOnScreen() {
    // A first start fills the primary screen's working area, which Qt gives in logical
    // pixels already; a saved size is restored instead.
    QScreen* primary = QGuiApplication::primaryScreen();
    fitFrame_ = true;
    if (const auto saved = geometry_->RestoredSize(kWindowId)) {
        SetWidth(saved->first);
        SetHeight(saved->second);
    } else if (primary) {
        const QRect area = primary->availableGeometry();
        if (area.width() > 0 && area.height() > 0) {
            SetWidth(area.width());
            SetHeight(area.height());
        }
    }
    AdditionalWindows::PlaceBeforeShowing(*this, nullptr);
}

bool PraloShell::event(QEvent* event) {
    const bool handled = QtWindow::event(event);
    if (fitFrame_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        EventGuard::Run("main window frame", [this] {
            const QRect frame = frameGeometry();
            const QRect client = geometry();
            QScreen* shown = screen();
            if (frame == client || !shown)
                return;
            // The decorations are known now: the whole frame is kept inside the working area,
            // the title bar taken out of the height when it does not fit, so the status line
            // stays on the screen; the width stays as it is.
            fitFrame_ = false;
            const QRect area = shown->availableGeometry();
            int height = client.height();
            const int excess = frame.height() - area.height();
            if (excess > 0) {
                height = std::max<int>(MinHeight(), client.height() - excess);
                resize(client.width(), height);
            }
            const int frameHeight = frame.height() - client.height() + height;
            int top = std::min(frame.top(), area.top() + area.height() - frameHeight);
            top = std::max(top, area.top());
            if (top != frame.top())
                move(frame.left(), top);
        });
    }
    return handled;
}

// ---- Owner interfaces ------------------------------------------------------------------

std::vector<AppCommand> PraloShell::DefineCommands() {
    return extend_.DefineCommands ? extend_.DefineCommands(*this) : std::vector<AppCommand>{};
}

std::optional<std::pair<std::string, std::string>> PraloShell::ButtonFor(
    const std::string& commandId) const {
    for (const ToolbarItem& item : EditorScreen::ToolGroup())
        if (item.Button &&
            ButtonCommands::ButtonCommand(EditorScreen::ToolbarId(item.Button->Key)) == commandId)
            return std::make_pair(item.Button->Key, item.Button->Caption);
    for (const auto& [key, button] : commandButtons_)
        if (ButtonCommands::ButtonCommand("editor.tools." + key) == commandId)
            return std::make_pair(std::string(key.rfind("align", 0) == 0 ? key : "tool." + key),
                                  button->accessibleName().toStdString());
    return std::nullopt;
}

// The label's own commands; the tools stay with the toolbar's actions until the canvas
// takes them. "close" is the window's: in the main window with a label open the tab closes,
// any other window (and the main window without a label) closes itself.
bool PraloShell::OwnCommand(const std::string& id) {
    return (MainCommands::Handles(id) && id.rfind("tool.", 0) != 0) || id == "close";
}

bool PraloShell::CommandsBusy(QWidget* window) {
    return window && window->window() == this && mainCommands_ && mainCommands_->Runner().Busy();
}

bool PraloShell::CanCommand(const AppCommand& command, QWidget* window, bool fromKey) {
    // The sheet layouts window takes "duplicate" while it is the active window.
    if (auto* templates = dynamic_cast<TemplateWindow*>(window); templates && command.Id == "duplicate")
        return templates->CanCommand(command.Id);
    const std::string& id = command.Id;
    // The sheet layout window takes the commands it can carry out while it is active.
    if (SheetWindow* sheets = sheets_ ? sheets_->SheetWindowOf(window) : nullptr;
        sheets && sheets->CanRoute(id))
        return true;
    // The sheet layout window opens over the current composition, or comes to the front.
    if (id == "sheets")
        return sheets_ && !StartState() &&
               (sheets_->SheetWindowOf(window) || mainCommands_->Can(command, window, fromKey));
    // The sidebar grid takes the cell commands while it holds the focus.
    if (sheets_ && window && window->window() == this && sheets_->GridFocused() &&
        SheetGridCommands::Routed(id))
        return true;
    // The parts' own states (a save running, a quit finished) come on top of the window's
    // rules: the open label's commands stay with the main window, none runs while busy.
    if (session_ && session_->Handles(id))
        return session_->Can(id) && mainCommands_->Can(command, window, fromKey);
    if (documents_ && documents_->Handles(id) && id != "close")
        return documents_->Can(id) && mainCommands_->Can(command, window, fromKey);
    if (output_ && output_->Handles(id))
        return output_->Can(id) && mainCommands_->Can(command, window, fromKey);
    for (const std::unique_ptr<IShellOutput>& part : parts_)
        if (part->Handles(id))
            return part->Can(id) && mainCommands_->Can(command, window, fromKey);
    if (OwnCommand(id))
        return mainCommands_->Can(command, window, fromKey);
    if (StartState() || !ButtonFor(id))
        return false;
    // The tools and the symbols run as the tool column's actions, under the label's rules.
    if (id.rfind("tool.", 0) == 0 || id == "symbols")
        return mainCommands_->Can(command, window, fromKey);
    return true;
}

Task<bool> PraloShell::SettleDraft(const AppCommand& command, QWidget* window) {
    QWidget* target = window ? window->window() : this;
    if (!inspector_ || !CommandAvailability::SettlesDraft(command, target == this))
        co_return true;
    Task<bool> settling = inspector_->Resolve();
    co_return co_await std::move(settling);
}

Task<void> PraloShell::ExecuteCommand(const AppCommand& command, QWidget* window) {
    if (auto* templates = dynamic_cast<TemplateWindow*>(window); templates && command.Id == "duplicate") {
        Task<void> copy = templates->InvokeCommand(command.Id);
        co_await std::move(copy);
        co_return;
    }
    if (SheetWindow* sheets = sheets_ ? sheets_->SheetWindowOf(window) : nullptr;
        sheets && sheets->CanRoute(command.Id)) {
        Task<void> routed = sheets->InvokeCommand(command.Id);
        co_await std::move(routed);
        co_return;
    }
    if (command.Id == "sheets") {
        if (sheets_)
            sheets_->ShowSheets();
        co_return;
    }
    // The sidebar grid takes the cell commands while it holds the focus.
    if (sheets_ && window && window->window() == this && sheets_->GridFocused() &&
        SheetGridCommands::Routed(command.Id)) {
        Task<void> grid = sheets_->InvokeGridCommand(command.Id);
        co_await std::move(grid);
        co_return;
    }
    if (OwnCommand(command.Id)) {
        // Named, not a temporary in the awaited call: GCC 12 destroys such temporaries twice.
        // The own commands settle typed values under the guarded runner.
        Task<void> own = mainCommands_->Execute(command, window);
        co_await std::move(own);
        co_return;
    }
    Task<bool> settling = SettleDraft(command, window);
    if (!co_await std::move(settling))
        co_return;
    // A new action takes the failure of the one before off the status line, as under the
    // command runner: else an export that went through still showed the last one's refusal.
    // Quitting is no action of the label's; a refusal to quit shows its own text.
    if (command.Id != "quit-keep")
        SetErrorText("");
    if (session_ && session_->Handles(command.Id)) {
        Task<void> run = session_->Run(command.Id);
        co_await std::move(run);
        co_return;
    }
    if (documents_ && documents_->Handles(command.Id)) {
        Task<void> run = documents_->Run(command.Id);
        co_await std::move(run);
        co_return;
    }
    if (output_ && output_->Handles(command.Id)) {
        Task<void> run = output_->Run(command.Id);
        co_await std::move(run);
        co_return;
    }
    for (const std::unique_ptr<IShellOutput>& part : parts_) {
        if (part->Handles(command.Id)) {
            Task<void> run = part->Run(command.Id);
            co_await std::move(run);
            co_return;
        }
    }
    const auto button = ButtonFor(command.Id);
    if (!button)
        co_return;
    if (button->first == "rulers" || button->first == "grid")
        Toolbar(button->first);
    else
        Invoke(button->first, button->second.empty() ? command.Title : button->second);
    co_return;
}

bool PraloShell::CancelCommand(QWidget* window, const std::string& source) {
    // Escape in the sheet layout window ends the innermost thing in progress there.
    if (SheetWindow* sheets = sheets_ ? sheets_->SheetWindowOf(window) : nullptr)
        return sheets->CancelScoped();
    return mainCommands_->Cancel(window, source);
}

IApplicationCommandOwner::Figures PraloShell::CommandContext() {
    return {editor_->CurrentDocument().Generation(),
            static_cast<int64_t>(editor_->SelectedIds().size())};
}

void PraloShell::SetSession(std::unique_ptr<IShellSession> session) {
    session_ = std::move(session);
}

void PraloShell::BringForward() {
    if (session_)
        session_->ReturnFromBackground();
    else
        ShowEditor();
}

void PraloShell::RequestPlatformQuit() {
    QWidget* target = nullptr;
    for (const bool active : {true, false}) {
        for (UiWindow* window : context_->OpenWindows()) {
            if (!target && window->Visible() && (!active || window->Active()))
                target = dynamic_cast<QWidget*>(window);
        }
    }
    if (!target) {
        ShowEditor();
        target = this;
    }
    if (Commands().Can("quit", target)) {
        Start(Commands().Invoke("quit", target, "route"), QtExecutor::Interface());
    } else if (ProgramBusy()) {
        // Refused for now: the user learns why the desktop could not end the program.
        SetErrorText(QuitPlan::kBusy);
    }
}

bool PraloShell::ProgramBusy() const {
    if (mainCommands_ && mainCommands_->Runner().Busy())
        return true;
    // A run to a printer from the print window or a sheet holds the numbers it took until
    // it settles them.
    if (NumberedPrint::PhysicalRuns() > 0)
        return true;
    const std::function<bool()>& queue = PrintHooks::Get().QueueRunning;
    return queue && queue();
}

MyColorStore& PraloShell::MyColors() {
    if (!myColors_)
        myColors_ = std::make_unique<MyColorStore>(profile_ + "/my-colors.json");
    return *myColors_;
}

void PraloShell::SetDocuments(std::unique_ptr<IShellDocuments> documents) {
    documents_ = std::move(documents);
}

bool PraloShell::PartHandles(const std::string& commandId) const {
    for (const std::unique_ptr<IShellOutput>& part : parts_)
        if (part->Handles(commandId))
            return part->Can(commandId);
    return false;
}

Task<void> PraloShell::RunPart(std::string commandId) {
    for (const std::unique_ptr<IShellOutput>& part : parts_) {
        if (part->Handles(commandId)) {
            Task<void> run = part->Run(commandId);
            co_await std::move(run);
            co_return;
        }
    }
}

Task<void> PraloShell::RouteCommand(std::string id) {
    Task<int> run = Commands().Invoke(id, this, "route");
    co_await std::move(run);
}

Task<void> PraloShell::OpenDocument(std::string path) {
    if (!documents_)
        throw InvalidDataError("«Открыть файл» пока недоступно в этой версии.");
    // A label handed in (the command line, a second copy) while the start's recovery question
    // is open waits for its answer: its tab coming forward would close the question with
    // what lies over the editor, and the tabs kept from before the crash would not be offered.
    CompletionSource<> answered;
    auto wait = answered.Wait();
    if (session_ && session_->AfterRecoveryOffer([source = std::move(answered)]() mutable { source.SetResult(); })) {
        // A session that ends before the answer drops the source, and the wait ends with it.
        bool ended = false;
        try {
            co_await std::move(wait);
        } catch (const AbandonedCompletion&) {
            ended = true;
        }
        // Quit or sent to the background meanwhile: nothing opens in a program on its way out.
        if (ended || session_->Closed() || session_->InBackground())
            co_return;
    }
    Task<void> open = documents_->OpenPath(std::move(path));
    co_await std::move(open);
}

Task<void> PraloShell::ExecuteRecentMenu(std::string path) {
    std::exception_ptr failure;
    try {
        Task<void> open = OpenDocument(std::move(path));
        co_await std::move(open);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    const std::string message = R::Error(failure);
    const std::string details = FailureText::Full(failure);
    Task<void> shown = Dialogs::Failure(FlowContext{}, *context_, *this, message, details,
                                        std::nullopt);
    co_await std::move(shown);
}

AppCommands& PraloShell::Commands() const {
    return commands_->Router();
}

std::optional<std::string> PraloShell::CommandCaption(const std::string& commandId) {
    for (const AppCommand& command : Commands().Commands().Current())
        if (command.Id == commandId)
            return Commands().Caption(commandId);
    return std::nullopt;
}

void PraloShell::ToggleSharedSheets() {
    values_.sharedSheets = !values_.sharedSheets;
    SettingsSave();
    const bool reopen = sheets_ && sheets_->CloseSheets();
    if (sheets_) {
        sheets_->Update();
    }
    // Reopened once the closed window has finished closing, over the composition that is
    // current now.
    if (reopen) {
        QPointer<PraloShell> guard(this);
        QtExecutor::Interface().Post(UiPriority::Background, [guard] {
            if (guard && guard->sheets_)
                EventGuard::Run("sheets reopen", [&] { guard->sheets_->ShowSheets(); });
        });
    }
}

}  // namespace daduz
