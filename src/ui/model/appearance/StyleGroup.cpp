#include "ui/model/appearance/StyleGroup.h"

#include <utility>

#include "settings/HostJsonRecord.h"

namespace daduz {

StyleGroup::StyleGroup(std::string Id, std::string Name, std::string Family)
    : Id_(std::move(Id)), Name_(std::move(Name)), Family_(std::move(Family)) {}

// A missing member keeps the empty text the empty group holds.
const HostJsonRecordEntry<StyleGroup>& HostJsonShape<StyleGroup>::Entry() {
    static const auto entry = HostJsonRecordOf<StyleGroup>(
        "StyleGroup", HostJsonMember("Id", &StyleGroup::Id),
        HostJsonMember("Name", &StyleGroup::Name), HostJsonMember("Family", &StyleGroup::Family));
    return entry;
}

}  // namespace daduz
