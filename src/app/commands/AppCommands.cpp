/*
 * Turns key presses in the attached windows and clicks on routed buttons into commands of the
 * owner. Attach hooks a window; its keys then pass through KeyDown, which picks a command from the
 * current shortcuts, and Invoke hands that command to dispatch_ with one callback that checks it
 * and one that runs it. held_ tells a first press from a repeat across all windows, so it is
 * emptied wherever a release could be missed. A change of the shortcuts comes back through
 * ShortcutsApplied, which brings captions, menus and listeners up to date.
 */
#include "app/commands/AppCommands.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "app/commands/QtKeys.h"
#include "core/storage/Paths.h"
#include "core/storage/UiMeasurement.h"
#include "ui/model/commands/ButtonCommands.h"
#include "ui/model/text/UiLanguage.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {

namespace {

constexpr int kTraceCap = 256;

// Qt's own editors are known by class, other fields by a property they carry; a widget without the
// property reads as false. The widget must not be null.
bool IsTextInput(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QTextEdit*>(widget) || widget->property(UField::kTextInputProperty).toBool();
}

// Joins the names in a fixed order whatever keys went down first: kShift with kControl gives
// "Control,Shift", and no bits give an empty string.
std::string ModifierNames(int bits) {
    std::string names;
    for (const auto& [bit, name] : {std::pair{kControl, "Control"}, std::pair{kAlt, "Alt"},
                                    std::pair{kShift, "Shift"}, std::pair{kMeta, "Meta"}})
        if (bits & bit)
            names += (names.empty() ? "" : ",") + std::string(name);
    return names;
}

}  // namespace

AppCommands::AppCommands(IApplicationCommandOwner& owner, UiBuilder& builder)
    : owner_(owner), builder_(builder), dispatch_(&builder.Context()) {
    commands_ = std::make_unique<CommandSet>(owner.DefineCommands(),
                                             owner.ProfileFolder() + "/shortcuts.json");
    commands_->Applied = [this] { ShortcutsApplied(); };
    // The callbacks set here capture this object, and the builder and the owner are held by
    // reference, so both have to outlive it.
    dispatch_.Context = [this] {
        const auto figures = owner_.CommandContext();
        return std::pair{figures.Session, figures.Selected};
    };
    tracing_ = ReadTraceRequest();
}

AppCommands::~AppCommands() {
    // Another router may have been set since; only our own registration is taken back.
    if (builder_.Router() == this)
        builder_.SetRouter(nullptr);
}

// Answers true once for each request file: the file is removed in the same step, so the next start
// does not trace again. An exception on the way counts as no request.
bool AppCommands::ReadTraceRequest() {
    // Only a regular file, never through a link, never waiting on a FIFO, and only when
    // it can be taken away again.
    try {
        const std::string path = Paths::At(kTraceRequest);
        Paths::NoLinks(path);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat st {};
        // One byte more than the largest accepted size, so a file that grows after fstat shows up
        // as too long. got stays -1 when the file is not regular or too large, and a trailing
        // newline already makes the length 5 and the request void.
        char bytes[33] = {};
        ssize_t got = -1;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 32)
            got = ::read(fd, bytes, sizeof bytes);
        ::close(fd);
        if (got != 4 || std::string_view(bytes, 4) != "1128")
            return false;
        return ::unlink(path.c_str()) == 0;
    } catch (...) {
        return false;
    }
}

void AppCommands::Attach(QWidget& window) {
    QtWindow* ours = QtWindow::Of(&window);
    if (!ours)
        return;
    // A second tunnel handler on the same window would bring each key to KeyDown twice.
    for (const QPointer<QWidget>& known : attached_)
        if (known == ours)
            return;
    // Windows that are gone have turned into null pointers and are dropped here, which keeps the
    // list from growing with every dialog opened.
    attached_.erase(std::remove(attached_.begin(), attached_.end(), nullptr), attached_.end());
    attached_.emplace_back(ours);
    QPointer<QWidget> weak(ours);
    ours->AddTunnelHandler([this, weak](RoutedEvent& routed) {
        if (!weak || !routed.Event)
            return;
        // Cast once the type says it is a key: every pointer event passes here too.
        if (routed.Event->type() == QEvent::KeyPress)
            KeyDown(*weak, routed, *static_cast<QKeyEvent*>(routed.Event));
        else if (routed.Event->type() == QEvent::KeyRelease)
            KeyUp(*weak, *static_cast<QKeyEvent*>(routed.Event));
    });
    ours->installEventFilter(this);
    if (WindowAttached)
        WindowAttached(*ours);
}

