#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Base64.h"
#include "core/Json.h"
#include "render/Bitmap.h"
#include "render/ImageEncoder.h"
#include "render/OperationBudget.h"
#include "render/RasterAsset.h"
#include "render/Scene.h"

// Small scenes and pictures for the drawing tests.
namespace scenes {

// A picture asset decoded from a PNG of `w` × `h` pixels of one colour (0xAARRGGBB).
inline std::shared_ptr<daduz::RasterAsset> SolidAsset(int w, int h, uint32_t argb) {
    daduz::Bitmap bmp(w, h, false);
    bmp.Clear(argb);
    const auto png = daduz::ImageEncoder::Png(bmp.View(), false);
    daduz::JsonValue e = daduz::JsonValue::MakeObject();
    e.Set("imageBase64", daduz::JsonValue::String(daduz::Base64::Encode(png)));
    e.Set("imageMime", daduz::JsonValue::String("image/png"));
    daduz::OperationBudget budget;
    return daduz::RasterAsset::Decode(e, budget);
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

}  // namespace scenes
