/*
 * Keeps the open label tabs through quitting, hiding, a logout, a signal and the next start. The
 * constructor ties edits, saves and closed tabs to a SessionRecovery, to which the session hands
 * itself as the source of the tabs; restored tabs come back through Place into ShellDocuments.
 * Quit and ToBackground ask their questions one after another, stop at the first "no", and release
 * the tabs after the last "yes". The long flows are coroutines on the interface queue that hold a
 * copy of alive_, to learn after a wait whether the session still exists. flags_ records what is
 * under way, and QuitPlan judges it before another quit may begin.
 */
#include "app/documents/ShellSession.h"

#include <unistd.h>

#include <QTimer>

#include "app/commands/AppCommands.h"
#include "app/commands/MainCommands.h"
#include "app/commands/ValuePicker.h"
#include "app/authoring/InspectorPanel.h"
#include "app/canvas/PaperCanvas.h"
#include "app/documents/ShellDocuments.h"
#include "app/printers/PrintersWindow.h"
#include "app/window/PictureFlows.h"
#include "app/window/ShellPictures.h"
#include "app/shell/AppFaults.h"
#include "app/shell/ExternalOpen.h"
#include "app/shell/HungCopy.h"
#include "app/shell/RunningProcess.h"
#include "authoring/ExitMarker.h"
#include "authoring/HistoryList.h"
#include "authoring/NewerLabelNotices.h"
#include "authoring/RecoveryRules.h"
#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/culture/R.h"
#include "core/storage/DocumentCodec.h"
#include "core/storage/Paths.h"
#include "editor/DocumentSession.h"
#include "editor/StageEditor.h"
#include "output/PrintRun.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {

namespace {

// Another live process of this user that runs this very executable; never judged by name.
bool IsOurProgram(pid_t pid) {
    // A pid that cannot be opened gives false, so a process that has already ended does not count
    // as ours. Both questions go to the one opened process, since the system may give a bare
    // number to another program later.
    const std::optional<RunningProcess> process = RunningProcess::Open(pid);
    return process && process->OwnedBy(::getuid()) && process->RunsOurProgram();
}

// The printers window asks about its unsaved settings before the program leaves.
// Print mode is left first: a print screen the user keeps open (its question answered
// "Отмена") stops the quit before any other window is closed under it.
Task<bool> PrintersMayClose(PraloShell& shell) {
    // The hook may be empty, and then there is no print mode to leave and the step is skipped.
    if (const std::function<Task<bool>()>& leave = PrintHooks::Get().LeavePrintMode) {
        Task<bool> leaving = leave();
        if (!co_await std::move(leaving))
            co_return false;
    }
    // With no printers window open there is nothing to ask about, and the answer is yes.
    PrintersWindow* printers = shell.OpenPrintersWindow();
    if (!printers)
        co_return true;
    Task<bool> asked = printers->BeforeClose();
    co_return co_await std::move(asked);
}

// Resumes on the interface queue after `ms` milliseconds.
Task<void> After(int ms) {
    // This relies on copies of a CompletionSource sharing one state: the timer completes its own
    // copy, and the wait taken from the original resumes. The wait is taken before the timer
    // starts.
    CompletionSource<void> done;
    auto waited = done.Wait();
    QTimer::singleShot(ms, [done]() mutable { done.SetResult(); });
    co_await std::move(waited);
}

// How long a save under way may still take before a SIGTERM ends the program regardless.
constexpr int kSaveWaitMs = 20'000;

// A turn of the interface queue: what was queued for the opening window runs first.
Task<void> NextTurn() {
    // Built as After is, with a posted call in place of the timer, so the wait lasts as long as
    // the calls already in the queue need.
    CompletionSource<void> turn;
    auto waited = turn.Wait();
    QtExecutor::Interface().Post([turn]() mutable { turn.SetResult(); });
    co_await std::move(waited);
}

}  // namespace

// ---- Tabs in and out, for recovery and quitting -----------------------------------------

