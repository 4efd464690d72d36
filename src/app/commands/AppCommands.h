#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/commands/IApplicationCommandOwner.h"
#include "ui/model/commands/CommandDispatch.h"
#include "ui/model/commands/CommandSet.h"
#include "ui/qt/controls/ICommandRouter.h"

class QKeyEvent;

namespace daduz {

class UiBuilder;
struct RoutedEvent;

// The one place through which commands run: keys pressed in any attached window, buttons
// and menu choices find their command, ask the owner whether it can run, run it once (or
// on every repeat where the command says so) and report a failure once.
class AppCommands final : public QObject, public ICommandRouter {
  public:
    static constexpr const char* kTraceRequest = "runtime/temp/shortcut-trace-1128.request";

    AppCommands(IApplicationCommandOwner& owner, UiBuilder& builder);
    ~AppCommands() override;

    CommandSet& Commands() { return *commands_; }
    const CommandDispatch& Dispatcher() const { return dispatch_; }

    void Attach(QWidget& window) override;
    Task<bool> RouteButton(std::string id, QWidget* control) override;
    void DescribeButton(std::string_view id, UButton& button) override;
    void NativePanelBoundary() override;
    QWidget* Field(QWidget& window) override;
    // The text field that holds the window's keyboard focus, or the nearest around it.
    static QWidget* FocusedField(QWidget& window);
    // Whether that field has an input-method composition open.
    static bool Composing(QWidget& window);

    Task<int> Invoke(std::string id, QWidget* window, std::string source);
    Task<int> InvokeRecent(std::string path, QWidget* window, std::string source);
    bool Can(std::string_view id, QWidget* window);
    std::string Caption(std::string_view id) const { return commands_->Caption(id); }
    // The window menu commands act on.
    QWidget* Active() const;
    QWidget* Revived(QWidget* window);

    // A window recording a shortcut gets its keys untouched.
    void StartRecording(QWidget& window);
    void StopRecording(QWidget& window) { recording_.erase(&window); }
    bool Recording(QWidget& window) const { return recording_.count(&window) != 0; }
    void ClearHeld() { held_.clear(); }

    // Raised after every applied shortcut change; returns a token for Unsubscribe.
    int ShortcutsChanged(std::function<void()> listener);
    void Unsubscribe(int token) { listeners_.erase(token); }
    // The menus' shortcut texts follow at their next opening; set by the menu bar.
    std::function<void()> RefreshShortcutMenus;
    // Told of every window attached for the first time (the menu bar gives it its bar).
    std::function<void(QWidget&)> WindowAttached;

    bool TracingInput() const { return tracing_; }
    size_t HeldKeys() const { return held_.size(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void KeyDown(QWidget& window, RoutedEvent& routed, QKeyEvent& key);
    void KeyUp(QWidget& window, QKeyEvent& key);
    void TraceInput(QWidget& window, const QKeyEvent& key, const char* phase, bool handled);
    void ShortcutsApplied();
    void ClearHeldWhenNoneActive();
    bool ReadTraceRequest();

    IApplicationCommandOwner& owner_;
    UiBuilder& builder_;
    std::unique_ptr<CommandSet> commands_;
    CommandDispatch dispatch_;
    std::set<Key> held_;
    std::set<QWidget*> recording_;
    std::vector<QPointer<QWidget>> attached_;
    std::vector<QPointer<UButton>> buttons_;
    std::map<QWidget*, QPointer<QWidget>> closingOwner_;
    QPointer<QWidget> lastActive_;
    std::map<int, std::function<void()>> listeners_;
    int nextListener_ = 1;
    bool tracing_ = false;
    int traced_ = 0;
};

}  // namespace daduz
