/*
 * Routes the window's tools, clipboard commands, object insertion and canvas context menu to
 * ObjectFlows. Owner finds or makes one adapter per window, through which the flows reach the
 * editor, the commands and the picture flows. A canvas event filter first settles the selection
 * and then opens the object menu on it. Install also adds the preparing of samples to the end of
 * the shell's warm-up step.
 */
#include "app/window/ShellObjects.h"

#include <QContextMenuEvent>
#include <QObject>

#include "app/canvas/PaperCanvas.h"
#include "app/window/ObjectFlows.h"
#include "app/window/ShellPictures.h"
#include "editor/StageEditor.h"
#include "ui/qt/base/QtChildren.h"

namespace daduz {

namespace {

// Owner searches by this name, so the constructor has to set it for the adapter to be found again.
constexpr const char* kOwnerName = "editor.objects.owner";

// The object flows' view of the main window, a child of it: it goes with the window.
class ObjectOwner final : public QObject, public IObjectFlowsOwner {
  public:
    explicit ObjectOwner(PraloShell& shell) : QObject(&shell), shell_(shell) { setObjectName(kOwnerName); }

    QtWindow& ObjectWindow() override { return shell_; }
    UiBuilder& Builder() override { return shell_.Builder(); }
    UiContext& Context() override { return shell_.Context(); }
    StageEditor& Editor() override { return shell_.author(); }
    bool LabelOpen() override { return shell_.DocumentOpen(); }
    std::function<bool()> WhileUnchanged() override { return shell_.WhileUnchanged(); }
    QWidget* CanvasWidget() override { return shell_.CanvasControl(); }
    AppCommands& CommandRouter() override { return shell_.Commands(); }
    void RunShown(const std::function<void()>& action) override { shell_.Run(action); }
    void RunToolAction(const std::string& key, const std::string& caption) override {
        shell_.RunAction(key, caption);
    }
    void UnbindField(const std::string& elementId, const std::string& fieldId) override {
        // The slot is read at the moment of the call, so it does not matter whether it was filled
        // before or after this adapter was made; while it is empty the request does nothing.
        if (const auto& remove = PraloShell::Extend().RemoveField)
            remove(shell_, elementId, fieldId);
    }
    PasteSeries& PasteCounts() override { return shell_.Pastes(); }
    IPictureFlowsOwner& Pictures() override { return ShellPictures::Owner(shell_); }
    void ShowFailure(const std::exception_ptr& failure) override { shell_.Error(failure); }

  private:
    PraloShell& shell_;
};

// A child of the canvas it filters, so the two are deleted together.
class CanvasWatch final : public QObject {
  public:
    CanvasWatch(PraloShell& shell, QObject* parent) : QObject(parent), shell_(shell) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ContextMenu)
            return false;
        auto* menu = static_cast<QContextMenuEvent*>(event);
        // A secondary click on an element that is not selected selects it alone first.
        if (auto* canvas = dynamic_cast<PaperCanvas*>(shell_.CanvasControl());
            canvas && menu->reason() == QContextMenuEvent::Mouse && shell_.DocumentOpen()) {
            const std::optional<std::string> hit =
                canvas->Gesture().HitElementAt(menu->pos().x(), menu->pos().y());
            StageEditor& editor = shell_.author();
            // With A and B selected, a click on A keeps both so the menu acts on the pair, while a
            // click on C leaves C alone selected. A click on empty paper changes nothing.
            if (hit && !editor.SelectedIds().count(*hit))
                editor.Select(*hit);
        }
        // Hit testing above uses the position within the canvas, the menu the position on the
        // screen. The result decides whether the event stops here or goes on to the canvas.
        return ObjectFlows::OpenObjectMenu(ShellObjects::Owner(shell_), menu->globalPos());
    }

  private:
    PraloShell& shell_;
};

}  // namespace

IObjectFlowsOwner& ShellObjects::Owner(PraloShell& shell) {
    if (auto* owner = ChildOf<ObjectOwner>(shell, kOwnerName, Qt::FindDirectChildrenOnly))
        return *owner;
    // The shell becomes the parent and deletes the adapter, so callers get a reference and must
    // not delete it.
    return *new ObjectOwner(shell);
}

void ShellObjects::Install(PraloShell::Extensions& extensions) {
    extensions.Actions["tool.barcode"] = [](PraloShell& shell) {
        ObjectFlows::Launch(Owner(shell), ObjectFlows::AddBarcode(Owner(shell)));
    };
    extensions.RunTool = [](PraloShell& shell, std::string tool) {
        return ObjectFlows::Tool(Owner(shell), std::move(tool));
    };
    extensions.ClipboardObjects = [](PraloShell& shell, std::string id) {
        return ObjectFlows::Clipboard(Owner(shell), std::move(id));
    };
    extensions.InsertObject = [](PraloShell& shell, std::string kind) {
        return ObjectFlows::InsertObject(Owner(shell), std::move(kind));
    };
    extensions.SetupObjectMenu = [](PraloShell& shell) {
        if (QWidget* canvas = shell.CanvasControl())
            canvas->installEventFilter(new CanvasWatch(shell, canvas));
    };
    static const PraloShell::Extensions* installed = nullptr;
    // A second Install on the same set just assigns the slots above again and stops here; without
    // this the warm-up step would be wrapped twice and the samples prepared twice.
    if (installed == &extensions)
        return;
    installed = &extensions;
    // Copied by value before the slot is replaced, so the wrapper runs the earlier warm-ups first
    // and does not call itself.
    PraloShell::Extensions::Step before = extensions.WarmUps;
    extensions.WarmUps = [before](PraloShell& shell) {
        if (before)
            before(shell);
        ObjectFlows::MakeSamplesAhead(Owner(shell));
    };
}

}  // namespace daduz
