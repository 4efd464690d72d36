#pragma once

#include <png.h>

#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/Base64.h"
#include "core/json/Json.h"
#include "render/budget/OperationBudget.h"
#include "render/raster/Bitmap.h"
#include "render/raster/ImageEncoder.h"
#include "render/raster/RasterAsset.h"
#include "render/scene/Scene.h"

// Small scenes and pictures for the drawing tests.
namespace scenes {

// The bitmap as a picture asset, through the PNG encoder and the picture decoder.
inline std::shared_ptr<daduz::RasterAsset> AssetOf(const daduz::Bitmap& bmp) {
    const auto png = daduz::ImageEncoder::Png(bmp.View(), false);
    daduz::JsonValue e = daduz::JsonValue::MakeObject();
    e.Set("imageBase64", daduz::JsonValue::String(daduz::Base64::Encode(png)));
    e.Set("imageMime", daduz::JsonValue::String("image/png"));
    daduz::OperationBudget budget;
    return daduz::RasterAsset::Decode(e, budget);
}

// A picture asset decoded from a PNG of `w` × `h` pixels of one colour (0xAARRGGBB).
inline std::shared_ptr<daduz::RasterAsset> SolidAsset(int w, int h, uint32_t argb) {
    daduz::Bitmap bmp(w, h, false);
    bmp.Clear(argb);
    return AssetOf(bmp);
}

// A picture of random opaque pixels, which no compressor shrinks.
inline std::shared_ptr<daduz::RasterAsset> NoiseAsset(int w, int h, uint32_t seed) {
    daduz::Bitmap bmp(w, h, true);
    std::mt19937 random(seed);
    uint8_t* p = bmp.Pixels();
    for (int64_t i = 0; i < bmp.ByteCount(); i += 4) {
        const uint32_t v = random();
        p[i] = uint8_t(v);
        p[i + 1] = uint8_t(v >> 8);
        p[i + 2] = uint8_t(v >> 16);
        p[i + 3] = 0xFF;
    }
    return AssetOf(bmp);
}

inline daduz::ScenePath Fill(std::string id, std::string svg, std::optional<std::string> color = {},
                             std::string kind = "shape") {
    return {std::move(id), std::move(kind), std::move(svg), 0, std::move(color), false};
}

struct Builder {
    daduz::Scene::Members m;

    Builder(double widthPt, double heightPt, std::string digest = "test-scene") {
        m.WidthPt = widthPt;
        m.HeightPt = heightPt;
        m.Digest = std::move(digest);
    }
    Builder& Paths(std::vector<daduz::ScenePath> paths) {
        m.Paths = std::make_shared<const std::vector<daduz::ScenePath>>(std::move(paths));
        return *this;
    }
    Builder& Order(std::vector<std::string> ids) {
        m.Order = std::make_shared<const std::vector<std::string>>(std::move(ids));
        return *this;
    }
    // The scene takes over the reference the caller passes in.
    Builder& Image(daduz::SceneImage image) {
        if (!m.Images) {
            m.Images.emplace();
        }
        m.Images->push_back(std::move(image));
        return *this;
    }
    Builder& Clip(std::string svg) {
        m.ClipSvg = std::move(svg);
        return *this;
    }
    daduz::Scene Make() { return daduz::Scene(m); }
};

// A PNG read back by libpng as straight RGBA.
struct Rgba {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;
    uint32_t At(int x, int y) const {  // 0xAARRGGBB
        const uint8_t* p = &Pixels[(size_t(y) * Width + x) * 4];
        return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

inline Rgba ReadPng(const std::vector<uint8_t>& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        throw std::runtime_error(std::string("libpng: ") + image.message);
    }
    image.format = PNG_FORMAT_RGBA;
    Rgba out;
    out.Width = static_cast<int>(image.width);
    out.Height = static_cast<int>(image.height);
    out.Pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.Pixels.data(), 0, nullptr)) {
        throw std::runtime_error(std::string("libpng: ") + image.message);
    }
    return out;
}

// Runs a shell command and returns its standard output.
inline std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) {
        out.append(buf, n);
    }
    pclose(pipe);
    return out;
}

}  // namespace scenes
