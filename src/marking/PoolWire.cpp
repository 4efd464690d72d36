#include "marking/PoolWire.h"

#include "codes/HonestCodeStore.h"
#include "codes/WorkspaceFailure.h"

namespace daduz {

std::string PoolWire::D(std::string_view text) const { return HonestCodeStore::PoolDigest(salt_, text); }

void PoolWire::Invalid() { throw WorkspaceFailure("INVALID_RESPONSE"); }

int64_t PoolWire::Integer(const JsonValue& result, std::string_view key) {
    const JsonValue* value = result.Find(key);
    const std::optional<int64_t> number =
        value != nullptr && value->IsNumber() ? value->ToInt64() : std::nullopt;
    if (!number) {
        Invalid();
    }
    return *number;
}

const JsonValue& PoolWire::Array(const JsonValue& result, std::string_view key) {
    const JsonValue* value = result.Find(key);
    if (value == nullptr || !value->IsArray()) {
        Invalid();
    }
    return *value;
}

bool PoolWire::True(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.IsObject() ? object.Find(key) : nullptr;
    return value != nullptr && value->IsBool() && value->AsBool();
}

}  // namespace daduz
