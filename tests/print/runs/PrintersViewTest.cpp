/*
 * Checks the texts, icon tokens and choices that PrintersView derives from printer descriptions,
 * saved settings, link results and journal entries. The functions are called directly on values
 * built in memory, with no window, print system or settings file. Texts from outside first have
 * their control characters replaced and their length cut; the other functions then build titles,
 * status lines and banners from such values. The journal test goes from raw JSON lines through the
 * filter for one queue to finished table rows. It also sets the time zone of the whole process.
 */
#include "print/runs/PrintersView.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/json/JsonReader.h"
#include "core/json/ValueRules.h"
#include "print/PrintTestSupport.h"
#include "print/jobs/KnownPrinterModels.h"

namespace daduz {
namespace {

// Model, driver filter and resolution stay at their defaults, so a test sets just the ones it is
// about.
PrinterDescription Printer(std::string queue, std::string uri = "usb://Xprinter/XP-365B", bool isDefault = false) {
    PrinterDescription p;
    p.Queue = queue;
    p.DisplayName = queue;
    p.DeviceUri = std::move(uri);
    p.IsDefault = isDefault;
    return p;
}

TEST(PrintersViewTest, OutsideTextsArePlainAndCut) {
    // Each unwanted character or invalid byte turns into one U+FFFD rather than vanishing, so a
    // reader can see that something was there. That includes the marks that reverse the text
    // direction: with U+202E kept, "gnp.exe" would show as "exe.png".
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"Склад", "Склад"},
        {"a\nb\tc\x7f", "a\uFFFDb\uFFFDc\uFFFD"},
        {"\u202Egnp.exe", "\uFFFDgnp.exe"},
        {"x\u2067y\u200Fz\u2028", "x\uFFFDy\uFFFDz\uFFFD"},
        {"bad \xff byte", "bad \uFFFD byte"},
        {"<b>bold</b>", "<b>bold</b>"},  // shown as text, never markup
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintersView::Plain(c.in), c.out) << c.in;
    }
    // The limit is 80 characters, and the ellipsis is added to them. A text of exactly 80 stays
    // whole.
    const std::string longName(10'000, 'q');
    EXPECT_EQ(PrintersView::Plain(longName), std::string(80, 'q') + "…");
    EXPECT_EQ(PrintersView::Plain(std::string(80, 'q')), std::string(80, 'q'));
    // The cut counts characters, not bytes: each "ё" takes two bytes in UTF-8, so a cut after two
    // bytes would keep just one.
    EXPECT_EQ(PrintersView::Plain("ёёё", 2), "ёё…");
}

TEST(PrintersViewTest, RowsAndDots) {
    // An id is a fixed prefix and the first 12 characters of the name's hash, so its length and
    // characters do not depend on what the queue is called.
    EXPECT_EQ(PrintersView::RowId("Label"), "printers.list.q" + ValueRules::Hash("Label").substr(0, 12));
    EXPECT_EQ(PrintersView::RowId("a\"><script>").size(), std::string("printers.list.q").size() + 12);

    PrinterSettings settings;
    settings.DaduzPrinter = "Label";
    EXPECT_EQ(PrintersView::Title(Printer("Label"), settings), "Label  ★");
    EXPECT_EQ(PrintersView::Title(Printer("Other"), settings), "Other");

    using S = PrinterLinkState;
    // A missing result means the check is not done yet and looks the same as Unknown. NotConnected
    // is grey, while NoAnswer and Stopped count as errors.
    struct Case {
        std::optional<PrinterLinkResult> link;
        const char* dot;
    } dots[] = {{std::nullopt, "WarnIcon"},          {PrinterLinkResult{S::Ready, "готов", ""}, "OkIcon"},
                {PrinterLinkResult{S::NotConnected, "", ""}, "Grey"}, {PrinterLinkResult{S::NoAnswer, "", ""}, "ErrorIcon"},
                {PrinterLinkResult{S::Stopped, "", ""}, "ErrorIcon"}, {PrinterLinkResult{S::Unknown, "", ""}, "WarnIcon"}};
    for (const Case& c : dots) {
        EXPECT_EQ(PrintersView::DotToken(c.link), c.dot);
    }
    EXPECT_EQ(PrintersView::KindText(PrinterKind::Daduz), "этикетки");
    EXPECT_EQ(PrintersView::KindText(PrinterKind::Office), "листы");
    EXPECT_EQ(PrintersView::KindText(PrinterKind::Unknown), "тип не определён");
    // The kind is looked up here the same way, so the test fixes the order of the parts and not
    // what the model table says of this printer.
    PrinterDescription office = Printer("Office", "ipp://10.0.0.9/ipp/print");
    EXPECT_EQ(PrintersView::StatusLine(office, std::nullopt),
              "Сеть, " + PrintersView::KindText(KnownPrinterModels::Kind(office)) + ", проверка состояния");
    EXPECT_EQ(PrintersView::StatusLine(office, PrinterLinkResult{S::Ready, "готов", ""}).ends_with(", готов"), true);
}

