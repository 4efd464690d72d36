/*
 * Exercises the settings of a label's variables over small JSON labels: the rows shown, how typed
 * numbers are read, limited or refused, and how variables are added, stored and deleted. A typed
 * value goes through Take, then Refusal, then With, which returns a changed record, and Store,
 * which puts that record into the label or throws and leaves the label as it was. The tests at the
 * end work on a real counter file in a temporary directory, because a counter's next number is
 * shared between processes.
 */
#include "datapanel/VariableSettings.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "codes/FieldCounterStore.h"
#include "core/base/Errors.h"
#include "core/document/DocumentFields.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"
#include "datapanel/CodeDrop.h"

namespace daduz {
namespace {

// Both arguments are JSON array texts. Without variables the key is left out altogether, which is
// also the form a label takes once its last variable is deleted.
JsonValue Label(const std::string& elements, const std::string& variables = "") {
    std::string doc = R"({"id":"L1","daduz":{"widthMM":58,"heightMM":40},"elements":)" + elements;
    if (!variables.empty())
        doc += R"(,"variables":)" + variables;
    return StrictJson::ParseComposition(doc + "}");
}

std::string Compact(const JsonValue& v) { return JsonWriter::Compact(v); }

// Keeps the order of the document's list, so the tests can see a record move as well as appear or
// vanish.
std::string Names(const JsonValue& document) {
    std::string out;
    for (const JsonValue* v : DocumentFields::List(document))
        out += (out.empty() ? "" : ",") + ValueRules::S(*v, "name");
    return out;
}

std::string Many(int count) {
    std::string many = "[";
    // The number is padded to twelve digits to complete the id: 7 ends in 000000000007 and 63 in
    // 000000000063. Every id and name is therefore different. All the variables are print dates,
    // so the other kinds remain placeholders.
    for (int i = 0; i < count; ++i)
        many += std::string(i ? "," : "") + R"({"id":"00000000-0000-4000-8000-)" +
                std::string(12 - std::to_string(i).size(), '0') + std::to_string(i) + R"(","name":"П)" +
                std::to_string(i) + R"(","kind":"printDate","format":"dd.MM.yyyy"})";
    return many + "]";
}

const char* kLimit = "На этикетке уже 64 поля. Удалите ненужное поле, чтобы добавить новое.";

TEST(VariableSettingsTest, TitlesAndTheMarkPen) {
    // A format without a title of its own is shown as it is, like dd/MM in the last pair.
    const std::pair<const char*, const char*> titles[] = {
        {"dd.MM.yyyy", "ДД.ММ.ГГГГ"},    {"dd.MM.yy", "ДД.ММ.ГГ"},   {"yyyy-MM-dd", "ГГГГ-ММ-ДД"},
        {"d MMMM yyyy", "Д месяц ГГГГ"}, {"MM.yyyy", "ММ.ГГГГ"},      {"yyMMdd", "ГГММДД (для GS1)"},
        {"HH:mm", "ЧЧ:ММ"},              {"HH:mm:ss", "ЧЧ:ММ:СС"},    {"dd/MM", "dd/MM"},
    };
    for (const auto& [format, title] : titles)
        EXPECT_EQ(VariableSettings::FormatTitle(format), title) << format;
    // The pen is the size divided by 11, about 1.27 for 14. For 10 that would give 0.91, and the
    // result is held at 1.2 instead.
    EXPECT_NEAR(VariableSettings::VarMarkPen(14), 14.0 / 11, 1e-12);
    EXPECT_NEAR(VariableSettings::VarMarkPen(14), 1.27, 0.005);
    EXPECT_EQ(VariableSettings::VarMarkPen(10), 1.2);
}

