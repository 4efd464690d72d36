/*
 * Builds live copies between Qt properties that are looked up by name at run time. Link resolves
 * both properties, creates a PropertyLink owned by the target, connects the notify signals to its
 * two slots and runs the first copy itself. Both directions share one flag, so a copy under way
 * shuts out the opposite one.
 */
#include "ui/qt/controls/PropertyLinks.h"

#include <QMetaProperty>
#include <QPointer>

#include <stdexcept>
#include <string>

#include "ui/qt/base/EventGuard.h"

namespace daduz {

namespace {

QMetaProperty Find(const QObject& object, const char* name) {
    const QMetaObject* meta = object.metaObject();
    const int index = meta->indexOfProperty(name);
    if (index < 0)
        throw std::logic_error(std::string("Property ") + name + " is not registered on " +
                               meta->className());
    return meta->property(index);
}

}  // namespace

// One link: copies the value across while no copy of this link is under way.
class PropertyLink final : public QObject {
    Q_OBJECT

  public:
    PropertyLink(QObject& target, QMetaProperty targetProperty, QObject& source,
                 QMetaProperty sourceProperty)
        : QObject(&target),
          target_(&target),
          source_(&source),
          targetProperty_(targetProperty),
          sourceProperty_(sourceProperty) {}

  public slots:
    void Forward() { Copy(source_, sourceProperty_, target_, targetProperty_); }
    void Back() { Copy(target_, targetProperty_, source_, sourceProperty_); }

  private:
    void Copy(QObject* from, const QMetaProperty& read, QObject* to, const QMetaProperty& write) {
        if (copying_ || !from || !to)
            return;
        // Set before the write because the target's notify signal can call Back from inside it.
        // With a source of 7 and a target that clamps to 5, Back then returns at once and the
        // source stays 7.
        copying_ = true;
        EventGuard::Run("property link", [&] {
            const QVariant value = read.read(from);
            if (write.read(to) != value)
                write.write(to, value);
        });
        copying_ = false;
    }

    QPointer<QObject> target_;
    QPointer<QObject> source_;
    QMetaProperty targetProperty_;
    QMetaProperty sourceProperty_;
    bool copying_ = false;
};

void PropertyLinks::Link(QObject& target, const char* targetProperty, QObject& source,
                         const char* sourceProperty, Mode mode) {
    // Both lookups come before the allocation, so a missing name throws with no link created or
    // connected.
    const QMetaProperty from = Find(source, sourceProperty);
    const QMetaProperty to = Find(target, targetProperty);
    auto* link = new PropertyLink(target, to, source, from);
    const QMetaObject* meta = link->metaObject();
    // Without a notify signal on the source, the copy at the end of Link is the only one in this
    // direction.
    if (from.hasNotifySignal())
        QObject::connect(&source, from.notifySignal(), link,
                         meta->method(meta->indexOfSlot("Forward()")));
    if (mode == TwoWay && to.hasNotifySignal())
        QObject::connect(&target, to.notifySignal(), link,
                         meta->method(meta->indexOfSlot("Back()")));
    link->Forward();
}

}  // namespace daduz

#include "PropertyLinks.moc"
