/*
 * Checks which counter numbers and marking codes a run keeps once it ends, fails or reports only
 * part of its labels. Prepared labels record the numbers each one takes; a send then reports
 * progress and attempts, and from these the run decides what is given back. The fixture tests
 * drive that path with a made-up send and read the result from the counter file or the codes tool.
 * Others compare labels made from rows or on several threads with those made from held documents,
 * and the last checks the compact record of takes by itself.
 */
#include "output/NumberedPrint.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/base/Errors.h"
#include "core/culture/PrintClock.h"
#include "output/ExportFixture.h"
#include "output/LabelTakes.h"
#include "output/OutputNumbering.h"
#include "output/PreparedLabels.h"

namespace daduz::testing {
namespace {

using Settle = NumberedPrint::Settle;
using Settlement = NumberedPrint::Settlement;

// A printer may already have what was attempted, so 120 handed with an attempt for 500 keeps 500.
// A finished PDF goes by the labels handed: 4 keeps four and 0 gives all back. A failed PDF, or a
// dialog that reports no count, counts as printed in full.
TEST(NumberedPrintDecideTest, WhatMayHaveReachedTheOutputIsKept) {
    constexpr int32_t all = NumberedPrint::kEverything;
    struct Case {
        const char* name;
        bool marks, physical, completed;
        int32_t handed, attempt;
        bool producer;
        Settlement out;
    } cases[] = {
        {"printer, done", true, true, true, 10, 10, true, {10, Settle::ReleaseHanded, 10}},
        {"printer failed after the attempt for 500", true, true, false, 120, 500, true,
         {500, Settle::ReleaseHanded, 500}},
        {"printer, counters only, nothing attempted", false, true, false, 0, 0, false,
         {std::nullopt, Settle::ReleaseAll, 0}},
        {"printer without a producer keeps the numbers", false, true, true, 4, 4, false,
         {std::nullopt, Settle::KeepUsed, 0}},
        {"PDF with nothing handed gives all back", true, false, true, 0, 0, true,
         {std::nullopt, Settle::ReleaseAll, 0}},
        {"PDF with 4 handed", true, false, true, 4, 0, true, {std::nullopt, Settle::ReleaseHanded, 4}},
        {"system dialog without a count", true, false, true, all, 0, true,
         {std::nullopt, Settle::Printed, 0}},
        {"PDF failed: kept", true, false, false, 0, 0, true, {std::nullopt, Settle::Printed, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumberedPrint::Decide(true, c.marks, c.physical, c.completed, c.handed, c.attempt,
                                        c.producer),
                  c.out)
            << c.name;
    }
    // With the first argument false nothing is settled, even though five labels were handed and
    // attempted.
    EXPECT_EQ(NumberedPrint::Decide(false, false, true, false, 5, 5, true), Settlement{});
}

TEST(NumberedPrintDecideTest, SheetsReportedAreTheirGroupsLabels) {
    // Two sheets hold 4 + 4 = 8 labels. A count beyond the last sheet stops at the total of 10,
    // and a negative one gives 0.
    const std::vector<int32_t> groups{4, 4, 2};
    EXPECT_EQ(NumberedPrint::SheetLabels(groups, 2), 8);
    EXPECT_EQ(NumberedPrint::SheetLabels(groups, NumberedPrint::kEverything), 10);
    EXPECT_EQ(NumberedPrint::SheetLabels(groups, -3), 0);
}

class NumberedPrintTest : public ExportTest {
  protected:
    std::shared_ptr<PreparedLabels> Prepare(int32_t count) {
        // Kept in a member because the vector below holds bare pointers to it. All count entries
        // point at this one document, so the labels differ only in the numbers they take.
        label_ = std::make_shared<JsonValue>(Fixture("sample-label.qx"));
        std::vector<const JsonValue*> documents(size_t(count), label_.get());
        return PreparedLabels::Prepare(documents,
                                       std::shared_ptr<FieldNumbering>(
                                           OutputNumbering::NewNumbering(false, {}).release()),
                                       PrintClock::Now());
    }
    // Runs a send that reports `handed` (and attempts `attempt` first) and then ends as told.
    std::string Run(PreparedLabels& labels, bool physical, int32_t handed, int32_t attempt,
                    bool fail) {
        FieldNumbering& numbering = *labels.Numbering;
        // A coroutine lambda reaches its captures through the lambda object, so send must outlive
        // its task; it does, since RunToEnd finishes the run inside this function. The three plain
        // values are captured by copy, the numbering by reference.
        auto send = [&, handed, attempt, fail](NumberedPrint::Progress progress) -> Task<bool> {
            // Announced before any progress, as for a printer that may receive labels it never
            // confirms.
            if (attempt > 0) numbering.Attempt(attempt);
            progress(handed);
            progress(handed / 2);  // lower reports never lower the count
            // Thrown after the reports, so a failed run still has a count and an attempt to settle
            // by.
            if (fail) throw IoError("принтер отключён");
            co_return true;
        };
        // Turns a number of labels into a lookup by variable: used(4) answers 4 for the sample's
        // counter, because each label takes one number.
        auto used = [&labels](int32_t n) {
            return [&labels, n](const std::string& id) { return labels.Handed(n, id); };
        };
        NumberedPrint::Hooks hooks;
        hooks.RefreshCounterView = [this] { ++refreshed_; };
        // An error from the send comes out of Run after the numbers are settled; as text it fits
        // the same table column as a normal result.
        try {
            return RunToEnd(queue_, NumberedPrint::Run(numbering, physical, send, used, {}, hooks))
                       ? "true"
                       : "false";
        } catch (const std::exception& e) {
            return std::string("failed: ") + e.what();
        }
    }
    std::string Next() { return Sh("jq -r '.counters[]' " + Q(CountersPath())); }
    std::shared_ptr<JsonValue> label_;
    int refreshed_ = 0;
};

TEST_F(NumberedPrintTest, TheCounterKeepsExactlyTheNumbersThatMayHaveBeenUsed) {
    // next is the first number not kept. Ten labels take 1 to 10, so a PDF of 4 leaves 5, a
    // printer that failed after the attempt for 7 leaves 8 although it reported 2, and a run that
    // keeps everything leaves 11.
    struct Case {
        const char* name;
        bool physical;
        int32_t handed, attempt;
        bool fail;
        const char* result;
        const char* next;
    } cases[] = {
        {"a PDF that handed nothing gives all back", false, 0, 0, false, "true", "1\n"},
        {"a PDF of 4 labels", false, 4, 0, false, "true", "5\n"},
        {"the system dialog without a count", false, NumberedPrint::kEverything, 0, false, "true",
         "11\n"},
        {"a PDF that failed keeps everything", false, 0, 0, true, "failed: принтер отключён",
         "11\n"},
        {"a printer that failed after the attempt for 7", true, 2, 7, true,
         "failed: принтер отключён", "8\n"},
        {"a printer that took all", true, 10, 10, false, "true", "11\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the file the count begins at 1 again, so no case depends on the one before.
        fs::remove(CountersPath());
        std::shared_ptr<PreparedLabels> labels = Prepare(10);
        refreshed_ = 0;
        EXPECT_EQ(Run(*labels, c.physical, c.handed, c.attempt, c.fail), c.result);
        // A store never written shows the start number.
        EXPECT_EQ(fs::exists(CountersPath()) ? Next() : "1\n", c.next);
        // The view is refreshed once per run, including the runs that fail.
        EXPECT_EQ(refreshed_, 1);
    }
}

TEST_F(NumberedPrintTest, PreparedLabelsShareOneFixedTemplateAndCountHandedLabels) {
    std::shared_ptr<PreparedLabels> labels = Prepare(3);
    ASSERT_EQ(labels->Count(), 3);
    ASSERT_EQ(labels->Takes.Of(0).size(), 1u);
    const std::string id = labels->Takes.Of(0).begin()->first;
    EXPECT_EQ(labels->Takes.Of(0).at(id), 1);
    EXPECT_EQ(labels->Takes.Of(2).at(id), 3);
    // Counts the numbers taken by the first n labels: two for n = 2, all three for n = 99, and
    // none for a variable the labels do not have.
    EXPECT_EQ(labels->Handed(2, id), 2);
    EXPECT_EQ(labels->Handed(99, id), 3);
    EXPECT_EQ(labels->Handed(2, "other"), 0);
    // The template is the same before numbering; the finished labels differ because each has its
    // own number applied.
    EXPECT_TRUE(JsonValue::DeepEquals(labels->TemplateAt(0), labels->TemplateAt(2)));
    EXPECT_FALSE(JsonValue::DeepEquals(labels->Daduz(0), labels->Daduz(1)));
}

// Rows a source makes are numbered on the pool in label order, as the same documents held
// are, and a long run keeps none of them: each is made again where it is used. A document
// with marking codes is held, since the numbering keeps its codes under that very document.
TEST_F(NumberedPrintTest, RowsOfASourceAreNumberedAsHeldOnesAndKeptOnlyWithMarks) {
    struct Case {
        const char* label;
        bool held;
    };
    for (const Case& c : {Case{"sample-label.qx", false}, Case{"labels/honest-counter.qx", true}}) {
        SCOPED_TRACE(c.label);
        fs::remove(CountersPath());
        auto source = std::make_shared<PrintRowSource>();
        source->Label = std::make_shared<const JsonValue>(Fixture(c.label));
        // Captures the label, not the source: a source held by its own function would keep itself
        // alive for good.
        source->Make = [label = source->Label](int32_t row) {
            JsonValue made = *label;
            made.Set("title", JsonValue::String("Строка " + std::to_string(row)));
            return made;
        };
        constexpr int32_t kRows = 1500;
        auto rows = std::make_shared<std::vector<PrintRow>>();
        std::vector<JsonValue> documents;
        for (int32_t r = 0; r < kRows; ++r) {
            // The row has no document of its own, just its source and row number, so the label
            // must be made through Make. The same row goes into documents for the comparison.
            rows->push_back({nullptr, "daduz", 1, source, r});
            documents.push_back(source->Make(r));
        }
        // Labels in an order of their own, one row twice.
        std::vector<int32_t> order;
        // Reversed so that row and label index differ: label 0 is row 1499, and row 7 is both
        // label 1492 and the added label 1500. Numbers given by row instead of by label would show
        // up here.
        for (int32_t r = kRows - 1; r >= 0; --r) order.push_back(r);
        order.push_back(7);
        // Both preparations share one moment, so a date or time on the label cannot make them
        // differ.
        const PrintMoment moment = PrintClock::Now();
        // Each preparation gets a numbering of its own, so that the second does not count on from
        // the first.
        const auto numbering = [] {
            return std::shared_ptr<FieldNumbering>(OutputNumbering::NewNumbering(false, {}).release());
        };
        const std::shared_ptr<PreparedLabels> made =
            RunToEnd(queue_, PreparedLabels::PrepareOnPool(rows, order, numbering(), moment, {}));
        std::vector<const JsonValue*> inOrder;
        // These pointers are taken after documents is complete; a later push_back could move the
        // elements and leave them dangling.
        for (const int32_t r : order) inOrder.push_back(&documents[size_t(r)]);
        const std::shared_ptr<PreparedLabels> held = PreparedLabels::Prepare(inOrder, numbering(), moment);
        ASSERT_EQ(made->Count(), int32_t(order.size()));
        EXPECT_EQ(made->Held(), c.held ? made->Count() : 0);
        EXPECT_EQ(made->Takes, held->Takes);
        // The first label, one from the middle, row 0 at index 1499 and the repeated row at index
        // 1500.
        for (const int32_t i : {0, 700, kRows - 1, kRows}) {
            EXPECT_TRUE(JsonValue::DeepEquals(made->Daduz(i), held->Daduz(i))) << i;
        }
    }
}

}  // namespace
}  // namespace daduz::testing

namespace daduz::testing {
namespace {

// Labels drawn on several threads at once, each from its own copy of the template, are the
// labels the numbering makes from the held template itself: counters, and marking codes
// from the numbering's own template of a coded label.
TEST_F(NumberedPrintTest, LabelsMadeOnManyThreadsAreTheLabelsOfTheHeldTemplate) {
    LoadCodes(3);
    const auto counter = std::make_shared<JsonValue>(Fixture("sample-label.qx"));
    const auto coded = std::make_shared<JsonValue>(Fixture("labels/honest-counter.qx"));
    // Coded labels stand at 1 and 4 among plain ones, so each thread keeps switching between the
    // two kinds of template.
    std::vector<const JsonValue*> documents{counter.get(), coded.get(), counter.get(), counter.get(),
                                            coded.get(), counter.get()};
    const std::shared_ptr<PreparedLabels> labels = PreparedLabels::Prepare(
        documents, std::shared_ptr<FieldNumbering>(OutputNumbering::NewNumbering(false, {}).release()),
        PrintClock::Now());
    // Worked out on this thread before the others start, straight from the held templates.
    std::vector<JsonValue> want;
    for (int32_t i = 0; i < labels->Count(); ++i)
        want.push_back(labels->Numbering->Apply(labels->TemplateAt(i), labels->Takes.Of(size_t(i))));
    // Sized before the threads start, so the references they hold stay valid, and each thread
    // fills its own vector without a lock.
    std::vector<std::vector<JsonValue>> made(4);
    std::vector<std::thread> threads;
    for (auto& mine : made)
        threads.emplace_back([&labels, &mine] {
            for (int32_t round = 0; round < 3; ++round)
                for (int32_t i = labels->Count() - 1; i >= 0; --i) mine.push_back(labels->Daduz(i));
        });
    // The results may be read only after every thread has been joined.
    for (std::thread& thread : threads) thread.join();
    for (const auto& mine : made) {
        ASSERT_EQ(mine.size(), want.size() * 3);
        // Each thread went through the six labels backwards three times, so k = 0 is label 5, k =
        // 5 is label 0 and k = 6 is label 5 again.
        for (size_t k = 0; k < mine.size(); ++k)
            EXPECT_TRUE(JsonValue::DeepEquals(mine[k], want[want.size() - 1 - k % want.size()])) << k;
    }
}

TEST_F(NumberedPrintTest, ACodedRunHoldsItsJobLockWhileItSendsAndNoLongerAfter) {
    LoadCodes(3);
    label_ = std::make_shared<JsonValue>(Fixture("labels/honest-counter.qx"));
    std::shared_ptr<PreparedLabels> labels = PreparedLabels::Prepare(
        {label_.get(), label_.get()},
        std::shared_ptr<FieldNumbering>(OutputNumbering::NewNumbering(false, {}).release()), PrintClock::Now());
    FieldNumbering& numbering = *labels->Numbering;
    ASSERT_TRUE(numbering.ExportsMarks());
    // The lock's name comes from the job id, so it can be looked up from inside the send.
    const std::string lock = profile_ + "/print-jobs/job-" + numbering.JobId() + ".lock";
    bool heldDuringSend = false;
    auto send = [&](NumberedPrint::Progress progress) -> Task<bool> {
        // Looked at here because the file is gone by the time Run returns.
        heldDuringSend = fs::exists(lock);
        numbering.Attempt(2);
        progress(2);
        co_return true;
    };
    auto used = [&labels](int32_t n) {
        return [&labels, n](const std::string& id) { return labels->Handed(n, id); };
    };
    ASSERT_TRUE(RunToEnd(queue_, NumberedPrint::Run(numbering, true, send, used, {}, {})));
    EXPECT_TRUE(heldDuringSend);
    EXPECT_FALSE(fs::exists(lock));
    // Two of the three codes count as printed, one is free, and nothing stays reserved once the
    // run has settled.
    EXPECT_EQ(Sh(std::string(DADUZ_CODES_TOOL) + " products"),
              "04600000000008 Название не указано: загружено 3, свободно 1, в резерве 0, "
              "напечатано 2\n");
}

// Labels of a run take their numbers one after another, mostly the same variables as the
// label before, sometimes others or none: each reads back as it was taken.
TEST(LabelTakesTest, EachLabelReadsBackTheNumbersItTook) {
    using Take = LabelTakes::Take;
    // The list repeats the same variables, changes them, has a label with none in between, and
    // lets "c" fall from 7 to -8, so a record that assumed steady steps of one would read back
    // wrong.
    const std::vector<Take> taken{{{"a", 1}, {"b", 10}}, {{"a", 2}, {"b", 11}}, {},
                                  {{"c", 7}},            {{"a", 3}, {"b", 12}}, {{"c", -8}},
                                  {{"b", 13}}};
    LabelTakes takes;
    takes.Reserve(taken.size());
    for (const Take& take : taken) takes.Add(take);
    // Seven takes and two empty labels make nine, so index 8 is the last one that reads back and
    // index 9 throws.
    takes.AddEmpty(2);
    ASSERT_EQ(takes.Count(), taken.size() + 2);
    for (size_t i = 0; i < taken.size(); ++i) {
        EXPECT_EQ(takes.Of(i), taken[i]) << i;
        EXPECT_EQ(takes.Empty(i), taken[i].empty()) << i;
        // "d" is in no take, so it must be absent from every label.
        for (const char* id : {"a", "b", "c", "d"}) EXPECT_EQ(takes.Has(i, id), taken[i].contains(id)) << i << id;
    }
    EXPECT_TRUE(takes.Of(taken.size() + 1).empty());
    EXPECT_THROW(takes.Of(taken.size() + 2), std::out_of_range);

    LabelTakes same, other;
    for (const Take& take : taken) same.Add(take);
    same.AddEmpty(2);
    EXPECT_TRUE(takes == same);
    // Copied by value, so taken stays as it was. The variables and their places match and only the
    // numbers of "c" move, to 8 and -7, so equality has to look at the numbers too.
    for (Take take : taken) {
        if (take.contains("c")) take["c"] += 1;
        other.Add(take);
    }
    other.AddEmpty(2);
    EXPECT_FALSE(takes == other);
}

}  // namespace
}  // namespace daduz::testing
