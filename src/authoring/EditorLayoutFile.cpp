/*
 * Checks, reads and rewrites the stored arrangement of the editor screen. Loading passes the file
 * through the validator, copies the accepted object and hands its values to the state and the
 * caller's callbacks; saving lays the current values over that copy and writes the result. The
 * copy is what carries unknown sections and untouched keys from one save to the next, so it
 * changes only after a successful write. Load has to run before Save, as it creates the file
 * owner. A failed load blocks saving, which keeps the file on disk as it was.
 */
#include "authoring/EditorLayoutFile.h"

#include <algorithm>
#include <filesystem>
#include <array>
#include <set>
#include <string_view>

#include "core/base/Errors.h"
#include "core/base/Utf8.h"
#include "core/storage/PrivateValueFile.h"

namespace daduz {

namespace {

// The closed list of top-level keys. A key that Compose writes must be here too, or the next load
// refuses the saved file. "sheetPreviewHeight" is still accepted on reading although Compose drops
// it.
constexpr std::array<std::string_view, 14> kKeys = {
    "version",     "Schema",       "schema",       "left",        "right",
    "compactLeft", "compactRight", "sheetPreviewHeight", "leftVisible", "rightVisible",
    "sections",    "leftOrder",    "rightOrder",   "toolbar"};

bool Known(std::string_view key) {
    return std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
}

// An explicit null counts as absent.
bool Given(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.Find(key);
    return value && !value->IsNull();
}

[[noreturn]] void Refuse(const char* text) { throw InvalidDataError(text); }

// The 0 for an optional size that is absent or null is only a filler; Validate calls this for its
// exceptions and ignores the result.
double Size(const JsonValue& object, std::string_view key, bool required) {
    const JsonValue* value = object.Find(key);
    if (!value || value->IsNull()) {
        if (required)
            throw InvalidDataError("Нет поля расположения «" + std::string(key) + "»");
        return 0;
    }
    if (!value->IsNumber())
        Refuse(EditorLayoutFile::kBadSize);
    const auto number = value->ToDouble();
    if (!number)
        Refuse(EditorLayoutFile::kBadSize);
    return *number;
}

// Stricter than the sizes: a missing or null flag is refused, with no default.
bool Flag(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.Find(key);
    if (!value || !value->IsBool())
        throw InvalidDataError("Поле расположения «" + std::string(key) +
                               "» должно быть логическим значением");
    return value->AsBool();
}

// Text length as the file's readers count it: UTF-16 code units.
size_t Units(const std::string& text) { return Utf8::Utf16Length(text); }

// An absent or null order is fine. Otherwise it holds at most 64 distinct texts of up to 200 units
// each; an empty array passes.
void CheckOrder(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.Find(key);
    if (!value || value->IsNull())
        return;
    if (!value->IsArray())
        Refuse(EditorLayoutFile::kBadOrder);
    if (value->Items().size() > 64)
        Refuse(EditorLayoutFile::kBadOrder);
    std::set<std::string> seen;
    for (const JsonValue& item : value->Items()) {
        if (!item.IsString())
            Refuse(EditorLayoutFile::kBadOrder);
        // insert reports false for a text already in the set, so the length and duplicate checks
        // share one line.
        if (Units(item.AsString()) > 200 || !seen.insert(item.AsString()).second)
            Refuse(EditorLayoutFile::kBadOrder);
    }
}

void CheckToolbar(const JsonValue& object) {
    const JsonValue* value = object.Find("toolbar");
    if (!value || value->IsNull())
        return;
    if (!value->IsArray())
        Refuse(EditorLayoutFile::kBadButton);
    std::set<std::string> seen;
    for (const JsonValue& entry : value->Items()) {
        if (!entry.IsObject())
            Refuse(EditorLayoutFile::kBadButton);
        const JsonValue* id = entry.Find("id");
        if (!id || !id->IsString())
            throw InvalidDataError("Поле кнопки панели «id» должно быть текстом");
        // Exactly two members, together with the demands for "id" and "visible", rule out extra
        // keys in an entry.
        if (entry.Members().size() != 2 || Units(id->AsString()) > 200 ||
            !seen.insert(id->AsString()).second)
            Refuse(EditorLayoutFile::kBadButton);
        // Called only for its exception; the value itself is not needed here.
        Flag(entry, "visible");
    }
}

}  // namespace

void EditorLayoutFile::Validate(const JsonValue& object) {
    if (!object.IsObject())
        Refuse(kUnknownKey);
    for (const JsonMember& member : object.Members())
        if (!Known(*member.first))
            Refuse(kUnknownKey);
    // Each of the three spellings may be absent or null, but one that is given has to be the
    // number 1.
    for (const char* key : {"version", "Schema", "schema"}) {
        if (!Given(object, key))
            continue;
        const JsonValue& value = *object.Find(key);
        if (!value.IsNumber() || value.ToInt64() != 1)
            Refuse(kUnknownVersion);
    }
    // Only presence and type are checked. A width outside the panel's range is accepted here and
    // clamped in Read, so 500 for "left" does not reject the file but becomes 420.
    Size(object, "left", true);
    Size(object, "right", true);
    for (const char* key : {"compactLeft", "compactRight", "sheetPreviewHeight"})
        Size(object, key, false);
    Flag(object, "leftVisible");
    Flag(object, "rightVisible");
    if (Given(object, "sections")) {
        const JsonValue& sections = *object.Find("sections");
        if (!sections.IsObject())
            throw InvalidDataError("Поле расположения «sections» должно быть объектом");
        for (const JsonMember& member : sections.Members())
            if (!member.second.IsBool())
                throw InvalidDataError("Поле раздела «" + *member.first +
                                       "» должно быть логическим значением");
    }
    CheckOrder(object, "leftOrder");
    CheckOrder(object, "rightOrder");
    CheckToolbar(object);
}

// Validating first lets the lines below read members without repeating the type checks. The order
// and toolbar pointers lead into `object`, so they hold only while it lives and is not changed.
// Compact widths are not read here; CompactFromLayout takes them.
EditorLayoutFile::Values EditorLayoutFile::Read(const JsonValue& object) {
    Validate(object);
    Values values;
    values.Left = EditorArrangement::Clamp(Size(object, "left", true), 180, 420);
    values.Right = EditorArrangement::Clamp(Size(object, "right", true), 180, 370);
    values.LeftVisible = Flag(object, "leftVisible");
    values.RightVisible = Flag(object, "rightVisible");
    // Sections may be null in an accepted object, hence the object test before iterating.
    if (const JsonValue* sections = object.Find("sections"); sections && sections->IsObject())
        for (const JsonMember& member : sections->Members())
            values.Sections.emplace_back(*member.first, member.second.AsBool());
    auto node = [&object](const char* key) -> const JsonValue* {
        const JsonValue* value = object.Find(key);
        return value && !value->IsNull() ? value : nullptr;
    };
    values.LeftOrder = node("leftOrder");
    values.RightOrder = node("rightOrder");
    values.Toolbar = node("toolbar");
    return values;
}

JsonValue EditorLayoutFile::Compose(const JsonValue& loaded, const Saved& saved) {
    // Starts from a copy, so a version key or any other key not set below keeps its loaded value.
    JsonValue out = loaded.IsObject() ? loaded : JsonValue::MakeObject();
    auto& members = out.Members();
    members.erase(std::remove_if(members.begin(), members.end(),
                                 [](const JsonMember& member) {
                                     return *member.first == "sheetPreviewHeight";
                                 }),
                  members.end());
    out.Set("left", JsonValue::Number(saved.Widths.Left));
    out.Set("right", JsonValue::Number(saved.Widths.Right));
    out.Set("compactLeft", JsonValue::Number(saved.Widths.CompactLeft));
    out.Set("compactRight", JsonValue::Number(saved.Widths.CompactRight));
    out.Set("leftVisible", JsonValue::Bool(saved.LeftVisible));
    out.Set("rightVisible", JsonValue::Bool(saved.RightVisible));
    JsonValue sections = JsonValue::MakeObject();
    // The old sections are copied before "sections" is set again, because `old` points into `out`.
    // Saved names then override: loaded {a: true, b: true} with a saved a = false gives {a: false,
    // b: true}.
    if (const JsonValue* old = out.Find("sections"); old && old->IsObject())
        sections = *old;
    for (const auto& [name, open] : saved.Sections)
        sections.Set(name, JsonValue::Bool(open));
    out.Set("sections", std::move(sections));
    auto texts = [](const std::vector<std::string>& list) {
        JsonValue array = JsonValue::MakeArray();
        for (const std::string& text : list)
            array.Push(JsonValue::String(text));
        return array;
    };
    out.Set("leftOrder", texts(saved.LeftOrder));
    out.Set("rightOrder", texts(saved.RightOrder));
    out.Set("toolbar", saved.Toolbar);
    return out;
}

// Only keeps the folder; the disk is first touched in Load.
EditorLayoutStore::EditorLayoutStore(std::string profileFolder)
    : folder_(std::move(profileFolder)) {}

// Defined here because unique_ptr needs the complete PrivateValueFile to destroy it, and the
// header only forward-declares that class.
EditorLayoutStore::~EditorLayoutStore() = default;

void EditorLayoutStore::Load(ArrangeState& state, const Restore& restore) {
    try {
        file_ = std::make_unique<PrivateValueFile>(
            (std::filesystem::path(folder_) / EditorLayoutFile::kFile).string(),
            EditorLayoutFile::kLimit, [](const JsonValue& value) { EditorLayoutFile::Validate(value); });
        // A load error is rethrown so that it ends in the same catch as a throwing callback.
        if (file_->LoadError())
            throw InvalidDataError(*file_->LoadError());
        // Set before the check for content: with no file yet the layout is usable but does not
        // exist, `state` keeps its ordinary widths and visibility, and a later Save may create the
        // file.
        usable_ = true;
        if (const auto current = file_->Current()) {
            exists_ = true;
            // Read works on the member and not on `current`, so the pointers passed to the
            // callbacks outlast this block. They end with the next successful Save or a failure
            // below, so a callback must copy what it wants to keep.
            loaded_ = *current;
            const EditorLayoutFile::Values values = EditorLayoutFile::Read(loaded_);
            state.Widths.Left = values.Left;
            state.Widths.Right = values.Right;
            state.LeftVisible = values.LeftVisible;
            state.RightVisible = values.RightVisible;
            if (restore.Sections)
                restore.Sections(values.Sections);
            if (restore.LeftOrder)
                restore.LeftOrder(values.LeftOrder);
            if (restore.RightOrder)
                restore.RightOrder(values.RightOrder);
            if (restore.Toolbar)
                restore.Toolbar(values.Toolbar);
        }
    } catch (...) {
        // Restores the two default widths, but visibility and whatever the callbacks already
        // applied stay. exists_ may also remain true after a callback throws.
        usable_ = false;
        loaded_ = JsonValue::MakeObject();
        state.Widths.Left = 270;
        state.Widths.Right = 370;
    }
    // Runs after success and failure alike. Both flags are tested since exists_ alone does not
    // mean a good load; a null layout gives the defaults 220 and 280.
    EditorArrangement::CompactFromLayout(state.Widths, usable_ && exists_ ? &loaded_ : nullptr);
}

// A returned text does not by itself mean failure: after a successful write it may be the
// maintenance warning.
std::optional<std::string> EditorLayoutStore::Save(const EditorLayoutFile::Saved& saved) {
    try {
        if (!usable_)
            throw InvalidDataError(EditorLayoutFile::kNotLoaded);
        JsonValue object = EditorLayoutFile::Compose(loaded_, saved);
        std::filesystem::create_directories(folder_);
        // usable_ starts out true, so this catches a Save made before any Load.
        if (!file_)
            throw std::logic_error("Layout owner is not initialized");
        file_->Save(object);
        // Comes after the write, so if that throws, the next Compose still builds on the last good
        // object.
        loaded_ = std::move(object);
        exists_ = true;
        return file_->MaintenanceWarning();
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

}  // namespace daduz
