#pragma once

#include <string>
#include <string_view>

#include "ui/model/PaintValue.h"
#include "ui/model/UiDescriptor.h"

namespace daduz {

class WidgetBinding;

// What the styled widgets ask of the appearance system: the current theme, each resolved
// value, and the bookkeeping of their bindings (registration under the element id, the
// links recorded when a widget joins a window, the end of a binding).
class StyleHost {
  public:
    virtual ~StyleHost() = default;

    // "Light", "Dark" or "Gray".
    virtual const std::string& Theme() const = 0;
    virtual PaintValue Resolve(const UiDescriptor& descriptor, std::string_view part,
                               std::string_view state, std::string_view property) const = 0;
    // Enters or replaces the binding's descriptor under its id. Raises InvalidDataError
    // "Повторный ID: " + id while another live widget holds the id; nothing is stored then.
    virtual void Register(WidgetBinding& binding) = 0;
    // The binding joined a window and its links (Parent, BackgroundOwner) are recorded.
    virtual void Attach(WidgetBinding& binding) = 0;
    // The binding ends, or its widget is retired: its id no longer names it.
    virtual void Forget(WidgetBinding& binding) = 0;
};

}  // namespace daduz
