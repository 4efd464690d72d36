/*
 * Attaches the behaviour the program's windows share, and nearly all of it runs later, from
 * closures hung on the window's open and close callbacks, an event filter and a tunnel handler.
 * Window registers a window with the builder context and then calls Attach; Attach alone serves a
 * window that is registered already. Theme, picker and open-window state live in the builder's
 * styles and context, which the closures hold by reference, so both must outlive the attached
 * windows. The window itself is held through guarded pointers, since callbacks can arrive while it
 * is being destroyed.
 */
#include "ui/qt/windows/QtWindows.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "core/base/ProgramFolder.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/density/DensityManager.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/DialogFrame.h"
#include "ui/model/windows/WindowGeometryStore.h"
#include "ui/model/windows/WindowPlacementValue.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/InterfaceOwner.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/WindowTooltips.h"

namespace daduz {

namespace {

// The dynamic property that carries the theme variant on the window: Attach sets it once, and the
// PaintApplied handler refreshes it.
constexpr char kVariant[] = "daduzThemeVariant";

// False for an empty set too, so with no open window left the picker counts as deactivated.
bool AnyActive(const WindowSet& context) {
    return std::any_of(context.OpenWindows().begin(), context.OpenWindows().end(),
                       [](const UiWindow* w) { return w->Active(); });
}

// Left, right and middle become 1, 2 and 3; other buttons, such as back and forward, become 0.
// Press and release both go through here, so the picker boundary sees the same number for the same
// button.
int32_t PointerButton(Qt::MouseButton button) {
    if (button == Qt::LeftButton)
        return 1;
    if (button == Qt::RightButton)
        return 2;
    if (button == Qt::MiddleButton)
        return 3;
    return 0;
}

// The window's own events that carry no input: closing, activation, state, size.
class Watch final : public QObject {
  public:
    using Handler = std::function<void(QEvent&)>;
    // The window is the parent, so the watcher dies with it at the latest and callers may drop the
    // pointer.
    Watch(QtWindow& window, Handler handler) : QObject(&window), handler_(std::move(handler)) {
        window.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        EventGuard::Run("window watch", [&] { handler_(*event); });
        // The event is passed on whatever the handler did: a watcher observes and cannot swallow a
        // close or a resize.
        return false;
    }

