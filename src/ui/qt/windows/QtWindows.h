#pragma once

#include <string>
#include <vector>

class QWidget;

namespace daduz {

class WindowSet;

class DensityManager;
class InterfaceStyles;
class QtWindow;
class UiBuilder;
class WindowGeometryStore;
class WindowTooltips;

// Registers the program's windows: one call gives a window its id and place in the
// builder context's windows and the registry, and attaches what every window of ours has:
// the work-area limit, tooltips only while it is active, the element picker's ends, keys
// and pointer routing, the theme variant and a repaint of its elements on a theme switch,
// density handling, saved geometry, and the block of its input while a window presented
// over it is open (the blocker is raised instead). Interface thread only.
class QtWindows {
  public:
    struct Services {
        UiBuilder& Builder;
        DensityManager* Density = nullptr;
        WindowGeometryStore* Geometry = nullptr;
        WindowTooltips* Tooltips = nullptr;
    };
    explicit QtWindows(Services services);
    QtWindows(const QtWindows&) = delete;
    QtWindows& operator=(const QtWindows&) = delete;

    // Refused with std::logic_error "Это окно уже открыто." (the open one activated) while
    // a visible window has the id; nothing is attached then.
    void Window(QtWindow& window, std::string id, bool titleBar = false);
    // The hooks alone, for a window the builder context registered already (the dialogs
    // the catalogue makes).
    void Attach(QtWindow& window, const std::string& id);

    // Keeps a window that is not resized by hand within the working area's height: when it
    // opens, when it moves and when screens come or go, until it closes.
    static void AttachWorkArea(QtWindow& window);
    // The ids of the window's elements whose look follows its activation (rows, tabs,
    // toggles, service buttons, sheet grids).
    static std::vector<std::string> ActivationIds(const InterfaceStyles& styles,
                                                  const std::string& windowId);

    // "Dark" for the theme "Dark", else "Light" ("Gray" is light): the variant a window
    // of the theme is drawn in.
    static const char* Variant(const std::string& theme);

  private:
    Services services_;
};

}  // namespace daduz
