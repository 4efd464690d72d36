/*
 * Stores a named palette and describes its two members once, in a table that equality, hash and
 * text form share.
 */
#include "settings/ColorList.h"

#include <utility>

#include "settings/HostJsonRecord.h"

namespace daduz {

ColorList::ColorList(std::string Name, Shared<SwatchArray> Colors)
    : Name_(std::move(Name)), Colors_(std::move(Colors)) {}

const HostJsonRecordEntry<ColorList>& HostJsonShape<ColorList>::Entry() {
    // Kind sets the name that the text form shows in place of the swatches; without it the general
    // name of the collection type would appear.
    static const auto entry = HostJsonRecordOf<ColorList>(
        "ColorList", HostJsonMember("Name", &ColorList::Name),
        HostJsonMember("Colors", &ColorList::Colors).Kind("SwatchArray"));
    return entry;
}

bool operator==(const ColorList& a, const ColorList& b) {
    return HostJsonShape<ColorList>::Entry().Same(a, b);
}

size_t ColorList::Hash() const {
    return HostJsonShape<ColorList>::Entry().Hash(*this);
}

std::string ColorList::ToString() const {
    std::string out;
    HostJsonShape<ColorList>::Entry().Text(*this, out);
    return out;
}

}  // namespace daduz
