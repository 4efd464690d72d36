/*
 * Answers which states a part's property allows, and takes the comparison, hash and text of a part
 * from one shared record entry, so that they agree on which members count.
 */
#include "ui/model/appearance/PartContract.h"

#include <utility>

#include "settings/HostJsonRecord.h"

namespace daduz {

PartContract::PartContract(std::string Id, std::string Name, Shared<PartProperties> Properties)
    : Id_(std::move(Id)), Name_(std::move(Name)), Properties_(std::move(Properties)) {}

const StringArray* PartContract::StatesOf(std::string_view property) const {
    const StateSet* states = Properties_->Find(property);
    // Null means the property is absent; a property with no states gives a pointer to an empty
    // array instead. The pointer borrows from the shared set and must not outlive it.
    return states ? &states->Value() : nullptr;
}

const HostJsonRecordEntry<PartContract>& HostJsonShape<PartContract>::Entry() {
    static const auto entry =
        HostJsonRecordOf<PartContract>("PartContract", HostJsonMember("Id", &PartContract::Id),
                                       HostJsonMember("Name", &PartContract::Name),
                                       HostJsonMember("Properties", &PartContract::Properties)
                                           .Kind("DictionaryStringStringArray"));
    return entry;
}

bool operator==(const PartContract& a, const PartContract& b) {
    return HostJsonShape<PartContract>::Entry().Same(a, b);
}

size_t PartContract::Hash() const {
    return HostJsonShape<PartContract>::Entry().Hash(*this);
}

std::string PartContract::ToString() const {
    std::string out;
    HostJsonShape<PartContract>::Entry().Text(*this, out);
    return out;
}

}  // namespace daduz