// Only watches: it returns false in every case, so the window still gets its events.
bool AppCommands::eventFilter(QObject* watched, QEvent* event) {
    auto* window = qobject_cast<QWidget*>(watched);
    if (!window)
        return false;
    switch (event->type()) {
        case QEvent::WindowActivate:
            lastActive_ = window;
            break;
        case QEvent::WindowDeactivate:
            // The release of Space may go to another window, where KeyUp would not see it, so
            // panning ends here.
            owner_.StopPanning();
            // Queued because one window is deactivated before the next is activated. Checked at
            // once, a switch between two of our own windows would look as if none were active.
            QMetaObject::invokeMethod(
                this, EventGuard::Wrap("held keys", [this] { ClearHeldWhenNoneActive(); }),
                Qt::QueuedConnection);
            break;
        case QEvent::Close:
            // The owner is noted at Close and used at Hide, to make it the last active window once
            // this one has gone.
            closingOwner_[window] = window->parentWidget() ? window->parentWidget()->window()
                                                           : nullptr;
            break;
        case QEvent::Hide:
        case QEvent::Destroy: {
            recording_.erase(window);
            // A window hidden without a Close has no entry; the lookup then yields a null pointer,
            // and lastActive_ becomes null instead of an owner.
            const QPointer<QWidget> owner = closingOwner_[window];
            closingOwner_.erase(window);
            if (lastActive_ == window)
                lastActive_ = owner && owner->isVisible() ? owner : nullptr;
            // With no other attached window visible, no release can arrive any more, and a key
            // left in held_ would make its next press count as a repeat.
            bool anyVisible = false;
            for (const QPointer<QWidget>& w : attached_)
                anyVisible = anyVisible || (w && w != window && w->isVisible());
            if (!anyVisible)
                held_.clear();
            break;
        }
        default:
            break;
    }
    return false;
}

// Keeps the held keys while one of our windows is active, so a key held across a switch of windows
// is not taken for a fresh press.
void AppCommands::ClearHeldWhenNoneActive() {
    for (const QPointer<QWidget>& w : attached_)
        if (w && w->isVisible() && w->isActiveWindow())
            return;
    held_.clear();
}

// Runs in the tunnel phase, ahead of the focused control. A key left unhandled goes on to that
// control, so each return without setting Handled is a decision to let the control have it.
void AppCommands::KeyDown(QWidget& window, RoutedEvent& routed, QKeyEvent& event) {
    TraceInput(window, event, "down", routed.Handled);
    if (routed.Handled || !window.isActiveWindow() || Recording(window))
        return;
    const Key key = QtKeys::Pressed(event);
    // Recorded before a command is looked up, so a key that was refused at first still counts as
    // held: its repeats return false here and can start only commands marked Repeat.
    const bool firstPress = held_.insert(key).second;
    const Key physical = QtKeys::Physical(event);
    const int modifiers = QtKeys::Modifiers(event.modifiers());

    if (key == Key::Escape && modifiers == 0) {
        // While an input method is composing, Escape belongs to it. If there is nothing to cancel,
        // Escape goes on as a possible shortcut.
        if (!Composing(window) && owner_.CancelCommand(&window, "key")) {
            routed.Handled = true;
            return;
        }
    }
    const std::vector<AppCommand>& current = commands_->Current();
    // A pass of its own, before the choice: the owner may use up the key for any matching command,
    // even if another command on the same key could run.
    for (const AppCommand& command : current)
        if (AppCommand::Matches(command, key, physical, modifiers, CommandSet::kMac) &&
            owner_.ConsumeUnavailableRecordShortcut(command.Id, &window)) {
            routed.Handled = true;
            return;
        }
    const AppCommand* chosen = nullptr;
    bool objectKey = false;
    // Several commands may share a key. The first in list order that the owner allows wins: if the
    // first match is refused and the second allowed, the second runs.
    for (const AppCommand& command : current)
        if (AppCommand::Matches(command, key, physical, modifiers, CommandSet::kMac)) {
            objectKey = objectKey || command.Object;
            if (owner_.CanCommand(command, &window, true)) {
                chosen = &command;
                break;
            }
        }
    if (!chosen) {
        // A key of an object command refused while another command runs is dropped, as a
        // field keeps its own; Tab, Return, Escape and the rest go on to the controls.
        if (objectKey && !Field(window) && owner_.CommandsBusy(&window))
            routed.Handled = true;
        return;
    }
    // In a text field the key edits the text, so it is left unhandled there.
    if (chosen->Object && Field(window))
        return;
    if (!owner_.CanCommand(*chosen, &window, true))
        return;
    // The repeat is not marked as handled, so the focused control still receives it.
    if (!firstPress && !chosen->Repeat)
        return;
    routed.Handled = true;
    Start(Invoke(chosen->Id, &window, "key"));
}

