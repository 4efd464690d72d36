#include "ui/qt/controls/ControlTrace.h"

#include <QWidget>

#include "ui/qt/base/WidgetBinding.h"

namespace daduz {

std::string ControlTrace::OwnerName(const QWidget* widget) {
    if (!widget)
        return "none";
    for (const QWidget* up = widget; up; up = up->parentWidget())
        if (const WidgetBinding* bound = WidgetBinding::Of(up))
            return bound->Descriptor().Id();
    return widget->metaObject()->className();
}

}  // namespace daduz
