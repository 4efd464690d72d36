/*
 * Keeps a two-text record whose equality, hash and text form all go through one static member
 * table. A member added to the class but not to `Entry` is left out of all three.
 */
#include "settings/Recent.h"

#include <utility>

#include "settings/HostJsonRecord.h"

namespace daduz {

Recent::Recent(std::string Id, std::string Path) : Id_(std::move(Id)), Path_(std::move(Path)) {}

const HostJsonRecordEntry<Recent>& HostJsonShape<Recent>::Entry() {
    // Built on the first call and shared by later ones.
    static const auto entry = HostJsonRecordOf<Recent>("Recent", HostJsonMember("Id", &Recent::Id),
                                                       HostJsonMember("Path", &Recent::Path));
    return entry;
}

bool operator==(const Recent& a, const Recent& b) {
    return HostJsonShape<Recent>::Entry().Same(a, b);
}

size_t Recent::Hash() const {
    return HostJsonShape<Recent>::Entry().Hash(*this);
}

std::string Recent::ToString() const {
    std::string out;
    HostJsonShape<Recent>::Entry().Text(*this, out);
    return out;
}

}  // namespace daduz