  private:
    Handler handler_;
};

// Brings a window that opens without a remembered place, or on a screen that is gone,
// into the working area of the screen it opens on.
void KeepOnScreen(QtWindow& window) {
    // The centre decides the screen, so a window straddling two screens goes to the one under its
    // middle. A centre on no screen at all falls back to the primary one.
    const QScreen* screen = QGuiApplication::screenAt(window.geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Without any screen there is no area to fit into, and the geometry stays as it was.
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Fit works on plain numbers and gets the minimum size as well. Its result is fractional in
    // size, hence the rounding before resize.
    const WindowPlacement fitted = WindowPlacementValue::Fit(
        {static_cast<double>(window.width()), static_cast<double>(window.height()), window.x(),
         window.y()},
        {area.x(), area.y(), area.width(), area.height()}, screen->devicePixelRatio(),
        window.minimumWidth(), window.minimumHeight(), 0, 0);
    window.resize(static_cast<int>(std::lround(fitted.Width)),
                  static_cast<int>(std::lround(fitted.Height)));
    window.move(fitted.X, fitted.Y);
}

}  // namespace

// Gives the context its two picker callbacks, one that asks whether the picker is open and one
// that ends it. They capture the styles and not this object.
QtWindows::QtWindows(Services services) : services_(services) {
    InterfaceStyles& styles = services_.Builder.Styles();
    services_.Builder.Context().SetPicker(
        [&styles] { return styles.PickerOpen(); },
        [&styles](std::string_view reason) {
            // Several window events can ask for the end of the same picker, for example a close
            // followed by a hide; the later requests do nothing.
            if (styles.PickerOpen())
                styles.EndPicker(reason);
        });
}

void QtWindows::AttachWorkArea(QtWindow& window) {
    QPointer<QtWindow> self = &window;
    // The work waits for the opening because the size limits and the native handle are read then.
    window.OnOpened([self](UiWindow&) {
        if (!self)
            return;
        // A window whose minimum equals its maximum in both directions cannot be resized by hand:
        // 400x300 for both gives false, while 400x300 against 400x600 gives true.
        const bool manual = !(self->minimumSize() == self->maximumSize());
        if (!DialogFrame::WorkAreaApplies(manual, true))
            return;
        // Read once, before the first limit is applied. Later runs pass this original maximum to
        // WorkAreaLimit, not one already lowered for a smaller screen.
        const double remembered = self->maximumHeight();
        auto update = [self, remembered] {
            if (!self)
                return;
            if (const auto heights = DialogFrame::WorkAreaLimit(self->Screen(),
                                                                self->minimumHeight(), remembered)) {
                self->setMinimumHeight(static_cast<int>(std::lround(heights->MinHeight)));
                self->setMaximumHeight(static_cast<int>(std::lround(heights->MaxHeight)));
            }
        };
        update();
        // The filter sees every event of the window, but only a move triggers a new calculation.
        // Reacting to resizes as well would answer the size changes that update itself can cause.
        auto* moves = new Watch(*self, [update](QEvent& event) {
            if (event.type() == QEvent::Move)
                update();
        });
        // Screens are watched from the watcher, so they stop with it when the window closes.
        QObject::connect(qApp, &QGuiApplication::screenAdded, moves, update);
        QObject::connect(qApp, &QGuiApplication::screenRemoved, moves, update);
        // The native handle can be null, and then only moves and added or removed screens trigger
        // updates.
        if (QWindow* handle = self->windowHandle())
            QObject::connect(handle, &QWindow::screenChanged, moves, update);
        // Deleting the watcher also breaks the screen connections, as it is their context object.
        // The guarded pointer covers a watcher already gone with its window; deleting null does
        // nothing.
        self->OnClosed([moves = QPointer<QObject>(moves)](UiWindow&, const std::any&) {
            delete moves.data();
        });
    });
}

std::vector<std::string> QtWindows::ActivationIds(const InterfaceStyles& styles,
                                                  const std::string& windowId) {
    static const std::vector<std::string> families = {"row", "tab", "toggle", "service",
                                                      "sheetGrid"};
    std::vector<std::string> ids;
    // Walks the whole catalogue on each call, so elements added since the last activation are
    // included. An empty result is normal, and the caller then queues nothing.
    styles.Catalogue().ForEach([&](const UiDescriptor& d) {
        if (d.Window() == windowId &&
            std::find(families.begin(), families.end(), d.Family()) != families.end())
            ids.push_back(d.Id());
    });
    return ids;
}

const char* QtWindows::Variant(const std::string& theme) {
    return UiContext::DarkVariant(theme) ? "Dark" : "Light";
}

void QtWindows::Window(QtWindow& window, std::string id, bool titleBar) {
    UiBuilder& builder = services_.Builder;
    UiContext& context = builder.Context();
    InterfaceStyles& styles = builder.Styles();
    // Registration comes first, so an exception thrown here leaves before Attach has added a
    // single hook.
    context.Window(window, id, titleBar);
    Attach(window, id);
}

// Call it once per window: each call adds another subscription, event filter and tunnel handler,
// and none of them checks for an earlier set.
void QtWindows::Attach(QtWindow& window, const std::string& id) {
    UiBuilder& builder = services_.Builder;
    UiContext& context = builder.Context();
    InterfaceStyles& styles = builder.Styles();
    QPointer<QtWindow> self = &window;

    AttachWorkArea(window);

    if (services_.Tooltips)
        services_.Tooltips->Attach(window);

    const QString icon = QString::fromStdString((ProgramFolder::Resources() / "app-icon-128.png").string());
    window.setWindowIcon(QIcon(icon));
    window.setProperty(kVariant, Variant(styles.Theme()));

    // The theme switch re-applies the window's elements once, paint only.
    auto theme = std::make_shared<std::string>(styles.Theme());
    // Styles outlive the window, so the subscription must be removed by its number when the window
    // closes. Until then a window no longer among the context's open ones is skipped.
    const uint64_t painted = styles.PaintApplied.Subscribe([self, theme, &styles, &context] {
        if (!self || std::find(context.OpenWindows().begin(), context.OpenWindows().end(),
                               static_cast<UiWindow*>(self.data())) == context.OpenWindows().end())
            return;
        self->setProperty(kVariant, Variant(styles.Theme()));
        // PaintApplied can also fire without a theme change. Going from "Light" to "Dark" repaints
        // the elements once; a second signal under "Dark" stops here after refreshing the
        // property.
        if (*theme == styles.Theme())
            return;
        *theme = styles.Theme();
        for (QWidget* child : self->findChildren<QWidget*>()) {
            if (auto* owner = dynamic_cast<InterfaceOwner*>(child))
                owner->Binding().Apply(false);
        }
    });
    window.OnClosed([painted, &styles](UiWindow&, const std::any&) {
        styles.PaintApplied.Unsubscribe(painted);
    });

    // Picker ends, density and geometry on the window's own events.
    DensityManager* density = services_.Density;
    // Both services are optional, so their uses below test for null. The closures copy the
    // pointers, which must stay valid while the window lives.
    WindowGeometryStore* geometry = services_.Geometry;
    // Held as a widget: a window being taken down still sends its hide and deactivation,
    // from its widget part, after the window's own part has gone.
    const QPointer<QWidget> widget = &window;
    new Watch(window, [widget, &context, &styles, density, geometry, id](QEvent& event) {
        if (!widget)
            return;
        switch (event.type()) {
            case QEvent::Close:
                // The filter runs before the window handles its own close, so the picker ends and
                // the geometry is read while the window still has its size and place.
                context.EndPicker("owner-closing");
                // Capturable is told whether the window is in its normal state, so that the size
                // of a maximised or minimised window can be kept from replacing the remembered
                // one.
                if (geometry && WindowPlacementValue::Kept(id) &&
                    WindowPlacementValue::Capturable(widget->windowState() == Qt::WindowNoState,
                                                     widget->width(), widget->height()))
                    geometry->Save(id,
                                   {static_cast<double>(widget->width()),
                                    static_cast<double>(widget->height()), widget->x(), widget->y()},
                                   widget->devicePixelRatioF(), widget.data(), widget->isVisible());
                if (density)
                    density->Closed(widget.data());
                break;
            case QEvent::WindowActivate:
            case QEvent::WindowDeactivate:
                // Activation and deactivation both change how these elements look, so both queue
                // them; only deactivation goes on to the picker check below.
                if (const auto ids = ActivationIds(styles, id); !ids.empty())
                    styles.Queue(ids, false);
                if (event.type() == QEvent::WindowActivate)
                    break;
                // Once the loop is idle: another of our windows may be taking over.
                QTimer::singleShot(0, widget, [&context] {
                    // By now focus has settled. If it moved to another window of the program,
                    // AnyActive is true and the picker goes on; otherwise it ends. The widget is
                    // the timer's context, so the call is dropped if the window is destroyed
                    // first.
                    if (context.PickerActive() && !AnyActive(context))
                        context.EndPicker("app-deactivated");
                });
                break;
            case QEvent::WindowStateChange:
                // Only minimising ends the picker; maximising and restoring pass through this case
                // without effect.
                if (widget->isMinimized())
                    context.EndPicker("owner-hidden");
                break;
            case QEvent::Hide:
                context.EndPicker("owner-hidden");
                break;
            case QEvent::Resize:
                if (density)
                    density->SizeChanged(widget.data());
                break;
            default:
                break;
        }
    });

    // Input (a window presented over this one blocks it already, in its tunnel): while the
    // element picker runs, keys and pointer go to the picker.
    window.AddTunnelHandler([self, &context, &styles, &builder, id](RoutedEvent& routed) {
        if (!self)
            return;
        const QEvent::Type type = routed.Event->type();
        // Outside picker mode input goes its normal way, untouched by this handler.
        if (!context.PickerActive())
            return;
        // A protected window keeps its own typing and pointer input during picking, yet Escape and
        // Tab still drive the picker from there.
        const bool protectedWindow = InterfaceStyles::PickerProtectedWindow(id);
        if (type == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(routed.Event);
            if (key->key() == Qt::Key_Escape) {
                routed.Handled = true;
                // Marked as handled before the picker ends, so the same Escape does not also reach
                // the window and close a dialog, for instance.
                context.EndPicker("escape");
            } else if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                       (key->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier) {
                routed.Handled = true;
                // Qt usually reports Shift+Tab as Backtab, but Tab with Shift is accepted as well:
                // both step backwards and plain Tab forwards. With Ctrl or Alt held the key is no
                // step and falls to the next branch.
                styles.CyclePickerCandidate(key->key() == Qt::Key_Backtab ||
                                            key->modifiers() == Qt::ShiftModifier);
            } else if (!protectedWindow) {
                routed.Handled = true;
            }
            return;
        }
        if (protectedWindow)
            return;
        // Global coordinates are mapped to the window, because the event's local position belongs
        // to whichever child received it.
        auto candidates = [&](const QMouseEvent& mouse) {
            return UiBuilder::PickCandidates(self, self->mapFromGlobal(mouse.globalPosition()));
        };
        if (type == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(routed.Event);
            // With an origin recorded for pointer 0, the id press and release use too, moves are
            // swallowed and the preview stays put. Other moves update the preview and still reach
            // the widgets.
            if (builder.PickerBoundary().HasOrigin(0))
                routed.Handled = true;
            else
                styles.PreviewPicker(candidates(*mouse));
        } else if (type == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(routed.Event);
            // Taken for every button, so picking an element never also clicks it.
            routed.Handled = true;
            builder.PickerBoundary().PressAndSelect(0, PointerButton(mouse->button()), id,
                                                    candidates(*mouse), mouse->timestamp());
        } else if (type == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(routed.Event);
            // Consumed only when the boundary claims it; any other release goes on to the widgets.
            if (builder.PickerBoundary().Release(0, id, candidates(*mouse),
                                                 PointerButton(mouse->button()),
                                                 mouse->timestamp()))
                routed.Handled = true;
        }
    });

    // Geometry: a kept window opens at its remembered size, always inside the working area.
    window.OnOpened([self, geometry, id](UiWindow&) {
        if (!self || !geometry)
            return;
        geometry->Opened(self.data(), self->isVisible());
    });
    // Runs at attach time, before the opening callback above. A window without a saved record
    // keeps the size and place its maker gave it.
    if (geometry && WindowPlacementValue::Kept(id)) {
        if (const auto saved = geometry->Saved(id)) {
            const auto size = geometry->RestoredSize(id);
            const JsonValue* x = saved->Find("x");
            const JsonValue* y = saved->Find("y");
            if (size)
                window.resize(static_cast<int>(std::lround(size->first)),
                              static_cast<int>(std::lround(size->second)));
            // Position is restored only when both coordinates were saved; one alone leaves the
            // place unchanged.
            if (x && y)
                window.move(static_cast<int>(x->ToDouble().value_or(0)),
                            static_cast<int>(y->ToDouble().value_or(0)));
            // Must follow the resize and the move, since it picks the screen from the resulting
            // centre. A place saved on a monitor since unplugged is brought back this way.
            KeepOnScreen(window);
        }
    }
}

}  // namespace daduz
