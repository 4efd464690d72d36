/*
 * Runs the editor's document tabs: each EditorWorkspace holds its own DocumentSession, and the
 * shell's one StageEditor works on the session that is current. Opening leads through AddDocument
 * to SwitchWorkspace; closing asks CanDiscard, drops the tab and switches to another; saving takes
 * a draft, draws and writes it on the pool and finishes on the interface thread. These flows
 * suspend at dialogs and background work while the user can go on, which is why they look a
 * workspace up again or compare contexts after a wait. RefreshTabs rebuilds the strip when its
 * signature changes.
 */
#include "app/documents/ShellDocuments.h"

#include <sys/stat.h>

#include <cerrno>

#include "sheetviews/SheetSources.h"
#include "output/PrintRun.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>

#include "app/canvas/CanvasWorkspace.h"
#include "app/data/DataPanelHooks.h"
#include "app/commands/LocalMenu.h"
#include "app/canvas/InlineTextEditor.h"
#include "app/canvas/PaperCanvas.h"
#include "app/authoring/InspectorPanel.h"
#include "app/window/CanvasAuthoring.h"
#include "authoring/DocumentFiles.h"
#include "codes/FieldCounterNumbers.h"
#include "core/document/DocumentFields.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/culture/R.h"
#include "core/document/CompleteValues.h"
#include "core/storage/DocumentPublication.h"
#include "core/storage/DocumentTarget.h"
#include "core/storage/Paths.h"
#include "editor/DocumentSession.h"
#include "editor/EditorClock.h"
#include "editor/FileVersions.h"
#include "editor/StageEditor.h"
#include "render/text/TextShaperPool.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/commands/AppCommand.h"
#include "ui/model/text/UiLanguage.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtDockLayout.h"
#include "ui/qt/windows/NativeDialog.h"

namespace daduz {

namespace fs = std::filesystem;

namespace {

// Prefix of the widget ids in the strip, followed by the workspace identifier and a part such as
// ".select". RefreshTabs prunes styles by the same prefix, so both must stay alike.
constexpr const char* kItems = "editor.tabs.items.";

std::string NewIdentifier() {
    return Guid::New().Hyphenated();
}

// "HH:mm" of a file time, in local time.
std::string ClockText(int64_t nanoseconds) {
    // Whole seconds are enough: 90'000'000'000 ns is second 90, shown as "00:01" where local time
    // is UTC. Five characters and the terminator fit the buffer of eight.
    const time_t seconds = time_t(nanoseconds / 1'000'000'000);
    struct tm local {};
    localtime_r(&seconds, &local);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    return text;
}

// The file another program changed, when that is why a save was refused.
std::optional<std::pair<std::string, int64_t>> ChangedElsewhere(const std::exception_ptr& failure) {
    // The cause is found by rethrowing: an InvalidDataError is opened for a nested
    // ChangedElsewhereError, and other failures give nullopt. The pointer must not be null, as
    // rethrowing a null one is undefined.
    try {
        std::rethrow_exception(failure);
    } catch (const InvalidDataError& e) {
        try {
            std::rethrow_if_nested(e);
        } catch (const ChangedElsewhereError& changed) {
            return std::make_pair(changed.Path(), changed.LastWriteTime());
        } catch (...) {
        }
    } catch (...) {
    }
    return std::nullopt;
}

// The user's text of an invalid-data failure is read from its exact type, so the message
// that names the file is thrown as it is (the reason is already in its text).
[[noreturn]] void Wrapped(const std::string& message, const std::exception_ptr&) {
    throw InvalidDataError(message);
}

ShellDocuments::OpenPanel SystemOpenPanel(QWidget* owner) {
    // The panel may be shown later than this is called, so the owner is held in a QPointer, which
    // turns null if the window is destroyed first.
    QPointer<QWidget> parent(owner);
    return [parent] {
        return NativeDialog::Open(parent, DocumentFiles::kOpenTitle, DocumentFiles::kFilterName,
                                  {".qx", ".lblx", ".labelpexton"});
    };
}

std::function<Task<std::optional<std::string>>()> SaveShow(ShellDocuments::SavePanel ask,
                                                           QWidget* owner, std::string name) {
    if (!ask) {
        QPointer<QWidget> parent(owner);
        ask = [parent](std::string suggested) {
            return NativeDialog::Save(parent, DocumentFiles::kSaveTitle, std::move(suggested),
                                      "qx");
        };
    }
    // Binds the suggested name, because the dialog runner takes a function without arguments.
    return [ask, name] { return ask(name); };
}

// What the pool makes of a label being saved: its scene (the document's own once it is
// saved: what the save adds is not drawn) and its picture, none when it has no size or
// when the label could not be opened with it in.
struct SaveLook {
    std::optional<Scene> Drawn;
    std::optional<std::string> Picture;
};

// Both are made on the pool with a shaper of the job's own, so that the window keeps
// answering; a label that cannot be drawn fails here, before anything is written.
Task<std::shared_ptr<SaveLook>> LookOnPool(const DocumentSession::OffThreadBuilder& build,
                                           std::shared_ptr<TextShaperPool> shapers,
                                           JsonValue draft, bool picture) {
    // The former picture is taken out first, so it neither adds to the build nor stays in the tree
    // that the new picture is put into.
    draft.Set("previewPNGBase64", JsonValue::Null());
    // std::function needs a callable that can be copied; sharing the tree keeps such a copy from
    // duplicating the whole label.
    auto tree = std::make_shared<const JsonValue>(std::move(draft));
    std::function<std::shared_ptr<SaveLook>()> work = [build, shapers, tree, picture] {
        auto look = std::make_shared<SaveLook>();
        {
            // The inner block hands the shaper back before the second one is taken below, so one
            // job holds a single shaper at a time.
            const TextShaperPool::Lease shaper = shapers->Take();
            look->Drawn.emplace(build(*tree, *shaper));
        }
        // The check made before the save panel wants to know just whether the label draws, so it
        // stops here without a picture.
        if (!picture)
            return look;
        // Without a picture there is nothing that could push the label past a limit, so the trial
        // build below is skipped.
        look->Picture = DocumentFiles::Picture(*look->Drawn);
        if (!look->Picture)
            return look;
        // The file is opened with its picture in it, and a build stages four bytes for each
        // byte of the label's text: a label the picture takes past what one build may stage
        // (or past the largest label text) is saved without it rather than as a file that no
        // longer opens. The save's own stamp is in the proof; its new id has the old one's
        // length.
        JsonValue written = *tree;
        written.Set("previewPNGBase64", JsonValue::String(*look->Picture));
        written.Set("modifiedAt", JsonValue::String(EditorClock::UtcStamp()));
        try {
            const TextShaperPool::Lease shaper = shapers->Take();
            (void)build(written, *shaper);
        } catch (const PraloError& refused) {
            // These two codes cost the label its picture; another code is a real failure and ends
            // the save.
            if (refused.Code() != "OPERATION_STAGING_CAP" && refused.Code() != "OUTPUT_LIMIT")
                throw;
            look->Picture.reset();
        }
        return look;
    };
    Task<std::shared_ptr<SaveLook>> running = Background(std::move(work));
    co_return co_await std::move(running);
}

// The inspector's typed values as a save takes them; a value typed after that is kept.
std::vector<std::string> TypedTexts(const InspectorPanel* inspector) {
    // A field with key "width" and text "40" becomes "width\n40". SaveDocument compares the list
    // taken with the draft against a later one to see whether the user has typed since.
    std::vector<std::string> texts;
    if (inspector && inspector->DraftPending()) {
        for (const TypedField& field : inspector->Draft().Fields())
            texts.push_back(field.Key + "\n" + field.Text);
    }
    return texts;
}

void SetSavedTitle(JsonValue& draft, const std::string& path) {
    // Touches the draft being saved, not the open document. A label whose title is missing or not
    // a string is left as it is.
    if (const JsonValue* title = draft.Find("title"); title && title->IsString())
        draft.Set("title", JsonValue::String(DocumentFiles::SavedTitle(title->AsString(), path)));
}

void SetTitle(StageEditor& editor, const std::string& title) {
    editor.Edit([title](JsonValue& document) { document.Set("title", JsonValue::String(title)); });
}

}  // namespace

EditorWorkspace::~EditorWorkspace() = default;

// The flows of the tab strip's buttons and menu: static, so no coroutine hangs on a
// lambda's captures.
struct ShellDocuments::Flows {
    static Task<void> Select(ShellDocuments* self, std::shared_ptr<bool> alive,
                             std::weak_ptr<EditorWorkspace> weak) {
        // The flow may start after the tab or this object has gone: the flag is tested before self
        // is used, and the weak pointer shows whether the workspace still exists.
        WorkspacePtr workspace = weak.lock();
        if (!*alive || !workspace)
            co_return;
        Task<bool> switching = self->SwitchWorkspace(workspace);
        co_await std::move(switching);
    }

