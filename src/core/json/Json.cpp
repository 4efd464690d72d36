#include "core/json/Json.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "core/json/JsonNumber.h"

namespace daduz {

namespace {
[[noreturn]] void WrongKind(const char* wanted, JsonKind actual) {
    throw std::logic_error(std::string("JSON value is ") + JsonKindName(actual) + ", not " +
                           wanted);
}
}  // namespace

const char* JsonKindName(JsonKind kind) {
    switch (kind) {
        case JsonKind::Null:
            return "null";
        case JsonKind::Bool:
            return "boolean";
        case JsonKind::Number:
            return "number";
        case JsonKind::String:
            return "string";
        case JsonKind::Array:
            return "array";
        case JsonKind::Object:
            return "object";
    }
    return "unknown";
}

JsonValue JsonValue::Bool(bool value) {
    JsonValue v;
    v.data_ = value;
    return v;
}

JsonValue JsonValue::Number(double value) {
    if (!std::isfinite(value)) {
        throw std::invalid_argument("JSON numbers must be finite");
    }
    JsonValue v;
    v.data_ = NumberRep{std::make_shared<const std::string>(JsonNumber::Shortest(value))};
    return v;
}

JsonValue JsonValue::Integer(int64_t value) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    JsonValue v;
    v.data_ = NumberRep{std::make_shared<const std::string>(buf, res.ptr)};
    return v;
}

JsonValue JsonValue::NumberText(std::string_view text) {
    if (!IsNumberText(text)) {
        throw std::invalid_argument("not a JSON number: " + std::string(text));
    }
    JsonValue v;
    v.data_ = NumberRep{std::make_shared<const std::string>(text)};
    return v;
}

JsonValue JsonValue::String(std::string value) {
    JsonValue v;
    v.data_ = JsonString(std::make_shared<const std::string>(std::move(value)));
    return v;
}

JsonValue JsonValue::String(JsonString shared) {
    if (!shared) {
        throw std::invalid_argument("JSON string must not be empty pointer");
    }
    JsonValue v;
    v.data_ = std::move(shared);
    return v;
}

JsonValue JsonValue::MakeArray(Array items) {
    JsonValue v;
    v.data_ = std::move(items);
    return v;
}

JsonValue JsonValue::MakeObject(Object members) {
    JsonValue v;
    v.data_ = std::move(members);
    return v;
}

bool JsonValue::AsBool() const {
    if (auto* b = std::get_if<bool>(&data_)) {
        return *b;
    }
    WrongKind("boolean", Kind());
}

const std::string& JsonValue::AsString() const {
    return *SharedString();
}

const JsonString& JsonValue::SharedString() const {
    if (auto* s = std::get_if<JsonString>(&data_)) {
        return *s;
    }
    WrongKind("string", Kind());
}

const std::string& JsonValue::NumberText() const {
    if (auto* n = std::get_if<NumberRep>(&data_)) {
        return *n->text;
    }
    WrongKind("number", Kind());
}

std::optional<double> JsonValue::ToDouble() const {
    return JsonNumber::ToDouble(NumberText());
}

std::optional<int64_t> JsonValue::ToInt64() const {
    return JsonNumber::ToInt64(NumberText());
}

const JsonValue::Array& JsonValue::Items() const {
    if (auto* a = std::get_if<Array>(&data_)) {
        return *a;
    }
    WrongKind("array", Kind());
}

JsonValue::Array& JsonValue::Items() {
    if (auto* a = std::get_if<Array>(&data_)) {
        return *a;
    }
    WrongKind("array", Kind());
}

const JsonValue::Object& JsonValue::Members() const {
    if (auto* o = std::get_if<Object>(&data_)) {
        return *o;
    }
    WrongKind("object", Kind());
}

JsonValue::Object& JsonValue::Members() {
    if (auto* o = std::get_if<Object>(&data_)) {
        return *o;
    }
    WrongKind("object", Kind());
}

size_t JsonValue::Size() const noexcept {
    if (auto* a = std::get_if<Array>(&data_)) {
        return a->size();
    }
    if (auto* o = std::get_if<Object>(&data_)) {
        return o->size();
    }
    return 0;
}

const JsonValue* JsonValue::Find(std::string_view key) const {
    for (const auto& [name, value] : Members()) {
        if (*name == key) {
            return &value;
        }
    }
    return nullptr;
}

JsonValue* JsonValue::Find(std::string_view key) {
    for (auto& [name, value] : Members()) {
        if (*name == key) {
            return &value;
        }
    }
    return nullptr;
}

