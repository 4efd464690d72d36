#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "settings/HostJsonCollections.h"
#include "settings/HostJsonShape.h"
#include "settings/Shared.h"
#include "settings/TextMap.h"

namespace daduz {

// The states in which a property may be set; the contract tables share one array between
// every property of a part (and the state sets between parts).
using StateSet = Shared<StringArray>;
// Property name → its states, in the contract's order.
using PartProperties = TextMap<StateSet>;

// One styleable part of an element: its id ("backing"), its Russian name ("Фон") and the
// properties it has with the states of each.
class PartContract {
  public:
    PartContract(std::string Id, std::string Name, Shared<PartProperties> Properties);

    const std::string& Id() const { return Id_; }
    const std::string& Name() const { return Name_; }
    const Shared<PartProperties>& Properties() const { return Properties_; }

    // The property's states, or null when the part does not have it.
    const StringArray* StatesOf(std::string_view property) const;

    // Id and name by value, Properties by identity.
    friend bool operator==(const PartContract& a, const PartContract& b);
    size_t Hash() const;
    std::string ToString() const;

  private:
    std::string Id_;
    std::string Name_;
    Shared<PartProperties> Properties_;
};

using PartContractArray = std::vector<PartContract>;

template <>
struct HostJsonShape<PartContract> {
    static const HostJsonRecordEntry<PartContract>& Entry();
};

}  // namespace daduz
