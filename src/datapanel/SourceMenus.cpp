/*
 * Builds the context menu of a data source and computes what its commands change. The menu is a
 * list of id and caption pairs picked by the source's kind and facts. Detach works on one label's
 * choice, while WithoutSource and Renamed work on the whole sources file; each returns an altered
 * copy and leaves storing it to the caller.
 */
#include "datapanel/SourceMenus.h"

#include <algorithm>

#include "core/base/TextForms.h"
#include "core/document/DocumentFields.h"

namespace daduz {

// An id led by "!" marks a refresh whose file is missing or whose codes cannot be refreshed, and
// the id "-" with no caption stands between groups. A kind matching no branch gets the detach item
// alone.
SourceMenus::Items SourceMenus::MenuItems(std::string_view kindGiven, const Facts& facts) {
    const std::string kind = Kind(kindGiven);
    Items items;
    if (kind == "market") {
        items = {{"fields", "Выбрать поля"}, {"refresh", "Обновить"}, {"rename", "Переименовать"}};
    } else if (kind == "table") {
        items.emplace_back("open", "Открыть таблицу");
        if (facts.GoogleLink)
            items.emplace_back("file-refresh", "Обновить из Google Таблицы");
        if (facts.FilePath) {
            items.emplace_back(facts.FileMissing ? "!file-refresh" : "file-refresh",
                               "Обновить из файла");
            items.emplace_back("file-relink", "Связать с другим файлом");
            items.emplace_back(facts.Watched ? "watch-off" : "watch-on",
                               std::string(facts.Watched ? "✓ " : "") +
                                   "Обновлять, когда файл изменится");
        }
        items.emplace_back("-", "");
    } else if (kind == "codes") {
        items.emplace_back(facts.CodesRefreshable ? "honest-refresh" : "!honest-refresh",
                           "Обновить коды из файлов");
        items.emplace_back("codes", "Открыть коды маркировки");
        items.emplace_back("reprint", "Повторить печать испорченных этикеток");
        items.emplace_back("-", "");
    }
    items.emplace_back("detach", "Открепить от этикетки");
    return items;
}

// Keyed by the id without its "!", although the text is about the marked form.
SourceMenus::Hints SourceMenus::MenuHints() { return {{"honest-refresh", kNothingToRefresh}}; }

// Edits its own copy of the choice. None means the detach is refused, which happens only for codes
// the label still uses; an id that is not in the choice gives it back unchanged.
std::optional<SourceMenus::Choice> SourceMenus::Detach(std::string_view kindGiven,
                                                       const std::string& id, Choice current,
                                                       bool codesUsed) {
    if (Kind(kindGiven) == "codes") {
        if (codesUsed)
            return std::nullopt;
        current.Files.clear();
        return current;
    }
    // An empty main is no match even for an empty id, so an extra is not promoted by mistake.
    if (!current.Main.empty() && current.Main == id) {
        if (current.Extra.empty()) {
            current.Main.clear();
        } else {
            // The first extra takes over as main and must be copied before it is erased: main A
            // with extras B, C becomes main B with extra C.
            current.Main = current.Extra.front();
            current.Extra.erase(current.Extra.begin());
        }
        return current;
    }
    std::erase(current.Extra, id);
    return current;
}

bool SourceMenus::CodesUsed(const JsonValue& label) {
    for (const JsonValue* variable : DocumentFields::List(label)) {
        const JsonValue* name = variable->Find("name");
        // Having such a variable is not enough: the label must also use it by name.
        if (DocumentFields::IsHonestSign(*variable) && name && name->IsString() &&
            DocumentFields::Uses(label, name->AsString()))
            return true;
    }
    return false;
}

// Removes the source's market entry and blanks it wherever a label has it as main. The "main"
// member stays, as an empty string, and records that are not objects are passed over.
JsonValue SourceMenus::WithoutSource(const JsonValue& sourcesFile, std::string_view id) {
    JsonValue out = sourcesFile;
    if (JsonValue* markets = out.Find("markets"); markets && markets->IsObject())
        markets->Remove(id);
    if (JsonValue* labels = out.Find("labels"); labels && labels->IsObject())
        for (auto& [labelId, record] : labels->Members()) {
            JsonValue* main = record.IsObject() ? record.Find("main") : nullptr;
            if (main && main->IsString() && main->AsString() == id)
                *main = JsonValue::String("");
        }
    return out;
}

// None when there is no answer, when it is blank after trimming, or when "markets" holds no object
// under the id; a new entry is never made.
std::optional<JsonValue> SourceMenus::Renamed(const JsonValue& sourcesFile, std::string_view id,
                                              const std::optional<std::string>& answer) {
    if (!answer)
        return std::nullopt;
    const std::string name = TextForms::TrimWhiteSpace(*answer);
    if (name.empty())
        return std::nullopt;
    JsonValue out = sourcesFile;
    JsonValue* markets = out.Find("markets");
    JsonValue* entry = markets && markets->IsObject() ? markets->Find(id) : nullptr;
    if (!entry || !entry->IsObject())
        return std::nullopt;
    entry->Set("name", JsonValue::String(name));
    return out;
}

// The name goes in as given, neither trimmed nor shortened here.
std::string SourceMenus::RemoveQuestion(std::string_view name) {
    return "Удалить «" + std::string(name) + "» из библиотеки данных?";
}

std::string SourceMenus::Removed(std::string_view name) {
    return "«" + std::string(name) + "» удалена из библиотеки";
}

}  // namespace daduz
