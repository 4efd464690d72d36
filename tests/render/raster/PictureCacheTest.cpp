#include "render/raster/PictureCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/document/MediaRules.h"
#include "render/budget/OperationBudget.h"
#include "render/raster/Bitmap.h"
#include "render/raster/CheckedPicture.h"
#include "render/raster/ImageEncoder.h"

namespace daduz {
namespace {

// A small PNG element whose pixels differ by `seed`.
JsonValue PictureElement(int seed, int side = 4) {
    Bitmap bmp(side, side, true);
    bmp.Clear(0xFF000000u | static_cast<uint32_t>(seed * 2654435761u & 0xFFFFFF));
    JsonValue e = JsonValue::MakeObject();
    e.Set("kind", JsonValue::String("image"));
    e.Set("imageBase64", JsonValue::String(Base64::Encode(ImageEncoder::Png(bmp.View(), true))));
    e.Set("imageMime", JsonValue::String("image/png"));
    return e;
}

TEST(PictureCacheTest, KeepsSixteenPicturesLeastRecentlyUsedOut) {
    std::optional<PictureCache> cache(std::in_place);
    OperationBudget budget;
    std::vector<std::shared_ptr<RasterAsset>> first;
    for (int i = 0; i < 16; ++i) {
        auto asset = cache->Raster(PictureElement(i), budget);
        EXPECT_EQ(asset->ReferenceCount(), 2);  // the cache's and ours
        first.push_back(asset);
        asset->Dispose();
    }
    EXPECT_EQ(cache->Count(), 16u);
    // A hit hands out the same asset and refreshes picture 0, so picture 1 goes next.
    const int64_t before = budget.Accounting().Total();
    auto again = cache->Raster(PictureElement(0), budget);
    EXPECT_EQ(again.get(), first[0].get());
    EXPECT_EQ(budget.Accounting().Total(), before);  // no second decode
    again->Dispose();
    cache->Raster(PictureElement(16), budget)->Dispose();
    EXPECT_EQ(cache->Count(), 16u);
    EXPECT_TRUE(first[1]->IsReleased());
    EXPECT_FALSE(first[0]->IsReleased());
    EXPECT_FALSE(first[2]->IsReleased());
    // A picture held by a caller outlives the cache's reference.
    auto held = cache->Raster(PictureElement(2), budget);
    cache.reset();
    EXPECT_FALSE(held->IsReleased());
    EXPECT_TRUE(first[3]->IsReleased());
    held->Dispose();
    EXPECT_TRUE(held->IsReleased());
}

TEST(PictureCacheTest, PixelCapEvictsButABigPictureStillEnters) {
    PictureCache cache;
    OperationBudget budget;
    auto small = cache.Raster(PictureElement(1), budget);
    small->Dispose();
    // 2048 × 2048 × 4 = 16 MiB each: the third one pushes the first big one out.
    cache.Raster(PictureElement(2, 2048), budget)->Dispose();
    cache.Raster(PictureElement(3, 2048), budget)->Dispose();
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_TRUE(small->IsReleased());
}

TEST(PictureCacheTest, TheSameStringObjectIsKnownOnlyUnderItsOwnMediaType) {
    PictureCache cache;
    OperationBudget budget;
    const JsonValue png = PictureElement(5);
    auto first = cache.Raster(png, budget);
    // A copy of the element shares the string: the same picture.
    const JsonValue copy = png;
    auto again = cache.Raster(copy, budget);
    EXPECT_EQ(again.get(), first.get());
    // The same string declared as a JPEG is still refused by the picture rules.
    JsonValue declared = png;
    declared.Set("imageMime", JsonValue::String("image/jpeg"));
    try {
        cache.Raster(declared, budget);
        ADD_FAILURE() << "accepted";
    } catch (const PraloError& e) {
        EXPECT_EQ(e.Code(), "IMAGE_FORMAT");
    }
    first->Dispose();
    again->Dispose();
}

// A picture checked elsewhere (another thread, its own budget) and kept is shown without
// a decode, under its own text or an equal one, its first use charged what a decode is (a
// picture too large for a scene stays refused); the string under another media type is
// still refused; the pixels live while the cache or the check holds them.
TEST(PictureCacheTest, AKeptCheckedPictureIsShownWithoutDecodingButChargedOnce) {
    const JsonValue png = PictureElement(7, 16);
    const std::vector<uint8_t> file = *Base64::Decode(png.Find("imageBase64")->AsString());
    std::optional<CheckedPicture> picture;
    std::thread([&] {
        OperationBudget own;
        picture = CheckedPicture::Check(file, "image/png", own);
    }).join();
    std::optional<PictureCache> cache(std::in_place);
    cache->Keep(*picture);
    cache->Keep(*picture);
    EXPECT_EQ(cache->Count(), 1u);

    OperationBudget budget;
    JsonValue placed = JsonValue::MakeObject();
    placed.Set("imageBase64", JsonValue::String(picture->Base64()));
    placed.Set("imageMime", JsonValue::String("image/png"));
    OperationBudget decoding;
    RasterAsset::Decode(png, decoding)->Dispose();
    auto shown = cache->Raster(placed, budget);
    EXPECT_EQ(budget.Accounting().Total(), decoding.Accounting().Total());
    auto equal = cache->Raster(png, budget);
    EXPECT_EQ(budget.Accounting().Total(), decoding.Accounting().Total());
    EXPECT_EQ(shown.get(), equal.get());
    EXPECT_EQ(shown->Width(), 16);
    EXPECT_EQ(shown->PixelAt(3, 3), equal->PixelAt(3, 3));

    placed.Set("imageMime", JsonValue::String("image/jpeg"));
    EXPECT_THROW(cache->Raster(placed, budget), PraloError);

    equal->Dispose();
    picture.reset();
    cache.reset();
    EXPECT_FALSE(shown->IsReleased());
    shown->Dispose();
    EXPECT_TRUE(shown->IsReleased());
}

// The check refuses an oversized file before making its text, at the very size the gate
// refuses its text: a file at its cap (trailing bytes after the picture) still passes.
TEST(PictureCacheTest, ACheckedPictureAtItsFileCapPassesAndOneByteMoreIsRefused) {
    std::vector<uint8_t> file =
        *Base64::Decode(PictureElement(3, 16).Find("imageBase64")->AsString());
    file.resize(MediaRules::kMaxFileBytes, 0);
    {
        OperationBudget budget;
        const CheckedPicture picture = CheckedPicture::Check(file, "image/png", budget);
        EXPECT_EQ(picture.Width(), 16);
        EXPECT_EQ(picture.Base64()->size(), MediaRules::kMaxBase64Chars);
    }
    file.push_back(0);
    OperationBudget budget;
    try {
        CheckedPicture::Check(file, "image/png", budget);
        ADD_FAILURE() << "a file past the cap was checked";
    } catch (const PraloError& e) {
        EXPECT_EQ(e.Code(), "IMAGE_LIMIT");
    }
}

}  // namespace
}  // namespace daduz
