#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codes/HonestProduct.h"
#include "core/culture/PrintMoment.h"
#include "core/json/Json.h"

namespace daduz {

// One-line summaries of the label's fields as the data cards show them, the words they
// need, the display unit of sizes, and the moment the field samples take as now.
class FieldSummaries {
  public:
    // The counter's next number and the code store's products; a store that cannot be
    // read gives no products.
    struct Sources {
        std::function<int64_t(const JsonValue& counter)> Next;
        std::function<std::vector<HonestProduct>()> Products;
    };
    static std::string Summary(const JsonValue& field, const PrintMoment& moment,
                               const Sources& sources);
    static std::string HonestSummary(const JsonValue& field, const std::vector<HonestProduct>& products);
    // "день" / "дня" / "дней", "месяц" …, "год" / "года" / "лет" for the count.
    static std::string_view UnitWord(std::string_view unit, int64_t count);
    // The unit setting as a caption and millimetres per unit.
    static std::pair<std::string, double> RecentUnits(std::string_view setting);
};

// The moment every field sample takes as now, kept while the document stays the same
// (its id, generation and revision), so samples drawn between two edits agree.
class FieldSampleNow {
  public:
    using Clock = std::function<PrintMoment()>;
    // Without a clock, the print clock's now.
    explicit FieldSampleNow(Clock clock = nullptr);
    PrintMoment At(std::string_view documentId, int64_t generation, int64_t revision);

  private:
    Clock clock_;
    std::string key_;
    std::optional<PrintMoment> moment_;
};

}  // namespace daduz
