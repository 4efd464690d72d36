/*
 * Works out which label fields an element shows by searching its text for each field's token, and
 * reduces code counts to what a label can use. For goes through the elements once, picks a
 * deciding field for each and turns it into a badge keyed by element id. RowFreeCodes gathers the
 * marking-code settings of the label and asks FreeCodes about each. Nothing is kept between calls,
 * so the results are as current as the table, codes and counter passed in.
 */
#include "datapanel/CanvasBadges.h"

#include <algorithm>
#include <set>

#include "core/base/TextForms.h"
#include "core/document/DocumentFields.h"
#include "data/TableData.h"
#include "datapanel/MemberText.h"

namespace daduz {

CanvasBadges::Map CanvasBadges::For(const JsonValue* label, const std::optional<std::string>& sourceIcon,
                                    const TableData* table, const std::vector<DaduzCodes::Row>& codes) {
    Map badges;
    const JsonValue* elements = label ? label->Find("elements") : nullptr;
    if (!elements || !elements->IsArray())
        return badges;
    const std::vector<const JsonValue*> fields = DocumentFields::List(*label);
    std::vector<std::string> tokens;
    tokens.reserve(fields.size());
    // Tokens stay index-parallel to fields; the matching loop below reads both with the same
    // index.
    for (const JsonValue* field : fields)
        tokens.push_back(DocumentFields::Token(MemberText(*field, "name")));
    for (const JsonValue& element : elements->Items()) {
        const std::optional<std::string_view> slot = DocumentFields::Slot(element);
        if (!slot)
            continue;
        const std::string& value = MemberText(element, *slot);
        const JsonValue* data = nullptr;
        std::vector<std::string> names;
        // Fields are tried in the order of the label's list, not by position in the text. With
        // variable A listed before column B and both shown, B ends the search and the collected A
        // goes unused.
        for (size_t at = 0; at < fields.size() && !data; ++at) {
            if (value.find(tokens[at]) == std::string::npos)
                continue;
            if (DocumentFields::IsColumn(*fields[at]) || DocumentFields::IsHonestSign(*fields[at]))
                data = fields[at];
            else
                names.push_back(MemberText(*fields[at], "name"));
        }
        // Variables past the first data field do not count: the data field wins.
        Badge badge;
        if (!data) {
            if (names.empty())
                continue;
            std::string joined;
            for (const std::string& name : names)
                joined += (joined.empty() ? "" : " · ") + name;
            badge = {"variable", joined, false};
        } else if (DocumentFields::IsHonestSign(*data)) {
            const std::string gtin = DocumentFields::Gtin(*data);
            // With no code rows at all none_of is true, so the badge is marked as a problem.
            badge = {"source-honest", TextForms::ReplaceAll(MemberText(*data, "name"), "ЧЗ", "Честного знака"),
                     std::none_of(codes.begin(), codes.end(),
                                  [&](const DaduzCodes::Row& row) { return row.Gtin == gtin; })};
        } else {
            const std::string& column = MemberText(*data, "column");
            bool problem = false;
            // Without a main source a column is not marked as a problem; with one, a null table or
            // a missing column is.
            if (sourceIcon)
                problem = !table || std::find(table->Columns().begin(), table->Columns().end(), column) ==
                                        table->Columns().end();
            badge = {sourceIcon.value_or("source-file"), column, problem};
        }
        // Elements sharing an id share one entry, and the later one overwrites it.
        badges[MemberText(element, "id")] = std::move(badge);
    }
    return badges;
}

int64_t FreeCodeCounts::FreeCodes(const std::string& gtin, bool remark, const Count& count) {
    if (gtin.empty() || !count)
        return 0;
    try {
        // A negative count is raised to 0.
        return std::max<int64_t>(0, count(gtin, remark));
    } catch (const std::exception&) {
        // A store that cannot be read has no free codes to offer.
        return 0;
    }
}

int64_t FreeCodeCounts::RowFreeCodes(const JsonValue& label, const std::string& gtin, const Count& count) {
    // A set of bool holds at most two values, so the store is asked at most twice however many
    // fields there are. A missing or non-boolean remark counts as false.
    std::set<bool> remarks;
    for (const JsonValue* field : DocumentFields::List(label))
        if (DocumentFields::IsHonestSign(*field)) {
            const JsonValue* remark = field->Find("remark");
            remarks.insert(remark && remark->IsBool() && remark->AsBool());
        }
    if (remarks.empty())
        return 0;
    // The start value is always replaced, since remarks is not empty here. Counts of 5 without the
    // remark and 2 with it give 2.
    int64_t least = INT64_MAX;
    for (bool remark : remarks)
        least = std::min(least, FreeCodes(gtin, remark, count));
    return least;
}

}  // namespace daduz
