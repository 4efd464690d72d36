/*
 * Exercises remembered column widths from the JSON file in the profile, through the grid
 * definition and resize handles, to the rows on screen. Remembered widths sit in one static store
 * shared by every ListColumns object, so the fixture resets it around each test. A reset in the
 * middle of a test plays the part of the next run, which has to read the file again. Tests that
 * depend on a stored file place it at path_ before the first width is asked for. Set with false
 * changes the list and its rows, while Set with true, Remember and RememberOne also go to the
 * file.
 */
#include "ui/model/layout/ListColumns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <thread>

#include "core/json/JsonReader.h"
#include "ui/model/ProfileFixture.h"

namespace daduz::testing {
namespace {

class Row : public ListColumns::Grid {
  public:
    explicit Row(size_t columns) : widths(columns, -1) {}
    bool InTree() const override { return inTree; }
    size_t ColumnCount() const override { return widths.size(); }
    void SetColumnWidth(size_t column, double pixels) override { widths.at(column) = pixels; }
    std::vector<double> widths;
    bool inTree = true;
};

class ListColumnsTest : public ProfileTest {
  protected:
    // The base class goes first because the path is built from profile_. The reset drops widths
    // that an earlier test in this process left in the static store.
    void SetUp() override {
        ProfileTest::SetUp();
        ListColumns::ResetForTesting();
        path_ = profile_ + "/list-columns.json";
    }
    void TearDown() override {
        ListColumns::ResetForTesting();
        ProfileTest::TearDown();
    }
    std::string path_;
};

TEST_F(ListColumnsTest, RememberedWidthsReplaceTheResizableOnes) {
    Put(path_, R"({"printers-journal":[200,0,120,150,7],"shop-goods":[200,0,120,150],)"
               R"("fixed":[300,300,300,300],"odd":[39,"x",null,901]})");
    struct Case {
        const char* key;
        const char* definition;
        std::vector<double> widths;
        std::string grid;
    } cases[] = {
        {"shop-goods", "130,*,80,190", {200, 0, 120, 150}, "200,*,120,150"},
        // Another length: ignored as a whole.
        {"printers-journal", "130,*,80,190", {130, 0, 80, 190}, "130,*,80,190"},
        // Fixed and star columns never take a remembered number.
        {"fixed", "16!, 2* ,96,190", {16, 0, 300, 300}, "16,2*,300,300"},
        // Outside 40..900 or no number: the defined width stays.
        {"odd", "130,96,80,190", {130, 96, 80, 190}, "130,96,80,190"},
        {"missing", "130.5,*", {130.5, 0}, "130.5,*"},
    };
    for (const Case& c : cases) {
        // A star column reports 0 in Widths() but keeps its star in Definition(). For "fixed", 16!
        // stays 16 and 2* stays a star, while 96 and 190 both become the remembered 300.
        ListColumns list(c.key, c.definition, 8);
        EXPECT_EQ(list.Widths(), c.widths) << c.key;
        EXPECT_EQ(list.Definition(), c.grid) << c.key;
    }
    // Remembered hands back the list before the 40..900 check: 39 and 901 survive, and the two
    // entries that are not numbers become 0. Whoever uses this list must still check the range.
    EXPECT_EQ(ListColumns::Remembered("odd"), (std::vector<double>{39, 0, 0, 901}));
    EXPECT_EQ(ListColumns::Remembered("missing"), std::nullopt);
}

TEST_F(ListColumnsTest, HeaderHandles) {
    ListColumns list("x", "16!,96,*,190", 10);
    EXPECT_FALSE(list.Resizable(0));
    EXPECT_TRUE(list.Resizable(1));
    EXPECT_FALSE(list.Resizable(2));
    EXPECT_TRUE(list.Resizable(3));
    EXPECT_EQ(list.FirstStar(), 2);
    const auto handles = list.Header("printers.journal");
    ASSERT_EQ(handles.size(), 2u);
    // Column 1 lies before the star, so its handle carries the plain width 96 and the lower bound
    // 40. Column 3 lies after the star and is dragged by its left edge, so its width is carried
    // negated, as -190; a drag to -170 therefore means a width of 170.
    EXPECT_EQ(handles[0], (ListColumns::Handle{1, "printers.journal.resize.1", false, -9, 96, 40}));
    EXPECT_EQ(handles[1],
              (ListColumns::Handle{3, "printers.journal.resize.3", true, -9, -190, -100000}));
    // Dragging the left edge of the last column to the right narrows it.
    EXPECT_EQ(ListColumns::FromHandle(handles[1], -170), 170);
    EXPECT_EQ(ListColumns("y", "130,80", 8).FirstStar(), -1);
}

TEST_F(ListColumnsTest, SetRoundsClampsAndReachesEveryRow) {
    ListColumns list("shop-fields", "130,*,80", 8);
    auto header = std::make_shared<Row>(3);
    auto data = std::make_shared<Row>(3);
    auto narrow = std::make_shared<Row>(1);
    auto hidden = std::make_shared<Row>(3);
    for (const auto& row : {header, data, narrow, hidden})
        list.Row(row);
    {
        // The test's own reference to this row ends with the block, so each later Set runs after
        // the caller has let go of a registered row.
        auto gone = std::make_shared<Row>(3);
        list.Row(gone);
    }
    // The row leaves the tree after it was registered, so Set has to ask InTree at the time of
    // each change.
    hidden->inTree = false;
    // Halves round to the even neighbour, so 150.5 gives 150 and 151.5 gives 152. The limits 40
    // and 900 also catch 1e-20 and the huge values.
    struct Case {
        double dragged;
        double stored;
    } cases[] = {{20, 40},     {2000, 900},  {150.5, 150}, {151.5, 152},
                 {-1e308, 40}, {1e308, 900}, {1e-20, 40},  {99.4999, 99}};
    for (const Case& c : cases) {
        list.Set(2, false, c.dragged);
        EXPECT_EQ(list.Widths()[2], c.stored) << c.dragged;
        EXPECT_EQ(header->widths[2], c.stored) << c.dragged;
        EXPECT_EQ(data->widths[2], c.stored) << c.dragged;
    }
    // A row with fewer columns than the list is passed over instead of throwing. The -1 also shows
    // that registering a row pushes no width to it.
    EXPECT_EQ(narrow->widths, (std::vector<double>{-1}));
    EXPECT_EQ(hidden->widths[2], -1);
    // No number: nothing changes.
    list.Set(2, true, std::nan(""));
    EXPECT_EQ(list.Widths()[2], 99);
    EXPECT_FALSE(fs::exists(path_));
    // Live changes never write; the final one does.
    list.Set(0, true, 210.5);
    // The final change of column 0 writes the whole list, so the 99 from the earlier live drag is
    // saved too. The star column is stored as 0, and 210.5 rounds to the even 210.
    EXPECT_EQ(Get(path_), R"({"shop-fields":[210,0,99]})");
    EXPECT_THROW(list.Set(7, true, 100), std::out_of_range);
}

TEST_F(ListColumnsTest, OneWidth) {
    EXPECT_EQ(ListColumns::OneWidth("print-column|s1|Цена", 150), 150);
    ListColumns::RememberOne("print-column|s1|Цена", 151.5);
    ListColumns::RememberOne("print-column|s1|Код", 5);
    // NaN is dropped without creating an entry; the key is absent from the file checked at the
    // end.
    ListColumns::RememberOne("print-column|s1|Имя", std::nan(""));
    ListColumns::Remember("two", {100, 120});
    EXPECT_EQ(ListColumns::OneWidth("print-column|s1|Цена", 150), 152);
    EXPECT_EQ(ListColumns::OneWidth("print-column|s1|Код", 150), 40);
    EXPECT_EQ(ListColumns::OneWidth("print-column|s1|Имя", 150), 150);
    // A stored list of two widths does not count as one width, so the caller's default comes back.
    EXPECT_EQ(ListColumns::OneWidth("two", 150), 150);
    // Read back by the next run.
    ListColumns::ResetForTesting();
    EXPECT_EQ(ListColumns::OneWidth("print-column|s1|Цена", 150), 152);
    EXPECT_EQ(JsonReader::Parse(Get(path_)),
              JsonReader::Parse(R"({"print-column|s1|Цена":[152],"print-column|s1|Код":[40],)"
                                R"("two":[100,120]})"));
}

TEST_F(ListColumnsTest, BadDefinitionsAreRefused) {
    // "1e2" and "NaN" are in the list because an ordinary number parser would accept them. Empty
    // parts, a sign and a second suffix are refused as well.
    for (const char* definition :
         {"2**", "-5", "16!*", "Auto,*", "130,,80", "", "abc", "130;80", "1e2", "NaN", "*!"}) {
        EXPECT_THROW(ListColumns("k", definition, 8), std::invalid_argument) << definition;
    }
}

TEST_F(ListColumnsTest, FilesThatAreNotReadAndWhatTheNextWidthDoes) {
    // Valid JSON whose padding alone fills the limit. If the size were not checked, the width
    // would come out as 200 instead of 130.
    const std::string big =
        R"({"shop-goods":[200],"pad":")" + std::string(ListColumns::kFileLimit, 'x') + R"("})";
    struct Case {
        const char* name;
        Spoil how;
        std::string bytes;
        // After a width is remembered: the file holds only that key, or is left alone.
        bool replaced;
    } cases[] = {
        {"over the limit", Spoil::Bytes, big, true},
        {"not JSON", Spoil::Bytes, "{\"shop-goods\":[200", true},
        {"an array", Spoil::Bytes, "[[200]]", true},
        {"duplicate keys", Spoil::Bytes, R"({"shop-goods":[200],"shop-goods":[300]})", true},
        {"a link", Spoil::Symlink, R"({"shop-goods":[200]})", false},
        {"a FIFO", Spoil::Fifo, "", false},
        {"a folder", Spoil::Folder, "", false},
    };
    for (const Case& c : cases) {
        // Without the reset the 300 remembered by the previous case would be served from the cache
        // and the new file would not be looked at.
        ListColumns::ResetForTesting();
        std::error_code ignored;
        fs::remove_all(path_, ignored);
        Make(path_, c.how, c.bytes);
        ListColumns list("shop-goods", "130", 8);
        EXPECT_EQ(list.Widths(), (std::vector<double>{130})) << c.name;
        // Reading never rewrites.
        if (c.how == Spoil::Bytes) {
            // Compared for plain files only: opening a FIFO for reading can block while nobody
            // writes to it.
            EXPECT_EQ(Get(path_), c.bytes) << c.name;
        }
        list.Set(0, true, 300);
        EXPECT_EQ(list.Widths(), (std::vector<double>{300})) << c.name;
        if (c.replaced) {
            EXPECT_EQ(Get(path_), R"({"shop-goods":[300]})") << c.name;
        } else {
            // symlink_status does not follow the link, so a link that had been replaced by a
            // regular file would be noticed here.
            EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(path_))) << c.name;
        }
        if (c.how == Spoil::Symlink) {
            EXPECT_EQ(Get(temp_ + "/elsewhere.json"), c.bytes);
        }
        // The cache keeps the width for this run.
        EXPECT_EQ(ListColumns::OneWidth("shop-goods", 1), 300) << c.name;
    }
}

