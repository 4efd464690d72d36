/*
 * Decides from a command's id and a snapshot of the program's state whether the command may run,
 * and which step Escape takes. Can is the main entry: it first applies refusals that hold for the
 * whole window, then settles ids with rules of their own, and last asks the group tests for menu
 * rows, complete commands, object commands and the rest. The first matching rule wins, so the
 * order of the tests is part of the behaviour. Escape picks a step in the same way, and
 * EscapeHandled then tells whether that step uses up the key.
 */
#include "authoring/CommandAvailability.h"

#include <algorithm>

namespace daduz {

namespace {

using Ids = std::initializer_list<std::string_view>;

bool In(std::string_view id, Ids ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool Starts(std::string_view id, std::string_view prefix) {
    return id.substr(0, prefix.size()) == prefix;
}

bool Ends(std::string_view id, std::string_view suffix) {
    // The length is checked first because the subtraction would wrap for a shorter id and substr
    // would throw.
    return id.size() >= suffix.size() && id.substr(id.size() - suffix.size()) == suffix;
}

// The windows whose placement is remembered: they may be minimised and made full screen.
const Ids kPlacedWindows = {"home",    "editor", "symbols",       "templates",
                                "data",    "data-columns", "imported-data", "sheets",
                                "shortcuts", "notices", "data-shop-fields"};

// The sheet grid takes these while it holds the focus.
bool GridId(std::string_view id) {
    return Starts(id, "grid.") || In(id, {"all", "cut", "copy", "undo", "redo", "paste",
                                          "delete", "delete-key", "sheet.resetSelection"});
}

bool ObjectCan(const AppCommand& command, const CommandState& s, bool keyboard) {
    const std::string_view id = command.Id;
    if (!s.Window.Main || !s.DocumentOpen || s.Busy)
        return false;
    // A command marked Plain runs from the keyboard only while the canvas or the layers panel has
    // the focus; asked for in another way it skips this test.
    if (keyboard && command.Plain && !s.ObjectContext)
        return false;
    if (Starts(id, "tool."))
        return true;
    // At least three participants are needed; a group counts as one of them.
    if (Starts(id, "distribute."))
        return s.Participants > 2;
    if (Starts(id, "align"))
        return s.HasUnion;
    if (Starts(id, "nudge."))
        return s.HasEligible;
    if (id == "pan")
        return true;
    if (id == "paste")
        return s.ClipboardObjects;
    if (id == "copy")
        return s.Selected > 0;
    if (In(id, {"cut", "delete", "delete-key"})) {
        // An unlocked selected guide is enough, even when no element is selected or a selected one
        // is locked. With guides locked, the elements decide.
        if (s.GuideSelected && !s.GuidesLocked)
            return true;
        return s.Selected > 0 && !s.SelectedLocked;
    }
    // The editor is asked last, so the rules above override its answer. An empty answer means the
    // id is not its own and leads to the refusal below.
    if (s.EditorCan)
        if (const std::optional<bool> own = s.EditorCan(id))
            return *own;
    return false;
}

bool OtherCan(std::string_view id, const CommandState& s) {
    if (!s.Window.EditorSide() || s.Busy)
        return false;
    if (In(id, {"new", "home", "open", "about", "wizard", "notices", "density", "shortcuts",
                "new-manual", "choose-format"}))
        return true;
    // The home window also passes the test at the top, so the main window is asked for again here.
    if (In(id, {"fit", "save", "actual", "export", "saveas", "preview", "symbols", "zoom-in",
                "zoom-out"}))
        return s.Window.Main && s.DocumentOpen;
    return false;
}

}  // namespace

bool CommandAvailability::ApplicationCommand(std::string_view id) {
    return In(id, {"new", "home", "open", "about", "theme", "theme-previous", "wizard", "notices",
                   "shortcuts", "preferences", "diagnostics", "introduction"});
}

bool CommandAvailability::ApplicationCommandWindow(const CommandWindow& window) {
    return window.Main || In(window.Id, {"data", "home", "sheets", "notices", "printers",
                                         "settings", "shortcuts", "honest-codes", "integrations"});
}

bool CommandAvailability::MenuRow(std::string_view id) {
    // MenuCan goes through the same ids; a row added here alone would get false from it.
    return Starts(id, "object.") || Starts(id, "guide.") || id == "image-import" ||
           In(id, {"theme.light", "theme.dark", "window.zoom", "window.front"});
}

bool CommandAvailability::MenuCan(std::string_view id, const CommandState& s) {
    if (Starts(id, "object.") || id == "image-import")
        return s.Window.Main && s.DocumentOpen && !s.TextField;
    if (Starts(id, "guide.")) {
        if (!s.Window.Main || !s.DocumentOpen)
            return false;
        // Told apart by suffix: an id ending in "delete" needs a selected guide, one ending in
        // "clear" needs some guide to exist, and both need the guides unlocked. Other guide rows
        // need only an open label.
        if (Ends(id, "delete"))
            return s.GuideSelected && !s.GuidesLocked;
        if (Ends(id, "clear"))
            return s.HasGuides && !s.GuidesLocked;
        return true;
    }
    return In(id, {"theme.light", "theme.dark", "window.zoom", "window.front"});
}

bool CommandAvailability::MenuHidden(std::string_view id) {
    return In(id, {"printAll", "preview", "test-print"});
}

bool CommandAvailability::CompleteCan(std::string_view id, const CommandState& s) {
    const CommandWindow& w = s.Window;
    // Comes before the window tests, so that the focused grid gets ids such as copy and undo,
    // which otherwise go to the label's objects.
    if (w.Main && s.SheetGridFocus && !s.TextField && GridId(id))
        return true;
    if (id == "minimize" || id == "fullscreen")
        return true;
    // Only a yes is final for the templates window; after a no the tests further down still apply.
    if (w.Template && w.OwnCan && w.OwnCan(id))
        return true;
    // For the sheet window its own answer is final either way, and without an OwnCan function
    // everything left is refused.
    if (w.Sheet && !w.Template)
        return w.OwnCan && w.OwnCan(id);
    if (!w.EditorSide())
        return false;
    if (In(id, {"printers", "integrations", "honest-codes", "support-report", "feedback", "data",
                "quit", "toolbar", "templates", "panel.left", "panel.right", "diagnostics",
                "preferences", "introduction", "language-next", "language-previous"}))
        return true;
    if (In(id, {"grid", "units", "print", "badges", "guides", "rulers", "sheets", "history",
                "express", "test-print", "template-save", "tab-duplicate", "barcode-export",
                "barcode-sequence"}))
        return s.DocumentOpen;
    return false;
}

const std::vector<std::string_view>& CommandAvailability::Pending() {
    // The list prints and the sheet layouts window.
    static const std::vector<std::string_view> ids = {
        "printAll",      "exportAll",     "template.new"};
    // The list is built once and lives as long as the program, so the returned reference stays
    // valid.
    return ids;
}

bool CommandAvailability::IsPending(std::string_view id) {
    const std::vector<std::string_view>& ids = Pending();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool CommandAvailability::Can(const AppCommand& command, const CommandState& s, bool keyboard) {
    const std::string_view id = command.Id;
    const CommandWindow& w = s.Window;
    if (!w.Visible || w.ModalBlocked)
        return false;
    if (s.NativeDialog || s.Picker)
        return false;
    if (s.TextField && s.Composition)
        return false;
    if (w.Blocks && w.Blocks(id))
        return false;
    // Stands before every rule that can grant a command, so a pending id stays unavailable in all
    // windows.
    if (IsPending(id))
        return false;
    if (id == "theme" || id == "theme-previous")
        return true;
    // This window is not among the placed ones, so the general rule for these two ids further down
    // would refuse it. Here it is granted even while Busy.
    if (w.Id == "document-templates" && (id == "minimize" || id == "fullscreen"))
        return true;
    // Busy holds back only the main and home windows; others may close at any time.
    if (id == "close")
        return !w.EditorSide() || !s.Busy;
    // Home may quit even while Busy, which is why it is answered before the Busy test of the next
    // rule.
    if ((id == "quit" || id == "quit-keep") && w.Id == "home" && !w.Main)
        return true;
    if (id == "quit" || id == "quit-keep") {
        if (s.Busy)
            return false;
        return w.Main || In(w.Id, {"data", "sheets", "notices", "symbols", "printers", "settings",
                                   "print-screen",
                                   "shortcuts", "honest-codes", "integrations",
                                   "document-templates"});
    }
    // The answer is final for both ids, so Can never passes them on to CompleteCan.
    if (id == "minimize" || id == "fullscreen")
        return !s.Busy && In(w.Id, kPlacedWindows);
    if (id == "find")
        return In(w.Id, {"data", "notices", "symbols", "shortcuts", "templates",
                         "document-templates"});
    // A failed test here refuses nothing: the id goes on to the rules below.
    if (!s.Busy && ApplicationCommandWindow(w) && ApplicationCommand(id))
        return true;
    // With the focus in a text field, the editing ids belong to that field, whatever the selection
    // on the canvas. Other object commands are refused, except delete-key when it does not come
    // from the keyboard. The block must precede ObjectCan, which would judge copy or delete by the
    // selected elements.
    if (command.Object && s.TextField) {
        if (In(id, {"undo", "redo", "copy", "cut", "paste", "all"}))
            return true;
        return !keyboard && id == "delete-key";
    }
    // A refused menu row is not final either; a later group may still grant the id.
    if (MenuRow(id) && MenuCan(id, s))
        return true;
    if (CompleteCan(id, s))
        return true;
    if (command.Object)
        return ObjectCan(command, s, keyboard);
    return OtherCan(id, s);
}

bool CommandAvailability::OutputCommand(std::string_view id) {
    return In(id, {"print", "export", "preview", "test-print", "template-save", "barcode-export",
                   "barcode-sequence"});
}

bool CommandAvailability::SettlesDraft(const AppCommand& command, bool mainWindow) {
    const std::string_view id = command.Id;
    // Menu rows and output commands are ruled out first, so they skip the question even when they
    // are marked as object commands.
    if (!mainWindow || MenuRow(id) || OutputCommand(id))
        return false;
    return command.Object ||
           In(id, {"new", "open", "home", "symbols", "new-manual", "choose-format"});
}

EscapeStep CommandAvailability::Escape(const EscapeState& s) {
    if (s.Picker)
        return EscapeStep::EndPicker;
    if (!s.Main)
        return s.Sheet ? EscapeStep::SheetWindow : EscapeStep::NotHandled;
    // While a text field has the focus, print mode is not left and the later steps are tried: with
    // Inline also set, the key ends the inline editing and print mode stays on.
    if (s.PrintMode && !s.TextField)
        return EscapeStep::LeavePrintMode;
    if (s.Inline)
        return EscapeStep::EscapeInline;
    if (s.CreationArmed)
        return EscapeStep::Disarm;
    if (s.Draft)
        return EscapeStep::DiscardDraft;
    // The fallback when nothing else applies, so it is also returned when there is nothing to
    // stop; EscapeHandled sorts that out through Ongoing.
    return EscapeStep::StopAll;
}

bool CommandAvailability::EscapeHandled(EscapeStep step, const EscapeState& s) {
    switch (step) {
        case EscapeStep::NotHandled:
        case EscapeStep::SheetWindow:  // the sheet window answers for itself
            return false;
        case EscapeStep::StopAll:
            return s.Ongoing;
        // The remaining steps were chosen because the thing they end was present, so they take the
        // key.
        default:
            return true;
    }
}

}  // namespace daduz
