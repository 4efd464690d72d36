/*
 * Rebuilds a JSON tree by recursion, one call per nesting level, with new containers and new
 * allocations for keys and strings up to the limit. Longer strings keep pointing at the original's
 * text.
 */
#include "core/json/JsonOwnCopy.h"

#include <memory>
#include <string>
#include <utility>

namespace daduz {

namespace {

// A null pointer passes through as it is. The limit is inclusive: with 256, a text of 256 bytes is
// duplicated and one of 257 stays shared.
JsonString Own(const JsonString& text, size_t sharedFrom) {
    return text && text->size() <= sharedFrom ? std::make_shared<const std::string>(*text) : text;
}

}  // namespace

JsonValue JsonOwnCopy(const JsonValue& tree, size_t sharedFrom) {
    switch (tree.Kind()) {
        case JsonKind::String: return JsonValue::String(Own(tree.SharedString(), sharedFrom));
        case JsonKind::Array: {
            JsonValue::Array items;
            items.reserve(tree.Items().size());
            for (const JsonValue& item : tree.Items()) items.push_back(JsonOwnCopy(item, sharedFrom));
            return JsonValue::MakeArray(std::move(items));
        }
        case JsonKind::Object: {
            JsonValue::Object members;
            members.reserve(tree.Members().size());
            for (const JsonMember& member : tree.Members())
                members.emplace_back(Own(member.first, sharedFrom), JsonOwnCopy(member.second, sharedFrom));
            return JsonValue::MakeObject(std::move(members));
        }
        // Numbers of up to 22 characters sit inside the value; a longer one is rare.
        default: return tree;
    }
}

}  // namespace daduz
