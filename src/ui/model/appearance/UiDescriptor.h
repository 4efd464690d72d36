#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "settings/HostJsonCollections.h"
#include "settings/HostJsonShape.h"
#include "settings/Shared.h"
#include "ui/model/appearance/PartContract.h"

namespace daduz {

// The immutable description of one styled element: its dotted id (window, area, item:
// "editor.print.queue.ship.prev"), its window (the id's first segment), a human name, its
// family and role, the ids of its nearest styled ancestor and of the nearest one with a
// backing, its styleable parts, its instance name, its layout metrics and the element whose
// values it shares. A change is a copy with one field replaced (the With… calls).
//
// An absent role is not the empty role: rules that speak of an empty role do not apply to
// an element that has none.
class UiDescriptor {
  public:
    using Metric = DictionaryStringDouble;

    UiDescriptor(std::string Id, std::string Window, std::string Name, std::string Family,
                 std::optional<std::string> Role, std::optional<std::string> Parent,
                 std::optional<std::string> BackgroundOwner, Shared<PartContractArray> Parts,
                 std::string Instance = "primary",
                 std::optional<Shared<Metric>> Metrics = std::nullopt,
                 std::optional<std::string> StyleOwner = std::nullopt);

    const std::string& Id() const { return Id_; }
    const std::string& Window() const { return Window_; }
    const std::string& Name() const { return Name_; }
    const std::string& Family() const { return Family_; }
    const std::optional<std::string>& Role() const { return Role_; }
    const std::optional<std::string>& Parent() const { return Parent_; }
    const std::optional<std::string>& BackgroundOwner() const { return BackgroundOwner_; }
    const Shared<PartContractArray>& Parts() const { return Parts_; }
    const std::string& Instance() const { return Instance_; }
    const std::optional<Shared<Metric>>& Metrics() const { return Metrics_; }
    const std::optional<std::string>& StyleOwner() const { return StyleOwner_; }

    // The role is exactly this text (an absent role equals none).
    bool RoleIs(std::string_view role) const { return Role_ && *Role_ == role; }
    // The first part with this id, or null.
    const PartContract* FindPart(std::string_view id) const;

    UiDescriptor WithId(std::string value) const;
    UiDescriptor WithWindow(std::string value) const;
    UiDescriptor WithName(std::string value) const;
    UiDescriptor WithFamily(std::string value) const;
    UiDescriptor WithRole(std::optional<std::string> value) const;
    UiDescriptor WithParent(std::optional<std::string> value) const;
    UiDescriptor WithBackgroundOwner(std::optional<std::string> value) const;
    UiDescriptor WithParts(Shared<PartContractArray> value) const;
    UiDescriptor WithInstance(std::string value) const;
    UiDescriptor WithMetrics(std::optional<Shared<Metric>> value) const;
    UiDescriptor WithStyleOwner(std::optional<std::string> value) const;

    // Member by member; Parts and Metrics by identity.
    friend bool operator==(const UiDescriptor& a, const UiDescriptor& b);
    size_t Hash() const;
    std::string ToString() const;

  private:
    std::string Id_;
    std::string Window_;
    std::string Name_;
    std::string Family_;
    std::optional<std::string> Role_;
    std::optional<std::string> Parent_;
    std::optional<std::string> BackgroundOwner_;
    Shared<PartContractArray> Parts_;
    std::string Instance_;
    std::optional<Shared<Metric>> Metrics_;
    std::optional<std::string> StyleOwner_;
};

using UiDescriptorArray = std::vector<UiDescriptor>;

template <>
struct HostJsonShape<UiDescriptor> {
    static const HostJsonRecordEntry<UiDescriptor>& Entry();
};

}  // namespace daduz
