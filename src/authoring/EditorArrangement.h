#pragma once

#include <vector>

#include "core/json/Json.h"

namespace daduz {

// The side panels' widths: the ordinary ones and those of a compact window.
struct PanelWidths {
    double Left = 270;
    double Right = 370;
    double CompactLeft = 220;
    double CompactRight = 280;
    bool operator==(const PanelWidths&) const = default;
};

// What the editor screen's arrangement keeps between passes.
struct ArrangeState {
    int DockMode = 2;        // side panels that may be docked: 0, 1 or 2
    bool DockReset = true;   // the next pass decides the mode from the size alone
    bool LeftDockedFirst = false;
    int OpenDrawer = -1;     // -1 none, 0 left, 1 right
    bool LeftVisible = true;
    bool RightVisible = true;
    PanelWidths Widths;
};

// Where one side panel goes.
struct PanelPlace {
    bool Docked = false;
    bool Drawer = false;
    bool Visible = false;
    double Column = 0;       // the panel column's width
    double Divider = 0;      // the divider column's width
    double DrawerWidth = 0;  // the drawer's own width over the canvas
    double ReturnHeight = 32;
    bool operator==(const PanelPlace&) const = default;
};

struct Arrangement {
    int DockMode = 2;
    int OpenDrawer = -1;
    double ToolColumn = 48;
    double ToolSpacing = 4;
    PanelPlace Left;
    PanelPlace Right;
};

struct ToolbarFit {
    std::vector<bool> Shown;  // per child of the tool group, overflow button left out
    bool Overflow = false;    // the "Ещё" button shows
    double ButtonSize = 32;
    double Spacing = 4;
};

// The arithmetic of the editor screen's adaptive arrangement: docking, drawers, the tool
// column, the toolbar's overflow and the clamps of the stored panel widths. Sizes are
// logical pixels.
class EditorArrangement {
  public:
    static constexpr double kMinCanvas = 360;
    static constexpr double kDrawerMax = 320;

    struct Window {
        double Width = 0;
        double Height = 0;
        bool Compact = false;
        bool LargeHits = false;
        bool Captions = false;
    };

    // One pass: updates the state's mode, reset flag and drawer, and says where things go.
    static Arrangement Arrange(ArrangeState& state, const Window& window);
    static double ToolColumnWidth(bool captions, bool largeHits, bool compact);
    static double DrawerWidth(double windowWidth);

    // A resize handle dragged to `width`: stored within the side's range.
    static void Wanted(PanelWidths& widths, bool left, double width, bool compact);
    // The compact widths from the loaded layout (none: the defaults).
    static void CompactFromLayout(PanelWidths& widths, const JsonValue* layout);
    // Any number, NaN and infinities included, into [low, high]; not finite gives `low`.
    static double Clamp(double value, double low, double high);

    // A toggle of one side. True: arrange the screen; false: only the columns change.
    static void Toggle(ArrangeState& state, bool left, bool ready);

    // The toolbar: `buttons[i]` says whether child i of the tool group is a button (else a
    // separator). `settingsWidth` and `switchWidth` are below 0 before they were measured.
    static ToolbarFit FitToolbar(const std::vector<bool>& buttons, const Window& window,
                                 double settingsWidth, bool switchVisible, double switchWidth);
    // The overflow panel's width and maximum height.
    static double OverflowWidth(double windowWidth);
    static double OverflowMaxHeight(double windowHeight);
};

}  // namespace daduz
