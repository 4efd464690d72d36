#include "core/json/ValueRules.h"

#include <openssl/evp.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/base/Errors.h"
#include "core/json/JsonWriter.h"
#include "core/json/PlainJson.h"

namespace daduz {

namespace {

constexpr const char* kSections[] = {"document", "daduz", "element"};

std::mutex gDefinitionsLock;
std::shared_ptr<const JsonValue> gDefinitions;

// Test resets keep earlier installs alive so references handed out never dangle.
std::vector<std::shared_ptr<const JsonValue>> gRetired;

std::string HexDigest(const unsigned char* digest, unsigned len) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out(len * 2, '0');
    for (unsigned i = 0; i < len; ++i) {
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 0xF];
    }
    return out;
}

void RequireObject(const JsonValue& node) {
    if (!node.IsObject()) {
        throw std::invalid_argument("value rules read JSON objects only");
    }
}

const JsonValue& Section(std::string_view section) {
    const JsonValue* s = ValueRules::Definitions().Find(section);
    if (!s || (section != "document" && section != "daduz" && section != "element")) {
        throw std::invalid_argument("unknown policy section: " + std::string(section));
    }
    return *s;
}

}  // namespace

const std::string& ValueRules::S(const JsonValue& node, std::string_view key) {
    RequireObject(node);
    const JsonValue* v = node.Find(key);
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
    const JsonValue* v = node.Find(key);
    if (v) {
        if (auto d = PlainJson::ToDouble(*v)) {
            return *d;
        }
    }
    throw PraloError("INVALID_NUMBER", std::string(key));
}

std::string ValueRules::Hash(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return HexDigest(digest, len);
}

std::string ValueRules::Digest(const JsonValue& node) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    JsonWriter::CompactChunks(node, [&](std::string_view chunk) {
        if (EVP_DigestUpdate(ctx.get(), chunk.data(), chunk.size()) != 1) {
            throw std::runtime_error("SHA-256 failed");
        }
    });
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return HexDigest(digest, len);
}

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
    const JsonValue& list = *Definitions().Find("optional")->Find(section);
    std::set<std::string, std::less<>> keys;
    for (const auto& item : list.Items()) {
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
        gRetired.push_back(std::move(gDefinitions));
    }
}

}  // namespace daduz
