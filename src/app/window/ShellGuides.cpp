/*
 * Fills the shell's guide extension slots with functions that pass the window's guide action,
 * commands and canvas clicks on to GuideFlows. Every slot goes through Owner, which finds or makes
 * one adapter per window, so the flows see the shell just through IGuideFlowsOwner. SetupGuides
 * puts an event filter on the canvas, and that filter decides whether a mouse context click
 * belongs to a guide or goes on to the next handler.
 */
#include "app/window/ShellGuides.h"

#include <QContextMenuEvent>
#include <QObject>

#include "app/window/GuideFlows.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/base/QtChildren.h"

namespace daduz {

namespace {

// Doubles as the object name that Owner searches by; an adapter without it would not be found and
// a second one would be made.
constexpr const char* kOwnerName = "editor.guides";

// The guide flows' view of the main window, a child of it: it goes with the window.
class GuideOwner final : public QObject, public IGuideFlowsOwner {
  public:
    explicit GuideOwner(PraloShell& shell) : QObject(&shell), shell_(shell) { setObjectName(kOwnerName); }

    QtWindow& GuideWindow() override { return shell_; }
    UiBuilder& Builder() override { return shell_.Builder(); }
    UiContext& Context() override { return shell_.Context(); }
    StageEditor& Editor() override { return shell_.author(); }
    bool LabelOpen() override { return shell_.DocumentOpen(); }
    std::function<bool()> WhileUnchanged() override { return shell_.WhileUnchanged(); }
    QWidget* CanvasWidget() override { return shell_.CanvasControl(); }
    QWidget* ToolbarWidget() override { return shell_.Parts().Toolbar; }
    // An empty setting counts as millimetres, so the flows get a unit name even before one was
    // chosen.
    std::string GuideUnits() override {
        return shell_.Settings().units.empty() ? "mm" : shell_.Settings().units;
    }
    bool SmartGuides() override { return shell_.Canvas().Smart; }
    void ToggleSmartGuides() override {
        shell_.SetCanvasOption([](CanvasOptions& options) { options.Smart = !options.Smart; });
    }
    void SaveSettings() override { shell_.SettingsSave(); }
    MyColorStore& SavedColors() override { return shell_.MyColors(); }
    void ShowFailure(const std::exception_ptr& failure) override { shell_.Error(failure); }

  private:
    PraloShell& shell_;
};

// Parented to the canvas it watches, so the filter is deleted together with it.
class GuideWatch final : public QObject {
  public:
    GuideWatch(IGuideFlowsOwner& shell, QObject* parent) : QObject(parent), shell_(shell) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ContextMenu)
            return false;
        auto* menu = static_cast<QContextMenuEvent*>(event);
        // A menu asked for from the keyboard names no clicked point, so it passes on instead of
        // being matched against a guide.
        if (menu->reason() != QContextMenuEvent::Mouse)
            return false;
        // No guide there: the object menu's turn.
        return GuideFlows::OpenGuideMenu(shell_, menu->pos().x(), menu->pos().y()) != nullptr;
    }

  private:
    IGuideFlowsOwner& shell_;
};

}  // namespace

IGuideFlowsOwner& ShellGuides::Owner(PraloShell& shell) {
    if (auto* owner = ChildOf<GuideOwner>(shell, kOwnerName, Qt::FindDirectChildrenOnly))
        return *owner;
    // Not a leak: the constructor parents the adapter to the shell and names it, so the next call
    // finds this one by the lookup above.
    return *new GuideOwner(shell);
}

void ShellGuides::Install(PraloShell::Extensions& extensions) {
    extensions.Actions["guides"] = [](PraloShell& shell) { GuideFlows::OpenMenu(Owner(shell)); };
    extensions.GuideAction = [](PraloShell& shell, std::string action) {
        return GuideFlows::Execute(Owner(shell), std::move(action));
    };
    extensions.GuideSelected = [](PraloShell& shell) { return GuideFlows::GuideSelected(Owner(shell)); };
    // Without a canvas no watch is made, so this step has to run after the canvas exists.
    extensions.SetupGuides = [](PraloShell& shell) {
        // Installed after the object menu's watch, so it sees a secondary click first.
        if (QWidget* canvas = shell.CanvasControl())
            canvas->installEventFilter(new GuideWatch(Owner(shell), canvas));
    };
}

}  // namespace daduz