void AppCommands::KeyUp(QWidget& window, QKeyEvent& event) {
    TraceInput(window, event, "up", false);
    // X11 repeats a held key as release and press pairs: the key is still down.
    if (event.isAutoRepeat())
        return;
    // Must give the same key as in KeyDown, otherwise the entry stays in held_ and the next press
    // is taken for a repeat.
    const Key key = QtKeys::Pressed(event);
    held_.erase(key);
    if (key == Key::Space)
        owner_.StopPanning();
}

// The common way for keys and buttons to run a command; gives the result of the dispatch, or
// kRefused for an unknown id.
Task<int> AppCommands::Invoke(std::string id, QWidget* window, std::string source) {
    const AppCommand* found = commands_->Find(id);
    if (!found)
        co_return CommandDispatch::kRefused;
    // Copied, because found points into the command set, which may change while this coroutine is
    // suspended.
    const AppCommand command = *found;
    // The window may be destroyed before the callbacks run; they then pass null to the owner
    // instead of a dangling pointer.
    QPointer<QWidget> weak(window);
    // Named, not temporaries in the awaited call: GCC 12 destroys such temporaries twice.
    CommandDispatch::Can can = [this, command, weak] {
        return owner_.CanCommand(command, weak.data(), false);
    };
    CommandDispatch::Run run = [this, command, weak] {
        return owner_.ExecuteCommand(command, weak.data());
    };
    Task<int> dispatched = dispatch_.Dispatch(command.Id, QtWindow::Of(window), std::move(source),
                                              std::move(can), command.Repeat, std::move(run));
    const int result = co_await std::move(dispatched);
    co_return result;
}

// Has an id of its own in the dispatch but is allowed exactly when "open" is. It never repeats,
// and the path is copied into the callback so that it lasts until the run.
Task<int> AppCommands::InvokeRecent(std::string path, QWidget* window, std::string source) {
    QPointer<QWidget> weak(window);
    CommandDispatch::Can can = [this, weak] { return Can("open", weak.data()); };
    CommandDispatch::Run run = [this, path] { return owner_.ExecuteRecentMenu(path); };
    Task<int> dispatched = dispatch_.Dispatch("recent-open", QtWindow::Of(window),
                                              std::move(source), std::move(can), false,
                                              std::move(run));
    const int result = co_await std::move(dispatched);
    co_return result;
}

bool AppCommands::Can(std::string_view id, QWidget* window) {
    const AppCommand* command = commands_->Find(id);
    return command && owner_.CanCommand(*command, window, false);
}

QWidget* AppCommands::Field(QWidget& window) { return FocusedField(window); }

bool AppCommands::Composing(QWidget& window) {
    const QWidget* field = FocusedField(window);
    return field && field->property(UField::kComposingProperty).toBool();
}

// Climbs from the focused widget to the window, since the focus may sit on an inner part of a
// field. Null when nothing has the focus or no widget on the way is a text input.
QWidget* AppCommands::FocusedField(QWidget& window) {
    for (QWidget* w = window.focusWidget(); w; w = w->parentWidget()) {
        if (IsTextInput(w))
            return w;
        if (w == &window)
            break;
    }
    return nullptr;
}

// Tries the active window, then the last active one. If others are visible but neither of these
// fits, it gives null rather than pick one; the first attached window is used only when none is
// visible and the application is in the background.
QWidget* AppCommands::Active() const {
    for (const QPointer<QWidget>& w : attached_)
        if (w && w->isVisible() && w->isActiveWindow())
            return w;
    if (lastActive_ && lastActive_->isVisible())
        return lastActive_;
    for (const QPointer<QWidget>& w : attached_)
        if (w && w->isVisible())
            return nullptr;
    return owner_.InBackground() && !attached_.empty() ? attached_.front().data() : nullptr;
}

