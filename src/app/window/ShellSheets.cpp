/*
 * Runs the sheet side of the main window: the sidebar controls and preview, the sheet layout
 * window, and the commands that place, edit, print, export and import compositions. The state
 * behind the part owns the compositions and resolves on demand which one is current, by the
 * shared-sheet setting and the active tab. Composition changes and finished previews come back to
 * one update that refills the sidebar. Table data comes from the data panel, read ahead on the
 * pool where possible. Operations that wait for a dialog mostly check afterwards that their
 * composition is still the one they began with.
 */
#include "app/window/ShellSheets.h"

#include <QFrame>
#include <QPointer>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <map>
#include <set>

#include "app/authoring/InspectorPanel.h"
#include "app/data/DataPanel.h"
#include "app/data/DataPanelHooks.h"
#include "app/commands/LocalMenu.h"
#include "app/sheets/SheetGridView.h"
#include "ui/qt/controls/PropertyRow.h"
#include "app/sheets/SheetWindow.h"
#include "app/window/SheetOutputOwner.h"
#include "app/window/ShellOutput.h"
#include "authoring/DocumentFiles.h"
#include "core/base/Errors.h"
#include "datapanel/DataCards.h"
#include "core/culture/R.h"
#include "core/json/ValueRules.h"
#include "editor/DocumentSession.h"
#include "editor/StageEditor.h"
#include "output/SheetExport.h"
#include "output/SheetOutput.h"
#include "print/sheets/SheetOutputPolicy.h"
#include "render/text/TextShaperPool.h"
#include "sheets/Composition.h"
#include "templates/TemplateLibrary.h"
#include "sheets/PraloComposition.h"
#include "sheets/SheetCells.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetTree.h"
#include "sheetviews/CompositionImport.h"
#include "sheetviews/SheetConsent.h"
#include "sheetviews/SheetGridCommands.h"
#include "sheetviews/SheetParameters.h"
#include "sheetviews/SheetSourceSchedule.h"
#include "sheetviews/SheetSources.h"
#include "sheetviews/WorkspaceCompositions.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/NativeObjectClipboard.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/controls/QtSection.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/layouts/QtStackLayout.h"
#include "ui/qt/windows/NativeDialog.h"

namespace daduz {

namespace {

// The ids of the used list's rows are this prefix plus the placement's id. Update passes the same
// prefix with the living ids to PruneDynamic, so both must go on using this one constant.
constexpr const char* kUsedPrefix = "editor.left.sheet.used.items.";

// The widget takes ownership of the layout, but has no parent of its own yet: the caller has to
// put the result into a layout or panel, or nothing will delete it.
QWidget* Holder(const char* name, QLayout* layout) {
    auto* widget = new QWidget;
    widget->setObjectName(name);
    widget->setLayout(layout);
    return widget;
}

// A missing or non-boolean "landscape" counts as portrait, so a sheet that never had the key still
// gets a definite answer.
bool Landscape(const JsonValue& sheet) {
    const JsonValue* l = sheet.Find("landscape");
    return l != nullptr && l->IsBool() && l->AsBool();
}

// The open documents of the window: its tabs, or without them its one open document.
class OpenDocuments final : public IWorkspaceSources {
  public:
    explicit OpenDocuments(PraloShell& shell) : shell_(shell) {}

    // The list is built anew on each call, so its titles and generations are those of this moment.
    // An empty tab list is returned as it is; the single open document is used only when the
    // documents part is absent or gives no list at all. A document without a view yields nothing.
    std::vector<WorkspaceSource> Sources() const override {
        if (IShellDocuments* documents = shell_.Documents()) {
            if (auto tabs = documents->SheetSources()) {
                return *tabs;
            }
        }
        if (!shell_.DocumentOpen()) {
            return {};
        }
        const EditableDocumentBase& document = shell_.author().DocumentBase();
        const JsonValue* tree = document.View();
        if (tree == nullptr) {
            return {};
        }
        WorkspaceSource s;
        s.DocumentID = ValueRules::S(*tree, "id");
        // Without tabs the document's id stands for the workspace.
        s.Id = s.DocumentID;
        s.Title = tree->Find("title") && tree->Find("title")->IsString()
                      ? tree->Find("title")->AsString()
                      : std::string();
        s.Generation = document.Generation();
        const auto& file =
            static_cast<const DocumentSession&>(shell_.author().CurrentDocument()).File();
        if (file) {
            s.FilePath = file->Path;
        }
        return {s};
    }
    // Without a documents part there is at most one source, so the first is the active one. With
    // it the source's id must equal the current workspace; when none matches the answer is empty,
    // and Current then asks for a composition without a document id.
    std::optional<WorkspaceSource> Active() const override {
        const std::vector<WorkspaceSource> all = Sources();
        IShellDocuments* documents = shell_.Documents();
        const std::string current = documents ? documents->CurrentWorkspace() : std::string();
        for (const WorkspaceSource& s : all) {
            if (documents == nullptr || s.Id == current) {
                return s;
            }
        }
        return std::nullopt;
    }
    JsonValue Document(const WorkspaceSource& source) const override {
        if (IShellDocuments* documents = shell_.Documents()) {
            if (documents->SheetSources()) {
                return documents->SheetDocument(source);
            }
        }
        // The index Resolve returns is dropped; the call is made for its check of the given source
        // against the present list. That list is empty when no document is open or its view is
        // null, which matters because the next line dereferences the view.
        SheetSources::Resolve(Sources(), source);
        return *shell_.author().DocumentBase().View();
    }

  private:
    PraloShell& shell_;
};

// Adapts QTimer to the schedule's interface. The timeout is not connected here but in the State
// constructor, since it has to call the schedule, which is built after this timer; timer_ is
// public for that connection.
class Timer final : public SheetSourceSchedule::Timer {
  public:
    Timer() { timer_.setSingleShot(true); }
    void Start(std::chrono::milliseconds delay) override { timer_.start(delay); }
    void Stop() override { timer_.stop(); }
    QTimer timer_;
};

}  // namespace

// Everything ShellSheets keeps between calls. The order of the members matters: the workspace and
// compositions use the shell, and the schedule is constructed with a reference to the timer, so
// the timer must be declared before it. On destruction the schedule goes first for the same
// reason.
struct ShellSheets::State {
    explicit State(PraloShell& s)
        : shell(s),
          workspace(s),
          compositions(
              s.ProfileFolder(),
              [this] {
                  Composition c = PraloComposition::New();
                  // Both hooks turn a label's table into rows but differ in patience. Rows reads
                  // the table there and then if it must, which placing needs. RowsAtHand takes
                  // what has been read already and otherwise throws the "reading" message while a
                  // pool read runs, so that drawing a window does not block on data.
                  c.Rows() = [this](const JsonValue& source) {
                      return SheetSourceTable::SharedRows(source, [this](const JsonValue& document) {
                          return ReadTable(document);
                      });
                  };
                  c.RowsAtHand() = [this](const JsonValue& source) {
                      return SheetSourceTable::SharedRows(source, [this](const JsonValue& document) {
                          return TableAtHand(document);
                      });
                  };
                  return c;
              },
              [this](const std::string& text) { shell.SetErrorText(text); }),
          schedule(timer, [this] { Pass(); }) {
        // The connection has no context object, so it lasts as long as its sender. The timer is a
        // member of the same State the lambda points to, so the two end together.
        QObject::connect(&timer.timer_, &QTimer::timeout, [this] { schedule.Fire(); });
    }

    // The table held by its read: the rows share it, never copy it.
    static std::shared_ptr<const TableData> Held(const JoinedTables::Shared& read) {
        // The result shares ownership with the whole read but points at the table inside it.
        // Whoever holds the table therefore keeps the read alive, even after it has been dropped
        // from `landed` or from the panel's cache.
        return read && read->Table ? std::shared_ptr<const TableData>(read, &*read->Table) : nullptr;
    }

    // Runs in order of cost: no chosen source gives null, then the landed reads, then a read
    // through the panel's state. The key is built from the source and the document's extras
    // exactly as in ReadTables and TableAtHand; a difference there would make the reads done ahead
    // impossible to find.
    std::shared_ptr<const TableData> ReadTable(const JsonValue& document) {
        DataPanelState& state = shell.DataWindows().Panel().State();
        const std::vector<JsonValue> library = state.Library();
        const std::optional<JsonValue> chosen = state.ChosenSource(&document, library);
        if (!chosen) {
            return nullptr;
        }
        // Placing runs on this thread: a table the window's pooled reads (the panel's,
        // print mode's, the layout's own before it began) have at hand is taken from them,
        // another is read here and kept beside the panel's own read, which it must not
        // replace.
        const std::string key = state.CacheKey(*chosen, state.ExtrasOf(&document, *chosen, library));
        if (const auto found = landed.find(key); found != landed.end()) {
            return Held(found->second);
        }
        // The return value is only tested for failure. The table itself is fetched from the cache
        // under the key, because there it comes as a shared read that Held can keep alive, not as
        // a bare pointer.
        if (state.ReadTable(*chosen, &document, false) == nullptr) {
            return nullptr;
        }
        return Held(state.Cached(key));
    }

