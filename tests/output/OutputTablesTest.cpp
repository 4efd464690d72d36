/*
 * Checks how output decides whether a label depends on tables, which sources it reads, and whether
 * saved rows may be used when a source has a problem. The first three tests call the static
 * functions directly with plain JSON and a fake data source. The fixture below runs the whole
 * refresh on a work queue: files are polled, online tables are downloaded, and remaining problems
 * become one question answered by scripted dialogs. Tests must set problems, answers and hooks
 * before they start a refresh, because it runs to its end inside the call.
 */
#include "output/OutputTables.h"

#include <gtest/gtest.h>

#include "core/json/JsonReader.h"
#include "output/FakeOutputData.h"
#include "output/ScriptedDialogs.h"
#include "ui/model/windows/WindowFixture.h"

namespace daduz::testing {
namespace {

// Both strings are pasted into the JSON text unescaped: an id must hold no quotes, and more must
// begin with a comma, as it follows the id member directly.
JsonValue Labelled(const std::string& id, const std::string& more = "") {
    return JsonReader::Parse(R"({"id":")" + id + "\"" + more + "}");
}

// The second argument chooses the rule: true asks about the one selected barcode, false about the
// whole label.
TEST(OutputTablesTest, AWholeLabelReadsTablesABarcodeOnlyWhenItUsesThem) {
    // The elements reach a table by different paths. "bound" holds a literal and counts through
    // its binding alone, "column" has a column token inside other text, and "code" names a field
    // that draws marking codes. "picture" shows the same token as "column" but is no barcode, so
    // it must not count.
    const JsonValue document = JsonReader::Parse(R"({
        "id": "L",
        "elements": [
            {"id": "bound", "kind": "code128", "barcodeValue": "123"},
            {"id": "column", "kind": "code128", "barcodeValue": "x{Артикул}y"},
            {"id": "code", "kind": "gs1DataMatrix", "barcodeValue": "{КМ}"},
            {"id": "counter", "kind": "code128", "barcodeValue": "{N}"},
            {"id": "plain", "kind": "code128", "barcodeValue": "ABC"},
            {"id": "picture", "kind": "image", "text": "{Артикул}"}
        ],
        "dataColumnBindings": [{"elementID": "bound", "columnName": "Артикул"}],
        "variables": [
            {"id": "a", "name": "Артикул", "kind": "column", "column": "Артикул"},
            {"id": "h", "name": "КМ", "kind": "honestSign", "gtin": "04600000000008"},
            {"id": "n", "name": "N", "kind": "counter", "start": 1, "step": 1}
        ]})");
    // An id that matches no element and an absent selection both answer false; neither is an
    // error.
    struct Case {
        std::optional<std::string> selected;
        bool uses;
    } cases[] = {
        {"bound", true},  {"column", true},   {"code", true},     {"counter", false},
        {"plain", false}, {"picture", false}, {"no-such", false}, {std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutputTables::UsesTables(document, true, c.selected), c.uses)
            << c.selected.value_or("none");
    // For a whole label the answer is true without regard to its content, even for an empty
    // object.
    EXPECT_TRUE(OutputTables::UsesTables(document, false, std::nullopt));
    EXPECT_TRUE(OutputTables::UsesTables(JsonReader::Parse("{}"), false, std::nullopt));
}

TEST(OutputTablesTest, SourceIdsAreSortedWithoutRepeatsOrBlanks) {
    // Label "one" gives b; "two" gives a, then c, a blank and b again. Merged, that is a, b, c.
    // "three" holds blanks alone, and "unknown" has no entry among the sources, so neither adds
    // anything.
    FakeOutputData data;
    data.sources.emplace("one", FakeOutputData::Choice("b"));
    data.sources.emplace("two", FakeOutputData::Choice("a", {"c", "", "b"}));
    data.sources.emplace("three", FakeOutputData::Choice("", {""}));
    std::vector<JsonValue> documents = {Labelled("one"), Labelled("two"), Labelled("three"),
                                        Labelled("unknown")};
    EXPECT_EQ(OutputTables::OutputSourceIds(data, documents),
              (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(OutputTables::OutputSourceIds(data, {Labelled("unknown")}).empty());

    // Table b is left out of the library on purpose. It keeps its place in the version with
    // nothing after the colon, so a table that disappears still changes the string.
    data.library = {FakeOutputData::Record("a", "A", "AA11"),
                    FakeOutputData::Record("c", "C", "CC")};
    EXPECT_EQ(OutputTables::OutputVersion(data, {"a", "b", "c"}), "a:AA11|b:|c:CC");
    EXPECT_EQ(OutputTables::OutputVersion(data, {"b"}), "b:");
    EXPECT_EQ(OutputTables::OutputVersion(data, {}), "");
}

// The files are looked at once as they are now, then a file still being written gets up to
// three more passes.
TEST(OutputTablesTest, AFileStillBeingWrittenGetsAtMostThreeWatchPasses) {
    // Polling goes on for this exact problem text; another problem, such as a file that was not
    // found, ends it after the first pass.
    const std::string waiting = "Ожидание записи файла";
    struct Case {
        const char* name;
        std::optional<std::string> problem;
        int changedAt;     // the pass that finds the file changed since the timer's; 0: none
        int settlesAfter;  // the pass after which the file is written; 0: never
        int passes;
    } cases[] = {
        {"nothing waits", std::nullopt, 0, 0, 1},
        {"another problem", "Файл не найден: a.csv", 0, 0, 1},
        {"written by the first look", waiting, 0, 1, 1},
        {"written after one more pass", waiting, 0, 2, 2},
        {"written after two more passes", waiting, 0, 3, 4},
        {"still being written", waiting, 0, 0, 4},
        // Saved a moment before the output, after the timer's last pass: the first look
        // sees it, and its new rows are read before anything prints.
        {"changed since the timer looked", std::nullopt, 1, 3, 4},
    };
    for (const Case& c : cases) {
        FakeOutputData data;
        if (c.problem)
            data.problems["a"] = *c.problem;
        // The hook runs after a pass and gets its number, so the problem appears or goes away
        // between two looks. In the last case pass 1 brings the problem and pass 3 removes it, and
        // four passes are counted.
        data.afterPass = [&](int pass) {
            if (pass == c.changedAt)
                data.problems["a"] = waiting;
            if (pass == c.settlesAfter)
                data.problems.erase("a");
        };
        WorkQueue queue;
        RunToEnd(queue, OutputTables::PollOutputFiles(data, {"a", "b"}));
        EXPECT_EQ(data.passes, c.passes) << c.name;
        // A problem may remain just where settlesAfter is 0; in the other cases the poll must not
        // end while the file is still waiting.
        EXPECT_FALSE(data.problems.contains("a") && c.settlesAfter != 0) << c.name;
    }
}

// One label "L" whose main source is a, a watched file, and whose second source is b, an online
// table. The tests change problems, library hashes and current_ to steer the refresh.
class TableQuestionTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        context_->SetDialogHost(&dialogs_);
        editor_ = Editor();
        data_.sources.emplace("L", FakeOutputData::Choice("a", {"b"}));
        data_.library = {FakeOutputData::Record("a", "Прайс", "AAA"),
                         FakeOutputData::Record("b", "Склад", "BBB")};
        data_.google.insert("b");
    }
    void TearDown() override {
        // The window goes first, while what the base fixture set up still exists.
        editor_.reset();
        WindowTest::TearDown();
    }
    // Runs one complete refresh for label "L". The callback reads current_ when it is called, so a
    // change made while a dialog is open is seen. A null accepted stands for output outside the
    // print screen, where answers are not kept.
    bool Check(OutputTables::Accepted* accepted = nullptr) {
        std::vector<JsonValue> documents = {Labelled("L")};
        return RunToEnd(queue_, OutputTables::RefreshOutputTables(
                                    FlowContext(), *context_, *editor_, data_,
                                    [this] { return current_; }, documents, accepted));
    }

    ScriptedDialogs dialogs_;
    FakeOutputData data_;
    std::unique_ptr<UiWindow> editor_;
    bool current_ = true;
};

TEST_F(TableQuestionTest, SourcesWithoutProblemsAreDownloadedAgainAndAskNothing) {
    EXPECT_TRUE(Check());
    // Source a is not in the online set, so b is the single download.
    EXPECT_EQ(data_.downloads, (std::vector<std::string>{"b"}));
    EXPECT_TRUE(dialogs_.shown.empty());
    current_ = false;
    EXPECT_FALSE(Check());
    // No sources: the still-current check alone answers.
    data_.sources.clear();
    EXPECT_FALSE(Check());
    current_ = true;
    EXPECT_TRUE(Check());
}

// Source b waits for its file through all four passes, and a has a problem that waiting cannot
// cure. Both end up in one question, a line for each, under the library names and not the ids.
TEST_F(TableQuestionTest, AMissingFileIsAskedAboutOnEveryOutput) {
    data_.problems["a"] = "Файл не найден: small.csv";
    data_.problems["b"] = "Ожидание записи файла";
    dialogs_.answers["print-saved-table"] = "yes";
    EXPECT_TRUE(Check());
    EXPECT_EQ(data_.passes, 4);
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].Id, "print-saved-table");
    EXPECT_EQ(dialogs_.shown[0].Text,
              "Прайс: Файл не найден: small.csv\nСклад: Ожидание записи файла\n"
              "Использовать сохранённые значения для вывода?");
    EXPECT_EQ(dialogs_.shown[0].Plan.Buttons.back().Action.Caption, "Использовать");
    // Outside the print screen nothing is remembered: the next output asks again.
    EXPECT_TRUE(Check());
    EXPECT_EQ(dialogs_.Ids(), (std::vector<std::string>{"print-saved-table", "print-saved-table"}));
    dialogs_.answers["print-saved-table"] = "cancel";
    EXPECT_FALSE(Check());
}

