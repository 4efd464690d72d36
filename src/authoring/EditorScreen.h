#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

// How a toolbar button runs its action.
enum class ToolbarRun { Execute, Run, Direct, Command };

// One button of the editor toolbar, in toolbar order.
struct ToolbarButton {
    std::string Key;  // id "editor.toolbar." + Key
    std::string Caption;
    std::string Icon;
    ToolbarRun How = ToolbarRun::Direct;
    bool Document = false;  // acts on the open document
};

// One child of the toolbar's tool group: a button, or a separator (Key empty) whose id is
// "editor.toolbar.separator" + the number of children before it.
struct ToolbarItem {
    std::optional<ToolbarButton> Button;
    std::string Id;
};

// What the status line shows for an error text.
struct StatusLineState {
    bool ErrorVisible = false;
    bool WarningIconVisible = false;
    bool StatusVisible = true;
    bool operator==(const StatusLineState&) const = default;
};

// What the buttons of the tool column follow: the open label and its selection.
struct CommandButtonFacts {
    bool DocumentOpen = false;
    int Participants = 0;   // alignment units of the selection (a group counts once)
    bool HasUnion = false;  // the selection's visible bounds exist
    // The canvas's armed creation kind ("" when none) and the rotate tool.
    std::string Armed;
    bool Rotating = false;
};

// What one button shows after a refresh.
struct ButtonLook {
    bool Enabled = false;
    bool Selected = false;
    bool operator==(const ButtonLook&) const = default;
};

// The editor screen's decisions that need no display.
class EditorScreen {
  public:
    static constexpr const char* kTitle = "Daduz Dorvane";
    static constexpr const char* kNoDocumentStatus = "Нет открытого документа";
    static constexpr const char* kMainColumns = "270,1,*,1,370";
    static constexpr const char* kCentreColumns = "*,48";
    static constexpr const char* kTabColumns = "*,3,16";
    static constexpr int kWheelStep = 40;
    static constexpr const char* kUnbuiltSuffix = " — В разработке";
    static constexpr const char* kCollapseAll = "Свернуть всё";
    static constexpr const char* kExpandAll = "Раскрыть всё";

    // The tool group in order: 16 buttons and four separators ("editor.toolbar.separator4",
    // 9, 13 and 17); the settings button stands apart at the right end.
    static const std::vector<ToolbarItem>& ToolGroup();
    static const ToolbarButton& SettingsButton();
    // Built with the toolbar but placed in none of its groups: the theme is switched
    // through the commands "theme" and "theme-previous".
    static const ToolbarButton& ThemeButton();
    // The toolbar ids, "editor.toolbar." + key.
    static std::string ToolbarId(std::string_view key);

    // The error text decides: shown with the warning icon when not empty, the status text
    // shown exactly when it is not.
    static StatusLineState StatusLine(std::string_view errorText);
    // The title row's caption: the window's title, or "Daduz Dorvane" without one.
    static std::string TitleCaption(std::string_view windowTitle);

    // Which sections of the inspector registry a folding button owns: the left one keys
    // starting with "left", the right one keys starting neither with "left" nor "nested.".
    static bool LeftSection(std::string_view key);
    static bool RightSection(std::string_view key);
    // Folding: when any owned section is open all close, else all open. The new open state
    // of every owned section; `open` maps each section key to whether it is open.
    static std::map<std::string, bool> Fold(const std::map<std::string, bool>& open, bool left);
    // "Свернуть всё" while any inspector section is open, else "Раскрыть всё".
    static std::string ExpandLabel(const std::map<std::string, bool>& open);

    // The tool column's wheel: the new vertical offset for a wheel delta in steps, 40 pixels
    // a step, within 0 .. extent − viewport; none when the column fits (nothing happens).
    static std::optional<double> WheelOffset(double offset, double wheelDelta, double extent,
                                             double viewport);

    // The window's first size without a saved geometry: the primary screen's working area as
    // it stands (toolkit sizes are already logical, so nothing divides by the scaling again);
    // none unless both sides are above 0.
    struct Size {
        int Width = 0;
        int Height = 0;
        bool operator==(const Size&) const = default;
    };
    static std::optional<Size> InitialSize(int workingWidth, int workingHeight);

    // Tool buttons: "iconToggle" for "select" and "rotate", "icon" for the others; a tool
    // without an action is disabled with the tooltip caption + " — В разработке".
    static std::string ToolFamily(std::string_view key);
    static std::string UnbuiltTip(std::string_view caption);

    // The tool the column marks: the armed creation kind, else "rotate" while the rotate
    // tool is on, else "select".
    static std::string ActiveTool(std::string_view armed, bool rotating);
    // A button of the command registry by its key; none for the panel toggles ("panel."),
    // which follow the panels instead. Nothing works without an open label; the distributing
    // buttons need three units, the other alignments the selection's bounds, and the tool
    // that is active is marked.
    static std::optional<ButtonLook> CommandButton(std::string_view key,
                                                   const CommandButtonFacts& facts);
};

}  // namespace daduz
