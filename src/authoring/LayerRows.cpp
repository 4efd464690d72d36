/*
 * Turns a document's elements array into rows for a list shown topmost first, and resolves drags
 * and clicks on those rows. The array runs from bottom to top, so Build and TopmostFirst walk it
 * backwards, while Signature walks it forwards because its text is only compared with another
 * signature. Drop takes the rows Build returned, and Click expects ids in the order TopmostFirst
 * gives. The LayerRows functions keep nothing between calls; LayerSelection remembers its owner
 * and selection from one click to the next.
 */
#include "authoring/LayerRows.h"

#include <algorithm>
#include <map>

#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/document/AuthoringValues.h"

namespace daduz {
namespace {

// A missing key and a value that is not a string both read as "", so callers need no separate
// check for malformed elements.
std::string Text(const JsonValue& e, std::string_view key) {
    const JsonValue* v = e.Find(key);
    return v && v->IsString() ? v->AsString() : std::string();
}

// Null stands for no document, a root that is not an object, or "elements" that is not an array.
// Callers treat all three as an empty list. The pointer refers into the document and lives no
// longer than it.
const JsonValue::Array* Elements(const JsonValue* document) {
    if (!document || !document->IsObject()) {
        return nullptr;
    }
    const JsonValue* elements = document->Find("elements");
    return elements && elements->IsArray() ? &elements->Items() : nullptr;
}

bool FlagOf(const JsonValue& e, std::string_view key) {
    const JsonValue* v = e.Find(key);
    return v && v->IsBool() && v->AsBool();
}

}  // namespace

std::string LayerRows::RowKey(std::string_view workspace, std::string_view elementId) {
    std::string key = kPrefix;
    key += workspace;
    key += '.';
    key += elementId;
    return key;
}

// For workspace "w", document "d" and one locked, visible element "a" named "Box" without a group,
// the result is "w|d|1:a3:BoxTrueFalse0:". Without a document it is "w|none|".
std::string LayerRows::Signature(std::string_view workspace, const JsonValue* document) {
    std::string s(workspace);
    s += '|';
    std::string id = document && document->IsObject() ? Text(*document, "id") : "";
    s += document ? id : "none";
    s += '|';
    if (const JsonValue::Array* elements = Elements(document)) {
        bool first = true;
        for (const JsonValue& e : *elements) {
            if (!first) {
                s += '|';
            }
            first = false;
            // Lengths keep the parts apart, so no id or name can imitate another list.
            for (const std::string& part : {Text(e, "id"), Text(e, "name")}) {
                s += std::to_string(part.size());
                s += ':';
                s += part;
            }
            s += FlagOf(e, "locked") ? "True" : "False";
            s += FlagOf(e, "hidden") ? "True" : "False";
            std::string group = Text(e, "groupID");
            s += std::to_string(group.size());
            s += ':';
            s += group;
        }
    }
    return s;
}

std::string LayerRows::IconFor(std::string_view kind) {
    // The views point at string literals, so the static map can hold them for the life of the
    // process. A kind not listed here, an empty one included, gets the barcode icon.
    static const std::map<std::string_view, std::string_view> icons = {
        {"rectangle", "rectangle"}, {"oval", "oval"}, {"image", "image"},
        {"line", "line"},           {"text", "text"}, {"daduzFill", "background-diagonal-fill"}};
    auto it = icons.find(kind);
    return std::string(it == icons.end() ? "barcode" : it->second);
}

std::vector<std::string> LayerRows::TopmostFirst(const JsonValue* document) {
    std::vector<std::string> ids;
    if (const JsonValue::Array* elements = Elements(document)) {
        for (auto it = elements->rbegin(); it != elements->rend(); ++it) {
            ids.push_back(Text(*it, "id"));
        }
    }
    return ids;
}

std::vector<LayerRow> LayerRows::Build(std::string_view workspace, const JsonValue* document,
                                       const std::set<std::string, std::less<>>& selected) {
    std::vector<LayerRow> rows;
    const JsonValue::Array* elements = Elements(document);
    if (!elements) {
        return rows;
    }
    // Groups are counted in a pass of their own, because the first row built already needs the
    // full size of its group.
    std::map<std::string, int> groups;
    for (const JsonValue& e : *elements) {
        if (std::string g = Text(e, "groupID"); !g.empty()) {
            ++groups[g];
        }
    }
    std::set<std::string> keys;
    for (auto it = elements->rbegin(); it != elements->rend(); ++it) {
        const JsonValue& e = *it;
        LayerRow row;
        row.ElementId = Text(e, "id");
        row.Key = RowKey(workspace, row.ElementId);
        // Elements without an id all read as "", so two of them collide here just as two equal ids
        // do. The throw abandons the whole list, not just the repeated row.
        if (!keys.insert(row.Key).second) {
            throw InvalidDataError(kRepeated);
        }
        row.Caption = Text(e, "name");
        row.Icon = IconFor(Text(e, "kind"));
        row.Selected = selected.contains(row.ElementId);
        row.Hidden = FlagOf(e, "hidden");
        row.Locked = FlagOf(e, "locked");
        if (std::string g = Text(e, "groupID"); !g.empty()) {
            std::string count = std::to_string(groups[g]);
            // The group's facts stay in sight after a long name, which is cut.
            row.Tooltip = TextForms::PlainLine(row.Caption, 120) + " · Группа: " + g + " · объектов: " + count;
            row.Help = "Группа " + g + ", объектов: " + count;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The half matters only on row 0: its upper half means above everything, hence Front with no
// target. On every other row both halves give Reorder with that row's element, so releasing
// anywhere on row 2 targets rows[2]. An index past the end, as from a list that has since shrunk,
// does nothing.
LayerDrop LayerRows::Drop(const std::vector<LayerRow>& rows, std::optional<size_t> targetRow,
                          bool upperHalf, bool valid) {
    if (!valid || !targetRow || *targetRow >= rows.size()) {
        return {};
    }
    if (*targetRow == 0 && upperHalf) {
        return {LayerDrop::Action::Front, {}};
    }
    return {LayerDrop::Action::Reorder, rows[*targetRow].ElementId};
}

LayerSelection::Result LayerSelection::Click(std::string_view owner,
                                             const std::set<std::string, std::less<>>& engine,
                                             const std::optional<std::string>& primary,
                                             const std::vector<std::string>& list,
                                             const std::string& clicked, bool toggle, bool range) {
    std::set<std::string> engineSet(engine.begin(), engine.end());
    // The remembered selection is kept only while owner and ids still match the engine's.
    // Otherwise it is seeded again before the click is applied, so a toggle or range starts from
    // what is really selected.
    if (owner != owner_ || selection_.Selected() != engineSet) {
        std::vector<std::string> ids;
        if (primary && engineSet.contains(*primary)) {
            ids.push_back(*primary);
        }
        // The primary is already in front, so it is skipped here; the others follow in list order.
        for (const std::string& id : list) {
            if (engineSet.contains(id) && (!primary || id != *primary)) {
                ids.push_back(id);
            }
        }
        selection_.Set(ids);
        owner_ = std::string(owner);
    }
    selection_.Select(list, clicked, toggle, range);
    Result result;
    // Walking the list rather than the selection gives the ids list order and leaves out those no
    // longer listed.
    for (const std::string& id : list) {
        if (selection_.Selected().contains(id)) {
            result.Ids.push_back(id);
        }
    }
    // Toggling the clicked row off leaves it unselected, so the topmost remaining id becomes
    // primary. With nothing left, Primary stays empty.
    if (selection_.Selected().contains(clicked)) {
        result.Primary = clicked;
    } else if (!result.Ids.empty()) {
        result.Primary = result.Ids.front();
    }
    return result;
}

}  // namespace daduz
