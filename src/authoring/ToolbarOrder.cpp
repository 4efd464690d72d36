/*
 * Converts the toolbar's buttons to a JSON array of id and visibility, and merges such an array
 * back over the current buttons. Restore works in two passes: the stored entries set the order and
 * visibility of the buttons they may touch, then the remaining current buttons are slotted in
 * beside their old neighbours. The result therefore holds each entry of `current` once and drops
 * stored ids that `current` lacks. Errors are raised while a local list is being built, so the
 * caller's list is untouched.
 */
#include "authoring/ToolbarOrder.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "core/base/Errors.h"
#include "core/json/ValueRules.h"

namespace daduz {

// The set holds views of string literals, which live as long as the program.
bool ToolbarOrder::Fixed(std::string_view id) {
    static const std::set<std::string_view> fixed = {
        "editor.toolbar.fit",    "editor.toolbar.more",   "editor.toolbar.left",
        "editor.toolbar.print",  "editor.toolbar.right",  "editor.toolbar.theme",
        "editor.toolbar.units",  "editor.toolbar.zoomIn", "editor.toolbar.zoomOut",
        "editor.toolbar.settings"};
    return fixed.count(id) != 0;
}

bool ToolbarOrder::CanHide(std::string_view id) {
    return id != "editor.toolbar.print" && id != "editor.toolbar.print-express";
}

JsonValue ToolbarOrder::Capture(const std::vector<ToolbarEntry>& buttons) {
    JsonValue out = JsonValue::MakeArray();
    for (const ToolbarEntry& button : buttons) {
        JsonValue entry = JsonValue::MakeObject();
        entry.Set("id", JsonValue::String(button.Id));
        entry.Set("visible", JsonValue::Bool(button.Visible));
        out.Push(std::move(entry));
    }
    return out;
}

// Example with no fixed buttons: current A, B, C, D and stored C, A. The first pass gives C, A; B
// goes behind A (C, A, B), then D behind C, which makes C, D, A, B.
std::vector<ToolbarEntry> ToolbarOrder::Restore(const std::vector<ToolbarEntry>& current,
                                                const JsonValue* stored) {
    // Only a null pointer means that nothing was stored; a JSON null is not an array and raises.
    if (!stored)
        return current;
    if (!stored->IsArray())
        throw InvalidDataError(kNotArray);
    std::map<std::string, size_t> index;
    for (size_t i = 0; i < current.size(); ++i)
        index.emplace(current[i].Id, i);

    std::vector<ToolbarEntry> order;
    std::set<std::string> seen;
    std::set<size_t> placed;
    for (const JsonValue& entry : stored->Items()) {
        const std::string& id = ValueRules::S(entry, "id");
        const JsonValue* visible = entry.Find("visible");
        if (!visible || !visible->IsBool())
            throw InvalidDataError("Поле кнопки панели «visible» должно быть логическим значением");
        // This test comes before the two skips below, so a repeated id raises even when its
        // entries would be ignored.
        if (!seen.insert(id).second)
            throw InvalidDataError(kRepeated);
        // A fixed button is left for the second pass, which copies its current visibility and
        // places it by its neighbours.
        if (Fixed(id))
            continue;
        const auto found = index.find(id);
        if (found == index.end())
            continue;
        placed.insert(found->second);
        // A stored "visible": false is overridden here for "editor.toolbar.print-express";
        // "editor.toolbar.print" has already been skipped as fixed.
        order.push_back({id, visible->AsBool() || !CanHide(id)});
    }
    // Buttons without an entry go right behind the nearest button before them that is
    // already placed, or first.
    for (size_t i = 0; i < current.size(); ++i) {
        if (placed.count(i))
            continue;
        auto at = order.begin();
        // Walks from i - 1 down to 0 without taking the unsigned index below zero; for i = 0 the
        // body does not run and the button goes first.
        for (size_t j = i; j-- > 0;) {
            if (!placed.count(j))
                continue;
            const std::string& before = current[j].Id;
            // The search finds its button because a placed index has its id in `order`, so the + 1
            // stays within the list.
            at = std::find_if(order.begin(), order.end(),
                              [&before](const ToolbarEntry& e) { return e.Id == before; }) + 1;
            break;
        }
        order.insert(at, current[i]);
        // Marking the button as placed lets the next missing one go behind it, which keeps a run
        // of missing buttons in its current order.
        placed.insert(i);
    }
    return order;
}

// The result is a valid index even for a stale input: with 5 children, moving 4 to the right stays
// at 4, and moving 9 to the left gives 4.
size_t ToolbarOrder::Move(size_t index, size_t count, bool left) {
    if (count == 0)
        return 0;
    if (left)
        return index == 0 ? 0 : std::min(index - 1, count - 1);
    return std::min(index + 1, count - 1);
}

std::optional<std::string> ToolbarOrder::Caption(std::string_view id) {
    static const std::map<std::string_view, const char*> captions = {
        {"editor.toolbar.new", "Новая"},
        {"editor.toolbar.open", "Открыть"},
        {"editor.toolbar.save", "Сохранить"},
        {"editor.toolbar.export", "Экспорт"},
        {"editor.toolbar.templates", "Шаблоны"},
        {"editor.toolbar.data", "Данные"},
        {"editor.toolbar.guides", "Направл."},
        {"editor.toolbar.rulers", "Линейки"},
        {"editor.toolbar.grid", "Сетка"},
        {"editor.toolbar.zoomOut", "Меньше"},
        {"editor.toolbar.zoomIn", "Больше"},
        {"editor.toolbar.fit", "Вписать"},
        {"editor.toolbar.left", "Слои"},
        {"editor.toolbar.right", "Свойства"},
        {"editor.toolbar.settings", "Настройки"},
        {"editor.tools.select", "Выбор"},
        {"editor.tools.text", "Текст"},
        {"editor.tools.rectangle", "Прямоуг."},
        {"editor.tools.oval", "Овал"},
        {"editor.tools.line", "Линия"},
        {"editor.tools.barcode", "Штрихкод"},
        {"editor.tools.fill", "Фон"},
        {"editor.tools.image", "Картинка"},
        {"editor.tools.rotate", "Поворот"},
        {"editor.tools.symbols", "Символы"},
    };
    const auto found = captions.find(id);
    if (found == captions.end())
        return std::nullopt;
    return std::string(found->second);
}

}  // namespace daduz
