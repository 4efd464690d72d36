/*
 * Checks how printer settings are read, judged and worded, then sends a test label through a
 * private CUPS scheduler. Parse turns text into a Read flag and a value, and the field rules take
 * that pair and return a message or nothing. The fixture shares one scheduler across its tests,
 * while each test has its own transport, journal and scripted dialogs. Answers are scripted before
 * Run, which drives the whole flow to its end. The tests then look at the returned answer, the
 * dialogs, the reports, the jobs and the journal.
 */
#include "print/runs/PrinterForm.h"

#include <gtest/gtest.h>


#include <cmath>
#include <filesystem>
#include <limits>
#include <set>

#include "core/json/Json.h"
#include "print/PrintTestSupport.h"
#include "print/PrivateCupsd.h"
#include "print/jobs/DaduzPrintOutcome.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "print/transport/CupsRawTransport.h"
#include "print/transport/DaduzPrintDispatcher.h"
#include "print/transport/PrintJournal.h"

namespace daduz {
namespace {

using namespace std::chrono_literals;

// White space around the number is dropped, the no-break space included, but a space inside it is
// refused: "1 000" does not read as 1000. Words such as "NaN" and "inf", hex, and an exponent
// without digits are refused too.
TEST(PrinterFormTest, ParseReadsCommaOrPointAndNothingElse) {
    struct Case {
        std::optional<std::string_view> text;
        bool read;
        // Compared only when the text reads; the 0 in the refused rows is a filler.
        double value;
    } cases[] = {
        {"58,5", true, 58.5},   {" 58.5 ", true, 58.5}, {"\t58,5\u00a0", true, 58.5},
        {"1e2", true, 100},     {"-0", true, -0.0},     {"+4", true, 4},
        {".5", true, 0.5},      {"1 000", false, 0},    {"5,5,5", false, 0},
        {"", false, 0},         {std::nullopt, false, 0}, {"NaN", false, 0},
        {"Infinity", false, 0}, {"inf", false, 0},      {"1e309", false, 0},
        {"0x10", false, 0},     {"+-1", false, 0},      {"12мм", false, 0},
        {"1e", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.value_or("<none>")));
        const PrinterForm::Reading r = PrinterForm::Parse(c.text);
        EXPECT_EQ(r.Read, c.read);
        if (c.read) {
            // -0.0 and 0.0 compare equal here, so the "-0" row is about the text being readable,
            // not about the sign.
            EXPECT_EQ(r.Value, c.value);
        }
    }
    // A 200-digit number reads (and is then out of every range).
    const PrinterForm::Reading big = PrinterForm::Parse(std::string(200, '9'));
    // 200 nines are about 1e200, which still fits a double (the largest is about 1.8e308), while
    // "1e309" overflows and does not read. Rejecting the size is then left to the range rule.
    EXPECT_TRUE(big.Read);
    EXPECT_EQ(PrinterForm::Width(big.Read, big.Value, 108), "От 10 до 108 мм");
}

TEST(PrinterFormTest, FieldRulesGiveTheirMessages) {
    // An empty optional means that the rule accepts the value.
    const std::optional<std::string> ok;
    // The rows sit on both sides of each limit. Width allows a hair over its maximum: 108.005
    // passes and 108.02 does not. That maximum is the smaller of the model's width and 220, so a
    // model of 300 is told 220 and one of 72.5 is told 72,5. The gap's lower limit is exclusive,
    // so 0 and -0.0 both fail. A value that was not read gets the same message as one out of
    // range, even when the number passed with it would fit.
    struct Case {
        const char* name;
        std::optional<std::string> got;
        std::optional<std::string> want;
    } cases[] = {
        {"width at the model's maximum", PrinterForm::Width(true, 108, 108), ok},
        {"width within the tolerance", PrinterForm::Width(true, 108.005, 108), ok},
        {"width past it", PrinterForm::Width(true, 108.02, 108), "От 10 до 108 мм"},
        {"width under 10", PrinterForm::Width(true, 9.99, 108), "От 10 до 108 мм"},
        {"a wide model is capped", PrinterForm::Width(true, 221, 300), "От 10 до 220 мм"},
        {"a narrow model", PrinterForm::Width(true, 80, 72.5), "От 10 до 72,5 мм"},
        {"width not read", PrinterForm::Width(false, 50, 108), "От 10 до 108 мм"},
        {"height", PrinterForm::Height(true, 5), ok},
        {"height too tall", PrinterForm::Height(true, 1000.5), "От 5 до 1000 мм"},
        {"gap 0", PrinterForm::Gap(true, 0), "Больше 0 и до 25,4 мм"},
        {"gap -0", PrinterForm::Gap(true, -0.0), "Больше 0 и до 25,4 мм"},
        {"gap 25.4", PrinterForm::Gap(true, 25.4), ok},
        {"gap past an inch", PrinterForm::Gap(true, 25.41), "Больше 0 и до 25,4 мм"},
        {"speed 4.0", PrinterForm::Speed(true, 4.0, 12), ok},
        {"speed 4.5", PrinterForm::Speed(true, 4.5, 12), "Целое число от 1 до 12"},
        {"speed over the top", PrinterForm::Speed(true, 7, 6), "Целое число от 1 до 6"},
        {"speed 0", PrinterForm::Speed(true, 0, 6), "Целое число от 1 до 6"},
        {"density 0", PrinterForm::Density(true, 0), ok},
        {"density 15", PrinterForm::Density(true, 15), ok},
        {"density 16", PrinterForm::Density(true, 16), "Целое число от 0 до 15"},
        {"density 7.5", PrinterForm::Density(true, 7.5), "Целое число от 0 до 15"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.name;
    }
    EXPECT_TRUE(PrinterForm::Whole(true, 4.0));
    // The Read flag comes first: without it even 4.0 is not whole.
    EXPECT_FALSE(PrinterForm::Whole(false, 4.0));
    EXPECT_EQ(PrinterForm::Number(25.4), "25,4");
    EXPECT_EQ(PrinterForm::Number(58), "58");
    // The double nearest to 2.005 lies slightly below it, so rounding the binary value to two
    // places would give 2,00. The expected text follows the decimal digits and rounds the half up.
    EXPECT_EQ(PrinterForm::Number(2.005), "2,01");
}

TEST(PrinterFormTest, MediaAndConnectionTexts) {
    using Choices = std::vector<std::pair<std::string, std::string>>;
    // Vectors compare in order, so this fixes the sequence of the choices as well as their titles.
    EXPECT_EQ(PrinterForm::MediaChoices(), (Choices{{"PrinterSetting", "Как настроено в принтере"},
                                                    {"Continuous", "Сплошная лента без зазоров"},
                                                    {"BlackMark", "По чёрной метке"},
                                                    {"Gap", "По зазору между этикетками"}}));
    // A value outside the enum falls back to the title of the printer's own setting.
    EXPECT_EQ(PrinterForm::MediaTitle(static_cast<MediaSensing>(42)), "Как настроено в принтере");
    // The URI scheme decides the label. An unfamiliar scheme and an empty URI both end in the
    // general one.
    struct Case {
        const char* uri;
        const char* label;
    } cases[] = {{"usb://Xprinter/XP-365B", "USB"},
                 {"socket://10.0.0.5:9100", "Сеть"},
                 {"capture:/tmp/x", "Другое подключение"},
                 {"", "Другое подключение"}};
    for (const Case& c : cases) {
        PrinterDescription printer;
        printer.DeviceUri = c.uri;
        EXPECT_EQ(PrinterForm::Connection(printer), c.label) << c.uri;
    }
}

TEST(PrinterFormTest, FailedSendsAreExplainedAndNeverRetried) {
    // With delivery unknown the label may have come out already, so the message adds that it was
    // not sent again. A refusal has its own opening, which says the label was not sent.
    const std::string unknown = PrinterForm::NotSent({DaduzPrintState::DeliveryUnknown, "TimeoutException"});
    EXPECT_TRUE(unknown.starts_with("Не удалось передать этикетку принтеру: ")) << unknown;
    EXPECT_TRUE(unknown.ends_with(". Повторно не отправлялась.")) << unknown;
    const std::string refused = PrinterForm::NotSent({DaduzPrintState::Refused, "queue stopped"});
    EXPECT_TRUE(refused.starts_with("Пробная этикетка не отправлена: ")) << refused;
    EXPECT_TRUE(refused.ends_with(".")) << refused;
}

// The test label against a private scheduler whose capture queue keeps the jobs.
class PrinterFormCupsTest : public ::testing::Test {
  protected:
    // Started once for the suite and shared by its tests, so the fixture pointer has to be static.
    static void SetUpTestSuite() {
        cupsd_ = new test::PrivateCupsd();
        cupsd_->AddQueue("Label", cupsd_->CaptureUri());
    }
    static void TearDownTestSuite() {
        delete cupsd_;
        cupsd_ = nullptr;
    }
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/daduz-form-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        // A new transport for each test starts with an empty job list, which the job counts below
        // rely on although the scheduler is shared.
        transport_ = std::make_shared<CupsRawTransport>();
        // The journal lives in the test's own folder. Tests read it back by opening the same path
        // again.
        dispatcher_ = std::make_unique<DaduzPrintDispatcher>(transport_, PrintJournal(root_ + "/journal.jsonl"));
        printer_.Queue = "Label";
        printer_.DisplayName = "Склад";
        printer_.DeviceUri = cupsd_->CaptureUri();
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Runs the test label flow on a local queue until it finishes. The result is the key of the
    // answer to the last question, or nullopt when the flow stopped before asking it. Reports are
    // appended to reports_, so a test that calls Run more than once sees them add up.
    std::optional<std::string> Run(const DaduzPrinterProfile& profile) {
        WorkQueue queue;
        return RunToEnd(queue, PrinterForm::TestDaduz(FlowContext{}, dialogs_, &owner_, "printers.", printer_,
                                                       profile, *dispatcher_,
                                                       [this](std::string text, std::optional<std::string> detail) {
                                                           reports_.emplace_back(std::move(text), std::move(detail));
                                                       }));
    }

    static test::PrivateCupsd* cupsd_;
    std::string root_;
    std::shared_ptr<CupsRawTransport> transport_;
    std::unique_ptr<DaduzPrintDispatcher> dispatcher_;
    PrinterDescription printer_;
    HeadlessPrintDialogs dialogs_;
    // Only its address matters: it is the owner handed to the dialogs.
    int owner_ = 0;
    std::vector<std::pair<std::string, std::optional<std::string>>> reports_;
};

test::PrivateCupsd* PrinterFormCupsTest::cupsd_ = nullptr;

TEST_F(PrinterFormCupsTest, TheTestLabelReachesThePrinterAndReadsBack) {
    // Answers are used in the order the dialogs appear: first the confirmation, then the question
    // about the result.
    dialogs_.Answer({"confirm", "flip"});
    EXPECT_EQ(Run(test::Example()), "flip");

    const auto shown = dialogs_.Dialogs();
    ASSERT_EQ(shown.size(), 2u);
    // The "printers." passed by Run is the prefix of both dialog ids.
    EXPECT_EQ(shown[0].Id, "printers.test.confirm");
    // The question names the printer by its display name, not by its queue "Label".
    EXPECT_EQ(shown[0].Text,
              "Напечатать пробную этикетку 58 × 40 мм на «Склад»?\nПроверьте, что в принтере рулон этикеток.");
    EXPECT_EQ(shown[0].Buttons.front(), "confirm Напечатать");
    EXPECT_EQ(shown[1].Id, "printers.test.result");
    EXPECT_EQ(shown[1].Title, "Пробная этикетка");
    EXPECT_EQ(shown[1].Text, "Квадрат на этикетке — слева вверху? (держите этикетку так, как она вышла из принтера)");
    EXPECT_EQ(shown[1].Buttons, (std::vector<std::string>{"yes Да, слева вверху", "flip Нет, перевёрнуто",
                                                          "none Этикетка не вышла"}));
    using Reports = std::vector<std::pair<std::string, std::optional<std::string>>>;
    // The progress text is followed by an empty report once the send has succeeded.
    EXPECT_EQ(reports_, (Reports{{"Отправка пробной этикетки", std::nullopt}, {"", std::nullopt}}));

    const auto jobs = transport_->Jobs();
    // Has to be an ASSERT, because jobs[0] is read next.
    ASSERT_EQ(jobs.size(), 1u);
    const std::optional<std::string> captured = cupsd_->Captured(jobs[0].second);
    ASSERT_TRUE(captured);
    const std::vector<uint8_t> bytes(captured->begin(), captured->end());
    int w = 0;
    int h = 0;
    // Fills in w and h, which Decode needs, so it must run first. The 16 is the margin added round
    // the picture.
    const auto grey = test::GreyOfPbm(test::Pbm(test::ParseTspl(bytes, false)), 16, w, h);
    // The literal is split after \x1D because a hex escape takes every hex digit that follows it;
    // joined, the "93Ab1c" would be swallowed into the escape.
    EXPECT_EQ(test::Decode(grey, w, 0, 0, w, h, ZXing::BarcodeFormat::DataMatrix),
              std::vector<std::string>{"010460000000000821ABC123\x1D" "93Ab1c"});

    const std::vector<JsonValue> journal = PrintJournal(root_ + "/journal.jsonl").Recent(10);
    ASSERT_EQ(journal.size(), 1u);
    const std::string id = journal[0].Find("job")->AsString();
    EXPECT_TRUE(id.starts_with("test-")) << id;
    // "test-" is 5 characters, which leaves 12 for the part that tells labels apart.
    EXPECT_EQ(id.size(), 17u);
    EXPECT_EQ(journal[0].Find("state")->AsString(), "Submitted");
}

TEST_F(PrinterFormCupsTest, ADriverOfAnotherLanguageStopsBeforeAnyDialog) {
    // This filter means ZPL while the example profile is TSPL. The flow compares them before it
    // asks anything, so no answers are scripted.
    printer_.DriverFilter = "rastertozpl";
    EXPECT_EQ(Run(test::Example()), std::nullopt);
    EXPECT_TRUE(dialogs_.Dialogs().empty());
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].first, "Пробная этикетка не отправлена: драйвер ожидает язык ZPL.");
    EXPECT_EQ(reports_[0].second, "Драйвер этого принтера ожидает язык ZPL, а в настройках — TSPL.");
    EXPECT_TRUE(transport_->Jobs().empty());
}

