// The job readers first: the program's own names would hide their picture type.
#include "print/PrintTestSupport.h"

#include "queue/TableRowsPrint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stop_token>

#include "codes/FieldCounterStore.h"

#include "core/base/Base64.h"
#include "core/json/StrictJson.h"
#include "data/BatchPreparation.h"
#include "data/TableRefresh.h"
#include "output/LabelPrinterFixture.h"
#include "output/PrintGroups.h"
#include "queue/QueueSendRules.h"

namespace daduz::testing {
namespace {

// A table label's rows printed as one TSPL job on a private scheduler's capture queue.
class TableRowsPrintTest : public LabelPrinterTest {
  protected:
    void SetUp() override {
        LabelPrinterTest::SetUp();
        dialogs_.answers["text-fit"] = "yes";
    }
    // The article label over a table of `csv`'s lines, its choices as a new table gets them.
    void Open(const std::string& csv) {
        const std::string path = temp_ + "/goods.csv";
        test::WriteFile(path, csv);
        owner_->label = Fixture("labels/table-article.qx");
        const std::string id = Connect(*owner_->label, path);
        for (const JsonValue& record : owner_->Data().Library())
            if (record.Find("id")->AsString() == id)
                source_ = std::make_shared<const JsonValue>(record);
        ASSERT_TRUE(source_);
        std::optional<TableData> read = owner_->Data().ReadTable(*source_, *owner_->label);
        ASSERT_TRUE(read);
        table_ = std::make_shared<const TableData>(std::move(*read));
        choices_ = PrintTable::NewTableChoices(*owner_->label, *source_, *table_);
    }
    // The input of the rows the choices print, delivered to the label printer: "true",
    // "false" or the failure's text.
    std::string Print(std::stop_token stop = {}) {
        const TableInputRows rows = TableRowsPlan::InputRows(*choices_, *table_);
        PrintRun::Context context{*owner_, state_, ui_, FlowContext(false, stop)};
        const PrintWindowInput input = TableRowsPrint::TableInput(
            context, std::make_shared<const JsonValue>(*owner_->label), source_, table_, choices_,
            rows);
        const std::optional<PrintTarget> target = Label();
        if (!target)
            return "no printer";
        const PrintWindowJob job = QueueSendRules::Job(nullptr, *target, 58, 40);
        std::optional<std::string> tooMany;
        PrintGroupList groups =
            PrintGroups::JobSheets(input.DaduzRows, input.SelectedRows, job, false, tooMany);
        try {
            return RunToEnd(queue_, input.Deliver(job, target, std::move(groups), std::nullopt))
                       ? "true"
                       : "false";
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    std::shared_ptr<const JsonValue> source_;
    std::shared_ptr<const TableData> table_;
    std::shared_ptr<PrintChoices> choices_;
};

// A photograph of about a megabyte on the label of a table run: each row's document counts
// it whole, but the run holds none of them, so the rows past 64 MiB of them print too.
TEST_F(TableRowsPrintTest, ALabelWithALargePhotographPrintsEveryRow) {
    constexpr int kRows = 80;
    std::string csv = "Артикул;Наименование;Кол-во\n";
    std::vector<std::string> articles;
    for (int i = 1; i <= kRows; ++i) {
        articles.push_back("A-" + std::to_string(i));
        csv += articles.back() + ";Товар;1\n";
    }
    Open(csv);
    JsonValue photo = Fixture("labels/image.qx").Find("elements")->Items()[0];
    photo.Set("imageBase64", JsonValue::String(Base64::Encode(NoisePng(512, 7))));
    photo.Set("imageMime", JsonValue::String("image/png"));
    ASSERT_GT(photo.Find("imageBase64")->AsString().size() * kRows, BatchPreparation::kMaxBytes);
    owner_->label->Find("elements")->Items().push_back(std::move(photo));
    ASSERT_EQ(Print(), "true");
    const std::optional<std::string> job = cupsd_->Captured(1, std::chrono::seconds(120));
    ASSERT_TRUE(job);
    EXPECT_EQ(test::TsplLabelTexts(*job, ZXing::BarcodeFormat::Code128), articles);
}

TEST_F(TableRowsPrintTest, SortedRowsGoAsOneJobEachRowItsCopiesInOrder) {
    Open("Артикул;Наименование;Кол-во\nA-1;Чай;2\nA-2;Кофе;1\nA-3;Сахар;3\n");
    ASSERT_EQ(choices_->CopiesMode, "column");
    choices_->SortColumn = "Наименование";
    choices_->Ascending = false;
    ASSERT_EQ(Print(), "true");
    const std::optional<std::string> job = cupsd_->Captured(1, std::chrono::seconds(60));
    ASSERT_TRUE(job);
    // Чай, Сахар, Кофе: each row's code as often as its copies.
    EXPECT_EQ(test::TsplLabelTexts(*job, ZXing::BarcodeFormat::Code128),
              (std::vector<std::string>{"A-1", "A-1", "A-3", "A-3", "A-3", "A-2"}));
    EXPECT_FALSE(cupsd_->Captured(2, std::chrono::seconds(1)));
    EXPECT_EQ(state_.LastTarget->Queue(), "Label");
}

// Copies set by hand and a repeat of the whole set: each row as often as set, the set twice.
TEST_F(TableRowsPrintTest, HandSetCopiesAndARepeatPrintAsChosen) {
    Open("Артикул;Наименование;Кол-во\nA-1;Чай;2\nA-2;Кофе;1\nA-3;Сахар;3\n");
    choices_->CopiesMode = "row";
    choices_->RowCopies = {{0, 1}, {1, 3}, {2, 0}};
    choices_->Repeat = 2;
    ASSERT_EQ(Print(), "true");
    const std::optional<std::string> job = cupsd_->Captured(1, std::chrono::seconds(60));
    ASSERT_TRUE(job);
    EXPECT_EQ(test::TsplLabelTexts(*job, ZXing::BarcodeFormat::Code128),
              (std::vector<std::string>{"A-1", "A-2", "A-2", "A-2", "A-1", "A-2", "A-2", "A-2"}));
}

// Inside a print-mode run the job tells the run its rows' labels as laid out and how many
// the printer took; printed last page first, the labels taken are not the first rows', and
// nothing is told.
TEST_F(TableRowsPrintTest, TheRunIsToldTheRowsLaidOutUnlessTheyPrintLastFirst) {
    Open("Артикул;Наименование;Кол-во\nA-1;Чай;2\nA-2;Кофе;1\nA-3;Сахар;3\n");
    const std::optional<PrintTarget> target = Label();
    ASSERT_TRUE(target);
    for (const char* order : {"auto", "reverse"}) {
        SCOPED_TRACE(order);
        const TableInputRows rows = TableRowsPlan::InputRows(*choices_, *table_);
        PrintRun::Context context{*owner_, state_, ui_, FlowContext(false, {})};
        context.Ui.Totals = std::make_shared<DirectPrintProgress::Handed>();
        auto report = std::make_shared<QueueRunReport>();
        const PrintWindowInput input = TableRowsPrint::TableInput(
            context, std::make_shared<const JsonValue>(*owner_->label), source_, table_, choices_,
            rows, report);
        PrintWindowJob job = QueueSendRules::Job(nullptr, *target, 58, 40);
        job.SheetOrder = order;
        std::optional<std::string> tooMany;
        PrintGroupList groups =
            PrintGroups::JobSheets(input.DaduzRows, input.SelectedRows, job, false, tooMany);
        ASSERT_TRUE(RunToEnd(queue_, input.Deliver(job, target, std::move(groups), std::nullopt)));
        if (std::string(order) == "reverse") {
            EXPECT_FALSE(report->laid);
        } else {
            ASSERT_TRUE(report->laid);
            EXPECT_EQ(*report->laid, (std::vector<QueueRunReport::Laid>{{0, 2}, {1, 1}, {2, 3}}));
            EXPECT_EQ(report->handed, 6);
        }
    }
}

// A run whose flow is stopped prepares no row and sends nothing.
TEST_F(TableRowsPrintTest, ARunWhoseFlowIsStoppedPrintsNothing) {
    Open("Артикул;Наименование;Кол-во\nA-1;Чай;2\nA-2;Кофе;1\n");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(Print(stop.get_token()), OperationCancelled().what());
    // The run has ended: nothing of it is on its way.
    EXPECT_EQ(PrintAdapters::ActiveSends(), 0);
    EXPECT_FALSE(cupsd_->Captured(1, std::chrono::milliseconds(0)));
}

// The label closed while its rows print: the jobs under way go out whole, no other job
// follows, the run ends with no print left running, and the counter keeps only the numbers
// of the labels that went out.
TEST_F(TableRowsPrintTest, ALabelClosedMidRunEndsItAfterTheJobUnderWayWithTheRestsNumbersBack) {
    std::string csv = "Артикул;Наименование\n";
    for (int i = 1; i <= 1'200; ++i)
        csv += "A-" + std::to_string(i) + ";Товар " + std::to_string(i) + "\n";
    Open(csv);
    JsonValue& label = *owner_->label;
    label.Find("elements")->Items()[0].Set("text", JsonValue::String("{Наименование} {Номер}"));
    JsonValue variables = JsonValue::MakeArray();
    variables.Items().push_back(StrictJson::ParseDocument(
        R"({"id":"6ec183b9-18a9-4cb4-a86b-482237567d02","name":"Номер","kind":"counter",)"
        R"("start":1,"step":1,"digits":6})"));
    if (const JsonValue* own = label.Find("variables"); own && own->IsArray())
        for (const JsonValue& v : own->Items())
            variables.Items().push_back(v);
    label.Set("variables", std::move(variables));
    // Once the first job is handed over, the label is closed on the interface thread: the
    // check before the next job finds it gone.
    std::atomic<bool> closed{false};
    timer_.onWait = [&] {
        if (!closed.exchange(true))
            queue_.Post([&] { owner_->label.reset(); });
    };
    dialogs_.answers["print-large"] = "yes";
    const std::string printed = Print();
    EXPECT_NE(printed, "true");
    EXPECT_TRUE(closed) << printed << " " << ::testing::PrintToString(dialogs_.Ids());
    // The close lands while the first job is paced, before the check of the one after the
    // job under way: at most two of the three jobs went out, each whole.
    size_t labels = 0;
    int jobs = 0;
    for (int n = 1; n <= 3; ++n) {
        const std::optional<std::string> job =
            cupsd_->Captured(n, n == 1 ? std::chrono::seconds(60) : std::chrono::seconds(2));
        if (!job)
            break;
        ++jobs;
        labels += test::TsplLabelTexts(*job, ZXing::BarcodeFormat::Code128).size();
    }
    EXPECT_GE(jobs, 1);
    EXPECT_LE(jobs, 2);
    EXPECT_EQ(labels, size_t(jobs) * 500);
    queue_.RunPending();
    EXPECT_EQ(PrintAdapters::ActiveSends(), 0);
    // The numbers of the labels that did not go out are given back.
    EXPECT_EQ(FieldCounterStore(CountersPath()).Read().at("6ec183b9-18a9-4cb4-a86b-482237567d02"),
              int64_t(labels) + 1);
}

// The notes asked about before a run are those of the rows it prints, not of the table as
// its file was read again after the rows were.
TEST_F(TableRowsPrintTest, TheNotesAreOfTheRowsPrintedNotOfTheFileChangedSince) {
    struct Case {
        const char* read;
        const char* changed;
        bool noted;
    };
    const Case cases[] = {
        {"Артикул;Наименование;Кол-во\nA-1;;1\nA-2;Кофе;1\n",
         "Артикул;Наименование;Кол-во\nA-1;Чай;1\nA-2;Кофе;1\n", true},
        {"Артикул;Наименование;Кол-во\nA-1;Чай;1\nA-2;Кофе;1\n",
         "Артикул;Наименование;Кол-во\nA-1;;1\nA-2;Кофе;1\n", false},
    };
    dialogs_.answers[PrintRun::kEmptyId] = "yes";
    for (const Case& c : cases) {
        Open(c.read);
        owner_->label->Find("elements")->Items()[0].Set("text", JsonValue::String("Товар: {Наименование}"));
        test::WriteFile(temp_ + "/goods.csv", c.changed);
        RunToEnd(queue_, TableRefresh::RefreshTableFile(owner_->State(), source_->Find("id")->AsString()));
        // The stored table is the changed one now; the rows were read before it.
        for (const JsonValue& record : owner_->Data().Library())
            if (record.Find("id")->AsString() == source_->Find("id")->AsString())
                ASSERT_NE(owner_->Data().ReadTable(record, *owner_->label)->Rows()[0].at(1),
                          table_->Rows()[0].at(1));
        dialogs_.shown.clear();
        ASSERT_EQ(Print(), "true") << c.read;
        EXPECT_EQ(dialogs_.Find(PrintRun::kEmptyId) != nullptr, c.noted)
            << c.read << ::testing::PrintToString(dialogs_.Ids());
    }
}

// A text that does not fit is asked about before the table's notes, found meanwhile; a run
// whose fit is declined asks nothing more and prints nothing.
TEST_F(TableRowsPrintTest, TheFitIsAskedBeforeTheNotesAndDecliningItEndsTheRun) {
    std::string text = "Товар: {Наименование}";
    for (int i = 0; i < 60; ++i)
        text += " слишком длинное описание";
    for (const char* answer : {"yes", "no"}) {
        Open("Артикул;Наименование;Кол-во\nA-1;;1\nA-2;Кофе;1\n");
        owner_->label->Find("elements")->Items()[0].Set("text", JsonValue::String(text));
        dialogs_.answers[PrintRun::kTextFitId] = answer;
        dialogs_.answers[PrintRun::kEmptyId] = "yes";
        dialogs_.shown.clear();
        const bool yes = std::string(answer) == "yes";
        EXPECT_EQ(Print(), yes ? "true" : "false");
        std::vector<std::string> asked{PrintRun::kTextFitId};
        if (yes)
            asked.push_back(PrintRun::kEmptyId);
        EXPECT_EQ(dialogs_.Ids(), asked);
    }
    ASSERT_TRUE(cupsd_->Captured(1, std::chrono::seconds(60)));
    EXPECT_FALSE(cupsd_->Captured(2, std::chrono::seconds(1)));
}

TEST_F(TableRowsPrintTest, RowsThatCannotPrintStopBeforeAnythingIsPrepared) {
    struct Case {
        const char* csv;
        const char* failure;
    };
    const Case cases[] = {
        {"Артикул;Наименование;Кол-во\nA-1;Чай;2\nA-2;Кофе;\nA-3;Сахар;1\n",
         "Строка 2: в столбце «Кол-во» пусто"},
        {"Артикул;Наименование;Кол-во\nA-1;Чай;0\nA-2;Кофе;0\n", "Нечего печатать: у отмеченных строк 0 копий."},
    };
    for (const Case& c : cases) {
        Open(c.csv);
        // Every row is handed to the delivery as the queue hands its own rows.
        const TableInputRows rows{{0, 1}, {0, 1}};
        PrintRun::Context context{*owner_, state_, ui_};
        const PrintWindowInput input = TableRowsPrint::TableInput(
            context, std::make_shared<const JsonValue>(*owner_->label), source_, table_,
            choices_, rows);
        const std::string before = owner_->status;
        std::string ended;
        try {
            ended = RunToEnd(queue_, input.Deliver(PrintWindowJob{}, Label(), {{0}, {1}},
                                                   std::nullopt))
                        ? "true"
                        : "false";
        } catch (const std::exception& e) {
            ended = e.what();
        }
        EXPECT_EQ(ended, c.failure);
        // Nothing was prepared: the status line never showed a count.
        EXPECT_EQ(owner_->status, before);
    }
    EXPECT_FALSE(cupsd_->Captured(1, std::chrono::seconds(1)));
}

// A tab's entry whose label carries a table prints the tab's row, as often as its choices
// give, through the table's road; a row entry gives its row the same way, and a tab without
// a row goes the document's road.
TEST_F(TableRowsPrintTest, ATabEntryWithATablePrintsItsTabsRowFilled) {
    Open("Артикул;Наименование;Кол-во\nA-1;Чай;2\nA-2;Кофе;3\nA-3;Сахар;1\n");
    QueueDaduz tab;
    tab.TabId = "tab";
    tab.Doc = std::make_shared<const JsonValue>(*owner_->label);
    tab.Source = source_;
    tab.Table = table_;
    tab.Choices = choices_;
    tab.TabRow = 1;
    tab.Pieces = 3;
    EXPECT_TRUE(QueueSendRules::PrintsRow(tab));
    QueueDaduz plain = tab;
    plain.TabRow = -1;
    plain.Table.reset();
    plain.Choices.reset();
    EXPECT_FALSE(QueueSendRules::PrintsRow(plain));
    PrintRun::Context context{*owner_, state_, ui_};
    EXPECT_FALSE(TableRowsPrint::QueueInput(context, plain, std::nullopt));

    std::optional<PrintWindowInput> input = TableRowsPrint::QueueInput(context, tab, std::nullopt);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->DaduzRows, (std::vector<int32_t>{1, 1, 1}));
    // Every label the input prints is the document the run's pages prepare for the entry.
    const std::optional<JsonValue> filled = input->Row(1);
    ASSERT_TRUE(filled);
    EXPECT_EQ(*filled, QueueModel::QueueDocument(tab));
    EXPECT_TRUE(choices_->Off.empty());

    const std::optional<PrintTarget> target = Label();
    ASSERT_TRUE(target);
    const PrintWindowJob job = QueueSendRules::Job(nullptr, *target, 58, 40);
    std::optional<std::string> tooMany;
    PrintGroupList groups = PrintGroups::JobSheets(input->DaduzRows, input->SelectedRows, job, false, tooMany);
    ASSERT_TRUE(RunToEnd(queue_, input->Deliver(job, target, std::move(groups), std::nullopt)));
    const std::optional<std::string> printed = cupsd_->Captured(1, std::chrono::seconds(60));
    ASSERT_TRUE(printed);
    EXPECT_EQ(test::TsplLabelTexts(*printed, ZXing::BarcodeFormat::Code128),
              (std::vector<std::string>{"A-2", "A-2", "A-2"}));
}

// On sheets the input's labels come laid out on the chosen template's sheet plan (which
// holds at most 100,000 labels) and the delivery takes them as they are; on the roll they
// stay as the table gives them.
TEST_F(TableRowsPrintTest, OnSheetsTheInputsLabelsAreLaidOutOnTheSheetPlan) {
    Open("Артикул;Наименование;Кол-во\nA-1;Чай;100000\nA-2;Кофе;5\n");
    QueueDaduz entry;
    entry.TabId = "tab";
    entry.Doc = std::make_shared<const JsonValue>(*owner_->label);
    entry.Choices = choices_;
    entry.Row = 1;
    PrintRun::Context context{*owner_, state_, ui_};
    const std::set<int32_t> both{0, 1};
    std::optional<PrintWindowInput> roll = TableRowsPrint::QueueInput(context, entry, both);
    ASSERT_TRUE(roll);
    EXPECT_EQ(roll->DaduzRows.size(), 100005u);

    state_.Media = "a4";
    state_.SheetTemplates = [] {
        return std::vector<JsonValue>{StrictJson::ParseDocument(
            R"({"id":"a4-24","type":"sheet","kind":"format","sheet":{"pageWidthMM":210,)"
            R"("pageHeightMM":297,"cellWidthMM":70,"cellHeightMM":37,"columns":3,"rows":8}})")};
    };
    std::optional<PrintWindowInput> sheets = TableRowsPrint::QueueInput(context, entry, both);
    ASSERT_TRUE(sheets);
    ASSERT_EQ(sheets->DaduzRows.size(), size_t(SheetPlan::kMaxLabels));
    EXPECT_EQ(sheets->DaduzRows.front(), 0);
    EXPECT_EQ(state_.Plan.Count(), SheetPlan::kMaxLabels);
    EXPECT_TRUE(choices_->Off.empty());
}

}  // namespace
}  // namespace daduz::testing
