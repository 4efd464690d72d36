#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "render/geometry/Affine.h"
#include "ui/model/icons/IconMatrix.h"
#include "ui/model/icons/VectorIconArtwork.h"
#include "ui/model/icons/VectorIconDrawing.h"
#include "ui/model/icons/VectorIconPart.h"

namespace daduz {

// The program's interface icons: small SVG files under Resources/InterfaceIcons, one
// subfolder per theme ("light", "dark"), compiled into outlines that are drawn in one colour.
class VectorIcons {
  public:
    using Part = VectorIconPart;
    using Artwork = VectorIconArtwork;

    // Resources/InterfaceIcons beside the executable.
    static std::filesystem::path Folder();

    // One file's bytes; see SvgIconCompiler for what is accepted.
    static Artwork Compile(std::string_view bytes);
    // From the process-wide store over Folder() (VectorIconStore::Get).
    static const Artwork& Get(std::string_view theme, std::string_view name);
    // The artwork fitted into the box: tight to its ink, centred, as large as fits. With
    // own colours off each outline takes the brush at the opacity of its own alpha; with
    // them on, its own colour at full opacity. No brush draws nothing.
    static VectorIconDrawing Draw(const Artwork& artwork, std::optional<uint32_t> brush,
                                  bool ownColors, double x, double y, double width, double height);
    // Compiles the six icons start-up needs in each theme, light first, then every ".svg"
    // file anywhere under the folder (names starting with "." skipped), in path order.
    // Caches nothing; the first failure is thrown: IoError for a file that is missing; for
    // one that is no file (a FIFO, a device or a link to one, a folder) or may not be read,
    // PraloError INTERFACE_ICON_UNREADABLE, and for a folder that may not be read
    // INTERFACE_ICONS_UNREADABLE, whose field names the file or folder and says what it is;
    // for a refused icon or broken XML, PraloError INTERFACE_ICON_DAMAGED naming the icon's
    // path below the folder, with the InvalidDataError or SvgXmlError nested in it.
    static void ValidateResources();
    static void ValidateResources(const std::filesystem::path& folder);

    static IconMatrix Transform(std::optional<std::string_view> text);
    static std::vector<double> Numbers(std::string_view text);
    static double Number(std::optional<std::string_view> text);
    // The single-precision matrix that outlines are transformed with.
    static Affine Skia(const IconMatrix& matrix) { return matrix.ToAffine(); }
};

}  // namespace daduz
