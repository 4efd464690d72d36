/*
 * Lets pictures and label files be dropped on the main window and connects the image and
 * background tools to the picture flows. Install puts an event filter on the window and registers
 * the two tool actions. The filter tests the dragged file list against the window's present state,
 * then on a drop either opens a label or inserts a picture at the drop point, both through the
 * window's action runner. The flows reach the window through a single adapter object, found again
 * by its object name. Adapter and filter are Qt children of the window, so both hold a plain
 * reference to it.
 */
#include "app/window/ShellPictures.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QObject>

#include "app/canvas/PaperCanvas.h"
#include "app/commands/MainCommands.h"
#include "app/window/PictureFlows.h"
#include "authoring/PictureRules.h"
#include "editor/StageEditor.h"
#include "home/FileDrops.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "templates/SymbolImport.h"
#include "ui/qt/base/QtChildren.h"

namespace daduz {

namespace {

// Lookup key as well as name: Owner finds the existing adapter by it, so it has to match what the
// constructor sets.
constexpr const char* kOwnerName = "editor.pictures.owner";

// The picture flows' view of the main window, a child of it: it goes with the window.
class PictureOwner final : public QObject, public IPictureFlowsOwner {
  public:
    explicit PictureOwner(PraloShell& shell) : QObject(&shell), shell_(shell) { setObjectName(kOwnerName); }

    QtWindow& PictureWindow() override { return shell_; }
    UiBuilder& Builder() override { return shell_.Builder(); }
    StageEditor& Editor() override { return shell_.author(); }
    bool LabelOpen() override { return shell_.DocumentOpen(); }
    GuardedRunner& ActionRunner() override { return shell_.Own().Runner(); }
    UDaduz* StatusMessage() override { return shell_.Parts().Status; }
    std::string StatusError() override { return shell_.ErrorText(); }
    void ClearStatusError() override { shell_.SetErrorText(""); }
    void ShowFailure(const std::exception_ptr& failure) override { shell_.Error(failure); }
    MyColorStore& SavedColors() override { return shell_.MyColors(); }
    void KeepWorkingColor(const std::string& kind, const JsonValue& colour) override {
        shell_.EditWorking().Set(kind, colour);
    }