TEST(PrintersViewTest, LowerKeepsAbbreviationsAndNames) {
    // Used to put a sentence behind a colon. A leading Cyrillic capital is lowered, while "USB"
    // and "Windows" stay. "Ё" has its own row because it lies outside the А to Я range in Unicode,
    // and an empty text has no first letter to look at.
    const std::pair<const char*, const char*> cases[] = {
        {"Принтер не найден.", "принтер не найден."}, {"USB-кабель", "USB-кабель"},
        {"Windows", "Windows"},  {"macOS остановлена", "macOS остановлена"},
        {"", ""},                {"Ё", "ё"},
        {"Порт закрыт", "порт закрыт"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(PrintersView::Lower(in), out) << in;
    }
    // The banner is built from the longer third text, passed through Lower, and not from the short
    // state in the second. A false flag, a ready printer or a missing result gives no banner.
    EXPECT_EQ(PrintersView::LinkBanner(PrinterLinkResult{PrinterLinkState::NotConnected, "не подключён",
                                                         "Принтер не найден. Проверьте кабель и питание"},
                                       true),
              "Связь не прошла: принтер не найден. Проверьте кабель и питание Затем нажмите «Проверить связь».");
    EXPECT_EQ(PrintersView::LinkBanner(PrinterLinkResult{PrinterLinkState::NotConnected, "", "X"}, false), "");
    EXPECT_EQ(PrintersView::LinkBanner(PrinterLinkResult{PrinterLinkState::Ready, "", "X"}, true), "");
    EXPECT_EQ(PrintersView::LinkBanner(std::nullopt, true), "");
}

TEST(PrintersViewTest, ModelLineNamesTheCupsQueue) {
    PrinterDescription p = Printer("Label", "usb://x", true);
    p.DriverFilter = "rastertotspl";
    p.Dpi = 203;
    // The parts are joined by a middle dot. A missing model is spelled out, whereas a missing
    // language, resolution or default mark is simply left out, as the second line shows.
    EXPECT_EQ(PrintersView::ModelLine(p),
              "Модель не указана · язык TSPL · 203 dpi · очередь CUPS: Label · принтер по умолчанию в системе");
    // The line break in the model is replaced as Plain does it, so the text stays on one line.
    p.MakeModel = "Xprinter\nXP-365B";
    p.DriverFilter.reset();
    p.Dpi.reset();
    p.IsDefault = false;
    EXPECT_EQ(PrintersView::ModelLine(p), "Xprinter\uFFFDXP-365B · очередь CUPS: Label");
}

TEST(PrintersViewTest, TwinsAndChoice) {
    // A and B share an address and so name each other. C and D have addresses that no other entry
    // has.
    std::vector<PrinterDescription> printers = {Printer("A", "usb://same"), Printer("B", "usb://same"),
                                                Printer("C", "usb://other", true), Printer("D", "")};
    EXPECT_EQ(PrintersView::Twins(printers[0], printers), "Тот же принтер, что и «B».");
    EXPECT_EQ(PrintersView::Twins(printers[1], printers), "Тот же принтер, что и «A».");
    EXPECT_EQ(PrintersView::Twins(printers[2], printers), std::nullopt);
    EXPECT_EQ(PrintersView::Twins(printers[3], printers), std::nullopt);

    // The cases give the order of choice: the queue asked for, then the default from the settings,
    // then a queue with a saved profile, then the system default, then the first in the list. A
    // name that is not among the printers is passed over: with "Gone too" and "Gone" missing, B
    // wins by its profile over C, the system default.
    PrinterSettings settings;
    EXPECT_EQ(PrintersView::Choose(std::nullopt, printers, settings), "C");  // the system default
    EXPECT_EQ(PrintersView::Choose(std::string("D"), printers, settings), "D");
    settings.Profiles.emplace_back("B", test::Example());
    settings.DaduzPrinter = "Gone";  // a default that no longer exists
    EXPECT_EQ(PrintersView::Choose(std::string("Gone too"), printers, settings), "B");
    settings.DaduzPrinter = "D";
    EXPECT_EQ(PrintersView::Choose(std::nullopt, printers, settings), "D");
    EXPECT_EQ(PrintersView::Choose(std::nullopt, {}, settings), std::nullopt);
    EXPECT_EQ(PrintersView::Choose(std::nullopt, {Printer("Z")}, PrinterSettings{}), "Z");
}

TEST(PrintersViewTest, JournalRows) {
    ::setenv("TZ", "Europe/Moscow", 1);
    ::tzset();
    // Moscow is three hours ahead of UTC, so 06:30Z has to show as 09:30. A time without the Z is
    // taken as UTC too: 07:00:00 becomes 10:00.
    std::vector<JsonValue> entries;
    for (const char* line : {
             R"({"time":"2026-03-14T06:30:00Z","job":"test-0123456789ab","printer":"Label","copies":1,"state":"Submitted"})",
             R"({"time":"2026-03-14T07:00:00","job":"run-1/1","printer":"Label","copies":250,"state":"DeliveryUnknown"})",
             R"({"time":"2026-03-14T07:00:00Z","job":"run-2/1","printer":"Other","copies":3,"state":"Refused"})",
             R"({"time":"soon","job":"run-3/1","printer":"Label","state":"Refused"})",
             R"({"printer":"Label","job":7,"copies":2,"state":"Odd"})",
         }) {
        entries.push_back(JsonReader::Parse(line));
    }
    const std::vector<JsonValue> mine = PrintersView::JournalFor(entries, "Label");
    ASSERT_EQ(mine.size(), 4u);
    using Row = PrintersView::JournalRow;
    // The rows come in reverse order of entry, not sorted by time, as the unreadable "soon" keeps
    // its place. Missing or unreadable parts show as "?", an unknown state keeps its own text in
    // grey, and a job whose name starts with "test-" is called a test label.
    EXPECT_EQ(PrintersView::JournalRows(mine),
              (std::vector<Row>{{"?", "Этикетки", "2", "Odd", "Grey"},
                                {"?", "Этикетки", "?", "Не отправлено", "ErrorIcon"},
                                {"14.03.2026 10:00", "Этикетки", "250", "Неизвестно, дошло ли", "WarnIcon"},
                                {"14.03.2026 09:30", "Пробная этикетка", "1", "Передано принтеру", "OkIcon"}}));
    std::vector<JsonValue> many;
    // Of 150 entries the last 100 are kept, newest first: 149 down to 50.
    for (int i = 0; i < 150; ++i) {
        many.push_back(JsonReader::Parse(R"({"printer":"Label","copies":)" + std::to_string(i) + "}"));
    }
    const auto rows = PrintersView::JournalRows(many);
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows.front().Copies, "149");
    EXPECT_EQ(rows.back().Copies, "50");
    EXPECT_EQ(PrintersView::StateText(nullptr), (std::pair<std::string, std::string>{"?", "Grey"}));
}

}  // namespace
}  // namespace daduz
