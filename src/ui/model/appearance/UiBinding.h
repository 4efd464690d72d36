#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/model/appearance/UiDescriptor.h"

namespace daduz {

class BoundControl;
class InterfaceStyles;

// The live link of one styled element: its current descriptor, the control's handle and
// the repaint callback. The control owns its binding; the appearance system's live table
// holds it weakly, and the binding holds only the control's handle, never the widget. Made
// only through Make, which registers it.
class UiBinding : public std::enable_shared_from_this<UiBinding> {
  public:
    // Called with the switch that asks for a re-measure as well.
    using Repaint = std::function<void(bool remeasure)>;
    using PlainRepaint = std::function<void()>;

    // Registers the new binding; the registration's failures ("Повторный ID: …") reach the
    // caller and nothing is stored.
    static std::shared_ptr<UiBinding> Make(InterfaceStyles& styles,
                                           std::shared_ptr<BoundControl> control,
                                           UiDescriptor descriptor, Repaint repaint);
    static std::shared_ptr<UiBinding> Make(InterfaceStyles& styles,
                                           std::shared_ptr<BoundControl> control,
                                           UiDescriptor descriptor, PlainRepaint repaint);

    UiBinding(const UiBinding&) = delete;
    UiBinding& operator=(const UiBinding&) = delete;

    const UiDescriptor& Descriptor() const { return descriptor_; }
    // The control, or null once it is gone.
    BoundControl* View() const;
    // The control exists, is attached and is visible in its window.
    bool Live() const;

    // Nothing when the control is gone or not attached; otherwise counts the request,
    // asks for a new measure when `remeasure` is set and calls the repaint callback.
    void Apply(bool remeasure);

    // Each replaces the descriptor by a copy and registers it again; when the registration
    // fails the descriptor stays as it was.
    void SetRole(std::optional<std::string> role);
    // Only another catalogued element without a style owner of its own: else
    // InvalidDataError "Некорректный общий владелец оформления.".
    void SetStyleOwner(const std::string& ownerId);
    // Every part but "text" and "font" (a field whose text an inner control paints).
    void ContentField();
    // A window describes the element again.
    void Describe(UiDescriptor descriptor);

    // The toolkit layer calls this each time the control joins a visual tree: the links to
    // the nearest styled ancestor and the nearest one with a backing are recorded, then the
    // appearance system's metrics hook runs with the control.
    void JoinedVisualTree();

    uint64_t PaintRequests() const { return paintRequests_; }
    uint64_t MetricRequests() const { return metricRequests_; }

  private:
    friend class InterfaceStyles;
    UiBinding(InterfaceStyles& styles, std::shared_ptr<BoundControl> control,
              UiDescriptor descriptor, Repaint repaint);
    void Reregister(UiDescriptor descriptor);
    static std::shared_ptr<UiBinding> Registered(std::shared_ptr<UiBinding> binding);

    InterfaceStyles& styles_;
    std::shared_ptr<BoundControl> control_;
    UiDescriptor descriptor_;
    Repaint repaint_;
    uint64_t paintRequests_ = 0;
    uint64_t metricRequests_ = 0;
};

}  // namespace daduz
