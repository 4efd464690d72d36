#include "ui/model/icons/VectorIcons.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/ProgramFolder.h"
#include "ui/model/icons/InterfaceIconNames.h"
#include "ui/model/icons/SvgIconCompiler.h"
#include "ui/model/icons/SvgIconNumbers.h"
#include "ui/model/icons/SvgXmlError.h"
#include "ui/model/icons/VectorIconStore.h"

namespace daduz {

namespace {

void CompileFile(const std::filesystem::path& path) {
    SvgIconCompiler::Compile(FileBytes::ReadAll(path, SvgIconCompiler::kMaxBytes + 1));
}

}  // namespace

std::filesystem::path VectorIcons::Folder() {
    return ProgramFolder::Resources() / "InterfaceIcons";
}

VectorIconArtwork VectorIcons::Compile(std::string_view bytes) {
    return SvgIconCompiler::Compile(bytes);
}

const VectorIconArtwork& VectorIcons::Get(std::string_view theme, std::string_view name) {
    static VectorIconStore store(Folder());
    return store.Get(theme, name);
}

VectorIconDrawing VectorIcons::Draw(const Artwork& artwork, std::optional<uint32_t> brush,
                                    bool ownColors, double x, double y, double width,
                                    double height) {
    VectorIconDrawing out;
    const auto& ink = artwork.Ink;
    const double s = std::min(width / ink.Width, height / ink.Height);
    if (!std::isfinite(s) || !(s > 0)) {
        return out;
    }
    out.Transform = IconMatrix::Translate(x + width / 2, y + height / 2) * IconMatrix::Scale(s, s) *
                    IconMatrix::Translate(-(ink.X + ink.Width / 2), -(ink.Y + ink.Height / 2));
    if (!ownColors && !brush) {
        return out;
    }
    for (const Part& part : artwork.Parts) {
        VectorIconDrawing::Fill fill;
        fill.Outline = &part.Geometry();
        if (ownColors) {
            fill.Color = part.Color();
            fill.Opacity = 1;
        } else {
            fill.Color = *brush;
            fill.Opacity = (part.Color() >> 24) / 255.0;
        }
        out.Fills.push_back(fill);
    }
    return out;
}

void VectorIcons::ValidateResources() {
    ValidateResources(Folder());
}

void VectorIcons::ValidateResources(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (std::string_view theme : InterfaceIconNames::kThemes) {
        for (std::string_view name : InterfaceIconNames::kStartup) {
            files.push_back(folder / std::string(theme) / (std::string(name) + ".svg"));
        }
    }
    const size_t required = files.size();
    try {
        // Folder links are not followed, so a link loop cannot hold start-up.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            const std::string file = entry.path().filename().string();
            if (!entry.is_directory() && entry.path().extension() == ".svg" &&
                !file.starts_with(".")) {
                files.push_back(entry.path());
            }
        }
    } catch (const std::filesystem::filesystem_error& e) {
        // A missing folder is reported by the first required icon, as the file system
        // tells it.
        if (e.code() != std::errc::no_such_file_or_directory) {
            const std::string message =
                "Не удалось прочитать папку значков: " + e.path1().string() + " (" +
                e.code().message() + ")";
            if (e.code() == std::errc::permission_denied) {
                throw AccessError(message);
            }
            throw IoError(message);
        }
    }
    std::sort(files.begin() + static_cast<std::ptrdiff_t>(required), files.end());
    for (const auto& path : files) {
        try {
            CompileFile(path);
        } catch (const InvalidDataError&) {
            // The start-up window names the icon; the reason follows as the cause.
            std::throw_with_nested(
                PraloError("INTERFACE_ICON_DAMAGED", path.lexically_relative(folder).string()));
        } catch (const SvgXmlError&) {
            std::throw_with_nested(
                PraloError("INTERFACE_ICON_DAMAGED", path.lexically_relative(folder).string()));
        }
    }
}

IconMatrix VectorIcons::Transform(std::optional<std::string_view> text) {
    return SvgIconNumbers::Transform(text);
}

std::vector<double> VectorIcons::Numbers(std::string_view text) {
    return SvgIconNumbers::Numbers(text);
}

double VectorIcons::Number(std::optional<std::string_view> text) {
    return SvgIconNumbers::Number(text);
}

}  // namespace daduz
