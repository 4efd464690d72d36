#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// The picture a saved label or sheet carries under "previewPNGBase64", found without the
// program: the first one in a depth-first walk that tries an object's own picture before
// its members, the members in code-point order of their names, and the first items of an
// array in order.
class DaduzPicture {
  public:
    static constexpr size_t kLimit = 67'108'864;  // larger files are not read
    static constexpr int kDepth = 5;              // the deepest level searched (the root is 0)
    static constexpr size_t kItems = 200;         // the items searched of each array
    // The program's raster cap: a stored picture declaring more is not decoded.
    static constexpr int64_t kPixelCap = 36'000'000;
    static constexpr int64_t kSideCap = 32'767;

    struct MM {
        double Width = 0;
        double Height = 0;
    };
    // What one read of a file gives.
    struct Contents {
        std::optional<std::vector<uint8_t>> Png;
        std::optional<MM> SizeMM;
    };

    // None when the file is not a regular file (a link is followed), cannot be read, is
    // over kLimit, is not JSON or its root is not an object.
    static std::optional<Contents> Read(const std::filesystem::path& file);
    // The same for bytes a host hands over.
    static std::optional<Contents> FromBytes(std::string bytes);

    static std::optional<std::vector<uint8_t>> Png(const std::filesystem::path& file);
    static std::optional<MM> SizeMM(const std::filesystem::path& file);

    // The PNG bytes of the first valid picture in `value` at `depth`.
    static std::optional<std::vector<uint8_t>> Find(const JsonValue& value, int depth);
    // The root's "daduz" "widthMM" and "heightMM" when both are numbers above 0.
    static std::optional<MM> SizeMM(const JsonValue& root);

    struct Pixels {
        int32_t Width = 0;
        int32_t Height = 0;
    };
    // The size a PNG's header declares, when a decoder may be given it: a readable header
    // within kSideCap a side and kPixelCap in all. A larger picture counts as one that does
    // not decode, so a hostile file cannot make a viewer allocate it; so does one whose
    // chunks do not run whole to IEND (a picture cut short).
    static std::optional<Pixels> Decodable(std::span<const uint8_t> png);
};

}  // namespace daduz
