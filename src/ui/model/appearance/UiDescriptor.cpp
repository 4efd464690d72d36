/*
 * Builds element descriptors, derives changed copies from them and gives them equality, hash and
 * text. Nothing alters a descriptor in place: each With call copies the whole object, replaces one
 * field in the copy and returns it, and no rule between fields is checked on the way. Equality,
 * hash and text all go through one record entry, built on first use, that lists the members by
 * name, so the three work from the same list.
 */
#include "ui/model/appearance/UiDescriptor.h"

#include <utility>

#include "settings/HostJsonRecord.h"

namespace daduz {

UiDescriptor::UiDescriptor(std::string Id, std::string Window, std::string Name, std::string Family,
                           std::optional<std::string> Role, std::optional<std::string> Parent,
                           std::optional<std::string> BackgroundOwner,
                           Shared<PartContractArray> Parts, std::string Instance,
                           std::optional<Shared<Metric>> Metrics,
                           std::optional<std::string> StyleOwner)
    : Id_(std::move(Id)),
      Window_(std::move(Window)),
      Name_(std::move(Name)),
      Family_(std::move(Family)),
      Role_(std::move(Role)),
      Parent_(std::move(Parent)),
      BackgroundOwner_(std::move(BackgroundOwner)),
      Parts_(std::move(Parts)),
      Instance_(std::move(Instance)),
      Metrics_(std::move(Metrics)),
      StyleOwner_(std::move(StyleOwner)) {}

// Searches in order, so with repeated ids the first part wins. Parts_ must hold an array, as it is
// dereferenced without a test. The result points into that array, so use it only while the array
// is kept alive.
const PartContract* UiDescriptor::FindPart(std::string_view id) const {
    for (const auto& part : *Parts_) {
        if (part.Id() == id) {
            return &part;
        }
    }
    return nullptr;
}

// The window is not derived again from the new id. Moving "editor.tab" to "data.tab" also needs
// WithWindow("data"), or UiProfileRules::ValidateDescriptor rejects the pair.
UiDescriptor UiDescriptor::WithId(std::string value) const {
    UiDescriptor copy = *this;
    copy.Id_ = std::move(value);
    return copy;
}

UiDescriptor UiDescriptor::WithWindow(std::string value) const {
    UiDescriptor copy = *this;
    copy.Window_ = std::move(value);
    return copy;
}

UiDescriptor UiDescriptor::WithName(std::string value) const {
    UiDescriptor copy = *this;
    copy.Name_ = std::move(value);
    return copy;
}

UiDescriptor UiDescriptor::WithFamily(std::string value) const {
    UiDescriptor copy = *this;
    copy.Family_ = std::move(value);
    return copy;
}

// Passing nullopt removes the role, while passing an empty string sets a role that is present and
// empty. The token rules for toggles and buttons answer only the second.
UiDescriptor UiDescriptor::WithRole(std::optional<std::string> value) const {
    UiDescriptor copy = *this;
    copy.Role_ = std::move(value);
    return copy;
}

UiDescriptor UiDescriptor::WithParent(std::optional<std::string> value) const {
    UiDescriptor copy = *this;
    copy.Parent_ = std::move(value);
    return copy;
}

UiDescriptor UiDescriptor::WithBackgroundOwner(std::optional<std::string> value) const {
    UiDescriptor copy = *this;
    copy.BackgroundOwner_ = std::move(value);
    return copy;
}

// Since parts compare by identity, putting in a separate array with the same contents makes the
// copy unequal to its source.
UiDescriptor UiDescriptor::WithParts(Shared<PartContractArray> value) const {
    UiDescriptor copy = *this;
    copy.Parts_ = std::move(value);
    return copy;
}

UiDescriptor UiDescriptor::WithInstance(std::string value) const {
    UiDescriptor copy = *this;
    copy.Instance_ = std::move(value);
    return copy;
}

UiDescriptor UiDescriptor::WithMetrics(std::optional<Shared<Metric>> value) const {
    UiDescriptor copy = *this;
    copy.Metrics_ = std::move(value);
    return copy;
}

UiDescriptor UiDescriptor::WithStyleOwner(std::optional<std::string> value) const {
    UiDescriptor copy = *this;
    copy.StyleOwner_ = std::move(value);
    return copy;
}

const HostJsonRecordEntry<UiDescriptor>& HostJsonShape<UiDescriptor>::Entry() {
    // A new field has to be added to this list, or equality, hash and text will not take it into
    // account. The default for Instance repeats the one in the constructor, so change the two
    // together.
    static const auto entry = HostJsonRecordOf<UiDescriptor>(
        "UiDescriptor", HostJsonMember("Id", &UiDescriptor::Id),
        HostJsonMember("Window", &UiDescriptor::Window),
        HostJsonMember("Name", &UiDescriptor::Name),
        HostJsonMember("Family", &UiDescriptor::Family),
        HostJsonMember("Role", &UiDescriptor::Role),
        HostJsonMember("Parent", &UiDescriptor::Parent),
        HostJsonMember("BackgroundOwner", &UiDescriptor::BackgroundOwner),
        HostJsonMember("Parts", &UiDescriptor::Parts).Kind("PartContractArray"),
        HostJsonMember("Instance", &UiDescriptor::Instance).Default("primary"),
        HostJsonMember("Metrics", &UiDescriptor::Metrics),
        HostJsonMember("StyleOwner", &UiDescriptor::StyleOwner));
    return entry;
}

bool operator==(const UiDescriptor& a, const UiDescriptor& b) {
    return HostJsonShape<UiDescriptor>::Entry().Same(a, b);
}

size_t UiDescriptor::Hash() const {
    return HostJsonShape<UiDescriptor>::Entry().Hash(*this);
}

std::string UiDescriptor::ToString() const {
    std::string out;
    HostJsonShape<UiDescriptor>::Entry().Text(*this, out);
    return out;
}

}  // namespace daduz
