/*
 * Turns the selection into a clipboard payload, and a payload back into elements of the label. A
 * cut takes two calls: Copy encodes the selection without deleting anything, and FinishCut deletes
 * later if the engine's context still equals the one passed in. Paste makes the same context
 * check, inserts everything inside one Edit call and then selects it. The paste series restarts on
 * a successful Copy and advances on a successful Paste.
 */
#include "authoring/ClipboardCommands.h"

#include "core/base/Errors.h"
#include "core/document/AuthoringValues.h"
#include "core/document/DocumentFields.h"
#include "editor/ElementOperations.h"
#include "editor/ObjectClipboard.h"

namespace daduz {

namespace {

constexpr const char* kDamaged = "Объекты в буфере обмена повреждены: вставить их нельзя.";

}  // namespace

std::string ClipboardCommands::VisibleText(const std::vector<JsonValue>& elements) {
    std::string text;
    for (const JsonValue& element : elements) {
        // Elements with no slot, or whose slot holds no string or an empty one, are skipped and
        // leave no blank line.
        const auto slot = DocumentFields::Slot(element);
        const JsonValue* value = slot ? element.Find(*slot) : nullptr;
        if (!value || !value->IsString() || value->AsString().empty())
            continue;
        if (!text.empty())
            text += '\n';
        text += value->AsString();
    }
    return text;
}

std::optional<ClipboardCommands::Copied> ClipboardCommands::Copy(const EditorEngineBase& engine,
                                                                PasteSeries& series, bool cut) {
    const std::vector<JsonValue> selection = engine.Selection();
    if (selection.empty())
        return std::nullopt;
    if (cut) {
        // One locked element refuses the whole cut, and does so before the paste series is
        // restarted.
        for (const JsonValue& e : selection) {
            if (AuthoringValues::Flag(e, "locked", false))
                return std::nullopt;
        }
    }
    const std::optional<JsonValue> document = engine.DocumentBase().Current();
    Copied copied{ObjectClipboard::Encode(selection, document ? &*document : nullptr),
                  VisibleText(selection)};
    series.Restart();
    return copied;
}

void ClipboardCommands::FinishCut(EditorEngineBase& engine, const std::string& context) {
    // Delete is given no list of the copied elements, so this comparison is what ties the deletion
    // to the state that was copied.
    if (engine.Context() != context)
        throw InvalidDataError("Объекты изменились. Вырезание отменено, копия осталась в буфере.");
    engine.Delete();
}

void ClipboardCommands::Paste(EditorEngineBase& engine, PasteSeries& series,
                              const std::optional<std::string>& payload,
                              const std::string& context) {
    if (engine.Context() != context)
        throw InvalidDataError("Этикетка изменилась во время чтения буфера.");
    if (!payload) {
        throw InvalidDataError(
            "В буфере нет поддерживаемых объектов Daduz Dorvane. Текст вставляйте в текстовое поле.");
    }
    // A refused payload must not count as a paste of the series.
    PasteSeries next = series;
    const double offset = next.Next(*payload);
    std::vector<std::string> ids;
    engine.Edit([&](JsonValue& tree) {
        std::vector<JsonValue> planned;
        try {
            planned = ObjectClipboard::Plan(*payload, tree, offset);
        } catch (const JsonFormatError&) {
            // Another program's bytes under our type: say so, not where the parser stopped.
            throw InvalidDataError(kDamaged);
        }
        // A label whose elements member is missing or is not an array gets a new empty array to
        // push into.
        JsonValue* elements = tree.Find("elements");
        if (!elements || !elements->IsArray())
            elements = &tree.Set("elements", JsonValue::MakeArray());
        ids.clear();
        for (JsonValue& e : planned) {
            // The id has to be read before the element is moved into the tree.
            ids.emplace_back(ElementOperations::IdOf(e));
            elements->Push(std::move(e));
        }
    });
    series = std::move(next);
    // The last pasted id goes in as the second argument; if nothing was planned, the list is empty
    // and that argument is none.
    engine.SelectSet(ids, ids.empty() ? std::nullopt : std::optional<std::string>(ids.back()));
}

}  // namespace daduz