Task<bool> ShellDocuments::AdoptWorkspaces(std::vector<WorkspacePtr> restored,
                                           std::optional<std::string> active) {
    // With nothing to restore, the current tab and what is shown stay untouched, and this counts
    // as success. Place ends here too when none of its tabs could be rebuilt.
    if (restored.empty())
        co_return true;
    // The first tab is the fallback. With tabs A, B and C, an active id of "B" selects B, while no
    // id, or one that matches none of them, selects A.
    WorkspacePtr target = restored.front();
    for (const WorkspacePtr& workspace : restored) {
        if (active && workspace->Identifier == *active)
            target = workspace;
        // Restored tabs go after those already open, which stay in the row. The whole list is in
        // place before the switch, so the target is a member of the row by then.
        workspaces_.push_back(workspace);
    }
    // A refused switch does not undo the adoption: the tabs are in the row by now, so the row and
    // the editor are refreshed either way, and the refusal reaches the caller as false.
    Task<bool> switching = SwitchWorkspace(target);
    const bool switched = co_await std::move(switching);
    RefreshTabs();
    shell_.ShowEditor();
    FitSoon();
    co_return switched;
}

std::unique_ptr<DocumentSession> ShellDocuments::MakeSession() { return NewSession(); }

// Hands the tabs over to the caller, who has to close their documents. Nothing is asked here, so
// questions about unsaved work must have been answered before the call.
std::vector<ShellDocuments::WorkspacePtr> ShellDocuments::ReleaseWorkspaces() {
    // A gesture under way on the canvas is dropped while its document is still the current one.
    if (canvas_)
        canvas_->Cancel();
    // The list and the current tab are both emptied before ActivateEmpty and RefreshTabs run, so
    // neither works with a tab that is on its way out.
    std::vector<WorkspacePtr> taken = std::move(workspaces_);
    workspaces_.clear();
    current_.reset();
    ActivateEmpty();
    RefreshTabs();
    return taken;
}

// ---- The session ------------------------------------------------------------------------

void ShellSession::Install(PraloShell::Extensions& extensions) {
    // Install only stores this function; the session is made when the shell calls it. Without a
    // documents part no session is set. Otherwise the shell becomes the session's owner, which
    // matters for how Quit closes the window.
    extensions.SetupSession = [](PraloShell& shell) {
        if (ShellDocuments* documents = ShellDocuments::Of(shell))
            shell.SetSession(std::make_unique<ShellSession>(shell, *documents));
    };
}

// Null when the shell holds no session or one of another class, so callers have to check.
ShellSession* ShellSession::Of(PraloShell& shell) {
    return dynamic_cast<ShellSession*>(shell.Session());
}

