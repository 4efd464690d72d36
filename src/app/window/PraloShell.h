#pragma once

#include <any>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/IApplicationCommandOwner.h"
#include "app/sheets/ISheetWindowOwner.h"
#include "app/templates/ITemplateWindowOwner.h"
#include "authoring/HistoryNotice.h"
#include "authoring/SettingsRows.h"
#include "authoring/ShellSettings.h"
#include "core/base/Errors.h"
#include "core/json/Json.h"
#include "data/DaduzSourcesFile.h"
#include "authoring/WorkingColors.h"
#include "editor/PasteSeries.h"
#include "editor/EditorEvent.h"
#include "sheetviews/WorkspaceSource.h"
#include "app/templates/TemplateWindow.h"
#include "ui/qt/base/QtWindow.h"

class QImage;
class QWidget;

namespace daduz {

class AutomationPass;

class MyColorStore;

class AppCommands;
class TemplateLibrary;
class MainCommands;
class ShellCommands;
class PrintersWindow;
class ProgramDataWindows;
class DataLibrary;
class InterfaceMenus;
class InterfaceStyles;
class QtDialogs;
class QtGridLayout;
class QtSection;
class QtThemePalette;
class QtTimers;
class StageEditor;
class InspectorPanel;
class MyColorStore;
class LayerList;
class TextShaper;
class TokenIcon;
class UButton;
class UDaduz;
class UPanel;
class UScroll;
class UiBuilder;
class UiContext;
class WindowGeometryStore;
class QtWindows;

// The canvas switches the main window reads, sets and saves; the canvas control keeps them
// until it draws them itself.
struct CanvasOptions {
    bool Rulers = true;
    bool Grid = false;
    bool Smart = true;
    bool Badges = true;
    double UnitsFactor = 1;
};

// The open documents (tabs, opening, saving, closing) as the documents part serves them.
class IShellDocuments {
  public:
    virtual ~IShellDocuments() = default;
    // Opens a label file in a new tab, or switches to the tab that has it open; a failure
    // passes on, its message naming the file.
    virtual Task<void> OpenPath(std::string path) = 0;
    // The commands the documents run ("open", "save", "saveas", "close", "tab-duplicate").
    virtual bool Handles(const std::string& commandId) const = 0;
    virtual bool Can(const std::string& commandId) const = 0;
    virtual Task<void> Run(std::string commandId) = 0;
    // A save of the current document is running.
    virtual bool Saving() const = 0;
    // The file of an open tab whose label has this id (the first such tab); none when no
    // tab with a file has it.
    virtual std::optional<std::string> PathOfLabel(const std::string& labelId) const = 0;
    // The canvas's zoom: by a factor, to fit the label, to 100 %.
    virtual void ZoomBy(double factor) = 0;
    virtual void Fit() = 0;
    virtual void Actual() = 0;
    // The identifier of the current tab; "" when none is current.
    virtual std::string CurrentWorkspace() const { return {}; }
    // Makes the tab with this identifier current (nothing when none has it).
    virtual void SwitchTab(const std::string& id) { (void)id; }
    // Commits pending edits and gives the open label to save or output; NO_DOCUMENT
    // without one.
    virtual JsonValue PrepareSaveDraft() const { throw PraloError("NO_DOCUMENT", ""); }
    // The tabs that hold a document, in tab order, as the sheets see them; none without
    // tabs (the window then stands for its one open document).
    virtual std::optional<std::vector<WorkspaceSource>> SheetSources() const { return std::nullopt; }
    // A copy of the document of the tab a source describes (the current tab's with its
    // pending edits); "Исходная вкладка закрыта или заменена." when it no longer has it.
    virtual JsonValue SheetDocument(const WorkspaceSource& source) const {
        throw InvalidDataError("Исходная вкладка закрыта или заменена.");
    }
};

// The outputs of the open label (exports to files), as the output part serves them.
class IShellOutput {
  public:
    virtual ~IShellOutput() = default;
    virtual bool Handles(const std::string& commandId) const = 0;
    virtual bool Can(const std::string& commandId) const = 0;
    virtual Task<void> Run(std::string commandId) = 0;
    // Printing without the user: the passes and their 2-second timer, started once.
    virtual AutomationPass* Automation() { return nullptr; }
    virtual void StartAutomation() {}
    // Offers the print jobs an interruption left, once the home window has opened; once
    // per main window.
    virtual void BeginPrintJobOffer() {}
    // Prints the labels of a range of a counter's numbers again, the counter untouched.
    virtual Task<void> ReprintNumbers(std::string fieldId) {
        (void)fieldId;
        co_return;
    }
    // The reprint history of coded labels over the main window.
    virtual Task<void> ShowReprint() { co_return; }
};

// Quitting, the background and the recovery of the open tabs, as the session part serves
// them.
class IShellSession {
  public:
    virtual ~IShellSession() = default;
    // "quit" (false) and "quit-keep" (true): resolves the documents first.
    virtual void RequestQuit(bool keepSession) = 0;
    // The same flow, awaited: it has ended (the window finished, or a question stopped it).
    virtual Task<void> Quit(bool keepSession) = 0;
    // The window's close button: the program stays in the background.
    virtual void CloseToBackground() = 0;
    // The user started the program again or activated it.
    virtual void ReturnFromBackground() = 0;
    // The desktop asks the program to end (the session manager at a logout or shutdown,
    // `mayAsk` when the user may be asked): true when that end is refused, the program's own
    // quit asking instead. Without leave to ask, the tabs are in the recovery copy, kept for
    // the next start, when this returns.
    virtual bool DesktopEnd(bool mayAsk) {
        (void)mayAsk;
        return false;
    }
    // SIGTERM: the tabs go to the recovery copy, a running save is let finish; then
    // `ended`.
    virtual void EndBySignal(std::function<void()> ended) { ended(); }
    // A quit has finished the window: its close is let through.
    virtual bool Closed() const = 0;
    // Closed to the background: hidden until the program is activated again.
    virtual bool InBackground() const = 0;
    virtual bool Handles(const std::string& commandId) const = 0;
    virtual bool Can(const std::string& commandId) const = 0;
    virtual Task<void> Run(std::string commandId) = 0;
    // While the offer to restore the last tabs runs, keeps `then` for its end and says so;
    // the start screen waits, so it does not stand in for tabs about to come back.
    virtual bool AfterRecoveryOffer(std::function<void()> then) {
        (void)then;
        return false;
    }
};

// The main window and the controller of the editor: it owns the editor engine, the canvas,
// the builder context with the appearance system, the command router and the data library,
// builds the editor screen in a fixed order, shows every failure of a window action in its
// status line, and stands the home window in for the editor while no label is open.
// Interface thread only. Closing it ends the program (hiding into the background comes with
// the documents).
class PraloShell;
class QtStackLayout;
class SheetWindow;

// The main window's sheets as the window reaches them (ShellSheets): the sidebar built into
// the sheet section, kept in step with the current composition, and its grid's commands.
class IShellSheets {
  public:
    virtual ~IShellSheets() = default;
    virtual void Build(QtStackLayout& stack, std::function<void()> folded) = 0;
    virtual void Update() = 0;
    // A change of the editor's document.
    virtual void Schedule() = 0;
    // The sidebar grid holds the keyboard focus within it.
    virtual bool GridFocused() const = 0;
    virtual Task<void> InvokeGridCommand(std::string command) = 0;
    // The sheet layout window over the current composition: made and opened, or the open
    // one restored and raised.
    virtual void ShowSheets() = 0;
    // Closes the open sheet layout window; whether one was open.
    virtual bool CloseSheets() = 0;
    // Closes the sheet layout window and lets it go at once, while the main window's
    // services it uses still live (its teardown).
    virtual void EndSheetWindow() = 0;
    // The open sheet layout window when `window` is it.
    virtual SheetWindow* SheetWindowOf(QWidget* window) const = 0;
};
// Defined with the sheets (ShellSheets.cpp).
std::unique_ptr<IShellSheets> MakeShellSheets(PraloShell& shell);

class PraloShell final : public QtWindow,
                         public IApplicationCommandOwner,
                         public ISheetWindowOwner,
                         public ITemplateWindowOwner {
  public:
    static constexpr const char* kWindowId = "editor";
    static constexpr const char* kCanvasId = "editor.canvas";
    static constexpr double kWidth = 1280;
    static constexpr double kHeight = 800;
    static constexpr double kMinWidth = 1100;
    static constexpr double kMinHeight = 560;

    // The steps of the construction that other parts of the program fill in; each one is
    // called at its place in the order when set, and skipped when empty.
    struct Extensions {
        using Step = std::function<void(PraloShell&)>;
        Step SetupFileDrops;        // file drops on the window
        Step WarmUps;               // thumbnails and samples once the window opened
        Step SetupCommands;         // the editor command list, before the router reads it
        Step SetupDraftBoundary;    // the inspector draft boundary
        Step BuildDataPanel;        // the left panel's data panel (its own scroll viewer)
        Step BuildInspector;        // the inspector sections and their controls
        Step BuildPrintMode;        // print mode's layer over the main grid
        Step SetupDocuments;        // the tab strip in place of the placeholder
        Step SetupOutput;           // exports of the open label
        Step SetupSession;          // quitting, the background and recovery of the tabs
        Step LoadLayout;            // the editor layout file
        Step SaveLayout;            // ... saved after a folding of the sections
        Step InstallNativeMenu;     // the program's menu bar
        Step SetupAuthoring;        // the authoring state
        Step SetupAdaptive;         // the adaptive layout's first arrangement
        Step ArrangeToolbar;        // the toolbar fitted again to what it holds
        Step SetupCanvasAuthoring;  // the canvas authoring events
        Step Refresh;               // the inspector refresh after every change
        Step CheckAtStart;          // the update check once the window opened
        // The commands of the window; none until the command list is built.
        std::function<std::vector<AppCommand>(PraloShell&)> DefineCommands;
        // The canvas control of the workspace: focusable, clipped, with the canvas id.
        std::function<QWidget*(PraloShell&)> MakeCanvas;
        // The home window over this window as its owner; a plain start window until the
        // home window is built.
        std::function<std::unique_ptr<QtWindow>(PraloShell&)> MakeHome;
        // The recent-files submenu: (id, title) newest first, and the open of a chosen id.
        std::function<std::vector<std::pair<std::string, std::string>>(PraloShell&)> RecentEntries;
        std::function<Task<void>(PraloShell&, std::string id)> OpenRecent;
        // The tool commands ("tool." + key) that run as flows, and the object clipboard
        // commands ("copy", "cut", "paste").
        std::function<Task<void>(PraloShell&, std::string)> RunTool;
        std::function<Task<void>(PraloShell&, std::string)> ClipboardObjects;
        // One field taken off one element (the data card's tags, the object menu).
        std::function<void(PraloShell&, const std::string& elementId, const std::string& fieldId)> RemoveField;
        // The "Объект" menu's rows ("object." + kind).
        std::function<Task<void>(PraloShell&, std::string)> InsertObject;
        // The canvas object menu on the secondary click.
        Step SetupObjectMenu;
        // The menu of a guide on the canvas (before the object menu); the guide commands
        // ("guide." + action) and whether the canvas has a selected guide.
        Step SetupGuides;
        std::function<Task<void>(PraloShell&, std::string)> GuideAction;
        std::function<bool(PraloShell&)> GuideSelected;
        // The actions of the toolbar and the tool column by key ("save", "tool.text"); a
        // key without one says the action is not available yet.
        std::map<std::string, std::function<void(PraloShell&)>> Actions;
    };
    // Set before the window is made; read by its constructor.
    static Extensions& Extend();
    // Runs a toolbar action by its key; one that is not built says so in the status line.
    void RunAction(const std::string& key, const std::string& caption) { Invoke(key, caption); }

    // The profile folder; "runtime/profile" under the data root when none is given. The
    // folder is made when missing. The window is built but not shown.
    explicit PraloShell(std::optional<std::string> profileFolder = std::nullopt);
    ~PraloShell() override;

    WindowKind Kind() const override { return WindowKind::Main; }
    std::string TypeName() const override { return "PraloShell"; }

    StageEditor& author() const { return *editor_; }
    // The fill and outline new shapes get.
    const WorkingColors& Working() const { return working_; }
    WorkingColors& EditWorking() { return working_; }
    // The canvas's armed drawing tool ("" when none), lent by the canvas authoring.
    void SetArmedTool(std::function<std::string()> armed) { armedTool_ = std::move(armed); }
    // Made over the profile folder on first use and kept.
    DataLibrary& Data();
    UiBuilder& Builder() const { return *builder_; }
    UiContext& Context() const { return *context_; }
    InterfaceStyles& Styles() const { return *styles_; }
    AppCommands& Commands() const;
    InterfaceMenus& Menus() const { return *menus_; }
    // The saved window sizes beside the appearance profile ("window-geometry.json").
    WindowGeometryStore& Geometry() const { return *geometry_; }
    // Registers the program's windows with what every one of them is given.
    QtWindows& Windows() const { return *windows_; }

    // Clears the error line, runs the action, shows its failure there; nothing passes on.
    void Run(const std::function<void()>& action);
    // Shows the failure in the status line; files it with the fault log unless it is
    // invalid data or the program's own refusal, which ask for memory back instead.
    void Error(const std::exception_ptr& failure);
    // At most once every 10 s, posts the giving back of free memory at background priority.
    // Interface thread only.
    void ReleaseMemorySoon();
    // The history of the open document had to drop steps: told once per document id.
    void HistoryShortenedNotice(int64_t stepsLeft);

    // Home, start and editor states.
    QtWindow& CreateHome();
    void ApplyStartState();
    void ShowHome();
    void ShowEditor();
    void ShowStart();
    bool StartState() const;
    bool DocumentOpen() const;
    QtWindow* Home() const { return home_.get(); }
    // True while the current tab and its document's version are those of now: what a
    // context menu's rows check before they run.
    std::function<bool()> WhileUnchanged() const;

    // The user's saved colours ("Мои цвета"), read from the profile on first use and kept.
    MyColorStore& MyColors();

    // What the canvas asks of authoring (inline text, drawn elements, tools), once the
    // canvas authoring step made it; let go before the engine.
    void SetCanvasAuthoring(std::unique_ptr<QObject> authoring) { canvasAuthoring_ = std::move(authoring); }
    QObject* CanvasAuthoringPart() const { return canvasAuthoring_.get(); }

    // The open documents, once the documents step gave them; null before.
    void SetDocuments(std::unique_ptr<IShellDocuments> documents);
    IShellDocuments* Documents() const { return documents_.get(); }
    void SetSession(std::unique_ptr<IShellSession> session);
    IShellSession* Session() const { return session_.get(); }
    void SetOutput(std::unique_ptr<IShellOutput> output) { output_ = std::move(output); }
    IShellOutput* Output() const { return output_.get(); }
    // The sheets of this window (compositions, the sheet sidebar); made with the left panel.
    IShellSheets* Sheets() const { return sheets_.get(); }
    // A further part whose commands the window runs as the output's (the ready templates).
    void AddCommandPart(std::unique_ptr<IShellOutput> part) { parts_.push_back(std::move(part)); }
    // Whether a part runs the command, and its run without the window's availability rules
    // (the home window's tiles, shown while the main window is not).
    bool PartHandles(const std::string& commandId) const;
    Task<void> RunPart(std::string commandId);
    // The table windows and the data state of this window; none before they are made.
    ProgramDataWindows* DataWindowsIfMade() const { return dataWindows_.get(); }
    // Another start of the program or its activation: back from the background, else the
    // editor brought forward.
    void BringForward();
    // The system asks to quit: "quit" runs for the frontmost window (the active one, else a
    // visible one, else the editor shown), as the router allows it there.
    void RequestPlatformQuit();
    // A command runs, or print mode sends its queue: leaving now would cut the run short,
    // its unsent labels gone and the numbers taken for them lost.
    bool ProgramBusy() const;
    // Opens a label file in a tab (or switches to its tab); the failure passes on.
    Task<void> OpenDocument(std::string path);
    // Runs an application command for this window as the router runs a button's.
    Task<void> RouteCommand(std::string id);
    // The setting choice dialog over `owner`: the chosen key, none when cancelled. The flag
    // gives every choice the content-row look. Two choices with one key are refused.
    Task<std::optional<std::string>> PickSetting(
        UiWindow& owner, std::string title,
        std::vector<std::pair<std::string, std::string>> choices, bool contentRows = false);
    Task<std::optional<std::string>> PickSetting(UiWindow& owner, std::string title,
                                                 std::vector<SettingChoice> choices,
                                                 bool contentRows = false);
    // Puts a symbol's picture (PNG or JPEG bytes) on the label of `document` (its serial)
    // at `generation` as one image edit, centred within 72 % of the label; `minimumSize`
    // grows a shorter side under 5 mm to 5 mm. Fails when that label is no longer open.
    Task<void> InsertSymbol(std::vector<uint8_t> bytes, std::string mediaType, std::string name,
                            bool minimumSize, uint64_t document, int64_t generation);
    // A label file read for a new tab, before the tab is made: whether it opens, and the
    // label id it takes when another file already carries its id (the user is asked).
    Task<SharedSourceId> ResolveSharedSource(JsonValue document, std::string path);
    // Raised with the file's path after each successful open and save.
    EditorEvent<std::string> DocumentOpened;
    EditorEvent<std::string> DocumentSaved;

    // Settings, theme and units.
    void SettingsLoad();
    // Raises the refusal of a settings file that could not be loaded.
    void SettingsSave();
    const ShellSettingsValues& Settings() const { return values_; }
    // The values a settings row changes before it saves.
    ShellSettingsValues& EditSettings() { return values_; }
    // Run first by every settings save, so an open settings window shows what is saved.
    std::function<void()> SettingsChanged;
    // The display unit chosen: kept, shown by the canvas and the inspector, saved.
    void ApplyUnits(const std::string& units);
    ShellSettings& SettingsFile() { return *settingsFile_; }
    // The resolution printing uses when "qualityDPI" is 0, read from the printer settings
    // at most once per 3 s; unreadable settings give 203.
    int32_t AutomaticDpi();
    void SetupSystemTheme();
    // The system scheme changed (from any thread): follows it while "System" is requested.
    void SystemColorsChanged(const std::string& systemTheme);
    void ApplyRequestedTheme();
    void CycleApplicationTheme();
    void ToggleTheme() { CycleApplicationTheme(); }
    // The requested theme as the theme commands and the menu set it.
    void SetRequestedTheme(std::string theme);
    double FromMM(double mm) const;
    double ToMM(double value) const;
    static bool MillimeterField(std::string_view name);

    // The canvas switches and their listeners.
    const CanvasOptions& Canvas() const { return canvas_; }
    QWidget* CanvasControl() const { return screen_.Canvas; }
    void SetCanvasOption(const std::function<void(CanvasOptions&)>& change);
    std::function<void()> DisplayOptionsChanged;

    // Where consecutive pastes of one copy land.
    PasteSeries& Pastes() { return pastes_; }

    // The status text and the error line.
    void SetStatus(const std::string& text);
    // The data panel's message line.
    void ShowDataMessage(const std::string& text);
    void SetErrorText(const std::string& text);
    std::string ErrorText() const;

    // The registries other parts reach.
    std::map<std::string, UButton*>& CommandButtons() { return commandButtons_; }
    std::vector<UButton*>& DocumentButtons() { return documentButtons_; }
    std::map<std::string, QtSection*>& InspectorSections() { return sections_; }
    // The table windows, the data state and the data panel of this window.
    ProgramDataWindows& DataWindows() { return *dataWindows_; }
    const ProgramDataWindows& DataWindows() const { return *dataWindows_; }
    // None until the inspector is built.
    InspectorPanel* Inspector() const { return inspector_.get(); }
    // The printers window while it is shown; none otherwise.
    PrintersWindow* OpenPrintersWindow() const;

    // The places other parts fill.
    struct Screen {
        UPanel* Root = nullptr;
        QWidget* RootGrid = nullptr;
        QWidget* Rows = nullptr;
        UPanel* Toolbar = nullptr;
        QWidget* ToolGroup = nullptr;
        QWidget* PillGroup = nullptr;
        QWidget* SettingsGroup = nullptr;
        UPanel* TabRoot = nullptr;
        UPanel* TabPanel = nullptr;
        UDaduz* TabCaption = nullptr;
        UPanel* StatusRoot = nullptr;
        UDaduz* Status = nullptr;
        UDaduz* ErrorLine = nullptr;
        TokenIcon* Warning = nullptr;
        QWidget* DataStatus = nullptr;
        QWidget* MainGrid = nullptr;
        QtGridLayout* MainColumns = nullptr;
        UPanel* Left = nullptr;
        QWidget* LeftDock = nullptr;
        UButton* LeftTitle = nullptr;
        QWidget* SheetBody = nullptr;
        QWidget* LayersRows = nullptr;
        UPanel* Workspace = nullptr;
        UScroll* WorkspaceScroll = nullptr;
        QWidget* Canvas = nullptr;
        UPanel* Tools = nullptr;
        UScroll* ToolsScroll = nullptr;
        QWidget* AlignGroup = nullptr;
        UPanel* Right = nullptr;
        UButton* RightTitle = nullptr;
        UDaduz* RightExpand = nullptr;
        UPanel* DraftBar = nullptr;
        UScroll* RightScroll = nullptr;
        QWidget* InspectorColumn = nullptr;
    };
    const Screen& Parts() const { return screen_; }
    // The toolbar fitted again after something in it was shown, hidden or emptied.
    void ArrangeToolbar() { Step(extend_.ArrangeToolbar); }

    // IApplicationCommandOwner
    std::vector<AppCommand> DefineCommands() override;
    bool CanCommand(const AppCommand& command, QWidget* window, bool fromKey) override;
    bool CommandsBusy(QWidget* window) override;
    Task<void> ExecuteCommand(const AppCommand& command, QWidget* window) override;
    bool CancelCommand(QWidget* window, const std::string& source) override;
    Figures CommandContext() override;
    static bool OwnCommand(const std::string& id);
    // Before a command that would overtake typed inspector values in this window: the
    // apply-or-discard question; false stops the command.
    Task<bool> SettleDraft(const AppCommand& command, QWidget* window);
    MainCommands& Own() const { return *mainCommands_; }
    Task<void> ExecuteRecentMenu(std::string path) override;
    std::string ProfileFolder() override { return profile_; }

    // ISheetWindowOwner
    std::optional<std::string> CommandCaption(const std::string& commandId) override;
    void ToggleSharedSheets() override;

    // ITemplateWindowOwner
    std::string MeasurementUnits() const override { return values_.units; }
    // Made over the profile folder on first use and kept for the window's life.
    TemplateLibrary& Templates() override;
    UiBuilder& TemplateBuilder() override { return *builder_; }

    // Sheet templates and label documents (ShellTemplates.cpp).
    // The complete sheet template a chosen record stands for.
    static JsonValue MergeSheetTemplate(const JsonValue& record);
    // The label of one cell of a sheet template.
    static JsonValue SheetDaduz(const JsonValue& sheet);
    // The description line and the search text of a template in lists.
    static std::string TemplateListDetail(const JsonValue& record);
    static std::string TemplateSearchText(const JsonValue& record);
    // The picture of the holder's "document" as a list shows it: a white card on
    // transparency, built as the open document is; failures pass on.
    QImage DocumentThumbnail(const JsonValue& holder, int32_t width, int32_t height,
                             int32_t marginX, int32_t marginY);
    // The sheet layouts window over `over` with the sheet's layout `current` selected: the
    // chosen layout and whether closing stored it. The sheet format change of the sheet
    // sidebar comes in here.
    Task<std::optional<TemplateWindow::Result>> ChooseSheetFormat(UiWindow& over,
                                                                  std::optional<std::string> current);

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void BuildRows();
    void BuildToolbar();
    void BuildTabPlaceholder();
    UPanel* BuildStatusLine();
    void BuildMainGrid();
    void BuildLeftPanel();
    void BuildWorkspace();
    void BuildToolColumn();
    void BuildRightPanel();
    void Toolbar(const std::string& key);
    // The toolbar or tool key (and caption) a command of the router stands for.
    std::optional<std::pair<std::string, std::string>> ButtonFor(
        const std::string& commandId) const;
    void Invoke(const std::string& key, const std::string& caption);
    void FoldSections(bool left);
    void RefreshToggles();
    // The toolbar's and the tool column's buttons follow the open label, its selection and
    // the active tool.
    void RefreshButtons();
    void Refresh();
    void PlaceOnScreen();
    void Step(const Extensions::Step& step);
    // One printers window at a time: an open one is brought forward.
    void OpenPrinters();

    Extensions extend_;
    std::string profile_;
    // Made last, let go first: it holds the documents the engine edits.
    std::unique_ptr<IShellDocuments> documents_;
    std::unique_ptr<MyColorStore> myColors_;
    std::unique_ptr<QObject> canvasAuthoring_;
    // Let go before the documents it reads.
    std::unique_ptr<IShellSession> session_;
    std::unique_ptr<IShellOutput> output_;
    // Holds the compositions the sidebar's widgets show; let go after the documents.
    std::unique_ptr<IShellSheets> sheets_;
    std::vector<std::unique_ptr<IShellOutput>> parts_;
    std::unique_ptr<QtTimers> timers_;
    std::unique_ptr<InterfaceStyles> styles_;
    std::unique_ptr<QtThemePalette> palette_;
    std::unique_ptr<UiContext> context_;
    std::unique_ptr<UiBuilder> builder_;
    std::unique_ptr<QtDialogs> dialogs_;
    class PostedMessages;
    std::unique_ptr<PostedMessages> messages_;
    std::unique_ptr<WindowGeometryStore> geometry_;
    std::unique_ptr<QtWindows> windows_;
    std::unique_ptr<TextShaper> shaper_;
    std::unique_ptr<StageEditor> editor_;
    PasteSeries pastes_;
    std::unique_ptr<InspectorPanel> inspector_;
    // The fill and outline new shapes get; not saved.
    WorkingColors working_;
    std::function<std::string()> armedTool_;
    std::unique_ptr<LayerList> layerList_;
    // The application commands and the menu bar, until the editor's command list is built.
    std::unique_ptr<MainCommands> mainCommands_;
    std::unique_ptr<ShellCommands> commands_;
    std::unique_ptr<InterfaceMenus> menus_;
    std::unique_ptr<PrintersWindow> printers_;
    // The table windows: connecting a table, the library's recovery question, watched files.
    std::unique_ptr<ProgramDataWindows> dataWindows_;
    std::unique_ptr<DataLibrary> data_;
    std::unique_ptr<TemplateLibrary> templates_;
    std::unique_ptr<ShellSettings> settingsFile_;
    std::unique_ptr<QtWindow> home_;
    std::vector<std::unique_ptr<QtWindow>> retiredHomes_;
    std::vector<std::unique_ptr<QtSection>> ownedSections_;
    Screen screen_;
    ShellSettingsValues values_;
    int64_t automaticDpiRead_ = 0;  // steady clock, ms; 0: never
    int32_t automaticDpi_ = 203;
    CanvasOptions canvas_;
    HistoryNotice historyNotice_;
    std::map<std::string, UButton*> commandButtons_;
    std::vector<UButton*> documentButtons_;
    std::map<std::string, QtSection*> sections_;
    std::optional<std::string> systemTheme_;
    bool followingSystem_ = false;
    bool markedClosed_ = false;
    // Once the window manager has framed the window, the frame is fitted into the working
    // area.
    bool fitFrame_ = false;
    int64_t historyToken_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