// Rows follow a fixed order of kinds and not the document: the counter comes first in the JSON but
// last here. The column variable k1 gets no row. A placeholder's id is "new:" and its kind, and
// Uses counts the tokens in the elements, here the one in the text.
TEST(VariableSettingsTest, RowsListEveryBlockKindWithAPlaceholderForTheMissingOnes) {
    const JsonValue label = Label(R"([{"id":"t","kind":"text","text":"№ {Счётчик}"}])",
                                  R"([{"id":"c1","name":"Счётчик","kind":"counter","start":1,"step":1,"digits":4},
                                      {"id":"d1","name":"Изготовлено","kind":"printDate","format":"dd.MM.yyyy"},
                                      {"id":"k1","name":"Цена","kind":"column","column":"Цена","sample":""}])");
    const std::vector<VariableSettings::Row> rows = VariableSettings::Rows(label);
    // The loop below indexes want by row, so a fifth row would read past its end if this check did
    // not stop the test.
    ASSERT_EQ(rows.size(), 4u);
    const std::tuple<const char*, const char*, bool, int64_t> want[] = {
        {"d1", "Изготовлено", false, 0},
        {"new:printTime", "Время печати", true, 0},
        {"new:bestBefore", "Годен до", true, 0},
        {"c1", "Счётчик", false, 1},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Id, std::get<0>(want[i]));
        EXPECT_EQ(rows[i].Name, std::get<1>(want[i]));
        EXPECT_EQ(rows[i].Placeholder, std::get<2>(want[i]));
        EXPECT_EQ(rows[i].Uses, std::get<3>(want[i]));
    }
    // A placeholder already carries a full record with default settings, which the first change
    // then stores.
    EXPECT_EQ(ValueRules::S(rows[2].Record, "offsetUnit"), "months");
    EXPECT_EQ(VariableSettings::ControlId(rows[3].Id, ".digits"), "editor.left.data.var.c1.digits");
}

TEST(VariableSettingsTest, TypedNumbersReadByTheRussianRulesOnly) {
    // No value means that there is nothing to do, either because the text is not a whole number or
    // because it equals the number shown. So "-0" gives 0 over a shown 1 and nothing over a shown
    // 0. No-break spaces are trimmed at the ends, but a space inside spoils the number. The last
    // literal is split in two because a hex escape would otherwise swallow the digits 12.
    const std::tuple<const char*, int64_t, std::optional<int64_t>> cases[] = {
        {"13", 4, 13},          {"  -5 ", 4, -5},        {"+7", 4, 7},
        {"4", 4, std::nullopt},  // the number shown: nothing to do
        {"1e3", 4, std::nullopt}, {"１２", 4, std::nullopt},  // only ASCII digits
        // Past 32 bits a counter number still reads, so that a number too big is refused
        // with its limit instead of being dropped without a word; past 64 bits it saturates.
        {"99999999999", 4, 99999999999LL}, {"2147483647", 4, 2147483647},
        {"-2147483648", 4, -2147483648LL}, {"2147483648", 4, 2147483648LL},
        {"999999999999", 4, 999999999999LL}, {"1000000000000", 4, 1000000000000LL},
        {"99999999999999999999999999999", 4, std::numeric_limits<int64_t>::max()},
        {"-99999999999999999999999999999", 4, -std::numeric_limits<int64_t>::max()},
        {"-0", 1, 0},           {"-0", 0, std::nullopt}, {"", 4, std::nullopt},
        {" ", 4, std::nullopt},  {"-", 4, std::nullopt},  {"1 000", 4, std::nullopt},
        {"1,0", 4, std::nullopt}, {"\xC2\xA0" "12\xC2\xA0", 4, 12},
    };
    for (const auto& [text, shown, want] : cases)
        EXPECT_EQ(VariableSettings::Take(text, shown), want) << text;
}

TEST(VariableSettingsTest, EachSettingKeepsItsLimits) {
    const JsonValue counter = StrictJson::ParseComposition(
        R"({"id":"c1","name":"Счётчик","kind":"counter","start":1,"step":1,"digits":4})");
    const JsonValue best = StrictJson::ParseComposition(
        R"({"id":"b1","name":"Годен до","kind":"bestBefore","format":"dd.MM.yyyy","offsetAmount":12,"offsetUnit":"days"})");
    // With pulls a number to the nearest limit instead of failing: 13 digits become 12, a step of
    // 0 or -3 becomes 1, and 5000 days become 3650. The suffix names the control and the key names
    // the stored field, which differ for the amount.
    const std::tuple<const JsonValue*, const char*, int64_t, const char*, int64_t> cases[] = {
        {&counter, ".digits", -5, "digits", 0},    {&counter, ".digits", 13, "digits", 12},
        {&counter, ".digits", 7, "digits", 7},     {&counter, ".step", 0, "step", 1},
        {&counter, ".step", -3, "step", 1},        {&counter, ".step", 5, "step", 5},
        {&counter, ".start", -4, "start", 0},      {&best, ".amount", 5000, "offsetAmount", 3650},
        {&best, ".amount", -1, "offsetAmount", 0},
    };
    for (const auto& [record, suffix, typed, key, stored] : cases) {
        // With leaves the record it is given alone and returns a changed one, so every case starts
        // from the same settings.
        const JsonValue changed = VariableSettings::With(*record, suffix, JsonValue::Integer(typed));
        EXPECT_EQ(static_cast<int64_t>(ValueRules::N(changed, key)), stored) << suffix << " " << typed;
    }
    const JsonValue unit = VariableSettings::With(best, ".unit", JsonValue::String("years"));
    EXPECT_EQ(ValueRules::S(unit, "offsetUnit"), "years");
}