    // The tables of the labels a layout is to place, read on the pool one after the other
    // and kept under their keys, where ReadTable finds them.
    Task<void> ReadTables(std::vector<JsonValue> documents) {
        // The main window may be destroyed while a read is awaited, and this State with it. The
        // pointer is therefore tested at the top of each round and again before Land, ahead of any
        // use of the shell or the members. The documents are a by-value parameter because their
        // addresses are passed into the awaited read.
        QPointer<PraloShell> owner(&shell);
        for (const JsonValue& document : documents) {
            if (!owner) {
                co_return;
            }
            DataPanel& panel = shell.DataWindows().Panel();
            DataPanelState& state = panel.State();
            const std::vector<JsonValue> library = state.Library();
            const std::optional<JsonValue> chosen = state.ChosenSource(&document, library);
            if (!chosen) {
                continue;
            }
            const std::string key = state.CacheKey(*chosen, state.ExtrasOf(&document, *chosen, library));
            // A table already at hand is not read twice. Two labels sharing one source and the
            // same extras give the same key, so the second finds what the first has just landed.
            if (landed.count(key) > 0 || state.Cached(key)) {
                continue;
            }
            try {
                Task<JoinedTables::Shared> reading = panel.AwaitRead(*chosen, &document, panel.Lifetime());
                JoinedTables::Shared read = co_await std::move(reading);
                if (read && owner) {
                    Land(key, std::move(read));
                }
            } catch (const std::exception&) {
                // The layout reads it once more and tells why it fails.
            }
        }
    }

    // Adding a ninth key first drops the entry that sorts lowest by key, not the oldest one, which
    // leaves eight. A read under a key already present replaces its entry and pushes nothing out,
    // even when the map is full.
    void Land(const std::string& key, JoinedTables::Shared read) {
        if (landed.size() >= kLanded && landed.count(key) == 0) {
            landed.erase(landed.begin());
        }
        landed[key] = std::move(read);
    }

    // What the sheet window shows: the table when a read has it, else it is read on the
    // pool, keyed by the data sets' digests, and the window shows it once it comes.
    std::shared_ptr<const TableData> TableAtHand(const JsonValue& document) {
        DataPanel& panel = shell.DataWindows().Panel();
        DataPanelState& state = panel.State();
        const std::optional<JsonValue> chosen = state.ChosenSource(&document, state.Library());
        if (!chosen) {
            return nullptr;
        }
        const std::string key =
            state.CacheKey(*chosen, state.ExtrasOf(&document, *chosen, state.Library()));
        if (const auto found = landed.find(key); found != landed.end()) {
            return Held(found->second);
        }
        if (JoinedTables::Shared read = panel.ReadTable(*chosen, &document)) {
            return Held(read);
        }
        // The set lets one read start per key. The window may ask for the same table many times
        // while drawing, and later requests find the key present and go straight to the exception
        // below.
        if (awaited.insert(key).second) {
            Start(AwaitTable(*chosen, document, key));
        }
        // The exception carries the text shown in place of the table until it has come. AwaitTable
        // refreshes the window when its read ends, and that refresh asks here again and then finds
        // the landed table.
        throw InvalidDataError(DataCards::kTableReading);
    }

    // The parameters are taken by value because the read is started and left to itself: the
    // caller's record, document and key are gone long before it ends, and the awaited read is
    // given the address of the document in this frame.
    Task<void> AwaitTable(JsonValue record, JsonValue document, std::string key) {
        QPointer<PraloShell> owner(&shell);
        DataPanel& panel = shell.DataWindows().Panel();
        try {
            // Ends with OperationCancelled when the panel goes first.
            Task<JoinedTables::Shared> reading = panel.AwaitRead(record, &document, panel.Lifetime());
            JoinedTables::Shared read = co_await std::move(reading);
            // Kept here: the panel keeps only a few reads beside its own, and with more tables
            // in view each landing read would push out another that the refresh reads again.
            if (read && owner) {
                Land(key, std::move(read));
            }
        } catch (const std::exception&) {
            // A failed read shows as the table's text once the window asks again.
        }
        if (!owner) {
            co_return;
        }
        // The key leaves the set after a failed read as well as a good one. If it stayed, each
        // later request for that table would report that it is being read while no read was under
        // way.
        awaited.erase(key);
        if (window && !window->Closed()) {
            window->Refresh();
        }
    }

    // Nothing follows the tabs while no sheet layout window is open; placing from the
    // sidebar brings the sources in itself.
    void Pass() {
        if (!sheetWindowOpen) {
            return;
        }
        try {
            SheetSources::Sync(Current(), workspace);
            // In shared mode the shared composition is usually the current one and has just been
            // synced; comparing the addresses avoids a second pass over it. When they differ, both
            // follow the tabs, since the open window may be showing either.
            if (Composition* shared = compositions.Shared(); shared && shared != &Current()) {
                SheetSources::Sync(*shared, workspace);
            }
        } catch (const std::exception& e) {
            shell.SetErrorText(R::Error(&e));
        }
    }

    // The reference answers for this moment only: another active tab or a change of the shared
    // setting can make the next call return a different composition. Code that waits in between
    // keeps the reference it got and compares its address with a fresh Current() before it acts.
    Composition& Current() {
        const std::optional<WorkspaceSource> active = workspace.Active();
        std::optional<std::string> id;
        if (active && !active->DocumentID.empty()) {
            id = active->DocumentID;
        }
        return compositions.Current(shell.Settings().sharedSheets, id);
    }

    Task<bool> Ask(std::string id, std::string text, std::string confirm, bool careful) {
        Task<bool> asking = AskOver(shell, std::move(id), std::move(text), std::move(confirm), careful);
        co_return co_await std::move(asking);
    }
    // Lets the caller choose the window the question stands over, so that one asked from the sheet
    // layout window does not come up over the main window. Ask is the same for the main window.
    Task<bool> AskOver(UiWindow& over, std::string id, std::string text, std::string confirm,
                       bool careful) {
        Task<bool> asking = Dialogs::Confirm(FlowContext(), shell.Context(), over, std::move(id),
                                             std::move(text), std::move(confirm), careful,
                                             std::nullopt);
        co_return co_await std::move(asking);
    }

    PraloShell& shell;
    OpenDocuments workspace;
    WorkspaceCompositions compositions;
    Timer timer;
    SheetSourceSchedule schedule;
    // Set by ShowSheets and cleared by whichever way the window closes. Pass reads it and does
    // nothing while it is false.
    bool sheetWindowOpen = false;
    // Tables the sheet window waits for, by read key.
    std::set<std::string> awaited;
    // Reads the sheet window waited for, by key (digests included, so a changed table is
    // another key); at most kLanded.
    static constexpr size_t kLanded = 8;
    std::map<std::string, JoinedTables::Shared> landed;
    // The open sheet layout window; it goes once it has closed.
    QPointer<SheetWindow> window;
    // The last one made, until it is deleted (closed, it waits for its deferred deletion).
    QPointer<SheetWindow> made;

    // The composition the sidebar is subscribed to and the token of that subscription; token 0
    // means none. Update moves both together when another composition becomes current, and the
    // destructor gives the subscription back.
    Composition* tracked = nullptr;
    int64_t token = 0;
    QPointer<SheetGridView> grid;
    QPointer<UButton> portrait, landscape, shared, print, exportSheet;
    QPointer<UDaduz> status;
    QPointer<UButton> addButton;
    QtStackLayout* usedList = nullptr;
    // The row ids the used list shows now. Update compares them with the ids of the current
    // placements and rebuilds the rows only when they differ.
    std::vector<std::string> usedKeys;
    std::string statusText;
    // Owned by their root widgets; entered in the window's section table, through which the
    // editor layout keeps their folding.
    QPointer<QtSection> parameters, used;
    std::function<void()> folded;
    // Holds the sidebar's parameter rows so that Update and the forwarding methods can reach them;
    // empty until Build has run.
    std::shared_ptr<ParameterRows> sidebarRows;
};

namespace {

// Commits a parameter field when it loses the focus or takes Enter (not while a text is
// being composed in it).
class CommitOnLeave final : public QObject {
  public:
    // The field is made the parent, so the filter is deleted together with it and nobody has to
    // keep it. The inner widgets are watched too because the keyboard focus may rest in one of
    // them, and its events would then never pass through the field itself.
    CommitOnLeave(UField* field, std::function<void()> commit)
        : QObject(field), field_(field), commit_(std::move(commit)) {
        field->installEventFilter(this);
        for (QWidget* inner : field->findChildren<QWidget*>()) {
            inner->installEventFilter(this);
        }
    }

  protected:
    // Both Enter keys count, the main one and the one on the number pad. A handled Enter is
    // swallowed, so it cannot also trigger something else in the window, while a focus loss is
    // passed on because Qt and the field still need it.
    bool eventFilter(QObject*, QEvent* event) override {
        bool handled = false;
        EventGuard::Run("sheet parameter", [&] {
            if (event->type() == QEvent::FocusOut) {
                commit_();
            } else if (event->type() == QEvent::KeyPress && !field_->ImeActive()) {
                const int key = static_cast<QKeyEvent*>(event)->key();
                if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                    commit_();
                    handled = true;
                }
            }
        });
        return handled;
    }

  private:
    UField* field_;
    std::function<void()> commit_;
};

}  // namespace

std::unique_ptr<IShellSheets> MakeShellSheets(PraloShell& shell) {
    return std::make_unique<ShellSheets>(shell);
}

ShellSheets::ShellSheets(PraloShell& shell) : s_(std::make_unique<State>(shell)) {}

