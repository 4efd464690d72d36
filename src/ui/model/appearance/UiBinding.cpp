/*
 * Keeps one element's descriptor, control and repaint callback together and reports descriptor
 * changes to the appearance system. Make builds the binding and registers it; the later setters
 * build a changed copy and pass it through Reregister, which puts the old one back on failure.
 * JoinedVisualTree writes its links directly and calls Attach instead. Apply carries repaint
 * requests the other way, to the control. The styles object is held by reference and must outlive
 * the binding.
 */
#include "ui/model/appearance/UiBinding.h"

#include <utility>
#include <vector>

#include "core/base/Errors.h"
#include "ui/model/appearance/BoundControl.h"
#include "ui/model/appearance/InterfaceStyles.h"

namespace daduz {

UiBinding::UiBinding(InterfaceStyles& styles, std::shared_ptr<BoundControl> control,
                     UiDescriptor descriptor, Repaint repaint)
    : styles_(styles),
      control_(std::move(control)),
      descriptor_(std::move(descriptor)),
      repaint_(std::move(repaint)) {}

std::shared_ptr<UiBinding> UiBinding::Registered(std::shared_ptr<UiBinding> binding) {
    // Has to run once a shared_ptr owns the binding, so it cannot be part of the constructor.
    binding->styles_.Register(binding);
    return binding;
}

std::shared_ptr<UiBinding> UiBinding::Make(InterfaceStyles& styles,
                                           std::shared_ptr<BoundControl> control,
                                           UiDescriptor descriptor, Repaint repaint) {
    return Registered(std::shared_ptr<UiBinding>(
        new UiBinding(styles, std::move(control), std::move(descriptor), std::move(repaint))));
}

std::shared_ptr<UiBinding> UiBinding::Make(InterfaceStyles& styles,
                                           std::shared_ptr<BoundControl> control,
                                           UiDescriptor descriptor, PlainRepaint repaint) {
    Repaint any;
    // An empty callback stays empty; wrapped in the lambda it would look set, and Apply would
    // throw std::bad_function_call.
    if (repaint) {
        any = [plain = std::move(repaint)](bool) { plain(); };
    }
    return Make(styles, std::move(control), std::move(descriptor), std::move(any));
}

BoundControl* UiBinding::View() const {
    return control_ && control_->Exists() ? control_.get() : nullptr;
}

bool UiBinding::Live() const {
    return control_ && control_->Live();
}

void UiBinding::Apply(bool remeasure) {
    BoundControl* control = View();
    if (!control || !control->Attached()) {
        return;
    }
    ++paintRequests_;
    if (remeasure) {
        ++metricRequests_;
        control->InvalidateMeasure();
    }
    if (repaint_) {
        repaint_(remeasure);
    }
}

void UiBinding::Reregister(UiDescriptor descriptor) {
    // Register receives the binding itself, so the new descriptor must be in place before the
    // call.
    UiDescriptor before = std::exchange(descriptor_, std::move(descriptor));
    try {
        styles_.Register(shared_from_this());
    } catch (...) {
        descriptor_ = std::move(before);
        throw;
    }
}

void UiBinding::SetRole(std::optional<std::string> role) {
    if (descriptor_.Role() == role) {
        return;
    }
    Reregister(descriptor_.WithRole(std::move(role)));
}

void UiBinding::SetStyleOwner(const std::string& ownerId) {
    const UiDescriptor* owner = styles_.Catalogued(ownerId);
    // Ownership is one level deep: if B already follows C, A cannot follow B.
    if (ownerId == descriptor_.Id() || !owner || owner->StyleOwner()) {
        throw InvalidDataError("Некорректный общий владелец оформления.");
    }
    Reregister(descriptor_.WithStyleOwner(ownerId));
}

void UiBinding::ContentField() {
    PartContractArray kept;
    // A plain "field" with backing, text, font, border and focus keeps backing, border and focus.
    for (const PartContract& part : *descriptor_.Parts()) {
        if (part.Id() != "text" && part.Id() != "font") {
            kept.push_back(part);
        }
    }
    Reregister(descriptor_.WithParts(std::move(kept)));
}

void UiBinding::Describe(UiDescriptor descriptor) {
    Reregister(std::move(descriptor));
}

void UiBinding::JoinedVisualTree() {
    if (!control_) {
        return;
    }
    // Both start empty, so joining a tree without styled ancestors clears the earlier links.
    std::optional<std::string> parent;
    std::optional<std::string> backgroundOwner;
    control_->ForEachBoundAncestor([&](const UiBinding& ancestor) {
        const UiDescriptor& d = ancestor.Descriptor();
        if (!parent) {
            parent = d.Id();
        }
        // The walk goes on past the parent until a backing turns up; the parent itself may have
        // it.
        if (d.FindPart("backing")) {
            backgroundOwner = d.Id();
            return false;
        }
        return true;
    });
    descriptor_ =
        descriptor_.WithParent(std::move(parent)).WithBackgroundOwner(std::move(backgroundOwner));
    styles_.Attach(shared_from_this());
    styles_.RunMetricsHook(*control_);
}

}  // namespace daduz
