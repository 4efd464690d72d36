#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace daduz {

// Qt's findChild and findChildren match by the meta-object of the nearest class that
// declares Q_OBJECT: asked for one of our widgets without it, they return any widget of that
// base and cast it. These match by the type itself.
template <class T>
QList<T*> ChildrenOf(const QObject& parent, const QString& name = QString(),
                     Qt::FindChildOptions options = Qt::FindChildrenRecursively) {
    QList<T*> found;
    for (QObject* child : parent.findChildren<QObject*>(name, options))
        if (auto* typed = dynamic_cast<T*>(child))
            found.push_back(typed);
    return found;
}

// In Qt's own order: the direct children first, then each child's own, the same way.
template <class T>
T* ChildOf(const QObject& parent, const QString& name = QString(),
           Qt::FindChildOptions options = Qt::FindChildrenRecursively) {
    for (QObject* child : parent.children())
        if (auto* typed = dynamic_cast<T*>(child); typed && (name.isNull() || child->objectName() == name))
            return typed;
    if (!(options & Qt::FindChildrenRecursively))
        return nullptr;
    for (QObject* child : parent.children())
        if (T* found = ChildOf<T>(*child, name, options))
            return found;
    return nullptr;
}

}  // namespace daduz
