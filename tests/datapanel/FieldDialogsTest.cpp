// The field dialogs' decisions without a window: what each dialog answers with or refuses,
// the counter's preview, set-back question and compare-and-swap store, the insert menu,
// the insertion and rename edits, the kept caret, and the field summaries.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "codes/FieldCounterStore.h"
#include "core/base/Errors.h"
#include "core/document/FieldRecords.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "datapanel/FieldChecks.h"
#include "datapanel/FieldInsertion.h"
#include "datapanel/FieldSummaries.h"

namespace daduz {
namespace {

JsonValue Json(std::string_view text) {
    return JsonReader::Parse(text);
}

// Flattens the answer to "key: message", or to an empty string when nothing is wrong, so one table
// column can state both accepted and refused input.
std::string Problem(const FieldChecks::Candidate& c) {
    return c.Trouble ? c.Trouble->Key + ": " + c.Trouble->Message : "";
}

// The tests compare the key and the whole message, so a change to the wording or to the key of the
// offending entry fails every table that uses these constants.
const std::string kName = "name: Название: от 1 до 40 знаков, без фигурных скобок и пробелов по краям.";
const std::string kDuplicate = "name: Поле с таким названием уже есть.";

// Each name goes through all four dialogs and must get the same answer from each. The lengths
// count characters: forty pass, forty-one do not.
TEST(FieldChecksTest, NamesAreCheckedAlikeInEveryDialog) {
    const JsonValue date = FieldRecords::New("printDate", "Дата");
    const FieldChecks::Names others = {"Номер", "Дата печати"};
    const struct {
        std::string name;
        std::string problem;
    } cases[] = {
        {"Срок", ""},
        {"Срок ", kName},
        {" Срок", kName},
        {"", kName},
        {std::string(40, 'a'), ""},
        {std::string(41, 'a'), kName},
        {"Срок{", kName},
        {"Ср}ок", kName},
        {"Сро\tк", kName},
        {std::string(10'000, 'x'), kName},
        {"Номер", kDuplicate},
        // Another letter case is another name.
        {"номер", ""},
        // A direction mark is shown as typed, not obeyed: allowed.
        {"a\u202Eb", ""},
    };
    for (const auto& c : cases) {
        // The trace is cut because one row is ten thousand characters long. The cut counts bytes,
        // and the Cyrillic names in the table are short enough not to be split by it.
        SCOPED_TRACE(c.name.substr(0, 50));
        // The other entries here and in the three calls below are valid, so a reported problem can
        // only come from the name.
        EXPECT_EQ(Problem(FieldChecks::Date(date, others, c.name, "dd.MM.yyyy", "", "days")), c.problem);
        const JsonValue counter = FieldRecords::New("counter", "x");
        EXPECT_EQ(Problem(FieldChecks::Counter(counter, others, c.name, "1", "1", "4", "1")), c.problem);
        const JsonValue column = FieldRecords::New("column", "x");
        EXPECT_EQ(Problem(FieldChecks::Column(column, others, c.name, "Артикул", "")), c.problem);
        const JsonValue honest = FieldRecords::New("honestSign", "x");
        EXPECT_EQ(Problem(FieldChecks::Honest(honest, others, c.name, "04600000000008", false)),
                  c.problem);
    }
}

TEST(FieldChecksTest, WholeNumbersAreAsciiDigitsWithinTheLimit) {
    const struct {
        std::string text;
        std::optional<int64_t> value;
    } cases[] = {
        {"0", 0}, {"100", 100}, {"0100", 100}, {"101", std::nullopt}, {"", std::nullopt},
        {"+5", std::nullopt}, {" 5", std::nullopt}, {"5 ", std::nullopt}, {"-0", std::nullopt},
        {"1e3", std::nullopt}, {"\xEF\xBC\x91\xEF\xBC\x92", std::nullopt},  // full-width 12
        {std::string(30, '9'), std::nullopt}, {"1\u00A000", std::nullopt}, {"5,0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FieldChecks::Whole(c.text, 100), c.value);
    }
    // Thirty nines never wrap into something within a twelve-digit limit.
    EXPECT_EQ(FieldChecks::Whole(std::string(30, '9'), 999'999'999'999), std::nullopt);
    // The limit itself is accepted. It does not fit in 32 bits, so the parsing and the comparison
    // both have to stay in int64_t.
    EXPECT_EQ(FieldChecks::Whole("999999999999", 999'999'999'999), 999'999'999'999);
}

// The unit chooses the upper limit: 100 years, 1200 months or 36500 days. The same limit appears
// in the message, so "+5" is refused with 100 under years and " 5" with 1200 under months.
TEST(FieldChecksTest, BestBeforeAmountsFollowTheUnit) {
    const JsonValue field = FieldRecords::New("bestBefore", "Годен до");
    const struct {
        std::string amount;
        std::string unit;
        std::string problem;
    } cases[] = {
        {"100", "years", ""},
        {"101", "years", "amount: Срок: целое число от 0 до 100."},
        {"+5", "years", "amount: Срок: целое число от 0 до 100."},
        {" 5", "months", "amount: Срок: целое число от 0 до 1200."},
        {"1200", "months", ""},
        {"36500", "days", ""},
        {"36501", "days", "amount: Срок: целое число от 0 до 36500."},
        {std::string(30, '1'), "days", "amount: Срок: целое число от 0 до 36500."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount + " " + c.unit);
        const FieldChecks::Candidate got = FieldChecks::Date(field, {}, "Годен до", "yyMMdd", c.amount, c.unit);
        EXPECT_EQ(Problem(got), c.problem);
        // Only accepted rows carry a field. This also guards std::stoll below, which would throw
        // on the thirty-digit amount if that row got this far.
        if (got.Field) {
            EXPECT_EQ(ValueRules::S(*got.Field, "offsetUnit"), c.unit);
            EXPECT_EQ(ValueRules::S(*got.Field, "format"), "yyMMdd");
            EXPECT_EQ(got.Field->Find("offsetAmount")->ToInt64(), std::stoll(c.amount));
        }
    }
    // The name's problem comes first when both are wrong.
    EXPECT_EQ(Problem(FieldChecks::Date(field, {}, "", "yyMMdd", "x", "days")), kName);
    // A print date has no amount to check.
    const JsonValue date = FieldRecords::New("printDate", "Дата печати");
    // The amount "x" would be refused for a best-before field. For a print date it is ignored, and
    // no offsetAmount is stored in the result.
    const FieldChecks::Candidate plain = FieldChecks::Date(date, {}, "Дата", "dd.MM.yy", "x", "days");
    ASSERT_TRUE(plain.Ok());
    EXPECT_EQ(plain.Field->Find("offsetAmount"), nullptr);
    // An edit keeps the id of the field it started from; only the entries change.
    EXPECT_EQ(ValueRules::S(*plain.Field, "id"), ValueRules::S(date, "id"));
}

TEST(FieldChecksTest, DateKindListLeavesOutKindsTheLabelHas) {
    using Kinds = std::vector<std::pair<std::string, std::string>>;
    // The first argument is the edited field's own kind, the second the kinds already on the
    // label. The print date is taken, so it drops out, while the counter has no bearing on a list
    // of date kinds.
    EXPECT_EQ(FieldChecks::DateKinds("bestBefore", {"printDate", "counter"}),
              (Kinds{{"printTime", "Время печати"}, {"bestBefore", "Годен до (дата + срок)"}}));
    // Both print kinds are on the label, but the field being edited is itself the print date, so
    // its own kind must stay in the list or the dialog could not show its present choice.
    EXPECT_EQ(FieldChecks::DateKinds("printDate", {"printDate", "printTime"}),
              (Kinds{{"printDate", "Дата печати"}, {"bestBefore", "Годен до (дата + срок)"}}));
    EXPECT_EQ(FieldChecks::DateKinds("printDate", {}).size(), 3u);
}

// The entries are checked as start, step, digits, next, and the first failure ends the check. In
// the last row all four are wrong and only start is reported, so reordering the checks changes
// which message the user sees.
TEST(FieldChecksTest, CounterEntriesAreCheckedInOrder) {
    const JsonValue counter = FieldRecords::New("counter", "Номер");
    const std::string start = "start: Начальный номер: целое число от 0 до 999\u00A0999\u00A0999\u00A0999.";
    const std::string step = "step: Шаг: целое число от 1 до 1\u00A0000\u00A0000.";
    const std::string digits = "digits: Цифр: от 0 до 12.";
    const std::string next = "next: Следующий номер: целое число от 0 до 999\u00A0999\u00A0999\u00A0999.";
    // The rows sit on both sides of the limits. A step of 1000000 passes and 1000001 fails; a step
    // of 0 is refused since the range begins at 1; twelve digits pass and thirteen do not; a start
    // of 1000000000000 is one above the ceiling.
    const struct {
        std::string start, step, digits, next, problem;
    } cases[] = {
        {"7", "5", "4", "7", ""},
        {"7", "", "4", "7", step},
        {"7", "0", "4", "7", step},
        {"7", "1000001", "4", "7", step},
        {"7", "1000000", "4", "7", ""},
        {"-1", "1", "4", "7", start},
        {std::string(30, '9'), "1", "4", "7", start},
        {"1000000000000", "1", "4", "7", start},
        {"1", "1", "13", "7", digits},
        {"1", "1", "12", "999999999999", ""},
        {"1", "1", "12", "1e3", next},
        {"x", "0", "13", "", start},  // the first problem only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start + "/" + c.step + "/" + c.digits + "/" + c.next);
        EXPECT_EQ(Problem(FieldChecks::Counter(counter, {}, "Номер", c.start, c.step, c.digits, c.next)),
                  c.problem);
    }
    const FieldChecks::Candidate got = FieldChecks::Counter(counter, {}, "Номер", "7", "5", "4", "7");
    // Three labels are previewed, each number padded to the digits entry: 7, 7 + 5 = 12 and 12 + 5
    // = 17, all four digits wide.
    EXPECT_EQ(FieldChecks::CounterPreview(got), "0007, 0012, 0017");
    EXPECT_EQ(got.Field->Find("start")->ToInt64(), 7);
    EXPECT_EQ(got.Next, 7);
    // The empty name makes the candidate a refused one, and a refused candidate previews as a dash
    // instead of numbers.
    EXPECT_EQ(FieldChecks::CounterPreview(FieldChecks::Counter(counter, {}, "", "7", "5", "4", "7")), "—");
    // Numbers past the ceiling are refused when printed: the preview stops before them.
    const std::string past = " — Счётчик «Номер» превысит 999\u00A0999\u00A0999\u00A0999";
    // Start is 1 in all these rows, so the previews also show that counting begins at the next
    // number and not at start. With step 5 from 999999999990 the third number would be
    // 1000000000000, so two are shown and then the warning. From 999999999989 the third is exactly
    // 999999999999, which still fits, so there is no warning.
    const struct {
        std::string step, next, preview;
    } nearTheCeiling[] = {
        {"5", "999999999990", "999999999990, 999999999995" + past},
        {"5", "999999999989", "999999999989, 999999999994, 999999999999"},
        {"5", "999999999995", "999999999995" + past},
        {"1", "999999999998", "999999999998, 999999999999" + past},
        {"1000000", "999999999999", "999999999999" + past},
    };
    for (const auto& c : nearTheCeiling)
        EXPECT_EQ(FieldChecks::CounterPreview(FieldChecks::Counter(counter, {}, "Номер", "1", c.step, "12", c.next)),
                  c.preview) << c.step << "/" << c.next;
    // The next number follows the start only while the two entries agree. Once they differ, as 12
    // and 1 do, it is taken as set separately.
    EXPECT_TRUE(FieldChecks::NextFollowsStart("1", "1"));
    EXPECT_FALSE(FieldChecks::NextFollowsStart("12", "1"));
}

TEST(FieldChecksTest, SettingACounterBackAsksWithTheNumbersInItsDigits) {
    JsonValue counter = FieldRecords::New("counter", "Номер");
    // Six digits make the expected texts show padded numbers, 119 as 000119.
    counter.Set("digits", JsonValue::Integer(6));
    // The last two arguments are the wanted and the current next number. With 120 still to come,
    // the highest number that may be in print is 119, so going back to 119 puts just one number in
    // doubt.
    EXPECT_EQ(FieldRecords::CounterBackQuestion(counter, 119, 120),
              "Уменьшить следующий номер?\nНомер 000119 уже мог быть на напечатанной этикетке. "
              "Следующая этикетка получит тот же номер.");
    // Going back to 100 puts 100 up to 120 - 1 = 119 in doubt, so the question names a range that
    // ends one below the current next number.
    EXPECT_EQ(FieldRecords::CounterBackQuestion(counter, 100, 120),
              "Уменьшить следующий номер?\nНомера 000100\u2013000119 уже могли быть на напечатанных "
              "этикетках. Счётчик снова начнёт с 000100.");
    // Moving forward or staying put cannot repeat a number, so there is no question to ask.
    EXPECT_EQ(FieldRecords::CounterBackQuestion(counter, 121, 120), std::nullopt);
    EXPECT_EQ(FieldRecords::CounterBackQuestion(counter, 120, 120), std::nullopt);
}

TEST(FieldChecksTest, ColumnAndSampleLimits) {
    const JsonValue column = FieldRecords::New("column", "Столбец");
    const std::string bad = "column: Укажите название столбца, как в первой строке таблицы.";
    const std::string longSample = "sample: В примере больше 1 024 символов. Сократите текст.";
    // The column is trimmed before it is measured and stored, so a name of spaces only counts as
    // empty. The limits are inclusive: 256 characters for the column and 1024 for the sample. A
    // control character inside the column is refused.
    const struct {
        std::string column, sample, problem, stored;
    } cases[] = {
        {"  Артикул ", "", "", "Артикул"},
        {std::string(256, 'c'), "", "", std::string(256, 'c')},
        {std::string(257, 'c'), "", bad, ""},
        {"   ", "", bad, ""},
        {"Арт\x01икул", "", bad, ""},
        {"Артикул", std::string(1024, 's'), "", "Артикул"},
        {"Артикул", std::string(1025, 's'), longSample, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column.substr(0, 20));
        const FieldChecks::Candidate got = FieldChecks::Column(column, {}, "Имя", c.column, c.sample);
        EXPECT_EQ(Problem(got), c.problem);
        if (got.Field) {
            EXPECT_EQ(ValueRules::S(*got.Field, "column"), c.stored);
            // Unlike the column, the sample is expected back exactly as it was given.
            EXPECT_EQ(ValueRules::S(*got.Field, "sample"), c.sample);
        }
    }
    // The name follows the column until it is typed by hand, never onto a taken name.
    EXPECT_EQ(FieldChecks::NameFromColumn(" Артикул ", "", "", {}), "Артикул");
    // The name still equals the text it last followed, "Артик", so it moves on with the column. In
    // the next line "Моё" differs from that text, counts as typed by hand and is left alone.
    EXPECT_EQ(FieldChecks::NameFromColumn("Артикул", "Артик", "Артик", {}), "Артикул");
    EXPECT_EQ(FieldChecks::NameFromColumn("Артикул", "Моё", "Артик", {}), std::nullopt);
    // A taken name, and below it one with a brace that the name check would refuse, give no
    // suggestion, so the dialog does not fill in a name it would then reject.
    EXPECT_EQ(FieldChecks::NameFromColumn("Номер", "", "", {"Номер"}), std::nullopt);
    EXPECT_EQ(FieldChecks::NameFromColumn("a{b", "", "", {}), std::nullopt);
}

TEST(FieldChecksTest, MarkingCodeFieldTakesAValidGtin) {
    JsonValue field = FieldRecords::New("honestSign", "Код");
    // The field starts with the remark mark set, so the loop below can show that an answer of
    // false removes the key instead of storing false.
    field.Set("remark", JsonValue::Bool(true));
    const std::string bad = "gtin: Номер товара: 14 цифр с верной контрольной цифрой, как в коде после (01).";
    // The check digit of 04600000000008 comes from weights 3 and 1 in turn from the left: 4 × 1 +
    // 6 × 3 = 22, and 8 brings it to 30. Ending in 9 gives 31, so that row is refused although it
    // has fourteen digits. Spaces around the number are trimmed first.
    const struct {
        std::string gtin;
        std::string problem;
    } cases[] = {
        {"04600000000008", ""},
        {"  04600000000008 ", ""},
        {"0460000000000", bad},
        {"04600000000009", bad},
        {"abcdefghijklmn", bad},
        {"", bad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gtin);
        const FieldChecks::Candidate got = FieldChecks::Honest(field, {}, "Код", c.gtin, false);
        EXPECT_EQ(Problem(got), c.problem);
        if (got.Field) {
            EXPECT_EQ(ValueRules::S(*got.Field, "gtin"), "04600000000008");
            EXPECT_EQ(got.Field->Find("remark"), nullptr);
        }
    }
    // Both the name and the number are wrong here; the name is reported, as in the other dialogs.
    EXPECT_EQ(Problem(FieldChecks::Honest(field, {}, " Код", "1", false)), kName);
    const FieldChecks::Candidate remark = FieldChecks::Honest(field, {}, "Код", "04600000000008", true);
    EXPECT_TRUE(remark.Field->Find("remark")->AsBool());

    // The first two rows share a GTIN and differ in the last flag, the remark mark, so the GTIN
    // alone does not identify a row. The second of the four counts is the one shown as free.
    const std::vector<HonestProduct> products = {
        {"04600000000008", "Чай", 10, 3, 7, 0, false},
        {"04600000000008", "Чай", 2, 2, 0, 0, true},
        {"04600000000015", "Название не указано", 1, 1, 0, 0, false},
    };
    using Items = std::vector<std::pair<std::string, std::string>>;
    // The remark row gets "/remark" added to its key, which keeps the two keys distinct. A product
    // whose name is only the "not given" text is listed by its GTIN instead.
    EXPECT_EQ(FieldChecks::ProductItems(products),
              (Items{{"04600000000008", "Чай · свободно 3"},
                     {"04600000000008/remark", "Чай · свободно 2"},
                     {"04600000000015", "04600000000015 · свободно 1"}}));
    // GTIN and remark mark must both match, which selects the second row here. With no GTIN chosen
    // yet the first row is taken, and an empty list has nothing to select.
    EXPECT_EQ(FieldChecks::InitialProduct(products, "04600000000008", true), 1u);
    EXPECT_EQ(FieldChecks::InitialProduct(products, "", false), 0u);
    EXPECT_EQ(FieldChecks::InitialProduct({}, "", false), std::nullopt);
}

// Gives each test its own directory with one store file and a counter that starts at 1. Store()
// builds a new object over the same file every time, so tests can look at the file through
// separate stores, as separate processes would.
class CounterStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs apart. An id can be reused, so a
        // leftover directory is removed before a new one is made.
        dir_ = std::filesystem::temp_directory_path() /
               ("field-dialogs-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        counter_ = FieldRecords::New("counter", "Номер");
        counter_.Set("start", JsonValue::Integer(1));
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    FieldCounterStore Store() const { return FieldCounterStore(dir_ / "field-counters.json"); }
    // Reads the raw file, so that a test can tell an untouched store from one written again with
    // other content. A missing file reads as an empty string.
    std::string Bytes() const {
        std::ifstream in(dir_ / "field-counters.json", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path dir_;
    JsonValue counter_;
};

TEST_F(CounterStoreTest, TheNextNumberIsWrittenOnlyWhenItChangedAndNobodyMovedIt) {
    const FieldCounterStore store = Store();
    store.Set({{ValueRules::S(counter_, "id"), 120}});
    const std::string before = Bytes();
    // Unchanged: nothing is written.
    EXPECT_EQ(FieldChecks::StoreNext(store, counter_, 120, 120), std::nullopt);
    EXPECT_EQ(Bytes(), before);
    // The file still holds the 120 that was shown, so the swap goes through, even though 9 is
    // lower. The question about going back is a separate step, not part of the store.
    EXPECT_EQ(FieldChecks::StoreNext(store, counter_, 9, 120), std::nullopt);
    EXPECT_EQ(store.Next(counter_), 9);
}

TEST_F(CounterStoreTest, ANumberAnotherProcessTookMeanwhileIsKept) {
    const FieldCounterStore store = Store();
    store.Set({{ValueRules::S(counter_, "id"), 10}});
    // Must be read before the fork: it stands for the number the user saw when the dialog opened,
    // and the child then makes it out of date.
    const int64_t shown = store.Shown(counter_);
    // A print in another process advances the counter while the dialog is open.
    const pid_t worker = ::fork();
    ASSERT_GE(worker, 0);
    // The child leaves through _exit and reports by its status. Returning from here would run the
    // rest of the test and TearDown in the child too, deleting the directory the parent still
    // needs.
    if (worker == 0) {
        const FieldCounterStore other = Store();
        const FieldCounterStore::Change change{counter_, 10, 15};
        ::_exit(other.Exchange({change}, true, std::nullopt, std::nullopt) ? 0 : 1);
    }
    int status = 0;
    // Waiting for the child fixes the order: its change from 10 to 15 is finished before the
    // parent tries to store. Without the wait the outcome would depend on timing.
    ASSERT_EQ(::waitpid(worker, &status, 0), worker);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The store now holds 15 and not the number shown, so 50 is refused with a message and the
    // other process's 15 stays.
    EXPECT_EQ(FieldChecks::StoreNext(store, counter_, 50, shown),
              "Не удалось запомнить номер: Счётчик используется другой печатью");
    EXPECT_EQ(store.Next(counter_), 15);
}

TEST_F(CounterStoreTest, ADamagedStoreIsReportedAndLeftAlone) {
    {
        // The inner block closes the stream, which flushes the cut-off JSON to disk before
        // anything reads it.
        std::ofstream out(dir_ / "field-counters.json", std::ios::binary);
        out << "{\"counters\": [";
    }
    const std::string before = Bytes();
    const std::optional<std::string> got = FieldChecks::StoreNext(Store(), counter_, 50, 1);
    ASSERT_TRUE(got);
    // rfind with position 0 is a starts-with test. The next line asks only that some reason
    // follows, so the parser's wording is not pinned here.
    EXPECT_EQ(got->rfind("Не удалось запомнить номер: ", 0), 0u) << *got;
    EXPECT_GT(got->size(), std::string("Не удалось запомнить номер: ").size());
    EXPECT_EQ(Bytes(), before);
}

// A label with a text, a barcode and the fields they show.
JsonValue Label(std::string_view variables, std::string_view text, std::string_view barcode) {
    // The text element "t" is always first and the barcode "b" second; the tests below index
    // Items() by that order. The two values are written through JsonWriter so that quotes and the
    // like are escaped, while variables goes in as raw JSON and must already be an array.
    std::string doc = R"({"daduz":{"widthMM":58,"heightMM":40},"elements":[)"
                      R"({"id":"t","kind":"text","text":)" +
                      JsonWriter::Compact(JsonValue::String(std::string(text))) +
                      R"(},{"id":"b","kind":"code128","barcodeValue":)" +
                      JsonWriter::Compact(JsonValue::String(std::string(barcode))) + "}]";
    // Empty variables leave the key out altogether, which is how a label without fields looks, and
    // not the same as an empty list.
    if (!variables.empty())
        doc += R"(,"variables":)" + std::string(variables);
    return Json(doc + "}");
}

// Tests below rely on the id "c1", on the name "Номер" inside tokens, and on the six digits that
// turn 10 into 000010.
const char* kCounter = R"({"id":"c1","name":"Номер","kind":"counter","start":1,"step":1,"digits":6})";

TEST(FieldInsertionTest, MenuOffersTheLabelsFieldsThenNewKinds) {
    using Items = std::vector<FieldInsertion::MenuItem>;
    const Items empty = {{"new:printDate", "Дата печати"},     {"new:printTime", "Время печати"},
                         {"new:bestBefore", "Годен до (дата + срок)"}, {"new:counter", "Счётчик"},
                         {"new:column", "Столбец таблицы"}};
    EXPECT_EQ(FieldInsertion::Menu(Label("", "", ""), false), empty);
    // The marking code is offered only when the second argument, for a barcode value, is true.
    Items barcode = empty;
    barcode.push_back({"new:honestSign", "Код «Честного знака»"});
    EXPECT_EQ(FieldInsertion::Menu(Label("", "", ""), true), barcode);

    const std::string vars = std::string("[") + kCounter +
                             R"(,{"id":"d1","name":"Дата","kind":"printDate","format":"dd.MM.yyyy"},)"
                             R"({"id":"g1","name":"Годен до","kind":"bestBefore","format":"dd.MM.yyyy","offsetAmount":3,"offsetUnit":"months"},)"
                             R"({"id":"h1","name":"Код","kind":"honestSign","gtin":"04600000000008"},)"
                             R"({"id":"k1","name":"Арт","kind":"column","column":"Артикул","sample":""}])";
    // The label's own fields come first, in the label's order. The print date is not offered as
    // new because the label has one, while best-before, counter and marking code may repeat and
    // change their wording to "one more". The table column keeps its plain wording even though the
    // label already has one.
    EXPECT_EQ(FieldInsertion::Menu(Label(vars, "", ""), true),
              (Items{{"use:c1", "Номер"},
                     {"use:d1", "Дата"},
                     {"use:g1", "Годен до"},
                     {"use:h1", "Код"},
                     {"use:k1", "Арт"},
                     {"new:printTime", "Время печати"},
                     {"new:bestBefore", "Ещё одно поле «Годен до»"},
                     {"new:counter", "Ещё один счётчик"},
                     {"new:column", "Столбец таблицы"},
                     {"new:honestSign", "Ещё один код «Честного знака»"}}));
    // A counter from here is named as the table says, made unique on the label.
    EXPECT_EQ(ValueRules::S(FieldInsertion::NewField(Label("", "", ""), "counter"), "name"), "Номер");
    EXPECT_EQ(ValueRules::S(FieldInsertion::NewField(Label(vars, "", ""), "counter"), "name"), "Номер 2");
}

// The caret counts UTF-16 units: "{Номер}" is 7 long, so 7 is its end, though it takes 12 bytes in
// UTF-8. The emoji fills units 1 and 2, so a caret at 2 would split it and 3 is just past it. A
// token placed at the caret gets no space, "ab" at 2 giving "ab{x}"; an appended one gets a space
// unless the value is empty or already ends in one, no-break included.
TEST(FieldInsertionTest, TokenGoesToTheCaretOrTheEndOfTheValue) {
    const struct {
        std::string text;
        std::optional<int64_t> caret;
        std::string result;
    } cases[] = {
        {"Годен до", std::nullopt, "Годен до {x}"},
        {"Годен до ", std::nullopt, "Годен до {x}"},
        {"Годен до\u00A0", std::nullopt, "Годен до\u00A0{x}"},
        {"", std::nullopt, "{x}"},
        {"№ ", 0, "{x}№ "},
        {"ab", 1, "a{x}b"},
        {"ab", 2, "ab{x}"},
        {"ab", 3, "ab {x}"},   // past the end: appended
        {"ab", -1, "ab {x}"},
        // Inside a surrogate pair or another token the caret is not taken.
        {"a\U0001F600b", 2, "a\U0001F600b {x}"},
        {"a\U0001F600b", 3, "a\U0001F600{x}b"},
        {"{Номер}", 3, "{Номер} {x}"},
        {"{Номер}", 7, "{Номер}{x}"},
        {"{Номер}", 0, "{x}{Номер}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FieldInsertion::InsertIntoText(c.text, "{x}", c.caret), c.result);
    }
}

TEST(FieldInsertionTest, InsertIsOneEditOfTheValueAndTheFields) {
    const std::string vars = std::string("[") + kCounter + "]";
    // A barcode value is kept and extended only if it holds a token of a field on this label.
    // Otherwise the new token replaces it, since a token after a fixed number would make a
    // different code. No space is put in when a barcode value grows.
    const struct {
        std::string element, text, barcode, text2, barcode2;
    } cases[] = {
        {"t", "№", "123", "№ {Дата}", "123"},
        {"b", "№", "4600000000008", "№", "{Дата}"},            // a plain number is replaced
        {"b", "№", "A{Номер}", "№", "A{Номер}{Дата}"},           // a templated value grows
        {"b", "№", "{Чужое}", "№", "{Дата}"},                   // not a field of this label
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element + " " + c.barcode);
        JsonValue tree = Label(vars, c.text, c.barcode);
        const JsonValue added = FieldRecords::New("printDate", "Дата");
        FieldInsertion::Insert(tree, c.element, "Дата", added, std::nullopt);
        // Both elements are checked in every row, so an insertion that also touched the other one
        // would fail.
        EXPECT_EQ(ValueRules::S(tree.Find("elements")->Items()[0], "text"), c.text2);
        EXPECT_EQ(ValueRules::S(tree.Find("elements")->Items()[1], "barcodeValue"), c.barcode2);
        // ASSERT rather than EXPECT, because the next line indexes the second field. The new field
        // goes to the end of the list.
        ASSERT_EQ(tree.Find("variables")->Size(), 2u);
        EXPECT_EQ(tree.Find("variables")->Items()[1], added);
    }
    // A label without fields gets its list; a deleted element is stale.
    JsonValue bare = Label("", "", "");
    FieldInsertion::Insert(bare, "t", "Номер", FieldRecords::New("counter", "Номер"), std::nullopt);
    EXPECT_EQ(ValueRules::S(bare.Find("elements")->Items()[0], "text"), "{Номер}");
    EXPECT_EQ(bare.Find("variables")->Size(), 1u);
    JsonValue stale = Label("", "", "");
    try {
        // No field is passed here, only the name of one to use. The missing element must raise the
        // error by itself, not leave the label silently unchanged.
        FieldInsertion::Insert(stale, "gone", "Номер", std::nullopt, std::nullopt);
        FAIL() << "no error";
    } catch (const PraloError& e) {
        EXPECT_EQ(e.Code(), "STALE_TEXT");
    }
}

TEST(FieldInsertionTest, CaretIsTakenOnlyWhileTheDocumentIsAsCommitted) {
    // The members are the document, its generation, its change count, the element and the caret
    // position.
    const FieldInsertion::Caret kept{"doc", 3, 17, "t", 2};
    const struct {
        const char* what;
        std::string doc;
        int64_t generation, changes;
        std::string element;
        std::optional<int64_t> caret;
    } cases[] = {
        {"as committed", "doc", 3, 17, "t", 2},
        {"edited or undone since", "doc", 3, 18, "t", std::nullopt},
        {"undone to before", "doc", 3, 16, "t", std::nullopt},
        {"another document", "other", 3, 17, "t", std::nullopt},
        {"reloaded", "doc", 4, 17, "t", std::nullopt},
        {"another element", "doc", 3, 17, "b", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FieldInsertion::CaretFor(kept, c.doc, c.generation, c.changes, c.element), c.caret);
    }
    EXPECT_EQ(FieldInsertion::CaretFor(std::nullopt, "doc", 3, 17, "t"), std::nullopt);
    // After an undo the text is shorter and the kept place falls inside "{Номер}": with
    // the change count the token is appended and every other token stays whole.
    JsonValue tree = Label(std::string("[") + kCounter + "]", "{Номер}", "");
    // The kept position 2 lies inside "{Номер}", but the change count is 19 and not 17, so no
    // caret comes back and the token is appended after a space.
    const std::optional<int64_t> caret = FieldInsertion::CaretFor(kept, "doc", 3, 19, "t");
    FieldInsertion::Insert(tree, "t", "Дата", FieldRecords::New("printDate", "Дата"), caret);
    EXPECT_EQ(ValueRules::S(tree.Find("elements")->Items()[0], "text"), "{Номер} {Дата}");
}

TEST(FieldInsertionTest, RenameReachesEverySlotAndDeleteLeavesTheRestInPlace) {
    const std::string vars = std::string("[") + kCounter +
                             R"(,{"id":"d1","name":"Дата","kind":"printDate","format":"dd.MM.yyyy"}])";
    JsonValue tree = Label(vars, "№ {Номер} от {Дата} {Номер}", "{Номер}");
    // This is a copy, so the tree keeps the old name until Apply. Tokens hold names and not ids,
    // and Apply gets only the id and the new record, so the old name has to be found in the tree.
    JsonValue renamed = *FieldInsertion::FindField(tree, "c1");
    renamed.Set("name", JsonValue::String("Партия"));
    EXPECT_TRUE(FieldInsertion::Changes(*FieldInsertion::FindField(tree, "c1"), renamed));
    FieldInsertion::Apply(tree, "c1", renamed);
    EXPECT_EQ(ValueRules::S(tree.Find("elements")->Items()[0], "text"), "№ {Партия} от {Дата} {Партия}");
    EXPECT_EQ(ValueRules::S(tree.Find("elements")->Items()[1], "barcodeValue"), "{Партия}");
    EXPECT_EQ(ValueRules::S(tree.Find("variables")->Items()[0], "name"), "Партия");
    EXPECT_FALSE(FieldInsertion::Changes(renamed, renamed));

    // A deletion comes in the place of a field record, as an object with only this flag.
    const JsonValue del = Json(R"({"delete":true})");
    FieldInsertion::Apply(tree, "c1", del);
    // Only the tokens go; the spaces around them stay. That leaves two spaces after the number
    // sign here and, once the date is deleted too, two at the end.
    EXPECT_EQ(ValueRules::S(tree.Find("elements")->Items()[0], "text"), "№  от {Дата} ");
    EXPECT_EQ(ValueRules::S(tree.Find("elements")->Items()[1], "barcodeValue"), "");
    FieldInsertion::Apply(tree, "d1", del);
    EXPECT_EQ(ValueRules::S(tree.Find("elements")->Items()[0], "text"), "№  от  ");
    // Deleting the last field removes the key itself, so the label is again like one that never
    // had fields.
    EXPECT_EQ(tree.Find("variables"), nullptr);
}

TEST(FieldInsertionTest, BoundFieldsOfAValue) {
    const std::string vars = std::string("[") + kCounter +
                             R"(,{"id":"d1","name":"Дата","kind":"printDate","format":"dd.MM.yyyy"}])";
    // The ids come in the label's order, not the text's: "{Дата} {Номер}" gives c1, then d1. The
    // flag is true only when one token is the whole value. An unknown name or a deleted element
    // gives an empty answer, where Insert would throw for the element.
    const struct {
        std::string text, barcode, element;
        std::vector<std::string> fields;
        bool only;
    } cases[] = {
        {"№ {Номер}", "", "t", {"c1"}, false},
        {"{Дата} {Номер}", "", "t", {"c1", "d1"}, false},
        {"", "{Номер}", "b", {"c1"}, true},
        {"{Чужое}", "", "t", {}, false},
        {"x", "", "gone", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + c.barcode);
        const FieldInsertion::Bound got = FieldInsertion::BoundFields(Label(vars, c.text, c.barcode), c.element);
        EXPECT_EQ(got.Fields, c.fields);
        EXPECT_EQ(got.OnlyToken, c.only);
    }
}

TEST(FieldInsertionTest, KindSwitchesAreReadOnlyForKnownKinds) {
    // An answer that is absent, names an unknown kind, holds a number instead of a string, or is
    // an ordinary field record reads as no switch, so the caller can pass on whatever the dialog
    // returned.
    EXPECT_EQ(FieldInsertion::SwitchKind(Json(R"({"switchKind":"bestBefore"})")), "bestBefore");
    EXPECT_EQ(FieldInsertion::SwitchKind(Json(R"({"switchKind":"date"})")), std::nullopt);
    EXPECT_EQ(FieldInsertion::SwitchKind(Json(R"({"switchKind":1})")), std::nullopt);
    EXPECT_EQ(FieldInsertion::SwitchKind(std::nullopt), std::nullopt);
    EXPECT_EQ(FieldInsertion::SwitchKind(FieldRecords::New("counter", "x")), std::nullopt);
}

TEST(FieldSummariesTest, SummariesAndWords) {
    // A fixed moment keeps the expected dates stable: 14 March plus 3 months is 14 June, plus 5
    // months 14 August.
    const PrintMoment moment = PrintMoment::Of(2026, 3, 14, 18, 40);
    FieldSummaries::Sources sources;
    sources.Next = [](const JsonValue&) { return int64_t(10); };
    // The first product has only the "not given" text for a name, so its summary falls back to the
    // GTIN; the second is shown by name. A GTIN absent from this list is reported as having no
    // codes.
    sources.Products = [] {
        return std::vector<HonestProduct>{{"04600000000008", "Название не указано", 5, 3, 2, 0, false},
                                          {"04600000000015", "Чай", 5, 4, 1, 0, false}};
    };
    const struct {
        std::string field;
        std::string summary;
    } cases[] = {
        {kCounter, "следующий 000010"},
        {R"({"id":"k","name":"А","kind":"column","column":"Артикул","sample":""})", "столбец «Артикул»"},
        {R"({"id":"g","name":"Г","kind":"bestBefore","format":"dd.MM.yyyy","offsetAmount":3,"offsetUnit":"months"})",
         "+3 месяца · 14.06.2026"},
        {R"({"id":"g","name":"Г","kind":"bestBefore","format":"dd.MM.yyyy","offsetAmount":5,"offsetUnit":"months"})",
         "+5 месяцев · 14.08.2026"},
        {R"({"id":"d","name":"Д","kind":"printDate","format":"dd.MM.yyyy"})", "14.03.2026"},
        {R"({"id":"h","name":"Х","kind":"honestSign","gtin":"04600000000008"})", "товар 04600000000008 · свободно 3"},
        {R"({"id":"h","name":"Х","kind":"honestSign","gtin":"04600000000015"})", "«Чай» · свободно 4"},
        {R"({"id":"h","name":"Х","kind":"honestSign","gtin":"04600000000022"})", "товар 04600000000022 · кодов нет"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(FieldSummaries::Summary(Json(c.field), moment, sources), c.summary);
    }
    // Russian plural forms follow the last digit, so 22 takes the form for 2. The numbers from 11
    // to 14 are the exception: 11 years takes "лет" although it ends in 1.
    EXPECT_EQ(FieldSummaries::UnitWord("days", 1), "день");
    EXPECT_EQ(FieldSummaries::UnitWord("days", 22), "дня");
    EXPECT_EQ(FieldSummaries::UnitWord("years", 11), "лет");
    // The pair is the unit's word and its length in millimetres. An unknown unit such as "px"
    // falls back to millimetres with a factor of 1.
    EXPECT_EQ(FieldSummaries::RecentUnits("in"), (std::pair<std::string, double>{"дюйм", 25.4}));
    EXPECT_EQ(FieldSummaries::RecentUnits("cm"), (std::pair<std::string, double>{"см", 10}));
    EXPECT_EQ(FieldSummaries::RecentUnits("px"), (std::pair<std::string, double>{"мм", 1}));
}

TEST(FieldSummariesTest, SampleMomentStaysUntilTheDocumentChanges) {
    int calls = 0;
    // Each reading of the clock gives a later minute, so a repeated reading shows up both in the
    // count and in the moment returned.
    FieldSampleNow now([&] { return PrintMoment::Of(2026, 1, 1, 10, ++calls); });
    const PrintMoment first = now.At("doc", 1, 5);
    EXPECT_EQ(now.At("doc", 1, 5), first);
    EXPECT_EQ(calls, 1);
    EXPECT_NE(now.At("doc", 1, 6), first);
    EXPECT_EQ(calls, 2);
    // These two calls change one part of the key each, first the generation and then the document,
    // and each must cause a new reading: 2 + 2 = 4.
    now.At("doc", 2, 6);
    now.At("other", 2, 6);
    EXPECT_EQ(calls, 4);
}

}  // namespace
}  // namespace daduz