// The limits the field dialogs and the label file hold: a number past them is refused in
// the dialogs' words before anything is stored; numbers below the low ends, and a shelf
// life past the panel's own cap, are lowered or raised by With.
TEST(VariableSettingsTest, NumbersPastTheFilesLimitsAreRefusedInPlainWords) {
    // The thousands are joined by no-break spaces, so the expected texts need them too.
    const std::string start = "Начальный номер: целое число от 0 до 999\u00A0999\u00A0999\u00A0999.";
    const std::string step = "Шаг: целое число от 1 до 1\u00A0000\u00A0000.";
    const JsonValue counter = JsonReader::Parse(R"({"kind":"counter","start":1,"step":1,"digits":4})");
    // The unit decides the highest amount, so the same 5000000 passes for days, where With lowers
    // it to 3650, and is refused for years, where the limit is 100.
    const auto shelf = [](const char* unit) {
        return JsonReader::Parse(std::string(R"({"kind":"bestBefore","offsetAmount":1,"offsetUnit":")") + unit + "\"}");
    };
    const JsonValue days = shelf("days"), months = shelf("months"), years = shelf("years");
    // Each upper limit is tried on both sides, such as 1000000 and 1000001 for the step. Numbers
    // that With will correct are not refused: a start of -5 becomes 0, and 5000000 digits become
    // 12.
    const std::tuple<const JsonValue*, const char*, int64_t, std::string> cases[] = {
        {&counter, ".start", 999999999999LL, ""},
        {&counter, ".start", 1000000000000LL, start},
        {&counter, ".start", 2147483648LL, ""},
        {&counter, ".start", std::numeric_limits<int64_t>::max(), start},
        {&counter, ".start", -5, ""},
        {&counter, ".step", 1000000, ""},
        {&counter, ".step", 1000001, step},
        {&counter, ".step", 5000000, step},
        {&counter, ".step", 0, ""},
        {&counter, ".digits", 5000000, ""},
        {&days, ".amount", 5000000, ""},  // lowered to the panel's 3650
        {&months, ".amount", 1200, ""},
        {&months, ".amount", 1201, "Срок: целое число от 0 до 1200."},
        {&years, ".amount", 100, ""},
        {&years, ".amount", 5000000, "Срок: целое число от 0 до 100."},
    };
    // No refusal is turned into an empty text, so one comparison serves both outcomes.
    for (const auto& [record, suffix, typed, want] : cases)
        EXPECT_EQ(VariableSettings::Refusal(*record, suffix, typed).value_or(""), want) << suffix << " " << typed;

    // A number the file takes is stored as typed, past 32 bits too.
    JsonValue label = Label("[]", R"([{"id":"11111111-2222-4333-8444-555555555501","name":"Счётчик","kind":"counter","start":1,"step":1,"digits":4}])");
    // A copy and not a reference, because Store rewrites the list that this record comes from.
    const JsonValue stored = label.Find("variables")->Items()[0];
    const JsonValue big = VariableSettings::With(stored, ".start", JsonValue::Integer(999999999999LL));
    EXPECT_EQ(big.Find("start")->ToInt64(), 999999999999LL);
    EXPECT_NO_THROW(VariableSettings::Store(label, big));
    EXPECT_NO_THROW(VariableSettings::Store(label, VariableSettings::With(stored, ".step", JsonValue::Integer(1000000))));
}

