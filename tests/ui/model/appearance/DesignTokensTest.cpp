/*
 * Checks the interface colour tokens and the remapping of fixed colours onto them, for the Light
 * and Dark themes. Literal tables hold the expected hex text of each token, and the remap tests
 * build input arrays from hex text, pass them to Remap and look at what comes back. Two kinds of
 * equality run through the tests: comparing two RgbaArray objects asks whether they are the same
 * array, while dereferencing them compares the channel numbers. The tables here mirror those in
 * DesignTokens, so a token or remap entry added there needs a row here as well.
 */
#include "ui/model/appearance/DesignTokens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <stdexcept>
#include <string>

using namespace daduz;

namespace {

// Expects exactly "#RRGGBB": the byte pairs start at offsets 1, 3 and 5, after the hash sign.
// "#0B62B8" gives 11, 98 and 184, each divided by 255.0, so the channels lie between 0 and 1.
RgbaArray Hex(const char* text, double alpha = 1) {
    auto byte = [&](int i) { return std::stoi(std::string(text + i, 2), nullptr, 16) / 255.0; };
    return RgbaArray(DoubleArray{byte(1), byte(3), byte(5), alpha});
}

// "#RRGGBB / α A".
std::string Text(const RgbaArray& c) {
    // The display text carries both the hex colour and the alpha, so comparing it checks four
    // channels at once without needing the same array object.
    return PaintValue::Color(c).Display();
}

// Goes through the table by index, so it fixes the order of the tokens as well as their two
// values.
TEST(DesignTokens, EveryTokenInBothVariants) {
    struct Case {
        const char* token;
        const char* light;
        const char* dark;
    } cases[] = {
        {"Chrome", "#D6ECFF", "#25282D"},      {"Panel", "#F9FDFF", "#2B2F35"},
        {"Desk", "#D6ECFF", "#25282D"},        {"Line", "#C4DDF4", "#3A3F46"},
        {"HeadLine", "#C4DDF4", "#474D55"},    {"Text", "#12202E", "#E7E9EC"},
        {"TextMuted", "#4B6176", "#A0A7B1"},   {"Icon", "#2F4F6D", "#BCC2CB"},
        {"Accent", "#0B62B8", "#6CB6FF"},      {"Fill", "#1673CC", "#2A78CC"},
        {"FillHover", "#156CC0", "#2871C0"},   {"FillPressed", "#1465B4", "#256AB4"},
        {"OnFill", "#FFFFFF", "#FFFFFF"},      {"Soft", "#DCEFFF", "#27456A"},
        {"SoftText", "#0F5FB3", "#A8D4FF"},    {"Field", "#FFFFFF", "#22252A"},
        {"MenuSurface", "#FFFFFF", "#363B42"}, {"FieldLine", "#ADD8FE", "#474D55"},
        {"Hover", "#EDF1F5", "#363B42"},       {"Pressed", "#E1E8EF", "#3F454D"},
        {"Stripe", "#EEF5FC", "#30353C"},      {"Focus", "#0B62B8", "#3D7FC9"},
        {"Disabled", "#AEB9C4", "#5F6670"},    {"DisabledBack", "#F3F6F9", "#2E3238"},
        {"ErrorIcon", "#FF3B30", "#E5534B"},   {"ErrorText", "#D70015", "#F28B82"},
        {"ErrorBack", "#FFEBEA", "#352120"},   {"ErrorLine", "#FFB3AE", "#6A302C"},
        {"WarnIcon", "#FF9500", "#FF9F0A"},    {"WarnText", "#C93400", "#FFB340"},
        {"WarnBack", "#FFF4E5", "#3A2A14"},    {"WarnLine", "#FFCC80", "#7A5420"},
        {"OkIcon", "#34C759", "#30D158"},      {"OkText", "#248A3D", "#30DB5B"},
        {"StatusGrey", "#8E8E93", "#8E8E93"},   {"OkBack", "#E3F4E6", "#1D3324"},
        {"TagBack", "#E6F0FB", "#22374F"},     {"TagInk", "#0F5FB3", "#A8D4FF"},
    };
    // Stops the test on a size mismatch, because the loop below uses one index for both tables and
    // would otherwise read past the end of the shorter one.
    ASSERT_EQ(DesignTokens::Tokens().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.token);
        EXPECT_EQ(DesignTokens::Tokens()[i].name, c.token);  // in the table's order
        EXPECT_EQ(DesignTokens::Hex(c.token, "Light"), c.light);
        EXPECT_EQ(DesignTokens::Hex(c.token, "Dark"), c.dark);
        // Every other theme text takes the Light variant.
        EXPECT_EQ(DesignTokens::Hex(c.token, "Gray"), c.light);
        // Theme names are matched with their case: "dark" is not "Dark" and so falls back to the
        // Light value, as the empty text does.
        EXPECT_EQ(DesignTokens::Hex(c.token, "dark"), c.light);
        EXPECT_EQ(DesignTokens::Hex(c.token, ""), c.light);
        // Compares the doubles exactly, which works only while both sides turn a byte into a
        // channel by the same division by 255.
        EXPECT_EQ(*DesignTokens::Rgba(c.token, "Dark", 0.3), *Hex(c.dark, 0.3));
    }
}

