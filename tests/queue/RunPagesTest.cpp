/*
 * Checks how queue entries become one run of labels, with a part for each entry that prints.
 * RunPages::Of receives the state, the entries and a preparation function; the fixture supplies
 * that function over a counter file in a temporary directory and records the documents it is
 * handed and how often it is called. The tests then compare the copies and offsets of the parts,
 * the labels themselves, and whether they are held by reference or prepared one by one. The size
 * limit of a run is checked together with the promise that nothing is prepared when it is
 * exceeded.
 */
#include "queue/RunPages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <filesystem>

#include "codes/FieldCounterStore.h"
#include "codes/FieldNumbering.h"
#include "core/base/Errors.h"
#include "core/culture/PrintClock.h"
#include "core/json/StrictJson.h"
#include "print/sheets/PrintPageLayout.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<const JsonValue> Label(const std::string& title) {
    return std::make_shared<const JsonValue>(
        StrictJson::ParseDocument(R"({"id":"d1","title":")" + title + R"(","elements":[]})"));
}

// Without a table or a row this is a bare label of a tab; its number of copies can come from
// tabCopies in the state.
QueueDaduz Tab(const std::string& tab, const std::string& title) {
    QueueDaduz entry;
    entry.TabId = tab;
    entry.Doc = Label(title);
    entry.Pieces = 1;
    return entry;
}

// The preparation over a counter store of its own; what it was handed is kept.
class RunPagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // counters.
        dir_ = fs::temp_directory_path() / ("run-pages-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    // Removing the directory after each test makes the next one start without any saved counter.
    void TearDown() override { fs::remove_all(dir_); }

    QueueSendRules::Prepare Preparer() {
        // The function captures the fixture by pointer, so it must not be used after the test
        // ends. Only the last call's titles stay in handed, while calls adds up until a test
        // resets it.
        return [this](const std::vector<const JsonValue*>& documents) {
            handed.clear();
            for (const JsonValue* document : documents)
                handed.push_back(document->Find("title")->AsString());
            ++calls;
            // Each call opens a new store over the same counters.json, so whatever one call saved
            // there would be seen by the next.
            return PreparedLabels::Prepare(
                documents,
                std::make_shared<FieldNumbering>(FieldCounterStore(dir_ / "counters.json")),
                PrintClock::Now());
        };
    }
    static std::vector<std::string> Titles(const PreparedLabels& labels) {
        std::vector<std::string> titles;
        // Asking for each label by index makes the ones held by reference, so this also shows that
        // they can be made.
        for (int32_t i = 0; i < labels.Count(); ++i)
            titles.push_back(labels.Daduz(i).Find("title")->AsString());
        return titles;
    }

    fs::path dir_;
    std::vector<std::string> handed;
    int calls = 0;
};

// Labels whose numbers read nothing a row fills in are held by reference: the preparation
// is handed no document, each label's is made when it is asked for. A label with marking
// codes is prepared document by document.
TEST_F(RunPagesTest, EachPrintableEntryIsAPartOfThePagesInEntryOrder) {
    // This piece closes the document opened below: it adds the variables after the elements and
    // ends with the outer brace.
    const std::string marked =
        R"(,"variables":[{"id":"m","name":"Код","kind":"honestSign"}]})";
    // The referenced pass comes first because handed is emptied only when the preparation runs.
    // After the other pass it would still hold four titles.
    for (const bool referenced : {true, false}) {
        SCOPED_TRACE(referenced);
        QueueState state;
        // Tab "b" has Pieces 1 but prints 3 labels, since a bare label takes its copies from here.
        state.tabCopies["b"] = 3;
        QueueDaduz warned = Tab("w", "warned");
        warned.Warn = true;
        QueueDaduz empty = Tab("z", "zero");
        empty.Pieces = 0;
        QueueDaduz two = Tab("b", "two");
        if (!referenced)
            two.Doc = std::make_shared<const JsonValue>(StrictJson::ParseDocument(
                R"({"id":"d2","title":"two","elements":[])" + marked));
        const QueueRunPages pages =
            RunPages::Of(state, {Tab("a", "one"), warned, two, empty}, Preparer());
        // One label of "a" and three of "b". The entry with a warning and the one with no pieces
        // give neither a label nor a part.
        const std::vector<std::string> titles{"one", "two", "two", "two"};
        EXPECT_EQ(handed, referenced ? std::vector<std::string>{} : titles);
        EXPECT_EQ(pages.labels->ByReference(), referenced);
        EXPECT_EQ(Titles(*pages.labels), titles);
        ASSERT_EQ(pages.parts.size(), 2u);
        EXPECT_EQ(pages.parts[0].Id, "a");
        EXPECT_EQ(pages.parts[0].Copies, 1);
        EXPECT_EQ(pages.parts[0].Offset, 0);
        EXPECT_EQ(pages.parts[1].Id, "b");
        EXPECT_EQ(pages.parts[1].Copies, 3);
        // Offset is the index of a part's first label in the run: the single label of "a" takes
        // index 0, so "b" starts at 1.
        EXPECT_EQ(pages.parts[1].Offset, 1);
    }
}

