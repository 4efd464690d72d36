// The sheet window's panel layout file read and written through the private settings
// storage: a damaged, linked or oversized file is used as the defaults and never rewritten.
#include "sheetviews/SheetPanelLayout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/json/JsonReader.h"
#include "core/json/ValueRules.h"
#include "sheetviews/SheetPanels.h"
#include "ui/model/ProfileFixture.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

// The tests put raw bytes in the profile and read them back around a layout object, so they check
// what is on disk and not just what the object reports.
class SheetPanelLayoutTest : public testing::ProfileTest {
  protected:
    std::string File() const { return profile_ + "/" + SheetPanelLayout::kFile; }
    void Write(const std::string& bytes) const { Put(File(), bytes); }
    // A file that can't be opened reads as an empty string.
    std::string Bytes() const {
        std::ifstream in(File(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// A missing file isn't a damaged one: the defaults come without a status, and saving stays
// allowed.
TEST_F(SheetPanelLayoutTest, NoFileGivesTheDefaultsAndASaveWritesTheKeysInOrder) {
    SheetPanelLayout layout(profile_);
    EXPECT_EQ(layout.Order, SheetPanels::PanelIds());
    EXPECT_TRUE(layout.Widths.empty());
    EXPECT_FALSE(layout.Status());
    layout.Order = {"imported", "preview", "placed", "sheets"};
    layout.Widths["placed"] = 321.5;
    // Save returns nullopt on success and otherwise the text to show.
    EXPECT_EQ(layout.Save(), std::nullopt);
    // Compared byte for byte, so the key order, the absence of spaces and the form of 321.5 are
    // all part of the file format.
    EXPECT_EQ(Bytes(),
              R"({"version":1,"order":["imported","preview","placed","sheets"],"hidden":[],)"
              R"("widths":{"placed":321.5}})");

    // A second object reads the file afresh, which proves the round trip through the disk.
    SheetPanelLayout again(profile_);
    EXPECT_EQ(again.Order, layout.Order);
    EXPECT_EQ(again.Widths, layout.Widths);
}

TEST_F(SheetPanelLayoutTest, AHiddenListIsKeptAndWrittenBackWhileEveryPanelStays) {
    // The hidden panel is still listed in order: hiding doesn't take it out of the four.
    Write(R"({"version":1,"order":["placed","imported","preview","sheets"],"hidden":["preview"],)"
          R"("widths":{"sheets":300}})");
    SheetPanelLayout layout(profile_);
    EXPECT_FALSE(layout.Status());
    EXPECT_EQ(layout.Hidden, std::vector<std::string>{"preview"});
    EXPECT_EQ(layout.Widths.at("sheets"), 300);
    // Changing a width and saving must carry the hidden list along, or an unrelated splitter drag
    // would lose it.
    layout.Widths["sheets"] = 310;
    EXPECT_EQ(layout.Save(), std::nullopt);
    EXPECT_NE(Bytes().find(R"("hidden":["preview"])"), std::string::npos);
}

TEST_F(SheetPanelLayoutTest, ADamagedFileIsNeverOverwritten) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string reason;  // empty: any reason
    };
    // A valid order shared by the cases that break something else, so that each of those is
    // refused for its one fault.
    const std::string order = R"("order":["placed","imported","preview","sheets"],"hidden":[])";
    // The last case is valid JSON followed by kLimit spaces: its size alone has to refuse it.
    const std::vector<Case> cases = {
        {"placed twice",
         R"({"version":1,"order":["placed","placed","preview","sheets"],"hidden":[],"widths":{}})",
         "Неверный состав или ширины панелей"},
        {"too wide", R"({"version":1,)" + order + R"(,"widths":{"placed":10000.5}})",
         "Неверный состав или ширины панелей"},
        {"negative", R"({"version":1,)" + order + R"(,"widths":{"placed":-1}})",
         "Неверный состав или ширины панелей"},
        {"fifth key", R"({"version":1,)" + order + R"(,"widths":{},"extra":1})",
         "Неизвестные настройки панелей"},
        {"not json", "{\"version\":", ""},
        {"over the limit", R"({"version":1,)" + order + R"(,"widths":{}})" +
                               std::string(SheetPanelLayout::kLimit, ' '),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.bytes);
        const std::string before = Bytes();
        SheetPanelLayout layout(profile_);
        // One bad value refuses the whole file; no part of it is mixed with the defaults.
        EXPECT_FALSE(layout.Writable());
        EXPECT_EQ(layout.Order, SheetPanels::PanelIds());
        EXPECT_TRUE(layout.Widths.empty());
        // The optional is dereferenced below, so a missing status has to end the test here.
        ASSERT_TRUE(layout.Status());
        // rfind with position 0 matches at the start alone: a prefix test.
        EXPECT_EQ(layout.Status()->rfind("Расположение панелей сохранено без изменений: ", 0), 0u) << *layout.Status();
        if (!c.reason.empty()) {
            EXPECT_EQ(*layout.Status(), "Расположение панелей сохранено без изменений: " + c.reason);
        }
        // The layout can still be changed in memory. The change gives Save something to write, so
        // the refusal comes from how the file was loaded.
        layout.Widths["placed"] = 300;
        EXPECT_EQ(layout.Save(), std::string("Исходные настройки панелей сохранены: исправьте или восстановите этот файл перед " "сохранением расположения"));
        EXPECT_EQ(Bytes(), before);
        fs::remove(File());
    }
}

TEST_F(SheetPanelLayoutTest, ALinkOrAFifoInPlaceOfTheFileIsRefusedAndLeftAlone) {
    const std::string elsewhere = profile_ + "/elsewhere.json";
    // The target is a well-formed layout, so the refusal has to come from the link and not from
    // the contents.
    Put(elsewhere, R"({"version":1,"order":["sheets","imported","preview","placed"],"hidden":[],"widths":{}})");
    fs::create_symlink(elsewhere, File());
    {
        SheetPanelLayout layout(profile_);
        EXPECT_EQ(layout.Order, SheetPanels::PanelIds());
        ASSERT_TRUE(layout.Status());
        EXPECT_EQ(layout.Save(), std::string("Исходные настройки панелей сохранены: исправьте или восстановите этот файл перед " "сохранением расположения"));
        // is_symlink looks at the link itself: a save that replaced it with a regular file would
        // fail here.
        EXPECT_TRUE(fs::is_symlink(File()));
    }
    fs::remove(File());
    // A blocking open of a FIFO for reading waits until someone opens it for writing, so a loader
    // that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
    SheetPanelLayout layout(profile_);  // must not wait for a writer
    ASSERT_TRUE(layout.Status());
    EXPECT_EQ(layout.Save(), std::string("Исходные настройки панелей сохранены: исправьте или восстановите этот файл перед " "сохранением расположения"));
    EXPECT_TRUE(fs::is_fifo(File()));
}

TEST_F(SheetPanelLayoutTest, ALinkMadeAfterLoadingIsNotWrittenThrough) {
    // Nothing was there at load time, so the layout may be saved; Save has to look at the path
    // again when it writes.
    SheetPanelLayout layout(profile_);
    const std::string elsewhere = profile_ + "/elsewhere.json";
    Put(elsewhere, "keep");
    fs::create_symlink(elsewhere, File());
    const std::optional<std::string> status = layout.Save();
    ASSERT_TRUE(status);
    // The prefix differs from the one for a refused load: here the file was fine when read and the
    // write itself failed.
    EXPECT_EQ(status->rfind("Расположение не сохранено: ", 0), 0u) << *status;
    std::ifstream in(elsewhere);
    // The link's target keeps its bytes, so nothing was written through it.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

// Capture takes the rendered widths and merges them into the stored ones. A panel that is too
// narrow, or has no width because it isn't shown, leaves its entry as it was, so imported keeps
// 333 and preview gets none.
TEST(SheetPanelLayoutCapture, NarrowPanelsKeepTheirFormerWidth) {
    std::map<std::string, double> widths = {{"imported", 333}};
    // After a splitter drag: half a pixel short of the minimum still counts.
    SheetPanelLayout::Capture(widths,
                              {{"placed", 209.5}, {"imported", 289.4}, {"preview", std::nullopt}, {"sheets", 400}},
                              true);
    // 209.5 is stored as rendered, not raised to the minimum; 289.4 is too far short of imported's
    // minimum to count.
    EXPECT_EQ(widths, (std::map<std::string, double>{{"placed", 209.5}, {"imported", 333}, {"sheets", 400}}));
    // Before a reorder the rendered width must reach the minimum itself.
    widths.clear();
    // The same 209.5 is refused without the half pixel of slack, and after the clear there is no
    // former width to keep, so placed has no entry at all.
    SheetPanelLayout::Capture(widths, {{"placed", 209.5}, {"preview", 296}}, false);
    EXPECT_EQ(widths, (std::map<std::string, double>{{"preview", 296}}));
}

}  // namespace
}  // namespace daduz
