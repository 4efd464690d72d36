/*
 * Decides whether the main window's commands can run, and carries them out for whichever window
 * they were asked in. State gathers a snapshot of window, focus, document and selection, and
 * CommandAvailability judges it. Execute sorts a command by target: closing, help over another
 * window, text in a focused field, or the rest, which passes through the runner to General.
 * General settles a pending draft first, then calls the host's hooks or the stage editor; a hook
 * that is not set makes its command do nothing. Cancel handles Escape in the same way, from a
 * snapshot to one chosen step.
 */
#include "app/commands/MainCommands.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBoundaryFinder>
#include <QTextCursor>

#include "app/commands/AppCommands.h"
#include "app/commands/DiagnosticsMessage.h"
#include "app/commands/NoticesWindow.h"
#include "authoring/EditorCommands.h"
#include "core/document/AuthoringValues.h"
#include "editor/StageEditor.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {

namespace {

// Searching backwards from position 0 can match only at the start, so the rest of the id is not
// scanned.
bool Starts(const std::string& id, std::string_view prefix) {
    return id.rfind(prefix, 0) == 0;
}

// A widget counts as inside itself. A null widget or ancestor gives false.
bool Inside(QWidget* widget, QWidget* ancestor) {
    for (QWidget* w = widget; w && ancestor; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

// Climbs from the focused widget, because focus may sit on an inner part of a composite field that
// carries the property. The window itself is still tested before the climb ends.
QWidget* TextField(QWidget& window) {
    for (QWidget* w = window.focusWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
            w->property(UField::kTextInputProperty).toBool())
            return w;
        if (w == &window)
            break;
    }
    return nullptr;
}

// Backspace in a field takes the whole grapheme before the caret (an emoji of several code
// points at once).
void DeleteBack(QLineEdit& line) {
    if (!line.hasSelectedText()) {
        const int caret = line.cursorPosition();
        if (caret == 0)
            return;
        // Positions count UTF-16 units. With "a" and a two-unit emoji, the caret at 3 finds the
        // boundary 1, so two units from 1 are selected and deleted together. The finder returns -1
        // when there is no boundary, hence the clamp to 0.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line.text());
        finder.setPosition(caret);
        const int start = int(finder.toPreviousBoundary());
        line.setSelection(std::max(start, 0), caret - std::max(start, 0));
    }
    line.del();
}

void DeleteBack(QPlainTextEdit& plain) {
    QTextCursor cursor = plain.textCursor();
    if (!cursor.hasSelection()) {
        if (cursor.atStart())
            return;
        // The cursor's own character step does the work here; keeping the anchor turns the step
        // into a selection to remove.
        cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
    plain.setTextCursor(cursor);
}

}  // namespace

MainCommands::MainCommands(Host host) : host_(std::move(host)) {}

bool MainCommands::Handles(const std::string& id) {
    if (EditorCommands::Find(id))
        return true;
    // The bars around the id make the search match whole names only: "|copy|" is found, while
    // "cop" becomes "|cop|" and is not.
    return Starts(id, "nudge.") || Starts(id, "align") || Starts(id, "distribute.") ||
           Starts(id, "tool.") || Starts(id, "guide.") || Starts(id, "object.") ||
           std::string_view("|cut|copy|paste|delete|delete-key|pan|zoom-in|zoom-out|fit|actual|"
                            "notices|diagnostics|introduction|image-import|integrations|honest-codes|")
                   .find("|" + id + "|") != std::string_view::npos;
}

// Collects the facts that availability rules read, for one command id or, with an empty id, for
// all of them. Without a target window the defaults are returned. The id narrows the costly editor
// queries, so a new rule that reads one of these facts must also extend the matching condition
// below, or it sees the default value.
CommandState MainCommands::State(QWidget* window, const std::string& id) const {
    CommandState s;
    QWidget* target = window ? window->window() : host_.Main;
    if (!target)
        return s;
    s.Window.Visible = target->isVisible();
    s.Window.Main = target == host_.Main;
    if (QtWindow* registered = QtWindow::Of(target))
        s.Window.Id = registered->Tag();
    // Overrides the tag set just above: the main window is known to the rules as "editor" whatever
    // its tag.
    if (s.Window.Main)
        s.Window.Id = "editor";
    QWidget* modal = QApplication::activeModalWidget();
    // A modal window does not block commands aimed at itself, only those for other windows.
    s.Window.ModalBlocked = modal && modal != target;
    s.Busy = runner_.Busy();
    s.DocumentOpen = host_.DocumentOpen && host_.DocumentOpen();
    s.TextField = TextField(*target) != nullptr;
    QWidget* focus = target->focusWidget();
    // Object names from the focused widget up to, but not including, the window, innermost first.
    // They let ObjectContext judge focus by place.
    std::vector<std::string> names;
    for (QWidget* w = focus; w && w != target; w = w->parentWidget())
        names.push_back(w->objectName().toStdString());
    s.ObjectContext = EditorCommands::ObjectContext(
        focus != nullptr, host_.Canvas && Inside(focus, host_.Canvas()),
        host_.Layers && Inside(focus, host_.Layers()), names);
    // Everything below reads the document, so without one the selection, guide and editor facts
    // keep their defaults.
    if (!s.DocumentOpen || !host_.Editor)
        return s;
    // Paste stays available with any clipboard: for one without label objects it says why.
    s.ClipboardObjects = static_cast<bool>(host_.ClipboardObjects);
    // Only what the asked id's rule reads: a key press asks twice, and the selection's
    // copies cost as much as a nudge of it.
    StageEditor& editor = *host_.Editor;
    const bool any = id.empty();
    const auto is = [&](std::string_view prefix) { return Starts(id, prefix); };
    if (any || id == "copy" || id == "cut" || id == "delete" || id == "delete-key") {
        for (const JsonValue& e : editor.Selection()) {
            ++s.Selected;
            s.SelectedLocked = s.SelectedLocked || AuthoringValues::Flag(e, "locked", false);
        }
    }
    if (any || is("nudge."))
        s.HasEligible = !editor.Eligible().empty();
    // Ids such as "align3" need the union of the selection; those beginning "align." do not and
    // skip it.
    if (any || (is("align") && !is("align.")))
        s.HasUnion = editor.Union(true).has_value();
    if (any || is("distribute."))
        s.Participants = int(editor.AlignmentParticipants().size());
    if (const JsonValue* tree = editor.DocumentBase().View()) {
        if (const JsonValue* guides = tree->Find("guides"); guides && guides->IsArray())
            s.HasGuides = !guides->Items().empty();
        s.GuidesLocked = AuthoringValues::Flag(*tree, "guidesLocked", false);
    }
    s.GuideSelected = host_.GuideSelected && host_.GuideSelected();
    if (any || EditorCommands::Find(id)) {
        // The facts are taken once and shared, so copies of the state stay cheap and keep
        // answering for this moment, even if the editor changes later. An id that is no editor
        // command yields nullopt, not false.
        const auto facts = std::make_shared<EditorFacts>(
            EditorFacts::Of(editor, editor.CurrentDocument().UndoCount(),
                            editor.CurrentDocument().RedoCount(), false));
        s.EditorCan = [facts](std::string_view asked) -> std::optional<bool> {
            if (const EditorCommand* own = EditorCommands::Find(asked))
                return own->Can(*facts);
            return std::nullopt;
        };
    }
    return s;
}

bool MainCommands::Can(const AppCommand& command, QWidget* window, bool keyboard) const {
    return CommandAvailability::Can(command, State(window, command.Id), keyboard);
}

Task<void> MainCommands::Execute(const AppCommand& command, QWidget* window) {
    // The routing order matters: closing and field editing must be caught before the general path,
    // which would act on the document instead.
    const std::string id = command.Id;
    QWidget* target = window ? window->window() : host_.Main;
    if (!target)
        co_return;
    if (id == "close") {
        if (target == host_.Main && host_.DocumentOpen && host_.DocumentOpen() &&
            host_.CloseDocument) {
            // In the main window with a document open, "close" closes the document, not the
            // window, and goes through the runner as other document work does. In any other case
            // the window itself is closed.
            GuardedRunner::Action close = [this]() -> Task<void> {
                Task<void> closing = host_.CloseDocument();
                co_await std::move(closing);
            };
            Task<void> closing = runner_.Command(std::move(close));
            co_await std::move(closing);
        } else {
            target->close();
        }
        co_return;
    }
    QtWindow* owner = QtWindow::Of(target);
    // Help asked for in another window opens over that window without the runner, and so without
    // settling the main window's draft.
    if (target != host_.Main && (id == "notices" || id == "diagnostics")) {
        UiWindow& over = owner ? static_cast<UiWindow&>(*owner) : *host_.Main;
        co_await Help(id, over);
        co_return;
    }
    if (command.Object) {
        // While a text field has focus, object commands belong to its text: copying takes the
        // selected characters, not the label objects. Returning here also keeps ids the field has
        // no use for, such as a nudge, from moving objects during typing.
        if (QWidget* field = TextField(*target)) {
            InField(id, field);
            co_return;
        }
    }
    // Named, not temporaries in the awaited call: GCC 12 destroys such temporaries twice.
    GuardedRunner::Action general = [this, command, target] { return General(command, target); };
    Task<void> running = runner_.Command(std::move(general));
    co_await std::move(running);
}

// Ids not named here are ignored, and so are fields of other widget types.
void MainCommands::InField(const std::string& id, QWidget* field) {
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        if (id == "all") line->selectAll();
        else if (id == "cut") line->cut();
        else if (id == "copy") line->copy();
        else if (id == "paste") line->paste();
        else if (id == "undo") line->undo();
        else if (id == "redo") line->redo();
        else if (id == "delete-key") DeleteBack(*line);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
        if (id == "all") plain->selectAll();
        else if (id == "cut") plain->cut();
        else if (id == "copy") plain->copy();
        else if (id == "paste") plain->paste();
        else if (id == "undo") plain->undo();
        else if (id == "redo") plain->redo();
        else if (id == "delete-key") DeleteBack(*plain);
    }
}

// The command is taken by value because this coroutine can suspend; the id reference below points
// into that copy and stays valid across the awaits.
Task<void> MainCommands::General(AppCommand command, QWidget* window) {
    const std::string& id = command.Id;
    QtWindow* owner = QtWindow::Of(window);
    UiWindow& over = owner ? static_cast<UiWindow&>(*owner) : *host_.Main;
    // Comes before every branch, so that commands see the document with the draft already in it. A
    // false result means the draft was not settled, and the command is given up.
    if (host_.SettleDraft && CommandAvailability::SettlesDraft(command, window == host_.Main)) {
        Task<bool> settling = host_.SettleDraft();
        if (!co_await std::move(settling))
            co_return;
    }
    if (id == "notices" || id == "diagnostics") {
        co_await Help(id, over);
        co_return;
    }
    if (id == "integrations" || id == "honest-codes") {
        const auto& show = id == "integrations" ? host_.ShowIntegrations : host_.ShowHonestCodes;
        if (show)
            show(over);
        co_return;
    }
    if (Starts(id, "guide.")) {
        if (host_.GuideAction) {
            // Cuts off "guide.", six characters: "guide.clear" arrives as "clear".
            Task<void> guide = host_.GuideAction(id.substr(6));
            co_await std::move(guide);
        }
        co_return;
    }
    if (id == "zoom-in" || id == "zoom-out") {
        // The factors are reciprocal, so zooming in and then out returns to the starting scale:
        // 100% to 120% and back.
        if (host_.ZoomBy)
            host_.ZoomBy(id == "zoom-in" ? 1.2 : 1 / 1.2);
        co_return;
    }
    if (id == "fit" || id == "actual") {
        const auto& hook = id == "fit" ? host_.Fit : host_.Actual;
        if (hook)
            hook();
        co_return;
    }
    if (Starts(id, "object.")) {
        if (host_.InsertObject && host_.Editor) {
            // Cuts off "object.", seven characters: "object.qrTemplate" arrives as "qrTemplate".
            Task<void> inserting = host_.InsertObject(id.substr(7));
            co_await std::move(inserting);
        }
        co_return;
    }
    // The menu's "Импорт изображения" is the image tool's insertion.
    if (id == "image-import") {
        if (host_.RunTool && host_.Editor) {
            Task<void> inserting = host_.RunTool("image");
            co_await std::move(inserting);
        }
        co_return;
    }
    // The branches below change objects through the editor, so both the command's object flag and
    // an editor are required from here on.
    if (!command.Object || !host_.Editor)
        co_return;
    StageEditor& editor = *host_.Editor;
    if (id == "copy" || id == "cut" || id == "paste") {
        if (host_.ClipboardObjects) {
            Task<void> clipboard = host_.ClipboardObjects(id);
            co_await std::move(clipboard);
        }
    } else if (id == "delete" || id == "delete-key") {
        // The host's own deletion takes precedence; the editor deletes directly only when no hook
        // is set.
        if (host_.DeleteSelected) {
            Task<void> deleting = host_.DeleteSelected();
            co_await std::move(deleting);
        } else {
            editor.Delete();
        }
    } else if (Starts(id, "tool.")) {
        if (host_.RunTool) {
            Task<void> tool = host_.RunTool(id.substr(5));
            co_await std::move(tool);
        }
    } else if (id == "distribute.x" || id == "distribute.y") {
        editor.Distribute(id == "distribute.x");
    } else if (Starts(id, "align") && id.size() == 6 && id[5] >= '0' && id[5] <= '7') {
        // The length and digit tests let through just "align0" to "align7", so "align3" gives mode
        // 3. Other ids with this beginning go on to the later branches.
        editor.Align(id[5] - '0');
    } else if (const auto step = EditorCommands::NudgeStep(id)) {
        editor.Nudge(step->first, step->second);
    } else if (const EditorCommand* own = EditorCommands::Find(id)) {
        // The editor's command table comes last, so an id handled by a branch above never reaches
        // its table entry.
        own->Run(editor);
    }
}

// The id is a copy that lives as long as the task. The window is only referenced and must outlast
// the message shown over it.
Task<void> MainCommands::Help(std::string id, UiWindow& over) {
    if (id == "notices") {
        Task<void> notices = NoticesWindow::Open(*host_.Builder, over);
        co_await std::move(notices);
    } else if (host_.DiagnosticsSetup) {
        Diagnostics::Setup setup = host_.DiagnosticsSetup();
        Task<void> shown = DiagnosticsMessage::Show(*host_.Builder, over, std::move(setup));
        co_await std::move(shown);
    }
}

// Performs at most one step per press, so with several things open each Escape ends the one
// CommandAvailability ranks first. Hooks that are not set count as "no". The source argument plays
// no part.
bool MainCommands::Cancel(QWidget* window, const std::string&) {
    const auto asks = [](const std::function<bool()>& hook) { return hook && hook(); };
    const CanvasKeys& canvas = canvasKeys_;
    InterfaceStyles* styles = host_.Builder ? &host_.Builder->Styles() : nullptr;
    QWidget* target = window ? window->window() : nullptr;
    EscapeState state;
    state.Picker = styles && styles->PickerOpen();
    state.Main = target && target == host_.Main;
    state.TextField = target && TextField(*target) != nullptr;
    state.Inline = asks(canvas.Inline);
    state.CreationArmed = asks(canvas.Armed);
    state.Draft = asks(host_.DraftPending);
    state.Ongoing = asks(canvas.Ongoing);
    const EscapeStep step = CommandAvailability::Escape(state);
    switch (step) {
        case EscapeStep::EndPicker:
            // Relies on this step being chosen only when the picker is open, since the styles
            // pointer is null without a builder.
            styles->EndPicker("escape");
            break;
        case EscapeStep::EscapeInline:
            if (canvas.EndInline)
                canvas.EndInline();
            break;
        case EscapeStep::Disarm:
            if (canvas.Disarm)
                canvas.Disarm();
            break;
        case EscapeStep::DiscardDraft:
            if (host_.DiscardDraft)
                host_.DiscardDraft();
            break;
        case EscapeStep::StopAll:
            // Panning and an armed tool are ended together, each by its own hook, so one missing
            // hook does not hold back the other.
            if (canvas.StopPanning)
                canvas.StopPanning();
            if (canvas.Disarm)
                canvas.Disarm();
            break;
        default:
            break;
    }
    // Whether the key was consumed depends on the state as well as the step, and the state is the
    // one read before the step ran.
    return CommandAvailability::EscapeHandled(step, state);
}

}  // namespace daduz