// A tab whose label its table fills is prepared as the send prints it: its row's document,
// its pieces times, not the tab's copies of a bare label; a counter counts on label by
// label over the rows as it would over prepared documents.
TEST_F(RunPagesTest, ATabFilledFromItsTablePreparesItsRowsDocument) {
    QueueState state;
    // This 7 must be ignored: the label is filled from a table, so its 2 pieces decide.
    state.tabCopies["t"] = 7;
    QueueDaduz tab;
    tab.TabId = "t";
    tab.Doc = std::make_shared<const JsonValue>(StrictJson::ParseDocument(
        R"({"id":"d1","title":"Этикетка","elements":[{"id":"e","kind":"text","text":"{Имя} {Н}"}],)"
        R"("variables":[{"id":"1","name":"Имя","kind":"column","column":"Имя"},)"
        R"({"id":"2","name":"Н","kind":"counter","start":5,"step":1,"digits":2}]})"));
    tab.Table = std::make_shared<const TableData>(TableData::Make({"Имя"}, {{"Чай"}, {"Кофе"}}, {2, 3}));
    tab.Choices = std::make_shared<PrintChoices>();
    // The second row, Кофе, is chosen here and the first, Чай, for the other tab, so a document
    // taken from the wrong row would show.
    tab.TabRow = 1;
    tab.Pieces = 2;
    QueueDaduz other = tab;
    other.TabId = "u";
    other.TabRow = 0;
    other.Pieces = 1;
    const QueueRunPages pages = RunPages::Of(state, {tab, other}, Preparer());
    ASSERT_TRUE(pages.labels->ByReference());
    ASSERT_EQ(pages.parts.size(), 2u);
    EXPECT_EQ(pages.parts[0].Copies, 2);
    // Two labels of the first tab and one of the other. Indexes 0 and 1 share the first tab's
    // document, and index 2 is the other's.
    ASSERT_EQ(pages.labels->Count(), 3);
    EXPECT_EQ(pages.labels->Template(0), QueueModel::QueueDocument(tab));
    EXPECT_EQ(pages.labels->Template(2), QueueModel::QueueDocument(other));
    // The filled document must differ from the tab's own, which still has the placeholder for the
    // name.
    EXPECT_NE(pages.labels->Template(0), *tab.Doc);

    // The same labels prepared document by document carry the same numbers.
    std::vector<JsonValue> rows{QueueModel::QueueDocument(tab), QueueModel::QueueDocument(other)};
    // A pointer is repeated once per piece, so rows[0] stands twice for its 2 pieces. The counter
    // starts at 5 with step 1 and runs on as 5, 6, 7 over both rows. The vector must not grow
    // after the pointers are taken.
    const std::shared_ptr<PreparedLabels> held =
        Preparer()({&rows[0], &rows[0], &rows[1]});
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(pages.labels->Daduz(i), held->Daduz(i)) << i;
}

TEST_F(RunPagesTest, AMillionLabelsAreOneRunOneMoreIsRefusedBeforeAnythingIsPrepared) {
    // The bare label of the first tab adds one, so the two cases give 1,000,000 labels, the most
    // that is accepted, and 1,000,001.
    const int64_t cases[] = {999'999, 1'000'000};
    for (const int64_t second : cases) {
        QueueState state;
        QueueDaduz first = Tab("a", "one");
        QueueDaduz rows = Tab("b", "two");
        rows.Row = 0;
        rows.Pieces = second;
        rows.Table = std::make_shared<const TableData>(TableData::Make({"Артикул"}, {{"A-1"}}, {2}));
        // The count is reset for each case; otherwise a call made for the accepted run would spoil
        // the check on the refused one.
        calls = 0;
        if (second == 999'999) {
            const QueueRunPages pages = RunPages::Of(state, {first, rows}, Preparer());
            EXPECT_EQ(pages.labels->Count(), 1'000'000);
            EXPECT_EQ(pages.parts[1].Offset, 1);
        } else {
            try {
                RunPages::Of(state, {first, rows}, Preparer());
                // Reached only if no exception was thrown, so an accepted run fails the test
                // instead of passing unseen.
                ADD_FAILURE() << "accepted";
            } catch (const InvalidDataError& e) {
                // The message names the full size of the run, 1,000,001, and not the pieces of the
                // entry that went over.
                EXPECT_EQ(std::string(e.what()), PrintPageLayout::TooMany(1'000'001));
            }
            // The limit is checked on the counts alone, before the preparation can be called and
            // touch a counter.
            EXPECT_EQ(calls, 0);
        }
    }
}

}  // namespace
}  // namespace daduz
