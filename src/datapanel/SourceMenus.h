#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// What the "Ещё" menu of a source row offers, and the changes its items make to the
// label's sources: detaching a source from the label, removing a data set from the
// library and naming a shop.
class SourceMenus {
  public:
    static constexpr const char* kMenuId = "editor.left.data.source.menu";
    static constexpr const char* kNothingToRefresh =
        "Нет файлов с кодами для обновления. Откройте коды маркировки и добавьте файл.";
    static constexpr const char* kDetached = "Источник откреплён от этикетки";
    static constexpr const char* kDetachTitle = "Открепить";
    static constexpr const char* kDetachRefused =
        "Коды используются полем «Код Честного знака». Уберите поле с этикетки, затем "
        "открепите коды";
    static constexpr const char* kUnderstood = "Понятно";
    static constexpr const char* kRemoveId = "data-remove-source";
    static constexpr const char* kRenameId = "data-source-rename";
    static constexpr const char* kRenameTitle = "Название магазина";

    // (key, caption); "-" is a separator, a key starting with "!" an unavailable item.
    using Items = std::vector<std::pair<std::string, std::string>>;
    using Hints = std::map<std::string, std::string, std::less<>>;

    // What the items depend on; each fact only where its kind has it.
    struct Facts {
        bool GoogleLink = false;
        bool FilePath = false;
        bool FileMissing = false;
        bool Watched = false;
        bool CodesRefreshable = false;
    };
    // "market", "table" or "codes" ("byrow" is "codes"); anything else offers only detach.
    static Items MenuItems(std::string_view kind, const Facts& facts);
    static Hints MenuHints();
    static std::string Kind(std::string_view kind) {
        return kind == "byrow" ? "codes" : std::string(kind);
    }

    // A label's sources as they are written back.
    struct Choice {
        std::string Main;
        std::vector<std::string> Extra;
        std::vector<std::string> Files;
        bool operator==(const Choice&) const = default;
    };
    // Detaching: none when refused (codes while a marking-code field is on the label).
    // The main source gives its place to the first extra one; another leaves the extras;
    // the codes take all the label's code files with them.
    static std::optional<Choice> Detach(std::string_view kind, const std::string& id,
                                        Choice current, bool codesUsed);
    // Whether any marking-code field of the label is used by an element.
    static bool CodesUsed(const JsonValue& label);

    // The label sources file without the data set: its "markets" entry gone and "main"
    // emptied in every label that had it; the "extra" and "files" lists stay.
    static JsonValue WithoutSource(const JsonValue& sourcesFile, std::string_view id);
    // The sources file with the shop's name set; none when the answer is blank or the
    // source has no "markets" entry.
    static std::optional<JsonValue> Renamed(const JsonValue& sourcesFile, std::string_view id,
                                            const std::optional<std::string>& answer);
    static std::string RemoveQuestion(std::string_view name);
    static std::string Removed(std::string_view name);
};

}  // namespace daduz
