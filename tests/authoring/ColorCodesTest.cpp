/*
 * Checks how colours turn into hex codes, percentages and JSON and back, when a colour may be
 * saved, and where the colour popup goes. Code and Parse are tested against each other: a parsed
 * text is turned into a code again, so differences in letter case and leading signs disappear
 * before comparing. Most tests run over small tables of cases.
 */
#include "authoring/ColorCodes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/json/JsonReader.h"

namespace daduz {
namespace {

TEST(ColorCodes, CodesRoundHalvesToEvenAndAddAlphaOnlyWhenTransparent) {
    struct Case {
        Rgba color;
        const char* code;
    };
    // Each channel is multiplied by 255 and rounded: 0.18 gives 45.9, so 46 or 2E; 0.48 gives
    // 122.4, so 7A; 0.95 gives 242.25, so F2. Alpha 1 adds no digits, while alpha 0 adds 00.
    const Case cases[] = {
        {{0.18, 0.48, 0.95, 1}, "#2E7AF2"},
        {{0.18, 0.48, 0.95, 0.5}, "#2E7AF280"},  // 127.5 → 128
        {{0, 0, 0, 1}, "#000000"},
        {{1, 1, 1, 0}, "#FFFFFF00"},
        {{2, -1, 0.5, 1}, "#FF0080"},  // out-of-range channels are clamped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorCodes::Code(c.color), c.code);
    }
}

TEST(ColorCodes, ParsingAcceptsSixOrEightDigitsAndNothingElse) {
    struct Case {
        std::string text;
        std::optional<std::string> code;  // the parsed colour's code
    };
    // Blanks around the text and any number of leading # signs are dropped; what is left must be
    // exactly six or eight hex digits. A blank or # further in is an error, and so is a text with
    // no digits at all.
    const Case cases[] = {
        {"2e7af2", "#2E7AF2"},
        {"  #2E7AF2\t", "#2E7AF2"},
        {"###2e7af2", "#2E7AF2"},
        {"#2E7AF280", "#2E7AF280"},
        {"#2E7AF", std::nullopt},
        {"#2E7AF2F", std::nullopt},
        {"#GGGGGG", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {std::string(10000, '#'), std::nullopt},
        {"2E 7AF2", std::nullopt},
        {"#2E7AF2#", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = ColorCodes::Parse(c.text);
        // Cut to 20 characters to keep the message short for the 10,000-character case.
        EXPECT_EQ(parsed.has_value(), c.code.has_value()) << c.text.substr(0, 20);
        if (parsed && c.code) {
            EXPECT_EQ(ColorCodes::Code(*parsed), *c.code);
        }
    }
    const Rgba blue = *ColorCodes::Parse("2e7af2");
    // 2E is 46. Six digits say nothing of alpha, which then is 1.
    EXPECT_DOUBLE_EQ(blue.R, 46 / 255.0);
    EXPECT_DOUBLE_EQ(blue.A, 1);
}

TEST(ColorCodes, ValuesReadClampedAndWriteTheFourChannels) {
    const Rgba c = ColorCodes::Read(JsonReader::Parse(R"({"a": 7, "b": -2, "r": 0.25, "g": "x"})"));
    // Alpha 7 is clamped to 1 and blue -2 to 0; green is a string, not a number, and reads as 0.
    EXPECT_EQ(c, (Rgba{0.25, 0, 0, 1}));
    EXPECT_EQ(ColorCodes::Read(JsonValue::Null()), Rgba{});
    EXPECT_EQ(ColorCodes::Value({0.1, 0.2, 0.3, 0.4}),
              JsonReader::Parse(R"({"r": 0.1, "g": 0.2, "b": 0.3, "a": 0.4})"));
    // Halves go to the even neighbour: 12.5 down to 12, but 13.5 up to 14.
    EXPECT_EQ(ColorCodes::Percent(0.125), "12 %");
    EXPECT_EQ(ColorCodes::Percent(0.135), "14 %");
    EXPECT_EQ(ColorCodes::Percent(1), "100 %");
    EXPECT_EQ(ColorCodes::Percent(NAN), "0 %");
}

TEST(ColorCodes, SavingNeedsAReadableStoreRoomAndANewColour) {
    const Rgba blue{0.18, 0.48, 0.95, 1};
    std::vector<Rgba> saved(19, Rgba{});
    EXPECT_TRUE(ColorCodes::CanSave(false, saved, blue));
    EXPECT_FALSE(ColorCodes::CanSave(true, saved, blue));
    saved.push_back({0.1801, 0.48, 0.95, 1});  // the same code
    EXPECT_FALSE(ColorCodes::CanSave(false, saved, blue));
    saved.back() = {1, 1, 1, 1};
    // No saved colour equals blue any more, so the full list of 20 is what refuses it.
    EXPECT_FALSE(ColorCodes::CanSave(false, saved, blue));  // 20 colours
}

TEST(ColorCodes, PopupPlacedLeftOfTheAnchorOrRightWhenThereIsNoRoom) {
    const ColorCodes::Area area{0, 0, 1920, 1040};
    struct Case {
        const char* name;
        double s;
        int ax, ay;
        std::pair<int, int> at;
    };
    // At scale 1 the popup is 460 wide with a gap of 12, so an anchor at 1500 puts it at 1028. An
    // anchor at 10 leaves no room on the left, so it goes past the anchor's 30: 10 + 30 + 12 = 52.
    // The top is 40 above the anchor, kept within the area: 1000 - 40 = 960 becomes 1040 - 400 =
    // 640, and 10 - 40 becomes 0. Scale 2 doubles the size, the gap and the offset.
    const Case cases[] = {
        {"room on the left", 1, 1500, 300, {1500 - 460 - 12, 260}},
        {"anchor at the left edge", 1, 10, 300, {10 + 30 + 12, 260}},
        {"near the bottom", 1, 1500, 1000, {1028, 1040 - 400}},
        {"near the top", 1, 1500, 10, {1028, 0}},
        {"scaled twice", 2, 1500, 300, {1500 - 920 - 24, 220}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorCodes::PlaceBeside(460, 400, c.s, c.ax, c.ay, 30, area), c.at) << c.name;
    }
    // An area smaller than the popup puts it at the area's top left corner.
    EXPECT_EQ(ColorCodes::PlaceBeside(460, 400, 1, 300, 300, 30, {0, 0, 200, 200}),
              std::make_pair(0, 0));
    EXPECT_EQ(ColorCodes::KeepOnScreen(900, 400, 1, area), 640);
    EXPECT_EQ(ColorCodes::KeepOnScreen(100, 400, 1, area), 100);
}

}  // namespace
}  // namespace daduz