TEST_F(PrinterFormCupsTest, DecliningSendsNothingAndEachLabelHasItsOwnId) {
    dialogs_.Answer({"cancel"});
    EXPECT_EQ(Run(test::Example()), std::nullopt);
    EXPECT_TRUE(transport_->Jobs().empty());
    EXPECT_TRUE(reports_.empty());

    dialogs_.Answer({"confirm"});  // the result question is closed without an answer
    // Unlike the nullopt of a declined confirmation, "cancel" here means that the label was sent
    // and only the question about it went unanswered.
    EXPECT_EQ(Run(test::Example()), "cancel");
    dialogs_.Answer({"confirm", "yes"});
    EXPECT_EQ(Run(test::Example()), "yes");
    const std::vector<JsonValue> journal = PrintJournal(root_ + "/journal.jsonl").Recent(10);
    // Three runs but two entries: the declined one never reached the journal.
    ASSERT_EQ(journal.size(), 2u);
    const std::string a = journal[0].Find("job")->AsString();
    const std::string b = journal[1].Find("job")->AsString();
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.starts_with("test-") && b.starts_with("test-"));
}

TEST_F(PrinterFormCupsTest, ARefusedSendIsReportedInWords) {
    // The scheduler has no such queue, so the flow gets past the confirmation and fails at the
    // send.
    printer_.Queue = "Missing";
    dialogs_.Answer({"confirm"});
    EXPECT_EQ(Run(test::Example()), std::nullopt);
    // The first is the progress text, the second the failure.
    ASSERT_EQ(reports_.size(), 2u);
    // The failure carries the same words as its text and as its detail.
    EXPECT_EQ(reports_[1].first, reports_[1].second.value_or(""));
    // Either wording will do: the test requires an explanation in words, not a particular failure
    // state.
    EXPECT_TRUE(reports_[1].first.starts_with("Не удалось передать этикетку принтеру: ") ||
                reports_[1].first.starts_with("Пробная этикетка не отправлена: "))
        << reports_[1].first;
    EXPECT_EQ(dialogs_.Dialogs().size(), 1u);  // no result question
}

}  // namespace
}  // namespace daduz
