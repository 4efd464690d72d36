/*
 * Checks what the support report shows and what it hides. Single strings go through the masking
 * functions first, then whole reports through Build, and then Save is tried on permitted and
 * refused paths. The fixture pins the time zone and the print clock, which are shared by the whole
 * process, so dates in the expected texts are exact. The last two tests need no fixture: they pin
 * the wording of fault messages, the reading of the system name and the rounding of attachment
 * sizes.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <filesystem>
#include <fstream>

#include "app/support/ErrorReportTexts.h"
#include "app/support/FeedbackForm.h"
#include "app/support/SupportReport.h"
#include "app/support/SupportTestSupport.h"
#include "app/support/SupportText.h"
#include "core/base/Errors.h"
#include "core/culture/PrintClock.h"
#include "core/json/JsonReader.h"

namespace daduz::test {
namespace {

// Holds the process at 09:05:07 on 14 March 2025, Moscow time, for each test. The base set-up runs
// first and its tear-down last, so the zone and clock changes are nested inside it.
class SupportReportTest : public SupportFixture {
  protected:
    void SetUp() override {
        SupportFixture::SetUp();
        const char* tz = std::getenv("TZ");
        // Copied into a string because the pointer from getenv may go stale once setenv replaces
        // the variable. An empty optional means TZ was unset, which is different from set but
        // empty.
        tz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        ::setenv("TZ", "Europe/Moscow", 1);
        ::tzset();
        // The last argument is the offset from UTC in minutes: 180 appears as +03:00 in the
        // report's "Создан" line.
        PrintClock::FixForTesting(PrintMoment::Of(2025, 3, 14, 9, 5, 7, 180));
    }
    void TearDown() override {
        PrintClock::FixForTesting(std::nullopt);
        // An unset TZ has to be removed again, not set to an empty text. The tzset call after it
        // makes the C library take up the restored zone.
        tz_ ? ::setenv("TZ", tz_->c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
        SupportFixture::TearDown();
    }
    // The TZ value found before the test; it must survive until TearDown.
    std::optional<std::string> tz_;
};

// Expected texts are built from the mask constant itself, so these tests check where the mask
// lands and not how it looks.
const std::string M = SupportReport::kMask;

TEST_F(SupportReportTest, AddressMasks) {
    // Each row is an input and the whole expected output. A port after an IPv4 address stays
    // visible, as does the path after a UNC host, while a web address is hidden with its path and
    // query. Lookalikes such as "12:30", "deadbeef" and model names must come through unchanged.
    const struct {
        const char* in;
        std::string out;
    } cases[] = {
        {"see http://printer.local/page?x=1 now", "see " + M + " now"},
        {"HTTPS://Maker.Example", M},
        {"ipp+s.x-y://h", M},
        {"at 192.168.1.20:9100", "at " + M + ":9100"},
        {"10_0_0_1 and 10-0-0-1", M + " and " + M},
        {"fe80::1%eth0 up", M + " up"},
        {"::1", M},
        {"mac 00:1A:2B:3C:4D:5E.", "mac " + M + "."},
        {"00-1a-2b-3c-4d-5e", M},
        {"host printer.office.lan.", "host " + M},
        {"zebra-zd420.local", M},
        {R"(\\fileserver\labels\2025)", R"(\\)" + M + R"(\labels\2025)"},
        // File names read as host names: the mask errs on the side of hiding.
        {"saved job.qx", "saved " + M},
        {"Zebra ZD420 (203 dpi)", "Zebra ZD420 (203 dpi)"},
        {"deadbeef cafe 12:30", "deadbeef cafe 12:30"},
        {"Xprinter_XP-365B", "Xprinter_XP-365B"},
        {"адрес 192.168.0.1 принтера", "адрес " + M + " принтера"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SupportReport::NoAddress(std::string(c.in)), c.out) << c.in;
    }
    // A missing value is shown as a question mark, so the reader can tell it from an empty one.
    EXPECT_EQ(SupportReport::NoAddress(std::nullopt), "?");
    // A dotted run far longer than any host name would take the host-name pattern too long:
    // it is hidden whole.
    std::string dotted;
    while (dotted.size() < 4'000) {
        dotted += "a.";
    }
    EXPECT_EQ(SupportReport::NoAddress(dotted), M);
    // Long texts of the usual kinds stay within the limit and keep what is not an address.
    std::string hexLike;
    std::string trace;
    // The shorter text decides the end: 445 passes of 9 characters give 4,005 for hexLike, and
    // trace has grown to about 24,000 by then.
    while (hexLike.size() < 4'000) {
        hexLike += "ab:cd:ef ";
        trace += "at Daduz.Print.Dispatch.Send(Job) in dispatch.cpp:120 ";
    }
    // Groups of three hex pairs are too short for a hardware address, so nothing here may be
    // masked.
    EXPECT_EQ(SupportReport::NoAddress(hexLike), hexLike);
    // NoNetworkAddress leaves dotted names alone, where NoAddress would take "dispatch.cpp" for a
    // host, as it does "job.qx" above.
    EXPECT_EQ(SupportReport::NoNetworkAddress(trace), trace);
    // Faults keep dotted type names, never their addresses.
    EXPECT_EQ(SupportReport::NoNetworkAddress(std::string("System.IO.IOException at 10.1.2.3")),
              "System.IO.IOException at " + M);
}

TEST_F(SupportReportTest, MarkingCodeAndAccountMasks) {
    // A group separator (\x1d) hides the whole run of non-space characters around it; without one,
    // the 01 and 21 groups have to be present. So 01 with 14 digits alone stays, and so does a
    // code glued to a preceding letter. The literal "x" "\x1d" "93ab" is split because a hex
    // escape would otherwise swallow the digits that follow.
    const struct {
        std::string in;
        std::string out;
    } codes[] = {
        {"code 0104601234567890215abc!x end", "code " + M + " end"},
        {"(01)04601234567890(21)abc", M},
        {"x" "\x1d" "93ab rest", M + " rest"},
        {"one two\x1dthree four", "one " + M + " four"},
        {std::string(3'000, 'q') + "\x1d", M},
        {"0104601234567890 only a GTIN", "0104601234567890 only a GTIN"},
        {"a01046012345678902155", "a01046012345678902155"},
    };
    for (const auto& c : codes) {
        EXPECT_EQ(SupportReport::NoMarkingCode(c.in), c.out) << c.in;
    }
    // The home folder becomes "~" only where a path starts with it; elsewhere the account name is
    // masked as a whole word. So "/srv/home/mila/x" keeps its folders but loses the name, and
    // "milana" is untouched.
    const SupportReport::Account mila{"/home/mila", "mila"};
    const struct {
        const char* in;
        std::string out;
    } paths[] = {
        {"/home/mila/Документы/a.qx", "~/Документы/a.qx"},
        {"open '/home/mila' failed", "open '~' failed"},
        {"/srv/home/mila/x", "/srv/home/" + M + "/x"},
        {"/home/milana/x", "/home/milana/x"},
        {"user mila, not milan", "user " + M + ", not milan"},
    };
    for (const auto& c : paths) {
        EXPECT_EQ(SupportReport::NoAccount(c.in, mila), c.out) << c.in;
    }
}

TEST_F(SupportReportTest, WithNothingToReport) {
    const std::string report = SupportReport::Build({}, {}, {}, std::nullopt);
    // The head stops at "Система: " because the system name depends on the machine; the check
    // below picks up again right after it.
    const std::string head = "Daduz Dorvane — отчёт для поддержки\nСоздан: 2025-03-14 09:05:07 +03:00\n"
                             "Программа: Daduz Dorvane 1.0.10\nСистема: ";
    ASSERT_EQ(report.substr(0, head.size()), head);
    EXPECT_NE(report.find("; печать: Linux (CUPS)\n"
                          "В отчёте нет содержимого этикеток, таблиц, кодов маркировки, ключей и "
                          "паролей.\n\nПринтеры (0):\n\nПоследние задания печати (0):\n\n"
                          "Последняя ошибка программы:\nнет\n"),
              std::string::npos)
        << report;
    // A fault record of nothing but white space counts as no fault.
    EXPECT_TRUE(SupportReport::Build({}, {}, {}, std::string(" \n")).ends_with("ошибка программы:\nнет\n"));
    // A fault record of a million characters: its last 4,000, addresses masked.
    std::string huge;
    while (huge.size() < 1'000'000) {
        huge += "ж at 10.0.0.1\n";
    }
    const std::string tail = SupportReport::Build({}, {}, {}, huge);
    // One line end belongs to the record and the other is added by Build.
    EXPECT_TRUE(tail.ends_with("ж at " + M + "\n\n")) << tail.substr(tail.size() - 40);
    EXPECT_EQ(tail.find("10.0.0.1"), std::string::npos);
    // size() counts bytes, and "ж" takes two in UTF-8, so the margin is twice the 4,000-character
    // limit.
    EXPECT_LT(tail.size(), report.size() + 8'000);
}

TEST_F(SupportReportTest, PrintersJobsAndFaultAreMasked) {
    PrinterDescription office;
    office.Queue = "lbl-10.0.0.7";
    office.DisplayName = "Склад http://printer.lan/ 0104601234567890215abc";
    office.MakeModel = "Xprinter XP-365B";
    office.DeviceUri = "socket://192.168.1.50:9100";
    office.IsDefault = true;
    office.DriverFilter = "application/vnd.cups-raw 0 tspl";
    office.Dpi = 203;
    office.DefaultPageSize = "w58h40";
    PrinterDescription bare;
    // A printer with almost nothing filled in, to show the fallback texts. Its address has no
    // colon, hence no scheme, and reads as "Other (?)".
    bare.Queue = "bare";
    bare.DisplayName = "bare";
    bare.DeviceUri = "nocolon";
    PrinterSettings settings;
    DaduzPrinterProfile profile;
    profile.DaduzWidthMm = 58.5;
    profile.DaduzHeightMm = 40;
    profile.Direction = 1;
    profile.Revision = 3;
    // Settings are looked up by the real queue name; masking applies to the printed text only, or
    // this profile would not be found.
    settings.Set(office.Queue, profile);
    // The first job's 06:00 UTC must print as 09:00 Moscow time and its known detail in Russian.
    // The second has a time and a state that cannot be interpreted, which are shown as they are.
    // The third has only a detail, so the other fields fall back to "?" and the copies to nothing.
    const std::vector<JsonValue> jobs = {
        JsonReader::Parse(R"({"time":"2025-03-14T06:00:00Z","printer":"lbl 10.0.0.7","copies":3,)"
                          R"("state":"Submitted","detail":"handed to the queue; physical result not verified"})"),
        JsonReader::Parse(R"({"time":"yesterday","printer":"p","state":"Odd",)"
                          R"("detail":"code 0104601234567890215xyz in /home/mila/jobs"})"),
        JsonReader::Parse(R"({"detail":"approval does not match the job"})"),
    };
    // The filler alone exceeds the 4,000-character limit, so the start of the record must be cut
    // while the lines after it survive.
    std::string fault = std::string(10'000, 'z') +
                        "\n2025-03-14 09:00:00 System.IO.IOException\n at 172.16.0.9 /home/mila/labels";
    ::setenv("HOME", "/home/mila", 1);
    // HOME names the invented account only during this call, so its folder is shortened to "~". It
    // goes back to the fixture's folder before an assertion can leave the test.
    const std::string report = SupportReport::Build({office, bare}, settings, jobs, fault);
    ::setenv("HOME", home_.c_str(), 1);
    // The fragments stand in report order. The driver line shows the host-name mask at work on
    // "vnd.cups", direction 1 reads as 180°, and 58.5 is written with a decimal comma.
    const std::string expected[] = {
        "Принтеры (2):\n",
        "- Склад " + M + " " + M + " [lbl-" + M + "] — по умолчанию\n",
        "  модель: Xprinter XP-365B; подключение: Network (socket)\n",
        "  драйвер: application/" + M + "-raw 0 tspl; язык: Tspl; разрешение: 203 dpi; размер по "
        "умолчанию: w58h40\n",
        "  настройки: Tspl, 203 dpi, этикетка 58,5×40 мм, PrinterSetting, скорость 4, плотность 8, "
        "поворот 180°, версия настроек 3\n",
        "- bare [bare]\n  модель: ; подключение: Other (?)\n  драйвер: нет данных; язык: не определён; "
        "разрешение: ? dpi; размер по умолчанию: ?\n",
        "  настройки: не сохранены\n\nПоследние задания печати (3):\n",
        "- 2025-03-14 09:00:00 lbl " + M + " копий 3 → передано принтеру: передано в очередь печати\n",
        "- yesterday p копий  → Odd: code " + M + " in ~/jobs\n",
        "- ? ? копий  → ?: подтверждение не совпадает с заданием\n",
        "Последняя ошибка программы:\n",
        "System.IO.IOException\n at " + M + " ~/labels\n",
    };
    // Each search starts where the last match ended, so the fragments must appear in this order
    // and one piece of text cannot satisfy two of them.
    size_t at = 0;
    for (const std::string& line : expected) {
        const size_t found = report.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n---\n" << report;
        at = found + line.size();
    }
    // The last 4,000 characters of the fault only.
    // The last 4,000 characters of the fault only, before masking: the address and the home
    // folder each became one character, and the line end follows.
    const std::string heading = "Последняя ошибка программы:\n";
    const std::string tail = report.substr(report.find(heading) + heading.size());
    EXPECT_EQ(SupportText::Length(tail), 4'000u - 9 - 9 + 1);
    EXPECT_EQ(report.find("0104601234567890"), std::string::npos);
    EXPECT_EQ(report.find("/home/mila"), std::string::npos);
}

TEST_F(SupportReportTest, SaveWritesTheFileOnlyWhereTheUserMay) {
    const std::string text = "отчёт\n";
    const std::string path = temp_ + "/out/" + SupportReport::SuggestedName(PrintMoment::Of(2025, 3, 14));
    std::filesystem::create_directories(temp_ + "/out");
    SupportReport::Save(path, text);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    EXPECT_EQ(std::filesystem::path(path).filename(), "Daduz Dorvane — отчёт для поддержки 2025-03-14.txt");
    // Inside the data root but outside documents and temp; over the cap; a link.
    EXPECT_THROW(SupportReport::Save(root_ + "/runtime/profile/r.txt", text), PraloError);
    // 4,194,305 bytes is one more than 4 MiB.
    EXPECT_THROW(SupportReport::Save(temp_ + "/out/big.txt", std::string(4'194'305, 'x')), PraloError);
    // A refusal must come before the file is created, so not even an empty one is left behind.
    EXPECT_FALSE(std::filesystem::exists(root_ + "/runtime/profile/r.txt"));
    EXPECT_FALSE(std::filesystem::exists(temp_ + "/out/big.txt"));
    // The earlier report is read again to show that the refused saves did not touch it.
    std::ifstream again(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), text);
}

TEST(ErrorReportTextsTest, FaultTextOutgoingAndSystemName) {
    // The flag says whether the backup was written. Counts 2 and 17 are printed in the message, 0
    // and 1 are not; a failed backup asks for saving and a restart even at 0.
    EXPECT_EQ(ErrorReportTexts::FaultText(1, true),
              "Произошла ошибка. Работу можно продолжить. Несохранённые изменения записаны в "
              "резервную копию.");
    EXPECT_EQ(ErrorReportTexts::FaultText(0, false),
              "Не удалось создать резервную копию. Сохраните документы и перезапустите программу.");
    EXPECT_EQ(ErrorReportTexts::FaultText(2, true),
              "Повторяющиеся ошибки: 2. Несохранённые изменения записаны в резервную копию. "
              "Перезапустите программу перед печатью.");
    EXPECT_EQ(ErrorReportTexts::FaultText(17, false),
              "Повторяющиеся ошибки: 17. Не удалось создать резервную копию. Сохраните документы и "
              "перезапустите программу.");

    // A blank comment leaves the report exactly as it was, without a heading; a real one is
    // trimmed and closed with a single line end.
    EXPECT_EQ(ErrorReportTexts::Outgoing("report\n\n", "  "), "report\n\n");
    EXPECT_EQ(ErrorReportTexts::Outgoing("report\n\n", "  печатал\n"),
              "report\n\nКомментарий:\nпечатал\n");

    EXPECT_EQ(ErrorReportTexts::PrettyName("NAME=Debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              "Debian GNU/Linux 12 (bookworm)");
    // Single quotes are stripped from the outside only, so the double quotes within stay. In the
    // next case the backslashes are removed as escapes.
    EXPECT_EQ(ErrorReportTexts::PrettyName("PRETTY_NAME='Alt \"x\"'"), "Alt \"x\"");
    EXPECT_EQ(ErrorReportTexts::PrettyName("PRETTY_NAME=\"a \\\"b\\\"\""), "a \"b\"");
    // With no PRETTY_NAME line the generic name is used.
    EXPECT_EQ(ErrorReportTexts::PrettyName("ID=debian\n"), "Linux");
    // The real name differs between machines, so only its presence can be checked.
    EXPECT_FALSE(ErrorReportTexts::SystemName().empty());
}

TEST(FeedbackSizeTest, SizeTexts) {
    // The unit is chosen from the byte count before rounding, so 1,048,575 reads as 1024 КБ and
    // one byte more as 1 МБ. Kilobytes are rounded to whole numbers, with 1 as the least.
    // Megabytes keep one decimal unless it is zero: 1,625,293 bytes is just over 1.55 and gives
    // 1,6.
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "1 КБ"},          {511, "1 КБ"},          {1'000, "1 КБ"},        {1'536, "2 КБ"},
        {1'048'575, "1024 КБ"}, {1'048'576, "1 МБ"},  {1'572'864, "1,5 МБ"},  {10'485'760, "10 МБ"},
        {1'625'293, "1,6 МБ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FeedbackForm::SupportReportSize(c.bytes), c.text) << c.bytes;
    }
}

}  // namespace
}  // namespace daduz::test