TEST(DesignTokens, RgbaIsBytesOver255WithTheCallersAlpha) {
    // Accent in Light is "#0B62B8", so the bytes are 0x0B = 11, 0x62 = 98 and 0xB8 = 184. The
    // alpha is the caller's 0.5 and does not come from the token.
    EXPECT_EQ(*DesignTokens::Rgba("Accent", "Light", 0.5),
              (DoubleArray{11 / 255.0, 98 / 255.0, 184 / 255.0, 0.5}));
    // A new array each time.
    EXPECT_FALSE(DesignTokens::Rgba("Text", "Light", 1) == DesignTokens::Rgba("Text", "Light", 1));
}

TEST(DesignTokens, UnknownTokenIsAProgrammingFault) {
    // The name differs from the real token "Text" only in its first letter, so this also shows
    // that token names are case-sensitive.
    EXPECT_THROW(DesignTokens::Hex("text", "Light"), std::out_of_range);
    EXPECT_THROW(DesignTokens::Rgba("Nope", "Dark", 1), std::out_of_range);
}

// Every remap entry, asked for the part "backing" (no part adjustment), keeps the alpha.
TEST(DesignTokens, EveryRemapEntryLandsOnItsToken) {
    struct Case {
        const char* colour;
        const char* token;
    };
    // Several old colours may share one token, for example three greys that become Disabled, so
    // the mapping cannot be reversed.
    const Case light[] = {
        {"#008EFF", "Fill"},      {"#0082EB", "FillHover"}, {"#0075D6", "FillPressed"},
        {"#CAE7FC", "Hover"},     {"#C3E4FC", "Soft"},      {"#ECF7FF", "Desk"},
        {"#ECF8FF", "Desk"},      {"#E3EFFA", "Panel"},     {"#F1F8FE", "Hover"},
        {"#233747", "Icon"},      {"#BF3345", "ErrorText"}, {"#8D9DAA", "Disabled"},
        {"#94A8B8", "Disabled"},  {"#9AAEBD", "Disabled"},  {"#F7FDFF", "Panel"},
        {"#B8CCDC", "Line"},      {"#D7E5EF", "Line"},      {"#ADC9DE", "Line"},
        {"#475B6B", "TextMuted"}, {"#526473", "TextMuted"}, {"#FF383C", "ErrorIcon"},
        {"#8A6500", "WarnText"},
    };
    // Some colours also stand in the light table but may lead to another token text there: a token
    // name is resolved in the theme being tested, so "#008EFF" becomes "#1673CC" in Light and
    // "#2A78CC" in Dark.
    const Case dark[] = {
        {"#008FFF", "Fill"},      {"#0083EB", "Fill"},        {"#4B5561", "FieldLine"},
        {"#5B9FEB", "Accent"},    {"#414A55", "Line"},        {"#2A4D75", "Soft"},
        {"#20252D", "Chrome"},    {"#F5F7F9", "Text"},        {"#8793A1", "Disabled"},
        {"#1E232B", "Desk"},      {"#242B33", "Field"},       {"#1F252D", "Desk"},
        {"#343B45", "Hover"},     {"#2C3339", "Chrome"},      {"#313841", "Panel"},
        {"#2C333D", "Chrome"},    {"#31383F", "Panel"},       {"#1E1E1E", "Field"},
        {"#313741", "Panel"},     {"#008EFF", "Fill"},        {"#2C333C", "Chrome"},
        {"#0082EB", "FillHover"}, {"#3885DA", "FillPressed"}, {"#0075D6", "FillPressed"},
        {"#363E48", "Stripe"},    {"#FF4245", "ErrorText"},   {"#B4BCC7", "TextMuted"},
        {"#4A5665", "Line"},
    };
    // The size checks catch a remap entry that has no row here; the loop below would not notice
    // it, since it visits only the rows of this test.
    ASSERT_EQ(DesignTokens::LightRemap().size(), std::size(light));
    ASSERT_EQ(DesignTokens::DarkRemap().size(), std::size(dark));
    for (const auto& [table, theme] : {std::pair{std::span<const Case>(light), "Light"},
                                       {std::span<const Case>(dark), "Dark"}}) {
        for (const auto& c : table) {
            SCOPED_TRACE(std::string(theme) + " " + c.colour);
            // Both sides are compared as text because a remapped colour is a different array from
            // the token's own. The alpha of 0.4 must survive: "#008EFF" at 0.4 in Light gives
            // "#1673CC / α 0.4".
            EXPECT_EQ(Text(DesignTokens::Remap(theme, "backing", Hex(c.colour, 0.4))),
                      Text(DesignTokens::Rgba(c.token, theme, 0.4)));
        }
    }
}