// Returns the window it was given; the side effect is meant for the first attached window, the one
// Active gives in the background.
QWidget* AppCommands::Revived(QWidget* window) {
    if (owner_.InBackground() && !attached_.empty() && window == attached_.front())
        owner_.ReturnFromBackground();
    return window;
}

void AppCommands::DescribeButton(std::string_view id, UButton& button) {
    std::optional<std::string> commandId = ButtonCommands::TipCommand(id);
    if (!commandId)
        commandId = ButtonCommands::ButtonCommand(id);
    if (!commandId)
        return;
    const AppCommand* command = commands_->Find(*commandId);
    if (!command)
        return;
    const std::string caption = Caption(*commandId);
    // A tooltip that repeats the button's visible text is left out; a button with only an icon
    // keeps it.
    const bool same = caption == button.Daduz() && !button.IsIconOnly();
    button.setToolTip(same ? QString() : QString::fromStdString(caption));
    button.setAccessibleDescription(
        QString::fromStdString(caption + " · " + UiLanguage::Text(command->Context)));
    // Remembered once each, so that ShortcutsApplied can renew the caption when the keys change.
    buttons_.erase(std::remove(buttons_.begin(), buttons_.end(), nullptr), buttons_.end());
    if (std::find(buttons_.begin(), buttons_.end(), &button) == buttons_.end())
        buttons_.emplace_back(&button);
}

// False means the click was not routed to a command. True says nothing about success: the result
// of Invoke is dropped, so a refused command also gives true.
Task<bool> AppCommands::RouteButton(std::string id, QWidget* control) {
    const std::optional<std::string> commandId = ButtonCommands::ButtonCommand(id);
    if (!commandId || !commands_->Find(*commandId) || ButtonCommands::RunsOwnAction(id))
        co_return false;
    if (control && control->window())
        co_await Invoke(*commandId, control->window(), "button");
    co_return true;
}

// A native panel may take the key and pointer releases, so everything that waits for one is ended
// here.
void AppCommands::NativePanelBoundary() {
    held_.clear();
    owner_.StopPanning();
    owner_.CancelGesture();
    owner_.CancelInputMode();
}

// While a window is in the set, KeyDown starts no commands for it. The pointer serves only as a
// key for the erase and is not dereferenced once the window is destroyed.
void AppCommands::StartRecording(QWidget& window) {
    QWidget* key = &window;
    if (recording_.insert(key).second)
        QObject::connect(&window, &QObject::destroyed, this, [this, key] { recording_.erase(key); });
}

int AppCommands::ShortcutsChanged(std::function<void()> listener) {
    // The token is the value before the increase: with nextListener_ at 3 the listener is stored
    // under 3, 3 is returned and the next one gets 4.
    listeners_[nextListener_] = std::move(listener);
    return nextListener_++;
}

void AppCommands::ShortcutsApplied() {
    held_.clear();
    // DescribeButton drops buttons that are gone from the list it is walked over: walk a copy.
    const std::vector<QPointer<UButton>> buttons = buttons_;
    for (const QPointer<UButton>& button : buttons)
        if (button)
            DescribeButton(button->Descriptor().Id(), *button);
    if (RefreshShortcutMenus)
        RefreshShortcutMenus();
    // Walked as a copy, so a listener may add or remove listeners while it is called; such changes
    // count from the next time.
    const auto listeners = listeners_;
    for (const auto& [token, listener] : listeners)
        listener();
}

void AppCommands::TraceInput(QWidget& window, const QKeyEvent& key, const char* phase,
                             bool handled) {
    // Counts presses and releases alike towards the cap; after that, input is no longer recorded.
    if (!tracing_ || traced_ >= kTraceCap)
        return;
    ++traced_;
    UiTraceRecord record;
    record.Set("kind", "shortcut-input").Set("phase", phase).Set("ordinal", traced_);
    const QtWindow* ours = QtWindow::Of(&window);
    record.Set("window", ours ? ours->Tag() : std::string());
    record.Set("key", KeyName(QtKeys::Pressed(key)));
    record.Set("physical", KeyName(QtKeys::Physical(key)));
    record.Set("modifiers", ModifierNames(QtKeys::Modifiers(key.modifiers())));
    record.Set("handled", handled).Set("active", window.isActiveWindow());
    record.Set("nativePanel", builder_.Context().NativePanelCount() > 0);
    QWidget* focus = window.focusWidget();
    record.Set("focused", focus ? focus->metaObject()->className() : "");
    record.Set("timestamp", static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count()));
    UiMeasurement::Write(record);
}

}  // namespace daduz