    static Task<void> Close(ShellDocuments* self, std::shared_ptr<bool> alive,
                            std::weak_ptr<EditorWorkspace> weak) {
        WorkspacePtr workspace = weak.lock();
        if (!*alive || !workspace)
            co_return;
        std::exception_ptr failure;
        try {
            Task<void> closing = self->CloseWorkspace(workspace);
            co_await std::move(closing);
        } catch (...) {
            failure = std::current_exception();
        }
        // The closing may have waited on a dialog for long, so self is touched here just while the
        // flag still holds. The flag is shared and stays readable after the object has gone.
        if (failure && *alive)
            self->shell_.Error(failure);
    }

    // A row of the tab menu on its workspace, while that is still the current tab.
    static Task<void> Row(ShellDocuments* self, std::shared_ptr<bool> alive,
                          std::weak_ptr<EditorWorkspace> weak, int row) {
        WorkspacePtr workspace = weak.lock();
        if (!*alive || !workspace || workspace.get() != self->Current())
            co_return;
        std::exception_ptr failure;
        try {
            // The numbers follow the order of the items in Menu: 0 renames, 1 duplicates, and the
            // remaining row closes the tab. Reordering that list means changing these tests too.
            if (row == 0) {
                Task<void> renaming = self->Rename(workspace);
                co_await std::move(renaming);
            } else if (row == 1) {
                Task<void> copying = self->DuplicateTab();
                co_await std::move(copying);
            } else {
                Task<void> closing = self->CloseWorkspace(workspace);
                co_await std::move(closing);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && *alive)
            self->shell_.Error(failure);
    }

    static Task<void> Menu(ShellDocuments* self, std::shared_ptr<bool> alive,
                           std::weak_ptr<EditorWorkspace> weak, QPointer<UButton> anchor) {
        WorkspacePtr workspace = weak.lock();
        if (!*alive || !workspace)
            co_return;
        // Rows act on the current tab and Row refuses another, so the tab is brought forward
        // before its menu opens.
        Task<bool> switching = self->SwitchWorkspace(workspace);
        const bool switched = co_await std::move(switching);
        if (!switched || !*alive)
            co_return;
        // The switch rebuilds the strip: the menu hangs under the tab's new button.
        anchor = nullptr;
        // Buttons are matched by workspace, since the button that was clicked may already be
        // waiting for deletion.
        for (const auto& entry : self->buttons_) {
            if (entry.second.lock() == workspace)
                anchor = entry.first;
        }
        if (!anchor)
            co_return;
        std::vector<LocalMenuRow> rows;
        const std::pair<const char*, const char*> items[] = {
            {"rename", "Переименовать"}, {"duplicate", "Дублировать"}, {"delete", "Удалить"}};
        for (int i = 0; i < 3; ++i) {
            // The row captures plain copies and passes them as arguments to a static coroutine, so
            // its frame holds them after the menu and its rows have gone.
            rows.push_back({items[i].first, items[i].second,
                            [self, alive, weak, i] { return Row(self, alive, weak, i); }});
        }
        // Valid while the tab is still open and current, its label as it was.
        auto valid = [self, alive, weak, unchanged = self->shell_.WhileUnchanged()] {
            const WorkspacePtr still = weak.lock();
            return *alive && still && still.get() == self->Current() &&
                   std::find(self->workspaces_.begin(), self->workspaces_.end(), still) !=
                       self->workspaces_.end() &&
                   unchanged();
        };
        LocalMenu::Options options;
        options.DropBelow = true;
        LocalMenu::Open(self->shell_.Builder(), self->shell_, anchor,
                        kItems + workspace->Identifier + ".menu", std::move(rows), valid, options);
    }
};

void ShellDocuments::Install(PraloShell::Extensions& extensions) {
    extensions.MakeCanvas = [](PraloShell& shell) -> QWidget* {
        return new PaperCanvas(&shell.author(), nullptr, &shell.Builder());
    };
    extensions.SetupDocuments = [](PraloShell& shell) {
        shell.SetDocuments(std::make_unique<ShellDocuments>(shell));
    };
    for (const char* key : {"open", "save", "close"}) {
        // The key is copied into a string owned by the action. Nobody awaits the started task,
        // which works because Run reports its failures itself.
        extensions.Actions[key] = [command = std::string(key)](PraloShell& shell) {
            if (IShellDocuments* documents = shell.Documents())
                Start(documents->Run(command), QtExecutor::Interface());
        };
    }
}

ShellDocuments* ShellDocuments::Of(PraloShell& shell) {
    // Null when the shell has no documents object or one of another kind, so callers have to test
    // the result.
    return dynamic_cast<ShellDocuments*>(shell.Documents());
}

ShellDocuments::ShellDocuments(PraloShell& shell)
    : shell_(shell), shapers_(std::make_shared<TextShaperPool>()) {
    SetupCanvas();
    BuildStrip();
    // Raised for edits as well as for tab changes. RefreshTabs returns early on an unchanged
    // signature, which keeps this cheap while typing.
    changed_ = shell_.author().Changed.Subscribe([this] {
        RefreshTabs();
        ApplyCanvasOptions();
        if (area_ && shell_.DocumentOpen())
            area_->RefreshCanvasStatus();
    });
    // The window's callback may outlive this object, so it holds the flag and tests it before
    // using a member.
    std::shared_ptr<bool> alive = alive_;
    shell_.installEventFilter(this);
    shell_.OnClosed([this, alive](UiWindow&, const std::any&) {
        if (*alive)
            CancelTabDrag();
    });
}

ShellDocuments::~ShellDocuments() {
    *alive_ = false;
    // The application-wide filter is installed while a tab is held, so it comes off here if a drag
    // is still going on.
    if (drag_)
        qApp->removeEventFilter(this);
    // Unsubscribed first, so that a change raised by the Activate below no longer reaches
    // RefreshTabs while the tabs are being taken down.
    shell_.author().Changed.Unsubscribe(changed_);
    // The engine lets go of the tabs' documents before they go.
    shell_.author().Activate(shell_.author().OwnSession());
    current_.reset();
    workspaces_.clear();
}

UiWindow& ShellDocuments::Owner() const {
    // Dialogs belong to the window the user is looking at: the home window while it is visible,
    // otherwise the shell.
    QtWindow* home = shell_.Home();
    if (home && home->Visible())
        return *home;
    return shell_;
}

// ---- The canvas ------------------------------------------------------------------------

void ShellDocuments::SetupCanvas() {
    // Null when the shell was given another kind of canvas. area_ then stays unset as well, which
    // is why later methods test both.
    canvas_ = dynamic_cast<PaperCanvas*>(shell_.CanvasControl());
    UScroll* scroll = shell_.Parts().WorkspaceScroll;
    if (!canvas_ || !scroll)
        return;
    area_ = new CanvasWorkspace(*scroll, *canvas_, [this] { return shell_.DocumentOpen(); });
    area_->StatusChanged = [this](const std::string& text) {
        if (shell_.DocumentOpen())
            shell_.SetStatus(UiLanguage::Text(text));
    };
    // The callback already set is kept and called first, so that installing this one does not cut
    // off whoever was listening.
    std::function<void()> before = shell_.DisplayOptionsChanged;
    shell_.DisplayOptionsChanged = [this, before, alive = alive_] {
        if (before)
            before();
        if (*alive)
            ApplyCanvasOptions();
    };
    // The viewport is watched for resizes, by which eventFilter fits a newly opened label again.
    scroll->viewport()->installEventFilter(this);
    ApplyCanvasOptions();
}

void ShellDocuments::ApplyCanvasOptions() {
    if (!canvas_)
        return;
    const CanvasOptions& options = shell_.Canvas();
    CanvasView& view = canvas_->View();
    // Compared before the setters run, because this is called on each change of the editor and
    // would otherwise repaint the canvas with every one.
    const bool changed = view.RulersShown() != options.Rulers ||
                         view.GridShown() != options.Grid ||
                         view.SmartGuides() != options.Smart ||
                         view.UnitFactor() != options.UnitsFactor;
    view.SetRulers(options.Rulers);
    view.SetGrid(options.Grid);
    view.SetSmartGuides(options.Smart);
    view.SetUnitFactor(options.UnitsFactor);
    canvas_->SetHints(options.Badges);
    // The rulers are a widget of their own beside the view, so their visibility is set separately
    // from the view's flag.
    if (area_ && area_->Rulers())
        area_->Rulers()->setVisible(options.Rulers);
    if (changed)
        canvas_->update();
}

void ShellDocuments::FitSoon() {
    if (!area_)
        return;
    std::weak_ptr<EditorWorkspace> weak = current_;
    // Opens a window of two seconds in which a resize of the viewport fits the label again, as
    // long as this tab stays current; eventFilter reads both values.
    fitUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    fitFor_ = weak;
    // Put off until the event loop runs, so that pending layout work can give the viewport its
    // size first.
    QTimer::singleShot(0, this, [this, weak] {
        WorkspacePtr workspace = weak.lock();
        // The user may have switched or closed the tab before the timer fired; fitting then would
        // change the zoom of another label.
        if (!workspace || workspace != current_ || !shell_.Visible())
            return;
        area_->FitEditorDocument();
        if (canvas_)
            canvas_->setFocus(Qt::OtherFocusReason);
    });
}

// ---- The tab strip ---------------------------------------------------------------------

void ShellDocuments::BuildStrip() {
    // The strip goes into the row of the shell's placeholder. If that row or its dock layout is
    // missing, row_ stays null and RefreshTabs does nothing.
    UiBuilder& builder = shell_.Builder();
    UPanel* placeholder = shell_.Parts().TabRoot;
    QWidget* row = placeholder ? placeholder->findChild<QWidget*>("editor.tab.row") : nullptr;
    auto* dock = row ? dynamic_cast<QtDockLayout*>(row->layout()) : nullptr;
    if (!dock)
        return;
    strip_ = new QWidget;
    strip_->setObjectName("editor.tabs.strip");
    row_ = new QHBoxLayout(strip_);
    row_->setSpacing(4);
    row_->setContentsMargins(12, 4, 8, 4);
    // The stretch stays last and pushes the tabs to the left; RefreshTabs inserts tab i at index
    // i, in front of it.
    row_->addStretch(1);
    strip_->setFixedHeight(38);
    scroll_ = new UScroll(builder, "editor.tabs.scroll");
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(strip_);
    // Both bars are hidden, so the strip is scrolled by the wheel in eventFilter and by
    // RefreshTabs bringing the current tab into view.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->viewport()->installEventFilter(this);
    UPanel* root = builder.Panel("editor.tabs.root", "Вкладки", scroll_, "panel");
    root->setFixedHeight(38);
    // The placeholder's tab stays for those that show or hide it, off the screen.
    parked_ = new QWidget(&shell_);
    parked_->hide();
    if (UPanel* tab = shell_.Parts().TabPanel)
        tab->setParent(parked_);
    dock->SetLastChildFill(true);
    dock->Add(root, QtDockLayout::Side::Left);
}

std::vector<TabFacts> ShellDocuments::Facts() const {
    std::vector<TabFacts> facts;
    for (const WorkspacePtr& w : workspaces_) {
        TabFacts f;
        f.Id = w->Identifier;
        f.Title = w->Document->DocumentTitle();
        // Keeps two cases apart: no title at all means the session has no document, while an empty
        // title means a document without one.
        if (!w->Document->View())
            f.Title.reset();
        else if (!f.Title)
            f.Title = "";
        if (w->Document->File())
            f.Path = w->Document->File()->Path;
        f.Modified = w->Document->Dirty();
        f.Current = w == current_;
        facts.push_back(std::move(f));
    }
    return facts;
}

std::string ShellDocuments::TabName(const EditorWorkspace& workspace) const {
    // A name is worked out from the facts of the whole list and not from one title, so the list is
    // built even for a single name.
    const std::vector<TabFacts> facts = Facts();
    for (size_t i = 0; i < workspaces_.size(); ++i)
        if (workspaces_[i].get() == &workspace)
            return DocumentTabs::Name(facts, i);
    // A workspace that is no longer listed, such as one closed during a wait, falls back to its
    // own title.
    return workspace.Document->DocumentTitle().value_or("");
}

std::vector<UButton*> ShellDocuments::TabButtons() const {
    std::vector<UButton*> out;
    for (const auto& [button, workspace] : buttons_)
        out.push_back(button);
    return out;
}

void ShellDocuments::RefreshTabs() {
    if (!row_)
        return;
    const std::vector<TabFacts> facts = Facts();
    const std::string signature = DocumentTabs::Signature(facts, false);
    // An unchanged strip must not be rebuilt: that would drop the buttons under the pointer and
    // end a drag on each edit.
    if (signature_ == signature)
        return;
    // Stored before the work starts, so a refresh raised from within the rebuild finds the same
    // signature and returns.
    signature_ = signature;
    FollowInPrintMode(facts);
    // A drag refers to a button and its position, and both are about to go.
    CancelTabDrag();
    for (auto& [button, workspace] : buttons_) {
        if (QWidget* tab = button->parentWidget()) {
            // Hidden at once but deleted later, because the rebuild may have been started from a
            // handler of one of these very buttons.
            tab->hide();
            row_->removeWidget(tab);
            tab->deleteLater();
        }
    }
    buttons_.clear();
    UiBuilder& builder = shell_.Builder();
    std::vector<std::string> ids;
    for (const WorkspacePtr& w : workspaces_)
        ids.push_back(kItems + w->Identifier);
    // Drops the style entries of tabs that have gone; without this they would add up as labels are
    // opened and closed.
    shell_.Styles().PruneDynamic(kItems, ids);
    UButton* currentButton = nullptr;
    // names, facts and workspaces_ share one index in the loop below, so the list must not change
    // between here and its end.
    const std::vector<std::string> names = DocumentTabs::Names(facts);
    for (size_t i = 0; i < workspaces_.size(); ++i) {
        const WorkspacePtr& workspace = workspaces_[i];
        const std::string id = kItems + workspace->Identifier;
        const std::string caption = DocumentTabs::Caption(names[i], facts[i].Modified);
        auto* tab = new QWidget;
        tab->setObjectName(QString::fromStdString(id));
        auto* grid = new QGridLayout(tab);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        std::weak_ptr<EditorWorkspace> weak = workspace;
        // The handler holds the workspace weakly: a button still waiting for deletion must not
        // keep a closed tab's document alive.
        UButton* select = builder.Async(
            id + ".select", caption,
            [this, weak] { return Flows::Select(this, alive_, weak); }, std::nullopt,
            "contentRow", "tab");
        select->SetSelected(facts[i].Current);
        select->SetMinWidthValue(DocumentTabs::MinimumWidth(caption));
        select->setMaximumWidth(int(DocumentTabs::kMaxWidth));
        select->SetHeightValue(30);
        select->setFixedHeight(30);
        tab->setFixedHeight(30);
        UButton* close = builder.Async(
            id + ".close", "Закрыть", [this, weak] { return Flows::Close(this, alive_, weak); },
            std::string("close"), "", "icon");
        close->SetWidthValue(16);
        close->SetHeightValue(16);
        // The caption button spans the three columns and the close button lies over the third,
        // which is 16 + 5 = 21 pixels wide. It is raised so that clicks on it do not reach the
        // caption.
        grid->addWidget(select, 0, 0, 1, 3);
        grid->setColumnStretch(0, 1);
        grid->setColumnMinimumWidth(1, 3);
        grid->setColumnMinimumWidth(2, 16 + 5);
        grid->addWidget(close, 0, 2, Qt::AlignVCenter | Qt::AlignLeft);
        close->raise();
        row_->insertWidget(int(i), tab);
        WireTab(select, tab, workspace);
        buttons_.emplace_back(select, weak);
        if (facts[i].Current)
            currentButton = select;
    }
    // Done from the event loop, as the new buttons have no final position until the layout has
    // run. Both pointers are guarded because another refresh may come first.
    if (currentButton) {
        QPointer<UButton> shown(currentButton);
        QPointer<UScroll> scroll(scroll_);
        QTimer::singleShot(0, this, [shown, scroll] {
            if (shown && scroll)
                scroll->ensureWidgetVisible(shown, 8, 0);
        });
    }
}

void ShellDocuments::FollowInPrintMode(std::vector<TabFacts> facts) {
    // Which tab is current and whether it is saved do not change the queue; a tab switch
    // rebuilds it where it is made.
    for (TabFacts& tab : facts)
        tab.Modified = tab.Current = false;
    std::string listed = DocumentTabs::Signature(facts, false);
    if (listed == printTabs_)
        return;
    // Remembered even while the print screen is hidden, so that the next comparison is against the
    // latest list and not against an old one.
    printTabs_ = std::move(listed);
    const PrintHooks& hooks = PrintHooks::Get();
    if (!hooks.PrintModeShown || !hooks.PrintModeShown())
        return;
    // The print screen lists the tabs: it follows one that opened, closed or was renamed.
    // Posted, since a tab can close inside a handler of the screen.
    QTimer::singleShot(0, this, [alive = alive_] {
        // Looked up anew when the timer fires: the print screen may have closed, or this object
        // gone, since the call was posted.
        const PrintHooks& now = PrintHooks::Get();
        if (*alive && now.PrintModeShown && now.PrintModeShown() && now.BuildQueue)
            now.BuildQueue();
    });
}

void ShellDocuments::WireTab(UButton* button, QWidget*, const WorkspacePtr&) {
    button->installEventFilter(this);
}

void ShellDocuments::CancelTabDrag() {
    // May be called without a drag, and then does nothing; window events and refreshes rely on
    // that.
    if (!drag_)
        return;
    drag_.reset();
    qApp->removeEventFilter(this);
}

ShellDocuments::WorkspacePtr ShellDocuments::Find(const EditorWorkspace* workspace) const {
    // The argument is compared and not dereferenced, so even a pointer to a workspace already
    // destroyed may be passed. Null means the tab is no longer open, which is how flows check
    // after a wait.
    for (const WorkspacePtr& w : workspaces_)
        if (w.get() == workspace)
            return w;
    return nullptr;
}

bool ShellDocuments::eventFilter(QObject* watched, QEvent* event) {
    // The returns inside leave the guarded lambda, not this method, so the answer for Qt is
    // carried out in this variable. While a tab is held the filter sees events of the whole
    // application, hence the tests on what was watched.
    bool handled = false;
    EventGuard::Run("document tabs", [&] {
        const QEvent::Type type = event->type();
        // Escape while a tab is held ends the drag and moves nothing.
        if (drag_ && type == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            CancelTabDrag();
            handled = true;
            return;
        }
        if (watched == &shell_) {
            // A window that loses activation may not get the release of the button, so the drag
            // ends here.
            if (type == QEvent::WindowDeactivate)
                CancelTabDrag();
            return;
        }
        if (scroll_ && watched == scroll_->viewport() && type == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            const QPoint angle = wheel->angleDelta();
            // One wheel notch is 120 units, and a sideways wheel wins over the upright one. At
            // position 100, one notch down gives delta -1 and moves the bar to 140, held within
            // its range.
            const double delta = (angle.x() != 0 ? angle.x() : angle.y()) / 120.0;
            QScrollBar* bar = scroll_->horizontalScrollBar();
            if (delta != 0 && bar->maximum() > 0) {
                bar->setValue(std::clamp(int(bar->value() - delta * 40), 0, bar->maximum()));
                handled = true;
            }
            return;
        }
        if (area_ && shell_.Parts().WorkspaceScroll &&
            watched == shell_.Parts().WorkspaceScroll->viewport() && type == QEvent::Resize) {
            // The first layouts after a tab opened fit it again to the area they settle on.
            WorkspacePtr fitting = fitFor_.lock();
            // Fits just the tab that FitSoon named, while it is current and its two seconds last;
            // later resizes leave the user's zoom alone.
            if (fitting && fitting == current_ && std::chrono::steady_clock::now() < fitUntil_)
                QTimer::singleShot(0, this, [this, fitting] {
                    if (fitting == current_ && area_)
                        area_->FitEditorDocument();
                });
            return;
        }
        auto* button = qobject_cast<UButton*>(watched);
        if (!button)
            return;
        const auto found = std::find_if(buttons_.begin(), buttons_.end(),
                                        [button](const auto& b) { return b.first == button; });
        // The close buttons are UButtons as well but are not listed in buttons_, so their clicks
        // pass through to their own handlers.
        if (found == buttons_.end())
            return;
        // Copied before a flow starts: a flow may rebuild buttons_, and the iterator would then
        // point at nothing valid.
        const std::weak_ptr<EditorWorkspace> weak = found->second;
        if (type == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            handled = true;
            Start(Flows::Menu(this, alive_, weak, QPointer<UButton>(button)),
                  QtExecutor::Interface());
            return;
        }
        if (!strip_)
            return;
        auto* mouse = dynamic_cast<QMouseEvent*>(event);
        if (!mouse)
            return;
        // Measured in the strip's own coordinates, the same as the tabs' x() below, so the scroll
        // position has no effect on the drop.
        const QPoint at = strip_->mapFromGlobal(mouse->globalPosition().toPoint());
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && !drag_) {
            // The press is kept from the button, so its own click does not fire; the release below
            // decides between selecting and moving.
            drag_ = Drag{QPointer<UButton>(button), weak, at, false};
            qApp->installEventFilter(this);
            handled = true;
        } else if (type == QEvent::MouseMove && drag_ && drag_->Button == button) {
            // Once the pointer has gone far enough the drag counts as moved, even if it comes back
            // to where it began, and the release then no longer selects.
            const QPoint d = at - drag_->Press;
            if (DocumentTabs::Dragged(d.x(), d.y()))
                drag_->Moved = true;
            handled = true;
        } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton &&
                   drag_ && drag_->Button == button) {
            // Read out first, because ending the drag clears drag_. It has to end before a flow
            // starts, as that may rebuild the strip.
            const bool moved = drag_->Moved;
            CancelTabDrag();
            handled = true;
            WorkspacePtr workspace = weak.lock();
            // The tab may have been closed while it was held; there is then nothing to select or
            // move.
            if (!workspace || !Find(workspace.get()))
                return;
            if (!moved) {
                Start(Flows::Select(this, alive_, weak), QtExecutor::Interface());
                return;
            }
            // The spans are in tab order, the order of workspaces_, so the index of a button is
            // also the index of its workspace.
            std::vector<DocumentTabs::Span> spans;
            size_t index = 0;
            for (size_t i = 0; i < buttons_.size(); ++i) {
                QWidget* tab = buttons_[i].first->parentWidget();
                spans.push_back({double(tab->x()), double(tab->width())});
                if (buttons_[i].first == button)
                    index = i;
            }
            // Dropping the first tab on index 2 gives an offset of 2 - 0 = 2, and dropping it on
            // itself gives 0, which MoveTab ignores.
            if (const auto target = DocumentTabs::DropIndex(spans, at.x()))
                MoveTab(*workspace, long(*target) - long(index));
        }
    });
    return handled;
}

void ShellDocuments::MoveTab(const EditorWorkspace& workspace, long offset) {
    const auto at = std::find_if(workspaces_.begin(), workspaces_.end(),
                                 [&](const WorkspacePtr& w) { return w.get() == &workspace; });
    if (at == workspaces_.end())
        return;
    const size_t index = size_t(at - workspaces_.begin());
    const size_t target = DocumentTabs::MoveTarget(index, offset, workspaces_.size());
    if (target == index)
        return;
    WorkspacePtr moving = *at;
    workspaces_.erase(at);
    // The target counts in the list without the moved tab: A moved to 2 in A, B, C leaves B, C
    // after the erase and goes in at the end, giving B, C, A. The copy taken above keeps the
    // workspace alive in between.
    workspaces_.insert(workspaces_.begin() + long(target), std::move(moving));
    RefreshTabs();
}

// ---- Workspaces ------------------------------------------------------------------------

std::unique_ptr<DocumentSession> ShellDocuments::NewSession() {
    // Counters show the number the next label gets, as in the first tab.
    auto session = std::make_unique<DocumentSession>(shell_.author().Shaper(), EditorClock::MonotonicMilliseconds,
                                                     FieldCounterNumbers::Builder());
    // Compared with the editor's current session and not dereferenced, so that shortened history
    // in a background tab gives no notice.
    DocumentSession* raw = session.get();
    session->HistoryShortened.Subscribe([this, raw, alive = alive_](int32_t left) {
        if (*alive && &shell_.author().CurrentDocument() == raw)
            shell_.HistoryShortenedNotice(left);
    });
    return session;
}

void ShellDocuments::StoreInto(EditorWorkspace& workspace) {
    const auto& ids = shell_.author().SelectedIds();
    workspace.Selection.assign(ids.begin(), ids.end());
    // Tells Activate that the scene may have gone stale while the tab was out of sight.
    workspace.Background = true;
    if (canvas_)
        workspace.Zoom = canvas_->View().Zoom();
}

void ShellDocuments::Activate(EditorWorkspace& workspace) {
    StageEditor& editor = shell_.author();
    // A tab in the background kept the scene it was last drawn with: the counters another
    // tab or a print moved meanwhile, and the day, show as they are now. Drawn anew before
    // it is shown (a tab just opened was drawn as it opened); a label that cannot be drawn
    // now keeps the picture it had.
    const JsonValue* tree = workspace.Document->View();
    if (workspace.Background && tree && DocumentFields::Resolves(*tree)) {
        try {
            workspace.Document->RefreshScene();
        } catch (const std::exception&) {
        }
    }
    editor.Activate(*workspace.Document);
    // Set after Activate, because these ids belong to the document that has just become the
    // editor's. The zoom is put back for the same tab below.
    if (!workspace.Selection.empty())
        editor.SelectSet(workspace.Selection, std::nullopt);
    if (canvas_)
        canvas_->View().SetZoom(workspace.Zoom);
}

void ShellDocuments::ActivateEmpty() {
    StageEditor& editor = shell_.author();
    // The editor's own session may still hold an earlier document; closed first, it comes forward
    // empty.
    editor.OwnSession().Close();
    editor.Activate(editor.OwnSession());
}

Task<bool> ShellDocuments::SwitchWorkspace(WorkspacePtr workspace) {
    if (!workspace || !Find(workspace.get()))
        co_return false;
    // Already in front counts as success, so callers can go on. A workspace that is not in the
    // list gives false.
    if (workspace == current_)
        co_return true;
    if (current_) {
        // Text being typed and inspector values belong to the tab being left. If they cannot be
        // settled, or the user declines, the switch is dropped and the current tab stays.
        Task<bool> settling = SettleDrafts();
        const bool settled = co_await std::move(settling);
        // The inspector may have asked the user, and the wanted tab can have been closed during
        // that wait.
        if (!settled || !Find(workspace.get()))
            co_return false;
    }
    // Gestures end before the tab's selection and zoom are stored, so that no half-finished drag
    // carries over to the next document.
    if (canvas_)
        canvas_->Cancel();
    shell_.author().CancelGesture(false);
    if (current_)
        StoreInto(*current_);
    // Set before Activate, so that a refresh raised by it already marks the new tab as current.
    current_ = workspace;
    Activate(*workspace);
    RefreshTabs();
    co_return true;
}

Task<bool> ShellDocuments::AddDocument(std::optional<JsonValue> tree,
                                       std::optional<std::string> path, bool clean) {
    std::unique_ptr<DocumentSession> session = NewSession();
    if (path) {
        // Read once through the open descriptor: anything but a regular file within the
        // label limit is refused without waiting, and the kept hash is of the bytes read.
        session->Load(Paths::Selection::Make(*path, false));
        // A copy of a label file carries the original's label id: its tables are chosen
        // before its tab opens, and it may take a new id (then it has unsaved changes).
        Task<SharedSourceId> resolving = shell_.ResolveSharedSource(*session->Current(), *path);
        const SharedSourceId shared = co_await std::move(resolving);
        // Nothing has been listed yet, so giving up here needs no undoing; the session goes with
        // this frame.
        if (!shared.Open)
            co_return false;
        if (shared.NewId) {
            JsonValue renamed = *session->Current();
            renamed.Set("id", JsonValue::String(*shared.NewId));
            // The same tree under its new id, still bound to the file and the hash that were read,
            // so a later save can tell whether the file has changed since.
            session->Recover(renamed, session->File(), true, session->FileHash());
        }
    } else {
        // Without a tree the tab starts from an empty object. The flag is turned round: a document
        // not asked for as clean starts with unsaved changes.
        session->New(tree ? *tree : JsonValue::MakeObject(), !clean);
    }
    auto workspace = std::make_shared<EditorWorkspace>();
    workspace->Identifier = NewIdentifier();
    workspace->Document = std::move(session);
    // Listed before the switch, because SwitchWorkspace refuses a workspace that Find does not
    // know.
    workspaces_.push_back(workspace);
    Task<bool> switching = SwitchWorkspace(workspace);
    const bool switched = co_await std::move(switching);
    if (!switched) {
        // Looked up by value, since the list may have changed during the wait and a remembered
        // position could name another tab.
        workspaces_.erase(std::remove(workspaces_.begin(), workspaces_.end(), workspace),
                          workspaces_.end());
        RefreshTabs();
        co_return false;
    }
    // Raised after the tab has become current, so listeners find the opened label in the editor.
    if (path)
        shell_.DocumentOpened.Raise(*path);
    ShowOpened();
    FitSoon();
    co_return true;
}

void ShellDocuments::ShowOpened() {
    // Closing the print screen for a label that arrived from outside (a second copy, or the
    // command line's next label after the user already pressed print) would drop the queue
    // being set up: the screen stays and its queue follows the tabs (RefreshTabs).
    const PrintHooks& hooks = PrintHooks::Get();
    if (!hooks.PrintModeShown || !hooks.PrintModeShown())
        shell_.ShowEditor();
}

Task<void> ShellDocuments::DuplicateTab() {
    // Values typed in the inspector are applied first, so that the copy holds what the user sees.
    if (InspectorPanel* inspector = shell_.Inspector())
        inspector->ApplyFields();
    const std::optional<JsonValue> tree = shell_.author().CurrentDocument().Current();
    if (!tree)
        co_return;
    JsonValue copy = DocumentTabs::Duplicate(*tree, NewIdentifier);
    // The copy has no path, so it is bound to no file, and it starts with unsaved changes.
    Task<bool> adding = AddDocument(std::move(copy), std::nullopt, false);
    co_await std::move(adding);
}

Task<void> ShellDocuments::Rename(WorkspacePtr workspace) {
    const std::string title = workspace->Document->DocumentTitle().value_or("");
    std::string kind = "tab-rename";
    std::string caption = "Название этикетки";
    Task<std::optional<std::string>> asking =
        Dialogs::Input(FlowContext{}, shell_.Context(), shell_, kind, caption, title);
    const std::optional<std::string> answer = co_await std::move(asking);
    // The title goes to the editor's current document, so the tab must still be the current one
    // after the dialog; otherwise another label would be renamed.
    if (!answer || workspace != current_ || !Find(workspace.get()))
        co_return;
    const std::optional<std::string> renamed = DocumentTabs::Renamed(*answer);
    if (!renamed)
        co_return;
    SetTitle(shell_.author(), *renamed);
}

Task<void> ShellDocuments::CloseWorkspace(WorkspacePtr workspace) {
    if (!workspace || !Find(workspace.get()))
        co_return;
    if (workspace != current_) {
        // CanDiscard asks about the current document, so a tab in the background is brought
        // forward first, and the user sees what the question is about.
        Task<bool> switching = SwitchWorkspace(workspace);
        const bool switched = co_await std::move(switching);
        if (!switched)
            co_return;
    }
    Task<bool> asking = CanDiscard();
    const bool discard = co_await std::move(asking);
    if (!discard || !Find(workspace.get()))
        co_return;
    // Found after the waits, because tabs may have moved while the dialog was open; the test above
    // has made sure the tab is there.
    const size_t index = size_t(std::find(workspaces_.begin(), workspaces_.end(), workspace) -
                                workspaces_.begin());
    workspaces_.erase(workspaces_.begin() + long(index));
    // Cleared so that the switch below does not settle drafts or store the view for the tab just
    // closed.
    if (current_ == workspace)
        current_.reset();
    if (const auto next = DocumentTabs::AfterClose(index, workspaces_.size())) {
        Task<bool> switching = SwitchWorkspace(workspaces_[*next]);
        co_await std::move(switching);
    } else {
        ActivateEmpty();
    }
    // Closed after the editor has gone over to another session. The parameter keeps the workspace
    // alive until here, though the list has already let go of it.
    workspace->Document->Close();
    RefreshTabs();
    if (WorkspaceClosed)
        WorkspaceClosed();
}

JsonValue ShellDocuments::WorkspaceSnapshot(const EditorWorkspace& workspace) {
    if (Find(&workspace) && workspace.Document->View()) {
        // The current tab is taken as a save would take it, with typed values in and the drawing
        // checked; other tabs have no pending input and give their tree as it stands.
        if (&workspace == current_.get())
            return PrepareSaveDraft();
        return *workspace.Document->View();
    }
    throw InvalidDataError("Исходная вкладка закрыта; выберите шаблон заново");
}

void ShellDocuments::SwitchTab(const std::string& id) {
    for (const WorkspacePtr& workspace : workspaces_) {
        if (workspace && workspace->Identifier == id && workspace != current_) {
            // The lambda captures nothing and takes its values as arguments, which the coroutine
            // copies or refers to from its frame; captures would end with the temporary lambda.
            Start([](ShellDocuments& documents, WorkspacePtr to) -> Task<void> {
                Task<bool> switching = documents.SwitchWorkspace(std::move(to));
                co_await std::move(switching);
                // Asked for after the wait, whether or not the switch went through, so that the
                // print queue matches the tab that is now current.
                if (PrintHooks::Get().BuildQueue)
                    PrintHooks::Get().BuildQueue();
            }(*this, workspace), QtExecutor::Interface());
            return;
        }
    }
}

std::optional<std::vector<WorkspaceSource>> ShellDocuments::SheetSources() const {
    std::vector<WorkspaceSource> out;
    for (const WorkspacePtr& workspace : workspaces_) {
        const DocumentSession* document = workspace ? workspace->Document.get() : nullptr;
        const JsonValue* tree = document ? document->View() : nullptr;
        // Tabs without a document are left out, so positions in this list need not match those in
        // workspaces_.
        if (tree == nullptr) {
            continue;
        }
        WorkspaceSource s;
        s.Id = workspace->Identifier;
        if (document->File()) {
            s.FilePath = document->File()->Path;
        }
        const JsonValue* id = tree->Find("id");
        const JsonValue* title = tree->Find("title");
        // A missing id or title, or one that is no string, becomes empty text, so one odd label
        // does not stop the list.
        s.DocumentID = id && id->IsString() ? id->AsString() : std::string();
        s.Title = title && title->IsString() ? title->AsString() : std::string();
        s.Generation = document->Generation();
        out.push_back(std::move(s));
    }
    return out;
}

JsonValue ShellDocuments::SheetDocument(const WorkspaceSource& source) const {
    const std::vector<WorkspaceSource> tabs = *SheetSources();
    const size_t index = daduz::SheetSources::Resolve(tabs, source);
    for (const WorkspacePtr& workspace : workspaces_) {
        // Matched by identifier, not by index: with three tabs of which the second has no
        // document, entry 1 of the list is the third workspace.
        if (workspace && workspace->Identifier == tabs[index].Id) {
            return const_cast<ShellDocuments*>(this)->WorkspaceSnapshot(*workspace);
        }
    }
    throw InvalidDataError(std::string(daduz::SheetSources::kTabGone));
}

// ---- Opening ---------------------------------------------------------------------------

std::optional<std::string> ShellDocuments::PathOfLabel(const std::string& labelId) const {
    for (const WorkspacePtr& workspace : workspaces_) {
        const DocumentSession* document = workspace ? workspace->Document.get() : nullptr;
        const JsonValue* tree = document ? document->View() : nullptr;
        const JsonValue* id = tree ? tree->Find("id") : nullptr;
        // The first tab in tab order that has this id and a file wins; a label that has not been
        // saved yet has no path to give and is passed over.
        if (id && id->IsString() && id->AsString() == labelId && document->File())
            return document->File()->Path;
    }
    return std::nullopt;
}

Task<void> ShellDocuments::OpenPath(std::string path) {
    const std::string fileName = fs::path(path).filename().string();
    std::exception_ptr failure;
    WorkspacePtr open;
    std::string checked;
    try {
        std::error_code ec;
        // Made absolute so that two spellings of one place can be compared. If the system cannot
        // do that, the path is checked as it was given.
        const fs::path absolute = fs::absolute(path, ec);
        checked = Paths::ValidateSelected(ec ? path : absolute.string(), false);
        for (const WorkspacePtr& w : workspaces_)
            if (w->Document->File() && Paths::SameDocumentPath(w->Document->File()->Path, checked))
                open = w;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && open) {
        // Already open: only its tab comes forward, nothing is read again.
        Task<bool> switching = SwitchWorkspace(open);
        const bool switched = co_await std::move(switching);
        // When the current tab's drafts keep the user where they are, the request ends quietly,
        // without an event or an error.
        if (switched) {
            shell_.DocumentOpened.Raise(checked);
            ShowOpened();
        }
        co_return;
    }
    if (!failure) {
        // Opened twice at once (a double click twice, two launches): the first makes the tab,
        // which comes forward when it is made.
        bool already = false;
        try {
            for (const std::string& other : opening_)
                already = already || Paths::SameDocumentPath(other, checked);
        } catch (...) {
            failure = std::current_exception();
        }
        // Returns without an error, as the opening already under way will bring its tab forward
        // itself.
        if (already)
            co_return;
        // Taken off again however the opening ends, a frame destroyed while it waits too.
        struct Opening {
            std::vector<std::string>& list;
            std::string path;
            std::shared_ptr<bool> alive;
            ~Opening() {
                // The list is a member of this object, so it is touched just while the flag holds;
                // the frame may be destroyed after the object.
                if (*alive)
                    std::erase(list, path);
            }
        };
        if (!failure) {
            opening_.push_back(checked);
            // Must stay in scope until AddDocument has ended, since its destructor takes the path
            // off the list again.
            const Opening held{opening_, checked, alive_};
            try {
                Task<bool> adding = AddDocument(std::nullopt, checked, false);
                co_await std::move(adding);
            } catch (...) {
                failure = std::current_exception();
            }
        }
    }
    if (!failure)
        co_return;
    // File failures get a text that names the file; the others are rethrown with their own type
    // and message.
    if (DocumentFiles::FileFailure(failure)) {
        struct stat st {};
        const std::string& named = checked.empty() ? path : checked;
        // Missing means that the name itself does not exist. lstat does not follow links, so a
        // link whose target has gone still counts as present, and so does a file that may not be
        // read.
        const bool missing = ::lstat(named.c_str(), &st) != 0 && errno == ENOENT;
        Wrapped(DocumentFiles::OpenFailure(fileName, failure, missing), failure);
    }
    std::rethrow_exception(failure);
}

Task<void> ShellDocuments::OpenDocument() {
    // A panel supplied through OpenFiles takes the place of the system's.
    OpenPanel panel = OpenFiles ? OpenFiles : SystemOpenPanel(dynamic_cast<QWidget*>(&Owner()));
    Task<std::vector<std::string>> showing =
        shell_.Builder().NativeDialog<std::vector<std::string>>(std::move(panel));
    const std::vector<std::string> picked = co_await std::move(showing);
    for (const std::string& path : picked) {
        if (path.empty())
            throw PraloError("LOCAL_FILE_REQUIRED", "");
        // One after the other, each tab being made before the next begins. A failure leaves this
        // loop, so the files after it are not opened.
        Task<void> opening = OpenPath(path);
        co_await std::move(opening);
    }
}

// ---- Saving ----------------------------------------------------------------------------

bool ShellDocuments::CommitDrafts() {
    CanvasAuthoring* authoring = CanvasAuthoring::Of(shell_);
    // False when the inline editor could not be ended, and callers then stop. Without the
    // authoring part there is nothing to commit, which counts as success.
    return !authoring || authoring->Inline().End(false);
}

Task<bool> ShellDocuments::SettleDrafts() {
    // Inline typing is ended first, as it changes the document that the inspector's values are
    // then applied to.
    if (!CommitDrafts())
        co_return false;
    InspectorPanel* inspector = shell_.Inspector();
    if (!inspector)
        co_return true;
    Task<bool> resolving = inspector->Resolve();
    co_return co_await std::move(resolving);
}

bool ShellDocuments::InspectorDraftPending() const {
    const InspectorPanel* inspector = shell_.Inspector();
    return inspector && inspector->DraftPending();
}

JsonValue ShellDocuments::PrepareSaveDraft() const {
    return SaveDraft(true);
}

JsonValue ShellDocuments::SaveDraft(bool drawCheck) const {
    const DocumentSession& document =
        static_cast<const DocumentSession&>(shell_.author().CurrentDocument());
    // A copy: the typed values below go into it, and the open document and its history stay
    // untouched.
    std::optional<JsonValue> copy = document.Current();
    if (!copy)
        throw PraloError("NO_DOCUMENT", "");
    // Typed values not yet applied are part of what the user sees and expects saved.
    if (InspectorPanel* inspector = shell_.Inspector()) {
        if (const auto typed = inspector->DraftMutation()) {
            typed(*copy);
            // A barcode the typed values made unencodable fails with its own error.
            EditableDocumentBase::CheckBarcodes(*document.View(), *copy,
                                                DocumentSession::CheckBarcode);
        }
    }
    // A document that cannot be drawn fails here, before anything is written.
    if (drawCheck) {
        // The scene is thrown away, since building it is the check. SaveDocument passes false and
        // has the pool draw instead, which keeps the window responsive.
        Scene scene = document.BuildScene(*copy);
    }
    return std::move(*copy);
}

std::string ShellDocuments::SaveContext() const {
    const StageEditor& editor = shell_.author();
    // Two equal texts, one from before a wait and one from after, are taken to mean that neither
    // the editor's context nor the document's state has changed.
    return editor.Context() + "|" + editor.CurrentDocument().StateDigest() + "|{}||";
}

Task<bool> ShellDocuments::SaveDocument(bool saveAs, bool report,
                                        std::optional<std::string> suggested, bool overwrite) {
    // Holds off a second save while this one waits at a panel or on the pool. The flag is cleared
    // at the cancelled panel and after the try block; a new early return in between would have to
    // clear it too.
    if (saving_ || !CommitDrafts())
        co_return false;
    saving_ = true;
    std::exception_ptr failure;
    bool written = false;
    std::optional<std::string> savedPath;
    std::string fileName;
    std::optional<std::string> notice;
    std::vector<std::string> typed;
    bool stillCurrent = false;
    StageEditor& editor = shell_.author();
    try {
        auto& document = static_cast<DocumentSession&>(editor.CurrentDocument());
        // Holding the workspace keeps its session, and so the reference above, valid even if the
        // tab is closed during a wait.
        const WorkspacePtr workspace = current_;
        std::optional<std::string> path;
        if (document.File())
            path = document.File()->Path;
        // Keeps the path the document had before the panel may replace it; the copy of the
        // previous version below depends on it.
        const std::optional<std::string> present = path;
        std::optional<DocumentTarget> target;
        const bool panel = DocumentFiles::NeedsPanel(saveAs, path);
        // Obtained here on the interface thread, so that the pool can draw without going back to
        // the session.
        const DocumentSession::OffThreadBuilder build = document.OffThread();
        JsonValue draft = SaveDraft(false);
        // Taken together with the draft and the context, so that the three describe the same
        // moment.
        typed = TypedTexts(shell_.Inspector());
        std::string context = SaveContext();
        if (panel) {
            // A label that cannot be drawn is refused before the user picks a name.
            Task<std::shared_ptr<SaveLook>> checking = LookOnPool(build, shapers_, draft, false);
            co_await std::move(checking);
            std::function<Task<std::optional<std::string>>()> show =
                SaveShow(SaveFile, &shell_, DocumentFiles::SuggestedPath(suggested, path));
            Task<std::optional<std::string>> showing =
                shell_.Builder().NativeDialog<std::optional<std::string>>(std::move(show));
            const std::optional<std::string> chosen = co_await std::move(showing);
            if (!chosen) {
                saving_ = false;
                co_return false;
            }
            if (chosen->empty())
                throw PraloError("LOCAL_FILE_REQUIRED", "");
            path = *chosen;
            // A link at the chosen name would have the label replace whatever it points to.
            target = DocumentTarget::Capture(Paths::Selection::ForOutput(*path));
        }
        // The panel may have been open for long. A draft older than the document is refused rather
        // than written.
        if (&editor.CurrentDocument() != &document || current_ != workspace ||
            SaveContext() != context)
            throw InvalidDataError(DocumentFiles::kChanged);
        if (!DocumentFiles::IsQx(*path))
            throw InvalidDataError(DocumentFiles::kNotQx);
        const Paths::Selection destination = Paths::Selection::ForOutput(*path);
        fileName = fs::path(destination.Path).filename().string();
        // Set after the context test and on the draft alone, so this change does not count as an
        // edit by the user.
        SetSavedTitle(draft, destination.Path);
        // An edit made while the pool draws is taken into a fresh copy (a few times), never
        // overwritten by the older one.
        std::shared_ptr<SaveLook> look;
        // At most three drawings, attempts 0 to 2. An edit during the first leads to a second with
        // a fresh draft; if the document also changes during the third, the save is refused.
        for (int attempt = 0;; ++attempt) {
            Task<std::shared_ptr<SaveLook>> drawing = LookOnPool(build, shapers_, draft, true);
            look = co_await std::move(drawing);
            // A switched tab ends the save at once: a fresh draft would now be taken from another
            // document.
            if (&editor.CurrentDocument() != &document || current_ != workspace)
                throw InvalidDataError(DocumentFiles::kChanged);
            if (SaveContext() == context)
                break;
            if (attempt == 2)
                throw InvalidDataError(DocumentFiles::kChanged);
            draft = SaveDraft(false);
            typed = TypedTexts(shell_.Inspector());
            context = SaveContext();
            // The fresh draft has lost the title set before the loop, so it is set again.
            SetSavedTitle(draft, destination.Path);
        }
        std::error_code ec;
        std::function<void()> remember;
        // Applies when the label goes back to its own existing file, whose content is about to be
        // replaced. It is prepared here and run by the pool just before the write.
        if (present && *present == destination.Path && fs::exists(destination.Path, ec) &&
            RememberFileVersion)
            remember = RememberFileVersion(document, destination.Path);
        // The user has agreed to replace the changed file. This comes before PrepareSave, which
        // takes the conflict baseline and would otherwise still hold the earlier one.
        if (overwrite && !panel)
            document.AcceptFileOnDisk();
        // The picture comes from the last drawing, whose context matched; null stands for a label
        // saved without one.
        draft.Set("previewPNGBase64",
                  look->Picture ? JsonValue::String(*look->Picture) : JsonValue::Null());
        // The codec, the locked write and the rename run on the pool; the conflict baseline
        // is taken here, and an edit made meanwhile stays unsaved over the written file.
        auto prepared = std::make_shared<DocumentSession::PreparedSave>(
            document.PrepareSave(destination, &draft, target));
        // Saved under another name, the label gets a new id: its tables follow it once the
        // file carries that id (told by the write, on the pool; copied here, where the data
        // panel keeps the label data).
        auto renamed = std::make_shared<std::atomic<int>>(0);  // 1: the file takes the new id; 2: not
        std::function<EditableDocumentBase::Published()> write = [prepared, remember, renamed] {
            // What the save added passes the file's rules before it replaces anything.
            CompleteValues::Validate(prepared->Written);
            // After the validation and before the write: a label that fails the rules leaves no
            // extra version behind, and the old content is still on disk to be kept.
            if (remember)
                remember();
            // One of the two callbacks may report from the pool whether the file got its new id;
            // the value is atomic because it is read on the interface thread.
            return DocumentSession::WritePrepared(
                *prepared, [renamed](const std::string&) { *renamed = 1; },
                [renamed](const std::string&) { *renamed = 2; });
        };
        const JsonValue* oldId = draft.Find("id");
        const std::string from = oldId && oldId->IsString() ? oldId->AsString() : "";
        const auto follow = [this, prepared, renamed, from, to = destination.Path] {
            // Does nothing unless the write reported the new id and the old one is known. A failed
            // copy of the tables becomes a status line, as the label itself is already on disk.
            if (*renamed != 1 || !prepared->NewId || from.empty())
                return;
            try {
                shell_.DataWindows().Sources().CopyDaduzSources(from, *prepared->NewId, to, false, true);
            } catch (const std::exception& e) {
                shell_.SetStatus("Таблицы этикетки не перенесены в копию: " + R::Error(&e));
            }
        };
        Task<EditableDocumentBase::Published> writing = Background(std::move(write));
        EditableDocumentBase::Published published;
        try {
            published = co_await std::move(writing);
        } catch (...) {
            // An uncertain outcome may still have left the new file under its name.
            follow();
            throw;
        }
        follow();
        // Back on the interface thread the session takes over the written state and the scene
        // drawn for it, so nothing has to be drawn again here.
        const PublicationResult result =
            document.FinishSave(std::move(*prepared), std::move(published), std::move(look->Drawn));
        // The tab may have been switched while the pool was writing. The save has succeeded all
        // the same, but the steps for the current tab are then skipped.
        stillCurrent = &editor.CurrentDocument() == &document && current_ == workspace;
        written = true;
        savedPath = destination.Path;
        notice = result.Warning;
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before the questions below, because saving as a copy and overwriting call this
    // method again and would be turned away at its start.
    saving_ = false;
    if (written) {
        try {
            // The typed values are in the saved label now.
            InspectorPanel* inspector = shell_.Inspector();
            // The inspector is refilled just when its values are still those that were saved: if
            // "40" was saved and the user has typed "45" since, the lists differ and the 45 stays.
            if (stillCurrent && !typed.empty() && TypedTexts(inspector) == typed)
                inspector->Fill();
            editor.Notify();
            if (notice)
                shell_.SetStatus(*notice);
            // The history and the recovery take the current tab: another one now is not it.
            if (stillCurrent)
                shell_.DocumentSaved.Raise(*savedPath);
        } catch (...) {
            // The label is on disk by now, so trouble in these steps is shown to the user and the
            // method still answers true.
            try {
                Wrapped(DocumentFiles::kFollowUp, std::current_exception());
            } catch (...) {
                shell_.Error(std::current_exception());
            }
        }
        co_return true;
    }
    // Asked for a plain save. Both answers that save again set saveAs or overwrite, so the second
    // call cannot arrive at this question once more.
    if (const auto changed = ChangedElsewhere(failure); changed && !saveAs && !overwrite) {
        const std::string name = fs::path(changed->first).filename().string();
        Dialogs::Choices choices = {{"copy", "Сохранить как копию"},
                                    {"overwrite", "Перезаписать"},
                                    {"cancel", "Отмена"}};
        std::string id = "file-changed";
        std::string title = "Сохранение";
        Task<std::string> asking =
            Dialogs::Choice(FlowContext{}, shell_.Context(), shell_, id, title,
                            DocumentFiles::FileChangedText(name, ClockText(changed->second)),
                            std::move(choices));
        const std::string answer = co_await std::move(asking);
        if (answer == "copy") {
            // The copy goes through the panel with a suggested name, so the file that another
            // program changed is left as it is.
            Task<bool> again = SaveDocument(true, report, DocumentFiles::CopyName(name), false);
            const bool saved = co_await std::move(again);
            co_return saved;
        }
        if (answer == "overwrite") {
            Task<bool> again = SaveDocument(false, report, std::nullopt, true);
            const bool saved = co_await std::move(again);
            co_return saved;
        }
        co_return false;
    }
    // Reached with a failure set, as the cancelled panel has returned earlier. With report set,
    // the error is thrown as well, in a type that says it has already been shown.
    shell_.Error(failure);
    if (report) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            throw CommandReportedException(e);
        }
    }
    co_return false;
}