// The order matters: the hooks are filled before the recovery is made from them, and the recovery
// exists before the subscriptions whose handlers call it.
ShellSession::ShellSession(PraloShell& shell, ShellDocuments& documents)
    : shell_(shell), documents_(documents) {
    SessionRecovery::Hooks hooks;
    hooks.Status = [this](const std::string& text) { shell_.SetStatus(text); };
    hooks.Error = [this](std::exception_ptr failure) { shell_.Error(failure); };
    // Answers true when no half-typed value is left over. Inspector fields are applied only if
    // they are valid: an invalid size, say, stays pending and makes the answer false. An ordinary
    // failure of ApplyFields is not reported here, because the last check asks again whether a
    // draft is pending; running out of memory is passed on.
    hooks.CommitPending = [this] {
        const bool committed = documents_.CommitDrafts();
        InspectorPanel* inspector = shell_.Inspector();
        if (inspector && inspector->DraftPending() && inspector->Draft().Valid()) {
            try {
                inspector->ApplyFields();
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception&) {
            }
        }
        return committed && !documents_.InspectorDraftPending();
    };
    // The failure's own message appears as the single list item under the question, and the quit
    // goes on only if the user agrees.
    hooks.ConfirmQuit = [this](std::string message) -> Task<bool> {
        std::string text = Dialogs::WithList(
            "Не удалось сохранить вкладки для восстановления. Сохраните открытые документы "
            "перед выходом. Выйти сейчас?",
            {message});
        Task<bool> asked = Dialogs::Confirm(FlowContext{}, shell_.Context(), shell_,
                                            "quit-recovery-failure", std::move(text), "Выйти",
                                            true, std::nullopt);
        co_return co_await std::move(asked);
    };
    hooks.IsOurProgram = &IsOurProgram;
    recovery_ = std::make_unique<SessionRecovery>(shell_.ProfileFolder(), *this, hooks,
                                                  QtExecutor::Interface(), Executor::Pool());

    // Edits come in quick succession, so they just schedule a write. A finished save and a closed
    // tab write at once.
    changed_ = shell_.author().Changed.Subscribe([this] { recovery_->Schedule(); });
    // The two steps have separate try blocks, so a version that cannot be added to the history
    // costs a status line but does not keep the recovery copy from being written.
    saved_ = shell_.DocumentSaved.Subscribe([this](const std::string&) {
        try {
            VersionHistory::Save(*this, std::nullopt);
        } catch (const std::exception& e) {
            shell_.SetStatus(e.what());
        }
        try {
            recovery_->WriteNow();
        } catch (...) {
            shell_.Error(std::current_exception());
        }
    });
    shell_.DocumentOpened.Subscribe([this](const std::string&) {
        // The reader's notes of what this version does not support, from the read just done.
        const std::vector<std::string> features = DocumentCodec::LastStripped();
        if (features.empty())
            return;
        // The id is taken now, because another tab may be current when the posted call runs. A
        // label without an id goes under the empty key.
        const std::optional<std::string> id = shell_.author().CurrentDocument().DocumentID();
        // Told once the editor is shown for the label: its return closes what stood over it.
        std::shared_ptr<bool> alive = alive_;
        // The call may run after the session is gone. It shares ownership of the flag, so it can
        // read it without touching the session.
        QtExecutor::Interface().Post([this, alive, key = id.value_or(""), features] {
            if (*alive)
                NewerDaduzNotice(key, features);
        });
    });
    // Works in two stages. The place in the history is found now, from the document in memory; the
    // returned function then reads the old file and must run before the save replaces it. A null
    // function means there is no version to keep.
    documents_.RememberFileVersion = [this](const EditableDocumentBase& document,
                                            const std::string& path) -> std::function<void()> {
        const JsonValue* current = document.View();
        std::optional<VersionHistory::Place> place =
            current ? VersionHistory::PlaceOf(*this, *current) : std::nullopt;
        if (!place)
            return nullptr;
        std::shared_ptr<bool> alive = alive_;
        return [this, alive, place = std::move(*place), path] {
            // The file's content before the save replaces it, when it is this label's; a
            // file that cannot be read as a label keeps no version.
            try {
                const JsonValue previous = HistoryList::ReadLoose(path);
                const JsonValue* id = previous.Find("id");
                // Guards against mixing histories. When label "a" is saved over a file that holds
                // label "b", the ids differ and the old content is not added to the history of
                // "a".
                if (!id || !id->IsString() || id->AsString() != place.Id)
                    return;
                // The warning is posted to the interface queue, not shown from here, so the
                // function does not touch the window itself whichever thread runs it.
                if (std::optional<std::string> warning = VersionHistory::Append(place, previous))
                    QtExecutor::Interface().Post([this, alive, text = std::move(*warning)] {
                        if (*alive)
                            Status(text);
                    });
            } catch (const std::exception&) {
            }
        };
    };
    // Writing at once makes the kept copy follow the shorter row without waiting for the next
    // edit.
    documents_.WorkspaceClosed = [this] {
        try {
            recovery_->WriteNow();
        } catch (...) {
            shell_.Error(std::current_exception());
        }
    };
    AppFaults::SetSaveWork([this] { return recovery_->SaveWorkAfterFault(); });
    std::shared_ptr<bool> alive = alive_;
    // The handler stays with the window, so it reads the flag before it uses the session. If the
    // window opens again, BeginRecoveryOffer finds offerStarted_ set and returns.
    shell_.OnOpened([this, alive](UiWindow&) {
        if (*alive)
            Start(BeginRecoveryOffer(), QtExecutor::Interface());
    });
}

ShellSession::~ShellSession() {
    *alive_ = false;
    // The flag is lowered first, so that posted calls and waiting flows stop. The fault work, the
    // subscriptions and the document hooks follow, and recovery_ goes last because their handlers
    // call through it.
    AppFaults::SetSaveWork(nullptr);
    shell_.author().Changed.Unsubscribe(changed_);
    shell_.DocumentSaved.Unsubscribe(saved_);
    documents_.RememberFileVersion = nullptr;
    documents_.WorkspaceClosed = nullptr;
    recovery_.reset();
}

// Questions stand over the home window while it is visible, and over the main window otherwise, so
// that they do not open behind what the user sees.
UiWindow& ShellSession::Owner() const {
    QtWindow* home = shell_.Home();
    if (home && home->Visible())
        return *home;
    return shell_;
}