// The scripted answer is yes in all three cases, yet the refresh must fail: what the user agreed
// to is no longer what would be printed.
TEST_F(TableQuestionTest, AChangeWhileTheQuestionIsOpenCountsAsNo) {
    data_.problems["a"] = "Ожидание записи файла";
    dialogs_.answers["print-saved-table"] = "yes";
    struct Case {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"the label changed", [&] { current_ = false; }},
        {"the table was read again",
         [&] { data_.library[0].Set("sha256", JsonValue::String("NEW")); }},
        {"the file was deleted", [&] { data_.problems["a"] = "Файл не найден: small.csv"; }},
    };
    for (const Case& c : cases) {
        // The changes outlast their case, so the starting state is restored first. Without this,
        // current_ left false by the first case would make the later ones fail for the wrong
        // reason.
        current_ = true;
        data_.library[0].Set("sha256", JsonValue::String("AAA"));
        data_.problems["a"] = "Ожидание записи файла";
        dialogs_.onShown = [&](const ScriptedDialogs::Shown&) { c.change(); };
        EXPECT_FALSE(Check()) << c.name;
    }
}

TEST_F(TableQuestionTest, ThePrintScreenRemembersWhatItsUserAccepted) {
    data_.problems["a"] = "Файл не найден: small.csv";
    dialogs_.answers["print-saved-table"] = "yes";
    OutputTables::Accepted accepted;
    EXPECT_TRUE(Check(&accepted));
    // What is remembered is the table's hash joined with the problem text, under the source id.
    // The same pair again asks nothing, so the dialog count stays at 1 below.
    EXPECT_EQ(accepted, (OutputTables::Accepted{{"a", "AAA|Файл не найден: small.csv"}}));
    EXPECT_TRUE(Check(&accepted));
    EXPECT_EQ(dialogs_.shown.size(), 1u);
    // A new problem text asks again; a source that is fine again is forgotten.
    data_.problems["a"] = "Файл недоступен для чтения.";
    EXPECT_TRUE(Check(&accepted));
    EXPECT_EQ(dialogs_.shown.size(), 2u);
    // With the problem gone the entry is removed, so the map is as empty as before the first
    // question.
    data_.problems.clear();
    EXPECT_TRUE(Check(&accepted));
    EXPECT_TRUE(accepted.empty());
}

}  // namespace
}  // namespace daduz::testing
