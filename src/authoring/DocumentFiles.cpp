/*
 * Decides names, paths and messages for opening and saving label files, and renders the preview
 * picture of a label. The naming rules work on the path text alone and don't look at the disk. For
 * the picture, a document is first built into a scene, which is then scaled to a bitmap, encoded
 * as PNG and turned into Base64. Failures to draw become an empty result, while running out of
 * memory is thrown on to the caller.
 */
#include "authoring/DocumentFiles.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>

#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/culture/R.h"
#include "render/draw/SceneDrawing.h"
#include "render/geometry/VectorPath.h"
#include "render/raster/Bitmap.h"
#include "render/raster/Canvas.h"
#include "render/raster/ImageEncoder.h"

namespace daduz {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

}  // namespace

bool DocumentFiles::IsQx(const std::string& path) {
    return Lower(std::filesystem::path(path).extension().string()) == ".qx";
}

bool DocumentFiles::NeedsPanel(bool saveAs, const std::optional<std::string>& path) {
    return saveAs || !path || !IsQx(*path);
}

std::string DocumentFiles::SuggestedName(const std::optional<std::string>& suggestion,
                                         const std::optional<std::string>& path) {
    if (suggestion && !suggestion->empty())
        return *suggestion;
    if (path) {
        // A path ending in a slash has an empty file name and falls through to the default.
        const std::string name = std::filesystem::path(*path).filename().string();
        if (!name.empty())
            return name;
    }
    return kDefaultName;
}

std::string DocumentFiles::SuggestedPath(const std::optional<std::string>& suggestion,
                                         const std::optional<std::string>& path) {
    const std::string name = SuggestedName(suggestion, path);
    if (!path)
        return name;
    const std::filesystem::path folder = std::filesystem::path(*path).parent_path();
    if (folder.empty() || !folder.is_absolute())
        return name;
    // Only the last part of the name is used, so a suggestion can't lead out of the folder:
    // "b/y.qx" beside "/a/x.qx" gives "/a/y.qx".
    return (folder / std::filesystem::path(name).filename()).string();
}

std::string DocumentFiles::CopyName(const std::string& fileName) {
    // stem() drops only the last extension: "a.b.qx" becomes "a.b (копия).qx".
    return std::filesystem::path(fileName).stem().string() + " (копия).qx";
}

std::string DocumentFiles::SavedTitle(const std::string& title, const std::string& path) {
    if (title != kUntitled)
        return title;
    return std::filesystem::path(path).stem().string();
}

std::string DocumentFiles::DirtyQuestion(const std::string& name) {
    return "Сохранить изменения в «" + name + "»?";
}

std::string DocumentFiles::FileChangedText(const std::string& fileName, const std::string& hhmm) {
    return "Файл изменён на другом компьютере\nФайл «" + fileName + "» сохранён в " + hhmm +
           " после того, как вы его открыли.";
}

// Rethrows the stored exception to sort it by type, so the pointer must not be null. A new kind of
// file error needs its own handler here, or it counts as a fault of the program.
bool DocumentFiles::FileFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PraloError&) {
        return true;
    } catch (const InvalidDataError&) {
        return true;
    } catch (const IoError&) {
        return true;
    } catch (const JsonFormatError&) {
        return true;
    } catch (const std::filesystem::filesystem_error&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::string DocumentFiles::OpenFailure(const std::string& fileName,
                                       const std::exception_ptr& failure, bool missing) {
    // Answered before the failure is touched, so for a missing file the pointer may be null;
    // otherwise it must hold an exception.
    if (missing) {
        return "Не удалось открыть «" + fileName + "»: файл не найден.";
    }
    std::string reason;
    try {
        // The first matching handler wins, so PraloError stands ahead of std::exception to have
        // its code read.
        std::rethrow_exception(failure);
    } catch (const PraloError& e) {
        reason = e.Code() == "MISSING_GLYPH"
                     ? "в тексте этикетки есть служебный знак, который нельзя напечатать. "
                       "Файл повреждён или создан другой программой."
                     : R::Error(&e);
    } catch (const std::exception& e) {
        reason = R::Error(&e);
    } catch (...) {
        reason = R::Error(failure);
    }
    return "Не удалось открыть «" + fileName + "»: " + reason;
}

std::optional<std::pair<int32_t, int32_t>> DocumentFiles::PictureSize(double widthPt,
                                                                      double heightPt) {
    const double longer = std::max(widthPt, heightPt);
    // NaN and infinity are refused, and so is a label whose longer side isn't positive. One zero
    // side beside a positive one passes and becomes 1 pixel below.
    if (!std::isfinite(widthPt) || !std::isfinite(heightPt) || !(longer > 0))
        return std::nullopt;
    // Scales the longer side to kPictureSide: 288 × 144 pt gives s ≈ 3.556 and a picture of 1024 ×
    // 512. As a float, s can drop to zero for a huge label or become infinite for a tiny one,
    // hence the next test.
    const float s = float(kPictureSide / longer);
    if (!(s > 0) || !std::isfinite(s))
        return std::nullopt;  // a label too large for the 32-bit scale
    const auto side = [s](double v) {
        const double scaled = std::nearbyint(v * double(s));  // halves to even
        // The lower bound keeps a very thin label drawable: 2000 × 0.5 pt gives 0.256, which
        // rounds to 0 and is raised to 1.
        return int32_t(std::clamp(scaled, 1.0, double(kPictureSide)));
    };
    return std::make_pair(side(widthPt), side(heightPt));
}

std::optional<std::string> DocumentFiles::Picture(
    const JsonValue& document, const std::function<Scene(const JsonValue&)>& build) {
    std::optional<Scene> scene;
    try {
        JsonValue copy = document;
        // The old preview is cleared in the copy, so the build doesn't get it as input; the
        // caller's document stays as it was.
        copy.Set("previewPNGBase64", JsonValue::Null());
        scene.emplace(build(copy));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return std::nullopt;
    }
    return Picture(*scene);
}

std::optional<std::string> DocumentFiles::Picture(const Scene& scene) {
    try {
        const auto size = PictureSize(scene.WidthPt(), scene.HeightPt());
        if (!size)
            return std::nullopt;
        // The same formula as in PictureSize. The two must stay in step, or the drawing no longer
        // fits the bitmap.
        const float s = float(kPictureSide / std::max(scene.WidthPt(), scene.HeightPt()));
        Bitmap bitmap(size->first, size->second, false);
        bitmap.Clear(0x00000000u);
        {
            // The inner scope ends the canvas before the bitmap is read for encoding.
            Canvas canvas(bitmap);
            canvas.Scale(s, s);
            VectorPath outline;
            std::optional<VectorPath> parsed;
            // A scene without a clip outline, or with one that gives no path, falls back to the
            // full rectangle of the label.
            if (scene.ClipSvg())
                parsed = VectorPath::FromSvg(*scene.ClipSvg());
            if (parsed) {
                outline = std::move(*parsed);
            } else {
                outline.AddRect(RectF{0, 0, float(scene.WidthPt()), float(scene.HeightPt())});
            }
            // White goes down before the scene; drawn afterwards it would cover the label. Pixels
            // outside the outline keep the transparent clear colour unless the scene paints there.
            canvas.DrawPath(outline, Paint{true, 0xFFFFFFFFu, false, 0});
            SceneDrawing::Draw(canvas, scene, true);
        }
        const std::vector<uint8_t> png = ImageEncoder::Png(bitmap.View(), false);
        return Base64::Encode(png);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace daduz
