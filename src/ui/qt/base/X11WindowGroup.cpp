/*
 * Groups a child window with its owner through the platform bridge, on the xcb platform only. Join
 * merely plants a WhenExposed object on the child's QWindow; the bridge is called once the child
 * is exposed, and success is recorded as a property of the child. Leave removes a waiting object
 * and detaches only if that property is set, so a window that never joined is left alone.
 */
#include "ui/qt/base/X11WindowGroup.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdint>

#include "core/base/PlatformBridge.h"
#include "ui/qt/base/EventGuard.h"

namespace daduz {

namespace {

constexpr const char* kJoined = "daduzX11Group";

void* Handle(QWidget& window) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(window.winId()));
}

template <class F>
F Bridge(const char* name) {
    // A failed lookup becomes a null pointer, which both callers test before calling.
    try {
        return reinterpret_cast<F>(PlatformBridge::Export(name));
    } catch (...) {
        return nullptr;
    }
}

// Waits for the child's first exposure: by then the window manager manages it and takes
// a state change by message.
class WhenExposed final : public QObject {
  public:
    // The child must already have a QWindow; being its parent, that QWindow also ends this
    // object's life.
    WhenExposed(QWidget& child, QWidget& owner)
        : QObject(child.windowHandle()), child_(&child), owner_(&owner) {
        child.windowHandle()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose && child_ && child_->windowHandle()->isExposed()) {
            EventGuard::Run("window group", [this] { Join(); });
            // Deferred because the object is still running its own event filter.
            deleteLater();
        }
        return false;
    }

  private:
    void Join() {
        if (!child_ || !owner_ || !child_->isVisible())
            return;
        using Begin = int32_t (*)(void*, void*);
        if (auto begin = Bridge<Begin>("labelpexton_begin_unowned_group");
            begin && begin(Handle(*child_), Handle(*owner_)) == 1)
            child_->setProperty(kJoined, true);
    }
    QPointer<QWidget> child_;
    QPointer<QWidget> owner_;
};

}  // namespace

void X11WindowGroup::Join(QWidget& child, QWidget& owner) {
    if (QGuiApplication::platformName() != "xcb")
        return;
    // winId() forces the native window into being; before that windowHandle() may be null.
    child.winId();
    owner.winId();
    if (child.windowHandle())
        new WhenExposed(child, owner);
}

void X11WindowGroup::Leave(QWidget& child) {
    // Goes before the property check, so a child that leaves before its exposure cannot join
    // afterwards.
    for (auto* pending :
         child.windowHandle() ? child.windowHandle()->findChildren<QObject*>() : QList<QObject*>())
        if (dynamic_cast<WhenExposed*>(pending))
            delete pending;
    if (!child.property(kJoined).toBool())
        return;
    // An invalid QVariant removes the property, so a second Leave does not detach again.
    child.setProperty(kJoined, QVariant());
    using Detach = void (*)(void*);
    if (auto detach = Bridge<Detach>("labelpexton_detach_modal_window"))
        detach(Handle(child));
}

}  // namespace daduz
