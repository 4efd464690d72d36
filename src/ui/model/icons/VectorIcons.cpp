/*
 * Finds, checks and places the interface icons. Lookups go through one process-wide store, and
 * Draw turns an artwork into a transform plus a list of fills without painting anything. Start-up
 * validation takes a separate path past the store: it lists the required icons and the other SVG
 * files, compiles each and discards the result, turning failures into errors that name the icon.
 * The remaining methods pass straight on to the SVG compiler and its number parser.
 */
#include "ui/model/icons/VectorIcons.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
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
#include "core/base/SystemErrors.h"

namespace daduz {

namespace {

// What stands at a path that is not a readable file, as the start-up window says it.
std::string WhatItIs(const std::filesystem::path& path) {
    const auto kind = [](mode_t mode) -> std::string {
        if (S_ISFIFO(mode))
            return "канал (FIFO)";
        if (S_ISCHR(mode) || S_ISBLK(mode))
            return "устройство";
        if (S_ISSOCK(mode))
            return "сокет";
        if (S_ISDIR(mode))
            return "папка";
        return "особый файл";
    };
    struct stat own {}, target {};
    if (::lstat(path.c_str(), &own) != 0)
        return "не прочитан";
    // lstat does not follow links, so anything other than a link is described by its own type
    // here.
    if (!S_ISLNK(own.st_mode))
        return kind(own.st_mode) + ", а не файл";
    // The target is shown as it is stored in the link, unresolved; if it cannot be read the name
    // is just empty.
    std::error_code ignored;
    const std::filesystem::path to = std::filesystem::read_symlink(path, ignored);
    // A target that is missing or is a regular file has no odd type to name, so the text only says
    // that the link was not read.
    if (::stat(path.c_str(), &target) != 0 || S_ISREG(target.st_mode))
        return "ссылка на «" + to.string() + "», которая не прочитана";
    return "ссылка на " + kind(target.st_mode) + " «" + to.string() + "», а не файл";
}

// Only whether this throws matters: the compiled artwork is dropped. Compile errors pass through
// unchanged for ValidateResources to wrap.
void CompileFile(const std::filesystem::path& path, const std::filesystem::path& folder) {
    std::string bytes;
    try {
        bytes = FileBytes::ReadAll(path, SvgIconCompiler::kMaxBytes + 1);
    } catch (const AccessError&) {
        std::throw_with_nested(PraloError("INTERFACE_ICON_UNREADABLE",
                                          "«" + path.lexically_relative(folder).string() +
                                              "» — нет прав на чтение"));
    } catch (const IoError&) {
        // A missing icon keeps the file system's words; anything else in its place is named.
        struct stat st {};
        // lstat rather than stat: a link whose target is gone still exists itself, so it is
        // reported as a link and not as a missing icon.
        if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT)
            throw;
        std::throw_with_nested(PraloError(
            "INTERFACE_ICON_UNREADABLE",
            "«" + path.lexically_relative(folder).string() + "» — " + WhatItIs(path)));
    }
    SvgIconCompiler::Compile(bytes);
}

}  // namespace

std::filesystem::path VectorIcons::Folder() {
    return ProgramFolder::Resources() / "InterfaceIcons";
}

VectorIconArtwork VectorIcons::Compile(std::string_view bytes) {
    return SvgIconCompiler::Compile(bytes);
}

const VectorIconArtwork& VectorIcons::Get(std::string_view theme, std::string_view name) {
    // Built on the first call, so the folder is worked out once and later calls share the same
    // cache.
    static VectorIconStore store(Folder());
    return store.Get(theme, name);
}

VectorIconDrawing VectorIcons::Draw(const Artwork& artwork, std::optional<uint32_t> brush,
                                    bool ownColors, double x, double y, double width,
                                    double height) {
    VectorIconDrawing out;
    const auto& ink = artwork.Ink;
    // The smaller ratio keeps the proportions and fits both sides: ink of 20 by 10 in a box of 40
    // by 40 gives min(2, 4) = 2, drawn as 40 by 20.
    const double s = std::min(width / ink.Width, height / ink.Height);
    // Ink with neither width nor height gives an infinite or undefined scale, and a box side of
    // zero gives zero; such cases return a drawing without fills.
    if (!std::isfinite(s) || !(s > 0)) {
        return out;
    }
    // Read from right to left: the ink's centre goes to the origin, is scaled there, then moves to
    // the centre of the box.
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
            // The part's colour is ignored but its alpha is kept: 0x80 becomes 128 / 255, about
            // 0.5. The brush's own alpha stays in Color.
            fill.Opacity = (part.Color() >> 24) / 255.0;
        }
        out.Fills.push_back(fill);
    }
    return out;
}

void VectorIcons::ValidateResources() {
    ValidateResources(Folder());
}

// The whole list is gathered before the first compile, so a folder that cannot be read is reported
// ahead of a damaged icon.
void VectorIcons::ValidateResources(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (std::string_view theme : InterfaceIconNames::kThemes) {
        for (std::string_view name : InterfaceIconNames::kStartup) {
            files.push_back(folder / std::string(theme) / (std::string(name) + ".svg"));
        }
    }
    // Marks where the required icons end. The walk below finds the same files again, so those
    // icons are listed and compiled twice.
    const size_t required = files.size();
    // Folder by folder, so that a folder that cannot be read is named; folder links are
    // not followed, so a link loop cannot hold start-up.
    std::vector<std::filesystem::path> folders{folder};
    while (!folders.empty()) {
        const std::filesystem::path at = std::move(folders.back());
        folders.pop_back();
        std::error_code error;
        std::filesystem::directory_iterator entries(at, error);
        // A failed open or increment ends the loop and leaves its code in `error`, which is
        // examined after the loop.
        for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
            const std::filesystem::directory_entry& entry = *entries;
            const std::string file = entry.path().filename().string();
            std::error_code kind;
            // is_directory follows links, so a linked folder enters this branch and is dropped by
            // the link test. A folder named like "x.svg" is also kept out of the files. The dot
            // rule below applies to files only, so hidden folders are entered.
            if (entry.is_directory(kind)) {
                if (!entry.is_symlink(kind))
                    folders.push_back(entry.path());
            } else if (entry.path().extension() == ".svg" && !file.starts_with(".")) {
                files.push_back(entry.path());
            }
        }
        if (!error)
            continue;
        // A missing folder is reported by the first required icon, as the file system
        // tells it.
        if (error == std::errc::no_such_file_or_directory && at == folder)
            continue;
        if (error == std::errc::permission_denied)
            throw PraloError("INTERFACE_ICONS_UNREADABLE", "«" + at.string() + "» — нет прав на чтение");
        throw IoError("Не удалось прочитать папку значков: " + at.string() + " (" + SystemErrors::Text(error.value()) +
                      ")");
    }
    // Only the found files are sorted: the required ones keep their order at the front, and the
    // result does not depend on how the file system lists entries.
    std::sort(files.begin() + static_cast<std::ptrdiff_t>(required), files.end());
    for (const auto& path : files) {
        try {
            CompileFile(path, folder);
        } catch (const InvalidDataError&) {
            // The start-up window names the icon; the reason follows as the cause.
            std::throw_with_nested(
                PraloError("INTERFACE_ICON_DAMAGED", path.lexically_relative(folder).string()));
        } catch (const SvgXmlError&) {
            // SvgXmlError derives directly from std::runtime_error, so it needs a handler of its
            // own to be reported in the same way.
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