// The action captures no instance: it looks up the sheets part of the shell it is pressed in at
// that moment, and does nothing if that shell has none. It can therefore be installed before any
// ShellSheets exists.
void ShellSheets::Install(PraloShell::Extensions& extensions) {
    extensions.Actions["prepare"] = [](PraloShell& shell) {
        if (IShellSheets* sheets = shell.Sheets()) {
            sheets->ShowSheets();
        }
    };
}

ShellSheets::~ShellSheets() {
    // The sheet layout window holds this part and its compositions: it goes first.
    EndSheetWindow();
    // The subscription's callback points to this object, so it must be gone before the object is.
    // That is possible here because the State is destroyed only after this body has ended.
    if (s_->tracked != nullptr && s_->token != 0) {
        s_->tracked->RemoveChanged(s_->token);
    }
    // The window's widgets outlive this part: the grid lets go of the composition and of
    // the routine that called back here.
    if (s_->grid) {
        s_->grid->RenderEnded = nullptr;
        s_->grid->MenuRequested = nullptr;
        s_->grid->SetComposition(nullptr);
    }
}

Composition& ShellSheets::Current() {
    return s_->Current();
}

const IWorkspaceSources& ShellSheets::Workspace() const {
    return s_->workspace;
}

void ShellSheets::Schedule() {
    s_->schedule.Schedule();
}

SheetGridView* ShellSheets::Grid() const {
    return s_->grid;
}

bool ShellSheets::GridFocused() const {
    return s_->grid && s_->grid->isVisible() && s_->grid->hasFocus();
}

std::string ShellSheets::StatusText() const {
    return s_->statusText;
}

// The routine is looked up when a section is folded, not when the section is made, and an empty
// one is tolerated. The returned function points to this object and must not be called after it.
Section::Toggled ShellSheets::FoldSaver() const {
    return [this](bool) {
        if (s_->folded) {
            s_->folded();
        }
    };
}

// Creates the sidebar's controls and adds them to the given stack, whose widgets own them; the
// State keeps guarded pointers. Update tests for little more than the grid and then fills the
// other controls too, so they must exist before it first runs. That is why it is called on the
// last line.
void ShellSheets::Build(QtStackLayout& stack, std::function<void()> folded) {
    s_->folded = std::move(folded);
    UiBuilder& b = s_->shell.Builder();
    UButton* format = b.Async("editor.left.sheet.format", "Выбрать раскладку листа",
                              [this] { return ChangeFormat(); }, "sheet-format");
    format->SetHeightValue(36);
    stack.Add(format);

    auto* pair = new QtGridLayout("*,*", "Auto");
    s_->portrait = b.Async("editor.left.sheet.portrait", "Книжная",
                           [this] { return SetOrientation(false); }, std::nullopt, "", "toggle");
    s_->landscape = b.Async("editor.left.sheet.landscape", "Альбомная",
                            [this] { return SetOrientation(true); }, std::nullopt, "", "toggle");
    s_->portrait->SetHeightValue(36);
    s_->landscape->SetHeightValue(36);
    pair->Add(s_->portrait, 0, 0);
    pair->Add(s_->landscape, 0, 1);
    stack.Add(b.Panel("editor.left.sheet.orientation.enclosure", "Ориентация листа",
                      Holder("editor.left.sheet.orientation.grid", pair), "field"));

    s_->shared = b.Button("editor.left.sheet.shared", "Общий лист для всех вкладок",
                          [this] { s_->shell.ToggleSharedSheets(); }, std::nullopt, "toggle",
                          "checkbox", 30);
    stack.Add(s_->shared);
    s_->status = b.Daduz("editor.left.sheet.status", "", "secondary");
    stack.Add(s_->status);
    BuildParameters(stack);

    struct Tool {
        const char* command;
        const char* caption;
        const char* icon;
    };
    // The order here is the order on screen. The command is used twice: as the end of the button's
    // id and as the text InvokeGridCommand receives, so renaming one changes both.
    static constexpr Tool kTools[] = {
        {"grid.place", "Разместить выбранные источники", "place"},
        {"grid.add", "Добавить этикетку из текущей вкладки", "sheet-duplicate"},
        {"grid.all", "Выделить все ячейки", "select-all"},
        {"grid.free", "Выбрать свободные ячейки", "select-free"},
        {"grid.deselect", "Снять выделение", "deselect"},
        {"grid.unlock", "Разблокировать", "unlock"},
        {"grid.lock", "Заблокировать", "lock-filled"},
        {"grid.clear", "Очистить выбранное", "erase"},
        {"grid.clearAll", "Очистить всё", "delete"},
        {"grid.rotateLeft", "Повернуть влево", "rotate-left"},
        {"grid.rotateRight", "Повернуть вправо", "rotate-right"},
    };
    // Six narrow columns, a seventh that takes the remaining width, and two rows. The places come
    // from the index: "grid.clear" has index 7, so 7 / 6 = 1 and 7 % 6 = 1 put it in the second
    // row, second column. The two rows have room for 12 tools.
    auto* tools = new QtGridLayout("Auto,Auto,Auto,Auto,Auto,Auto,*", "Auto,Auto");
    // 11 tools in rows of 6.
    int i = 0;
    for (const Tool& t : kTools) {
        UButton* button = b.Async(std::string("editor.left.sheet.cells.") + t.command, t.caption,
                                  [this, command = std::string(t.command)] {
                                      return InvokeGridCommand(command);
                                  },
                                  t.icon, "", "icon");
        button->SetWidthValue(32);
        button->SetHeightValue(32);
        // This button is remembered because OpenTabMenu drops its list of tabs below it.
        if (std::string_view(t.command) == "grid.add") {
            s_->addButton = button;
        }
        tools->Add(button, i / 6, i % 6);
        ++i;
    }
    stack.Add(Holder("editor.left.sheet.cells", tools));

    s_->grid = new SheetGridView(b, "editor.left.sheet.grid.paint");
    // A preview may finish after Update has already written the status. Running Update again at
    // the end of the render lets a failure replace the cell counts, or the counts return once a
    // render has succeeded.
    s_->grid->RenderEnded = [this] { Update(); };
    s_->grid->MenuRequested = [this] { OpenCellMenu(); };
    auto* previewLayout = new QtStackLayout(Qt::Vertical);
    previewLayout->Add(s_->grid);
    QWidget* host = Holder("editor.left.sheet.preview.host", previewLayout);
    host->setMinimumHeight(120);
    host->setMaximumHeight(640);
    stack.Add(b.Panel("editor.left.sheet.preview", "Предпросмотр листа", host, "preview"));

    s_->usedList = new QtStackLayout(Qt::Vertical);
    s_->usedList->SetGap(4);
    auto* usedScroll = new UScroll(b, "editor.left.sheet.used.scroll");
    usedScroll->setWidgetResizable(true);
    usedScroll->setFrameShape(QFrame::NoFrame);
    usedScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    usedScroll->setWidget(Holder("editor.left.sheet.used.list", s_->usedList));
    UPanel* usedViewport =
        b.Panel("editor.left.sheet.used.viewport", "Использовано на листе", usedScroll, "viewport");
    usedViewport->setFixedHeight(112);
    s_->used = new QtSection(b, "editor.left.sheet.used", "Использовано на листе", usedViewport,
                             false, FoldSaver(), false, false);
    s_->shell.InspectorSections()["nested.sheet.used"] = s_->used;
    stack.Add(s_->used->Root());

    UButton* prepare = b.Button("editor.left.sheet.prepare", "Раскладка на листе",
                                [this] { ShowSheets(); }, std::nullopt, "button", "", 36);
    stack.Add(prepare);

    auto* bottom = new QtStackLayout(Qt::Horizontal);
    bottom->SetGap(4);
    // Both take the marked sheets, else the current one, over the main window.
    UButton* print = b.Async("editor.left.sheet.bottom.print", "Печать",
                             [this] { return PrintSheets(s_->shell, Current(), false); }, "print", "", "icon");
    UButton* exportSheet = b.Async("editor.left.sheet.bottom.export", "Экспорт листа",
                                   [this] { return ExportSheets(s_->shell, Current(), false); }, "export", "",
                                   "icon");
    s_->print = print;
    s_->exportSheet = exportSheet;
    UButton* import = b.Async("editor.left.sheet.bottom.import", "Импорт компоновки",
                              [this] { return Import(); }, "import", "", "icon");
    for (UButton* button : {print, exportSheet, import}) {
        button->SetWidthValue(32);
        bottom->Add(button);
    }
    stack.Add(Holder("editor.left.sheet.bottom", bottom));
    Update();
}

// One set of parameter rows over one composition: the sidebar's full set, or the sheet
// layout window's editable rows. Each change is one edit of the composition; `redraw` runs
// the owner's sheet presentation after it (and after a refused text) before the rows read
// the template again.
struct ShellSheets::ParameterRows {
    ShellSheets& sheets;
    std::function<Composition&()> composition;
    std::function<void()> redraw;
    std::vector<std::function<void()>> refreshers;
    // True while the refreshers write into the controls. Setting a field's text may lead to its
    // commit routine, and Commit ignores such calls, so showing a value never turns into an edit
    // of it.
    bool refreshing = false;

