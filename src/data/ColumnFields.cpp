/*
 * Lists, removes and rebinds the label's variables that stand for a table column, working directly
 * on the label's JSON tree. Variables are picked by their "column" string. Removal also clears the
 * tokens of the dropped variables from the element texts, while a rebind leaves the elements
 * alone. The remaining functions build the user messages and menu pairs and find the data set that
 * a column is read from. No state is kept between calls.
 */
#include "data/ColumnFields.h"

#include <stdexcept>

#include "core/base/TextForms.h"
#include "core/culture/KeyHints.h"
#include "core/document/DocumentFields.h"

namespace daduz {

namespace {

// Returns a pointer into the object, or null when the key is absent or holds another type. The
// pointer must not be used after that value is replaced.
const std::string* Text(const JsonValue& object, std::string_view key) {
    const JsonValue* v = object.Find(key);
    return v && v->IsString() ? &v->AsString() : nullptr;
}

bool BoundTo(const JsonValue& variable, std::string_view column) {
    if (!DocumentFields::IsColumn(variable))
        return false;
    const std::string* c = Text(variable, "column");
    return c && *c == column;
}

// White space as the text engine sees it: ASCII and the Unicode spaces.
std::string Trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t' || text[begin] == '\n' ||
                           text[begin] == '\r'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' ||
                           text[end - 1] == '\n' || text[end - 1] == '\r'))
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace

// A bound variable without a string name is skipped here, though Remove still drops it.
std::vector<std::string> ColumnFields::FieldsOf(const JsonValue& document,
                                                std::string_view column) {
    std::vector<std::string> names;
    for (const JsonValue* variable : DocumentFields::List(document))
        if (BoundTo(*variable, column))
            if (const std::string* name = Text(*variable, "name"))
                names.push_back(*name);
    return names;
}

ColumnFields::ByColumn ColumnFields::FieldsByColumn(const JsonValue& document) {
    ByColumn fields;
    for (const JsonValue* variable : DocumentFields::List(document)) {
        if (!DocumentFields::IsColumn(*variable))
            continue;
        const std::string* column = Text(*variable, "column");
        const std::string* name = Text(*variable, "name");
        if (column && name)
            fields[*column].push_back(*name);
    }
    return fields;
}

bool ColumnFields::Remove(JsonValue& document, std::string_view column) {
    JsonValue* variables = document.Find("variables");
    if (!variables || !variables->IsArray())
        return false;
    std::vector<std::string> tokens;
    JsonValue::Array kept;
    for (JsonValue& variable : variables->Items()) {
        if (BoundTo(variable, column)) {
            if (const std::string* name = Text(variable, "name"))
                tokens.push_back(DocumentFields::Token(*name));
            continue;
        }
        kept.push_back(std::move(variable));
    }
    // Moving items out does not shorten the old array, so equal sizes mean that nothing was
    // dropped. The moved items must then be put back, or the label would keep hollow variables.
    if (kept.size() == variables->Items().size()) {
        variables->Items() = std::move(kept);
        return false;
    }
    if (kept.empty())
        document.Remove("variables");
    else
        variables->Items() = std::move(kept);

    JsonValue* elements = document.Find("elements");
    if (!elements || !elements->IsArray())
        return true;
    for (JsonValue& element : elements->Items()) {
        const std::optional<std::string_view> slot = DocumentFields::Slot(element);
        if (!slot)
            continue;
        const std::string* value = Text(element, *slot);
        if (!value)
            continue;
        // Only a slot that held a removed token changes: the others keep their spaces.
        std::string text = *value;
        // Takes out each token in turn and trims once at the end: with token T, " 5 T " becomes
        // "5", while "a T b" keeps both of its inner spaces.
        bool held = false;
        for (const std::string& token : tokens) {
            if (text.find(token) == std::string::npos)
                continue;
            held = true;
            text = TextForms::ReplaceAll(text, token, "");
        }
        if (held)
            element.Set(*slot, JsonValue::String(Trimmed(text)));
    }
    return true;
}

// Fields already bound to the new column stay as they are: with x on A and y on B, replacing A by
// B makes FieldsOf return both for B.
bool ColumnFields::Replace(JsonValue& document, std::string_view from, std::string_view to) {
    JsonValue* variables = document.Find("variables");
    if (!variables || !variables->IsArray())
        return false;
    bool changed = false;
    for (JsonValue& variable : variables->Items()) {
        if (!BoundTo(variable, from))
            continue;
        variable.Set("column", JsonValue::String(std::string(to)));
        changed = true;
    }
    return changed;
}

std::string ColumnFields::RemovedMessage(std::string_view column) {
    return "Поле «" + std::string(column) + "» убрано с этикетки. " + KeyHints::kUndo;
}

std::string ColumnFields::ReplacedMessage(std::string_view from, std::string_view to) {
    return "Вместо «" + std::string(from) + "» теперь «" + std::string(to) + "». " +
           KeyHints::kUndo;
}

// A missing column with candidates A and B gives replace:A, replace:B and remove, in that order. A
// column that is present gives open, preceded by remove when it is in use.
ColumnFields::Items ColumnFields::MenuItems(bool missing,
                                            const std::vector<std::string>& candidates,
                                            int useCount) {
    Items items;
    if (missing)
        for (const std::string& c : candidates)
            items.emplace_back("replace:" + c, "Заменить на «" + c + "»");
    if (missing || useCount > 0)
        items.emplace_back("remove", "Убрать поле с этикетки");
    if (!missing)
        items.emplace_back("open", "Открыть таблицу");
    return items;
}

// The result refers to main or to an item of library, so both must outlive its use. If several
// records share the id, the first one is taken.
const JsonValue& ColumnFields::ColumnSource(
    std::string_view column, const JsonValue& main, const std::vector<JsonValue>& library,
    const std::map<std::string, std::string, std::less<>>& joinMap) {
    const auto joined = joinMap.find(column);
    if (joined == joinMap.end())
        return main;
    for (const JsonValue& record : library)
        if (const std::string* id = Text(record, "id"); id && *id == joined->second)
            return record;
    throw std::logic_error("the join map names a data set that is not in the library");
}

}  // namespace daduz
