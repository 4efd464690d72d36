/*
 * Checks how a paint value, which carries a colour, a number, a text or a flag, is shown, compared
 * and turned into JSON, with a short check of style groups at the end. The display text is worked
 * out from the field that is set: JSON output includes it, but reading ignores it.
 */
#include "ui/model/appearance/PaintValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/base/Errors.h"
#include "settings/HostJson.h"
#include "ui/model/appearance/StyleGroup.h"

using namespace daduz;

namespace {

TEST(PaintValue, DisplayTexts) {
    // Colour channels are multiplied by 255, rounded and written in hex without clamping. In the
    // out-of-range case 1.02 gives 260, or 104; -0.1 gives -26, or FFFFFFE6 in 32 bits; 0.5 gives
    // 80. Alpha is shown as the plain number.
    struct Case {
        PaintValue value;
        const char* display;
    } cases[] = {
        {PaintValue::Color(0, 142 / 255.0, 1, 1), "#008EFF / α 1"},  // the locator colour
        {PaintValue::Color(1, 0.5, 0, 0.25), "#FF8000 / α 0.25"},    // 127.5 rounds to 128
        {PaintValue::Color(0, 0, 0, 0), "#000000 / α 0"},
        {PaintValue::Color(128 / 255.0, 128 / 255.0, 112 / 255.0, 128 / 255.0),
         "#808070 / α 0.5019607843137255"},
        {PaintValue::Color(1.02, -0.1, 0.5, 1), "#104FFFFFFE680 / α 1"},  // out of range as is
        {PaintValue::Num(13), "13"},
        {PaintValue::Num(14.5), "14.5"},
        {PaintValue::Num(0.1), "0.1"},
        {PaintValue::Num(1e-5), "1E-05"},
        {PaintValue::Num(0.0001), "0.0001"},
        {PaintValue::Num(1e17), "1E+17"},
        {PaintValue::Num(-0.0), "-0"},
        {PaintValue::Num(std::nan("")), "NaN"},
        {PaintValue::Num(std::numeric_limits<double>::infinity()), "Infinity"},
        {PaintValue::Str("Inter"), "Inter"},
        {PaintValue::Str(""), ""},
        {PaintValue::Bool(true), "True"},
        {PaintValue::Bool(false), "False"},
        {PaintValue(std::nullopt, std::nullopt, std::nullopt, std::nullopt), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.Display(), c.display);
    }
    // The display needs all four channels.
    EXPECT_THROW(PaintValue::Color(RgbaArray(DoubleArray{1, 0, 0})).Display(), std::out_of_range);
}

TEST(PaintValue, EqualityComparesColoursByIdentity) {
    // Both values below are built from this one array, so they share its identity.
    const RgbaArray red(DoubleArray{1, 0, 0, 1});
    EXPECT_EQ(PaintValue::Color(red), PaintValue::Color(red));
    // The channels are equal, but the second call makes an array of its own, so the values differ.
    EXPECT_NE(PaintValue::Color(red), PaintValue::Color(1, 0, 0, 1));
    // NaN equals itself here, unlike with the == of doubles.
    EXPECT_EQ(PaintValue::Num(std::nan("")), PaintValue::Num(std::nan("")));
    // The two zeros are equal as doubles, so their hashes must agree, even though -0.0 is shown as
    // "-0".
    EXPECT_EQ(PaintValue::Num(0.0).Hash(), PaintValue::Num(-0.0).Hash());
    EXPECT_EQ(PaintValue::Str("a"), PaintValue::Str("a"));
    EXPECT_NE(PaintValue::Str("a"), PaintValue::Str("A"));
    EXPECT_NE(PaintValue::Bool(true), PaintValue::Bool(false));
    // The kind counts too: the number 1 is not the flag true.
    EXPECT_NE(PaintValue::Num(1), PaintValue::Bool(true));
    EXPECT_EQ(PaintValue::Str("x").ToString(),
              "PaintValue { Rgba = , Number = , Text = x, Flag = , Display = x }");
}

TEST(PaintValue, JsonWritesEveryFieldAndTheDisplay) {
    const auto& entry = HostJson::For<PaintValue>();
    // In JSON the alpha letter is written as an escape, while the display text itself holds the
    // character.
    EXPECT_EQ(entry.ToText(PaintValue::Color(1, 0.5, 0, 0.25)),
              R"({"Rgba":[1,0.5,0,0.25],"Number":null,"Text":null,"Flag":null,)"
              R"("Display":"#FF8000 / \u03B1 0.25"})");
    EXPECT_EQ(entry.ToText(PaintValue::Num(13)),
              R"({"Rgba":null,"Number":13,"Text":null,"Flag":null,"Display":"13"})");

    // The display is ignored when read; missing fields read as none.
    const PaintValue read = *entry.Read(R"({"Flag":true,"Display":"nonsense"})");
    // Counts the fields that are set; the display is not one of them.
    EXPECT_EQ(read.Kinds(), 1);
    EXPECT_EQ(read.Flag(), true);
    // Worked out again from the flag, not taken from the input.
    EXPECT_EQ(read.Display(), "True");
    // Two kinds read as they stand; the contract check refuses them later.
    EXPECT_EQ(entry.Read(R"({"Text":"Inter","Flag":false})")->Kinds(), 2);
    // Writing NaN fails: it has no JSON form.
    EXPECT_THROW(entry.ToText(PaintValue::Num(std::nan(""))), std::invalid_argument);
    // A number in quotes is refused, not converted.
    EXPECT_THROW(entry.Read(R"({"Number":"13"})"), JsonFormatError);
}

TEST(StyleGroup, ReadsMissingMembersAsEmptyTexts) {
    const StyleGroup g = *HostJson::For<StyleGroup>().Read(R"({"Name":"Шапки"})");
    // Id and Family are absent from the input and read as empty texts instead of failing.
    EXPECT_EQ(g.Id(), "");
    EXPECT_EQ(g.Name(), "Шапки");
    EXPECT_EQ(g.Family(), "");
    EXPECT_EQ(HostJson::For<StyleGroup>().ToText(StyleGroup("a", "b", "row")),
              R"({"Id":"a","Name":"b","Family":"row"})");
}

}  // namespace