TEST(VariableSettingsTest, AStoredChangeMovesTheRecordToTheEndAsOneEdit) {
    const std::string variables =
        R"([{"id":"11111111-2222-4333-8444-555555555501","name":"Счётчик","kind":"counter","start":1,"step":1,"digits":4},
            {"id":"11111111-2222-4333-8444-555555555502","name":"Дата печати","kind":"printDate","format":"dd.MM.yyyy"}])";
    JsonValue label = Label("[]", variables);
    const JsonValue counter = label.Find("variables")->Items()[0];
    // Store returns true only when it makes a new variable. This one exists, so the result is
    // false, and the changed record goes to the end of the list.
    EXPECT_FALSE(VariableSettings::Store(label, VariableSettings::With(counter, ".step", JsonValue::Integer(3))));
    EXPECT_EQ(Names(label), "Дата печати,Счётчик");
    EXPECT_EQ(static_cast<int64_t>(ValueRules::N(label.Find("variables")->Items()[1], "step")), 3);

    // A placeholder's first change makes the variable, settings and all.
    const JsonValue fresh = VariableSettings::Rows(label)[1].Record;
    // The row is picked by position: print date comes first and print time second. This check
    // stops the test if that order changes.
    ASSERT_EQ(ValueRules::S(fresh, "kind"), "printTime");
    EXPECT_TRUE(VariableSettings::Store(label, VariableSettings::With(fresh, ".format", JsonValue::String("HH:mm:ss"))));
    EXPECT_EQ(Names(label), "Дата печати,Счётчик,Время печати");
    EXPECT_EQ(ValueRules::S(label.Find("variables")->Items()[2], "format"), "HH:mm:ss");

    // The document rules refuse 1,201 months: the old amount stays.
    JsonValue months = Label("[]", R"([{"id":"11111111-2222-4333-8444-555555555503","name":"Годен до","kind":"bestBefore","format":"dd.MM.yyyy","offsetAmount":12,"offsetUnit":"months"}])");
    // The whole label is kept as text, so the comparison after the failed Store would show a
    // change anywhere in it.
    const std::string before = Compact(months);
    // 1201 is below the 3650 that With allows, so it is the check in Store that stops it.
    const JsonValue best = months.Find("variables")->Items()[0];
    EXPECT_ANY_THROW(VariableSettings::Store(months, VariableSettings::With(best, ".amount", JsonValue::Integer(1201))));
    EXPECT_EQ(Compact(months), before);
    EXPECT_NO_THROW(VariableSettings::Store(months, VariableSettings::With(best, ".amount", JsonValue::Integer(1200))));

    // A 65th variable is refused with the limit text, an existing one still changes.
    JsonValue full = Label("[]", Many(64));
    const std::string fullBefore = Compact(full);
    // The message matters as well as the type, so the exception is caught by hand. An exception of
    // another type leaves the test and fails it.
    try {
        // The last row is a placeholder, since all 64 variables are print dates. Storing it would
        // make the 65th.
        VariableSettings::Store(full, VariableSettings::Rows(full).back().Record);
        ADD_FAILURE() << "a 65th variable was made";
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), kLimit);
    }
    EXPECT_EQ(Compact(full), fullBefore);
    const JsonValue first = full.Find("variables")->Items()[0];
    // Changing a variable keeps the count at 64, so a full label can still be edited.
    EXPECT_NO_THROW(VariableSettings::Store(full, VariableSettings::With(first, ".format", JsonValue::String("yyMMdd"))));
}

TEST(VariableSettingsTest, AddedVariablesTakeTheFirstFreeName) {
    // The plain name is tried first, then 2, 3 and so on, and gaps are filled: with the plain name
    // and 3 taken, the new one gets 2.
    const std::pair<const char*, const char*> cases[] = {
        {R"([{"id":"1","name":"Счётчик","kind":"counter"},{"id":"2","name":"Счётчик 2","kind":"counter"}])", "Счётчик 3"},
        {R"([{"id":"2","name":"Счётчик 2","kind":"counter"}])", "Счётчик"},
        {R"([{"id":"1","name":"Счётчик","kind":"counter"},{"id":"3","name":"Счётчик 3","kind":"counter"}])", "Счётчик 2"},
    };
    for (const auto& [variables, name] : cases) {
        JsonValue label = Label("[]", variables);
        const std::string id = VariableSettings::Add(label, "counter");
        // The new record is appended, and Add returns its id so that the caller can find it. This
        // reference holds only while the label's list is not changed.
        const JsonValue& made = label.Find("variables")->Items().back();
        EXPECT_EQ(ValueRules::S(made, "name"), name);
        EXPECT_EQ(ValueRules::S(made, "id"), id);
        EXPECT_EQ(static_cast<int64_t>(ValueRules::N(made, "digits")), 4);
    }
    JsonValue full = Label("[]", Many(64));
    EXPECT_THROW(VariableSettings::Add(full, "counter"), InvalidDataError);
    // The refused Add has left no half-made record behind.
    EXPECT_EQ(full.Find("variables")->Size(), 64u);
}

