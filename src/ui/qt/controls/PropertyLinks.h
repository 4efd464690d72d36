#pragma once

#include <QObject>

namespace daduz {

// Ties a Qt property of one object to a named property of another, for the parts inside
// our composite controls: one way (the target follows the source) or both ways. A change
// that arrives through the link is never sent back along it, so two properties that
// normalise values differently cannot bounce a value between them. The link lasts as long
// as both objects.
class PropertyLinks {
  public:
    enum Mode { OneWay = 1, TwoWay = 2 };

    // A property missing on the source (or on the target) is a programming fault:
    // std::logic_error "Property <name> is not registered on <type>". The target takes the
    // source's value at once.
    static void Link(QObject& target, const char* targetProperty, QObject& source,
                     const char* sourceProperty, Mode mode);
};

}  // namespace daduz
