#include <gtest/gtest.h>

#include <algorithm>

#include "core/json/ValueRules.h"
#include "render/TextTestSupport.h"
#include "render/text/TextShaper.h"

namespace daduz {
namespace {

// The shaper reads the Resources folder beside the running program (the build tree here)
// and the fonts fontconfig knows.
TEST(TextShaperTest, OwnsAnEngineOverTheProgramResourcesAndInstalledFonts) {
    TextShaper shaper;
    EXPECT_EQ(shaper.Engine().RegularFace().Digest(),
              ValueRules::Hash(test::ReadResource("Inter-Regular.ttf")));
    EXPECT_EQ(shaper.Engine().FallbackFace().Face().PostScriptName(), "NotoSansCJKsc-Regular");

    const auto families = shaper.Families();
    for (const char* name : {"Inter", "DejaVu Sans", "Noto Sans CJK SC"}) {
        EXPECT_NE(std::find(families.begin(), families.end(), name), families.end()) << name;
    }
    // Installed Inter faces come first, then the shipped ones not already listed.
    const auto inter = shaper.Faces("Inter");
    EXPECT_NE(std::find(inter.begin(), inter.end(),
                        std::make_pair(std::string("Inter"), std::string("Inter-Bold"))),
              inter.end());
    EXPECT_NE(std::find(inter.begin(), inter.end(),
                        std::make_pair(std::string("Inter"), std::string("Inter-SemiBold"))),
              inter.end());
    // A bold Inter text takes the installed bold face.
    const JsonValue bold =
        test::Element(R"({"fontFamily":"Inter","fontName":"Inter-Regular","bold":true})");
    EXPECT_EQ(shaper.Engine().Resolve(&bold)->Face().PostScriptName(), "Inter-Bold");

    auto budget = TextShaper::CreateBudget();
    budget->Reserve(10);
    shaper.Dispose();
}

}  // namespace
}  // namespace daduz
