#pragma once

#include <cstdint>
#include <string>

namespace daduz {

// One product's codes as the windows show them.
struct HonestProduct {
    std::string Gtin;
    std::string Name;
    int32_t Loaded = 0;
    int32_t Free = 0;
    int32_t Printed = 0;
    int32_t Reserved = 0;
    bool Remark = false;

    bool operator==(const HonestProduct&) const = default;
};

}  // namespace daduz
