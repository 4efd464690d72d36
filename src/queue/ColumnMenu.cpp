/*
 * Holds the state of an open column menu and turns typed text into a bounded integer. The
 * constructor collects the column's distinct cells and takes the ticks from the column's present
 * filter; searching and ticking then change only the menu's own copy. Sort and Apply write into
 * the PrintChoices passed to them, so dropping the menu without calling either leaves the choices
 * as they were.
 */
#include "queue/ColumnMenu.h"

#include <algorithm>
#include <charconv>

#include "core/base/TextForms.h"

namespace daduz {

const char ColumnMenu::kEmptyCaption[] = "(пусто)";

ColumnMenu::ColumnMenu(const PrintChoices& choices, const TableData& table, std::string column)
    : column_(std::move(column)) {
    const TableData::Texts& columns = table.Columns();
    const auto found = std::find(columns.begin(), columns.end(), column_);
    const size_t index = static_cast<size_t>(found - columns.begin());
    std::set<std::string> distinct;
    if (found != columns.end()) {
        for (const TableData::Row& row : table.Rows()) {
            // A row may be shorter than the header; its missing cell counts as an empty one.
            distinct.insert(index < row.size() ? row[index] : std::string());
        }
    }
    values_.assign(distinct.begin(), distinct.end());
    // The set gave the values in byte order, and the stable sort keeps that order among cells
    // CompareCells finds equal, so the list comes out the same each time.
    std::stable_sort(values_.begin(), values_.end(), [](const std::string& a, const std::string& b) {
        return PrintTable::CompareCells(a, b) < 0;
    });
    const auto filter = choices.Filters.find(column_);
    // A column without a filter shows every row, so all its values start ticked.
    ticked_ = filter != choices.Filters.end() ? filter->second : distinct;
}

// Counts matches but stops at limit + 1, which is enough to tell that there are more: with 1000
// matches and a limit of 300 it returns 301. An empty search matches every value. `shown` may be
// null when only the count is wanted.
size_t ColumnMenu::Matching(size_t limit, std::vector<std::string>* shown) const {
    const std::string needle = TextForms::LowerInvariant(search_);
    size_t count = 0;
    for (const std::string& value : values_) {
        if (!needle.empty() && TextForms::LowerInvariant(value).find(needle) == std::string::npos) {
            continue;
        }
        if (shown && count < kMaxShown) {
            shown->push_back(value);
        }
        if (++count > limit) {
            break;
        }
    }
    return count;
}

std::vector<std::string> ColumnMenu::Shown() const {
    std::vector<std::string> shown;
    Matching(kMaxShown, &shown);
    return shown;
}

std::optional<std::string> ColumnMenu::Note() const {
    if (Matching(kMaxShown, nullptr) <= kMaxShown) {
        return std::nullopt;
    }
    return "Показаны первые " + std::to_string(kMaxShown) + " — уточните поиск";
}

std::string ColumnMenu::Caption(const std::string& value) {
    return value.empty() ? kEmptyCaption : value;
}

void ColumnMenu::Toggle(const std::string& value) {
    if (!ticked_.erase(value)) {
        ticked_.insert(value);
    }
}

void ColumnMenu::ToggleAll() {
    if (AllTicked()) {
        ticked_.clear();
    } else {
        ticked_.insert(values_.begin(), values_.end());
    }
}

void ColumnMenu::Sort(PrintChoices& choices, bool ascending) const {
    choices.SortColumn = column_;
    choices.Ascending = ascending;
}

void ColumnMenu::Apply(PrintChoices& choices) const {
    if (AllTicked()) {
        choices.Filters.erase(column_);
    } else {
        choices.Filters[column_] = ticked_;
    }
    choices.Selected.clear();
}

StepperTake StepperTake::Of(std::string_view typed, int64_t current, int64_t minimum,
                            int64_t maximum) {
    // An integer as the invariant culture reads one: a leading sign, 32 bits.
    std::string_view digits = TextForms::TrimmedView(typed);
    const bool plus = !digits.empty() && digits.front() == '+';
    // from_chars does not accept a plus, so it is taken off here. The check below then refuses
    // "+-5", which would otherwise read as -5.
    if (plus) {
        digits.remove_prefix(1);
    }
    int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Text that is not wholly a 32-bit integer, such as "12a" or "3000000000", puts the current
    // number back in the field and reports no change.
    if (digits.empty() || (plus && digits.front() == '-') || error != std::errc() ||
        end != digits.data() + digits.size()) {
        return {std::to_string(current), std::nullopt};
    }
    // With limits 1 to 100, typing 500 gives 100. If the current value is already 100, the field's
    // text is corrected but no new value is reported.
    const int64_t clamped = std::clamp<int64_t>(value, minimum, maximum);
    return {std::to_string(clamped),
            clamped != current ? std::optional<int64_t>(clamped) : std::nullopt};
}

}  // namespace daduz
