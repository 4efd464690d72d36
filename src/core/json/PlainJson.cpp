/*
 * Converts a fixed set of C++ types to JSON trees and back through converters chosen at compile
 * time, where a container's converter calls the one for its element type. The public wrappers add
 * the text step: writing goes from value to tree to compact text, reading from text to tree to
 * value. A mismatch at any depth throws, so a caller never gets a partly filled result.
 */
#include "core/json/PlainJson.h"

#include <charconv>
#include <limits>

#include "core/base/Errors.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"

namespace daduz {

namespace {

// Never returns, which lets the From functions end in this call without a return value.
[[noreturn]] void ShapeError(const char* wanted) {
    throw JsonFormatError(std::string("JSON value is not ") + wanted, 0);
}

// Declared without a body, so a type that has no specialization below fails to compile.
template <class T>
struct Codec;

template <>
struct Codec<double> {
    static JsonValue To(double v) { return JsonValue::Number(v); }
    static double From(const JsonValue& j) {
        if (auto d = PlainJson::ToDouble(j)) {
            return *d;
        }
        ShapeError("a number");
    }
};

template <>
struct Codec<int32_t> {
    static JsonValue To(int32_t v) { return JsonValue::Integer(v); }
    static int32_t From(const JsonValue& j) {
        if (j.IsNumber()) {
            // The number is read as 64 bits and then checked against the range, so 2147483648 is
            // refused and not wrapped to a negative value.
            if (auto i = j.ToInt64(); i && *i >= std::numeric_limits<int32_t>::min() &&
                                      *i <= std::numeric_limits<int32_t>::max()) {
                return static_cast<int32_t>(*i);
            }
        }
        ShapeError("a 32-bit integer");
    }
};

template <>
struct Codec<std::string> {
    static JsonValue To(const std::string& v) { return JsonValue::String(v); }
    static std::string From(const JsonValue& j) {
        if (!j.IsString()) {
            ShapeError("a string");
        }
        return j.AsString();
    }
};

// Nested lists use this template again one level down. One item of the wrong shape, a null among
// strings for instance, refuses the whole array.
template <class E>
struct Codec<std::vector<E>> {
    static JsonValue To(const std::vector<E>& v) {
        JsonValue::Array items;
        items.reserve(v.size());
        for (const auto& e : v) {
            items.push_back(Codec<E>::To(e));
        }
        return JsonValue::MakeArray(std::move(items));
    }
    static std::vector<E> From(const JsonValue& j) {
        if (!j.IsArray()) {
            ShapeError("an array");
        }
        std::vector<E> out;
        out.reserve(j.Size());
        for (const auto& item : j.Items()) {
            out.push_back(Codec<E>::From(item));
        }
        return out;
    }
};

// Member names in JSON are text, so the integer key 7 is written as "7".
template <class K>
std::string KeyText(const K& key) {
    if constexpr (std::is_same_v<K, std::string>) {
        return key;
    } else {
        return std::to_string(key);
    }
}

template <class K>
K KeyFrom(const std::string& name) {
    if constexpr (std::is_same_v<K, std::string>) {
        return name;
    } else {
        K value{};
        auto res = std::from_chars(name.data(), name.data() + name.size(), value);
        // Both tests are needed: the error code catches names without digits and values too large
        // for K, while the end pointer catches leftovers, as in "12x", where parsing succeeds with
        // 12 and stops at the x.
        if (res.ec != std::errc() || res.ptr != name.data() + name.size()) {
            ShapeError("an integer member name");
        }
        return value;
    }
}

template <class K, class V>
struct Codec<std::map<K, V>> {
    static JsonValue To(const std::map<K, V>& m) {
        JsonValue::Object members;
        members.reserve(m.size());
        // A std::map iterates in key order, so equal maps give the same text; integer keys sort by
        // value, with 2 before 10.
        for (const auto& [k, v] : m) {
            members.emplace_back(std::make_shared<const std::string>(KeyText(k)), Codec<V>::To(v));
        }
        return JsonValue::MakeObject(std::move(members));
    }
    static std::map<K, V> From(const JsonValue& j) {
        if (!j.IsObject()) {
            ShapeError("an object");
        }
        std::map<K, V> out;
        for (const auto& [name, value] : j.Members()) {
            // When two names give the same key, the later member wins. With integer keys that
            // includes different spellings: "7" and "07" both become 7.
            out.insert_or_assign(KeyFrom<K>(*name), Codec<V>::From(value));
        }
        return out;
    }
};

}  // namespace

std::optional<double> PlainJson::ToDouble(const JsonValue& value) {
    if (!value.IsNumber()) {
        return std::nullopt;
    }
    return value.ToDouble();
}

template <class T>
JsonValue PlainJson::Shape<T>::ToJson(const T& value) {
    return Codec<T>::To(value);
}

template <class T>
T PlainJson::Shape<T>::FromJson(const JsonValue& json) {
    return Codec<T>::From(json);
}

template <class T>
std::string PlainJson::Shape<T>::Write(const T& value) {
    return JsonWriter::Compact(ToJson(value));
}

template <class T>
T PlainJson::Shape<T>::Read(std::string_view text) {
    return FromJson(JsonReader::Parse(text));
}

// Null is tested before the conversion because each shape's converter refuses it. Only a null at
// the top level counts as none; one inside a collection still throws.
template <class T>
std::optional<T> PlainJson::Shape<T>::ReadNullable(std::string_view text) {
    JsonValue json = JsonReader::Parse(text);
    if (json.IsNull()) {
        return std::nullopt;
    }
    return FromJson(json);
}

// Writes the bare JSON literal for none, which ReadNullable turns back into none; an empty
// collection stays distinct as [] or {}.
template <class T>
std::string PlainJson::Shape<T>::WriteNullable(const std::optional<T>& value) {
    return value ? Write(*value) : std::string("null");
}

// The template bodies are visible only in this source file, so a shape used elsewhere must be
// instantiated here or linking fails. StringList and StringArray are the same type and share one
// line.
template struct PlainJson::Shape<double>;
template struct PlainJson::Shape<std::vector<double>>;
template struct PlainJson::Shape<std::map<int32_t, std::string>>;
template struct PlainJson::Shape<std::map<std::string, std::vector<double>>>;
template struct PlainJson::Shape<std::map<std::string, std::map<std::string, std::string>>>;
template struct PlainJson::Shape<std::map<std::string, std::string>>;
template struct PlainJson::Shape<int32_t>;
template struct PlainJson::Shape<std::vector<int32_t>>;
template struct PlainJson::Shape<std::string>;
template struct PlainJson::Shape<std::vector<std::string>>;
template struct PlainJson::Shape<std::vector<std::vector<std::string>>>;

}  // namespace daduz
