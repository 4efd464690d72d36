#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/TableData.h"
#include "queue/PrintChoices.h"

namespace daduz {

// The column menu of a print table while it is open: the column's distinct values, the ones
// ticked and the search. The choices change only through Sort and Apply.
class ColumnMenu {
  public:
    static constexpr size_t kMaxShown = 300;
    static const char kEmptyCaption[];

    ColumnMenu(const PrintChoices& choices, const TableData& table, std::string column);

    // Distinct cells of the column (missing cells empty), in the order of CompareCells.
    const std::vector<std::string>& Values() const { return values_; }
    const std::set<std::string>& Ticked() const { return ticked_; }

    void Search(std::string_view text) { search_ = text; }
    // The values that contain the search text ignoring case, at most kMaxShown of them.
    std::vector<std::string> Shown() const;
    // "Показаны первые 300 — уточните поиск" when more values match than are shown.
    std::optional<std::string> Note() const;
    static std::string Caption(const std::string& value);

    bool Ticked(const std::string& value) const { return ticked_.contains(value); }
    bool AllTicked() const { return ticked_.size() == values_.size(); }
    void Toggle(const std::string& value);
    // "Выбрать все": on all values, shown or not.
    void ToggleAll();

    void Sort(PrintChoices& choices, bool ascending) const;
    // Every value ticked drops the column's filter; otherwise the ticked values become it.
    // The selection is cleared either way.
    void Apply(PrintChoices& choices) const;

  private:
    size_t Matching(size_t limit, std::vector<std::string>* shown) const;

    std::string column_;
    std::vector<std::string> values_;
    std::set<std::string> ticked_;
    std::string search_;
};

// The bounded integer field of the print screen: what a commit of the typed text gives.
struct StepperTake {
    std::string text;              // what the field shows afterwards
    std::optional<int64_t> value;  // the new value when it changed
    bool operator==(const StepperTake&) const = default;

    static StepperTake Of(std::string_view typed, int64_t current, int64_t minimum,
                          int64_t maximum);
};

}  // namespace daduz
