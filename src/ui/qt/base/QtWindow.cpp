#include "ui/qt/base/QtWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/DialogFrame.h"
#include "ui/model/windows/UiContext.h"
#include "ui/model/windows/WindowSet.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/X11WindowGroup.h"

namespace daduz {

namespace {

constexpr char kDefaultMark[] = "daduzDefaultButton";

int Pixels(double value) {
    if (!std::isfinite(value))
        return 0;
    const double limit = QWIDGETSIZE_MAX;
    return static_cast<int>(std::lround(std::clamp(value, 0.0, limit)));
}

std::optional<UiScreen> ScreenOf(const QScreen* screen) {
    if (!screen)
        return std::nullopt;
    const QRect area = screen->availableGeometry();
    return UiScreen{{area.x(), area.y(), area.width(), area.height()}, screen->devicePixelRatio()};
}

}  // namespace

// Sees the key events that reach the window itself: those no widget inside accepted.
class QtWindow::Bubble final : public QObject {
  public:
    explicit Bubble(QtWindow& window) : QObject(&window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &window_ || event->type() != QEvent::KeyPress)
            return false;
        bool handled = false;
        EventGuard::Run("window key",
                        [&] { handled = window_.Unhandled(*static_cast<QKeyEvent*>(event)); });
        return handled;
    }

  private:
    QtWindow& window_;
};

QtWindow::QtWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    bubble_ = new Bubble(*this);
    installEventFilter(bubble_);
}

QtWindow::~QtWindow() {
    removeEventFilter(bubble_);
    if (!HasClosed()) {
        // Destroyed without closing: whoever awaits the window ends with no result now,
        // while the window can still undo what its presentation set up.
        EventGuard::Run("window destroyed", [&] { NotifyClosed(std::any()); });
    }
}

std::string QtWindow::Title() const {
    return windowTitle().toStdString();
}

void QtWindow::SetTitle(std::string title) {
    setWindowTitle(QString::fromStdString(title));
}

bool QtWindow::Visible() const {
    return isVisible();
}

bool QtWindow::Active() const {
    return isActiveWindow();
}

bool QtWindow::Minimised() const {
    return isMinimized();
}

bool QtWindow::Enabled() const {
    return isEnabled();
}

void QtWindow::SetEnabled(bool enabled) {
    setEnabled(enabled);
}

