/*
 * Keeps one symbol window per main window and connects it to the tool, the search key and the
 * start-up work. The state is a named child object of the main window, found or created by Of, so
 * it needs no registry of its own. Show raises the visible window or makes a new one, and the
 * window's Gone callback releases it again. The search key takes the opposite path: from a widget
 * to its top-level window, then to the main window whose symbol window that is.
 */
#include "app/window/ShellSymbols.h"

#include <QApplication>
#include <QWidget>

#include "app/commands/ShellCommands.h"
#include "app/symbols/SymbolThumbnails.h"
#include "app/symbols/SymbolWindow.h"
#include "app/window/SymbolInsertion.h"
#include "editor/StageEditor.h"
#include "ui/model/text/UiDispatcher.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/base/QtChildren.h"

namespace daduz {

namespace {

constexpr const char* kStateName = "editor.symbols";

class ShellOrigin final : public ISymbolOrigin {
  public:
    // The shell is held through a QPointer because an origin is handed out by unique_ptr and may
    // outlive the main window.
    explicit ShellOrigin(PraloShell& shell) : shell_(&shell), session_(shell) {}
    bool IsCurrent() const override { return session_.IsCurrent(); }
    void FocusEditor() const override { session_.FocusEditor(); }
    Task<void> Insert(std::vector<uint8_t> bytes, std::string mime, std::string name,
                      bool minimumSize) override {
        // Insert is not a coroutine, so with the main window gone this throws straight at the
        // caller, before a Task exists.
        if (!shell_)
            throw InvalidDataError(SymbolInsertionSession::kClosed);
        return shell_->InsertSymbol(std::move(bytes), std::move(mime), std::move(name),
                                    minimumSize, session_.Document(), session_.Generation());
    }

  private:
    QPointer<PraloShell> shell_;
    SymbolInsertionSession session_;
};

// What the symbol window asks of the main window, answered by it.
class SymbolOwner final : public ISymbolWindowOwner {
  public:
    explicit SymbolOwner(PraloShell& shell) : shell_(shell) {}
    UiBuilder& Builder() override { return shell_.Builder(); }
    QtWindow& MainWindow() override { return shell_; }
    std::string ProfileFolder() override { return shell_.ProfileFolder(); }
    std::unique_ptr<ISymbolOrigin> Origin() override { return std::make_unique<ShellOrigin>(shell_); }
    // The returned token is what UnsubscribeChanged needs to end this subscription.
    int64_t SubscribeChanged(std::function<void()> changed) override {
        return shell_.author().Changed.Subscribe(std::move(changed));
    }
    void UnsubscribeChanged(int64_t token) override { shell_.author().Changed.Unsubscribe(token); }

  private:
    PraloShell& shell_;
};

// The symbol window that is the top-level window of `over`, or null.
SymbolWindow* OpenOver(QWidget* over) {
    QWidget* top = over ? over->window() : nullptr;
    if (!top)
        return nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* main = dynamic_cast<PraloShell*>(widget);
        // Of creates the state for a main window that has none yet, so this search can add an
        // empty child object, whose Window() is null.
        SymbolWindow* open = main ? ShellSymbols::Of(*main).Window() : nullptr;
        if (open && static_cast<QWidget*>(open->Window()) == top)
            return open;
    }
    return nullptr;
}

}  // namespace

// The shell as QObject parent deletes this state with itself. The object name is what Of searches
// for; without it each call would create another state.
ShellSymbols::ShellSymbols(PraloShell& shell)
    : QObject(&shell), owner_(std::make_unique<SymbolOwner>(shell)) {
    setObjectName(kStateName);
}

ShellSymbols& ShellSymbols::Of(PraloShell& shell) {
    if (auto* state = ChildOf<ShellSymbols>(shell, kStateName, Qt::FindDirectChildrenOnly))
        return *state;
    return *new ShellSymbols(shell);
}

void ShellSymbols::Show(PraloShell& shell) {
    ShellSymbols& state = Of(shell);
    // A window that is held but no longer visible is not raised; it is replaced below.
    if (state.window_ && state.window_->Visible()) {
        state.window_->Activate();
        return;
    }
    std::shared_ptr<SymbolWindow> window = SymbolWindow::Make(*state.owner_);
    SymbolWindow* made = window.get();
    QPointer<ShellSymbols> guard(&state);
    // The callback holds a raw pointer, as a shared one stored inside the window would keep it
    // alive forever. Comparing it with the held window stops a late call from an older window from
    // releasing its successor.
    window->Gone = [guard, made] {
        if (guard && guard->window_.get() == made)
            guard->window_.reset();
    };
    // Stored before Open, so Window() already answers while the window opens. The local shared
    // pointer keeps it alive through Open even if Gone runs meanwhile.
    state.window_ = window;
    window->Open();
}

void ShellSymbols::Install(PraloShell::Extensions& extensions) {
    extensions.Actions["tool.symbols"] = [](PraloShell& shell) { Show(shell); };
    // The search key of the symbol window puts the keyboard into its search field; other
    // windows keep the key for themselves.
    ShellCommands::Openers()["find"] = [](QWidget* over) {
        if (SymbolWindow* open = OpenOver(over))
            open->FocusSearch();
    };
    ShellCommands::OpenerWindows()["find"] = [](QWidget* over) { return OpenOver(over) != nullptr; };
    // An earlier warm-up step is kept and run first, so installing this one does not displace it.
    PraloShell::Extensions::Step before = extensions.WarmUps;
    extensions.WarmUps = [before](PraloShell& shell) {
        if (before)
            before(shell);
        // Copied as a string, so the posted work does not need the main window to exist any more.
        const std::string profile = shell.ProfileFolder();
        Executor& queue = QtExecutor::Interface();
        std::function<void()> ahead = [profile] {
            Start(SymbolThumbnails::MakeThumbnailsAhead(profile), QtExecutor::Interface());
        };
        // With a UiDispatcher the work waits at background priority; another executor has no such
        // choice here and gets a plain post.
        if (auto* dispatcher = dynamic_cast<UiDispatcher*>(&queue))
            dispatcher->Post(UiPriority::Background, std::move(ahead));
        else
            queue.Post(std::move(ahead));
    };
}

}  // namespace daduz