// Text still being composed through an input method would be lost or committed half-way
// by the quit: it waits for the user to finish.
bool ShellSession::ComposingAnywhere() const {
    // A UiWindow need not be a QWidget, so the cast may give null; such a window is passed over,
    // as is a hidden one.
    for (UiWindow* window : shell_.Context().OpenWindows()) {
        auto* widget = dynamic_cast<QWidget*>(window);
        if (window->Visible() && widget && AppCommands::Composing(*widget))
            return true;
    }
    return false;
}

void ShellSession::CloseOtherWindows() {
    // The loop walks its own copy of the list, since closing a window can change the context's
    // list under it. The main window is left out: its callers close or hide it themselves.
    const std::vector<UiWindow*> open = shell_.Context().OpenWindows();
    for (UiWindow* window : open) {
        if (window != &shell_)
            window->Close();
    }
}

// ---- The offer at start -----------------------------------------------------------------

Task<void> ShellSession::BeginRecoveryOffer() {
    if (offerStarted_)
        co_return;
    offerStarted_ = true;
    std::shared_ptr<bool> alive = alive_;
    // Paused before the first wait, so that changes made while the window opens do not write over
    // the kept copy before the user has been asked about it.
    recovery_->SetPaused(true);
    Task<void> turn = NextTurn();
    co_await std::move(turn);
    if (!*alive)
        co_return;
    std::exception_ptr failure;
    try {
        Task<void> offer = SessionOffer::Run(*recovery_, *this, false);
        co_await std::move(offer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    // A failed offer counts as done too: the waiting calls still run, and the error is shown after
    // them. The flag is set before they run, so a call that asks AfterRecoveryOffer again gets
    // false and is not put on a list that nobody will run.
    offerDone_ = true;
    std::vector<std::function<void()>> waiting = std::move(afterOffer_);
    afterOffer_.clear();
    for (const std::function<void()>& then : waiting)
        then();
    if (failure)
        shell_.Error(failure);
}

// True means the call was kept and runs after the offer. False, given before the offer starts and
// once it is done, means nothing was kept and the caller has to go on by itself.
bool ShellSession::AfterRecoveryOffer(std::function<void()> then) {
    if (!offerStarted_ || offerDone_)
        return false;
    afterOffer_.push_back(std::move(then));
    return true;
}

std::vector<IRecoverableTabs::Tab> ShellSession::RecoverableTabs() const {
    std::vector<Tab> tabs;
    for (const ShellDocuments::WorkspacePtr& workspace : documents_.Workspaces()) {
        const DocumentSession& document = *workspace->Document;
        // A tab without a label has nothing to restore and is left out.
        if (!document.View())
            continue;
        Tab tab;
        tab.Id = workspace->Identifier;
        tab.Tree = document.CurrentTree();
        // A label that has never been saved has no file, and its Path stays unset.
        if (document.File())
            tab.Path = document.File()->Path;
        tab.Dirty = document.Dirty();
        tab.BoundHash = document.FileHash();
        tab.Version = document.Version();
        tabs.push_back(std::move(tab));
    }
    return tabs;
}

std::optional<std::string> ShellSession::CurrentTabId() const {
    const EditorWorkspace* current = documents_.Current();
    // Follows the same rule as RecoverableTabs, so the current id does not name a tab that is
    // absent from that list.
    if (!current || !current->Document->View())
        return std::nullopt;
    return current->Identifier;
}

Task<std::string> ShellSession::Choose(std::string id, std::string title, std::string text,
                                       Choices choices) {
    Task<std::string> asked = Dialogs::Choice(FlowContext{}, shell_.Context(), Owner(),
                                              std::move(id), std::move(title), std::move(text),
                                              std::move(choices));
    co_return co_await std::move(asked);
}

Task<bool> ShellSession::Confirm(std::string id, std::string title, std::string text,
                                 std::string button, bool destructive) {
    // Dialogs::Confirm takes the title last, unlike this method, so the arguments change places
    // here.
    Task<bool> asked = Dialogs::Confirm(FlowContext{}, shell_.Context(), Owner(), std::move(id),
                                        std::move(text), std::move(button), destructive,
                                        std::move(title));
    co_return co_await std::move(asked);
}

Task<void> ShellSession::Message(std::string title, std::string text, std::string button) {
    // Here too the text goes before the title, the reverse of this method's own order.
    Task<void> shown = Dialogs::Message(FlowContext{}, shell_.Context(), Owner(), std::move(text),
                                        std::move(title), std::move(button));
    co_await std::move(shown);
}

void ShellSession::Status(const std::string& text) { shell_.SetStatus(text); }

void ShellSession::Error(std::exception_ptr failure) { shell_.Error(failure); }

// Counts tabs without a label as well, unlike RecoverableTabs.
bool ShellSession::IsOpen(const std::string& id) const {
    for (const ShellDocuments::WorkspacePtr& workspace : documents_.Workspaces()) {
        if (workspace->Identifier == id)
            return true;
    }
    return false;
}

// Rebuilds the tabs first and adopts them together afterwards, so a tab that fails never enters
// the row. If the second of three throws, the first and third are adopted and the second is
// returned with its error text. Had the second been the active one, AdoptWorkspaces would fall
// back to the first.
Task<std::vector<LeftOutTab>> ShellSession::Place(std::vector<RestoredTab> tabs,
                                                  std::optional<std::string> active) {
    std::vector<ShellDocuments::WorkspacePtr> made;
    std::vector<LeftOutTab> left;
    for (RestoredTab& tab : tabs) {
        std::unique_ptr<DocumentSession> session = documents_.MakeSession();
        std::optional<Paths::Selection> file;
        if (tab.Location)
            file = Paths::Selection{*tab.Location, false};
        // A tab that passes the label rules but cannot be drawn stays out alone; its copy
        // on disk is left as it is.
        try {
            session->Recover(tab.Tree, file, tab.Dirty, tab.BoundHash);
        } catch (...) {
            left.push_back(LeftOutTab{tab.Id, R::Error(std::current_exception())});
            continue;
        }
        auto workspace = std::make_shared<EditorWorkspace>();
        // The old identifier is kept: AdoptWorkspaces finds the active tab by it, and IsOpen
        // recognises a tab that is already back.
        workspace->Identifier = tab.Id;
        workspace->Document = std::move(session);
        made.push_back(std::move(workspace));
    }
    // The result of the switch is not passed on; the returned list names just the tabs that could
    // not be rebuilt.
    Task<bool> adopting = documents_.AdoptWorkspaces(std::move(made), std::move(active));
    co_await std::move(adopting);
    co_return left;
}

std::optional<std::string> ShellSession::LastAutosave() const { return HungCopy::LastAutosave(); }

// ---- Quitting and the background --------------------------------------------------------

bool ShellSession::Handles(const std::string& id) const {
    return id == "quit-keep" || id == "history";
}

// Any id but "history" is answered as "quit-keep", so Handles has to be asked first. Quitting
// stays available until a quit has gone through.
bool ShellSession::Can(const std::string& id) const {
    if (id == "history")
        return documents_.Current() != nullptr;
    return !flags_.Closed;
}

Task<void> ShellSession::Run(std::string id) {
    if (id == "quit-keep") {
        // The quit is started as a flow of its own, so this command ends without waiting for its
        // questions.
        RequestQuit(true);
        co_return;
    }
    if (id == "history") {
        Task<void> restoring = VersionHistory::Restore(*this);
        co_await std::move(restoring);
    }
}

void ShellSession::RequestQuit(bool keepSession) {
    Start(Quit(keepSession), QtExecutor::Interface());
}

void ShellSession::CloseToBackground() { Start(ToBackground(), QtExecutor::Interface()); }

Task<bool> ShellSession::ResolveAllDocuments() {
    // A copy of the row, whose shared pointers keep the tabs alive and the indexes steady while
    // questions wait for the user.
    const std::vector<ShellDocuments::WorkspacePtr> workspaces = documents_.Workspaces();
    std::optional<size_t> current;
    for (size_t i = 0; i < workspaces.size(); ++i) {
        if (workspaces[i].get() == documents_.Current())
            current = i;
    }
    ShellDocuments* documents = &documents_;
    QuitPlan::Step switchTo = [documents, workspaces](size_t i) {
        return documents->SwitchWorkspace(workspaces[i]);
    };
    // The index is ignored because CanDiscard takes no tab and so speaks for the current one;
    // switchTo has to bring the right tab forward first.
    QuitPlan::Step canDiscard = [documents](size_t) { return documents->CanDiscard(); };
    Task<bool> resolving = QuitPlan::ResolveAll(workspaces.size(), current, switchTo, canDiscard);
    co_return co_await std::move(resolving);
}

Task<bool> ShellSession::ResolveAppearance() {
    Task<bool> asked =
        Dialogs::ResolveDraft(FlowContext{}, shell_.Context(), Owner(), shell_.Styles());
    co_return co_await std::move(asked);
}

// Without keepSession the user is asked about the documents and the recovery is finished. With it
// the drafts are settled and the tabs are written for the next start. A "no" at any step ends the
// quit with the tabs still open.
Task<void> ShellSession::Quit(bool keepSession) {
    // PDF work would hold the window busy: stopped first, and the quit goes on either way.
    if (!flags_.Quitting) {
        Task<void> stopping = PictureFlows::StopPdfForQuit(ShellPictures::Owner(shell_));
        co_await std::move(stopping);
    }
    // Busy is asked afresh, after the PDF work has stopped, and goes into a copy, so that flags_
    // does not keep a stale answer.
    QuitFlags flags = flags_;
    flags.Busy = shell_.ProgramBusy();
    const QuitGate gate = QuitPlan::GateQuit(flags);
    if (gate == QuitGate::ShowBusy)
        shell_.SetErrorText(QuitPlan::kBusy);
    // Apart from the busy message, a refused quit ends silently here, as does one made during text
    // composition.
    if (gate != QuitGate::Run || ComposingAnywhere())
        co_return;
    // Nothing is awaited between the gate and this line, so a second request cannot slip in
    // between.
    flags_.Quitting = true;
    std::shared_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    bool finished = false;
    try {
        if (PaperCanvas* canvas = documents_.Canvas())
            canvas->Cancel();
        Task<bool> leaving = PrintersMayClose(shell_);
        bool go = co_await std::move(leaving);
        if (!go || !*alive) {
            // Once the session is gone its members must not be touched; lowering go skips the
            // steps below.
            go = false;
        } else if (!keepSession) {
            Task<bool> resolving = ResolveAllDocuments();
            go = co_await std::move(resolving);
            if (go && *alive) {
                Task<bool> appearance = ResolveAppearance();
                go = co_await std::move(appearance);
            }
            if (go && *alive) {
                // Comes after the questions, because a "no" to one of them leaves the tabs open
                // and still in need of their copy.
                Task<bool> finishing = recovery_->FinishOnQuit();
                go = co_await std::move(finishing);
            }
        } else {
            // Typed but uncommitted text is settled first, so that the kept tabs contain it.
            Task<bool> settling = documents_.SettleDrafts();
            go = co_await std::move(settling);
            if (go && *alive) {
                Task<bool> appearance = ResolveAppearance();
                go = co_await std::move(appearance);
            }
            if (go && *alive) {
                // In these states the tabs cannot be kept. The throw ends the quit with a message
                // before any tab is released.
                if (!recovery_->Enabled() || recovery_->Paused() || recovery_->AnotherCopy())
                    throw InvalidDataError(QuitPlan::kNoSession);
                recovery_->WriteKept();
            }
        }
        if (go && *alive) {
            // Recovery stops before the tabs are released; a write after that would record an
            // empty row.
            recovery_->Stop();
            // The marker is left alone while recovery is paused or another copy is running, as
            // what it says may not be about this session.
            if (!recovery_->Paused() && !recovery_->AnotherCopy())
                recovery_->MarkExit(keepSession ? ExitMarker::kKeep : ExitMarker::kQuit);
            flags_.Closed = true;
            // The documents are closed only once they are out of the row and off the canvas. The
            // returned list lives until the loop ends.
            for (const ShellDocuments::WorkspacePtr& workspace : documents_.ReleaseWorkspaces())
                workspace->Document->Close();
            CloseOtherWindows();
            finished = true;
            // Nothing stops the quit now: a label handed over from here on opens in the copy
            // that asked, once this one has ended.
            ExternalOpen::Ending();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    // Lowered after a refusal or a failure as well, or the next quit would be turned away as
    // already under way.
    flags_.Quitting = false;
    if (failure)
        shell_.Error(failure);
    if (finished) {
        PraloShell* shell = &shell_;
        // Posted, not called directly: the shell owns this session, so the flow should have ended
        // before its window closes.
        QtExecutor::Interface().Post([shell, alive] {
            if (*alive)
                shell->Close();
        });
    }
}

// Asks the same questions as a quit without keepSession, but the program goes on: recovery is not
// stopped, no exit marker is written here, Closed stays unset, and the window is hidden, not
// closed. A refusal by the gate shows no message.
Task<void> ShellSession::ToBackground() {
    QuitFlags flags = flags_;
    flags.Busy = shell_.ProgramBusy();
    if (QuitPlan::GateClose(flags) != QuitGate::Run)
        co_return;
    flags_.Quitting = true;
    std::shared_ptr<bool> alive = alive_;
    std::exception_ptr failure;
    try {
        if (PaperCanvas* canvas = documents_.Canvas())
            canvas->Cancel();
        Task<bool> leaving = PrintersMayClose(shell_);
        bool go = co_await std::move(leaving);
        if (go && *alive) {
            Task<bool> resolving = ResolveAllDocuments();
            go = co_await std::move(resolving);
        }
        if (go && *alive) {
            Task<bool> appearance = ResolveAppearance();
            go = co_await std::move(appearance);
        }
        if (go && *alive) {
            Task<bool> finishing = recovery_->FinishOnQuit();
            go = co_await std::move(finishing);
        }
        if (go && *alive) {
            for (const ShellDocuments::WorkspacePtr& workspace : documents_.ReleaseWorkspaces())
                workspace->Document->Close();
            // Set once the tabs have been released, so ReturnFromBackground can take it to mean
            // that the editor is empty.
            flags_.InBackground = true;
            CloseOtherWindows();
            shell_.hide();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        co_return;
    flags_.Quitting = false;
    if (failure)
        shell_.Error(failure);
}

// Does the same write as after a fault. False means the copy could not be written, and
// EndingBySignal then leaves the exit marker as it is.
bool ShellSession::WriteForExit() {
    try {
        recovery_->SaveWorkAfterFault();
        return true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        // Nobody can be told any more: the fault log keeps it.
        AppFaults::Remember(std::current_exception());
        return false;
    }
}

// True means the program is putting its own questions to the user, or is about to; false lets the
// desktop go on with the logout.
bool ShellSession::DesktopEnd(bool mayAsk) {
    QuitFlags flags = flags_;
    flags.Busy = shell_.ProgramBusy();
    const DesktopRequest request =
        mayAsk ? DesktopRequest::SessionWithQuestions : DesktopRequest::SessionWithoutQuestions;
    switch (QuitPlan::ForDesktop(request, flags)) {
        case DesktopAnswer::QuitWithQuestions:
            shell_.RequestPlatformQuit();
            return true;
        case DesktopAnswer::AlreadyAsking:
            return true;
        case DesktopAnswer::KeepForNextStart:
            WriteForExit();
            // The next start brings the tabs back without asking, as after "quit-keep".
            if (recovery_->Enabled() && !recovery_->Paused() && !recovery_->AnotherCopy())
                recovery_->MarkExit(ExitMarker::kKeep);
            return false;
        case DesktopAnswer::WriteAndEnd:
        case DesktopAnswer::LetThrough:
            return false;
    }
    return false;
}

// The caller's function ends the program, so it must run on each accepted path. When there is
// nothing to wait for, it runs right here, before this method returns.
void ShellSession::EndBySignal(std::function<void()> ended) {
    if (QuitPlan::ForDesktop(DesktopRequest::Signal, flags_) == DesktopAnswer::LetThrough) {
        ended();
        return;
    }
    // A second signal during the wait is dropped, so that two endings do not run side by side.
    if (signalled_)
        return;
    signalled_ = true;
    Start(EndingBySignal(std::move(ended)), QtExecutor::Interface());
}

Task<void> ShellSession::EndingBySignal(std::function<void()> ended) {
    std::shared_ptr<bool> alive = alive_;
    try {
        // Written before the wait as well, so that a copy exists even if the save never finishes.
        WriteForExit();
        // A save under way replaces its file whole or not at all: it is let finish, and the
        // copy then follows what it wrote.
        for (int waited = 0; *alive && documents_.Saving() && waited < kSaveWaitMs;
             waited += 50) {
            // Each round adds 50, so the limit of 20'000 allows 400 pauses, about 20 seconds. The
            // pauses are counted, not the clock, so the real wait can be a little longer. The loop
            // reads the flag first and does not touch documents_ once the session is gone.
            Task<void> pause = After(50);
            co_await std::move(pause);
        }
        // A shutdown's SIGTERM ends as a logout that may not ask does: with the tabs in the
        // copy, the next start brings them back without a question. A copy not written
        // leaves the marker "running", so the next start asks about what there is.
        if (*alive && WriteForExit() && recovery_->Enabled() && !recovery_->Paused() &&
            !recovery_->AnotherCopy())
            recovery_->MarkExit(ExitMarker::kKeep);
    } catch (...) {
        // The program ends all the same: the signal asked for it.
    }
    // Stands outside the try block, so the program ends after a failure too, and even when the
    // session went away during the wait.
    ended();
}

void ShellSession::ReturnFromBackground() {
    if (!flags_.InBackground) {
        // Only brought forward: what the user has open over the editor stays.
        if (!shell_.Visible())
            shell_.Show();
        shell_.Activate();
        return;
    }
    // The tabs were released on the way into the background, so there is no label to return to:
    // the empty editor is shown first and the home window after it.
    flags_.InBackground = false;
    shell_.ShowEditor();
    shell_.ShowHome();
}

// ---- Version history and the newer-label notice -----------------------------------------

std::string ShellSession::ProfileFolder() const { return shell_.ProfileFolder(); }

// Gives the id of a tab without a label as well, unlike CurrentTabId.
std::optional<std::string> ShellSession::WorkspaceId() const {
    const EditorWorkspace* current = documents_.Current();
    return current ? std::optional<std::string>(current->Identifier) : std::nullopt;
}

std::optional<JsonValue> ShellSession::CurrentTree() const {
    if (!documents_.Current())
        return std::nullopt;
    return shell_.author().CurrentDocument().Current();
}

std::optional<std::string> ShellSession::DocumentPath() const {
    const auto& file = shell_.author().CurrentDocument().File();
    return file ? std::optional<std::string>(file->Path) : std::nullopt;
}

std::string ShellSession::SaveContext() const { return documents_.SaveContext(); }

JsonValue ShellSession::SaveDraft() { return documents_.PrepareSaveDraft(); }

Task<std::optional<std::string>> ShellSession::Pick(std::vector<ChoiceOption> options,
                                                    ChoiceEmpty empty) {
    Task<std::optional<std::string>> picking =
        ValuePicker::Pick(shell_.Builder(), Owner(), "history", VersionHistory::kTitle,
                          std::move(options), std::move(empty));
    co_return co_await std::move(picking);
}

Task<bool> ShellSession::ConfirmRestore() {
    // Marked as not destructive, because the present version is kept in the history.
    Task<bool> asked = Dialogs::Confirm(
        FlowContext{}, shell_.Context(), Owner(), "restore-history",
        "Вернуть выбранную версию?\nНынешняя версия сохранится в истории.", "Вернуть", false,
        std::string(VersionHistory::kTitle));
    co_return co_await std::move(asked);
}

void ShellSession::ReplaceDocument(const JsonValue& value) {
    // The function holds its own copy of the value and does not depend on the caller's reference.
    shell_.author().Edit([value](JsonValue& document) {
        VersionHistory::ReplaceValue(document, value);
    });
}

// The scene is built and thrown away; what counts is whether building throws. A version that
// cannot be drawn can thus be turned down before ReplaceDocument changes the label.
void ShellSession::ProveDrawable(const JsonValue& document) {
    (void)shell_.author().CurrentDocument().BuildScene(document);
}

void ShellSession::NewerDaduzNotice(const std::string& labelKey,
                                    const std::vector<std::string>& features) {
    // Take decides by profile and label key whether the notice is due; on false nothing is shown.
    if (!NewerLabelNotices::Take(shell_.ProfileFolder(), labelKey))
        return;
    // Started without being awaited, so the caller goes on while the message is open. It stands
    // over the main window, not Owner(), because it concerns the label just shown there.
    Start(Dialogs::Message(FlowContext{}, shell_.Context(), shell_,
                           NewerLabelNotices::Text(features),
                           std::string(NewerLabelNotices::kTitle), NewerLabelNotices::kButton),
          QtExecutor::Interface());
}

}  // namespace daduz
