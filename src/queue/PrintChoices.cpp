/*
 * Decides which rows of a table print, in which order and how many copies each gets, with the
 * user's settings kept in a shared PrintChoices object. ChoicesFor hands out the current object,
 * refreshes it in place when the same source has a new version, or replaces it. Ordered and
 * CopiesOf then read that object against the table and work in table row indexes, so hand-set
 * copies stay with their row whatever the sort. TabChoices parks one such object per tab while
 * another tab is current.
 */
#include "queue/PrintChoices.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <numeric>

#include "core/base/TextForms.h"
#include "output/OutputJson.h"
#include "queue/CellNumber.h"

namespace daduz {

using output::TextOf;

namespace {

// Russian order ignoring case (accents still count); ordinal bytes when ICU gives no collator.
const icu::Collator* RussianCaseless() {
    // Built on a thread's first call and kept for that thread. A failed creation is kept as null
    // too and is not retried.
    thread_local const std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(
            icu::Collator::createInstance(icu::Locale("ru", "RU"), status));
        if (U_FAILURE(status)) {
            return std::unique_ptr<icu::Collator>();
        }
        made->setStrength(icu::Collator::SECONDARY);
        return made;
    }();
    return collator.get();
}

// With the collator "Болт" and "болт" compare as 0. In the byte fallback they differ, and the
// capital comes first.
int CompareTexts(std::string_view a, std::string_view b) {
    if (const icu::Collator* collator = RussianCaseless()) {
        // A fresh status for each call: ICU functions do nothing when handed one that already
        // holds a failure.
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult r = collator->compareUTF8(
            icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
            icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
        if (U_SUCCESS(status)) {
            return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
        }
    }
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// " 2,5 " is parsed as "2.5". Spaces inside the text stay, whereas CopiesOf removes them before it
// parses.
std::optional<CellNumber> NumberOf(std::string_view cell) {
    return CellNumber::Parse(
        TextForms::ReplaceAll(TextForms::TrimmedView(cell), ",", "."));
}

// Exact, case-sensitive match. Of duplicate headers the first wins, and -1 means the table has no
// such column.
int32_t ColumnIndex(const TableData& table, std::string_view name) {
    const TableData::Texts& columns = table.Columns();
    const auto found = std::find(columns.begin(), columns.end(), name);
    return found == columns.end() ? -1 : static_cast<int32_t>(found - columns.begin());
}

// The row must be in range, as it is not checked here. A column of -1 or a row shorter than the
// header gives an empty view. The view points into the table and must not outlive it.
std::string_view CellOf(const TableData& table, int32_t row, int32_t column) {
    const TableData::Row& cells = table.Rows()[static_cast<size_t>(row)];
    return column >= 0 && static_cast<size_t>(column) < cells.size()
               ? std::string_view(cells[static_cast<size_t>(column)])
               : std::string_view();
}

int32_t RowsOf(const TableData& table) { return static_cast<int32_t>(table.Rows().size()); }

}  // namespace

std::string PrintTable::IdentityKey(const JsonValue& document, const JsonValue& source) {
    return TextOf(document, "id") + "|" + TextOf(source, "id");
}

std::string PrintTable::VersionKey(const JsonValue& document, const JsonValue& source) {
    return IdentityKey(document, source) + "|" + TextOf(source, "sha256");
}

std::shared_ptr<PrintChoices> PrintTable::ChoicesFor(std::shared_ptr<PrintChoices>& current,
                                                     const JsonValue& document,
                                                     const JsonValue& source,
                                                     const TableData& table) {
    // The usual case: nothing is written and the table is not read.
    if (current && current->Version == VersionKey(document, source)) {
        return current;
    }
    // Refreshed returns the very object it was given, so `current` already points to it and needs
    // no assignment.
    if (std::shared_ptr<PrintChoices> kept = Refreshed(current, document, source, table)) {
        return kept;
    }
    // Replaces the pointer, not the object behind it: a holder of the earlier choices keeps them
    // unchanged.
    current = NewTableChoices(document, source, table);
    return current;
}

std::shared_ptr<PrintChoices> PrintTable::NewTableChoices(const JsonValue& document,
                                                          const JsonValue& source,
                                                          const TableData& table) {
    auto choices = std::make_shared<PrintChoices>();
    choices->Version = VersionKey(document, source);
    choices->Identity = IdentityKey(document, source);
    choices->RowCount = RowsOf(table);
    // Without a quantity column the defaults stand: mode "row" with no entries, which is one copy
    // for each row.
    if (std::optional<std::string> column = QuantityColumn(table)) {
        choices->CopiesMode = "column";
        choices->CopiesColumn = std::move(*column);
    }
    return choices;
}

PrintChoices PrintChoices::WithoutRowCopies() const {
    PrintChoices out;
    // The left side is a tuple of references, so assigning to it writes into the fields of `out`.
    // RowCopies is not in the tuple and stays empty.
    ButRowCopies(out) = ButRowCopies(*this);
    return out;
}

bool PrintChoices::SameButRowCopies(const PrintChoices& other) const {
    return ButRowCopies(*this) == ButRowCopies(other);
}

std::shared_ptr<PrintChoices> PrintTable::Refreshed(std::shared_ptr<PrintChoices> choices,
                                                    const JsonValue& document,
                                                    const JsonValue& source,
                                                    const TableData& table) {
    if (!choices || choices->Identity != IdentityKey(document, source)) {
        return nullptr;
    }
    choices->Version = VersionKey(document, source);
    // Has to run before RowCount is overwritten below. Going from 10 rows to 12 drops the hand-set
    // copies, the switched-off rows and the selection, while filters, sort and copies column stay
    // because they go by column name.
    if (choices->RowCount != RowsOf(table)) {
        choices->RowCopies.clear();
        choices->Off.clear();
        choices->Selected.clear();
    }
    choices->RowCount = RowsOf(table);
    return choices;
}

std::vector<int32_t> PrintTable::Ordered(const PrintChoices& choices, const TableData& table) {
    std::vector<int32_t> rows(static_cast<size_t>(RowsOf(table)));
    std::iota(rows.begin(), rows.end(), 0);
    // Filters add up: a row must pass each one whose column exists. The cell is matched as
    // written, untrimmed; a missing cell counts as empty text, and an empty allowed set drops
    // every row.
    for (const auto& [name, allowed] : choices.Filters) {
        const int32_t column = ColumnIndex(table, name);
        if (column < 0) {
            continue;
        }
        std::erase_if(rows, [&](int32_t row) {
            return !allowed.contains(std::string(CellOf(table, row, column)));
        });
    }
    const int32_t sortColumn =
        choices.SortColumn.empty() ? -1 : ColumnIndex(table, choices.SortColumn);
    if (sortColumn < 0) {
        return rows;
    }
    // Each cell is read as a number once, not once per comparison.
    std::vector<std::optional<CellNumber>> numbers(table.Rows().size());
    // Indexed by table row, not by place in `rows`, so rows the filters dropped just leave empty
    // slots.
    for (int32_t row : rows) {
        numbers[static_cast<size_t>(row)] = NumberOf(CellOf(table, row, sortColumn));
    }
    const auto compare = [&](int32_t a, int32_t b) {
        const std::optional<CellNumber>& x = numbers[static_cast<size_t>(a)];
        const std::optional<CellNumber>& y = numbers[static_cast<size_t>(b)];
        if (x && y) {
            return x->Compare(*y);
        }
        return CompareTexts(CellOf(table, a, sortColumn), CellOf(table, b, sortColumn));
    };
    // Descending tests c > 0 instead of reversing the result, so rows with equal cells keep their
    // table order in both directions.
    std::stable_sort(rows.begin(), rows.end(), [&](int32_t a, int32_t b) {
        const int c = compare(a, b);
        return choices.Ascending ? c < 0 : c > 0;
    });
    return rows;
}

int PrintTable::CompareCells(const std::optional<std::string_view>& a,
                             const std::optional<std::string_view>& b) {
    // An absent cell compares like an empty one.
    const std::string_view x = a.value_or(std::string_view());
    const std::string_view y = b.value_or(std::string_view());
    const std::optional<CellNumber> nx = NumberOf(x);
    const std::optional<CellNumber> ny = NumberOf(y);
    if (nx && ny) {
        return nx->Compare(*ny);
    }
    return CompareTexts(x, y);
}

std::pair<std::optional<std::string>, int32_t> PrintTable::CopiesOf(const PrintChoices& choices,
                                                                    const TableData& table,
                                                                    int32_t row) {
    // Hand-set counts are returned as stored, without a check of the row index or the kMaxCopies
    // limit.
    if (choices.CopiesMode == "row") {
        const auto found = choices.RowCopies.find(row);
        return {std::nullopt, found == choices.RowCopies.end() ? 1 : found->second};
    }
    const int32_t column = ColumnIndex(table, choices.CopiesColumn);
    if (column < 0) {
        return {"нет столбца «" + choices.CopiesColumn + "»", 0};
    }
    // A row outside the table reads as an empty cell and so ends in the "пусто" problem, not in a
    // bad access.
    const std::string cell =
        row >= 0 && row < RowsOf(table) ? TextForms::TrimWhiteSpace(CellOf(table, row, column))
                                        : std::string();
    const std::string prefix = "в столбце «" + choices.CopiesColumn + "» ";
    if (cell.empty()) {
        return {prefix + "пусто", 0};
    }
    // Lets grouped digits through: "1 000", with a plain or a no-break space, is parsed as "1000".
    // The messages below still quote the cell as it was typed.
    std::string normal = TextForms::ReplaceAll(cell, ",", ".");
    normal = TextForms::ReplaceAll(normal, " ", "");
    normal = TextForms::ReplaceAll(normal, "\u00a0", "");
    const std::optional<CellNumber> number = CellNumber::Parse(normal);
    // QueueModel::QuantityWarning recognises these texts by their wording, so a changed phrase
    // here needs the same change there.
    const auto problem = [&](std::string_view what) {
        return std::pair<std::optional<std::string>, int32_t>(
            prefix + std::string(what) + " («" + cell + "»)", 0);
    };
    if (!number) {
        return problem("не число");
    }
    if (number->Negative()) {
        return problem("отрицательное число");
    }
    if (number->Fractional()) {
        return problem("дробное число");
    }
    // The length is tested first so that std::stoi sees six digits at most and cannot overflow.
    // "100000" passes; "100001" and "1000000" are refused.
    if (number->Whole().size() > 6 || std::stoi(number->Whole()) > kMaxCopies) {
        return problem("больше 100 000");
    }
    return {std::nullopt, std::stoi(number->Whole())};
}

// The whole header has to match: " Количество " does, "Количество, шт" does not.
bool PrintTable::IsQuantityName(std::string_view header) {
    static const char* const kNames[] = {"кол-во", "количество", "копий",
                                         "копии",  "qty",        "quantity"};
    const std::string name = TextForms::LowerInvariant(TextForms::TrimmedView(header));
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

std::optional<std::string> PrintTable::QuantityColumn(const TableData& table) {
    for (const std::string& header : table.Columns()) {
        if (IsQuantityName(header)) {
            return header;
        }
    }
    return std::nullopt;
}

void TabChoices::Switch(const std::string& leaving, const std::string& entering) {
    if (leaving == entering) {
        return;
    }
    // Parking comes before taking, as current_ is overwritten by the last step.
    kept_[leaving] = std::move(current_);
    // operator[] creates a null slot for a tab not seen before; the erase removes it, and the
    // fallback then supplies default choices. A reference got earlier from Kept for the entered
    // tab dangles after the erase.
    std::shared_ptr<PrintChoices> taken = std::move(kept_[entering]);
    kept_.erase(entering);
    current_ = taken ? std::move(taken) : std::make_shared<PrintChoices>();
}

// A main window of 1280 by 720 gives 1200 by 640. The lower bounds win over the main window's
// size: a width of 800 still gives 900. The subtraction is done in 64 bits so that an extreme
// int32 value cannot overflow.
PrintScreenSize PrintScreenSize::For(int32_t mainWidth, int32_t mainHeight) {
    return {static_cast<int32_t>(std::clamp<int64_t>(int64_t{mainWidth} - 80, 900, 1400)),
            static_cast<int32_t>(std::clamp<int64_t>(int64_t{mainHeight} - 80, 600, 900))};
}

}  // namespace daduz
