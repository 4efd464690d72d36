/*
 * Loads, checks, queries and rewrites the stored key overrides. The constructor takes the root
 * from the file, or keeps an empty default, and the queries then read that root in memory. Changes
 * are made on a copy that goes through Commit, which writes the file before replacing the root.
 * After a failed load, Resolve falls back to the command's own keys and saving throws.
 */
#include "ui/model/commands/ShortcutProfile.h"

#include "core/base/Errors.h"

namespace daduz {

namespace {

constexpr size_t kMaxMembers = 512;
constexpr size_t kMaxKeys = 8;

JsonValue DefaultRoot() {
    JsonValue root = JsonValue::MakeObject();
    root.Set("version", JsonValue::Integer(1));
    root.Set("mac", JsonValue::MakeObject());
    root.Set("win", JsonValue::MakeObject());
    return root;
}

// Throws with an empty text; the constructor supplies the user-visible message through kLoadError
// instead.
[[noreturn]] void Refuse() { throw InvalidDataError(""); }

JsonValue Encode(const KeyList& keys) {
    JsonValue list = JsonValue::MakeArray();
    for (const CommandKey& k : keys) {
        JsonValue item = JsonValue::MakeObject();
        item.Set("key", JsonValue::String(std::string(KeyName(k.key))));
        item.Set("modifiers", JsonValue::Integer(k.modifiers));
        list.Push(std::move(item));
    }
    return list;
}

// Dereferences without a check, relying on the root having both platform maps, as DefaultRoot
// creates and ValidateProfile demands.
const JsonValue& Map(const JsonValue& root, const char* name) { return *root.Find(name); }

}  // namespace

ShortcutProfile::ShortcutProfile(std::string path)
    : file_(std::move(path), kLimit, &ShortcutProfile::ValidateProfile), root_(DefaultRoot()) {
    // The default root stays in place here, and the stored text makes Failed() true, which keeps
    // SaveAll and Restore from overwriting the unreadable file.
    if (file_.LoadError()) {
        loadError_ = kLoadError;
        return;
    }
    if (const std::optional<JsonValue> current = file_.Current())
        root_ = *current;
}

void ShortcutProfile::ValidateProfile(const JsonValue& root) {
    // With exactly three members and the three names required below, no other member can be
    // present.
    if (!root.IsObject() || root.Members().size() != 3)
        Refuse();
    const JsonValue* version = root.Find("version");
    // ToInt64 may yield no value; an empty optional compares unequal to 1, so that case is refused
    // as well.
    if (!version || !version->IsNumber() || version->ToInt64() != 1)
        Refuse();
    for (const char* name : {"mac", "win"}) {
        const JsonValue* map = root.Find(name);
        if (!map || !map->IsObject() || map->Members().size() > kMaxMembers)
            Refuse();
        // Decode is called for its checks alone; the decoded list is dropped.
        for (const JsonMember& member : map->Members())
            Decode(member.second);
    }
}

KeyList ShortcutProfile::Decode(const JsonValue& node) {
    if (!node.IsArray() || node.Items().size() > kMaxKeys)
        Refuse();
    KeyList keys;
    for (const JsonValue& item : node.Items()) {
        if (!item.IsObject() || item.Members().size() != 2)
            Refuse();
        const JsonValue* name = item.Find("key");
        const JsonValue* modifiers = item.Find("modifiers");
        if (!name || !name->IsString() || !modifiers || !modifiers->IsNumber())
            Refuse();
        const std::optional<Key> key = KeyFromName(name->AsString());
        const std::optional<int64_t> bits = modifiers->ToInt64();
        // Modifiers are limited to 0 through 15, so 16 is refused, as is a name that parses to
        // Key::None.
        if (!key || *key == Key::None || !bits || *bits < 0 || *bits > 15)
            Refuse();
        keys.push_back({*key, static_cast<int>(*bits)});
    }
    return keys;
}

bool ShortcutProfile::Customized(const std::string& id) const {
    return !Failed() && Map(root_, kPlatform).Contains(id);
}

bool ShortcutProfile::AnyCustomized() const {
    return !Failed() && !Map(root_, kPlatform).Members().empty();
}

// An empty stored list is still an override: the result is then no keys at all, not the command's
// defaults.
KeyList ShortcutProfile::Resolve(const AppCommand& command, bool mac) const {
    if (!Failed())
        if (const JsonValue* keys = Map(root_, mac ? "mac" : "win").Find(command.Id))
            return Decode(*keys);
    return mac ? command.Mac : command.Win;
}

void ShortcutProfile::Save(const std::string& id, std::optional<KeyList> keys) {
    SaveAll({{id, std::move(keys)}});
}

void ShortcutProfile::SaveAll(const std::vector<Change>& changes) {
    if (Failed())
        throw InvalidDataError(loadError_);
    JsonValue copy = root_;
    JsonValue& map = *copy.Find(kPlatform);
    // Changes apply in order, so the last one for an id wins. An empty optional removes the
    // override, while an empty key list is stored as one.
    for (const Change& change : changes) {
        if (change.second)
            map.Set(change.first, Encode(*change.second));
        else
            map.Remove(change.first);
    }
    Commit(std::move(copy));
}

JsonValue ShortcutProfile::Snapshot() const { return Map(root_, kPlatform); }

bool ShortcutProfile::Matches(const JsonValue& snapshot) const {
    const JsonValue& map = Map(root_, kPlatform);
    // Equal sizes plus a match for each member make the maps equal whatever their member order.
    if (!snapshot.IsObject() || snapshot.Members().size() != map.Members().size())
        return false;
    for (const JsonMember& member : map.Members()) {
        const JsonValue* other = snapshot.Find(*member.first);
        if (!other || !JsonValue::DeepEquals(member.second, *other))
            return false;
    }
    return true;
}

void ShortcutProfile::Restore(const std::optional<JsonValue>& snapshot) {
    if (Failed())
        throw InvalidDataError(loadError_);
    JsonValue copy = root_;
    *copy.Find(kPlatform) = snapshot ? *snapshot : JsonValue::MakeObject();
    Commit(std::move(copy));
}

void ShortcutProfile::Commit(JsonValue copy) {
    // If this throws, root_ still holds the previous state.
    file_.Save(copy);
    root_ = std::move(copy);
}

}  // namespace daduz
