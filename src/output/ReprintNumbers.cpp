/*
 * Checks a typed range of counter numbers and words the prompts for printing it again. Check reads
 * both ends through Read, takes the step from the counter document and returns either a Range or a
 * message for the form. Numbers expands such a Range, and Confirm describes it. No state is kept
 * between calls.
 */
#include "output/ReprintNumbers.h"

#include <algorithm>

#include "core/base/TextForms.h"
#include "core/base/TextScan.h"
#include "core/culture/RussianCulture.h"
#include "core/document/DocumentFields.h"

namespace daduz {

int64_t ReprintNumbers::Suggested(int64_t start, int64_t next, int64_t step) {
    return std::max(start, next - step);
}

std::optional<int64_t> ReprintNumbers::Read(std::string_view text) {
    // Twelve digits reach 999999999999 at most, so the sum below cannot overflow. Leading zeros
    // count towards the twelve.
    if (text.empty() || text.size() > 12) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (!TextScan::IsDigitByte(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::vector<int64_t> ReprintNumbers::Range::Numbers() const {
    std::vector<int64_t> out;
    out.reserve(static_cast<size_t>(Count));
    for (int32_t i = 0; i < Count; ++i) out.push_back(First + i * Step);
    return out;
}

ReprintNumbers::Checked ReprintNumbers::Check(std::string_view first, std::string_view last,
                                              const JsonValue& counter, int64_t next,
                                              int32_t limit) {
    const auto a = Read(first);
    const auto b = Read(last);
    if (!a || !b) return {std::nullopt, std::string(kNotNumber)};
    // At least 1, because the count below divides by it.
    const int64_t step = std::max<int64_t>(1, DocumentFields::Step(counter));
    const std::string rangeError = "Укажите от 1 до " + RussianCulture::Grouped(limit) +
                                   " номеров, «по» не меньше «с»";
    if (*b < *a) return {std::nullopt, rangeError};
    // From 5 to 10 with step 3 the count is 5 / 3 + 1 = 2, for the numbers 5 and 8.
    const int64_t count = (*b - *a) / step + 1;
    // Tested while still 64-bit: only a count within the int32_t limit is narrowed on return.
    if (count > limit) return {std::nullopt, rangeError};
    // The range may end between two numbers of the series: what counts is the last number
    // it prints.
    const int64_t printed = next - step;
    if (*a + (count - 1) * step > printed) {
        // When the next number is smaller than the step, the last printed number is negative and
        // the message shows 0 instead.
        return {std::nullopt, "Номера после " +
                                  DocumentFields::CounterText(counter, std::max<int64_t>(printed, 0)) +
                                  " ещё не печатались"};
    }
    return {Range{*a, *b, step, static_cast<int32_t>(count)}, {}};
}

std::string ReprintNumbers::Confirm(const Range& range, const JsonValue& counter,
                                    std::string_view printer) {
    const std::string numbers =
        range.Count == 1 ? "номер " + DocumentFields::CounterText(counter, range.First)
                         : "номера " + DocumentFields::CounterText(counter, range.First) + "–" +
                               DocumentFields::CounterText(counter, range.Last);
    return "Напечатать ещё раз " + std::to_string(range.Count) + " шт., " + numbers + "?\nНа «" +
           TextForms::PlainLine(printer, 200) + "». Счётчик не изменится.";
}

std::string ReprintNumbers::Title(const JsonValue& counter) {
    const JsonValue* name = counter.Find("name");
    // A missing or non-text name leaves the quotes empty rather than failing.
    const std::string text = name && name->IsString() ? name->AsString() : std::string();
    return "Повторить печать номеров «" + TextForms::PlainLine(text, 200) + "»";
}

}  // namespace daduz
