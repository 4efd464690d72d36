/*
 * Checks the rules behind the tab strip and the document files by calling DocumentTabs and
 * DocumentFiles directly, with no editor or window. The tab tests build plain TabFacts through Tab
 * and look at names, widths, moves, drops and the change signature; Duplicate is tested on parsed
 * JSON. The file tests cover save names, picture sizes and the messages shown when opening fails.
 * The calls under test take their input as arguments, so the order of the tests does not matter.
 */
#include "authoring/DocumentTabs.h"

#include <gtest/gtest.h>

#include "authoring/DocumentFiles.h"
#include "core/base/Errors.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"

namespace daduz {
namespace {

// Both trailing flags start false; a test that needs Current or Modified sets it by name
// afterwards.
TabFacts Tab(std::string id, std::optional<std::string> title,
             std::optional<std::string> path = std::nullopt) {
    return TabFacts{std::move(id), std::move(title), std::move(path), false, false};
}

TEST(DocumentTabsTest, EqualTitlesAreToldApartByFileOrPlace) {
    const std::vector<TabFacts> tabs = {
        Tab("a", "T"), Tab("b", "T"), Tab("c", "T", "/w/S.qx"), Tab("d", "T", "/w/T.qx"),
        Tab("e", "Other"), Tab("f", std::nullopt), Tab("g", "t"),
    };
    // The first tab keeps the bare title and "b", which has no file, takes its place among the
    // equal titles. "c" can show its file name, while T.qx would only repeat the title, so "d"
    // becomes number 4. A tab without a title gives an empty name, and "t" differs from "T"
    // because case counts.
    const char* expected[] = {"T", "T (2)", "T — S.qx", "T (4)", "Other", "", "t"};
    for (size_t i = 0; i < tabs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(DocumentTabs::Name(tabs, i), expected[i]);
    }
    // Three tabs of one title, the third from T.qx: its name says nothing more, so "T (3)".
    const std::vector<TabFacts> three = {Tab("a", "T"), Tab("b", "T"), Tab("c", "T", "/w/T.qx")};
    EXPECT_EQ(DocumentTabs::Name(three, 2), "T (3)");
}

// However titles and files fall, no two tabs read alike.
TEST(DocumentTabsTest, NoTwoTabsCarryOneName) {
    struct Case {
        const char* name;
        std::vector<TabFacts> tabs;
        std::vector<std::string> names;
    };
    // The number counts tabs of the same title, not places in the strip: in the last case "c" is
    // the third tab but the second "T", hence "T (2)". A file name helps only if the result is
    // unique, so S.qx from two folders falls back to numbers. A typed title "T (2)" that meets a
    // generated one gets a suffix of its own, giving "T (2) (2)".
    const std::vector<Case> cases = {
        {"one file name saved in two folders",
         {Tab("a", "T"), Tab("b", "T", "/a/S.qx"), Tab("c", "T", "/b/S.qx")},
         {"T", "T (2)", "T (3)"}},
        {"the same file name once stays a file name",
         {Tab("a", "T"), Tab("b", "T", "/a/S.qx"), Tab("c", "T", "/b/U.qx")},
         {"T", "T — S.qx", "T — U.qx"}},
        {"a title typed as another tab's place",
         {Tab("a", "T"), Tab("b", "T"), Tab("c", "T (2)")},
         {"T", "T (2)", "T (2) (2)"}},
        {"a title typed as another tab's file form",
         {Tab("a", "T — S.qx"), Tab("b", "T"), Tab("c", "T", "/w/S.qx")},
         {"T — S.qx", "T", "T (2)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentTabs::Names(c.tabs), c.names) << c.name;
}

TEST(DocumentTabsTest, CaptionsAndWidths) {
    EXPECT_EQ(DocumentTabs::Caption("T", true), "• T");
    EXPECT_EQ(DocumentTabs::Caption("T", false), "T");
    // The width is 7.6 per character plus 46, held between 120 and 380. Five characters give 84,
    // raised to 120; sixty give 502, cut to 380. The Cyrillic caption has 20 characters in 38
    // bytes, so counting bytes would give 334.8 instead of 198.
    const struct {
        std::string caption;
        double width;
    } cases[] = {
        {"12345", 120},
        {std::string(60, 'x'), 380},
        {"Этикетка для коробки", 20 * 7.6 + 46},  // characters, not bytes
        {"", 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_DOUBLE_EQ(DocumentTabs::MinimumWidth(c.caption), c.width);
    }
}

TEST(DocumentTabsTest, MovingClosingAndDropping) {
    // The second argument is a shift, not a target: from tab 1 a shift of 0 stays at 1, and -5 or
    // 9 stops at the first or last of the three tabs.
    EXPECT_EQ(DocumentTabs::MoveTarget(1, -5, 3), 0u);
    EXPECT_EQ(DocumentTabs::MoveTarget(1, 0, 3), 1u);
    EXPECT_EQ(DocumentTabs::MoveTarget(1, 9, 3), 2u);
    EXPECT_EQ(DocumentTabs::MoveTarget(0, 1, 1), 0u);
    // The right-hand neighbour, or the new last tab; nothing when none is left.
    EXPECT_EQ(DocumentTabs::AfterClose(1, 2), 1u);
    // The second argument counts the tabs that remain. Closing index 2 with two left has no
    // right-hand neighbour, so index 1 is chosen.
    EXPECT_EQ(DocumentTabs::AfterClose(2, 2), 1u);
    EXPECT_EQ(DocumentTabs::AfterClose(0, 0), std::nullopt);
    // A move of (2, 3) is about 3.6 long and does not yet start a drag; (0, 4) does, so vertical
    // travel alone is enough.
    EXPECT_FALSE(DocumentTabs::Dragged(2, 3));
    EXPECT_TRUE(DocumentTabs::Dragged(0, 4));
    // Each span is a start and a width, which puts the centres at 50, 154 and 258. The position
    // 102 is 52 away from both of the first two, and positions outside the strip go to the nearest
    // end.
    const std::vector<DocumentTabs::Span> spans = {{0, 100}, {104, 100}, {208, 100}};
    EXPECT_EQ(DocumentTabs::DropIndex(spans, -50), 0u);
    EXPECT_EQ(DocumentTabs::DropIndex(spans, 160), 1u);
    EXPECT_EQ(DocumentTabs::DropIndex(spans, 102), 0u);  // a tie: the first
    EXPECT_EQ(DocumentTabs::DropIndex(spans, 900), 2u);
    EXPECT_EQ(DocumentTabs::DropIndex({}, 0), std::nullopt);
}

TEST(DocumentTabsTest, SignatureFollowsWhatTheStripShows) {
    std::vector<TabFacts> tabs = {Tab("a", "T"), Tab("b", "U \"q\"")};
    tabs[0].Current = true;
    const std::string first = DocumentTabs::Signature(tabs, false);
    // For each tab the id, the title as a JSON string, the modified flag and the current flag,
    // then the flag passed to the call. Quotes inside a title are escaped, so a title cannot end
    // its own field early.
    EXPECT_EQ(first, "a:\"T\":False:True|b:\"U \\u0022q\\u0022\":False:False|False");
    // The order of the tabs is part of the signature, since moving a tab changes the strip without
    // changing any tab.
    std::vector<TabFacts> moved = {tabs[1], tabs[0]};
    EXPECT_NE(DocumentTabs::Signature(moved, false), first);
    std::vector<TabFacts> switched = tabs;
    switched[0].Current = false;
    switched[1].Current = true;
    EXPECT_NE(DocumentTabs::Signature(switched, false), first);
    std::vector<TabFacts> modified = tabs;
    modified[1].Modified = true;
    EXPECT_NE(DocumentTabs::Signature(modified, false), first);
    // Saved under another name with nothing else changed: the names may read otherwise.
    std::vector<TabFacts> saved = tabs;
    saved[1].Path = "/w/U.qx";
    const std::string named = DocumentTabs::Signature(saved, false);
    EXPECT_NE(named, first);
    saved[1].Path = "/w/V.qx";
    EXPECT_NE(DocumentTabs::Signature(saved, false), named);
    EXPECT_NE(DocumentTabs::Signature(tabs, true), first);
    EXPECT_EQ(DocumentTabs::Signature(tabs, false), first);
}

TEST(DocumentTabsTest, RenamingTrimsAndRefusesBlanks) {
    EXPECT_EQ(DocumentTabs::Renamed("  Коробка \t"), "Коробка");
    // The bytes C2 A0 are a no-break space in UTF-8, which trimming by ASCII blanks alone would
    // leave in place. The hex escape ends before "x" because that is not a hex digit.
    EXPECT_EQ(DocumentTabs::Renamed("\xC2\xA0x\xC2\xA0"), "x");
    EXPECT_EQ(DocumentTabs::Renamed("   "), std::nullopt);
    EXPECT_EQ(DocumentTabs::Renamed(""), std::nullopt);
}

TEST(DocumentTabsTest, DuplicateKeepsGroupsTogetherUnderNewIds) {
    const JsonValue source = StrictJson::ParseDocument(R"({
        "id": "doc", "title": "T",
        "elements": [
            {"id": "e1", "groupID": "g"}, {"id": "e2", "groupID": "g"},
            {"id": "e3", "groupID": null}, {"id": "e4"}
        ],
        "dataColumnBindings": [{"elementID": "e2", "column": "A"}]
    })");
    // The counter makes each generated id different, so two elements can share a group id only if
    // the old group was mapped once and reused.
    int n = 0;
    const JsonValue copy = DocumentTabs::Duplicate(source, [&n] { return "n" + std::to_string(++n); });
    EXPECT_EQ(copy.Find("title")->AsString(), "T копия");
    EXPECT_NE(copy.Find("id")->AsString(), "doc");
    const auto& e = copy.Find("elements")->Items();
    EXPECT_EQ(e[0].Find("groupID")->AsString(), e[1].Find("groupID")->AsString());
    EXPECT_NE(e[0].Find("groupID")->AsString(), "g");
    // An explicit null group stays null and a missing one stays missing; neither is given a new
    // group.
    EXPECT_TRUE(e[2].Find("groupID")->IsNull());
    EXPECT_EQ(e[3].Find("groupID"), nullptr);
    // A search from position 0 that returns 0 means "starts with n", so the id came from the
    // generator.
    for (const JsonValue& element : e)
        EXPECT_EQ(element.Find("id")->AsString().rfind("n", 0), 0u);
    // The binding follows its element to the new id; with the old "e2" it would point at nothing
    // in the copy.
    EXPECT_EQ(copy.Find("dataColumnBindings")->Items()[0].Find("elementID")->AsString(),
              e[1].Find("id")->AsString());
    // The source is untouched.
    EXPECT_EQ(source.Find("elements")->Items()[0].Find("id")->AsString(), "e1");

    // A binding to an element that is not in the document cannot be mapped, so the copy is refused
    // as a whole.
    const JsonValue dangling = StrictJson::ParseDocument(
        R"({"id": "d", "title": "T", "elements": [], "dataColumnBindings": [{"elementID": "x"}]})");
    EXPECT_THROW(DocumentTabs::Duplicate(dangling, [] { return std::string("n"); }),
                 InvalidDataError);
}

TEST(DocumentFilesTest, SaveNamesAndPanels) {
    // The panel is needed when there is no path, when the extension is not qx, or when the first
    // flag asks for it. The extension is compared without regard to case, so "a.QX" is saved in
    // place.
    EXPECT_TRUE(DocumentFiles::NeedsPanel(false, std::nullopt));
    EXPECT_TRUE(DocumentFiles::NeedsPanel(false, std::string("/w/a.lblx")));
    EXPECT_TRUE(DocumentFiles::NeedsPanel(true, std::string("/w/a.qx")));
    EXPECT_FALSE(DocumentFiles::NeedsPanel(false, std::string("/w/a.QX")));
    EXPECT_EQ(DocumentFiles::SuggestedName(std::nullopt, std::nullopt), "Этикетка.qx");
    EXPECT_EQ(DocumentFiles::SuggestedName(std::nullopt, std::string("/w/a.lblx")), "a.lblx");
    EXPECT_EQ(DocumentFiles::SuggestedName(std::string("b.qx"), std::string("/w/a.qx")), "b.qx");
    // The save panel opens in the label's own folder.
    EXPECT_EQ(DocumentFiles::SuggestedPath(std::nullopt, std::nullopt), "Этикетка.qx");
    EXPECT_EQ(DocumentFiles::SuggestedPath(std::nullopt, std::string("/w/a.lblx")), "/w/a.lblx");
    EXPECT_EQ(DocumentFiles::SuggestedPath(std::string("b.qx"), std::string("/w/a.qx")), "/w/b.qx");
    // Only the last part of the suggested name is used, so "../x/" cannot move the suggestion out
    // of the label's folder.
    EXPECT_EQ(DocumentFiles::SuggestedPath(std::string("../x/b.qx"), std::string("/w/a.qx")),
              "/w/b.qx");
    EXPECT_EQ(DocumentFiles::CopyName("S.qx"), "S (копия).qx");
    // The default title gives way to the file name without its extension; a title the user typed
    // is kept.
    EXPECT_EQ(DocumentFiles::SavedTitle("Без названия", "/w/S.qx"), "S");
    EXPECT_EQ(DocumentFiles::SavedTitle("Коробка", "/w/S.qx"), "Коробка");
    EXPECT_EQ(DocumentFiles::FileChangedText("S.qx", "14:05"),
              "Файл изменён на другом компьютере\nФайл «S.qx» сохранён в 14:05 после того, как вы "
              "его открыли.");
}

TEST(DocumentFilesTest, PictureSizeHasTheLongerSideAt1024) {
    // Both sides are multiplied by 1024 divided by the longer one. For 100 by 50 that is 10.24,
    // giving 1024 by 512, and a side of 0.1 next to 100 gives 1.024, stored as 1. Sizes that are
    // zero, negative or not a number give no picture, while a tiny but valid square still scales
    // up.
    const struct {
        double w, h;
        std::optional<std::pair<int32_t, int32_t>> size;
    } cases[] = {
        {100, 50, std::make_pair(1024, 512)},
        {0.1, 100, std::make_pair(1, 1024)},
        {50, 100, std::make_pair(512, 1024)},
        {0, 0, std::nullopt},
        {-1, -5, std::nullopt},
        {std::nan(""), 10, std::nullopt},
        {1e308, 1e308, std::nullopt},  // past the 32-bit scale
        {1e-20, 1e-20, std::make_pair(1024, 1024)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(DocumentFiles::PictureSize(c.w, c.h), c.size);
    }
}

TEST(DocumentFilesTest, OpenFailuresNameTheFile) {
    // A known error code is turned into a sentence for the user, while the text of
    // InvalidDataError is shown as it is.
    EXPECT_EQ(DocumentFiles::OpenFailure(
                  "a.qx", std::make_exception_ptr(PraloError("MISSING_GLYPH", ""))),
              "Не удалось открыть «a.qx»: в тексте этикетки есть служебный знак, который нельзя "
              "напечатать. Файл повреждён или создан другой программой.");
    EXPECT_EQ(DocumentFiles::OpenFailure("a.qx",
                                         std::make_exception_ptr(InvalidDataError("Плохо."))),
              "Не удалось открыть «a.qx»: Плохо.");
    EXPECT_TRUE(DocumentFiles::FileFailure(std::make_exception_ptr(IoError("x"))));
    EXPECT_FALSE(DocumentFiles::FileFailure(std::make_exception_ptr(std::logic_error("x"))));
}

}  // namespace
}  // namespace daduz
