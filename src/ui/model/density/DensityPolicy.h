#pragma once

#include <optional>
#include <string_view>

namespace daduz {

// How windows choose their metrics; stored by name.
enum class DensityPolicy {
    Auto = 0,      // compact by window size
    Ordinary = 1,  // never compact
    Compact = 2,   // always compact where a compact mode exists
};

class DensityPolicies {
  public:
    // "Auto", "Ordinary", "Compact"; std::out_of_range("policy") outside the enumeration.
    static std::string_view Name(DensityPolicy policy);
    // Exactly one of the three names (case and spaces count); none otherwise.
    static std::optional<DensityPolicy> Parse(std::string_view name);
    static bool Defined(DensityPolicy policy);
};

}  // namespace daduz