    void RefreshAll() {
        refreshing = true;
        try {
            for (const auto& refresh : refreshers) {
                refresh();
            }
        } catch (...) {
            // The flag must be lowered before the exception goes on. Left raised, it would make
            // Commit ignore what the user types from then on.
            refreshing = false;
            throw;
        }
        refreshing = false;
    }

    // For the sidebar `redraw` is ShellSheets::Update; for the sheet layout window it is null,
    // because that window redraws on the composition's own change, and here only the rows are read
    // again.
    void Redraw() {
        if (redraw) {
            redraw();
        }
        RefreshAll();
    }

    // The template keeps millimetres while the user types in the chosen unit. Decide therefore
    // gets the stored value and the length of one user unit in millimetres, which is 1 when the
    // unit is mm, and gives back millimetres. Its verdict leads to nothing, to a redraw without an
    // edit, or to one change of this key.
    void Commit(const std::string& key, const std::string& text) {
        if (refreshing) {
            return;
        }
        const double stored = SheetParameters::Stored(composition(), key);
        const SheetParameters::Commit verdict =
            SheetParameters::Decide(text, stored, sheets.s_->shell.ToMM(1.0));
        if (verdict.Kind == SheetParameters::Verdict::Nothing) {
            return;
        }
        if (verdict.Kind == SheetParameters::Verdict::Redraw) {
            Redraw();
            return;
        }
        const double mm = verdict.MM;
        Change([key, mm](JsonValue& t) { t.Set(key, JsonValue::Number(mm)); });
    }

    // The redraw runs after a failure as well: the error is shown by the main window, and the
    // controls are read again from the composition, so that they show what it really holds and not
    // the change that was refused.
    void Change(const std::function<void(JsonValue&)>& edit) {
        try {
            SheetParameters::Change(composition(), edit);
        } catch (const std::exception& e) {
            sheets.s_->shell.SetErrorText(R::Error(&e));
        }
        Redraw();
    }

    // Returns the given keys to the values of the template the sheet was made from. They go
    // through one Change, so resetting a whole group is a single edit. A key the baseline does not
    // have keeps its present value, and a sheet without a template is left alone.
    void Reset(const std::vector<std::string>& keys) {
        const JsonValue* current = composition().CurrentSheet().Find("template");
        if (current == nullptr) {
            return;
        }
        std::vector<JsonValue> library;
        try {
            library = sheets.s_->shell.Templates().All();
        } catch (const std::exception&) {
            // Without the library the template itself is the baseline.
        }
        const JsonValue baseline = SheetParameters::Baseline(library, *current);
        Change([keys, baseline](JsonValue& t) {
            for (const std::string& key : keys) {
                if (const JsonValue* v = baseline.Find(key)) {
                    t.Set(key, *v);
                }
            }
        });
    }
};

// Builds the rows and registers one refresher for each control that shows a value; nothing is
// filled in until RefreshAll runs. With `window` true only the editable rows are made; the sidebar
// also gets the page size, the label size and the counts.
QWidget* ShellSheets::ParameterRowsOf(std::shared_ptr<ParameterRows> set, const std::string& prefix,
                                      bool window) {
    UiBuilder& b = s_->shell.Builder();
    // The refreshers live inside the set, so they must use this plain pointer: a shared one would
    // make the set own itself and never be freed. The buttons and fields capture the shared
    // pointer instead, and so keep the set alive as long as they exist.
    ParameterRows* self = set.get();
    auto* rows = new QtStackLayout(Qt::Vertical);
    rows->SetGap(5);
    const std::string rowName = prefix + ".row";
    const auto unitCaption = [this] { return SheetParameters::UnitCaption(s_->shell.Settings().units); };
    const auto heading = [&](const std::string& key, const std::string& caption,
                             const std::vector<std::string>* reset) {
        auto* grid = new QtGridLayout("*,24", "Auto");
        grid->Add(b.Daduz(prefix + "." + key + ".heading", caption, "subtitle"), 0, 0);
        if (reset != nullptr) {
            UButton* button = b.Button(prefix + "." + key + ".reset", "Сбросить",
                                       [set, keys = *reset] { set->Reset(keys); }, "reset", "icon", "", 24);
            button->SetWidthValue(24);
            grid->Add(button, 0, 1);
        }
        rows->Add(Holder(rowName.c_str(), grid));
    };
    // A read-only value: a length in the user's unit, or a count.
    const auto value = [&](const std::string& key, const std::string& caption,
                           std::function<double(const JsonValue& sheet)> read, bool length) {
        auto* grid = new QtGridLayout("*,4,74,4,22", "Auto");
        grid->Add(b.Daduz(prefix + "." + key + ".daduz", caption), 0, 0);
        UDaduz* shown = b.Daduz(prefix + "." + key + ".value", "", "secondary");

        grid->Add(shown, 0, 2);
        UDaduz* unit = b.Daduz(prefix + "." + key + ".unit", "", "secondary");
        grid->Add(unit, 0, 4);
        rows->Add(Holder(rowName.c_str(), grid));
        QPointer<UDaduz> v(shown), u(unit);
        self->refreshers.push_back([this, self, v, u, read, length, unitCaption] {
            // The State holds the sidebar's set independently of its widgets, so a refresh can
            // come after the labels have been deleted. The guarded pointers turn that into a call
            // that does nothing.
            if (!v || !u) {
                return;
            }
            // The composition is asked for on each refresh and not remembered when the row is
            // built. That is how the sidebar's rows follow the active tab without being rebuilt.
            const double x = read(self->composition().CurrentSheet());
            v->SetText(SheetParameters::Text(length ? s_->shell.FromMM(x) : x));
            u->SetText(length ? unitCaption() : std::string());
        });
    };
    const auto field = [&](const std::string& key, const std::string& caption) {
        UDaduz* label = b.Daduz(prefix + "." + key + ".daduz", caption);
        UField* edit = b.Field(prefix + "." + key + ".value", caption, "", "numericField");
        edit->setFixedSize(74, 24);
        const std::function<void()> commit = [set, key, e = QPointer<UField>(edit)] {
            if (e) {
                set->Commit(key, e->Text());
            }
        };
        edit->Numeric(prefix + "." + key, s_->shell.Settings().units == "mm" ? 1.0 : 0.1, nullptr,
                      commit);
        // Not a leak: the object makes the field its parent and is deleted with it. It shares the
        // commit routine given to Numeric above, so leaving the field and changing it there end in
        // the same Commit.
        new CommitOnLeave(edit, commit);
        UDaduz* unit = b.Daduz(prefix + "." + key + ".unit", "", "secondary");
        if (window) {
            rows->Add(new PropertyRow(b, label, edit, true, unit, false));
        } else {
            auto* grid = new QtGridLayout("*,4,74,4,Auto", "Auto");
            grid->Add(label, 0, 0);
            grid->Add(edit, 0, 2);
            grid->Add(unit, 0, 4);
            rows->Add(Holder(rowName.c_str(), grid));
        }
        QPointer<UField> f(edit);
        QPointer<UDaduz> u(unit);
        self->refreshers.push_back([this, self, f, u, key, unitCaption] {
            if (!f || !u) {
                return;
            }
            // Typing is never overwritten.
            if (!f->hasFocus() && !f->isAncestorOf(QApplication::focusWidget())) {
                f->SetText(SheetParameters::Text(
                    s_->shell.FromMM(SheetParameters::Stored(self->composition(), key))));
            }
            // The caption is updated even while the user types, since it is not part of the typed
            // text; it follows a change of the unit in the settings at the next refresh.
            u->SetText(unitCaption());
        });
    };
    const auto line = [&](const std::string& key) {
        rows->Add(b.Line(prefix + "." + key + ".separator", false));
    };

    if (!window) {
        heading("page", "Размер листа", nullptr);
        value("pageWidth", "Ширина", [](const JsonValue& s) { return SheetLayout::Page(s).first; }, true);
        value("pageHeight", "Высота", [](const JsonValue& s) { return SheetLayout::Page(s).second; }, true);
        line("page");
    }
    heading("margins", "Поля листа", &SheetParameters::MarginKeys());
    field("marginLeftMM", "Слева");
    field("marginRightMM", "Справа");
    field("marginTopMM", "Сверху");
    field("marginBottomMM", "Снизу");
    UButton* centre = b.Button(prefix + ".autoCenter", "Автоматическая центровка", [set] {
        // The press flips the stored value, not the look of the button. A missing or non-boolean
        // value counts as off, so the first press on such a template stores true. The refresher
        // below reads the key by the same rule, which keeps the check mark and the next press in
        // agreement.
        set->Change([](JsonValue& t) {
            const JsonValue* on = t.Find("automaticallyCentersGrid");
            t.Set("automaticallyCentersGrid", JsonValue::Bool(!(on && on->IsBool() && on->AsBool())));
        });
    }, std::nullopt, "toggle", "checkbox", 32);
    rows->Add(centre);
    QPointer<UButton> c(centre);
    self->refreshers.push_back([self, c] {
        if (!c) {
            return;
        }
        const JsonValue* templ = self->composition().CurrentSheet().Find("template");
        const JsonValue* on = templ ? templ->Find("automaticallyCentersGrid") : nullptr;
        c->SetSelected(on && on->IsBool() && on->AsBool());
    });
    line("margins");
    heading("gaps", "Интервалы между этикетками", &SheetParameters::GapKeys());
    field("horizontalGapMM", "Между столбцами");
    field("verticalGapMM", "Между рядами");
    if (!window) {
        line("gaps");
        heading("cell", "Размер этикетки", nullptr);
        // The size shown is that of cell 0, which stands for the label size of the sheet.
        value("cellWidth", "Ширина", [](const JsonValue& s) { return SheetLayout::Cell(s, 0).Width; }, true);
        value("cellHeight", "Высота", [](const JsonValue& s) { return SheetLayout::Cell(s, 0).Height; }, true);
        line("cell");
        heading("count", "Количество этикеток", nullptr);
        value("columns", "Столбцов", [](const JsonValue& s) { return double(SheetLayout::Columns(s)); }, false);
        value("rows", "Рядов", [](const JsonValue& s) { return double(SheetLayout::Rows(s)); }, false);
    }
    QWidget* container = Holder((prefix + ".rows").c_str(), rows);
    return container;
}

