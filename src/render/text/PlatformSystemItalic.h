#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "render/text/InterfaceFaceTraits.h"
#include "render/text/PlatformSystemFontInstance.h"

namespace daduz {

// A static italic face of the system interface font for one weight, made from the
// bridge library's font file with every axis but optical size pinned to the instance the
// system uses at 13 pt, and registered with the interface toolkit. Process-wide: one
// family (or a remembered failure) per weight, under its own lock, which is always taken
// before the instance lock.
class PlatformSystemItalic {
  public:
    // The family the toolkit uses for the system interface font when no italic is made.
    static constexpr const char* kInterfaceFamily = InterfaceFaceTraits::kInterfaceFamily;

    using Trait = InterfaceFaceTraits::Trait;
    // What the toolkit gives back for a registered face: its family name and identity.
    struct Registered {
        std::string Family;
        const void* Identity = nullptr;
    };
    // The toolkit's side: register the font bytes under the collection key; none when it
    // rejects them.
    using Registrar = std::function<std::optional<Registered>(
        const std::string& collectionKey, const std::string& sourceKey, const std::string& bytes,
        int32_t weight)>;
    // (weight, italic flag, buffer or null, capacity) → file length, or 0.
    using Export = int32_t (*)(int32_t, int32_t, uint8_t*, int32_t);

    static void SetRegistrar(Registrar registrar);
    static std::optional<std::string> TryFamily(int32_t weight, bool italic);
    static std::optional<Trait> TryTrait(const void* identity);
    // InvalidDataError with the failing step's message.
    static std::string Create(int32_t weight);
    static std::string Instantiate(const std::string& bytes, const HarfBuzzFontInstance& settings);
    static std::optional<std::string> LastFailure();

    static void UseExportForTesting(Export e);
    static void ResetForTesting();
};

// The interface font family for a weight and style: the created italic when there is one.
class PlatformInterfaceFont {
  public:
    static std::string Family(int32_t weight, bool italic);
};

}  // namespace daduz