void QtWindow::Activate() {
    UiWindow::Activate();
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void QtWindow::Show() {
    if (HasClosed() || isVisible())
        return;
    KeepOver();
    if (HasOpened()) {
        show();
        return;
    }
    // The opening handlers may refuse the window: it is hidden again and the failure goes
    // to the caller, as the model's windows do.
    showing_ = true;
    show();
    showing_ = false;
    try {
        NotifyOpened();
    } catch (...) {
        hide();
        throw;
    }
    FocusDefaultOnOpen();
}

void QtWindow::Close(std::any value) {
    if (HasClosed())
        return;
    closeValue_ = std::move(value);
    close();
    // Never shown: Qt sends no close event to a hidden window. A shown window that refused
    // its close (it asks first) stays open and is not closed here either.
    if (!HasClosed() && !isVisible()) {
        NotifyClosed(*closeValue_);
    }
    closeValue_.reset();
}

double QtWindow::Width() const {
    return width();
}

double QtWindow::Height() const {
    return height();
}

void QtWindow::SetWidth(double width) {
    if (std::isnan(width)) {
        adjustSize();
        return;
    }
    resize(Pixels(width), height());
}

void QtWindow::SetHeight(double height) {
    if (std::isnan(height)) {
        adjustSize();
        return;
    }
    resize(width(), Pixels(height));
}

double QtWindow::MinWidth() const {
    return minimumWidth();
}

double QtWindow::MinHeight() const {
    return minimumHeight();
}

void QtWindow::SetMinimum(double width, double height) {
    setMinimumSize(Pixels(width), Pixels(height));
}

int32_t QtWindow::X() const {
    return x();
}

int32_t QtWindow::Y() const {
    return y();
}

void QtWindow::Move(int32_t x, int32_t y) {
    move(x, y);
}

std::optional<UiSize> QtWindow::FrameSize() const {
    if (!testAttribute(Qt::WA_WState_Created) || !isVisible())
        return std::nullopt;
    const QRect frame = frameGeometry();
    return UiSize{static_cast<double>(frame.width()), static_cast<double>(frame.height())};
}

UiSize QtWindow::ClientSize() const {
    return {static_cast<double>(width()), static_cast<double>(height())};
}

double QtWindow::Scaling() const {
    return devicePixelRatioF();
}

std::optional<UiScreen> QtWindow::Screen() const {
    return ScreenOf(screen());
}

std::optional<UiScreen> QtWindow::PrimaryScreen() const {
    return ScreenOf(QGuiApplication::primaryScreen());
}

void QtWindow::SetCanMinimize(bool can) {
    UiWindow::SetCanMinimize(can);
    SetButtonHint(Qt::WindowMinimizeButtonHint, can);
}

void QtWindow::SetCanMaximize(bool can) {
    UiWindow::SetCanMaximize(can);
    SetButtonHint(Qt::WindowMaximizeButtonHint, can);
}

// A widget flag change of a window goes through setParent, which hides a shown window and
// lets its native window go: a window that has one takes the hint there instead.
void QtWindow::SetButtonHint(Qt::WindowType hint, bool on) {
    const Qt::WindowFlags flags = on ? windowFlags() | hint : windowFlags() & ~hint;
    if (flags == windowFlags())
        return;
    QWindow* native = windowHandle();
    if (native == nullptr || !testAttribute(Qt::WA_WState_Created)) {
        setWindowFlags(flags);
        return;
    }
    overrideWindowFlags(flags);
    native->setFlags(flags);
}

// A window of the registry shown on its own (a tool window, not presented over an owner)
// stays in front of the editor: a click on the editor never buries it.
void QtWindow::KeepOver() {
    const auto& registration = Registration();
    if (!registration || registration->Grouped || Kind() != WindowKind::Ordinary)
        return;
    auto* over = dynamic_cast<QtWindow*>(AdditionalWindows::StaysOver(*this));
    if (!over || over == this)
        return;
    // As for a presented window: only a dialog-type window carries its owner on X11.
    if (windowType() == Qt::Window)
        setWindowFlag(Qt::Dialog, true);
    winId();
    over->winId();
    windowHandle()->setTransientParent(over->windowHandle());
}

void QtWindow::MarkAuxiliary() {
    UiWindow* owner = Registration() ? Registration()->Owner : nullptr;
    auto* qtOwner = dynamic_cast<QtWindow*>(owner);
    if (!qtOwner || qtOwner == this)
        return;
    // X11 window managers honour the transient owner of dialog-type windows only; the
    // type changes nothing else (no modality, no QDialog).
    if (windowType() != Qt::Dialog && !isVisible())
        setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    winId();
    qtOwner->winId();
    windowHandle()->setTransientParent(qtOwner->windowHandle());
}

int32_t QtWindow::BeginGroup(UiWindow& owner) {
    auto* qtOwner = dynamic_cast<QtWindow*>(&owner);
    if (!qtOwner)
        return 0;
    // The window system keeps a transient window above its parent and moves it along. On
    // X11 only a dialog-type window carries its owner (WM_TRANSIENT_FOR), set as it maps.
    if (!isVisible() && windowType() == Qt::Window)
        setWindowFlag(Qt::Dialog, true);
    winId();
    qtOwner->winId();
    windowHandle()->setTransientParent(qtOwner->windowHandle());
    const int32_t begun = UiWindow::BeginGroup(owner);
    if (begun == 1)
        X11WindowGroup::Join(*this, *qtOwner);
    return begun;
}

void QtWindow::EndGroup() {
    UiWindow::EndGroup();
    X11WindowGroup::Leave(*this);
    if (QWindow* handle = windowHandle())
        handle->setTransientParent(nullptr);
}

bool QtWindow::Registered() const {
    return Registration().has_value() && !HasClosed();
}

int32_t QtWindow::AddTunnelHandler(RouteHandler handler) {
    routes_.push_back({nextRoute_, true, std::move(handler)});
    return nextRoute_++;
}

int32_t QtWindow::AddBubbleHandler(RouteHandler handler) {
    routes_.push_back({nextRoute_, false, std::move(handler)});
    return nextRoute_++;
}

void QtWindow::RemoveRouteHandler(int32_t token) {
    std::erase_if(routes_, [token](const Route& route) { return route.token == token; });
}

bool QtWindow::Tunnel(QWidget* target, QEvent* event) {
    // While a window presented over this one is open, a press, a key or the wheel raises
    // that window instead and reaches nothing behind it: every registered window is held so,
    // whoever made it.
    const QEvent::Type type = event->type();
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                       type == QEvent::KeyPress || type == QEvent::Wheel;
    if (press && Registration() && Registration()->Context) {
        bool blocked = false;
        EventGuard::Run("modal block",
                        [&] { blocked = AdditionalWindows::RaiseBlocker(*Registration()->Context, *this); });
        if (blocked)
            return true;
    }
    return RunRoutes(true, target, event);
}

bool QtWindow::RunRoutes(bool tunnel, QWidget* target, QEvent* event) {
    RoutedEvent routed{target, event, false};
    // A handler may add or remove handlers: walk the tokens as they were.
    std::vector<int32_t> tokens;
    for (const Route& route : routes_) {
        if (route.tunnel == tunnel)
            tokens.push_back(route.token);
    }
    for (int32_t token : tokens) {
        const auto it = std::find_if(routes_.begin(), routes_.end(),
                                     [token](const Route& route) { return route.token == token; });
        if (it == routes_.end())
            continue;
        const RouteHandler handler = it->handler;
        EventGuard::Run(tunnel ? "tunnelling handler" : "bubbling handler",
                        [&] { handler(routed); });
    }
    return routed.Handled;
}

bool QtWindow::Unhandled(QKeyEvent& key) {
    if (RunRoutes(false, this, &key))
        return true;
    const WindowSet* context = Registration() ? Registration()->Context : nullptr;
    const int32_t nativePanels = context ? context->NativePanelCount() : 0;
    const bool picker = context && context->PickerActive();
    if (key.key() == Qt::Key_Escape && key.modifiers() == Qt::NoModifier) {
        if (const QWidget* focus = QApplication::focusWidget();
            focus && focus->property("daduzFieldComposing").toBool())
            return false;
        if (AdditionalWindows::Escape(*this, false))
            return true;
        if (escapeCloses_ && DialogFrame::EscapeCloses(false, nativePanels, picker)) {
            Close();
            return true;
        }
        return false;
    }
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        return false;
    UiContext::EnterKey enter;
    enter.PlainEnter = (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    enter.WindowActive = isActiveWindow();
    enter.FocusOnButton = qobject_cast<QAbstractButton*>(QApplication::focusWidget()) != nullptr;
    enter.ContextMenuOpen = QApplication::activePopupWidget() != nullptr;
    // A text field tells through properties of its editor whether it takes returns itself
    // and whether an input-method composition is under way.
    if (const QWidget* focus = QApplication::focusWidget()) {
        enter.FieldAcceptsReturn = focus->property("daduzFieldAcceptsReturn").toBool();
        enter.FieldComposing = focus->property("daduzFieldComposing").toBool();
    }
    const QList<QAbstractButton*> buttons = findChildren<QAbstractButton*>();
    std::vector<UiContext::ButtonState> states;
    states.reserve(static_cast<size_t>(buttons.size()));
    for (const QAbstractButton* button : buttons)
        states.push_back({IsDefault(*button), button->isVisibleTo(this), button->isEnabled()});
    const std::optional<size_t> chosen = UiContext::DefaultButton(context, enter, states);
    if (!chosen)
        return false;
    buttons[static_cast<qsizetype>(*chosen)]->click();
    return true;
}

QtWindow* QtWindow::Of(const QWidget* widget) {
    return widget ? dynamic_cast<QtWindow*>(widget->window()) : nullptr;
}

void QtWindow::MarkDefault(QAbstractButton& button, bool isDefault) {
    button.setProperty(kDefaultMark, isDefault);
}

bool QtWindow::IsDefault(const QAbstractButton& button) {
    return button.property(kDefaultMark).toBool();
}

void QtWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (HasOpened() || showing_ || event->spontaneous())
        return;
    // Shown by Qt directly rather than through Show: the opening is reported all the same,
    // and a refusal hides the window again.
    EventGuard::Run("window opened", [&] {
        try {
            NotifyOpened();
        } catch (...) {
            hide();
            throw;
        }
        FocusDefaultOnOpen();
    });
}

// A window over an owner opened without a focus target of its own: the default button
// takes the first focus, where Qt would give it to the first button of the tab order
// (an "Отмена" laid out before "Создать", and Enter would then cancel). A window whose
// first stop is a field keeps it, so typing goes where it went.
void QtWindow::FocusDefaultOnOpen() {
    if (!Registration() || !Registration()->Owner)
        return;
    QWidget* first = nullptr;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled() &&
            w->window() == this) {
            first = w;
            break;
        }
    }
    QWidget* current = focusWidget();
    if ((current && current != first) || !qobject_cast<QAbstractButton*>(first))
        return;
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        if (IsDefault(*button) && button->isVisibleTo(this) && button->isEnabled() &&
            button->window() == this) {
            if (button != current)
                button->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void QtWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (HasClosed())
        return;
    const std::any value = closeValue_ ? *closeValue_ : std::any();
    EventGuard::Run("window closed", [&] { NotifyClosed(value); });
}

}  // namespace daduz
