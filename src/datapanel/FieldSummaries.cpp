/*
 * Turns one label field into the short line a data card shows, picking the wording by the field's
 * kind and falling back to its plain value for kinds without wording of their own. Counter numbers
 * and marking-code products come through optional callbacks, and an absent callback still leaves a
 * usable line. FieldSampleNow supplies a moment that stays fixed for one document state, so values
 * computed from it do not drift between calls.
 */
#include "datapanel/FieldSummaries.h"

#include "core/culture/CountWords.h"
#include "core/culture/PrintClock.h"
#include "core/document/DocumentFields.h"
#include "core/json/ValueRules.h"

namespace daduz {

std::string FieldSummaries::Summary(const JsonValue& field, const PrintMoment& moment,
                                    const Sources& sources) {
    const std::string kind = ValueRules::S(field, "kind");
    if (kind == "counter") {
        const int64_t next = sources.Next ? sources.Next(field) : DocumentFields::Start(field);
        return "следующий " + DocumentFields::CounterText(field, next);
    }
    if (kind == "column")
        return "столбец «" + ValueRules::S(field, "column") + "»";
    if (kind == "honestSign")
        return HonestSummary(field, sources.Products ? sources.Products() : std::vector<HonestProduct>{});
    const std::string value = DocumentFields::Value(field, moment);
    if (kind == "bestBefore") {
        // An offset that is absent or does not convert to an integer counts as 0. With 3 and
        // "days" the line starts "+3 дня · " and ends with the field's value.
        const JsonValue* amount = field.Find("offsetAmount");
        const int64_t n = amount ? amount->ToInt64().value_or(0) : 0;
        return "+" + std::to_string(n) + " " +
               std::string(UnitWord(ValueRules::S(field, "offsetUnit"), n)) + " · " + value;
    }
    return value;
}

std::string FieldSummaries::HonestSummary(const JsonValue& field,
                                          const std::vector<HonestProduct>& products) {
    const std::string gtin = ValueRules::S(field, "gtin");
    for (const HonestProduct& p : products) {
        if (p.Gtin != gtin)
            continue;
        const std::string label =
            p.Name == "Название не указано" ? "товар " + gtin : "«" + p.Name + "»";
        return label + " · свободно " + std::to_string(p.Free);
    }
    // Also the outcome of an empty list, so a missing product source reads the same as a product
    // without codes.
    return "товар " + gtin + " · кодов нет";
}

std::string_view FieldSummaries::UnitWord(std::string_view unit, int64_t count) {
    if (unit == "days")
        return CountWords::Word(count, "день", "дня", "дней");
    if (unit == "months")
        return CountWords::Word(count, "месяц", "месяца", "месяцев");
    // Every unit other than "days" and "months", an empty one included, is worded in years.
    return CountWords::Word(count, "год", "года", "лет");
}

std::pair<std::string, double> FieldSummaries::RecentUnits(std::string_view setting) {
    if (setting == "cm")
        return {"см", 10};
    if (setting == "in")
        return {"дюйм", 25.4};
    return {"мм", 1};
}

FieldSampleNow::FieldSampleNow(Clock clock) : clock_(std::move(clock)) {
    // Calling an empty std::function throws, so At relies on clock_ being set here.
    if (!clock_)
        clock_ = [] { return PrintClock::Now(); };
}

PrintMoment FieldSampleNow::At(std::string_view documentId, int64_t generation, int64_t revision) {
    std::string key = std::string(documentId) + "|" + std::to_string(generation) + "|" +
                      std::to_string(revision);
    if (!moment_ || key != key_) {
        key_ = std::move(key);
        moment_ = clock_();
    }
    return *moment_;
}

}  // namespace daduz
