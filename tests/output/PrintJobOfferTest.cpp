/*
 * Checks the texts and decisions for a print job that stopped before its end. A job records how
 * many labels were sent and, possibly, a range in flight whose fate is unknown. The user's answer
 * about that range becomes a new sent count, and closing a job splits its codes and numbers into
 * used and unused. Label ordinals count from one throughout, so a sent count is also the ordinal
 * of the last label sent.
 */
#include "output/PrintJobOffer.h"

#include <gtest/gtest.h>

namespace daduz {
namespace {

// A stopped job without counters, codes or title. The expected texts repeat its fixed date and
// hour, so changing Created means changing them too.
PrintJob Job(int32_t total, int32_t sent) {
    PrintJob job;
    job.Id = "a1";
    job.Created = *DateTimeOffset::Parse("2025-12-28T10:00:00.0000000+03:00");
    job.Queue = "Label";
    job.Total = total;
    job.Sent = sent;
    job.State = "stopped";
    job.Document = JsonValue::MakeObject();
    job.Document.Set("variables", JsonValue::MakeArray());
    return job;
}

// Adds one counter field, so label n carries first + (n - 1) * step.
PrintJob Counted(int32_t total, int32_t sent, int64_t first, int64_t step) {
    PrintJob job = Job(total, sent);
    JsonValue field = JsonValue::MakeObject();
    field.Set("id", JsonValue::String("n"));
    field.Set("name", JsonValue::String("Партия"));
    field.Set("kind", JsonValue::String("counter"));
    field.Set("start", JsonValue::Integer(first));
    field.Set("step", JsonValue::Integer(step));
    field.Set("digits", JsonValue::Integer(0));
    JsonValue::Array variables;
    variables.push_back(std::move(field));
    job.Document.Set("variables", JsonValue::MakeArray(std::move(variables)));
    // First numbers are looked up by the field's id, while the texts show its name.
    job.FirstNumbers["n"] = first;
    return job;
}

TEST(PrintJobOfferTest, TheOfferTellsWhatWasSentAndWhatIsLeft) {
    PrintJob job = Job(100, 40);
    EXPECT_EQ(PrintJobOffer::Text(job, ""),
              "Задание «Без названия» от 28.12.2025 10:00: отправлено принтеру 40 из 100. "
              "Осталось отпечатать 60.");
    // The override character in the title would reorder the text around it, so it is shown as a
    // replacement character. Numbers from a thousand up are grouped with a no-break space: 12,000
    // less 40 leaves 11,960.
    job.Title = "Сыр\u202Eвкусный";
    job.Total = 12'000;
    EXPECT_EQ(PrintJobOffer::Text(job, "Печать остановлена. "),
              "Печать остановлена. Задание «Сыр\uFFFDвкусный» от 28.12.2025 10:00: отправлено "
              "принтеру 40 из 12\u00A0000. Осталось отпечатать 11\u00A0960.");
    EXPECT_EQ(PrintJobOffer::CloseText(job),
              "Закрыть задание печати?\nОставшиеся 11\u00A0960 шт. не будут напечатаны.");
    // The queue name is shown with its underscore as a space.
    EXPECT_EQ(PrintJobOffer::PrinterMissing("Label_2"),
              "Принтер задания не найден.\n«Label 2» не найден. Задание сохранено. Подключите "
              "принтер и продолжите печать.");
}

TEST(PrintJobOfferTest, TheInFlightQuestionNamesLabelsAndTheirNumbers) {
    const PrintJob plain = Job(100, 40);
    EXPECT_EQ(PrintJobOffer::FlightText(plain, 41, 45),
              "Этикетки с 41 по 45 могли не напечататься. Укажите последнюю целую этикетку.");
    const auto choices = PrintJobOffer::FlightChoices(41, 45);
    ASSERT_EQ(choices.size(), 4u);
    EXPECT_EQ(choices[0].Text, "Продолжить с 46");
    EXPECT_EQ(choices[1].Text, "Повторить с 41");
    EXPECT_EQ(choices[2].Text, "Указать последнюю");
    EXPECT_EQ(choices[3].Text, "Отмена");
    // The result is the new sent count. Skipping takes the whole range as done, giving 45;
    // repeating goes back to just before its first label, giving 40.
    EXPECT_EQ(PrintJobOffer::AfterFlight("skip", 41, 45), 45);
    EXPECT_EQ(PrintJobOffer::AfterFlight("repeat", 41, 45), 40);

    // Label 41 carries 1000 + 40 * 10 = 1400 and label 45 carries 1440.
    const PrintJob counted = Counted(100, 40, 1000, 10);
    EXPECT_EQ(PrintJobOffer::FlightText(counted, 41, 45),
              "Этикетки с 41 («Партия» 1400) по 45 («Партия» 1440) могли не напечататься. "
              "Укажите последнюю целую этикетку.");
}

// The range asked about is labels 1 to 5. With a counter the entry is the number printed on the
// label: 1020 is (1020 - 1000) / 10 + 1 = 3. Without one it is the ordinal itself. Nothing printed
// is an empty entry in the first case and 0 in the second, where an empty entry is refused. Signs,
// inner blanks and numbers too long for an integer are refused as well.
TEST(PrintJobOfferTest, TheLastWholeLabelIsReadFromACounterNumberOrAnOrdinal) {
    const PrintJob counted = Counted(100, 0, 1000, 10);
    const PrintJob plain = Job(100, 0);
    struct Case {
        const PrintJob* job;
        const char* entry;
        std::optional<int32_t> sent;
    } cases[] = {
        {&counted, "1020", 3},
        {&counted, " 1020 ", 3},
        {&counted, "1000", 1},
        {&counted, "1040", 5},
        {&counted, "1025", std::nullopt},  // not on the step
        {&counted, "1060", std::nullopt},  // past the range
        {&counted, "990", std::nullopt},   // below the first number
        {&counted, "", 0},                 // nothing came out
        {&counted, "+1020", std::nullopt},
        {&counted, "1 020", std::nullopt},
        {&counted, "99999999999999999999", std::nullopt},
        {&plain, "0", 0},
        {&plain, "5", 5},
        {&plain, "6", std::nullopt},
        {&plain, "", std::nullopt},
        {&plain, "-1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintJobOffer::LastDone(*c.job, 1, 5, c.entry), c.sent) << "«" << c.entry << "»";
    }
    EXPECT_EQ(PrintJobOffer::LastHint(counted, 1, 5),
              "Номер «Партия» на последней целой этикетке, от 1000 до 1040; если не вышла ни "
              "одна — оставьте поле пустым.");
    EXPECT_EQ(PrintJobOffer::LastHint(plain, 41, 45),
              "Порядковый номер этикетки в задании, от 40 (ничего не вышло) до 45.");
}

TEST(PrintJobOfferTest, ClosingCountsInFlightLabelsPrintedAndGivesTheRestBack) {
    // Code i belongs to label i. Ten are sent and 11 and 12 are in flight, so 12 count as printed.
    // ToPrinted lists just the two codes that change state now, and the eight from 13 on are
    // freed.
    PrintJob coded = Job(20, 10);
    coded.InFlightFirst = 11;
    coded.InFlightLast = 12;
    for (int i = 1; i <= 20; ++i) coded.Codes["m"].push_back("code-" + std::to_string(i));
    const auto closing = PrintJobOffer::Close(coded);
    EXPECT_EQ(closing.Printed, 12);
    EXPECT_EQ(closing.ToPrinted, (std::vector<std::string>{"code-11", "code-12"}));
    ASSERT_EQ(closing.ToFree.size(), 8u);
    EXPECT_EQ(closing.ToFree.front(), "code-13");
    EXPECT_EQ(closing.FreeNote, "Возвращены в свободные 8: задание закрыто");
    EXPECT_FALSE(closing.GiveBack);

    // Numbers are given back when three things hold together: the job reserved them, it has a
    // counter, and labels remain. Each later case breaks one of these. In flight up to 100 counts
    // as 100 printed, so nothing remains.
    struct Case {
        const char* name;
        bool reserved;
        int32_t sent;
        std::optional<int32_t> inFlightLast;
        bool counters;
        bool giveBack;
    } cases[] = {
        {"reserved, labels left", true, 40, std::nullopt, true, true},
        {"not reserved", false, 40, std::nullopt, true, false},
        {"in flight up to the end", true, 40, 100, true, false},
        {"no counters", true, 40, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        PrintJob job = c.counters ? Counted(100, c.sent, 1, 1) : Job(100, c.sent);
        job.Reserved = c.reserved;
        if (c.inFlightLast) {
            job.InFlightFirst = c.sent + 1;
            job.InFlightLast = c.inFlightLast;
        }
        const auto closed = PrintJobOffer::Close(job);
        EXPECT_EQ(closed.GiveBack, c.giveBack) << c.name;
        // These jobs carry no codes, so both lists stay empty whatever happens to the numbers.
        EXPECT_TRUE(closed.ToPrinted.empty() && closed.ToFree.empty()) << c.name;
    }
}

}  // namespace
}  // namespace daduz
