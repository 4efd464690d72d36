/*
 * Finds the elements that show given fields by looking for the fields' tokens in each element's
 * value slot. The queries by column, by variable id and for all bound columns at once first turn
 * field names into tokens, then leave the search to Holding, which matches plain substrings.
 * Article stands apart and looks only at the column names of a row's values.
 */
#include "datapanel/FieldUsers.h"

#include <algorithm>

#include "core/base/TextForms.h"
#include "core/document/DocumentFields.h"

namespace daduz {

namespace {

std::string Text(const JsonValue& node, std::string_view key) {
    const JsonValue* value = node.Find(key);
    return value && value->IsString() ? value->AsString() : std::string();
}

}  // namespace

std::vector<std::string> FieldUsers::Holding(const JsonValue& label, const std::vector<std::string>& tokens) {
    std::vector<std::string> ids;
    const JsonValue* elements = label.Find("elements");
    if (tokens.empty() || !elements || !elements->IsArray())
        return ids;
    for (const JsonValue& element : elements->Items()) {
        const std::optional<std::string_view> slot = DocumentFields::Slot(element);
        if (!slot)
            continue;
        const std::string value = Text(element, *slot);
        // One hit is enough, so an element holding several of the tokens is listed once.
        if (std::any_of(tokens.begin(), tokens.end(),
                        [&](const std::string& t) { return value.find(t) != std::string::npos; }))
            ids.push_back(Text(element, "id"));
    }
    return ids;
}

std::vector<std::string> FieldUsers::ObjectsUsing(const JsonValue& label, std::string_view column) {
    std::vector<std::string> tokens;
    for (const JsonValue* variable : DocumentFields::List(label))
        if (DocumentFields::IsColumn(*variable) && Text(*variable, "column") == column)
            tokens.push_back(DocumentFields::Token(Text(*variable, "name")));
    return Holding(label, tokens);
}

std::map<std::string, int64_t, std::less<>> FieldUsers::UseCounts(const JsonValue& label) {
    // Tokens are grouped by column so that an element showing two fields of one column adds 1 to
    // its count, not 2. A bound column that no element shows still gets an entry, with 0.
    std::map<std::string, std::vector<std::string>, std::less<>> tokens;
    for (const JsonValue* variable : DocumentFields::List(label))
        if (DocumentFields::IsColumn(*variable))
            tokens[Text(*variable, "column")].push_back(
                DocumentFields::Token(Text(*variable, "name")));
    std::map<std::string, int64_t, std::less<>> counts;
    for (const auto& [column, list] : tokens)
        counts[column] = static_cast<int64_t>(Holding(label, list).size());
    return counts;
}

std::vector<std::string> FieldUsers::ObjectsUsingField(const JsonValue& label,
                                                       std::string_view variableId) {
    for (const JsonValue* variable : DocumentFields::List(label))
        if (Text(*variable, "id") == variableId)
            return Holding(label, {DocumentFields::Token(Text(*variable, "name"))});
    return {};
}

std::optional<std::string> FieldUsers::Article(const std::map<std::string, std::string>& values) {
    // The map runs in byte order of the names, not in table order, so "SKU" is met before
    // "Артикул" when a row has both. The first match is returned even when its value is empty.
    for (const auto& [column, value] : values) {
        // Upper-cased: these words fold the same way either case.
        const std::string name = TextForms::UpperInvariant(TextForms::TrimWhiteSpace(column));
        if (name == "АРТИКУЛ" || name == "ARTICLE" || name == "SKU")
            return value;
    }
    return std::nullopt;
}

}  // namespace daduz
