/*
 * Checks the small records a scene is built from: reading their strings, comparing them and
 * printing them. ScenePath keeps its outline and colour as given and interprets them when Parse or
 * Argb is called, throwing InvalidDataError for text it cannot read. Equality and debug text are
 * tested with missing, NaN and minus zero values, where a plain comparison or print would differ.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/base/Errors.h"
#include "render/scene/CaptionGeometry.h"
#include "render/scene/DigestRows.h"
#include "render/scene/GlyphRecord.h"
#include "render/scene/InkBox.h"
#include "render/scene/ScenePath.h"

namespace daduz {
namespace {

TEST(ScenePath, ParseSetsTheFillRuleAndRefusesOtherText) {
    ScenePath p{"e1", "shape", "M0 0H10V10H0Z", 0, std::nullopt, true};
    EXPECT_TRUE(p.Parse().EvenOdd());
    // Parse takes the fill rule from the field as it is now, so a change after an earlier Parse
    // counts.
    p.EvenOdd = false;
    EXPECT_FALSE(p.Parse().EvenOdd());
    // One move and three lines make four points; closing adds none.
    EXPECT_EQ(p.Parse().PointCount(), 4);
    p.Svg = "<path d='M0 0'/>";
    try {
        p.Parse();
        FAIL();
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Некорректный контур сцены");
    }
}

TEST(ScenePath, ColourIsOpaqueBlackWhenAbsent) {
    ScenePath p{"e1", "shape", "M0 0", 0, std::nullopt, false};
    EXPECT_EQ(p.Argb(), 0xFF000000u);
    p.Color = "#80ff0000";
    EXPECT_EQ(p.Argb(), 0x80FF0000u);
    p.Color = "#ff00";
    // Each digit is doubled: f, f, 0, 0 become FF, FF, 00, 00.
    EXPECT_EQ(p.Argb(), 0xFFFF0000u);  // short forms, alpha first
    p.Color = "red";
    EXPECT_THROW(p.Argb(), InvalidDataError);
}

TEST(SceneRecords, EqualityTreatsNaNAsEqualAndListsByIdentity) {
    // X is NaN, which a plain float comparison would find unequal even to itself.
    GlyphRecord a{"h", 5, 0, NAN, 1, 2, 0, 0, 0, "Latn", "ru"};
    GlyphRecord b = a;
    EXPECT_EQ(a, b);
    b.FaceIndex = 1;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.Features, "HarfBuzz default features; no overrides");
    EXPECT_EQ((InkBox{1, 2, 3, NAN}), (InkBox{1, 2, 3, NAN}));

    CaptionGeometry c1{8, 2, 0.5};
    CaptionGeometry c2 = c1;
    EXPECT_EQ(c1, c2);
    // Both lists are empty, so only the pointers can tell the captions apart.
    c2.RetailPaths = std::make_shared<const std::vector<ScenePath>>();  // same content, other list
    EXPECT_NE(c1, c2);
    EXPECT_TRUE(c1.RetailPaths->empty());
}

TEST(SceneRecords, DebugText) {
    ScenePath p{"e1", "line", "M0 0L1 1", 0.5f, "#ff000000", false};
    EXPECT_EQ(p.DebugText(),
              "ScenePath { ElementId = e1, Kind = line, Svg = M0 0L1 1, StrokeWidth = 0.5, "
              "Color = #ff000000, EvenOdd = False }");
    EXPECT_EQ((TextStyleRow{"t", 9.5, "Inter", ""}).DebugText(),
              "TextStyleRow { Id = t, Size = 9.5, Family = Inter, Face =  }");
    EXPECT_EQ((ImageRow{"img", "ab", 1, 2, 3, 4, -0.0f, true}).DebugText(),
              "ImageRow { ElementId = img, Hash = ab, X = 1, Y = 2, W = 3, H = 4, Angle = -0, "
              "Hidden = True }");
    EXPECT_EQ(A4PageBody::OnA4("d").DebugText(),
              "A4PageBody { sourceScene = d, widthMM = 210, heightMM = 297, xMM = 10, yMM = 10, "
              "scale = 1 }");
    // Lists left unset print as nothing; a set one prints its element type and count.
    SceneBody body;
    body.wp = 10;
    body.hp = 20;
    body.Paths = std::make_shared<const std::vector<ScenePath>>(std::vector<ScenePath>{p, p});
    EXPECT_EQ(body.DebugText(),
              "SceneBody { wp = 10, hp = 20, clipSvg = , TextStyles = , Paths = ScenePath[2], "
              "Glyphs = , Codes = , Images = , Order =  }");
}

}  // namespace
}  // namespace daduz