  private:
    PraloShell& shell_;
};

// The window's drop handling: accepted and dropped on the window itself, so the canvas and
// the panels keep their own pointer handling.
class DropFilter final : public QObject {
  public:
    explicit DropFilter(PraloShell& shell) : QObject(&shell), shell_(shell) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Coordinates below are taken as window coordinates, which holds just for events delivered
        // to the window itself.
        if (watched != &shell_)
            return false;
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                // QDragEnterEvent and QDragMoveEvent both derive from QDropEvent, so one cast
                // serves both cases.
                auto* drag = static_cast<QDropEvent*>(event);
                // A drag enters where it comes from (from a file manager beside the window,
                // over the panels): what is welcome anywhere is taken in, so that its moves
                // come, and each move says whether it may drop there.
                const bool enter = event->type() == QEvent::DragEnter;
                const bool welcome =
                    Welcome(drag->mimeData(), drag->position().toPoint(), enter).has_value();
                drag->setDropAction(welcome ? Qt::CopyAction : Qt::IgnoreAction);
                if (welcome)
                    drag->accept();
                else
                    drag->ignore();
                // Returning true ends the event here, refused drags included; the window's own
                // handlers don't see it.
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                const QPoint at = drop->position().toPoint();
                // Checked afresh without the leniency of the enter event: the position counts now,
                // and the window's state may have changed since the last move.
                const std::optional<std::string> path = Welcome(drop->mimeData(), at);
                if (!path) {
                    drop->ignore();
                    return true;
                }
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                Dropped(*path, at);
                return true;
            }
            default:
                return false;
        }
    }

  private:
    // Maps the point into the scroll area before testing it: with the area at (200, 80) in the
    // window, (250, 100) becomes (50, 20). A missing or hidden area counts as not over the canvas.
    bool OverCanvas(const QPoint& at) const {
        const QWidget* scroll = shell_.Parts().WorkspaceScroll;
        return scroll && scroll->isVisible() && scroll->rect().contains(scroll->mapFrom(&shell_, at));
    }

    // Returns the path of a usable dropped file, or nothing when the drag must be refused. With
    // `anywhere` set, the position test is skipped but the other conditions still apply.
    std::optional<std::string> Welcome(const QMimeData* data, const QPoint& at,
                                       bool anywhere = false) const {
        if (!data || !data->hasFormat(QStringLiteral("text/uri-list")))
            return std::nullopt;
        // Kept in a local because the string_view passed below points into its bytes.
        const QByteArray list = data->data(QStringLiteral("text/uri-list"));
        const FileDrops::Gate gate{shell_.Builder().Context().NativePanelCount(),
                                   shell_.Styles().PickerOpen()};
        PictureRules::DropState state;
        state.Busy = shell_.Own().Runner().Busy();
        state.DocumentOpen = shell_.DocumentOpen();
        state.OverCanvas = anywhere || OverCanvas(at);
        return FileDrops::Usable(
            std::string_view(list.constData(), static_cast<size_t>(list.size())), gate,
            [&state](const std::string& path) {
                // The label test comes first, so a path matching both tests counts as a label, the
                // same order Dropped uses.
                const auto kind = FileDrops::LabelFile(path) ? PictureRules::Dropped::Label
                                  : FileDrops::Picture(path) ? PictureRules::Dropped::Picture
                                                             : PictureRules::Dropped::Other;
                return PictureRules::Accepts(kind, state);
            });
    }

    void Dropped(const std::string& path, const QPoint& at) {
        PraloShell* shell = &shell_;
        if (FileDrops::LabelFile(path)) {
            GuardedRunner::Action open = [shell, path] { return shell->OpenDocument(path); };
            Start(shell_.Own().Runner().Execute(std::move(open)), QtExecutor::Interface());
            return;
        }
        // Stays empty when the canvas control isn't a PaperCanvas; the insert then gets no
        // position.
        std::optional<MmPoint> point;
        if (auto* canvas = dynamic_cast<PaperCanvas*>(shell_.CanvasControl())) {
            // Two conversions: window pixels to canvas pixels, then through the view to
            // millimetres on the label.
            const QPoint local = canvas->mapFrom(&shell_, at);
            const CanvasView::Point mm = canvas->View().ToMM(local.x(), local.y());
            point = MmPoint{mm.X, mm.Y};
        }
        // Read at the drop, not when the runner gets to the action, so the insert is given the
        // editor context the file was dropped on.
        const std::string context = shell_.author().Context();
        // The coroutine reads its captures from the closure, so that object must live until the
        // body has used them. Values are captured because Dropped returns before the insert need
        // be finished.
        GuardedRunner::Action insert = [shell, path, context, point]() -> Task<void> {
            Paths::Selection file = Paths::Selection::Make(path, false);
            Task<void> inserting =
                PictureFlows::InsertImageFile(ShellPictures::Owner(*shell), std::move(file), SymbolImport::FileName(path),
                                            context, point);
            co_await std::move(inserting);
        };
        Start(shell_.Own().Runner().Execute(std::move(insert)), QtExecutor::Interface());
    }

    PraloShell& shell_;
};

}  // namespace

IPictureFlowsOwner& ShellPictures::Owner(PraloShell& shell) {
    // Direct children only, so a like-named object deeper in the window's tree isn't searched for.
    // The constructor parents a new adapter to the window, which later deletes it.
    if (auto* owner = ChildOf<PictureOwner>(shell, kOwnerName, Qt::FindDirectChildrenOnly))
        return *owner;
    return *new PictureOwner(shell);
}

void ShellPictures::Install(PraloShell::Extensions& extensions) {
    extensions.SetupFileDrops = [](PraloShell& shell) {
        shell.setAcceptDrops(true);
        // No delete is needed: the filter's constructor makes the window its parent.
        shell.installEventFilter(new DropFilter(shell));
    };
    extensions.Actions["tool.image"] = [](PraloShell& shell) {
        PraloShell* target = &shell;
        GuardedRunner::Action insert = [target] { return PictureFlows::InsertEditorImage(Owner(*target)); };
        Start(shell.Own().Runner().Execute(std::move(insert)), QtExecutor::Interface());
    };
    extensions.Actions["tool.fill"] = [](PraloShell& shell) {
        Start(PictureFlows::EditDaduzFill(Owner(shell)), QtExecutor::Interface());
    };
}

}  // namespace daduz