TEST(DesignTokens, RemapAdjustsTheTokenByPart) {
    // A remap first finds the token for the colour, then the part may exchange it for a related
    // one. "#FF4245" in Dark finds ErrorText and stays "#F28B82" for "text", but becomes
    // ErrorIcon, "#E5534B", for "icon".
    struct Case {
        const char* theme;
        const char* part;
        const char* colour;
        double alpha;
        const char* expected;  // the display, or nullptr: the same array back
    } cases[] = {
        {"Light", "backing", "#008EFF", 0.4, "#1673CC / α 0.4"},  // Fill
        {"Light", "text", "#008EFF", 1, "#0B62B8 / α 1"},         // Fill → Accent
        {"Light", "icon", "#008EFF", 1, "#0B62B8 / α 1"},
        {"Light", "glyph", "#008EFF", 1, "#0B62B8 / α 1"},
        {"Light", "daduz", "#008EFF", 1, "#0B62B8 / α 1"},
        {"Light", "border", "#008EFF", 1, "#1673CC / α 1"},
        {"Dark", "text", "#FF4245", 1, "#F28B82 / α 1"},  // ErrorText
        {"Dark", "icon", "#FF4245", 1, "#E5534B / α 1"},  // ErrorText → ErrorIcon
        {"Dark", "glyph", "#FF4245", 1, "#E5534B / α 1"},
        {"Dark", "border", "#FF4245", 1, "#E5534B / α 1"},
        {"Light", "text", "#FF383C", 1, "#D70015 / α 1"},  // ErrorIcon → ErrorText
        {"Light", "icon", "#FF383C", 1, "#FF3B30 / α 1"},
        // Opaque black text in Light only.
        {"Light", "text", "#000000", 1, "#12202E / α 1"},
        {"Light", "text", "#000000", 0.99, nullptr},
        {"Light", "daduz", "#000000", 1, nullptr},
        {"Dark", "text", "#000000", 1, nullptr},
        // Both themes know the hover and pressed fills.
        {"Light", "backing", "#0082EB", 1, "#156CC0 / α 1"},
        {"Dark", "backing", "#0082EB", 1, "#2871C0 / α 1"},
        {"Light", "backing", "#0075D6", 1, "#1465B4 / α 1"},
        {"Dark", "backing", "#0075D6", 1, "#256AB4 / α 1"},
        // Gray, any other theme text and unknown colours stay.
        {"Gray", "backing", "#008EFF", 1, nullptr},
        {"Gray", "text", "#000000", 1, nullptr},
        {"light", "backing", "#008EFF", 1, nullptr},
        {"Light", "backing", "#123456", 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.theme) + " " + c.part + " " + c.colour);
        // The input is kept in a variable because the unchanged cases ask whether Remap handed
        // back this very array, not an equal one.
        const RgbaArray in = Hex(c.colour, c.alpha);
        const RgbaArray out = DesignTokens::Remap(c.theme, c.part, in);
        if (c.expected) {
            EXPECT_EQ(Text(out), c.expected);
        } else {
            // An unmapped colour must come back as the same object; a copy with equal channels
            // would fail here.
            EXPECT_TRUE(out == in) << Text(out);
        }
    }
}

TEST(DesignTokens, RemapKeyClampsChannelsButKeepsUnknownValues) {
    // 1.02 counts as 255 and −0.1 as 0: (−0.1, 0.5568…, 1.02) is #008EFF.
    const RgbaArray blue(DoubleArray{-0.1, 142 / 255.0, 1.02, 1});
    // The clamped bytes are 0, 142 and 255, since 142 / 255.0 returns to 142. That key is in the
    // Light table under Fill, hence "#1673CC". Without clamping, −0.1 and 1.02 would lie outside
    // the byte range and find nothing.
    EXPECT_EQ(Text(DesignTokens::Remap("Light", "backing", blue)), "#1673CC / α 1");
    // Not in the table: the same array, out-of-range values and all.
    const RgbaArray odd(DoubleArray{1.02, -0.1, 0.3, 1});
    const RgbaArray back = DesignTokens::Remap("Dark", "backing", odd);
    EXPECT_TRUE(back == odd);
    // Identity alone would still hold if Remap had clamped the numbers in place, so the contents
    // are checked too. Clamping serves the lookup key and must not reach the caller's values.
    EXPECT_EQ(*back, (DoubleArray{1.02, -0.1, 0.3, 1}));
    // Short arrays and NaN channels come back unchanged.
    const RgbaArray shortArray(DoubleArray{0, 142 / 255.0, 1});
    // The three numbers are the channels of "#008EFF", which is in the Light table, so only the
    // absent alpha keeps this array from being remapped.
    EXPECT_TRUE(DesignTokens::Remap("Light", "backing", shortArray) == shortArray);
    // Green and blue again match "#008EFF"; the NaN stands where that colour has 0, so a
    // conversion that turned NaN into 0 would wrongly find an entry.
    const RgbaArray nan(DoubleArray{std::nan(""), 142 / 255.0, 1, 1});
    EXPECT_TRUE(DesignTokens::Remap("Light", "backing", nan) == nan);
}

}  // namespace
