#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/model/commands/AppCommand.h"

namespace daduz {

// The window a command is asked for, as the availability test sees it.
struct CommandWindow {
    bool Visible = true;
    // A modal window it owns is showing (down the ownership tree).
    bool ModalBlocked = false;
    // The main window itself (its window id is "editor").
    bool Main = false;
    // The id the window was registered with ("home", "data", "notices"); empty when none.
    std::string Id;
    bool Sheet = false;     // the sheet window
    bool Template = false;  // the sheet templates window
    // What the sheet or templates window itself says of the id.
    std::function<bool(std::string_view)> OwnCan;
    // The window blocks this id while one of its own dialogs is up.
    std::function<bool(std::string_view)> Blocks;

    bool EditorSide() const { return Main || Id == "home"; }
};

// What the main window knows at the moment of the question; nothing here is changed by it.
struct CommandState {
    CommandWindow Window;
    bool NativeDialog = false;   // a system file panel is showing
    bool Picker = false;         // the appearance element picker runs
    bool Composition = false;    // the focused own field holds an input-method composition
    bool Busy = false;
    bool DocumentOpen = false;
    bool PrintMode = false;
    bool TextField = false;      // a text field of the target window holds the focus
    bool ObjectContext = false;  // the focus lies on the canvas or the layers panel
    bool SheetGridFocus = false;
    int Participants = 0;        // alignment participants (a group counts once)
    bool HasUnion = false;       // the selection's shown union exists
    bool HasEligible = false;    // some selected element may be edited
    bool ClipboardObjects = false;
    int Selected = 0;
    bool SelectedLocked = false;  // some selected element is locked
    bool GuideSelected = false;
    bool GuidesLocked = false;
    bool HasGuides = false;
    // The editor command's own test (none when the id is not an editor command).
    std::function<std::optional<bool>(std::string_view)> EditorCan;
};

// What Escape ends, first that applies.
enum class EscapeStep {
    EndPicker,       // the element picker ends with "escape"
    SheetWindow,     // the sheet window's own cancel answers
    NotHandled,      // another window: the key goes on
    LeavePrintMode,
    EscapeInline,    // inline text editing is cancelled, the canvas takes the focus
    Disarm,          // the armed creation tool is put down
    DiscardDraft,    // the inspector is refilled from the selection
    StopAll,         // panning, guide selection and creation end
};

struct EscapeState {
    bool Picker = false;
    bool Main = false;
    bool Sheet = false;
    bool PrintMode = false;
    bool TextField = false;
    bool Inline = false;
    bool CreationArmed = false;
    bool Draft = false;
    // A pointer gesture runs on the canvas, a guide is selected or the rotate tool is on.
    bool Ongoing = false;
};

// When a command of the main window's table may run, and what Escape does: the rules of the
// availability test over an abstract state, so every window and the tests ask the same.
class CommandAvailability {
  public:
    static bool Can(const AppCommand& command, const CommandState& state, bool keyboard);

    // The commands other program windows may run, and the windows that may run them.
    static bool ApplicationCommand(std::string_view id);
    static bool ApplicationCommandWindow(const CommandWindow& window);
    // The rows that exist only for menus.
    static bool MenuRow(std::string_view id);
    static bool MenuCan(std::string_view id, const CommandState& state);
    static bool MenuHidden(std::string_view id);
    // The complete commands (printing, panels, sheets, help, the window).
    static bool CompleteCan(std::string_view id, const CommandState& state);
    // Ids whose operation comes with a window this build does not have yet: they answer
    // unavailable everywhere.
    static const std::vector<std::string_view>& Pending();
    static bool IsPending(std::string_view id);

    // The output commands, run as such for the main window ("print", "export", ...).
    static bool OutputCommand(std::string_view id);
    // Whether the run of a command in the main window first settles typed inspector values
    // (the apply-or-discard question; "Отмена" stops the command): the commands on label
    // objects, and those that open another label or a window over the editor. Menu rows,
    // output commands and other windows' commands go on without it; an object command while
    // a text field has the focus is the field's own and never gets here.
    static bool SettlesDraft(const AppCommand& command, bool mainWindow);

    static EscapeStep Escape(const EscapeState& state);
    // Whether the main window takes the key with that step; otherwise it goes on to the
    // focused control. The last step takes it only when it ended something.
    static bool EscapeHandled(EscapeStep step, const EscapeState& state);
};

}  // namespace daduz
