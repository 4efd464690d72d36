/*
 * Pairs a name with a shared list of channels and leaves comparison, hashing and text output to
 * one static member table.
 */
#include "settings/Swatch.h"

#include <utility>

#include "settings/HostJsonRecord.h"

namespace daduz {

// `Rgba` cannot be null, since `Shared` refuses that, but the number of channels is not checked
// here.
Swatch::Swatch(std::string Name, Shared<DoubleArray> Rgba)
    : Name_(std::move(Name)), Rgba_(std::move(Rgba)) {}

const HostJsonRecordEntry<Swatch>& HostJsonShape<Swatch>::Entry() {
    static const auto entry = HostJsonRecordOf<Swatch>(
        "Swatch", HostJsonMember("Name", &Swatch::Name), HostJsonMember("Rgba", &Swatch::Rgba));
    return entry;
}

bool operator==(const Swatch& a, const Swatch& b) {
    return HostJsonShape<Swatch>::Entry().Same(a, b);
}

size_t Swatch::Hash() const {
    return HostJsonShape<Swatch>::Entry().Hash(*this);
}

std::string Swatch::ToString() const {
    std::string out;
    HostJsonShape<Swatch>::Entry().Text(*this, out);
    return out;
}

}  // namespace daduz
