// The automatic print of a data file: its checks in their order over a label and a table,
// the result file cut to its cap, and whole prints over a private scheduler, read back
// label by label, bound to their job id so that a second call prints nothing.
#include "print/PrintTestSupport.h"

#include "output/AutoPrintFile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/json/JsonReader.h"
#include "output/ExportFixture.h"
#include "print/ManualPrintTimer.h"
#include "print/PrivateCupsd.h"
#include "print/automation/AutoPrintFiles.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "print/sheets/PrintAdapters.h"

namespace daduz::testing {
namespace {

// A refusal reads as "code text", a plan as "plan total [counts] queue", with "-" when no printer
// matched. A plan can carry a refusal of its own, added after " / ": printer trouble does not stop
// the check, it travels with the finished counts.
std::string Outcome(const std::variant<AutoPrintResult, AutoPrintFile::Plan>& checked) {
    if (const auto* r = std::get_if<AutoPrintResult>(&checked)) {
        return std::to_string(r->Code()) + " " + r->Message().value_or("");
    }
    const auto& plan = std::get<AutoPrintFile::Plan>(checked);
    std::string out = "plan " + std::to_string(plan.Total) + " [";
    for (const int32_t c : plan.Counts) out += std::to_string(c) + ",";
    out += "] " + (plan.Target ? plan.Target->Queue() : std::string("-"));
    // The message is dereferenced without a fallback, so a refusal inside a plan has to carry a
    // text.
    if (plan.Refusal) out += " / " + std::to_string(plan.Refusal->Code()) + " " + *plan.Refusal->Message();
    return out;
}

// The direct flag is what separates a label printer from a sheet printer in these checks: the
// Office target, with false, is found but refused as not set up for labels.
PrintTarget Target(const std::string& queue, const std::string& name, bool direct) {
    PrintTarget target;
    target.Printer.Queue = queue;
    target.Printer.DisplayName = name;
    target.Direct = direct;
    return target;
}

class AutoPrintFileTest : public ExportTest {
  protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = temp_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The label printer's queue and display name differ, so a test can tell which of the two
    // matched. Outcome prints the queue, so asking for «Этикетки» must still show Label.
    const std::vector<PrintTarget> targets_{Target("Office", "Office", false),
                                            Target("Label", "Этикетки", true)};
};

TEST_F(AutoPrintFileTest, ChecksComeInTheirOrderWithTheirCodesAndTexts) {
    // This label needs the columns «Артикул» and «Наименование». A quantity column is optional:
    // without one each row counts once, times the copies.
    const JsonValue label = Fixture("labels/table-article.qx");
    const TableData::Texts both{"Артикул", "Наименование", "Количество"};
    using Rows = std::vector<TableData::Row>;
    // A row's count is its quantity times the copies: " 2 ", "0" and "1" with 2 copies give 4, 0
    // and 2, so 6 in total. Outer spaces are trimmed and leading zeros accepted ("0050000" is
    // 50000), but a sign or a grouping space is refused. The cap applies to the total after
    // multiplying, so 50000 with 3 copies is 150000 and too many, while exactly 100000 passes.
    const struct {
        const char* name;
        TableData::Texts columns;
        Rows rows;
        std::string printer;
        int32_t copies;
        std::string outcome;
    } cases[] = {
        {"no rows", both, {}, "Label", 1, "3 В файле данных нет строк."},
        // The column is checked before the printer is looked for.
        {"a missing column", {"Артикул", "Количество"}, {{"A", "1"}}, "Nope", 1, "3 Нет столбца «Наименование»."},
        {"a grouped quantity", both, {{"A", "Чай", "1"}, {"B", "Кофе", "1 000"}}, "Label", 1,
         "3 Строка 2: в «Количество» должно быть целое число от 0 до 100000, сейчас «1 000»."},
        {"a negative quantity", both, {{"A", "Чай", "-1"}}, "Label", 1,
         "3 Строка 1: в «Количество» должно быть целое число от 0 до 100000, сейчас «-1»."},
        {"a signed quantity", both, {{"A", "Чай", "+1"}}, "Label", 1,
         "3 Строка 1: в «Количество» должно быть целое число от 0 до 100000, сейчас «+1»."},
        {"an empty quantity", both, {{"A", "Чай", " "}}, "Label", 1,
         "3 Строка 1: в «Количество» должно быть целое число от 0 до 100000, сейчас «»."},
        {"a quantity over the cap", both, {{"A", "Чай", "100001"}}, "Label", 1,
         "3 Строка 1: в «Количество» должно быть целое число от 0 до 100000, сейчас «100001»."},
        {"no quantity at all", both, {{"A", "Чай", "0"}, {"B", "Кофе", "000"}}, "Label", 1,
         "3 Количество во всех строках — 0."},
        {"over 100 000 labels", both, {{"A", "Чай", "100000"}, {"B", "Кофе", "1"}}, "Label", 1,
         "3 Больше 100 000 этикеток в одном файле. Разделите файл."},
        {"copies push it over", both, {{"A", "Чай", "50000"}}, "Label", 3,
         "3 Больше 100 000 этикеток в одном файле. Разделите файл."},
        {"100 000 labels exactly", both, {{"A", "Чай", "50000"}, {"B", "Кофе", "0050000"}}, "Label", 1,
         "plan 100000 [50000,50000,] Label"},
        {"quantities times copies", both, {{"A", "Чай", " 2 "}, {"B", "Кофе", "0"}, {"C", "Сок", "1"}}, "Label", 2,
         "plan 6 [4,0,2,] Label"},
        {"no quantity column", {"Артикул", "Наименование"}, {{"A", "Чай"}, {"B", "Кофе"}}, "Этикетки", 3,
         "plan 6 [3,3,] Label"},
        {"«Кол-во» in other letters", {"Артикул", "Наименование", " КОЛ-ВО "}, {{"A", "Чай", "2"}}, "Label", 1,
         "plan 2 [2,] Label"},
        {"an unknown printer waits in the plan", both, {{"A", "Чай", "1"}}, "Nope", 1,
         "plan 1 [1,] - / 4 Принтер «Nope» не найден. Выберите принтер этикеток."},
        {"no printer", both, {{"A", "Чай", "1"}}, "", 1,
         "plan 1 [1,] - / 4 Принтер «» не найден. Выберите принтер этикеток."},
        {"a sheet printer", both, {{"A", "Чай", "1"}}, "Office", 1,
         "plan 1 [1,] Office / 4 Принтер «Office» не настроен как принтер этикеток. Выберите принтер этикеток в «Принтерах»."},
    };
    for (const auto& c : cases) {
        // No source rows are passed, and the texts number the rows from 1, so the bad «1 000» in
        // the second row is reported as «Строка 2».
        const TableData table = TableData::Make(c.columns, c.rows, {});
        EXPECT_EQ(Outcome(AutoPrintFile::Check(label, table, targets_, c.printer, c.copies)), c.outcome) << c.name;
    }
}

// The input key depends on the printer, so two names for one printer would give two keys. InputKey
// therefore uses the queue whichever name was asked for, and RequestedKey keeps the key of the
// name as typed when it differs.
TEST_F(AutoPrintFileTest, APrinterNamedByItsDisplayNameKeysTheInputByItsQueue) {
    const JsonValue label = Fixture("labels/table-article.qx");
    const TableData table = TableData::Make({"Артикул", "Наименование"}, {{"A", "Чай"}}, {});
    // The expected keys are built with 2 copies, matching the copies given to each Check below; a
    // different number here would break every comparison.
    const auto key = [&](const std::string& printer) {
        return AutoPrintFiles::InputKey(label, table.Columns(), table.Rows(), 2, printer);
    };
    // std::get throws if Check returned a refusal instead of a plan, which fails the test at that
    // point.
    const auto byName = std::get<AutoPrintFile::Plan>(AutoPrintFile::Check(label, table, targets_, "Этикетки", 2));
    EXPECT_EQ(byName.InputKey, key("Label"));
    EXPECT_EQ(byName.RequestedKey, key("Этикетки"));
    const auto byQueue = std::get<AutoPrintFile::Plan>(AutoPrintFile::Check(label, table, targets_, "Label", 2));
    EXPECT_EQ(byQueue.InputKey, key("Label"));
    // The name typed is already the queue, so there is no second key to keep.
    EXPECT_FALSE(byQueue.RequestedKey);
    const auto unknown = std::get<AutoPrintFile::Plan>(AutoPrintFile::Check(label, table, targets_, "Nope", 2));
    // With no matching printer there is no queue to resolve to, and the key is made from the name
    // as given.
    EXPECT_EQ(unknown.InputKey, key("Nope"));
    EXPECT_FALSE(unknown.RequestedKey);
}

// The label path comes first, then the label file, the data file and the copies. Each early case
// is also wrong in the later points, so its text proves which check ran first: the first one has
// no data file and 0 copies, yet only the label is named.
TEST_F(AutoPrintFileTest, FilesAndCopiesAreCheckedFirst) {
    // "{}" is enough here, since CheckFiles lets it through; content is judged later, when the
    // print reads the file.
    const std::string label = Write("label.qx", "{}");
    const std::string data = Write("data.csv", "a\n1\n");
    const struct {
        std::string label, data;
        int32_t copies;
        std::string outcome;
    } cases[] = {
        {"", temp_ + "/none.csv", 0, "2 Не выбран файл этикетки. Выберите этикетку в «Настройках»."},
        {temp_ + "/Товар.qx", temp_ + "/none.csv", 0, "2 Нет файла этикетки «Товар.qx». Проверьте путь."},
        {label, temp_ + "/заказ.csv", 0, "2 Нет файла данных «заказ.csv». Проверьте путь."},
        {label, data, 0, "1 Копий — от 1 до 1000."},
        {label, data, 1001, "1 Копий — от 1 до 1000."},
        {label, data, -5, "1 Копий — от 1 до 1000."},
    };
    for (const auto& c : cases) {
        const std::optional<AutoPrintResult> r = AutoPrintFile::CheckFiles(c.label, c.data, c.copies);
        // This has to be an ASSERT, because the next line dereferences the result.
        ASSERT_TRUE(r) << c.outcome;
        EXPECT_EQ(std::to_string(r->Code()) + " " + r->Message().value_or(""), c.outcome);
    }
    // An empty result means the print may go on, and 1000 copies is the highest number that gets
    // it.
    EXPECT_FALSE(AutoPrintFile::CheckFiles(label, data, 1000));
}

// The message text is the only input, so rewording a message elsewhere can change the code that a
// caller receives. The same opening «Печать не начата» gives 3 on its own, but 4 once the reason
// that follows names the printer or a stopped CUPS queue. Letter case may matter too, so keep the
// capital in «Нужно».
TEST_F(AutoPrintFileTest, AFailedPrintIsCodedByItsMessage) {
    const struct {
        const char* message;
        int32_t code;
    } cases[] = {
        {"Нужно 3 кода маркировки, есть 1", 6},
        {"Принтер не отвечает", 4},
        {"Печать не начата: принтер выключен", 4},
        {"Печать не начата.", 3},
        {"Печать не начата. Очередь печати CUPS остановлена.", 4},
        {"нужно 3 кода", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(AutoPrintFile::FailureCode(c.message), c.code) << c.message;
}

TEST_F(AutoPrintFileTest, AResultFitsItsFileWithTheMessageCutAtACharacter) {
    const auto parsed = [](const std::string& text) { return JsonReader::Parse(text); };
    EXPECT_EQ(AutoPrintFile::ResultText(0, "Готово", 6), "{\"code\":0,\"message\":\"\\u0413\\u043E\\u0442\\u043E\\u0432\\u043E\",\"labels\":6}");
    EXPECT_EQ(AutoPrintFile::ResultText(1, std::nullopt, 0), "{\"code\":1,\"message\":null,\"labels\":0}");
    // The three cells cover one-byte letters, a single Cyrillic letter among them, and Cyrillic
    // throughout: 20,000 «Ж» are 40,000 bytes in UTF-8 but 120,000 once escaped.
    for (const std::string& cell : {std::string(100'000, 'x'), std::string(60'000, 'x') + "Ж" + std::string(50'000, 'y'),
                                    [] { std::string s; for (int i = 0; i < 20'000; ++i) s += "Ж"; return s; }()}) {
        const std::string message = "Строка 1: сейчас «" + cell + "».";
        const std::string text = AutoPrintFile::ResultText(3, message, 0);
        EXPECT_LE(text.size(), AutoPrintFile::kMaxResultBytes);
        // Fewer than 12 bytes may stay unused, which is less than two escaped letters, so the cut
        // cannot throw away much more than it must.
        EXPECT_GT(text.size(), AutoPrintFile::kMaxResultBytes - 12);
        const JsonValue result = parsed(text);
        EXPECT_EQ(result.Find("code")->NumberText(), "3");
        EXPECT_EQ(result.Find("labels")->NumberText(), "0");
        const std::string cut = result.Find("message")->AsString();
        // The next line subtracts the ellipsis's 3 bytes from the length, so the text must be
        // known to end in it before that.
        ASSERT_TRUE(cut.ends_with("…"));
        // Apart from the ellipsis, what is kept must equal the start of the message byte for byte.
        EXPECT_EQ(message.substr(0, cut.size() - std::string("…").size()), cut.substr(0, cut.size() - std::string("…").size()));
    }
}

// Whole prints to the label queue of a private scheduler.
class AutoPrintFileRunTest : public AutoPrintFileTest {
  protected:
    // Each test gets its own scheduler, so job 1 in Captured is that test's first job. Office is a
    // real queue here as well, which makes its refusal a matter of the printer's kind and not of a
    // missing queue.
    void SetUp() override {
        AutoPrintFileTest::SetUp();
        cupsd_ = std::make_unique<test::PrivateCupsd>();
        const std::string ppd = std::string(DADUZ_TEST_DATA) + "/print/ppd/";
        cupsd_->AddQueue("Label", cupsd_->CaptureUri(), ppd + "tspl.ppd");
        cupsd_->AddQueue("Office", cupsd_->CaptureUri(), ppd + "office.ppd");
        label_ = std::string(DADUZ_TEST_DATA) + "/labels/table-article.qx";
    }
    // The scheduler is stopped before the base fixture is taken down, the reverse of the order in
    // SetUp.
    void TearDown() override {
        cupsd_.reset();
        AutoPrintFileTest::TearDown();
    }
    // Runs one print from start to finish, with recording dialogs and a hand-driven timer in place
    // of real ones. RunToEnd returns only when the result is there, so the local ui and context
    // outlive the run.
    AutoPrintResult Print(const std::string& data, const std::string& printer, int32_t copies,
                          std::optional<std::string> job, std::string label = "") {
        DirectPrintProgress::Ui ui;
        ui.Dialogs = &printDialogs_;
        ui.Owner = window_.get();
        ui.Timer = &timer_;
        PrintRun::Context context{*owner_, state_, ui};
        // An empty label stands for the default one, so the «Не выбран файл этикетки» refusal
        // cannot be reached through this helper; the CheckFiles test covers it.
        return RunToEnd(queue_, AutoPrintFile::PrintFile(context, label.empty() ? label_ : label, data,
                                                         printer, copies, std::move(job)));
    }
    // The label count comes last in brackets: "0 … (6)" for a print, "(0)" for a refusal.
    static std::string Shown(const AutoPrintResult& r) {
        return std::to_string(r.Code()) + " " + r.Message().value_or("") + " (" + std::to_string(r.Labels()) + ")";
    }
    // The Code 128 texts of every label of a captured TSPL job, in order.
    static std::vector<std::string> Labels(const std::string& job) {
        return test::TsplLabelTexts(job, ZXing::BarcodeFormat::Code128);
    }

    std::unique_ptr<test::PrivateCupsd> cupsd_;
    HeadlessPrintDialogs printDialogs_;
    test::ManualPrintTimer timer_;
    // One state serves every Print call of a test, so repeated calls work on the same one.
    PrintState state_;
    std::string label_;
};

// With 2 copies, quantities 2 and 1 become 4 labels of A-1 followed by 2 of A-2, 6 altogether. All
// copies of a row come out before the next row starts.
TEST_F(AutoPrintFileRunTest, RowsPrintTimesTheirQuantityInRowOrderAndOnceForAJobId) {
    const std::string data = Write("d.csv", "Артикул;Наименование;Количество\nA-1;Чай;2\nA-2;Кофе;1\n");
    // The count is taken before the run and compared afterwards, so a watch that was already
    // running does not matter.
    const int watches = DirectPrintProgress::WatchesRunning();
    EXPECT_EQ(Shown(Print(data, "Label", 2, "job-1")), "0 Отправлено на печать: 6 этикеток. Принтер: «Label». (6)");
    // The run's dialogs and executor end with it: it leaves no printer watch behind.
    EXPECT_EQ(DirectPrintProgress::WatchesRunning(), watches);
    // The job arrives some time after Print returns, hence the long wait; it ends the test here if
    // nothing comes, as the job is dereferenced next.
    const std::optional<std::string> job = cupsd_->Captured(1, std::chrono::seconds(60));
    ASSERT_TRUE(job);
    EXPECT_EQ(Labels(*job), (std::vector<std::string>{"A-1", "A-1", "A-1", "A-1", "A-2", "A-2"}));
    // The same job again: the stored answer, nothing printed.
    EXPECT_EQ(Shown(Print(data, "Label", 2, "job-1")), "0 Отправлено на печать: 6 этикеток. Принтер: «Label». (6)");
    // The same job id over another input is refused.
    EXPECT_EQ(Shown(Print(data, "Label", 3, "job-1")), "3 Данные изменились. Повторите действие (0)");
    // That nothing was printed can only be judged over a stretch of time, so the two repeated
    // calls get two seconds to produce a stray job.
    EXPECT_FALSE(cupsd_->Captured(2, std::chrono::seconds(2)));
    // No dialog was shown for any of it.
    EXPECT_TRUE(printDialogs_.Dialogs().empty());
    // Both the print dialogs and the base fixture's own list must stay empty.
    EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(AutoPrintFileRunTest, RefusalsAndUnreadableFilesPrintNothing) {
    // There is no quantity column, so the one row counts once and the file itself is printable;
    // the first two refusals come from the printer alone.
    const std::string data = Write("d.csv", "Артикул;Наименование\nA-1;Чай\n");
    const struct {
        std::string data, printer, label;
        std::string shown;
    } cases[] = {
        {data, "Office", "", "4 Принтер «Office» не настроен как принтер этикеток. Выберите принтер этикеток в «Принтерах». (0)"},
        {data, "Nope", "", "4 Принтер «Nope» не найден. Выберите принтер этикеток. (0)"},
        {Write("e.json", R"({"lines":[]})"), "Label", "",
         "2 Файл не читается: В JSON нужен список строк: [ {…}, {…} ] или {\"rows\": [ … ]} (0)"},
        {Write("e.txt", "a"), "Label", "", "2 Файл не читается: Файл данных должен быть CSV, JSON или XLSX (0)"},
        {data, "Label", Write("broken.qx", "{\"a\":"), ""},
    };
    // An empty expected text marks the broken label, where the parser's own words follow the
    // prefix, so only the code and the opening are compared.
    for (const auto& c : cases) {
        const AutoPrintResult r = Print(c.data, c.printer, 1, std::nullopt, c.label);
        if (c.shown.empty()) {
            EXPECT_EQ(r.Code(), 2) << Shown(r);
            EXPECT_TRUE(r.Message()->starts_with("Файл не читается: ")) << Shown(r);
        } else {
            EXPECT_EQ(Shown(r), c.shown);
        }
    }
    // All cases share one scheduler, so a job from any of them would show up as the first.
    EXPECT_FALSE(cupsd_->Captured(1, std::chrono::seconds(1)));
}

// The file asks for 3 labels while LoadCodes is given 1. The answer opens with «Нужно », the
// opening that FailureCode turns into 6.
TEST_F(AutoPrintFileRunTest, TooFewMarkingCodesWaitWithCodeSix) {
    LoadCodes(1);
    // Quantity is the only column, which works because this label asks for no other;
    // table-article.qx would be refused for its missing columns.
    const std::string data = Write("d.csv", "Количество\n3\n");
    const AutoPrintResult r = Print(data, "Label", 1, "coded", std::string(DADUZ_TEST_DATA) + "/labels/honest-counter.qx");
    EXPECT_EQ(r.Code(), 6) << Shown(r);
    EXPECT_TRUE(r.Message()->starts_with("Нужно ")) << Shown(r);
    EXPECT_FALSE(r.Interrupted());
    // The print is all or nothing: not even the label that could have had a code goes out.
    EXPECT_FALSE(cupsd_->Captured(1, std::chrono::seconds(1)));
}

}  // namespace
}  // namespace daduz::testing
