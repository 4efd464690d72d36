#pragma once
// Label documents built into scenes on the program's own text shaper, and the scenes
// drawn into pixels and read back by zxing-cpp.
#define ZX_USE_UTF8 1
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/FileBytes.h"
#include "core/document/Program.h"
#include "core/json/Json.h"
#include "core/json/JsonReader.h"
#include "render/build/SceneBuilder.h"
#include "render/draw/SceneDrawing.h"
#include "render/raster/Bitmap.h"
#include "render/raster/Canvas.h"
#include "render/scene/Scene.h"
#include "render/text/TextShaper.h"

namespace daduz::test {

inline constexpr double kPt = 72.0 / 25.4;

// Loads the document rules once per test program.
inline void Definitions() {
    static const bool loaded = [] {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        return true;
    }();
    (void)loaded;
}

inline TextShaper& Shaper() {
    static TextShaper shaper;
    return shaper;
}

inline JsonValue ReadLabel(const std::string& relative) {
    Definitions();
    const auto path = std::filesystem::path(DADUZ_TEST_DATA) / relative;
    return JsonReader::Parse(FileBytes::ReadAll(path, 64u << 20));
}

inline JsonValue& Elements(JsonValue& document) {
    return *document.Find("elements");
}

inline JsonValue& At(JsonValue& document, size_t index) {
    return Elements(document).Items().at(index);
}

// The document with only the listed elements of its own (by index), in that order.
inline JsonValue Keep(JsonValue document, const std::vector<size_t>& indexes) {
    JsonValue kept = JsonValue::MakeArray();
    for (size_t i : indexes) {
        kept.Push(At(document, i));
    }
    document.Set("elements", std::move(kept));
    return document;
}

inline std::vector<uint8_t> Bytes(const std::filesystem::path& path) {
    const std::string text = FileBytes::ReadAll(path, 64u << 20);
    return {text.begin(), text.end()};
}

inline Scene Compose(const JsonValue& document) {
    return SceneBuilder::Compose(document, &Shaper());
}

// The scene drawn on white at `dpi`.
inline Bitmap Draw(const Scene& scene, double dpi) {
    const auto size = SceneDrawing::RasterSize(scene.WidthPt(), scene.HeightPt(), dpi, dpi);
    Bitmap bitmap(size.Width, size.Height, true);
    bitmap.Clear(0xFFFFFFFFu);
    {
        Canvas canvas(bitmap);
        canvas.Scale(static_cast<float>(dpi / 72), static_cast<float>(dpi / 72));
        SceneDrawing::Draw(canvas, scene, true);
        canvas.Flush();
    }
    return bitmap;
}

inline uint8_t Luminance(uint32_t argb) {
    const uint32_t a = argb >> 24;
    // Premultiplied, composed on white.
    auto ch = [&](int shift) { return ((argb >> shift) & 0xFF) + (255 - a); };
    return static_cast<uint8_t>((ch(16) * 299 + ch(8) * 587 + ch(0) * 114) / 1000);
}

inline std::vector<uint8_t> Gray(const Bitmap& bitmap) {
    std::vector<uint8_t> lum(size_t(bitmap.Width()) * bitmap.Height());
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            lum[size_t(y) * bitmap.Width() + x] = Luminance(bitmap.PixelAt(x, y));
        }
    }
    return lum;
}

// The one symbol of `format` in a part of the picture (pixels), or "<unreadable>".
inline std::string ReadIn(const Bitmap& bitmap, ZXing::BarcodeFormat format, int x, int y, int w,
                          int h) {
    const auto lum = Gray(bitmap);
    x = std::max(x, 0);
    y = std::max(y, 0);
    w = std::min(w, bitmap.Width() - x);
    h = std::min(h, bitmap.Height() - y);
    ZXing::DecodeHints hints;
    hints.setFormats(format);
    hints.setTryHarder(true);
    hints.setIsPure(false);
    const ZXing::ImageView view(lum.data() + size_t(y) * bitmap.Width() + x, w, h,
                                ZXing::ImageFormat::Lum, bitmap.Width());
    const auto result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? result.text() : "<unreadable>";
}

}  // namespace daduz::test
