/*
 * Builds an interface profile from defaults or from ready parts, and describes its JSON members to
 * the settings serializer. The default constructor delegates to the full one, which moves its
 * arguments into the fields without checking them. The defaults are stated both there and in
 * Entry, so change them together.
 */
#include "ui/model/appearance/InterfaceProfile.h"

#include <utility>

#include "settings/HostJsonRecord.h"

namespace daduz {

// The saved colours start as an empty list, not as null: the profile check accepts zero colours
// but refuses a missing list.
InterfaceProfile::InterfaceProfile()
    : InterfaceProfile(kSchema, ListPaintValue{}, true, DefaultLocatorColor(), {}, {}, {}) {}

InterfaceProfile::InterfaceProfile(int32_t Schema, std::optional<ListPaintValue> SavedColors,
                                   bool LocatorEnabled, std::optional<PaintValue> LocatorColor,
                                   DictionaryStringPaintValue Values,
                                   DictionaryStringStyleGroup Groups,
                                   DictionaryStringString Membership)
    : Schema_(Schema),
      SavedColors_(std::move(SavedColors)),
      LocatorEnabled_(LocatorEnabled),
      LocatorColor_(std::move(LocatorColor)),
      Values_(std::move(Values)),
      Groups_(std::move(Groups)),
      Membership_(std::move(Membership)) {}

PaintValue InterfaceProfile::DefaultLocatorColor() {
    return PaintValue::Color(0, 142.0 / 255.0, 1, 1);
}

const HostJsonRecordEntry<InterfaceProfile>& HostJsonShape<InterfaceProfile>::Entry() {
    // Values, Groups and Membership have a const and a non-const getter, so the explicit template
    // arguments are needed to select the const one. InterfaceStyles::Clone copies through this
    // description, so a field added to the class but not listed here would be lost in the copy.
    static const auto entry = HostJsonRecordOf<InterfaceProfile>(
        "InterfaceProfile",
        HostJsonMember("Schema", &InterfaceProfile::Schema).Default(InterfaceProfile::kSchema),
        HostJsonMember("SavedColors", &InterfaceProfile::SavedColors)
            .Default(std::optional<ListPaintValue>(ListPaintValue{})),
        HostJsonMember("LocatorEnabled", &InterfaceProfile::LocatorEnabled).Default(true),
        HostJsonMember("LocatorColor", &InterfaceProfile::LocatorColor)
            .Default(std::optional<PaintValue>(InterfaceProfile::DefaultLocatorColor())),
        HostJsonMember<InterfaceProfile, const DictionaryStringPaintValue&>(
            "Values", &InterfaceProfile::Values),
        HostJsonMember<InterfaceProfile, const DictionaryStringStyleGroup&>(
            "Groups", &InterfaceProfile::Groups),
        HostJsonMember<InterfaceProfile, const DictionaryStringString&>(
            "Membership", &InterfaceProfile::Membership));
    return entry;
}

}  // namespace daduz
