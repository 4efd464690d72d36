/*
 * Checks the decisions about pictures and PDFs: which names count as a PDF, which drops are taken,
 * when two reads are the same file, and how the background is chosen and painted. Each case hands
 * literal values or parsed JSON to PictureRules and compares the result, JSON as compact text, so
 * the order of members counts too. The painting case calls twice on one document, because the
 * second call depends on what the first one inserted.
 */
#include "authoring/PictureRules.h"

#include <gtest/gtest.h>

#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"

namespace daduz {
namespace {

std::string Text(const JsonValue& value) { return JsonWriter::Compact(value); }

TEST(PictureRules, PdfFollowsTheExtensionInAnyCase) {
    for (const char* pdf : {"a.pdf", "/x/Box.PDF", "a.Pdf"})
        EXPECT_TRUE(PictureRules::Pdf(pdf)) << pdf;
    // A bare "pdf" without a dot does not count, and in "a.pdf.png" only the last extension
    // decides.
    for (const char* other : {"a.png", "pdf", "a.pdf.png", "", ".pd"})
        EXPECT_FALSE(PictureRules::Pdf(other)) << other;
    EXPECT_EQ(PictureRules::PageName("box.pdf", 1), "box.pdf · 1");
}

TEST(PictureRules, DropsOfPicturesNeedTheCanvasAndLabelsOpenAnywhere) {
    using D = PictureRules::Dropped;
    // A busy program refuses labels and pictures alike. When it is idle, a label is taken with all
    // flags false, while a picture needs open and over together: with open alone it is refused.
    struct Case {
        D kind;
        bool busy, open, over, accepted;
    } cases[] = {
        {D::Label, false, false, false, true},   {D::Label, true, true, true, false},
        {D::Picture, false, true, true, true},   {D::Picture, false, true, false, false},
        {D::Picture, false, false, true, false}, {D::Picture, true, true, true, false},
        {D::Other, false, true, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PictureRules::Accepts(c.kind, {c.busy, c.open, c.over}), c.accepted)
            << static_cast<int>(c.kind) << c.busy << c.open << c.over;
    }
}

TEST(PictureRules, APdfReadIsTheSameOnlyForTheSameBytes) {
    const auto first = PictureRules::PdfRead::Of("%PDF-1.4 a");
    EXPECT_EQ(first, PictureRules::PdfRead::Of("%PDF-1.4 a"));
    EXPECT_NE(first, PictureRules::PdfRead::Of("%PDF-1.4 b"));  // same size, other content
    EXPECT_NE(first, PictureRules::PdfRead::Of("%PDF-1.4 a "));
    EXPECT_EQ(first.Digest.size(), 64u);
}

TEST(PictureRules, BackgroundStartsFromTheFillThenTheDocumentThenWhite) {
    // Both sources are present, so green shows that the fill wins over the red backgroundColor,
    // and that the text element ahead of it is skipped.
    EXPECT_EQ(Text(PictureRules::BackgroundStart(JsonReader::Parse(R"({"elements": [
        {"kind": "text"}, {"kind": "daduzFill", "fill": {"r": 0, "g": 1, "b": 0, "a": 1}}],
        "backgroundColor": {"r": 1, "g": 0, "b": 0, "a": 1}})"))),
              R"({"r":0,"g":1,"b":0,"a":1})");
    EXPECT_EQ(Text(PictureRules::BackgroundStart(JsonReader::Parse(
                  R"({"elements": [], "backgroundColor": {"r": 1, "g": 0, "b": 0, "a": 1}})"))),
              R"({"r":1,"g":0,"b":0,"a":1})");
    EXPECT_EQ(Text(PictureRules::BackgroundStart(JsonReader::Parse(R"({"elements": []})"))),
              R"({"r":1,"g":1,"b":1,"a":1})");
}

TEST(PictureRules, PaintingTheBackgroundAddsOneBelowEverythingOrReusesTheFirst) {
    const JsonValue colour = JsonReader::Parse(R"({"r": 0.5, "g": 0, "b": 0, "a": 1})");
    const JsonValue made = JsonReader::Parse(R"({"id": "new", "kind": "daduzFill"})");
    JsonValue doc = JsonReader::Parse(
        R"({"daduz": {"widthMM": 58, "heightMM": 40}, "elements": [{"id": "t", "kind": "text"}]})");
    // The made element brings only its id and kind; the size 58 × 40 comes from the document, and
    // the new element goes to the front of the list.
    PictureRules::PaintBackground(doc, colour, made);
    EXPECT_EQ(Text(*doc.Find("elements")),
              R"([{"id":"new","kind":"daduzFill","xMM":0,"yMM":0,"widthMM":58,"heightMM":40,)"
              R"("fill":{"r":0.5,"g":0,"b":0,"a":1},"fillEnabled":true,"strokeEnabled":false},)"
              R"({"id":"t","kind":"text"}])");
    const JsonValue blue = JsonReader::Parse(R"({"r": 0, "g": 0, "b": 1, "a": 1})");
    // The same made element is passed again: a second insertion would give three elements and
    // repeat the id "new". The count stays 2 and only the fill changes.
    PictureRules::PaintBackground(doc, blue, made);
    EXPECT_EQ(doc.Find("elements")->Items().size(), 2u);
    EXPECT_EQ(Text(*doc.Find("elements")->Items()[0].Find("fill")), Text(blue));
}

}  // namespace
}  // namespace daduz
