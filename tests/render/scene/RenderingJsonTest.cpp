/*
 * Pins down, character by character, the JSON text that scene digests are hashed from, so a
 * changed digit, escape or property order shows up here before it changes digests. Numbers and
 * strings are tried alone first, then the single rows, then a whole SceneBody that nests them. The
 * last test follows the chain from text to digest: the hash of the body's text is the scene
 * digest, and that digest is a field in the text the A4 page hashes.
 */
#include "render/scene/RenderingJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/json/ValueRules.h"

namespace daduz {
namespace {

// Keeps the argument a double so that the double overload is tested; the limit for exponent form
// differs from float, as 1e9 is written "1000000000" here and "1E+09" by F.
std::string D(double v) {
    std::string s;
    RenderingJson::Number(v, s);
    return s;
}
// The float overload must look for the shortest digits of a float: 0.1f widened to double would
// come out as 0.10000000149011612 and not as "0.1".
std::string F(float v) {
    std::string s;
    RenderingJson::Number(v, s);
    return s;
}

// The cases sit on both sides of each change of form. Doubles stay plain at 1e16 and take an
// exponent at 1e17, floats change between 1e8 and 1e9, and small doubles change between 0.0001 and
// 0.00001. An exponent has a sign when negative or positive and at least two digits, and minus
// zero keeps its sign.
TEST(RenderingJson, NumberForms) {
    struct Case {
        std::string got;
        const char* want;
    } cases[] = {
        {F(12.5f), "12.5"},
        {F(12.0f), "12"},
        {F(0.1f), "0.1"},
        {D(100 * 2.834645669291339), "283.46456692913387"},
        {F(-0.0f), "-0"},
        {D(-0.0), "-0"},
        {D(0.0), "0"},
        {D(0.0001), "0.0001"},
        {D(0.00001), "1E-05"},
        {D(1234567), "1234567"},
        {F(100000000.0f), "100000000"},
        {F(1e9f), "1E+09"},
        {D(1e9), "1000000000"},
        {D(1e16), "10000000000000000"},                 // e = 16 is below 17: plain
        {D(12345678901234567.0), "12345678901234568"},  // 17 digits: still plain
        {D(1e17), "1E+17"},
        {D(1.5e20), "1.5E+20"},
        {D(-2.5e-7), "-2.5E-07"},
        {D(1e100), "1E+100"},
        {D(5e-324), "5E-324"},
        {F(3.4028235e38f), "3.4028235E+38"},
        {F(123456789.0f), "123456790"},  // shortest digits, padded with zeros
        {F(1.17549435e-38f), "1.1754944E-38"},
        {D(0.1 + 0.2), "0.30000000000000004"},
        {F(-1.25e-4f), "-0.000125"},
        {D(595.2755905511812), "595.2755905511812"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.want);
    }
    std::string s;
    // JSON has no form for NaN or infinity, so both overloads must throw; otherwise a digest could
    // be made from text that is not JSON.
    EXPECT_THROW(RenderingJson::Number(std::numeric_limits<double>::quiet_NaN(), s),
                 std::invalid_argument);
    EXPECT_THROW(RenderingJson::Number(std::numeric_limits<float>::infinity(), s),
                 std::invalid_argument);
}

TEST(RenderingJson, StringEscapes) {
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        {"plain text ~!", "\"plain text ~!\""},
        {"a\"b", "\"a\\u0022b\""},
        {"a\\b", "\"a\\\\b\""},
        {"line\nfeed\ttab\r\b\f", "\"line\\nfeed\\ttab\\r\\b\\f\""},
        {"&'+<>`", "\"\\u0026\\u0027\\u002B\\u003C\\u003E\\u0060\""},
        {"\x01\x1f\x7f", "\"\\u0001\\u001F\\u007F\""},
        {"Молоко", "\"\\u041C\\u043E\\u043B\\u043E\\u043A\\u043E\""},
        {"\xC3\xA4", "\"\\u00E4\""},
        {"\xF0\x9F\x98\x80", "\"\\uD83D\\uDE00\""},  // one escape per surrogate
    };
    for (const auto& c : cases) {
        std::string s;
        // The input is UTF-8 but the escapes are UTF-16 units. For U+1F600, taking off 0x10000
        // leaves 0xF600; its upper ten bits are 0x3D and its lower ten 0x200, giving D83D and
        // DE00.
        RenderingJson::String(std::string_view(c.in), s);
        EXPECT_EQ(s, c.want) << c.in;
    }
    std::string s;
    // An absent string is the bare word null, which stays distinct from an empty string, written
    // as two quotes.
    RenderingJson::String(std::optional<std::string>(), s);
    EXPECT_EQ(s, "null");
}

TEST(RenderingJson, RowsInTheirFixedPropertyOrder) {
    EXPECT_EQ(RenderingJson::Text(TextStyleRow{"t1", 12, "", ""}),
              R"({"Id":"t1","Size":12,"Family":"","Face":""})");
    EXPECT_EQ(
        RenderingJson::Text(ScenePath{"$paper", "paper", "M0 0H10V10H0Z", 0, std::nullopt, false}),
        R"({"ElementId":"$paper","Kind":"paper","Svg":"M0 0H10V10H0Z","StrokeWidth":0,"Color":null,"EvenOdd":false})");
    EXPECT_EQ(
        RenderingJson::Text(ScenePath{"e", "line", "M0 0", 0.1f, "#ff000000", true}),
        R"({"ElementId":"e","Kind":"line","Svg":"M0 0","StrokeWidth":0.1,"Color":"#ff000000","EvenOdd":true})");
    // Only the first eleven fields are given; Features and FaceIndex keep their defaults and must
    // still appear in the text.
    GlyphRecord g{"abc", 36, 2, 1.5f, -3, 7.25f, 0, 0, 0, "Cyrl", "ru"};
    EXPECT_EQ(RenderingJson::Text(g),
              R"({"FontHash":"abc","Glyph":36,"Cluster":2,"X":1.5,"Y":-3,"AdvanceX":7.25,)"
              R"("AdvanceY":0,"OffsetX":0,"OffsetY":0,"Script":"Cyrl","Language":"ru",)"
              R"("Features":"HarfBuzz default features; no overrides","FaceIndex":0})");
    // The largest unsigned 32-bit value: a writer that went through a signed int would print -1.
    g.Glyph = 4294967295u;
    EXPECT_NE(RenderingJson::Text(g).find(R"("Glyph":4294967295,)"), std::string::npos);
    EXPECT_EQ(
        RenderingJson::Text(ImageRow{"img", "h", 10, 20, 30, 40, -0.0f, true}),
        R"({"ElementId":"img","Hash":"h","X":10,"Y":20,"W":30,"H":40,"Angle":-0,"Hidden":true})");
    EXPECT_EQ(RenderingJson::Text(A4PageBody{"d", 210, 297, 10, 10, 1}),
              R"({"sourceScene":"d","widthMM":210,"heightMM":297,"xMM":10,"yMM":10,"scale":1})");
}

TEST(RenderingJson, SceneBodyAndDigests) {
    SceneBody body;
    body.wp = 100 * 2.834645669291339;
    body.hp = 50 * 2.834645669291339;
    body.clipSvg = "M0 0H283.46457V141.73228H0Z";
    // An empty list is written as [], while Images, never set in this body, is written as null;
    // the two therefore hash differently.
    body.TextStyles = std::make_shared<const std::vector<TextStyleRow>>();
    body.Paths = std::make_shared<const std::vector<ScenePath>>(
        std::vector<ScenePath>{{"$paper", "paper", "M0 0Z", 0, "#ffffffff", false}});
    body.Glyphs = std::make_shared<const std::vector<GlyphRecord>>();
    auto rects =
        std::make_shared<const std::vector<VectorRect>>(std::vector<VectorRect>{{0, 0, 2, 10.5f}});
    // The payload and caption carry characters that need escaping, to show that nested rows go
    // through the same string rules.
    body.Codes = std::make_shared<const std::vector<BarcodeRecord>>(
        std::vector<BarcodeRecord>{BarcodeRecord("code128", "Молоко\\\"+", 20, 0, 0, 0, 0, 10240, 0,
                                                 1, 57, 134, 100.5f, 0.33, rects, "A&B", 50)});
    body.Order = std::make_shared<const std::vector<std::string>>();
    const std::string text = RenderingJson::Text(body);
    EXPECT_EQ(
        text,
        R"({"wp":283.46456692913387,"hp":141.73228346456693,"clipSvg":"M0 0H283.46457V141.73228H0Z",)"
        R"("TextStyles":[],"Paths":[{"ElementId":"$paper","Kind":"paper","Svg":"M0 0Z","StrokeWidth":0,)"
        R"("Color":"#ffffffff","EvenOdd":false}],"Glyphs":[],"Codes":[{"Kind":"code128",)"
        R"("Payload":"\u041C\u043E\u043B\u043E\u043A\u043E\\\u0022\u002B","Symbology":20,"InputMode":0,)"
        R"("Option1":0,"Option2":0,"Option3":0,"OutputOptions":10240,"Status":0,"Rows":1,"Modules":57,)"
        R"("EngineWidth":134,"EngineHeight":100.5,"ModuleMM":0.33,"Rects":[{"X":0,"Y":0,"W":2,"H":10.5}],)"
        R"("Caption":"A\u0026B","SymbolHeight":50}],"Images":null,"Order":[]})");
    EXPECT_EQ(body.Digest(), ValueRules::Hash(text));
    EXPECT_EQ(body.Digest().size(), 64u);

    // The sheet digest depends on the scene digest alone.
    const A4PageBody page = A4PageBody::OnA4(body.Digest());
    EXPECT_EQ(page.Digest(),
              ValueRules::Hash(R"({"sourceScene":")" + body.Digest() +
                               R"(","widthMM":210,"heightMM":297,"xMM":10,"yMM":10,"scale":1})"));
    EXPECT_NE(page.Digest(), body.Digest());

    // Swapping two ids changes the digest.
    SceneBody swapped = body;
    // The lists are const and held by shared pointer, so putting in a new one changes this copy
    // and leaves body as it was.
    swapped.Order =
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"b", "a"});
    SceneBody ordered = body;
    ordered.Order =
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"a", "b"});
    EXPECT_NE(swapped.Digest(), ordered.Digest());

    SceneBody bad = body;
    bad.wp = NAN;
    // The error of the number writer must come out of Digest rather than being swallowed and some
    // hash returned.
    EXPECT_THROW(bad.Digest(), std::invalid_argument);
}

}  // namespace
}  // namespace daduz