Task<bool> ShellDocuments::CanDiscard() {
    if (!CommitDrafts())
        co_return false;
    const auto& document = shell_.author().CurrentDocument();
    // Typed but unapplied values count as changes too, though the document itself does not know of
    // them yet.
    if (!document.Dirty() && !InspectorDraftPending())
        co_return true;
    const std::string name =
        current_ ? TabName(*current_) : document.DocumentTitle().value_or("");
    Dialogs::Choices choices = {{"save", "Сохранить"}, {"discard", "Не сохранять"},
                                {"cancel", "Отмена"}};
    std::string id = "document-dirty";
    std::string title = "Сохранить изменения";
    Task<std::string> asking = Dialogs::Choice(FlowContext{}, shell_.Context(), shell_, id, title,
                                               DocumentFiles::DirtyQuestion(name),
                                               std::move(choices));
    const std::string answer = co_await std::move(asking);
    if (answer == "save") {
        // A save that fails or is cancelled gives false, so the caller does not go on to close and
        // lose the changes.
        Task<bool> saving = SaveDocument(false, false, std::nullopt, false);
        const bool saved = co_await std::move(saving);
        co_return saved;
    }
    // "cancel" and a closed dialog end up here alike and keep the document open.
    if (answer != "discard")
        co_return false;
    // The typed values go with the changes; the canvas takes input again.
    if (InspectorPanel* inspector = shell_.Inspector(); inspector && inspector->DraftPending())
        inspector->Fill();
    co_return true;
}

