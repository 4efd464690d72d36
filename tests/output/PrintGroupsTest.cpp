/*
 * Checks the pure steps between the print window's settings and the sheets that go to a printer.
 * Media text becomes a size, rows and job settings become groups of label positions, and a sheet
 * template becomes a capacity, a geometry and a plan of slots. Groups and plans hold zero-based
 * positions in the run, while the ranges a user types count from one. The limits on sizes, label
 * counts and slots are tested at or just past their edges.
 */
#include "output/PrintGroups.h"

#include <gtest/gtest.h>

#include "core/json/StrictJson.h"
#include "output/PrintDelivery.h"
#include "print/sheets/PrintPageLayout.h"

namespace daduz {
namespace {

// This is the strict reader: sides are numbers joined by one Latin x, with blanks allowed around a
// side but not inside a number. The upper bound is inclusive, so 1000 passes and 1000.01 does not.
// An exponent is a plain number here, so 1e3 reads as 1000. NaN needs care because it compares
// false with both bounds.
TEST(PrintGroupsTest, MediaSizeReadsOnlyLatinXAndSidesWithinFiveToAThousand) {
    struct Case {
        const char* text;
        std::optional<DaduzSize> size;
    } cases[] = {
        {"58x40", DaduzSize{58, 40}},
        {" 58 x 40 ", DaduzSize{58, 40}},
        {"58,5x40", std::nullopt},  // commas are the window's to turn into points
        {"58x40x1", std::nullopt},
        {"4.9x100", std::nullopt},
        {"1000x1000", DaduzSize{1000, 1000}},
        {"1000.01x40", std::nullopt},
        {"58X40", std::nullopt},
        {"1e3x40", DaduzSize{1000, 40}},
        {"NaNx40", std::nullopt},
        {"infx40", std::nullopt},
        {"x40", std::nullopt},
        {"58x", std::nullopt},
        {"1 000x40", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintGroups::MediaSize(c.text), c.size) << c.text;
    }
}

// The reader for typed text first accepts what the strict one refuses: a Cyrillic letter, the
// multiplication sign and a decimal comma. The size limits and the single separator still hold
// afterwards.
TEST(PrintGroupsTest, OwnMediaTakesTheSignsPeopleTypeAndRefusesTheRest) {
    struct Case {
        std::string text;
        std::optional<DaduzSize> size;
    } cases[] = {
        {"58х40", DaduzSize{58, 40}},  // Cyrillic letter
        {"58 × 40", DaduzSize{58, 40}},
        {"58,5 x 40", DaduzSize{58.5, 40}},
        {"1e3x40", DaduzSize{1000, 40}},
        {"NaN x 40", std::nullopt},
        {"58x40x1", std::nullopt},
        {std::string(10'000, '5') + "x40", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        // The message is cut to 20 bytes so that the entry of ten thousand digits does not flood
        // the log.
        EXPECT_EQ(PrintGroups::OwnMedia(c.text), c.size) << c.text.substr(0, 20);
    }
}

TEST(PrintGroupsTest, MediaKeyAndSizeText) {
    EXPECT_EQ(PrintGroups::MediaKey(101.6, 152.4), "101.6x152.4");
    EXPECT_EQ(PrintGroups::MediaKey(58, 40), "58x40");
    EXPECT_EQ(PrintGroups::MediaKey(58.0, 40.5), "58x40.5");
    // Keys round to two decimals and drop trailing zeros: 58.004 becomes 58 and 40.126 becomes
    // 40.13. Keys use a point, while the text for people uses a comma.
    EXPECT_EQ(PrintGroups::MediaKey(58.004, 40.126), "58x40.13");
    EXPECT_EQ(PrintGroups::SizeText(58.5, 40), "58,5 × 40");
    EXPECT_EQ(PrintGroups::PrintWord(3), "Печатать 3 этикетки");
    // Eleven ends in 1 but takes the plural form of the larger numbers in Russian, so testing the
    // last digit alone would be wrong.
    EXPECT_EQ(PrintGroups::PrintWord(11), "Печатать 11 этикеток");
}

TEST(PrintGroupsTest, SheetOptionsTakeAValidMediaAndTheA4Paper) {
    PrintWindowJob job;
    job.Media = "100x150";
    job.Paper = "A4";
    const PrintSheetOptions options = PrintGroups::SheetOptions({58, 40}, job);
    EXPECT_EQ(options.MediaWidthMm(), 100);
    EXPECT_EQ(options.MediaHeightMm(), 150);
    EXPECT_EQ(options.PaperWidthMm(), 210);
    EXPECT_EQ(options.PaperHeightMm(), 297);
    // "own" is no size, so the label's 58 by 40 is used, and the paper "media" then follows that
    // same size.
    job.Media = "own";
    job.Paper = "media";
    const PrintSheetOptions label = PrintGroups::SheetOptions({58, 40}, job);
    EXPECT_EQ(label.MediaWidthMm(), 58);
    EXPECT_EQ(label.PaperHeightMm(), 40);
}

// Rows are table row numbers, but the groups hold positions in this list: the selected rows 11 and
// 13 become positions 1 and 3. From and To count from one and include both ends, so 4 to 99 over
// five labels gives positions 3 and 4.
TEST(PrintGroupsTest, JobSheetsRangesSelectionCopiesAndTheLimit) {
    const std::vector<int32_t> rows{10, 11, 12, 13, 14};
    struct Case {
        const char* name;
        std::function<void(PrintWindowJob&)> set;
        bool onSheets;
        std::vector<std::vector<int32_t>> groups;
    } cases[] = {
        {"all", [](PrintWindowJob&) {}, false, {{0}, {1}, {2}, {3}, {4}}},
        {"range 3–2 is empty",
         [](PrintWindowJob& j) {
             j.Pages = "range";
             j.From = 3;
             j.To = 2;
         },
         false,
         {}},
        {"range to past the count is cut",
         [](PrintWindowJob& j) {
             j.Pages = "range";
             j.From = 4;
             j.To = 99;
         },
         false,
         {{3}, {4}}},
        {"selected rows",
         [](PrintWindowJob& j) { j.Pages = "selected"; },
         false,
         {{1}, {3}}},
        {"two per sheet, odd sheets",
         [](PrintWindowJob& j) {
             // Five labels at two per sheet make the sheets {0,1}, {2,3} and {4}. Odd and even
             // count sheets from one, so odd keeps the first and third. Labels are grouped before
             // sheets are chosen.
             j.PerSheet = 2;
             j.Which = "odd";
         },
         false,
         {{0, 1}, {4}}},
        {"even sheets",
         [](PrintWindowJob& j) {
             j.PerSheet = 2;
             j.Which = "even";
         },
         false,
         {{2, 3}}},
        {"reverse",
         [](PrintWindowJob& j) {
             // Reversal changes the order of the sheets, not of the labels on a sheet.
             j.PerSheet = 2;
             j.SheetOrder = "reverse";
         },
         false,
         {{4}, {2, 3}, {0, 1}}},
        {"a4 keeps one label a group",
         [](PrintWindowJob& j) { j.PerSheet = 4; },
         true,
         {{0}, {1}, {2}, {3}, {4}}},
        {"copies uncollated",
         [](PrintWindowJob& j) {
             j.Pages = "range";
             j.From = 1;
             j.To = 2;
             j.Copies = 2;
             // Without collation the copies of one sheet follow each other: first label twice,
             // then the second twice.
             j.Collate = false;
         },
         false,
         {{0}, {0}, {1}, {1}}},
    };
    for (const Case& c : cases) {
        PrintWindowJob job;
        c.set(job);
        // Starts with an old message to show that a job within the limit clears it.
        std::optional<std::string> tooMany = "old";
        EXPECT_EQ(PrintGroups::JobSheets(rows, {11, 13}, job, c.onSheets, tooMany), c.groups)
            << c.name;
        EXPECT_FALSE(tooMany) << c.name;
    }
}

// Positions outside 0 to count - 1 are dropped, and a group that ends up empty goes with them. A
// repeated position stays, since it stands for another copy of the label.
TEST(PrintGroupsTest, CleanKeepsTheLabelsARunHasAndDropsGroupsLeftEmpty) {
    using Groups = std::vector<std::vector<int32_t>>;
    struct Case {
        Groups groups;
        int32_t count;
        Groups kept;
    } cases[] = {
        {{{0, 1}, {2}}, 3, {{0, 1}, {2}}},
        {{{0, 3}, {2}}, 3, {{0}, {2}}},
        {{{-1}, {1, 2}}, 3, {{1, 2}}},
        {{{}, {0}}, 1, {{0}}},
        {{{5}}, 1, {}},
        {{{0, 0}}, 1, {{0, 0}}},
        {{}, 4, {}},
    };
    for (const Case& c : cases) {
        // The groups are passed once as a constant and once as a temporary; both calls must give
        // the same result.
        EXPECT_EQ(PrintDelivery::Clean(c.groups, c.count), c.kept);
        EXPECT_EQ(PrintDelivery::Clean(Groups(c.groups), c.count), c.kept);
    }
}

TEST(PrintGroupsTest, JobSheetsStopsPastAMillionLabelsWithTheMessage) {
    // 1000 rows at 1000 copies is exactly the limit and still passes. One row more makes
    // 1,001,000, which gives no groups at all and a message with that total.
    const std::vector<int32_t> rows(1000, -1);
    PrintWindowJob job;
    job.Copies = 1000;
    std::optional<std::string> tooMany;
    EXPECT_EQ(PrintGroups::JobSheets(rows, {}, job, false, tooMany).size(), 1'000'000u);
    EXPECT_FALSE(tooMany);
    const std::vector<int32_t> more(1001, -1);
    EXPECT_TRUE(PrintGroups::JobSheets(more, {}, job, false, tooMany).empty());
    EXPECT_EQ(tooMany, PrintPageLayout::TooMany(1'001'000));
}

// The sheet argument is raw JSON and is placed in the text as it stands.
JsonValue Template(const std::string& sheet, const std::string& id = "t1") {
    return StrictJson::ParseDocument(R"({"id":")" + id + R"(","type":"sheet","sheet":)" + sheet + "}");
}

TEST(PrintGroupsTest, SheetTemplatesCapacityAndGeometry) {
    // The product is cut, not its factors: 2.5 by 3 is 7.5, hence 7, where cutting 2.5 first would
    // give 6. A zero product still leaves one slot.
    EXPECT_EQ(PrintGroups::SheetCapacity(Template(R"({"columns":2.5,"rows":3})")), 7);
    EXPECT_EQ(PrintGroups::SheetCapacity(Template(R"({"columns":0,"rows":3})")), 1);
    // The product 1e24 fits no integer, so it has to be capped before it is converted.
    EXPECT_EQ(PrintGroups::SheetCapacity(Template(R"({"columns":1e12,"rows":1e12})")),
              SheetPlan::kMaxLabels);
    EXPECT_EQ(PrintGroups::SheetCapacity(Template(R"({"columns":-1e12,"rows":-1e12})")),
              SheetPlan::kMaxLabels);  // two negatives: still a product the plan caps
    // Turning swaps the page sides, the cell sides and the grid: 3 by 8 becomes 8 by 3. The cell
    // height of 0.5 becomes the width and is raised to 1.
    const SheetGeometry turned = PrintGroups::Geometry(
        Template(R"({"columns":3,"rows":8,"pageWidthMM":210,"pageHeightMM":297,"cellWidthMM":70,"cellHeightMM":0.5})"),
        true);
    EXPECT_EQ(turned, (SheetGeometry{297, 210, 1, 70, 8, 3}));

    // The first entry has a sheet type but is a document, and the second is a label, so two
    // templates remain.
    std::vector<JsonValue> library{
        StrictJson::ParseDocument(R"({"id":"d","kind":"document","type":"sheet","sheet":{}})"),
        StrictJson::ParseDocument(R"({"id":"l","type":"label"})"),
        Template("{}", "a"), Template("{}", "b")};
    const std::vector<JsonValue> sheets = PrintGroups::SheetTemplates(library);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(PrintGroups::PrintSheetTemplate(sheets, "b")->Find("id")->AsString(), "b");
    // An unknown id falls back to the first template; an empty list gives null, which a caller
    // must check for.
    EXPECT_EQ(PrintGroups::PrintSheetTemplate(sheets, "zz")->Find("id")->AsString(), "a");
    EXPECT_EQ(PrintGroups::PrintSheetTemplate({}, "a"), nullptr);
}

TEST(PrintGroupsTest, PlanForKeepsTheSamePlanAndCapsTheCount) {
    const JsonValue templ = Template(R"({"columns":2,"rows":2})");
    SheetPlan plan;
    PrintGroups::PlanFor(plan, 10, "doc", &templ, false);
    // The key joins the document, the template id and the turned flag. Ten labels at four slots a
    // page need three pages.
    EXPECT_EQ(plan.Key, "doc|t1|False");
    EXPECT_EQ(plan.Pages(), 3);
    EXPECT_EQ(plan.SlotOf(7), 7);
    // Placements maps a slot to a label, so a move erases the old slot and then fills the new one.
    // Slot 20 at four a page lies on the sixth page, which raises the page count.
    plan.Placements.erase(7);
    plan.Placements[20] = 7;  // moved by hand: the same count keeps it
    PrintGroups::PlanFor(plan, 10, "doc", &templ, false);
    EXPECT_EQ(plan.SlotOf(7), 20);
    EXPECT_EQ(plan.Pages(), 6);
    // Another count rebuilds the plan and discards the move by hand: eight labels fill two pages.
    PrintGroups::PlanFor(plan, 8, "doc", &templ, false);
    EXPECT_EQ(plan.Pages(), 2);
    PrintGroups::PlanFor(plan, 250'000, "doc", &templ, false);
    EXPECT_EQ(plan.Count(), 100'000);
    EXPECT_EQ(plan.Printed().size(), 100'000u);
    PrintGroups::PlanFor(plan, 0, "other", &templ, true);
    EXPECT_EQ(plan.Key, "other|t1|True");
    // An empty run still has one page, and a label without a slot answers -1.
    EXPECT_EQ(plan.Pages(), 1);
    EXPECT_EQ(plan.SlotOf(0), -1);
}

}  // namespace
}  // namespace daduz
