/*
 * Turns the state of an interrupted print job into dialog texts, reads back the user's answer
 * about the last whole label, and works out what closing the job settles. Nothing here keeps state
 * or changes a job: the functions take a job or a label range and return values that
 * PrintJobResume applies. Labels count from 1 and a sent count of n stands for labels 1 to n, so
 * "nothing of this range came out" is written as first - 1.
 */
#include "output/PrintJobOffer.h"

#include <algorithm>
#include <limits>

#include "core/base/TextForms.h"
#include "core/base/TextScan.h"
#include "core/culture/RussianCulture.h"
#include "core/document/DocumentFields.h"
#include "core/json/ValueRules.h"

namespace daduz {
namespace {

std::string N0(int64_t value) { return RussianCulture::Grouped(value); }

// A plain run of ASCII digits that fits a 64-bit number.
std::optional<int64_t> Digits(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (!TextScan::IsDigitByte(c)) return std::nullopt;
        const int d = c - '0';
        // Tested before multiplying, as signed overflow is undefined. With 922337203685477580 read
        // so far, a next digit 7 still fits and an 8 gives none.
        if (value > (std::numeric_limits<int64_t>::max() - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

}  // namespace

std::string PrintJobOffer::Text(const PrintJob& job, std::string_view prefix) {
    const std::string title =
        job.Title.empty() ? std::string("Без названия") : TextForms::PlainLine(job.Title, 200);
    return std::string(prefix) + "Задание «" + title + "» от " +
           RussianCulture::Format(job.Created.Moment, "dd.MM.yyyy HH:mm") +
           ": отправлено принтеру " + N0(job.Sent) + " из " + N0(job.Total) + "." +
           " Осталось отпечатать " + N0(job.Total - job.Sent) + ".";
}

std::string PrintJobOffer::CloseText(const PrintJob& job) {
    return "Закрыть задание печати?\nОставшиеся " + N0(job.Total - job.Sent) +
           " шт. не будут напечатаны.";
}

std::string PrintJobOffer::Shown(const PrintJob& job, int32_t n) {
    std::string out = std::to_string(n);
    if (!job.FirstNumbers.empty()) out += " (" + job.Numbers(n) + ")";
    return out;
}

std::string PrintJobOffer::FlightText(const PrintJob& job, int32_t first, int32_t last) {
    return "Этикетки с " + Shown(job, first) + " по " + Shown(job, last) +
           " могли не напечататься. Укажите последнюю целую этикетку.";
}

std::vector<PrintJobOffer::Choice> PrintJobOffer::FlightChoices(int32_t first, int32_t last) {
    // Resume compares the answer with these keys, so both places must change together. The sum is
    // made in 64 bits because last + 1 would overflow at the largest int32_t. For labels 11 to 20
    // the texts name 21 and 11.
    return {{"skip", "Продолжить с " + std::to_string(int64_t{last} + 1)},
            {"repeat", "Повторить с " + std::to_string(first)},
            {"last", "Указать последнюю"},
            {"cancel", "Отмена"}};
}

std::string PrintJobOffer::PrinterMissing(std::string_view queue) {
    return "Принтер задания не найден.\n«" +
           TextForms::PlainLine(TextForms::ReplaceAll(queue, "_", " "), 200) +
           "» не найден. Задание сохранено. Подключите принтер и продолжите печать.";
}

std::string PrintJobOffer::ReadFailures(size_t count, std::string_view folder) {
    return "Не удалось прочитать задания печати: " + std::to_string(count) +
           ".\nЕсли печать прерывалась, проверьте напечатанные этикетки и напечатайте "
           "недостающие заново. Файлы заданий сохранены в папке «" +
           std::string(folder) + "».";
}

// Takes the first counter in document order, or null. LastHint and LastDone both ask here, so the
// number the user is asked for is the one the entry is checked against.
const JsonValue* PrintJobOffer::CounterField(const PrintJob& job) {
    for (const JsonValue* variable : DocumentFields::List(job.Document)) {
        if (DocumentFields::IsCounter(*variable)) return variable;
    }
    return nullptr;
}

std::string PrintJobOffer::LastHint(const PrintJob& job, int32_t first, int32_t last) {
    const JsonValue* field = CounterField(job);
    if (!field) {
        return "Порядковый номер этикетки в задании, от " + std::to_string(int64_t{first} - 1) +
               " (ничего не вышло) до " + std::to_string(last) + ".";
    }
    const std::string id = ValueRules::S(*field, "id");
    const auto hit = job.FirstNumbers.find(id);
    // The number on label 1: the one recorded in the job, else the field's own start. Label k lies
    // k - 1 steps further on; LastDone inverts this, so both must start from the same number.
    const int64_t d = hit != job.FirstNumbers.end() ? hit->second : DocumentFields::Start(*field);
    const auto text = [&](int32_t k) {
        return DocumentFields::CounterText(*field, DocumentFields::After(*field, d, k - 1));
    };
    return "Номер «" + TextForms::PlainLine(ValueRules::S(*field, "name"), 200) +
           "» на последней целой этикетке, от " + text(first) + " до " + text(last) +
           "; если не вышла ни одна — оставьте поле пустым.";
}

std::optional<int32_t> PrintJobOffer::LastDone(const PrintJob& job, int32_t first, int32_t last,
                                               std::string_view entry) {
    const std::string trimmed = TextForms::TrimWhiteSpace(entry);
    const JsonValue* field = CounterField(job);
    // A blank entry means that no label came out, but just where the hint says so. Without a
    // counter the user types first - 1 instead, and a blank is no answer.
    if (trimmed.empty()) {
        if (field) return first - 1;
        return std::nullopt;
    }
    const auto value = Digits(trimmed);
    if (!value) return std::nullopt;
    if (!field) {
        if (*value < int64_t{first} - 1 || *value > last) return std::nullopt;
        return static_cast<int32_t>(*value);
    }
    const std::string id = ValueRules::S(*field, "id");
    const auto hit = job.FirstNumbers.find(id);
    const int64_t d = hit != job.FirstNumbers.end() ? hit->second : DocumentFields::Start(*field);
    const int64_t step = std::max<int64_t>(1, DocumentFields::Step(*field));
    // With d = 100, step 5 and labels 3 to 6, entry 120 gives 20 / 5 + 1 = label 5. 118 falls
    // between two numbers and 105 is label 2, outside the range, so both give none. The step is at
    // least 1, which keeps the division defined.
    if (*value < d || (*value - d) % step != 0) return std::nullopt;
    const int64_t g = (*value - d) / step + 1;
    if (g < first || g > last) return std::nullopt;
    return static_cast<int32_t>(g);
}

PrintJobOffer::Closing PrintJobOffer::Close(const PrintJob& job) {
    Closing closing;
    // Labels in flight may have come out, so they count as printed. With 40 sent, 41 to 60 in
    // flight and 100 in total this is 60: codes 41 to 60 become printed and 61 to 100 free. Sent
    // must not exceed Total, or std::clamp is undefined.
    closing.Printed = std::clamp(std::max(job.Sent, job.InFlightLast.value_or(0)), job.Sent,
                                 job.Total);
    if (!job.Codes.empty()) {
        closing.ToPrinted = job.CodesOf(job.Sent, closing.Printed);
        closing.ToFree = job.CodesOf(closing.Printed, job.Total);
        closing.FreeNote = "Возвращены в свободные " + std::to_string(closing.ToFree.size()) +
                           ": задание закрыто";
    }
    closing.GiveBack = job.Reserved && !job.FirstNumbers.empty() && closing.Printed < job.Total;
    return closing;
}

int32_t PrintJobOffer::AfterFlight(std::string_view choice, int32_t first, int32_t last) {
    // Any choice but "skip" is taken as a repeat, so callers sort out the other keys first. For
    // labels 11 to 20, "skip" gives 20 and "repeat" gives 10.
    return choice == "skip" ? last : first - 1;
}

}  // namespace daduz
