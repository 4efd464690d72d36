/*
 * Both lookups climb the parent chain and read the ids of bound widgets: one stops at the first,
 * the other collects them up to the root.
 */
#include "ui/qt/controls/ControlTrace.h"

#include <QWidget>

#include "ui/qt/base/QtWindow.h"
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

std::vector<std::string> ControlTrace::PickCandidates(QWidget* root, QPointF at) {
    std::vector<std::string> ids;
    if (!root)
        return ids;
    if (const auto* window = dynamic_cast<const QtWindow*>(root->window());
        window && window->Tag() == "appearance")
        return ids;
    // Over bare root area childAt gives null, and the climb starts at the root itself.
    QWidget* hit = root->childAt(at.toPoint());
    for (QWidget* up = hit ? hit : root; up; up = up->parentWidget()) {
        if (const WidgetBinding* bound = WidgetBinding::Of(up))
            ids.push_back(bound->Descriptor().Id());
        // Checked after the root's own id is taken, so only its ancestors are left out.
        if (up == root)
            break;
    }
    return ids;
}

}  // namespace daduz
