/*
 * Turns the print choices and a table into lists of rows to print, and stops a run that cannot be
 * printed as asked. Planning happens twice: InputRows builds the label list for the print window
 * and quietly leaves out rows it cannot count, then RowsPlan counts the chosen rows again at
 * delivery and fails on a bad one. Both hold copies × repeat to the same cap before they build the
 * repeated list. The remaining functions supply row titles, the elements a batch must not fill,
 * and the count check before GTINs are paired with labels.
 */
#include "queue/TableRowsPlan.h"

#include <cstdint>

#include "core/base/Errors.h"
#include "core/document/DocumentFields.h"
#include "data/TableJoin.h"
#include "datapanel/FieldUsers.h"
#include "print/sheets/PrintPageLayout.h"

namespace daduz {

namespace {

// Labels of `total` copies repeated `repeat` times; a huge repeat saturates instead of
// wrapping round to a small or negative count that would pass the cap.
int64_t Labels(int64_t total, int64_t repeat) {
    int64_t labels = 0;
    // Both callers pass a total of positive counts and a repeat of at least 1, so an overflow can
    // only be upwards.
    if (__builtin_mul_overflow(total, repeat, &labels))
        return INT64_MAX;
    return labels;
}

}  // namespace

TableInputRows TableRowsPlan::InputRows(
    const PrintChoices& choices, const TableData& table,
    const std::function<std::vector<int32_t>(int32_t count)>& relayout,
    const std::set<int32_t>* only) {
    // The rows kept, looked up by place: a whole table's send looked each one up in the set.
    std::vector<bool> kept;
    if (only) {
        kept.assign(table.Rows().size(), false);
        for (const int32_t row : *only)
            if (row >= 0 && size_t(row) < kept.size())
                kept[size_t(row)] = true;
    }
    std::vector<int32_t> rows;
    for (int32_t row : PrintTable::Ordered(choices, table))
        if (!choices.Off.count(row) && (!only || (size_t(row) < kept.size() && kept[size_t(row)])))
            rows.push_back(row);
    // A pass of its own, before copies are counted: an unsettled join stops even a row that would
    // print 0 copies.
    for (int32_t row : rows)
        table.RequireJoinedRow(row);
    TableInputRows input;
    std::vector<int32_t> copies;
    int64_t total = 0;
    for (int32_t row : rows) {
        const auto [problem, count] = PrintTable::CopiesOf(choices, table, row);
        if (problem || count <= 0)
            continue;
        input.printable.push_back(row);
        copies.push_back(count);
        total += count;
    }
    const int64_t repeat = choices.Repeat < 1 ? 1 : choices.Repeat;
    if (Labels(total, repeat) > PrintPageLayout::kMaxLabels)
        throw InvalidDataError(PrintPageLayout::TooMany(Labels(total, repeat)));
    // The product cannot overflow here, as the cap was checked above.
    input.labels.reserve(static_cast<size_t>(total * repeat));
    // Copies stay together within a pass: rows 4 and 7 with 2 and 1 copies, repeated twice, give
    // 4, 4, 7, 4, 4, 7.
    for (int64_t r = 0; r < repeat; ++r)
        for (size_t i = 0; i < input.printable.size(); ++i)
            input.labels.insert(input.labels.end(), size_t(copies[i]), input.printable[i]);
    if (relayout) {
        std::vector<int32_t> laid;
        // An index outside the list is dropped, so labels 4, 4, 7 with cells 2, -1, 0 become 7, 4.
        for (int32_t index : relayout(static_cast<int32_t>(input.labels.size())))
            if (index >= 0 && static_cast<size_t>(index) < input.labels.size())
                laid.push_back(input.labels[size_t(index)]);
        input.labels = std::move(laid);
        input.laidOut = true;
    }
    return input;
}

PrintRowsPlan TableRowsPlan::RowsPlan(const PrintChoices& choices, const TableData& table,
                                      const std::vector<int32_t>& rows) {
    PrintRowsPlan plan;
    std::vector<int32_t> once;
    int64_t total = 0;
    for (int32_t row : rows) {
        const auto [problem, count] = PrintTable::CopiesOf(choices, table, row);
        if (problem)
            throw InvalidDataError("Строка " + std::to_string(int64_t(row) + 1) + ": " + *problem);
        // Rows come in order: each goes in at the end, not searched for.
        plan.copies.insert_or_assign(plan.copies.end(), row, std::to_string(count));
        // A row at 0 copies keeps its "0" in the copies but stays out of the run.
        if (count > 0) {
            once.push_back(row);
            total += count;
        }
    }
    if (once.empty())
        throw InvalidDataError(kNothing);
    const int64_t repeat = choices.Repeat < 1 ? 1 : choices.Repeat;
    if (Labels(total, repeat) > PrintPageLayout::kMaxLabels)
        throw InvalidDataError(PrintPageLayout::TooMany(Labels(total, repeat)));
    // Each pass lists a row once whatever its copies: 4 and 7 repeated twice give 4, 7, 4, 7.
    for (int64_t r = 0; r < repeat; ++r)
        plan.runRows.insert(plan.runRows.end(), once.begin(), once.end());
    return plan;
}

std::string TableRowsPlan::RowTitle(const TableData& table, int32_t row) {
    const std::string number = std::to_string(int64_t(row) + 1);
    const std::optional<std::string> article =
        FieldUsers::Article(TableJoin::RowValues(table, row));
    if (article && !article->empty())
        return *article + " (строка " + number + ")";
    return "Строка " + number;
}

std::vector<std::string> TableRowsPlan::SkipMappings(const JsonValue& document) {
    std::vector<std::string> ids;
    const JsonValue* elements = document.IsObject() ? document.Find("elements") : nullptr;
    if (!elements || !elements->IsArray())
        return ids;
    for (const JsonValue& element : elements->Items()) {
        if (!element.IsObject() || !DocumentFields::Slot(element))
            continue;
        if (DocumentFields::Templated(document, element))
            continue;
        // Bindings go by id, so an element without a text id cannot be listed.
        const JsonValue* id = element.Find("id");
        if (id && id->IsString())
            ids.push_back(id->AsString());
    }
    return ids;
}

// Labels and run rows are paired by index afterwards; with unequal counts a label could take
// another row's GTIN.
void TableRowsPlan::RequireGtinMatch(size_t prepared, size_t runRows) {
    if (prepared != runRows)
        throw InvalidDataError(kGtinMismatch);
}

}  // namespace daduz
