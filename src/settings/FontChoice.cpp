/*
 * Stores a chosen font and routes equality, hash and text form through one member table.
 */
#include "settings/FontChoice.h"

#include <utility>

#include "settings/HostJsonRecord.h"

namespace daduz {

FontChoice::FontChoice(std::string Family, double Size, int32_t Weight, bool Italic)
    : Family_(std::move(Family)), Size_(Size), Weight_(Weight), Italic_(Italic) {}

const HostJsonRecordEntry<FontChoice>& HostJsonShape<FontChoice>::Entry() {
    // Size is a double, so its two forms differ: 10.5 stays 10.5 in JSON but shows as 10,5 in
    // ToString. A NaN or infinite size can be shown as text, but writing it as JSON throws
    // std::invalid_argument.
    static const auto entry = HostJsonRecordOf<FontChoice>(
        "FontChoice", HostJsonMember("Family", &FontChoice::Family),
        HostJsonMember("Size", &FontChoice::Size), HostJsonMember("Weight", &FontChoice::Weight),
        HostJsonMember("Italic", &FontChoice::Italic));
    return entry;
}

bool operator==(const FontChoice& a, const FontChoice& b) {
    return HostJsonShape<FontChoice>::Entry().Same(a, b);
}

size_t FontChoice::Hash() const {
    return HostJsonShape<FontChoice>::Entry().Hash(*this);
}

std::string FontChoice::ToString() const {
    std::string out;
    HostJsonShape<FontChoice>::Entry().Text(*this, out);
    return out;
}

}  // namespace daduz
