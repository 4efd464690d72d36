/*
 * Builds the item list of the object menu and carries out two of its actions on the document tree.
 * Build only reads: it derives lock state, kinds and bound variables from the selection and
 * returns items in display order, with separators between groups. An Unbind item carries the
 * variable's id, which Unbind takes to find the variable again. Unbind and SetFrameMode change the
 * tree in place and check each element for editability themselves, so they do not depend on an
 * item having been disabled.
 */
#include "authoring/ObjectMenu.h"

#include <algorithm>

#include "core/base/Sha256.h"
#include "core/document/AuthoringValues.h"
#include "core/document/DocumentFields.h"
#include "core/document/ElementKinds.h"

namespace daduz {
namespace {

std::string KindOf(const JsonValue& element) {
    const JsonValue* kind = element.Find("kind");
    return kind && kind->IsString() ? kind->AsString() : "";
}

std::string Text(const JsonValue& node, std::string_view key) {
    const JsonValue* value = node.Find(key);
    return value && value->IsString() ? value->AsString() : "";
}

ObjectMenu::Item Separator() { return {"-", "", ObjectMenu::Action::None, true, false, false, ""}; }

ObjectMenu::Item Command(std::string id, std::string title, bool enabled, bool shortcut) {
    return {std::move(id), std::move(title), ObjectMenu::Action::Command, enabled, false, shortcut,
            ""};
}

}  // namespace

std::vector<ObjectMenu::Item> ObjectMenu::Build(const std::vector<JsonValue>& selected,
                                                const JsonValue& document) {
    std::vector<Item> items;
    // True for an empty selection too. One locked element makes it false, which disables the items
    // that would change the selection and offers unlocking in place of locking.
    bool noneLocked = true;
    for (const JsonValue& e : selected)
        noneLocked = noneLocked && !AuthoringValues::Flag(e, "locked", false);
    const bool one = selected.size() == 1;
    if (one && ElementKinds::IsBarcodeKind(KindOf(selected[0]))) {
        items.push_back({"barcode-value", "Изменить штрихкод", Action::BarcodeValue, noneLocked,
                         false, false, ""});
        if (KindOf(selected[0]) == "qr") {
            items.push_back({"qr-template", "Изменить по шаблону", Action::QrTemplate, noneLocked,
                             false, false, ""});
        }
        items.push_back(Separator());
    }
    bool allTexts = !selected.empty();
    bool anyEditable = false;
    size_t automatic = 0;
    for (const JsonValue& e : selected) {
        if (KindOf(e) != "text") {
            allTexts = false;
            // Stopping early leaves the two counts incomplete, which is harmless because they are
            // read only when allTexts holds.
            break;
        }
        anyEditable = anyEditable || AuthoringValues::Editable(e);
        automatic += AuthoringValues::Flag(e, "frameAuto", false) ? 1 : 0;
    }
    if (allTexts) {
        // A check mark means that all selected texts share the mode. With 1 automatic text out of
        // 3, neither item is checked, and both can still be chosen if at least one text is
        // editable.
        Item autoFrame{"frame-auto", "Рамка по размеру текста", Action::FrameAuto, anyEditable,
                       automatic == selected.size(), false, ""};
        Item fixedFrame{"frame-fixed", "Фиксированная рамка", Action::FrameFixed, anyEditable,
                        automatic == 0, false, ""};
        items.push_back(std::move(autoFrame));
        items.push_back(std::move(fixedFrame));
        items.push_back(Separator());
    }
    if (one) {
        if (const auto slot = DocumentFields::Slot(selected[0])) {
            const std::string value = Text(selected[0], *slot);
            bool any = false;
            // One item for each variable whose token occurs in the element's slot, however many
            // times it occurs there.
            for (const JsonValue* variable : DocumentFields::List(document)) {
                const std::string name = Text(*variable, "name");
                if (value.find(DocumentFields::Token(name)) == std::string::npos)
                    continue;
                const std::string id = Text(*variable, "id");
                std::string title;
                if (DocumentFields::IsColumn(*variable))
                    title = "Убрать данные «" + Text(*variable, "column") + "»";
                else if (DocumentFields::IsHonestSign(*variable))
                    title = "Убрать данные «" + name + "»";
                else
                    title = "Убрать переменную «" + name + "»";
                // The item id uses 12 hex digits of a hash, so its length and characters do not
                // depend on the variable's id. The real id travels in the last field.
                items.push_back({"unbind." + Sha256::Hex(id).substr(0, 12), std::move(title),
                                 Action::Unbind, noneLocked, false, false, id});
                any = true;
            }
            if (any)
                items.push_back(Separator());
        }
    }
    const bool some = !selected.empty();
    if (some) {
        items.push_back(Command("cut", "Вырезать", noneLocked, true));
        items.push_back(Command("copy", "Копировать", true, true));
    }
    // Paste needs no selection, so on an empty one it is the only item.
    items.push_back(Command("paste", "Вставить", true, true));
    if (some) {
        items.push_back(Command("duplicate", "Дублировать", true, true));
        items.push_back(Command("delete", "Удалить", noneLocked, false));
        items.push_back(Separator());
        items.push_back(Command("front", "Вперёд", noneLocked, true));
        items.push_back(Command("back", "Назад", noneLocked, true));
        items.push_back(Separator());
        if (noneLocked)
            items.push_back(Command("lock", "Блокировать", true, true));
        else
            items.push_back(Command("unlock", "Разблокировать", true, true));
    }
    return items;
}

// Replaces a live binding with plain text in one element. The tree is written only at the final
// Set, so each path that returns none leaves it untouched.
std::optional<std::string> ObjectMenu::Unbind(
    JsonValue& tree, std::string_view elementId, std::string_view variableId,
    const std::map<std::string, std::string, std::less<>>& values) {
    const JsonValue* variable = nullptr;
    for (const JsonValue* v : DocumentFields::List(tree)) {
        if (Text(*v, "id") == variableId)
            variable = v;
    }
    JsonValue* elements = tree.Find("elements");
    if (!variable || !elements || !elements->IsArray())
        return std::nullopt;
    const std::string name = Text(*variable, "name");
    const bool column = DocumentFields::IsColumn(*variable);
    std::string value;
    if (const auto found = values.find(name); found != values.end())
        value = found->second;
    // Only columns fall back to their sample. For another variable without a value the token is
    // simply removed.
    if (value.empty() && column)
        value = Text(*variable, "sample");
    // The name shown for a column is its column title, while the token searched for below is still
    // built from the variable's name.
    const std::string shownName = column ? Text(*variable, "column") : name;
    for (JsonValue& e : elements->Items()) {
        if (Text(e, "id") != elementId || !AuthoringValues::Editable(e))
            continue;
        const auto slot = DocumentFields::Slot(e);
        if (!slot)
            return std::nullopt;
        const std::string before = Text(e, *slot);
        std::string after = before;
        const std::string token = DocumentFields::Token(name);
        // The search resumes after the inserted value, so a value that contains the token itself
        // is not expanded again and the loop ends. With a value of 3 characters put in at index 5,
        // the next search starts at 8.
        for (size_t at = after.find(token); at != std::string::npos;
             at = after.find(token, at + value.size())) {
            after.replace(at, token.size(), value);
        }
        // Equal when the token does not occur, or when the value is the token itself.
        if (after == before)
            return std::nullopt;
        e.Set(*slot, JsonValue::String(after));
        return shownName;
    }
    return std::nullopt;
}

// Sets the mode on the listed texts that are editable and passes over the rest, so a mixed
// selection is changed in part.
void ObjectMenu::SetFrameMode(JsonValue& tree, const std::vector<std::string>& ids, bool automatic) {
    JsonValue* elements = tree.Find("elements");
    if (!elements || !elements->IsArray())
        return;
    for (JsonValue& e : elements->Items()) {
        if (KindOf(e) != "text" || !AuthoringValues::Editable(e) ||
            std::find(ids.begin(), ids.end(), Text(e, "id")) == ids.end())
            continue;
        // Fixed is stored as the absence of the key, which Build reads as false by default.
        if (automatic)
            e.Set("frameAuto", JsonValue::Bool(true));
        else
            e.Remove("frameAuto");
    }
}

}  // namespace daduz
