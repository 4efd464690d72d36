#pragma once

#include <string>

#include "settings/HostJsonShape.h"
#include "settings/TextMap.h"

namespace daduz {

// A named group of elements that share appearance values: its id, its name and the family
// of its members. A plain object: made empty (all three empty) and then filled.
class StyleGroup {
  public:
    StyleGroup() = default;
    StyleGroup(std::string Id, std::string Name, std::string Family);

    const std::string& Id() const { return Id_; }
    const std::string& Name() const { return Name_; }
    const std::string& Family() const { return Family_; }

    void SetId(std::string value) { Id_ = std::move(value); }
    void SetName(std::string value) { Name_ = std::move(value); }
    void SetFamily(std::string value) { Family_ = std::move(value); }

    // Member by member (the profile's map of groups compares its entries).
    friend bool operator==(const StyleGroup&, const StyleGroup&) = default;

  private:
    std::string Id_;
    std::string Name_;
    std::string Family_;
};

using DictionaryStringStyleGroup = TextMap<StyleGroup>;

template <>
struct HostJsonShape<StyleGroup> {
    static const HostJsonRecordEntry<StyleGroup>& Entry();
};

}  // namespace daduz