TEST_F(ListColumnsTest, AFileAtTheWriteLimitIsReadBack) {
    // Exactly the size a write may leave behind.
    const std::string head = R"({"shop-goods":[200],"pad":")";
    const std::string tail = R"("})";
    const std::string exact =
        head + std::string(ListColumns::kFileLimit - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(exact.size(), ListColumns::kFileLimit);
    Put(path_, exact);
    EXPECT_EQ(ListColumns("shop-goods", "130", 8).Widths(), (std::vector<double>{200}));
    // A write that would pass the limit is refused and the file stays as it was.
    ListColumns::Remember("more", {100});
    EXPECT_EQ(Get(path_), exact);
    // The refused write affects the file alone; the width stays available from the cache.
    EXPECT_EQ(ListColumns::Remembered("more"), (std::vector<double>{100}));
}

// Each thread owns one key and stores 100 to 119 in turn, while all share one file. A writer that
// saved a stale picture of the others would lose their keys. The reset before the check forces a
// read from disk, and the default 0 makes a lost key show up.
TEST_F(ListColumnsTest, ConcurrentWritersKeepEveryKey) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 20; ++i)
                ListColumns::RememberOne("k" + std::to_string(t), 100 + i);
        });
    }
    for (auto& thread : threads)
        thread.join();
    ListColumns::ResetForTesting();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(ListColumns::OneWidth("k" + std::to_string(t), 0), 119) << t;
}

}  // namespace
}  // namespace daduz::testing