void ShellSheets::BuildParameters(QtStackLayout& stack) {
    UiBuilder& b = s_->shell.Builder();
    const std::string prefix = "editor.left.sheet.parameters";
    // The composition is given as a call to Current(), so the sidebar edits the one that is
    // current at the moment of the edit. The rows stay empty here; the Update at the end of Build
    // fills them.
    auto set = std::make_shared<ParameterRows>(
        ParameterRows{*this, [this]() -> Composition& { return Current(); }, [this] { Update(); }, {}, false});
    s_->sidebarRows = set;
    UPanel* body = b.Panel(prefix + ".body", "Параметры листа", ParameterRowsOf(set, prefix, false),
                           "leftBody");
    s_->parameters = new QtSection(b, prefix, "Параметры листа", body, false, FoldSaver(), true,
                                   false);
    s_->shell.InspectorSections()["nested.sheet.parameters"] = s_->parameters;
    stack.Add(s_->parameters->Root());
}

QWidget* ShellSheets::SheetParameterRows(Composition& composition, const std::string& prefix,
                                         std::function<void()>& refresh) {
    // The window's rows edit the composition the window shows, which need not be the
    // current one once another tab is active; the window redraws on the edit itself.
    auto set = std::make_shared<ParameterRows>(
        ParameterRows{*this, [&composition]() -> Composition& { return composition; }, nullptr, {}, false});
    QWidget* container = ParameterRowsOf(set, prefix, true);
    // The caller gets a weak handle: keeping `refresh` does not keep the rows alive, and calling
    // it once their controls are gone does nothing.
    std::weak_ptr<ParameterRows> weak = set;
    // The rows live as long as their controls, which hold the set.
    refresh = [weak] {
        if (std::shared_ptr<ParameterRows> rows = weak.lock()) {
            rows->RefreshAll();
        }
    };
    // Nothing else fills the new rows before the window first shows them; the sidebar's rows get
    // this from Update instead.
    set->RefreshAll();
    return container;
}

// Before Build there are no sidebar rows and the call does nothing. The same holds for Commit,
// Change and Reset below, which let other code use the sidebar's rows without knowing their type.
void ShellSheets::RefreshParameters() {
    if (s_->sidebarRows) {
        s_->sidebarRows->RefreshAll();
    }
}

void ShellSheets::Commit(const std::string& key, const std::string& text) {
    if (s_->sidebarRows) {
        s_->sidebarRows->Commit(key, text);
    }
}

void ShellSheets::Change(const std::function<void(JsonValue&)>& edit) {
    if (s_->sidebarRows) {
        s_->sidebarRows->Change(edit);
    }
}

void ShellSheets::Reset(const std::vector<std::string>& keys) {
    if (s_->sidebarRows) {
        s_->sidebarRows->Reset(keys);
    }
}

// Brings the sidebar in line with the current composition. It runs after Build, on a composition
// change, when a preview ends and after a parameter edit, so it has to be cheap to repeat: the
// subscription and the used list are touched only when they differ from what is in place.
void ShellSheets::Update() {
    if (!s_->grid) {
        return;
    }
    Composition& c = Current();
    // Another tab or the shared setting has brought in a different composition. The old
    // subscription is removed before the new one is made, otherwise changes of a composition no
    // longer shown would go on refreshing the sidebar.
    if (&c != s_->tracked) {
        if (s_->tracked != nullptr && s_->token != 0) {
            s_->tracked->RemoveChanged(s_->token);
        }
        s_->tracked = &c;
        QPointer<SheetGridView> guard = s_->grid;
        // The callback tests the grid before it uses this object: the grid's end means the sidebar
        // is gone and there is nothing left to update.
        s_->token = c.AddChanged([this, guard] {
            if (guard) {
                Update();
            }
        });
        s_->grid->SetComposition(&c);
    }
    const JsonValue& sheet = c.CurrentSheet();
    const bool printable = SheetOutputPolicy::HasPrintableContent(c, false);
    for (UButton* output : {s_->print.data(), s_->exportSheet.data()}) {
        if (output != nullptr) {
            output->setEnabled(printable);
        }
    }
    s_->shared->SetSelected(s_->shell.Settings().sharedSheets);
    const bool landscape = Landscape(sheet);
    s_->portrait->SetSelected(!landscape);
    s_->landscape->SetSelected(landscape);
    const int32_t cells = SheetTree::Cells(sheet);
    const JsonValue& placements = SheetTree::Placements(sheet);
    const int32_t placed = static_cast<int32_t>(placements.Size());
    // A sheet with 24 cells and 5 placements reads 24 cells, 5 taken, 19 free. The lower bound of
    // 0 covers a sheet with more placements than cells: 8 cells and 10 placements show 0 free, not
    // -2.
    std::string text = "Ячеек: " + std::to_string(cells) + " · занято: " + std::to_string(placed) +
                       " · свободно: " + std::to_string(std::max(0, cells - placed));
    // The grid is updated before its failure is read, so the status line speaks of the current
    // sheet. A failure replaces the counts altogether.
    s_->grid->Update();
    if (const auto& failure = s_->grid->PreviewFailure()) {
        text = "Предварительный просмотр: " + *failure;
    }
    s_->statusText = text;
    s_->status->SetText(text);
    RefreshParameters();

    // The used list: one row per placement, keyed by its id.
    std::vector<std::string> keys;
    for (const auto& [key, p] : placements.Members()) {
        if (p.IsObject()) {
            keys.push_back(kUsedPrefix + ValueRules::S(p, "id"));
        }
    }
    // Rebuilding on every call would recreate widgets after each edit and preview. The ids are
    // compared in order, so a placement added, removed or moved within the list leads to a
    // rebuild.
    if (keys != s_->usedKeys) {
        // takeAt hands the item over to the caller, so it is deleted here, while its widget is
        // retired separately. On an empty layout it returns null, which ends the loop.
        while (QLayoutItem* item = s_->usedList->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                WidgetBinding::Retire(*w);
            }
            delete item;
        }
        // `k` walks through `keys` in step with the placements. This works only because both loops
        // skip the same non-object members; a different filter in one of them would give rows the
        // wrong ids or run past the end.
        size_t k = 0;
        for (const auto& [key, p] : placements.Members()) {
            if (!p.IsObject()) {
                continue;
            }
            UDaduz* row = s_->shell.Builder().Daduz(keys[k++], ValueRules::S(p, "sourceName"), "",
                                                    std::nullopt, "rowCaption");
            row->setFixedHeight(18);
            s_->usedList->Add(row);
        }
        s_->usedKeys = keys;
        // Each placement id brings ids of its own into the style table. Those under this prefix
        // that are no longer in the list are pruned, otherwise the table would grow with every
        // placement made.
        s_->shell.Styles().PruneDynamic(kUsedPrefix, keys);
    }
}

// Builds the menu from the items that fit the present selection, document and tabs, then opens it
// at the mouse pointer. Each command row ends in InvokeGridCommand, the same road the sidebar's
// buttons take; the tab rows end in PlaceTab.
void ShellSheets::OpenCellMenu() {
    Composition& c = Current();
    SheetGridView* grid = s_->grid;
    if (grid == nullptr) {
        return;
    }
    // The clipboard is looked at only when the anchor could take a paste.
    bool paste = false;
    if (SidebarCellMenu::AnchorTakesPaste(c)) {
        try {
            paste = SidebarCellMenu::PasteAvailable(
                NativeObjectClipboard::ReadAs(SheetCells::kClipboardType));
        } catch (const std::exception&) {
            paste = false;  // unreadable or oversized: nothing to paste
        }
    }
    const std::vector<WorkspaceSource> tabs = s_->workspace.Sources();
    std::vector<LocalMenuRow> rows;
    std::map<std::string, std::string> hints;
    QPointer<SheetGridView> guard(grid);
    for (const SidebarCellMenu::Item& item :
         SidebarCellMenu::Items(c, s_->shell.DocumentOpen(), tabs, paste)) {
        if (item.Separator) {
            rows.push_back({"-", "", nullptr, true});
            continue;
        }
        if (item.Command == "tabs") {
            // The open tabs in a submenu, one row each.
            std::vector<LocalMenuRow> tabRows;
            for (const WorkspaceSource& tab : item.Tabs) {
                tabRows.push_back({"tabs." + tab.Id, tab.Title,
                                   [this, guard, tab]() -> Task<void> {
                                       // The menu had the keyboard. The focus is returned to the
                                       // grid before the command runs, so that its keys work again
                                       // straight away; the guard covers a grid deleted while the
                                       // menu was open.
                                       if (guard) {
                                           guard->setFocus(Qt::OtherFocusReason);
                                       }
                                       Task<void> placing = PlaceTab(tab);
                                       co_await std::move(placing);
                                   },
                                   item.Enabled});
            }
            rows.push_back({"tabs", item.Caption, nullptr, item.Enabled, std::move(tabRows)});
            continue;
        }
        if (!item.Hint.empty()) {
            hints[item.Command] = item.Hint;
        }
        rows.push_back({item.Command, item.Caption,
                        [this, guard, command = item.Command]() -> Task<void> {
                            if (guard) {
                                guard->setFocus(Qt::OtherFocusReason);
                            }
                            Task<void> running = InvokeGridCommand(command);
                            co_await std::move(running);
                        },
                        item.Enabled});
    }
    // A row chosen after the composition changed, or another became current, does nothing.
    const std::string token = c.OperationContext();
    // The address is kept for comparison with Current(). The test below is ordered on purpose:
    // `shown` is followed only after it has proved to be the current composition, so an old
    // address is not dereferenced.
    Composition* shown = &c;
    std::function<bool()> current = [this, shown, token, guard] {
        return guard && guard->isVisible() && &Current() == shown &&
               shown->OperationContext() == token;
    };
    LocalMenu::Options options;
    options.Shortcut = [hints](const std::string& id) {
        auto it = hints.find(id);
        return it == hints.end() ? std::string() : it->second;
    };
    options.At = QCursor::pos();
    LocalMenu::Open(s_->shell.Builder(), s_->shell, grid, "editor.left.sheet.menu", std::move(rows),
                    std::move(current), options);
}

