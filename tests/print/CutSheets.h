#pragma once
// A4 sheets of three columns of eight 66 × 35 mm cells with cut lines, every cell holding
// one label: the long sheet runs of the print tests and benchmarks.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "print/sheets/SheetSceneBuilder.h"
#include "render/SceneBuildSupport.h"
#include "render/SceneFixtures.h"
#include "render/budget/OperationBudget.h"
#include "sheets/SheetLayout.h"

namespace daduz::test {

inline constexpr int32_t kCutSheetCells = 24;

inline JsonValue CutSheet(const JsonValue& label) {
    JsonValue t = SheetLayout::Default();
    t.Set("cellWidthMM", JsonValue::Integer(66));
    t.Set("cellHeightMM", JsonValue::Integer(35));
    t.Set("rows", JsonValue::Integer(8));
    t.Set("marginLeftMM", JsonValue::Integer(6));
    t.Set("marginRightMM", JsonValue::Integer(6));
    t.Set("marginTopMM", JsonValue::Number(8.5));
    t.Set("marginBottomMM", JsonValue::Number(8.5));
    JsonValue sheet = SheetLayout::Empty(&t);
    sheet.Set("printsCutBorder", JsonValue::Bool(true));
    for (int i = 0; i < kCutSheetCells; ++i) {
        JsonValue p = JsonValue::MakeObject();
        p.Set("id", JsonValue::String("c" + std::to_string(i)));
        p.Set("document", label);
        sheet.Find("placements")->Set(std::to_string(i), std::move(p));
    }
    return sheet;
}

// Sheet `index` (from 0), its labels' counter running on from the sheets before it.
inline Scene CutSheetPage(const JsonValue& sheet, int32_t index) {
    OperationBudget budget;
    int64_t n = int64_t{index} * kCutSheetCells;
    return SheetSceneBuilder::Build(
        sheet,
        [&n](const JsonValue& doc) {
            const int64_t value = ++n;
            return SceneBuilder([value](const JsonValue&) { return value; }).Build(doc, &Shaper());
        },
        &budget, true);
}

// The sheet with `picture` over an 8 pt square at its bottom left corner, below the cells.
inline Scene WithPicture(const Scene& sheet, const std::shared_ptr<RasterAsset>& picture) {
    Scene::Members m;
    m.Digest = sheet.Digest();
    m.WidthPt = sheet.WidthPt();
    m.HeightPt = sheet.HeightPt();
    m.Paths = sheet.PathList();
    m.Glyphs = std::make_shared<const std::vector<GlyphRecord>>(sheet.Glyphs());
    m.Codes = std::make_shared<const std::vector<BarcodeRecord>>(sheet.Codes());
    m.Images.emplace();
    if (sheet.Images()) {
        for (const SceneImage& image : *sheet.Images()) {
            SceneImage copy = image;
            copy.Asset = image.Asset->Retain();
            m.Images->push_back(std::move(copy));
        }
    }
    SceneImage photo;
    photo.ElementId = "photo";
    photo.Asset = picture->Retain();
    photo.X = 0;
    photo.Y = float(sheet.HeightPt() - 8);
    photo.W = 8;
    photo.H = 8;
    m.Images->push_back(std::move(photo));
    if (sheet.Order()) {
        std::vector<std::string> order = *sheet.Order();
        order.push_back("photo");
        m.Order = std::make_shared<const std::vector<std::string>>(std::move(order));
    }
    return Scene(std::move(m));
}

// Distinct incompressible pictures of `side` × `side` pixels (about 3 × side² bytes each in
// a PDF): the same pixels under a new identity each, so a PDF stores every one.
inline std::vector<std::shared_ptr<RasterAsset>> DistinctNoise(size_t count, int side, uint32_t seed) {
    std::vector<std::shared_ptr<RasterAsset>> pictures{scenes::NoiseAsset(side, side, seed)};
    while (pictures.size() < count) {
        OperationBudget budget;
        pictures.push_back(pictures.back()->Transform(true, false, budget));
    }
    return pictures;
}

}  // namespace daduz::test
