/*
 * Builds the menu of fields that can go into one slot of a label element, as titled groups of key
 * and text pairs. Groups sends each group through one helper in menu order: table columns, then
 * marking codes, then variables read from the document. Neither the document nor the element is
 * changed here.
 */
#include "data/FieldPicks.h"

#include <string_view>
#include <unordered_set>

#include "core/document/DocumentFields.h"
#include "core/json/ValueRules.h"
#include "data/FieldDrop.h"

namespace daduz {

namespace {

// Each column once, in order: a set, since a table may hold thousands of them.
std::vector<FieldPicks::Item> Columns(const std::vector<std::string>& columns) {
    std::vector<FieldPicks::Item> items;
    // The views point into the caller's strings, which stay in place for the whole loop. Empty
    // names are skipped and a repeat keeps its first position: "A", "", "B", "A" gives A, B. The
    // set covers one table, so two tables may both offer the same column name.
    std::unordered_set<std::string_view> seen;
    for (const std::string& column : columns)
        if (!column.empty() && seen.insert(column).second)
            items.push_back({column, column});
    return items;
}

}  // namespace

FieldPicks::Item FieldPicks::Honest(const std::string& gtin, const std::string& product) {
    return {std::string(FieldDrop::kHonestPrefix) + gtin,
            product.empty() ? "Код маркировки" : "Код маркировки — " + product};
}

std::vector<FieldPicks::Group> FieldPicks::Groups(const JsonValue& document,
                                                  const JsonValue& element, std::string_view slot,
                                                  const Offer& offer) {
    std::vector<Group> groups;
    // Dropping empty groups here lets the calls below pass whatever they have without checking it
    // first.
    const auto add = [&groups](std::string title, std::vector<Item> items) {
        if (!items.empty())
            groups.push_back({std::move(title), std::move(items)});
    };
    if (offer.main)
        add(offer.main->title, Columns(offer.main->columns));
    for (const Table& table : offer.joined)
        add(table.title, Columns(table.columns));
    if (slot == "barcodeValue" && ValueRules::S(element, "kind") == "gs1DataMatrix")
        add("Честный знак", offer.honest);

    std::vector<Item> variables;
    const std::vector<const JsonValue*> fields = DocumentFields::List(document);
    for (std::string_view kind : FieldDrop::FreeKinds()) {
        std::vector<Item> ofKind;
        for (const JsonValue* field : fields)
            if (ValueRules::S(*field, "kind") == kind)
                ofKind.push_back({std::string(FieldDrop::kVariablePrefix) + ValueRules::S(*field, "id"),
                                  ValueRules::S(*field, "name")});
        // An existing field's key ends in its id, while this one ends in "new:" and the kind. The
        // entry disappears once the label has a field of that kind.
        if (ofKind.empty())
            variables.push_back({std::string(FieldDrop::kVariablePrefix) + "new:" + std::string(kind),
                                 FieldDrop::DefaultName(kind)});
        variables.insert(variables.end(), ofKind.begin(), ofKind.end());
    }
    add("Переменные", std::move(variables));
    return groups;
}

}  // namespace daduz
