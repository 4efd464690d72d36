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

template <class T>
T* ChildOf(const QObject& parent, const QString& name = QString(),
           Qt::FindChildOptions options = Qt::FindChildrenRecursively) {
    for (QObject* child : parent.findChildren<QObject*>(name, options))
        if (auto* typed = dynamic_cast<T*>(child))
            return typed;
    return nullptr;
}

}  // namespace daduz
