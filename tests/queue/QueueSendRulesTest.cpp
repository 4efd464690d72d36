/*
 * Exercises the static rules that turn a queue entry into a print job, from page limits, printer
 * settings and table rows down to the keys, pages and documents of a send. Data passes through in
 * stages: chosen rows become labels, run parts become page numbers, and a send is then checked
 * against the run's prepared snapshot before its pages are used. Stale or out-of-range input must
 * end in InvalidDataError instead of printing something else. The slice tests share a fixture
 * whose counter file and print moment are fixed per test, so preparing the same labels twice gives
 * comparable results.
 */
#include "queue/QueueSendRules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "codes/FieldCounterStore.h"
#include "codes/FieldNumbering.h"
#include "core/base/Errors.h"
#include "core/culture/PrintClock.h"
#include "core/json/StrictJson.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

// A range comes back just when the limit is on and lies from 1 to count - 1: 24 of 25 gives 1 to
// 24. Zero, a negative limit, or one at or above the count falls back to all labels.
TEST(QueueSendLimitTest, ALimitInsideTheLabelsPrintsTheFirstOnes) {
    const struct {
        int32_t count;
        bool limited;
        int64_t limit;
        QueueJobRange range;
    } cases[] = {
        {10, true, 3, {"range", 1, 3}}, {10, true, 0, {"all", 1, 10}},
        {10, true, 10, {"all", 1, 10}}, {10, true, 11, {"all", 1, 10}},
        {10, false, 3, {"all", 1, 10}}, {10, true, -2, {"all", 1, 10}},
        {1, true, 1, {"all", 1, 1}},    {25, true, 24, {"range", 1, 24}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QueueSendRules::Limit(c.count, c.limited, c.limit), c.range)
            << c.count << " limit " << c.limit;
}

TEST(QueueSendJobTest, TheLastPrintsSettingsUnderTheQueuesPrinterAndProfile) {
    const JsonValue last = StrictJson::ParseDocument(
        R"({"printer":"Office","media":"a4","copies":5,"pages":"range","from":2,"to":3,)"
        R"("perSheet":4,"which":"odd","collate":false,"speed":9,"density":2})");
    // Neither Direct nor Saved is set here, so speed and density come out as 1 and 8 in place of
    // the last print's 9 and 2, and the send target carries no JobQuality.
    PrintTarget sheet;
    sheet.Printer.Queue = "Label";
    PrintWindowJob job = QueueSendRules::Job(&last, sheet, 58, 40);
    EXPECT_EQ(job.Printer, "Label");
    EXPECT_EQ(job.Media, "daduz");
    EXPECT_EQ(job.Copies, 1);
    EXPECT_EQ(job.Pages, "all");
    EXPECT_EQ(job.Which, "all");
    EXPECT_EQ(job.PerSheet, 1);
    EXPECT_FALSE(job.Collate);  // what the queue does not set stays the last print's
    EXPECT_EQ(job.Speed, 1);
    EXPECT_EQ(job.Density, 8);
    EXPECT_FALSE(QueueSendRules::SendTarget(sheet, "yes", job).JobQuality);
    EXPECT_EQ(QueueSendRules::SendTarget(sheet, "yes", job).Turn, "yes");

    PrintTarget label = sheet;
    label.Direct = true;
    label.Saved = DaduzPrinterProfile{};
    label.Saved->SpeedIps = 3;
    label.Saved->Density = 11;
    // A null last print is accepted. With a saved profile on a direct target, its speed 3 and
    // density 11 reach both the job and the JobQuality pair.
    job = QueueSendRules::Job(nullptr, label, 58, 40);
    EXPECT_EQ(job.Speed, 3);
    EXPECT_EQ(job.Density, 11);
    EXPECT_EQ(QueueSendRules::SendTarget(label, "no", job).JobQuality, std::make_pair(3, 11));
}

// Row i has article "Ai" and i % 3 copies, so rows 0 and 3 ask for none. Source row numbers start
// at 2, which keeps them distinct from the zero-based indexes the tests expect back.
TableData Goods(size_t rows) {
    std::vector<TableData::Row> cells;
    TableData::Numbers sourceRows;
    for (size_t i = 0; i < rows; ++i) {
        cells.push_back({"A" + std::to_string(i), std::to_string(i % 3)});
        sourceRows.push_back(static_cast<int32_t>(i + 2));
    }
    return TableData::Make({"Артикул", "Кол-во"}, std::move(cells), std::move(sourceRows));
}

TEST(QueueSendRowsTest, ASendPrintsItsRowsOnceAndLeavesNoRowSwitchedOff) {
    const TableData table = Goods(6);  // copies 0, 1, 2, 0, 1, 2
    PrintChoices choices;
    choices.CopiesMode = "column";
    choices.CopiesColumn = "Кол-во";
    // Off and Repeat start with values that would distort the send, so the checks below can see
    // that TableRows resets them in the caller's object.
    choices.Off = {2};
    choices.Repeat = 3;
    QueueDaduz row4;
    row4.Row = 4;
    // Row 4 asks for 4 % 3 = 1 copy. A Repeat of 3 still in force would have given three labels.
    EXPECT_EQ(QueueSendRules::TableRows(choices, table, row4, std::nullopt).labels,
              (std::vector<int32_t>{4}));
    EXPECT_TRUE(choices.Off.empty());
    EXPECT_EQ(choices.Repeat, 1);

    // An explicit set replaces the entry's own row 4. Rows 2 and 5 give two labels each and row 0
    // gives none, since its copy count is 0.
    EXPECT_EQ(QueueSendRules::TableRows(choices, table, row4, std::set<int32_t>{2, 5, 0}).labels,
              (std::vector<int32_t>{2, 2, 5, 5}));
    // A document entry filled with its tab's row prints that row.
    QueueDaduz document;
    document.TabRow = 1;
    EXPECT_EQ(QueueSendRules::TableRows(choices, table, document, std::nullopt).labels,
              (std::vector<int32_t>{1}));
    // A TabRow of -1 names no single row, so the whole table prints: 0 + 1 + 2 + 0 + 1 + 2 = 6
    // labels.
    document.TabRow = -1;
    EXPECT_EQ(QueueSendRules::TableRows(choices, table, document, std::nullopt).labels.size(), 6u);

    // Past the cap the build fails and still leaves nothing switched off.
    choices.CopiesMode = "row";
    const TableData many = Goods(11);
    for (int32_t row = 0; row < 11; ++row)
        choices.RowCopies[row] = 100000;
    // Eleven rows of 100,000 copies ask for 1,100,000 labels. Off was already empty before this
    // call, so the check after the throw catches rows that the failing call itself switched off.
    EXPECT_THROW(QueueSendRules::TableRows(choices, many, document, std::nullopt),
                 InvalidDataError);
    EXPECT_TRUE(choices.Off.empty());

    QueueState state;
    QueueDaduz tab;
    tab.TabId = "t1";
    // A document without a table row is stood for by -1, repeated once per copy. A tab with no
    // tabCopies entry counts as one copy.
    EXPECT_EQ(QueueSendRules::DocumentRows(state, tab), (std::vector<int32_t>{-1}));
    state.tabCopies["t1"] = 3;
    EXPECT_EQ(QueueSendRules::DocumentRows(state, tab), (std::vector<int32_t>{-1, -1, -1}));
}

QueueDaduz Entry(const std::string& tab, int32_t row) {
    QueueDaduz entry;
    entry.TabId = tab;
    entry.Row = row;
    entry.Article = "A" + std::to_string(row);
    return entry;
}

TEST(QueueSendPagesTest, KeysAndPagesOfASendFollowTheRunsParts) {
    const std::vector<QueueDaduz> entries = {Entry("t1", 0), Entry("t1", 2), Entry("t1", 5),
                                             Entry("t2", 2)};
    // The second argument picks the tab and the set picks rows within it. Entry 3 also has row 2
    // but belongs to "t2", so its key stays out.
    const std::vector<std::string> keys =
        QueueSendRules::Keys(entries, entries[0], std::set<int32_t>{2, 5});
    EXPECT_EQ(keys, (std::vector<std::string>{entries[1].Id(), entries[2].Id()}));
    // Without a set, the send is the given entry alone.
    EXPECT_EQ(QueueSendRules::Keys(entries, entries[3], std::nullopt),
              (std::vector<std::string>{entries[3].Id()}));
    // Rows looked up by place or, with one far past the entries, in their set: the same keys.
    const struct {
        std::set<int32_t> rows;
        // Indexes into entries, not row numbers: rows {0, 5} are expected as entries {0, 2}. Rows
        // that no entry has, such as -1 or 2,000,000,000, add no key and are no error.
        std::vector<size_t> sent;
    } cases[] = {
        {{2}, {1}},  // entry 2's row lies past the highest row sent
        {{-1, 5}, {2}},
        {{2, 1'000'000'000}, {1}},
        {{0, 5, 2'000'000'000}, {0, 2}},
        {{-3}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> expected;
        for (const size_t i : c.sent)
            expected.push_back(entries[i].Id());
        EXPECT_EQ(QueueSendRules::Keys(entries, entries[0], c.rows), expected)
            << testing::PrintToString(c.rows);
    }

    // A run of three parts; the send holds the second (2 labels) and third (3 labels).
    const std::vector<QueuePartSpan> parts = {
        {entries[0].Id(), 4, 0}, {entries[1].Id(), 2, 4}, {entries[2].Id(), 3, 6}};
    // Each span is a key, a label count and the first page in the run. The second part covers
    // pages 4 and 5, the third 6 to 8, and the first part's pages 0 to 3 are left out.
    const QueueSendPages send = QueueSendRules::Pages(parts, keys);
    EXPECT_EQ(send.pages, (std::vector<int32_t>{4, 5, 6, 7, 8}));
    // The order counts positions within the send, not run pages: position 4 is page 8, and
    // positions 0 and 1 are pages 4 and 5.
    EXPECT_EQ(QueueSendRules::OrderPages(send, {4, 0, 1}), (std::vector<int32_t>{8, 4, 5}));
    // The send has five labels, so 5 is the first position past the end and -1 lies before the
    // start.
    for (const std::vector<int32_t>& order :
         {std::vector<int32_t>{0, 5}, std::vector<int32_t>{-1}}) {
        try {
            QueueSendRules::OrderPages(send, order);
            ADD_FAILURE() << "an order past the send's labels was taken";
        } catch (const InvalidDataError& e) {
            EXPECT_STREQ(e.what(), "Данные изменились. Повторите действие");
        }
    }
}

TEST(QueueSendPagesTest, EachLabelOfThePrintOrderExpectsItsRowsDocument) {
    // The nested lists are joined in their given order without sorting, and an empty one adds
    // nothing.
    const std::vector<int32_t> order = QueueSendRules::Order({{2, 0}, {}, {1}});
    EXPECT_EQ(order, (std::vector<int32_t>{2, 0, 1}));

    PrintWindowInput input;
    input.Doc = std::make_shared<const JsonValue>(JsonValue::String("label"));
    // Maps each label to its table row: labels 0 and 1 share row 7, label 2 uses row 3.
    input.DaduzRows = {7, 7, 3};
    int made = 0;
    input.Row = [&made](int32_t row) -> std::optional<JsonValue> {
        ++made;
        if (row == 3)
            return std::nullopt;
        return JsonValue::String("row " + std::to_string(row));
    };
    // Labels 1, 0, 2 resolve to rows 7, 7, 3, so Row runs twice for three labels. Where it returns
    // nothing, as for row 3, the document is null but keeps its place, so the results still line
    // up with the order.
    const auto documents = QueueSendRules::ExpectedDocuments(input, {1, 0, 2});
    ASSERT_EQ(documents.size(), 3u);
    EXPECT_EQ(*documents[0], JsonValue::String("row 7"));
    EXPECT_EQ(documents[0], documents[1]);  // one document per row, not per label
    EXPECT_FALSE(documents[2]);
    EXPECT_EQ(made, 2);
    EXPECT_THROW(QueueSendRules::ExpectedDocuments(input, {3}), InvalidDataError);

    // With no Row function, a label expects the input's own Doc, the same shared object and not a
    // copy.
    input.Row = nullptr;
    EXPECT_EQ(QueueSendRules::ExpectedDocuments(input, {2})[0], input.Doc);
}

TEST(LastQueueJobsTest, AJobWithMarksRecordsEachEntrysPositions) {
    // Two table entries of 2 and 3 labels in one job, printed in the input's order.
    const QueueSendPages send = QueueSendRules::Pages({{"a", 2, 0}, {"b", 3, 2}}, {"a", "b"});
    const std::vector<std::string> printKeys = QueueSendRules::PrintKeys(send, {0, 1, 2, 3, 4});
    EXPECT_EQ(printKeys, (std::vector<std::string>{"a", "a", "b", "b", "b"}));
    LastQueueJobs jobs;
    jobs.Delivered(printKeys, true, "job-1");
    ASSERT_TRUE(jobs.Find("a"));
    // Positions count from 1 across the whole job, so "b" starts at 3 after the two labels of "a".
    EXPECT_EQ(*jobs.Find("a"), (LastQueueJobs::Record{"job-1", {1, 2}}));
    EXPECT_EQ(*jobs.Find("b"), (LastQueueJobs::Record{"job-1", {3, 4, 5}}));

    // A later send of one entry without codes forgets only its record.
    jobs.Delivered({"a", "a"}, false, "job-2");
    EXPECT_FALSE(jobs.Find("a"));
    EXPECT_EQ(jobs.Find("b")->jobId, "job-1");
    // A new delivery with marks replaces the entry's record instead of adding to it, and positions
    // start again at 1 for the new job.
    jobs.Delivered({"b"}, true, "job-3");
    EXPECT_EQ(*jobs.Find("b"), (LastQueueJobs::Record{"job-3", {1}}));
}

class QueueSliceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "queue-slice-XXXXXX").string();
        // mkdtemp creates the directory and writes the final name over the X's in place, so
        // pattern holds the real path only after this call.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir_ = pattern;
        std::ifstream in(std::string(DADUZ_TEST_DATA) + "/labels/counter-barcode.qx",
                         std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        label_ = StrictJson::ParseDocument(bytes);
        other_ = label_;
        // The title is the sole difference from label_, enough for a slice to treat the document
        // as changed.
        other_.Set("title", JsonValue::String("Другая"));
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A fresh numbering over the same counter store: the counters start where the run's did.
    std::shared_ptr<PreparedLabels> Prepare(const std::vector<const JsonValue*>& documents) {
        return PreparedLabels::Prepare(
            documents, std::make_shared<FieldNumbering>(FieldCounterStore(dir_ / "counters.json")),
            moment_);
    }
    // The returned function captures the fixture by pointer, so it must not outlive the test.
    QueueSendRules::Prepare Preparer() {
        return [this](const std::vector<const JsonValue*>& d) { return Prepare(d); };
    }

    fs::path dir_;
    JsonValue label_;
    JsonValue other_;
    // Taken once per test, so a snapshot and a part prepared later resolve their dates at the same
    // instant.
    PrintMoment moment_ = PrintClock::Now();
};

TEST_F(QueueSliceTest, AllPagesAreTheSnapshotAPartIsPreparedAgainAndEqual) {
    const std::vector<const JsonValue*> five(5, &label_);
    const auto snapshot = Prepare(five);
    ASSERT_EQ(snapshot->Count(), 5);
    int prepared = 0;
    auto counting = [&](const std::vector<const JsonValue*>& d) {
        ++prepared;
        return Prepare(d);
    };
    // Asking for every page in order returns the snapshot pointer itself, and the count of 0 shows
    // that nothing was prepared again.
    EXPECT_EQ(QueueSendRules::QueueSlice(snapshot, {0, 1, 2, 3, 4}, five, counting), snapshot);
    EXPECT_EQ(prepared, 0);

    // A part is a new object, prepared once. It starts at the first label, so counters restarted
    // from the store reach the same numbers as the snapshot.
    const auto part = QueueSendRules::QueueSlice(snapshot, {0, 1}, {&label_, &label_}, counting);
    EXPECT_EQ(prepared, 1);
    ASSERT_NE(part, snapshot);
    ASSERT_EQ(part->Count(), 2);
    EXPECT_EQ(part->Daduz(1), snapshot->Daduz(1));
}

// Labels held by reference are checked by their pages only; a part is made again from the
// snapshot's templates and must carry the same numbers.
TEST_F(QueueSliceTest, LabelsHeldByReferenceAreSlicedByTheirPages) {
    // Records each template lookup. It must stay empty when the whole snapshot is asked for, since
    // that path needs no template.
    std::vector<int32_t> made;
    const auto snapshot = PreparedLabels::Referenced(
        {0, 0, 1, 1}, {&label_, &other_},
        [&](uint32_t place) {
            made.push_back(int32_t(place));
            return place == 0 ? label_ : other_;
        },
        std::make_shared<FieldNumbering>(FieldCounterStore(dir_ / "counters.json")), moment_);
    EXPECT_EQ(QueueSendRules::QueueSlice(snapshot, {0, 1, 2, 3}, {}, Preparer()), snapshot);
    EXPECT_TRUE(made.empty());

    const auto part = QueueSendRules::QueueSlice(snapshot, {0, 1}, {}, Preparer());
    ASSERT_EQ(part->Count(), 2);
    EXPECT_FALSE(part->ByReference());
    EXPECT_EQ(part->TemplateAt(1), label_);
    // Four labels make 4 the first page past the end. Pages {2, 3} exist, but prepared again from
    // the start they would take the numbers of the first two labels.
    for (const std::vector<int32_t>& pages : {std::vector<int32_t>{4}, {-1}, {2, 3}}) {
        EXPECT_THROW(QueueSendRules::QueueSlice(snapshot, pages, {}, Preparer()), InvalidDataError)
            << pages.front();
    }
}

TEST_F(QueueSliceTest, PrintDatesCompareAtTheRunsMoment) {
    std::ifstream in(std::string(DADUZ_TEST_DATA) + "/labels/variables.qx", std::ios::binary);
    const JsonValue dated =
        StrictJson::ParseDocument(std::string(std::istreambuf_iterator<char>(in), {}));
    // Preparing replaces the date fields with values at moment_, so the stored templates no longer
    // equal the raw document. The slice below still accepts the raw document, because the
    // comparison takes the run's moment into account.
    const auto snapshot = Prepare({&dated, &dated});
    ASSERT_FALSE(snapshot->TemplateAt(0) == dated);  // its date fields were fixed
    EXPECT_EQ(QueueSendRules::QueueSlice(snapshot, {0, 1}, {&dated, &dated}, Preparer()), snapshot);
}

TEST_F(QueueSliceTest, WhatNoLongerMatchesTheSnapshotIsRefused) {
    const auto snapshot = Prepare({&label_, &label_, &label_, &label_});
    // Each case breaks one condition for a slice: equal documents, one document per page, pages
    // from 0 to 3, or matching numbers. All must end in the same message.
    const struct {
        const char* name;
        std::vector<int32_t> pages;
        std::vector<const JsonValue*> documents;
    } cases[] = {
        {"a changed document", {0, 1}, {&label_, &other_}},
        {"fewer documents than pages", {0, 1}, {&label_}},
        {"a page past the snapshot", {4}, {&label_}},
        {"a negative page", {-1}, {&label_}},
        // Prepared again from the start, the third label gets the first label's number.
        {"numbers that came out otherwise", {2, 3}, {&label_, &label_}},
    };
    for (const auto& c : cases) {
        try {
            QueueSendRules::QueueSlice(snapshot, c.pages, c.documents, Preparer());
            ADD_FAILURE() << c.name;
        } catch (const InvalidDataError& e) {
            EXPECT_STREQ(e.what(), "Данные изменились. Повторите действие") << c.name;
        }
    }
}

}  // namespace
}  // namespace daduz