JsonValue& JsonValue::Set(std::string_view key, JsonValue value) {
    if (JsonValue* existing = Find(key)) {
        *existing = std::move(value);
        return *existing;
    }
    auto& members = Members();
    members.emplace_back(std::make_shared<const std::string>(key), std::move(value));
    return members.back().second;
}

bool JsonValue::Remove(std::string_view key) {
    auto& members = Members();
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (*it->first == key) {
            members.erase(it);
            return true;
        }
    }
    return false;
}

namespace {

// Members are matched by name regardless of order; a name that a lenient parse kept more
// than once is matched occurrence by occurrence (the second "a" with the other's second
// "a"), so that every tree equals itself.
bool SameMembers(const JsonValue::Object& ma, const JsonValue::Object& mb) {
    if (ma.size() != mb.size()) {
        return false;
    }
    const auto nth = [&](std::string_view name, size_t k) -> const JsonValue* {
        for (const auto& [other, value] : mb) {
            if (*other == name && k-- == 0) {
                return &value;
            }
        }
        return nullptr;
    };
    if (ma.size() <= 16) {
        for (size_t i = 0; i < ma.size(); ++i) {
            const std::string& name = *ma[i].first;
            size_t k = 0;
            for (size_t j = 0; j < i; ++j) {
                k += *ma[j].first == name;
            }
            const JsonValue* other = nth(name, k);
            if (!other || !JsonValue::DeepEquals(ma[i].second, *other)) {
                return false;
            }
        }
        return true;
    }
    // Each of the other's members is matched once; a name met twice on either side takes
    // the occurrence walk instead.
    std::unordered_map<std::string_view, std::pair<const JsonValue*, bool>> index;
    index.reserve(mb.size());
    bool repeated = false;
    for (const auto& [name, value] : mb) {
        repeated = !index.emplace(*name, std::make_pair(&value, false)).second || repeated;
    }
    if (!repeated) {
        for (const auto& [name, value] : ma) {
            auto it = index.find(*name);
            if (it == index.end() || it->second.second) {
                return false;  // missing there, or a name repeated here only
            }
            it->second.second = true;
            if (!JsonValue::DeepEquals(value, *it->second.first)) {
                return false;
            }
        }
        return true;
    }
    std::unordered_map<std::string_view, size_t> seen;
    for (const auto& [name, value] : ma) {
        const JsonValue* other = nth(*name, seen[*name]++);
        if (!other || !JsonValue::DeepEquals(value, *other)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool JsonValue::DeepEquals(const JsonValue& a, const JsonValue& b) {
    if (a.Kind() != b.Kind()) {
        return false;
    }
    switch (a.Kind()) {
        case JsonKind::Null:
            return true;
        case JsonKind::Bool:
            return a.AsBool() == b.AsBool();
        case JsonKind::String: {
            const auto& sa = a.SharedString();
            const auto& sb = b.SharedString();
            return sa == sb || *sa == *sb;
        }
        case JsonKind::Number: {
            if (a.NumberText() == b.NumberText()) {
                return true;
            }
            auto da = a.ToDouble();
            auto db = b.ToDouble();
            return da && db && *da == *db;
        }
        case JsonKind::Array: {
            const auto& ia = a.Items();
            const auto& ib = b.Items();
            if (ia.size() != ib.size()) {
                return false;
            }
            for (size_t i = 0; i < ia.size(); ++i) {
                if (!DeepEquals(ia[i], ib[i])) {
                    return false;
                }
            }
            return true;
        }
        case JsonKind::Object:
            return SameMembers(a.Members(), b.Members());
    }
    return false;
}

bool JsonValue::IsNumberText(std::string_view t) {
    size_t i = 0;
    const size_t n = t.size();
    auto digit = [&](size_t k) { return k < n && t[k] >= '0' && t[k] <= '9'; };
    if (i < n && t[i] == '-') {
        ++i;
    }
    if (!digit(i)) {
        return false;
    }
    if (t[i] == '0') {
        ++i;
    } else {
        while (digit(i)) {
            ++i;
        }
    }
    if (i < n && t[i] == '.') {
        ++i;
        if (!digit(i)) {
            return false;
        }
        while (digit(i)) {
            ++i;
        }
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) {
            ++i;
        }
        if (!digit(i)) {
            return false;
        }
        while (digit(i)) {
            ++i;
        }
    }
    return i == n;
}

}  // namespace daduz
