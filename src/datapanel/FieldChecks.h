#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codes/FieldCounterStore.h"
#include "codes/HonestProduct.h"
#include "core/json/Json.h"

namespace daduz {

// What the field dialogs decide without a toolkit: the field each dialog would answer with
// (or its first problem, keyed by the row it belongs to), the counter's preview and the
// storing of its next number, the kind and product lists.
class FieldChecks {
  public:
    struct Problem {
        std::string Key;  // the row the problem belongs to
        std::string Message;
        bool operator==(const Problem&) const = default;
    };
    struct Candidate {
        std::optional<JsonValue> Field;
        std::optional<Problem> Trouble;
        int64_t Next = 0;  // counters: the next number typed
        bool Ok() const { return Field.has_value(); }
    };
    using Names = std::vector<std::string>;

    static constexpr int64_t kMaxStep = 1'000'000;
    static constexpr int64_t kMaxDigits = 12;
    static constexpr size_t kMaxColumn = 256;
    static constexpr size_t kMaxSample = 1024;

    static std::string NameMessage();
    // "Шаг: целое число от 1 до 1 000 000." (grouped as in "ru-RU").
    static std::string StepMessage();
    // "Начальный номер: целое число от 0 до 999 999 999 999." and "Срок: целое число от 0 до
    // <max>." (the shelf life's maximum in its unit).
    static std::string StartMessage();
    static std::string AmountMessage(int64_t max);
    static constexpr const char* kDuplicate = "Поле с таким названием уже есть.";
    static constexpr const char* kColumnMessage = "Укажите название столбца, как в первой строке таблицы.";
    static constexpr const char* kSampleMessage = "В примере больше 1 024 символов. Сократите текст.";
    static constexpr const char* kGtinMessage =
        "Номер товара: 14 цифр с верной контрольной цифрой, как в коде после (01).";
    static constexpr const char* kCounterBusy = "Счётчик используется другой печатью";
    static constexpr const char* kStoreFailed = "Не удалось запомнить номер: ";
    static constexpr const char* kNoValue = "—";

    // ASCII digits only (no sign, blank, group mark or other script's digits), at most
    // `max`; a longer run of digits is refused rather than wrapped.
    static std::optional<int64_t> Whole(std::string_view text, int64_t max);
    // The name problem shared by every dialog: invalid, then taken by another field.
    static std::optional<Problem> NameProblem(std::string_view name, const Names& others);

    // Dates and times; `amount` and `unit` count for a best-before date only.
    static Candidate Date(const JsonValue& field, const Names& others, std::string_view name,
                          std::string_view format, std::string_view amount, std::string_view unit);
    // The kinds the date dialog offers: its own, the best-before date, and a print date or
    // time only when the label has none; in the dialog's order with their captions.
    static std::vector<std::pair<std::string, std::string>> DateKinds(
        std::string_view own, const std::vector<std::string>& labelKinds);

    static Candidate Counter(const JsonValue& field, const Names& others, std::string_view name,
                             std::string_view start, std::string_view step, std::string_view digits,
                             std::string_view next);
    // n, n + step, n + 2 × step in the counter's digits, or "—" with a problem. Numbers
    // past the counter ceiling are never printed: the list stops before them and says so.
    static std::string CounterPreview(const Candidate& candidate);
    // The new start follows into the next number while the next still equals the old start.
    static bool NextFollowsStart(std::string_view next, std::string_view oldStart) {
        return next == oldStart;
    }
    // Stores a changed next number by compare-and-swap against what the dialog showed at
    // opening. None when stored (or nothing to store), else the text for the dialog.
    static std::optional<std::string> StoreNext(const FieldCounterStore& store,
                                                const JsonValue& counter, int64_t next,
                                                int64_t shownAtOpening);

    static Candidate Column(const JsonValue& field, const Names& others, std::string_view name,
                            std::string_view column, std::string_view sample);
    // The name the column gives a new field: the trimmed column while the name still holds
    // what was last filled in, it is a valid name and no other field has it.
    static std::optional<std::string> NameFromColumn(std::string_view column,
                                                     std::string_view currentName,
                                                     std::string_view lastFilled,
                                                     const Names& others);

    static Candidate Honest(const JsonValue& field, const Names& others, std::string_view name,
                            std::string_view gtin, bool remark);
    // The product list: key (GTIN, with "/remark" for the remark variant) and caption.
    static std::vector<std::pair<std::string, std::string>> ProductItems(
        const std::vector<HonestProduct>& products);
    // The product first selected: the one matching the field's GTIN and remark, else the
    // first; none without products.
    static std::optional<size_t> InitialProduct(const std::vector<HonestProduct>& products,
                                                std::string_view gtin, bool remark);

    static std::string DeleteQuestion(std::string_view name);
    static std::string Title(std::string_view kind, bool fresh, std::string_view name);
};

}  // namespace daduz
