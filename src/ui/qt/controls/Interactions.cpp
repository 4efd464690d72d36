/*
 * Recognises double clicks and toggles menus through event filters that are children of the widget
 * they watch, so each filter goes away with it. DoubleClickFilter feeds a widget's presses into
 * the one DoubleClick memory of the process, which decides whether a press completes a pair.
 * MenuToggleFilter records presses and releases on an anchor, and OpenMenu consults that record
 * before it shows the menu and reports back to it when the menu hides. The clock passed in is held
 * by reference in both filters and in the hide callback, so it must outlive them.
 */
#include "ui/qt/controls/Interactions.h"

#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "ui/model/text/DoubleClick.h"
#include "ui/model/text/MenuToggle.h"
#include "ui/model/text/UiClock.h"
#include "ui/qt/base/EventGuard.h"

namespace daduz {

namespace {

// Sees the widget's presses before the widget does (so also those it handles itself).
class DoubleClickFilter final : public QObject {
  public:
    DoubleClickFilter(QWidget& widget, UiClock& clock, std::function<bool()> condition,
                      std::function<void()> action)
        : QObject(&widget),
          widget_(widget),
          clock_(clock),
          condition_(std::move(condition)),
          action_(std::move(action)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &widget_ || (event->type() != QEvent::MouseButtonPress &&
                                    event->type() != QEvent::MouseButtonDblClick))
            return false;
        bool take = false;
        EventGuard::Run("double click", [&] {
            auto* mouse = static_cast<QMouseEvent*>(event);
            DoubleClick::Press press;
            press.At = clock_.Now();
            const QWidget* top = widget_.window();
            // Window coordinates let presses on two different widgets of one window be compared,
            // which the widget's own coordinates would not.
            const QPointF at = top ? widget_.mapTo(top, mouse->position()) : QPointF();
            press.X = at.x();
            press.Y = at.y();
            press.Window = top;
            press.ClickCount = event->type() == QEvent::MouseButtonDblClick ? 2 : 1;
            press.LeftButton = mouse->button() == Qt::LeftButton;
            press.Modifiers = mouse->modifiers() != Qt::NoModifier;
            if (Interactions::Memory().Take(press) != DoubleClick::Outcome::Double)
                return;
            // The condition is asked only once the pair is complete; if it fails, the widget still
            // gets the press.
            if (condition_ && !condition_())
                return;
            take = true;
            // Queued, so the action may delete the widget without pulling it from under its own
            // event handling. The lambda holds its own copy of the action, and the call is dropped
            // if the widget is destroyed first.
            QMetaObject::invokeMethod(
                &widget_, EventGuard::Wrap("double click action", [action = action_] { action(); }),
                Qt::QueuedConnection);
        });
        return take;
    }

  private:
    QWidget& widget_;
    UiClock& clock_;
    std::function<bool()> condition_;
    std::function<void()> action_;
};

// The anchor's toggle state, kept on the anchor.
class MenuToggleFilter final : public QObject {
  public:
    static constexpr const char* kName = "daduzMenuToggle";
    MenuToggleFilter(QWidget& anchor, UiClock& clock) : QObject(&anchor), clock_(clock) {
        setObjectName(QLatin1String(kName));
        anchor.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            toggle.Press(mouse->button() == Qt::LeftButton, clock_.Now());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            toggle.Release(clock_.Now());
        }
        return false;
    }
    MenuToggle toggle;
    UiClock& clock_;
};

}  // namespace

DoubleClick& Interactions::Memory() {
    static DoubleClick memory;
    return memory;
}

void Interactions::AttachDoubleClick(QWidget& widget, UiClock& clock,
                                     std::function<bool()> condition,
                                     std::function<void()> action) {
    widget.installEventFilter(
        new DoubleClickFilter(widget, clock, std::move(condition), std::move(action)));
}

bool Interactions::OpenMenu(QMenu& menu, QWidget& anchor, UiClock& clock) {
    // The filter declares no meta object: it is found by its name.
    auto* state = static_cast<MenuToggleFilter*>(anchor.findChild<QObject*>(
        QLatin1String(MenuToggleFilter::kName), Qt::FindDirectChildrenOnly));
    // The first call makes the filter, so the press that led to this call was not seen by it.
    if (!state)
        state = new MenuToggleFilter(anchor, clock);
    if (!state->toggle.TryOpen(clock.Now()))
        return false;
    QPointer<MenuToggleFilter> weak(state);
    // The connection fires once, so a menu opened repeatedly does not gather callbacks. A refused
    // open returns earlier and connects nothing.
    QObject::connect(&menu, &QMenu::aboutToHide, state, [weak, &clock] {
        if (weak)
            weak->toggle.Closed(clock.Now());
    }, Qt::SingleShotConnection);
    menu.popup(anchor.mapToGlobal(QPoint(0, anchor.height())));
    return true;
}

}  // namespace daduz