// Lists the open tabs below the "add" button, or at the grid when there is no such button. The
// rows are shown but cannot be chosen when the composition offers no usable cell to place into.
void ShellSheets::OpenTabMenu() {
    Composition& c = Current();
    QWidget* anchor = s_->addButton ? static_cast<QWidget*>(s_->addButton) : s_->grid.data();
    if (anchor == nullptr || !s_->grid) {
        return;
    }
    const bool usable = !SheetGridCommands::Gather(c).Usable.empty();
    std::vector<LocalMenuRow> rows;
    for (const WorkspaceSource& tab : s_->workspace.Sources()) {
        rows.push_back({"tabs." + tab.Id, tab.Title,
                        [this, tab]() -> Task<void> {
                            Task<void> placing = PlaceTab(tab);
                            co_await std::move(placing);
                        },
                        usable});
    }
    const std::string token = c.OperationContext();
    Composition* shown = &c;
    std::function<bool()> current = [this, shown, token] {
        return &Current() == shown && shown->OperationContext() == token;
    };
    LocalMenu::Options options;
    options.DropBelow = true;
    LocalMenu::Open(s_->shell.Builder(), s_->shell, anchor, "editor.left.sheet.menu.tabs",
                    std::move(rows), std::move(current), options);
}

// Makes the tab's document the one selected source of the composition and then runs the ordinary
// place command. The tab was copied when the menu was built, so it is checked against the present
// list before its document is read.
Task<void> ShellSheets::PlaceTab(WorkspaceSource tab) {
    Composition& c = Current();
    // The tab closed, or another document opened in it, since the menu was built.
    const std::vector<WorkspaceSource> tabs = s_->workspace.Sources();
    const size_t index = SheetSources::Resolve(tabs, tab);
    const JsonValue document = s_->workspace.Document(tab);
    const std::string documentId = ValueRules::S(document, "id");
    std::string id;
    // A tab linked earlier keeps its source id, so its existing placements stay with the same
    // source. Otherwise SheetSources proposes an id from the tab list, the tab's position in it
    // and the document's own id.
    if (auto link = c.WorkspaceLinks().find(tab.Id); link != c.WorkspaceLinks().end()) {
        id = link->second;
    } else {
        id = SheetSources::Candidate(tabs, index, documentId);
    }
    bool known = false;
    for (const JsonValue& source : c.Sources()) {
        known = known || ValueRules::S(source, "id") == id;
    }
    // An id already among the sources means the label is there: its content is refreshed from the
    // tab instead of adding a second source with the same id.
    if (known) {
        SheetSources::Refresh(c, id, document, tab.FilePath);
    } else {
        const JsonValue* title = document.Find("title");
        c.AddSource(document, title && title->IsString() ? title->AsString() : std::string(),
                    tab.FilePath, "native", tab.Id, id);
    }
    c.WorkspaceLinks()[tab.Id] = id;
    // Placing a tab by hand also takes it off the hidden ones. The link just stored is what the
    // next call, and the place command, use to find the source of this tab.
    c.HiddenWorkspaceKeys().erase(tab.Id);
    c.SelectedSource() = id;
    // Earlier marks are cleared so that the place command takes this source alone and not the
    // others that happened to be marked.
    c.MarkedSources().clear();
    c.MarkedSources().insert(id);
    Task<void> placing = InvokeGridCommand("grid.place");
    co_await std::move(placing);
}

Task<void> ShellSheets::SetOrientation(bool landscape) {
    Composition& c = Current();
    // The orientation already in force is left alone, so pressing the selected button makes no
    // edit and asks no question.
    if (Landscape(c.CurrentSheet()) == landscape) {
        co_return;
    }
    // The change is passed as a routine with an `allow` argument, together with the question to
    // ask. This leaves it to SheetConsent when to run the change and whether losing cells is
    // permitted. Only the orientation is given; the template stays as it is.
    Task<void> turning = SheetConsent::Reduction(
        c, [&c, landscape](bool allow) { c.ChangeGeometry(nullptr, landscape, allow); },
        [this](std::string text) {
            return s_->Ask("sheet-reduction", std::move(text), "Уменьшить", false);
        });
    co_await std::move(turning);
}

Task<void> ShellSheets::ChangeFormat() {
    Task<void> changing = ChangeFormatOver(s_->shell, Current(), true);
    co_await std::move(changing);
}

Task<void> ShellSheets::ChangeSheetFormat(QtWindow& over, Composition& composition) {
    return ChangeFormatOver(over, composition, false);
}

// Shared by the sidebar and the sheet layout window. The sidebar passes true for `followCurrent`:
// its choice is dropped if another composition became current while the dialog was open. The
// window passes false, because it goes on editing its own composition whichever tab is active.
Task<void> ShellSheets::ChangeFormatOver(QtWindow& over, Composition& c, bool followCurrent) {
    const std::string token = c.OperationContext();
    std::optional<std::string> current;
    if (const JsonValue* t = c.CurrentSheet().Find("template"); t && t->IsObject()) {
        if (const JsonValue* id = t->Find("id"); id && id->IsString()) {
            current = id->AsString();
        }
    }
    Task<std::optional<TemplateWindow::Result>> choosing =
        s_->shell.ChooseSheetFormat(over, std::move(current));
    const std::optional<TemplateWindow::Result> result = co_await std::move(choosing);
    // The composition may have been replaced meanwhile (another tab, shared mode).
    if (!result || result->Stored || (followCurrent && &Current() != &c) ||
        c.OperationContext() != token) {
        co_return;
    }
    const JsonValue templ = PraloShell::MergeSheetTemplate(result->Record);
    UiWindow* asked = &over;
    // The routine carries its own copy of the template, and the pointer given to ChangeGeometry
    // points into that copy. It therefore stays valid however often or late the routine is called.
    // The orientation is left unset, so only the template is given.
    Task<void> applying = SheetConsent::Reduction(
        c, [&c, templ](bool allow) { c.ChangeGeometry(&templ, std::nullopt, allow); },
        [this, asked](std::string text) {
            return s_->AskOver(*asked, "sheet-reduction", std::move(text), "Уменьшить", false);
        });
    co_await std::move(applying);
}

Task<void> ShellSheets::Import() {
    Task<void> importing = ImportOver(s_->shell, Current(), true);
    co_await std::move(importing);
}

Task<void> ShellSheets::ImportComposition(QtWindow& over, Composition& composition) {
    return ImportOver(over, composition, false);
}

