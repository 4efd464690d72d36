#pragma once

#include <set>
#include <string>
#include <string_view>

#include "core/json/Json.h"

namespace daduz {

// Typed readers of document properties and the schema definitions installed once at
// start-up. Readers take no defaults: a missing or wrongly typed value is a coded error.
class ValueRules {
public:
    // MISSING_STRING when absent or null, INVALID_STRING when not a string.
    static const std::string& S(const JsonValue& node, std::string_view key);
    // INVALID_NUMBER unless the member is a JSON number with a finite value.
    static double N(const JsonValue& node, std::string_view key);
    // S and N of a member already found (null: absent), for readers that find members their
    // own way; `key` names it in the error.
    static const std::string& S(const JsonValue* found, std::string_view key);
    static double N(const JsonValue* found, std::string_view key);
    // True when the object has the member and it is not null: where a property counts as
    // given. Not an object: the tree's std::logic_error.
    static bool Present(const JsonValue& object, std::string_view key) {
        const JsonValue* v = object.Find(key);
        return v != nullptr && !v->IsNull();
    }

    // Lower-case hexadecimal SHA-256.
    static std::string Hash(std::string_view bytes);
    // Hash of the node's compact JSON text.
    static std::string Digest(const JsonValue& node);

    static const JsonValue& InitializeDefinitions(const JsonValue& definitions);
    static const JsonValue& Definitions();
    // A deep copy of "document", "daduz" or "element", free to change.
    static JsonValue Policy(std::string_view section);
    static std::set<std::string, std::less<>> Optional(std::string_view section);

    // Stored label documents are written indented.
    static std::string WriteDocument(const JsonValue& document);

    // For tests only: forget the installed definitions.
    static void ResetDefinitionsForTesting();
};

}  // namespace daduz