TEST(VariableSettingsTest, DeletingTakesTheTokenOutAndClosesOnlyTheGapItLeft) {
    // The spaces on both sides of a removed token shrink to one, or to none at the start or end of
    // the text. Nothing is added where there was no space, so "A{x}B" gives "AB". Spaces away from
    // the token stay, and a text without the token is returned unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"A  {x}  B", "A B"},
        {"Годен до: {x}", "Годен до:"},
        {"{x}", ""},
        {"A {x} B", "A B"},
        {"A{x}B", "AB"},
        {"{x} {x}", ""},
        // The user's own double spaces stay byte for byte.
        {"Цена: 100  руб.\nГоден до {x}", "Цена: 100  руб.\nГоден до"},
        {"a  b {x}  c  d", "a  b c  d"},
        {"нет поля  здесь", "нет поля  здесь"},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(VariableSettings::TextWithout(text, "{x}"), want) << text;

    // The elements cover the different outcomes of a deletion. t1 loses one token of three, t2
    // would be left with no text and is removed, t3 has no token and keeps its double space, and
    // the barcode must not lose its content, so it gets the last value instead.
    JsonValue label = Label(
        R"([{"id":"t1","kind":"text","text":"Изготовлено {Дата} в {Время}\nГоден до {Годен до}"},
            {"id":"t2","kind":"text","text":"{Годен до}"},
            {"id":"t3","kind":"text","text":"Цена:  100"},
            {"id":"b1","kind":"code128","barcodeValue":"{Годен до}"}])",
        R"([{"id":"b","name":"Годен до","kind":"bestBefore","format":"dd.MM.yyyy","offsetAmount":12,"offsetUnit":"months"},
            {"id":"d","name":"Дата","kind":"printDate","format":"dd.MM.yyyy"},
            {"id":"tm","name":"Время","kind":"printTime","format":"HH:mm"}])");
    // An unknown id is reported with false and not with an exception.
    EXPECT_FALSE(VariableSettings::Delete(label, "gone", "x"));
    ASSERT_TRUE(VariableSettings::Delete(label, "b", "28.12.2027"));
    const JsonValue expected = Label(
        R"([{"id":"t1","kind":"text","text":"Изготовлено {Дата} в {Время}\nГоден до"},)"
        R"({"id":"t3","kind":"text","text":"Цена:  100"},)"
        R"({"id":"b1","kind":"code128","barcodeValue":"28.12.2027"}])");
    // Comparing the compact text checks the order of the elements and each space in them at once.
    EXPECT_EQ(Compact(*label.Find("elements")), Compact(*expected.Find("elements")));
    EXPECT_EQ(Names(label), "Дата,Время");
    VariableSettings::Delete(label, "d", "");
    VariableSettings::Delete(label, "tm", "");
    // Deleting the last variable removes the key itself, so the label holds no empty array.
    EXPECT_EQ(label.Find("variables"), nullptr);

    // A counter that is a barcode's whole value leaves its number behind.
    JsonValue counted = Label(R"([{"id":"b1","kind":"code128","barcodeValue":"{Номер}"}])",
                              R"([{"id":"c","name":"Номер","kind":"counter","start":1,"step":1,"digits":4}])");
    VariableSettings::Delete(counted, "c", "0042");
    // The value goes in as text, so its leading zeros survive.
    EXPECT_EQ(ValueRules::S(counted.Find("elements")->Items()[0], "barcodeValue"), "0042");
    EXPECT_EQ(VariableSettings::DeletedMessage("Номер"), "Переменная «Номер» удалена. Отменить — Ctrl+Z.");
}

// Gives each test its own directory, named by process and test, so that parallel runs do not share
// a counter file. Store builds a new object over the same path on each call, so what one object
// writes reaches another only through the file.
class StartNumberTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("variable-settings-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that crashed may have left a directory under the same name, and its old numbers
        // would spoil the test.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        counter_ = StrictJson::ParseComposition(
            R"({"id":"0b6ec2f4-6d8e-4c4e-9b43-2f0d6c1e5a11","name":"Номер","kind":"counter","start":1,"step":1,"digits":4})");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    FieldCounterStore Store() const { return FieldCounterStore(dir_ / "field-counters.json"); }
    std::filesystem::path dir_;
    JsonValue counter_;
};