// Works in two halves: what to export is settled at the press, before anything is awaited, and the
// dialogs come after the sheets have been captured on the pool. Without an output part that can
// own the run nothing happens.
Task<void> ShellSheets::ExportSheets(QtWindow& over, Composition& composition, bool all) {
    auto* output = dynamic_cast<IOutputOwner*>(s_->shell.Output());
    if (output == nullptr) {
        co_return;
    }
    std::vector<int32_t> indices = SheetOutputPolicy::Indices(composition, all);
    const auto marked = static_cast<int32_t>(composition.SelectedPages().size());
    // The file is encoded from the tree as the press found it, never changed in place. Every
    // placement carries its label's picture while the file stays within 64 MiB; past that (a
    // 2,000-row label, each row a picture of its own) each label's picture is stored once.
    SheetExport::CompositionScope scope;
    // Captures the builder and the shaper pool but not this object, and takes a shaper for the
    // length of one picture. It can therefore be called from another thread without sharing a
    // shaper with the interface.
    Composition::LabelPicture picture = [build = output->SceneBuilder(),
                                         shapers = output->Shapers()](const JsonValue& document) {
        const TextShaperPool::Lease shaper = shapers->Take();
        return DocumentFiles::Picture(document, [&](const JsonValue& d) { return build(d, *shaper); });
    };
    // The tree is held by a shared pointer, so the export keeps the state of the press. The
    // indices are copied here on purpose: the original vector is still needed for the capture and
    // is moved away into the export at the end.
    scope.Encode = [tree = composition.SharedTree(), indices, validator = composition.Validator(),
                    picture = std::move(picture)] {
        const std::string whole =
            SheetOutput::WithDaduzPictures(Composition::EncodeScope(*tree, indices, validator), picture);
        // The size is known only after encoding, so the full form is made first and kept if it
        // fits the limit, the limit itself included. Anything larger is encoded a second time in
        // the form that stores each label's picture once.
        if (whole.size() <= SheetExport::kMaxComposition)
            return whole;
        return Composition::ExportScope(*tree, indices, validator, picture, SheetExport::kMaxComposition);
    };
    QPointer<QtWindow> window(&over);
    std::vector<JsonValue> sheets;
    {
        Task<std::vector<JsonValue>> capturing = SheetOutputPolicy::CaptureOnPool(composition, indices);
        sheets = co_await std::move(capturing);
    }
    // A window closed meanwhile asks nothing more.
    if (!window || !window->isVisible()) {
        co_return;
    }
    // The owner is a local of this coroutine and is passed by reference; it stays valid because
    // the export is awaited before the function ends.
    SheetOutputOwner owner(*output, over);
    Task<void> exporting =
        SheetExport::Export(owner, std::move(sheets), std::move(indices), all, marked, std::move(scope));
    co_await std::move(exporting);
}

Task<void> ShellSheets::PrintSheets(QtWindow& over, Composition& composition, bool all) {
    // Printing needs the shell's own output class, not just the owner interface that export is
    // content with, since PrintSheets belongs to that class. Any other output makes the command do
    // nothing.
    auto* output = dynamic_cast<ShellOutput*>(s_->shell.Output());
    if (output == nullptr) {
        co_return;
    }
    Task<void> printing = output->PrintSheets(over, composition, all);
    co_await std::move(printing);
}

// There are three outcomes: files without problems are imported without a question, a mixed result
// is imported only after consent, and if nothing could be decoded a message lists the reasons. The
// files are decoded before the composition is touched.
Task<void> ShellSheets::ImportOver(QtWindow& over, Composition& c, bool followCurrent) {
    QPointer<QWidget> owner(&over);
    std::function<Task<std::vector<std::string>>()> show = [owner] {
        return NativeDialog::Open(owner, "Импорт компоновок", "Компоновка .qxsheet", {".qxsheet"});
    };
    Task<std::vector<std::string>> picking =
        s_->shell.Builder().NativeDialog<std::vector<std::string>>(std::move(show));
    const std::vector<std::string> paths = co_await std::move(picking);
    if (paths.empty()) {
        co_return;
    }
    CompositionImport::Read read = CompositionImport::Files(paths, c.Validator());
    if (read.Problems.empty()) {
        c.Import(read.Decoded);
        co_return;
    }
    if (!read.Decoded.empty()) {
        std::string text =
            Dialogs::WithList(CompositionImport::Question(read.Decoded.size()), read.Problems);
        Task<bool> asking = s_->AskOver(over, "composition-import-errors", std::move(text),
                                        "Импортировать остальные", false);
        // The answer comes first and the check second, since the active tab can change while the
        // question is open. For a window's own composition the check does not apply.
        if (co_await std::move(asking) && (!followCurrent || &Current() == &c)) {
            c.Import(read.Decoded);
        }
        co_return;
    }
    std::string text = Dialogs::WithList(CompositionImport::kAllFailed, read.Problems);
    std::string close = "Понятно";
    Task<void> telling = Dialogs::Message(FlowContext(), s_->shell.Context(), over,
                                          std::move(text), std::nullopt, std::move(close));
    co_await std::move(telling);
}

Task<void> ShellSheets::SheetClipboard(std::string operation) {
    Task<void> running = ClipboardOver(s_->shell, Current(), std::move(operation), true);
    co_await std::move(running);
}

// The call from the sheet layout window: questions stand over that window while it is open, else
// over the main one. The composition is the caller's and is not compared with the current one.
Task<void> ShellSheets::SheetClipboard(Composition& composition, std::string operation) {
    QtWindow* over = s_->window ? static_cast<QtWindow*>(s_->window.data()) : &s_->shell;
    return ClipboardOver(*over, composition, std::move(operation), false);
}

// Copy, cut and paste of sheet cells. The operation context and the sheet index are noted at the
// start, and `live` compares against them before each change, so cells are not removed from or
// pasted into a sheet that has changed since the command was given.
Task<void> ShellSheets::ClipboardOver(QtWindow& over, Composition& c, std::string operation,
                                      bool followCurrent) {
    const std::string token = c.OperationContext();
    const int32_t sheet = c.ActiveIndex();
    if (QGuiApplication::clipboard() == nullptr) {
        throw InvalidDataError("Буфер обмена недоступен");
    }
    QPointer<QWidget> window(&over);
    const auto live = [&] {
        return window && window->isVisible() && (!followCurrent || &Current() == &c) &&
               c.OperationContext() == token;
    };
    const std::string changed = "Лист изменился. Повторите действие";
    if (operation == "copy" || operation == "cut") {
        // No document means there is nothing selected to copy. The function then returns before
        // writing, so the clipboard keeps what it had.
        const std::optional<std::string> bytes = SheetCells::Document(c);
        if (!bytes) {
            co_return;
        }
        // The list of cells is taken together with the copied bytes, before the clipboard is
        // written, so a cut removes exactly the cells it has copied.
        const std::vector<int32_t> cells = SheetCells::Copied(c);
        // X11 has no flush: the selection is served while the program runs and handed to a
        // clipboard manager at exit when one runs.
        NativeObjectClipboard::WriteAs(SheetCells::kClipboardType, *bytes);
        if (!live()) {
            throw InvalidDataError(changed);
        }
        if (operation == "cut") {
            SheetCells::Remove(c, cells, sheet);
        }
        co_return;
    }
    std::optional<std::string> bytes;
    try {
        // Only data errors are turned into "no cells"; other failures go on to the caller. Paste
        // is then called with the empty value and decides what that means, so an empty clipboard
        // needs no branch here.
        bytes = NativeObjectClipboard::ReadAs(SheetCells::kClipboardType);
    } catch (const InvalidDataError&) {
        bytes.reset();  // empty or over the limit: no sheet cells
    }
    if (!live()) {
        throw InvalidDataError(changed);
    }
    // Paste works out what would go where, and Apply makes the change. The split leaves room for
    // the question about occupied cells before anything is altered.
    const SheetCells::Plan plan = SheetCells::Paste(c, bytes);
    if (!plan.Occupied.empty()) {
        Task<bool> asking = s_->AskOver(over, "paste-sheet-replace", "Заменить занятые ячейки?", "Заменить", true);
        if (!co_await std::move(asking)) {
            co_return;
        }
        // The question may have stood open for a while, so the composition is checked once more;
        // the plan was made for the state before it.
        if (!live()) {
            throw InvalidDataError(changed);
        }
    }
    SheetCells::Apply(c, plan, sheet);
}

// The one entry for grid commands, used by the tool buttons, the cell menu and PlaceTab. The
// composition is fixed at the start, so all of a command acts on it even when another becomes
// current during a question.
Task<void> ShellSheets::InvokeGridCommand(std::string command) {
    using A = SheetGridCommands::Action;
    Composition& c = Current();
    const A action = SheetGridCommands::Of(command);
    const JsonValue sheet = c.Sheet();
    switch (action) {
        case A::None:
        case A::AddFromTab:
            OpenTabMenu();
            co_return;
        case A::Clipboard: {
            Task<void> clipboard = SheetClipboard(command);
            co_await std::move(clipboard);
            co_return;
        }
        case A::Place: {
            // While no sheet window is open the sources do not follow the tabs, so a composition
            // may still have none when the first label is placed from the sidebar. They are
            // brought in here.
            if (s_->shell.DocumentOpen() && c.Sources().empty()) {
                SheetSources::Sync(c, s_->workspace);
            }
            // Placing wants a source: the open label's own when none is marked.
            if (c.MarkedSources().empty() && !c.SelectedSource()) {
                if (auto active = s_->workspace.Active()) {
                    auto link = c.WorkspaceLinks().find(active->Id);
                    if (link != c.WorkspaceLinks().end()) {
                        c.SelectedSource() = link->second;
                        c.MarkedSources().clear();
                        c.MarkedSources().insert(link->second);
                    }
                }
            }
            Task<void> placing = SheetConsent::Place(c, [this](std::string text) {
                return s_->Ask("sidebar-reduce-cells", std::move(text), "Уменьшить и разместить",
                               false);
            });
            co_await std::move(placing);
            co_return;
        }
        // Cells are numbered from 0, so a sheet with 24 cells selects 0 to 23.
        case A::SelectAll: {
            std::vector<int32_t> all;
            for (int32_t i = 0; i < SheetTree::Cells(sheet); ++i) {
                all.push_back(i);
            }
            c.Selection(all);
            co_return;
        }
        case A::SelectFree:
            c.Selection(SheetGridCommands::FreeCells(sheet));
            co_return;
        case A::Deselect:
            c.Selection({});
            co_return;
        case A::Lock:
        case A::Unlock:
            c.Block(action == A::Lock);
            co_return;
        case A::Clear:
        case A::ClearAll: {
            const bool all = action == A::ClearAll;
            // Noted before the question and compared after it. If the composition was edited
            // meanwhile, a consent given for the earlier contents clears nothing.
            const int64_t revision = c.Revision();
            Task<bool> asking = s_->Ask("sidebar-clear-cells", SheetGridCommands::ClearQuestion(all),
                                        "Очистить", true);
            if (co_await std::move(asking) && c.Revision() == revision) {
                c.Clear(all);
            }
            co_return;
        }
        case A::RotateLeft:
        case A::RotateRight:
        case A::AutomaticOn:
        case A::AutomaticOff: {
            // One call serves four commands: rotating left gives turns -1, rotating right 1, both
            // with automatic off; the automatic switches give turns 0 and differ only in the flag.
            const int32_t turns = action == A::RotateLeft ? -1 : action == A::RotateRight ? 1 : 0;
            const bool automatic = action == A::AutomaticOn;
            // Made on the pool: a switch of 10,000 labels held the editor for over half a
            // second.
            Task<void> turning = SheetConsent::ReductionLater(
                c,
                [&c, turns, automatic](bool allow) {
                    return c.RotateInBackground(turns, automatic, allow, {});
                },
                [this](std::string text) {
                    return s_->Ask("sheet-reduction", std::move(text), "Уменьшить", false);
                });
            co_await std::move(turning);
            co_return;
        }
        case A::Undo:
        case A::Redo:
            // Undo and redo are one method, and true means forward.
            c.Undo(action == A::Redo);
            co_return;
    }
}

