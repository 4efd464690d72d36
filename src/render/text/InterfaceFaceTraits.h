#pragma once

#include <cstdint>
#include <optional>

#include "render/text/InterfaceFont.h"

namespace daduz {

// The faces this program made and registered with the interface toolkit, by the toolkit's
// identity, with the weight and style each stands for. Process-wide, under its own lock:
// read while the toolkit shapes.
class InterfaceFaceTraits {
  public:
    // The family the toolkit uses for the system interface font when no italic is made.
    static constexpr const char* kInterfaceFamily = ".AppleSystemUIFont";

    struct Trait {
        int32_t Weight = 0;
        InterfaceFontStyle Style = InterfaceFontStyle::Italic;
        bool operator==(const Trait&) const = default;
    };

    static void Remember(const void* identity, Trait trait);
    static std::optional<Trait> Find(const void* identity);
    static void Clear();
};

}  // namespace daduz
