#pragma once

#include <exception>
#include <functional>
#include <string>

#include "app/authoring/GuideDialog.h"
#include "core/base/Task.h"

class QMenu;
class QPoint;
class QWidget;

namespace daduz {

class MyColorStore;
class QtWindow;
class StageEditor;
class UiBuilder;
class UiContext;

// What the guide flows ask of the main window they work in.
class IGuideFlowsOwner {
  public:
    virtual ~IGuideFlowsOwner() = default;
    // The window the menus and dialogs open over; what a flow left running does once it is
    // gone is nothing.
    virtual QtWindow& GuideWindow() = 0;
    virtual UiBuilder& Builder() = 0;
    virtual UiContext& Context() = 0;
    virtual StageEditor& Editor() = 0;
    virtual bool LabelOpen() = 0;
    // True while the tab and the version of its label stay the ones of the call.
    virtual std::function<bool()> WhileUnchanged() = 0;
    // The canvas and the toolbar; null before they are built.
    virtual QWidget* CanvasWidget() = 0;
    virtual QWidget* ToolbarWidget() = 0;
    // The display unit setting ("mm" when unset).
    virtual std::string GuideUnits() = 0;
    virtual bool SmartGuides() = 0;
    // Turns the smart guides over in the canvas options; SaveSettings keeps it.
    virtual void ToggleSmartGuides() = 0;
    virtual void SaveSettings() = 0;
    virtual MyColorStore& SavedColors() = 0;
    // A failure shown as the window shows a command's.
    virtual void ShowFailure(const std::exception_ptr& failure) = 0;
};

// The main window's guides: the toolbar's guide menu, the menu bar's guide commands, the
// menu of a guide on the canvas and the guide dialogs. Each dialog's result is one edit,
// made only when the label is still the one (and as it was) when the dialog opened.
class GuideFlows {
  public:
    // One guide action: "new", "edit", "layout", "visible", "locked", "delete", "clear",
    // "smart", "color", "grid-step"; nothing without an open label or for another id.
    static Task<void> Execute(IGuideFlowsOwner& shell, std::string action);
    // Adds a guide, or edits the canvas's selected guide (nothing while guides are locked).
    static Task<void> GuideDialog(IGuideFlowsOwner& shell, bool edit);
    static Task<void> LayoutDialog(IGuideFlowsOwner& shell);

    // The guide menu under the toolbar button; null without a label or the button.
    static QMenu* OpenMenu(IGuideFlowsOwner& shell);
    // The menu of the guide at a canvas point (which it selects); null when no guide is
    // there, so the object menu opens instead.
    static QMenu* OpenGuideMenu(IGuideFlowsOwner& shell, double x, double y);
    // Whether the canvas has a selected guide.
    static bool GuideSelected(IGuideFlowsOwner& shell);

    // The colour popup over the window, with the saved colours.
    static GuideColorEditor Colors(IGuideFlowsOwner& shell);
};

}  // namespace daduz
