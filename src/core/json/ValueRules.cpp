/*
 * Reads required strings and numbers from JSON nodes with coded errors, hashes nodes, and holds
 * one process-wide tree of schema definitions. InitializeDefinitions has to succeed before
 * Definitions, Policy or Optional can be used; it checks the tree's shape once, and the later
 * readers rely on that check. The tree sits behind a mutex-guarded pointer but is handed out by
 * reference, so it has to stay unchanged and alive after the lock is released.
 */
#include "core/json/ValueRules.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "core/json/JsonWriter.h"
#include "core/json/PlainJson.h"

namespace daduz {

namespace {

// Section compares against the same three names written out again, so a new section has to be
// added in both places.
constexpr const char* kSections[] = {"document", "daduz", "element"};

// Guards both gDefinitions and gRetired.
std::mutex gDefinitionsLock;
std::shared_ptr<const JsonValue> gDefinitions;

// Test resets keep earlier installs alive so references handed out never dangle.
std::vector<std::shared_ptr<const JsonValue>> gRetired;

// Raises std::invalid_argument and not a coded PraloError, so passing the wrong kind of node can
// be told apart from a bad member.
void RequireObject(const JsonValue& node) {
    if (!node.IsObject()) {
        throw std::invalid_argument("value rules read JSON objects only");
    }
}

const JsonValue& Section(std::string_view section) {
    const JsonValue* s = ValueRules::Definitions().Find(section);
    // The lookup alone would also accept other members of the definitions, such as "optional", so
    // the name is compared as well.
    if (!s || (section != "document" && section != "daduz" && section != "element")) {
        throw std::invalid_argument("unknown policy section: " + std::string(section));
    }
    return *s;
}

}  // namespace

// Returns a reference, not a copy: the node must stay alive while the result is used.
const std::string& ValueRules::S(const JsonValue& node, std::string_view key) {
    RequireObject(node);
    return S(node.Find(key), key);
}

const std::string& ValueRules::S(const JsonValue* v, std::string_view key) {
    if (!v || v->IsNull()) {
        throw PraloError("MISSING_STRING", std::string(key));
    }
    if (!v->IsString()) {
        throw PraloError("INVALID_STRING", std::string(key));
    }
    return v->AsString();
}

double ValueRules::N(const JsonValue& node, std::string_view key) {
    RequireObject(node);
    return N(node.Find(key), key);
}

// An absent member, null, a quoted number and an overflowing one all end in the same code.
double ValueRules::N(const JsonValue* v, std::string_view key) {
    if (v) {
        if (auto d = PlainJson::ToDouble(*v)) {
            return *d;
        }
    }
    throw PraloError("INVALID_NUMBER", std::string(key));
}

std::string ValueRules::Hash(std::string_view bytes) {
    return Sha256::Hex(bytes);
}

// Feeds the hash piece by piece, and where the pieces are cut does not affect the result. Member
// order and the stored spelling of numbers do: 1 and 1.0 give different digests.
std::string ValueRules::Digest(const JsonValue& node) {
    Sha256 hash;
    JsonWriter::CompactChunks(node, [&](std::string_view chunk) { hash.Update(chunk); });
    return hash.HexDigest();
}

// The first valid call installs the tree. A later call with an equal tree returns the installed
// one, and a different tree throws and leaves the installed one in place.
const JsonValue& ValueRules::InitializeDefinitions(const JsonValue& definitions) {
    auto shapeError = [] { return PraloError("SCHEMA_DEFINITIONS", ""); };
    if (!definitions.IsObject()) {
        throw shapeError();
    }
    for (const char* name : kSections) {
        const JsonValue* section = definitions.Find(name);
        if (!section || !section->IsObject()) {
            throw shapeError();
        }
        const JsonValue* optional = definitions.Find("optional");
        if (!optional || !optional->IsObject()) {
            throw shapeError();
        }
        const JsonValue* list = optional->Find(name);
        if (!list || !list->IsArray()) {
            throw shapeError();
        }
        for (const auto& item : list->Items()) {
            if (!item.IsString()) {
                throw shapeError();
            }
        }
    }
    // The test and the install share one lock, so two threads starting together cannot both
    // install.
    std::lock_guard lock(gDefinitionsLock);
    if (!gDefinitions) {
        gDefinitions = std::make_shared<const JsonValue>(definitions);
        return *gDefinitions;
    }
    if (JsonValue::DeepEquals(*gDefinitions, definitions)) {
        return *gDefinitions;
    }
    throw PraloError("SCHEMA_DEFINITIONS_CHANGED", "");
}

const JsonValue& ValueRules::Definitions() {
    std::lock_guard lock(gDefinitionsLock);
    if (!gDefinitions) {
        throw PraloError("SCHEMA_DEFINITIONS_MISSING", "");
    }
    // Installed definitions are never replaced, so the reference stays valid.
    return *gDefinitions;
}

JsonValue ValueRules::Policy(std::string_view section) { return Section(section); }

std::set<std::string, std::less<>> ValueRules::Optional(std::string_view section) {
    Section(section);  // checks the install and the section name
    // Neither pointer can be null: installation refused definitions without "optional" or without
    // a list for each section, and the call above limited `section` to those names.
    const JsonValue& list = *Definitions().Find("optional")->Find(section);
    std::set<std::string, std::less<>> keys;
    for (const auto& item : list.Items()) {
        // Needs no type check, as installation accepted only strings in these lists; repeated
        // names merge in the set.
        keys.insert(item.AsString());
    }
    return keys;
}

std::string ValueRules::WriteDocument(const JsonValue& document) {
    return JsonWriter::Indented(document);
}

void ValueRules::ResetDefinitionsForTesting() {
    std::lock_guard lock(gDefinitionsLock);
    if (gDefinitions) {
        // The move leaves gDefinitions null, so the next InitializeDefinitions installs afresh.
        gRetired.push_back(std::move(gDefinitions));
    }
}

}  // namespace daduz
