/*
 * Converts the density setting to and from its stored name; parsing compares against the same
 * switch that gives the names, so the spellings cannot drift apart.
 */
#include "ui/model/density/DensityPolicy.h"

#include <stdexcept>

namespace daduz {

bool DensityPolicies::Defined(DensityPolicy policy) {
    return policy == DensityPolicy::Auto || policy == DensityPolicy::Ordinary ||
           policy == DensityPolicy::Compact;
}

std::string_view DensityPolicies::Name(DensityPolicy policy) {
    switch (policy) {
        case DensityPolicy::Auto:
            return "Auto";
        case DensityPolicy::Ordinary:
            return "Ordinary";
        case DensityPolicy::Compact:
            return "Compact";
    }
    // Reached only by a value cast from outside the enumeration. A new policy needs a case above
    // and an entry in Parse and Defined.
    throw std::out_of_range("policy");
}

std::optional<DensityPolicy> DensityPolicies::Parse(std::string_view name) {
    for (DensityPolicy p : {DensityPolicy::Auto, DensityPolicy::Ordinary, DensityPolicy::Compact}) {
        if (Name(p) == name)
            return p;
    }
    return std::nullopt;
}

}  // namespace daduz