// ---- the sheet layout window ----------------------------------------------------------

namespace {

// Shows the window and lets it go once it has closed. The flow resumes after the close
// has been handled: by then the main window's teardown may have deleted both.
Task<void> Present(SheetWindow* made, PraloShell* shell) {
    // Guarded pointers replace the plain ones for the time after the dialog, when either object
    // may be gone.
    QPointer<SheetWindow> window(made);
    QPointer<PraloShell> owner(shell);
    std::exception_ptr failed;
    try {
        Task<bool> shown = AdditionalWindows::OpenAdditionalDialog<bool>(*made, *shell);
        co_await std::move(shown);
    } catch (...) {
        // The failure is kept and not handled here, so that the window is released first on either
        // path; the error text follows if the main window still exists.
        failed = std::current_exception();
    }
    if (window) {
        window->deleteLater();
    }
    if (failed && owner) {
        owner->SetErrorText(R::Error(failed));
    }
}

}  // namespace

// Opens the sheet layout window over the current composition, or brings the open one to the front.
// The order matters: typed values are applied, then the sources are synced from the labels, then
// the window is made, so that it starts with up-to-date labels. An error in the first two steps is
// shown and does not stop the opening.
void ShellSheets::ShowSheets() {
    // Values typed into the inspector belong to the label the sources are read from: they
    // are applied first. One that cannot be applied stays typed, and the window opens all
    // the same.
    if (InspectorPanel* inspector = s_->shell.Inspector()) {
        try {
            inspector->ApplyFields();
        } catch (const std::exception& e) {
            s_->shell.SetErrorText(R::Error(&e));
        }
    }
    Composition& c = Current();
    try {
        SheetSources::Sync(c, s_->workspace);
    } catch (const std::exception& e) {
        s_->shell.SetErrorText(R::Error(&e));
    }
    if (SheetWindow* open = s_->window) {
        if (open->isMinimized()) {
            open->showNormal();
        }
        open->Activate();
        return;
    }
    auto* window = new SheetWindow(s_->shell, *this, c);
    s_->window = window;
    s_->made = window;
    // Must be set for the scheduled pass to do anything: from here on, changes in the tabs reach
    // the open window.
    s_->sheetWindowOpen = true;
    QPointer<SheetWindow> made(window);
    window->OnClosed([this, made](UiWindow&, const std::any&) {
        // Acts only if the closing window is still the one on record. A window already let go by
        // CloseSheets, or replaced by a newer one, thus cannot clear the state of its successor.
        if (s_->window == made) {
            s_->window = nullptr;
            s_->sheetWindowOpen = false;
            // The kept tables may be large and serve the sheet window. Labels placed later fall
            // back to the panel's reads.
            s_->landed.clear();
        }
    });

    Start(Present(window, &s_->shell), QtExecutor::Interface());

}

bool ShellSheets::CloseSheets() {
    if (!s_->window) {
        return false;
    }
    SheetWindow* open = s_->window;
    // The record is cleared before Close, so the closed handler finds another value and leaves the
    // state alone, and code called during the closing already sees no open window. The result
    // tells whether there was one to close.
    s_->window = nullptr;
    s_->sheetWindowOpen = false;
    open->Close();
    return true;
}

void ShellSheets::EndSheetWindow() {
    CloseSheets();
    // A closed window may still be waiting for its deferred deletion and would outlive this part,
    // which it refers to. `made` still points to it then, so it is deleted at once; if it is gone
    // already, the pointer is null and the delete does nothing.
    delete s_->made.data();
}

// Answers for any widget inside the sheet window, not just the window itself, by comparing its
// top-level window. A window that has closed but is not yet deleted counts as none.
SheetWindow* ShellSheets::SheetWindowOf(QWidget* window) const {
    SheetWindow* open = s_->window;
    if (open == nullptr || window == nullptr || open->Closed()) {
        return nullptr;
    }
    return window->window() == open ? open : nullptr;
}

SheetWindow* ShellSheets::OpenSheetWindow() const {
    return s_->window;
}

UiBuilder& ShellSheets::SheetBuilder() {
    return s_->shell.Builder();
}

std::string ShellSheets::SheetProfileFolder() const {
    return s_->shell.ProfileFolder();
}

bool ShellSheets::SharedSheets() const {
    return s_->shell.Settings().sharedSheets;
}

std::vector<WorkspaceSource> ShellSheets::SheetTabs() const {
    return s_->workspace.Sources();
}

JsonValue ShellSheets::SheetTabDocument(const WorkspaceSource& tab) const {
    SheetSources::Resolve(s_->workspace.Sources(), tab);
    return s_->workspace.Document(tab);
}

// Meant to run before a layout, so that placing on the interface thread finds its tables read. A
// label counts if its quantity is above 0, it is of the native kind and it has a document: of
// three native labels with quantities 5, 0 and 2, the first and third are read. The documents are
// copied before the reading starts, so the composition is not used during it.
Task<void> ShellSheets::ReadSheetTables(const Composition& composition) {
    std::vector<JsonValue> documents;
    for (const JsonValue& source : composition.Sources()) {
        const auto q = composition.Quantities().find(ValueRules::S(source, "id"));
        const JsonValue* document = source.Find("document");
        if (q != composition.Quantities().end() && q->second > 0 &&
            SheetTree::Category(source) == "native" && document != nullptr && document->IsObject()) {
            documents.push_back(*document);
        }
    }
    return s_->ReadTables(std::move(documents));
}

DocumentSession::OffThreadBuilder ShellSheets::SheetLabelBuilder() const {
    return s_->shell.author().OwnSession().OffThread();
}

namespace {

// A row without an id becomes a separator. Submenus are converted by the same function and write
// into the same hint map, so an id used in two levels would keep only the hint written last.
std::vector<LocalMenuRow> MenuRows(std::vector<SheetMenuRow> rows,
                                   std::map<std::string, std::string>& hints) {
    std::vector<LocalMenuRow> out;
    for (SheetMenuRow& row : rows) {
        if (row.Id.empty()) {
            out.push_back({"-", "", nullptr, true});
            continue;
        }
        if (!row.Hint.empty()) {
            hints[row.Id] = row.Hint;
        }
        LocalMenuRow made{row.Id, row.Caption, std::move(row.Action), row.Enabled};
        if (row.Submenu) {
            made.Submenu = MenuRows(std::move(*row.Submenu), hints);
        }
        out.push_back(std::move(made));
    }
    return out;
}

}  // namespace

QWidget* ShellSheets::OpenSheetMenu(QtWindow& over, QWidget* anchor, const std::string& prefix,
                                    std::vector<SheetMenuRow> rows, std::function<bool()> current,
                                    bool below) {
    if (anchor == nullptr) {
        return nullptr;
    }
    // The map is shared because the shortcut routine is copied into the menu and asks for hints
    // after this function has returned. It must be filled by MenuRows before the menu opens.
    auto hints = std::make_shared<std::map<std::string, std::string>>();
    std::vector<LocalMenuRow> made = MenuRows(std::move(rows), *hints);
    LocalMenu::Options options;
    options.Shortcut = [hints](const std::string& id) {
        auto it = hints->find(id);
        return it == hints->end() ? std::string() : it->second;
    };
    options.DropBelow = below;
    // The pointer's position is taken for a context menu only; a menu opened below its anchor is
    // placed by the anchor.
    if (!below) {
        options.At = QCursor::pos();
    }
    return LocalMenu::Open(s_->shell.Builder(), over, anchor, prefix, std::move(made),
                           std::move(current), options);
}

void ShellSheets::RemoveSheetSources(Composition& composition, const std::vector<std::string>& ids) {
    SheetSources::Remove(composition, s_->workspace, ids);
}

}  // namespace daduz
