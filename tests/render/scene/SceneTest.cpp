/*
 * Checks that Scene handles share one content and that each live handle holds one reference to its
 * picture. A built scene takes over the asset's first reference, Retain adds one, and Dispose,
 * destruction or being overwritten gives one back. When the last goes, the asset is released.
 */
#include "render/scene/Scene.h"

#include <gtest/gtest.h>

#include "core/base/ObjectDisposedError.h"
#include "render/SceneFixtures.h"

namespace daduz {
namespace {

SceneImage Placed(std::shared_ptr<RasterAsset> asset) {
    SceneImage image;
    image.ElementId = "img";
    image.Asset = std::move(asset);
    image.W = 10;
    image.H = 10;
    return image;
}

TEST(Scene, HandlesShareContentAndCountPictureReferences) {
    auto asset = scenes::SolidAsset(2, 2, 0xFF00FF00);
    ASSERT_EQ(asset->ReferenceCount(), 1);
    Scene scene = scenes::Builder(100, 50)
                      .Paths({scenes::Fill("a", "M0 0H1V1Z")})
                      .Image(Placed(asset))
                      .Make();
    Scene one = scene.Retain();
    Scene two = one.Retain();
    // One reference from creation, now held by scene, and one for each of the two Retain calls.
    EXPECT_EQ(asset->ReferenceCount(), 3);
    EXPECT_EQ(&one.Paths(), &scene.Paths());  // shared, not copied
    EXPECT_EQ(one.Digest(), scene.Digest());

    scene.Dispose();
    scene.Dispose();  // a second dispose releases nothing more
    EXPECT_EQ(asset->ReferenceCount(), 2);
    one.Dispose();
    EXPECT_FALSE(asset->IsReleased());
    EXPECT_NO_THROW(asset->Pixels());
    two.Dispose();
    EXPECT_TRUE(asset->IsReleased());
}

TEST(Scene, RetainOfADisposedHandleFailsAndTakesNothing) {
    auto asset = scenes::SolidAsset(1, 1, 0xFF000000);
    Scene scene = scenes::Builder(10, 10).Image(Placed(asset)).Make();
    Scene copy = scene.Retain();
    scene.Dispose();
    EXPECT_EQ(asset->ReferenceCount(), 1);
    try {
        (void)scene.Retain();
        FAIL();
    } catch (const ObjectDisposedError& e) {
        EXPECT_EQ(e.ObjectName(), "Scene");
    }
    // The one left belongs to copy; a Retain that counted before checking for disposal would leave
    // 2.
    EXPECT_EQ(asset->ReferenceCount(), 1);
}

TEST(Scene, ReplacementPathsKeepTheDigestAndTheImageListStaysAbsent) {
    Scene scene = scenes::Builder(10, 10, "d1").Paths({scenes::Fill("a", "M0 0Z")}).Make();
    auto other = std::make_shared<const std::vector<ScenePath>>();
    Scene copy = scene.Retain(other);
    EXPECT_EQ(copy.Digest(), "d1");
    EXPECT_TRUE(copy.Paths().empty());
    EXPECT_EQ(scene.Paths().size(), 1u);
    // Without pictures the image list is null, whereas glyphs and codes are empty lists.
    EXPECT_EQ(copy.Images(), nullptr);
    EXPECT_TRUE(copy.Glyphs().empty());
    EXPECT_TRUE(copy.Codes().empty());
    EXPECT_EQ(copy.Ink(), nullptr);
}

TEST(Scene, DestructorAndMoveReleaseExactlyOnce) {
    auto asset = scenes::SolidAsset(1, 1, 0xFF000000);
    {
        Scene scene = scenes::Builder(10, 10).Image(Placed(asset)).Make();
        Scene moved = std::move(scene);
        // The source of a move counts as disposed, so its destructor gives nothing back a second
        // time.
        EXPECT_TRUE(scene.Disposed());
        Scene copy = moved.Retain();
        // The new handle raises the count to 3 and dropping the old one brings it back to 2.
        copy = moved.Retain();  // the overwritten handle is released
        EXPECT_EQ(asset->ReferenceCount(), 2);
    }
    EXPECT_TRUE(asset->IsReleased());
    EXPECT_EQ(asset->ReferenceCount(), 0);
}

}  // namespace
}  // namespace daduz
