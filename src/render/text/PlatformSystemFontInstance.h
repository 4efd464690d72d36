#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/text/InterfaceFont.h"

namespace daduz {

// Which variable-font instance the system interface font uses at a weight, style and size,
// as the platform bridge library reports it. Process-wide, cached under its own lock
// (256 entries, then emptied; a report of nothing is remembered too).
class PlatformSystemFontInstance {
  public:
    struct NativeInstance {
        HarfBuzzFontInstance Settings;
        std::string Postscript;
        std::string Family;
        bool operator==(const NativeInstance&) const = default;
    };
    // (point size, weight, italic flag, buffer or null, capacity) → text length + 1, or 0.
    using Export = int32_t (*)(double, int32_t, int32_t, uint8_t*, int32_t);

    static std::optional<NativeInstance> Get(int32_t weight, InterfaceFontStyle style,
                                             double pointSize);
    // InvalidDataError "Системный шрифт не предоставил параметры экземпляра." for none.
    static HarfBuzzFontInstance Query(int32_t weight, InterfaceFontStyle style, double pointSize);
    static std::optional<HarfBuzzFontInstance> Resolve(const InterfaceTypeface& typeface,
                                                       double pointSize);
    static std::optional<NativeInstance> Read(int32_t weight, InterfaceFontStyle style,
                                              double pointSize);

    static size_t CachedCountForTesting();
    // Binds this export instead of the library's (null: bind the library again).
    static void UseExportForTesting(Export e);
};

}  // namespace daduz