Task<void> ShellDocuments::CloseDocument() {
    if (current_) {
        Task<void> closing = CloseWorkspace(current_);
        co_await std::move(closing);
        co_return;
    }
    // Without tabs the editor's own session may still hold a document, which is closed directly
    // below after the same question.
    if (!shell_.author().CurrentDocument().View())
        co_return;
    Task<bool> asking = CanDiscard();
    const bool discard = co_await std::move(asking);
    if (!discard)
        co_return;
    shell_.author().CurrentDocument().Close();
    // No switch follows on this path, so the selection is cleared and the listeners are told here.
    shell_.author().SelectSet({}, std::nullopt);
    shell_.author().Notify();
}

// ---- Commands --------------------------------------------------------------------------

void ShellDocuments::ZoomBy(double factor) {
    // Relative to the present zoom: at 0.5 a factor of 1.2 gives 0.6. Nothing happens without an
    // open document.
    if (area_ && canvas_ && shell_.DocumentOpen())
        area_->ZoomNow(canvas_->View().Zoom() * factor);
}

void ShellDocuments::Fit() {
    if (area_ && shell_.DocumentOpen())
        area_->FitEditorDocument();
}

void ShellDocuments::Actual() {
    if (area_ && shell_.DocumentOpen())
        area_->ZoomNow(1);
}