TEST_F(StartNumberTest, TheNumberGoesBackOnlyWhenNobodyTookNumbersWhileAsked) {
    const FieldCounterStore store = Store();
    store.Set({{ValueRules::S(counter_, "id"), 100}});
    // Asked at 100; no one printed meanwhile: 50 is stored.
    EXPECT_EQ(VariableSettings::StoreStart(store, counter_, 50, store.Shown(counter_)), std::nullopt);
    EXPECT_EQ(store.Next(counter_), 50);

    // Asked at 50; another process prints 50–149 while the question is open.
    const int64_t seen = store.Shown(counter_);
    // A second process is used so that the store object held here learns of the change only
    // through the file. The number seen was read before the fork and stays at 50, like the number
    // in a question still open on the screen.
    const pid_t worker = ::fork();
    ASSERT_GE(worker, 0);
    // The child leaves through _exit. If it returned, it would go on running the test and then
    // TearDown, which deletes the directory that the parent is still using.
    if (worker == 0) {
        const FieldCounterStore other = Store();
        // Expects 50 and sets 150, which takes the numbers 50 to 149. The exit code tells the
        // parent whether the exchange went through.
        const FieldCounterStore::Change change{counter_, 50, 150};
        ::_exit(other.Exchange({change}, true, std::nullopt, std::nullopt) ? 0 : 1);
    }
    int status = 0;
    // Waiting makes sure that the child's change is in the file before StoreStart compares.
    // Without it the result would depend on which process was faster.
    ASSERT_EQ(::waitpid(worker, &status, 0), worker);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The store now holds 150 and not the 50 that was seen, so 20 is refused. Accepting it would
    // print 50 to 149 a second time.
    EXPECT_EQ(VariableSettings::StoreStart(store, counter_, 20, seen),
              "Не удалось запомнить номер: Счётчик используется другой печатью");
    // The refusal changed nothing: the other process's number stands.
    EXPECT_EQ(store.Next(counter_), 150);

    // A counter the store has never seen compares against its start.
    JsonValue unseen = counter_;
    // With a new id the store has no number for this counter, so its start of 7 counts as the
    // current one. The 7 passed as seen matches it, and 3 is accepted.
    unseen.Set("id", JsonValue::String("5a4f0f7e-1111-4c4e-9b43-2f0d6c1e5a11"));
    unseen.Set("start", JsonValue::Integer(7));
    EXPECT_EQ(VariableSettings::StoreStart(store, unseen, 3, 7), std::nullopt);
    EXPECT_EQ(store.Next(unseen), 3);
}

TEST_F(StartNumberTest, ACounterShowsTheStoresNumberOnlyWhenTheLabelHasIt) {
    const FieldCounterStore store = Store();
    store.Set({{ValueRules::S(counter_, "id"), 42}});
    // Both labels are asked about the same counter, for which the store holds 42. Only the label
    // that contains it shows 42, padded to four digits. For the other one the number comes from
    // the record's own start, 1.
    const JsonValue with = Label("[]", "[" + Compact(counter_) + "]");
    const JsonValue without = Label("[]");
    // A fixed moment keeps the expected date independent of the clock.
    const PrintMoment moment = PrintMoment::Of(2026, 12, 28, 10, 30, 0, 180);
    EXPECT_EQ(VariableSettings::Value(with, counter_, store, moment), "0042");
    EXPECT_EQ(VariableSettings::Value(without, counter_, store, moment), "0001");
    const JsonValue date = StrictJson::ParseComposition(
        R"({"id":"d","name":"Дата","kind":"printDate","format":"dd.MM.yyyy"})");
    EXPECT_EQ(VariableSettings::Value(without, date, store, moment), "28.12.2026");
    // A format that cannot be used gives a dash in the row, so one bad record does not stop the
    // panel from showing the rest.
    const JsonValue bad = StrictJson::ParseComposition(
        R"({"id":"d","name":"Дата","kind":"printDate","format":"QQ"})");
    EXPECT_EQ(VariableSettings::Value(without, bad, store, moment), "—");
}

}  // namespace
}  // namespace daduz
