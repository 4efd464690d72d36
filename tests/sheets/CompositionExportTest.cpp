// The composition file the sheet export writes: the labels' pictures are drawn once per
// label, so a composition the window holds fits the file, and the file reads as any other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sheets/Composition.h"
#include "sheets/SheetsTestSupport.h"

namespace daduz {
namespace {

using test::Id;

// Valid Base64 of the given length, as large as a label's picture.
std::string Picture(size_t length) {
    return std::string(length, 'A');
}

// One source bound to a table: each of `rows` placements shows its own row, sheet after
// sheet of 21 cells; a placement of a source the file does not hold is put on the last sheet.
JsonValue RowsOfOneLabel(int rows) {
    JsonValue tree = test::Tree(0);
    tree.Find("imported")->Push(test::SourceObject(Id(100), 58, 40));
    int placed = 0;
    while (placed < rows) {
        JsonValue sheet = SheetLayout::Empty();
        for (int cell = 0; cell < 21 && placed < rows; ++cell, ++placed) {
            JsonValue p = test::Placed(Id(placed + 1), 58, 40, Id(100));
            p.Find("document")->Set("title", JsonValue::String("row " + std::to_string(placed)));
            sheet.Find("placements")->Set(std::to_string(cell), std::move(p));
        }
        tree.Find("sheets")->Push(std::move(sheet));
    }
    return tree;
}

std::vector<int32_t> AllSheets(const JsonValue& tree) {
    std::vector<int32_t> all;
    for (size_t i = 0; i < tree.Find("sheets")->Size(); ++i) all.push_back(int32_t(i));
    return all;
}

std::vector<std::string> Previews(const JsonValue& tree) {
    std::vector<std::string> shown;
    for (const JsonValue& source : tree.Find("imported")->Items()) {
        shown.push_back("source " + std::string(source.Find("previewPNGBase64")->AsString().substr(0, 1)));
    }
    for (const JsonValue& sheet : tree.Find("sheets")->Items()) {
        for (const auto& [key, p] : sheet.Find("placements")->Members()) {
            shown.push_back(*key + " " + std::string(p.Find("previewPNGBase64")->AsString().substr(0, 1)));
        }
    }
    return shown;
}

// 2,000 rows of one label with a 40 KB picture each came to 80 MB: past what the file may
// hold, so nothing was written. One picture stands for the label, and the file reads back
// with every row's label in its cell.
TEST(CompositionExportTest, TwoThousandRowsOfOneLabelFitTheFile) {
    const JsonValue tree = RowsOfOneLabel(2000);
    int drawn = 0;
    const Composition::LabelPicture picture = [&](const JsonValue&) {
        ++drawn;
        return std::optional<std::string>(Picture(40'000));
    };
    const std::string bytes = Composition::ExportScope(tree, AllSheets(tree), test::kValidator, picture,
                                                       CompositionSchema::kMaxBytes);
    EXPECT_EQ(drawn, 1);
    EXPECT_LT(bytes.size(), Composition::EncodeScope(tree, AllSheets(tree), test::kValidator).size() + 40'001);
    const JsonValue read = Composition::Decode(bytes, test::kValidator);
    EXPECT_EQ(read.Find("imported")->Items()[0].Find("previewPNGBase64")->AsString(), Picture(40'000));
    ASSERT_EQ(read.Find("sheets")->Size(), 96u);
    const JsonValue& last = *read.Find("sheets")->Items().back().Find("placements")->Find("4");
    EXPECT_EQ(last.Find("document")->Find("title")->AsString(), "row 1999");
    EXPECT_EQ(last.Find("previewPNGBase64")->AsString(), "");
}

// Which objects get a picture: a source without one; the first placement of a label the file
// holds no source for; nothing that has one already (it keeps its own); a label whose picture
// cannot be drawn is left empty and not drawn twice.
TEST(CompositionExportTest, APictureForEachLabelOnce) {
    JsonValue tree = test::Tree(1);
    tree.Find("imported")->Push(test::SourceObject(Id(100), 58, 40));
    tree.Find("imported")->Push(test::SourceObject(Id(101), 58, 40));
    tree.Find("imported")->Items()[1].Set("previewPNGBase64", JsonValue::String("BBBB"));
    JsonValue& placements = *test::SheetAt(tree, 0).Find("placements");
    placements.Set("0", test::Placed(Id(1), 58, 40, Id(100)));
    placements.Set("1", test::Placed(Id(2), 58, 40, Id(101)));
    // A source removed from the composition: its placements stay, upper-case id and all.
    placements.Set("2", test::Placed(Id(3), 58, 40, "AAAAAAAA-0000-4000-8000-000000000200"));
    placements.Set("3", test::Placed(Id(4), 58, 40, "aaaaaaaa-0000-4000-8000-000000000200"));
    placements.Set("4", test::Placed(Id(5), 58, 40, Id(300)));
    placements.Find("4")->Find("document")->Set("title", JsonValue::String("undrawable"));
    placements.Set("5", test::Placed(Id(6), 58, 40, Id(300)));
    placements.Set("6", test::Placed(Id(7), 58, 40, Id(400)));
    placements.Find("6")->Set("previewPNGBase64", JsonValue::String("DDDD"));
    int drawn = 0;
    const Composition::LabelPicture picture = [&](const JsonValue& document) -> std::optional<std::string> {
        ++drawn;
        if (document.Find("title")->AsString() == "undrawable") return std::nullopt;
        return "CCCC";
    };
    const JsonValue read = Composition::Decode(
        Composition::ExportScope(tree, {0}, test::kValidator, picture, CompositionSchema::kMaxBytes),
        test::kValidator);
    EXPECT_EQ(Previews(read), (std::vector<std::string>{"source C", "source B", "0 ", "1 ", "2 C", "3 ", "4 ",
                                                        "5 ", "6 D"}));
    EXPECT_EQ(drawn, 3);
}

// Pictures are what gives way to the size limit; a file too large without them is refused
// with what to do, and only the scoped sheets count.
TEST(CompositionExportTest, TheLimitTakesPicturesFirstThenRefuses) {
    const JsonValue tree = RowsOfOneLabel(30);
    const std::vector<int32_t> all = AllSheets(tree);
    const size_t bare = Composition::EncodeScope(tree, all, test::kValidator).size();
    const Composition::LabelPicture picture = [](const JsonValue&) {
        return std::optional<std::string>(Picture(400));
    };
    struct Case {
        size_t limit;
        std::string preview;
        std::string error;
    };
    for (const Case& c : {Case{bare + 400, Picture(400), "no error"}, Case{bare + 399, "", "no error"},
                          Case{bare, "", "no error"}, Case{bare - 1, "", Composition::kTooLargeToExport}}) {
        std::string bytes;
        EXPECT_EQ(test::ErrorOf([&] { bytes = Composition::ExportScope(tree, all, test::kValidator, picture, c.limit); }),
                  c.error)
            << c.limit - bare;
        if (bytes.empty()) continue;
        EXPECT_LE(bytes.size(), c.limit);
        const JsonValue read = Composition::Decode(bytes, test::kValidator);
        EXPECT_EQ(read.Find("imported")->Items()[0].Find("previewPNGBase64")->AsString(), c.preview);
    }
    // The first sheet alone fits where the whole would not.
    const size_t first = Composition::EncodeScope(tree, {0}, test::kValidator).size();
    EXPECT_EQ(test::ErrorOf([&] { Composition::ExportScope(tree, {0}, test::kValidator, picture, first); }),
              "no error");
    EXPECT_EQ(std::string(Composition::kTooLargeToExport).rfind("Не удалось", 0), 0u);
}

}  // namespace
}  // namespace daduz
