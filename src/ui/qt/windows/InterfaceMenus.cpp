/*
 * Keeps at most one menu panel open in a host window and closes it from an application-wide event
 * filter. The opener shows the panel and hands it over through SetOpenPanel; Close only hides and
 * forgets it, so the widget stays with its owner. While no panel is set, the filter lets every
 * event through.
 */
#include "ui/qt/windows/InterfaceMenus.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>

namespace daduz {

InterfaceMenus::InterfaceMenus(UiBuilder& builder, QWidget& host, std::string windowKey)
    : builder_(builder), host_(host), key_(std::move(windowKey)) {
    strip_ = new QWidget(&host);
    strip_->setObjectName(QString::fromStdString(key_ + ".menus"));
    auto* row = new QHBoxLayout(strip_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A press reaches the application before its target: the panel closes first, the press
    // then goes on.
    qApp->installEventFilter(this);
}

InterfaceMenus::~InterfaceMenus() {
    if (qApp)
        qApp->removeEventFilter(this);
}

void InterfaceMenus::Close() {
    if (open_)
        open_->hide();
    open_ = nullptr;
}

bool InterfaceMenus::eventFilter(QObject* watched, QEvent* event) {
    if (!open_)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Other windows are left alone: isAncestorOf is false for a widget in another window.
    if (!widget || !(widget == &host_ || host_.isAncestorOf(widget)))
        return false;
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape)
            return false;
        // Escape is consumed here, so it closes the panel without also reaching the host.
        Close();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        const bool inside = widget == open_ || open_->isAncestorOf(widget) || widget == strip_ ||
                            strip_->isAncestorOf(widget);
        if (!inside)
            Close();
    }
    return false;
}

}  // namespace daduz
