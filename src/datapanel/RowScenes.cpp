/*
 * Decides from a text key whether a row's picture is kept, built or cleared. Key makes the text,
 * Refresh compares it with the last one, and the caller reports a build's outcome through Built or
 * Failed.
 */
#include "datapanel/RowScenes.h"

#include "data/TableData.h"
#include "data/TableJoin.h"

namespace daduz {

std::optional<std::string> RowScenes::Key(const JsonValue* label, bool hasSource, const TableData* table,
                                          std::string_view counters, std::string_view joinedVersion,
                                          int32_t row) {
    if (!label || !hasSource || !table || table->Rows().empty() || TableJoin::ColumnsUsed(label).empty())
        return std::nullopt;
    // A missing id counts as empty; the separators still keep the key from equalling the cleared
    // key_.
    const JsonValue* id = label->Find("id");
    std::string key = id && id->IsString() ? id->AsString() : std::string();
    key += "|";
    key += counters;
    key += "|";
    key += joinedVersion;
    key += "|" + std::to_string(row);
    return key;
}

RowScenes::Step RowScenes::Refresh(const std::optional<std::string>& key) {
    if (!key) {
        key_.clear();
        built_ = false;
        return Step::Clear;
    }
    // built_ is not consulted, so a failed key also stays put until another key or a clear comes.
    if (*key == key_)
        return Step::Keep;
    key_ = *key;
    built_ = false;
    return Step::Build;
}

std::string RowScenes::ProblemKey(std::string_view labelId, std::string_view revision, std::string_view sceneKey,
                                  bool showsRow) {
    std::string key(labelId);
    key += "|";
    key += revision;
    key += "|";
    key += sceneKey;
    key += showsRow ? "|True" : "|False";
    return key;
}

}  // namespace daduz