bool ShellDocuments::Handles(const std::string& id) const {
    return id == "open" || id == "save" || id == "saveas" || id == "close" ||
           id == "tab-duplicate";
}

bool ShellDocuments::Can(const std::string& id) const {
    // Opening needs no document and stays available during a save.
    if (id == "open")
        return true;
    // While a save runs, the commands other than opening and closing are turned off here.
    return shell_.DocumentOpen() && !shell_.StartState() && !(saving_ && id != "close");
}

Task<void> ShellDocuments::Run(std::string id) {
    // Copied into the frame, so that it can still be read after the waits if this object has gone
    // by then.
    std::shared_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    try {
        if (id == "open") {
            Task<void> opening = OpenDocument();
            co_await std::move(opening);
        } else if (id == "save" || id == "saveas") {
            Task<bool> saving = SaveDocument(id == "saveas", false, std::nullopt, false);
            co_await std::move(saving);
        } else if (id == "close") {
            Task<void> closing = CloseDocument();
            co_await std::move(closing);
        } else if (id == "tab-duplicate") {
            Task<void> copying = DuplicateTab();
            co_await std::move(copying);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Failures end here and are not passed on, as the actions start this task without awaiting it.
    // Once the object has gone, there is no shell to show them in.
    if (failure && *alive)
        shell_.Error(failure);
}

}  // namespace daduz
