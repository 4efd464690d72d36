/*
 * Converts values between C++ types and JSON, choosing the conversion by type at compile time.
 * Optional, shared, list and map forms hand their contents to the form of the inner type, so a
 * nested type unwinds step by step until it reaches a plain value or a record, which passes the
 * work to its entry. The forms keep no state and offer the same seven static functions, so a new
 * kind needs all seven to work inside the others. Read failures leave through HostJsonFail, with
 * the member name handed down as where. Same and Hash change together: values that are Same need
 * equal hashes.
 */
#pragma once

#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/json/Json.h"
#include "core/json/JsonNumber.h"
#include "core/json/JsonWriter.h"
#include "settings/HostJsonShape.h"
#include "settings/Shared.h"
#include "settings/TextMap.h"

namespace daduz {

// The value kinds of the serializer context. HostJsonValue<V> writes V as compact JSON
// and as a tree, reads it back from a tree, gives the value of a missing member, and
// serves the records' text form, equality and hash.
//
// Nothing reads as null unless its type says so: a text, number, true/false, list, map or
// record member refuses null, and only std::optional<...> members (and any-JSON values)
// take it. A member that is missing takes the empty value of its kind instead.

// Read failures: JsonFormatError naming the member, when there is one.
[[noreturn]] void HostJsonFail(std::string_view expected, std::string_view where);
// Non-finite numbers have no JSON form: std::invalid_argument.
void HostJsonCheckFinite(double value);
// A number as the user's (Russian) culture shows it: shortest form, decimal comma.
std::string HostJsonCultureNumber(double value);

// Mixes one more hash into a running one. The shifts apply to seed alone, so the order of the
// calls matters, which suits lists. The added constant keeps a zero hash from leaving a zero seed
// at zero. Overflow wraps, as the arithmetic is unsigned.
inline size_t HostJsonCombine(size_t seed, size_t value) {
    return seed ^ (value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2));
}

// Declared without a body, so using a type that has neither a specialisation nor a HostJsonShape
// entry fails at compile time.
template <class V>
struct HostJsonValue;

// Holds for a type whose HostJsonShape has a static Entry() giving its record entry. It selects
// the record form at the end of this header, so a record needs no HostJsonValue specialisation of
// its own.
template <class R>
concept HostJsonRecordType = requires {
    { HostJsonShape<R>::Entry() } -> std::convertible_to<const HostJsonRecordEntry<R>&>;
};

template <>
struct HostJsonValue<bool> {
    static constexpr std::string_view kKind = "Boolean";
    static void Write(bool v, std::string& out) { out += v ? "true" : "false"; }
    static JsonValue Tree(bool v) { return JsonValue::Bool(v); }
    // Nothing is converted: the number 1 and the text "true" are both refused.
    static bool Read(const JsonValue& node, const HostJsonOptions&, std::string_view where) {
        if (!node.IsBool()) {
            HostJsonFail("true or false", where);
        }
        return node.AsBool();
    }
    static bool Missing() { return false; }
    // The text form is capitalised, unlike the JSON form. The last parameter is unused here; it
    // lets callers pass a kind name without knowing the type.
    static void Text(bool v, std::string& out, std::string_view = {}) {
        out += v ? "True" : "False";
    }
    static bool Same(bool a, bool b) { return a == b; }
    static size_t Hash(bool v) { return v ? 1 : 0; }
};

template <>
struct HostJsonValue<int32_t> {
    static constexpr std::string_view kKind = "Int32";
    static void Write(int32_t v, std::string& out) {
        // The longest value, -2147483648, takes 11 characters, so to_chars cannot run out of room
        // and its error code needs no check. It writes no terminator, hence the append up to
        // res.ptr.
        char buf[16];
        const auto res = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, res.ptr);
    }
    static JsonValue Tree(int32_t v) { return JsonValue::Integer(v); }
    // Only an integer text (no fraction, no exponent) within the signed 32-bit range.
    static int32_t Read(const JsonValue& node, const HostJsonOptions&, std::string_view where) {
        if (node.IsNumber()) {
            // ToInt64 may give none, so it is tested before the comparison. 2147483647 passes;
            // 2147483648 fits 64 bits but fails here and falls through to the failure below.
            if (auto i = node.ToInt64(); i && *i >= std::numeric_limits<int32_t>::min() &&
                                         *i <= std::numeric_limits<int32_t>::max()) {
                return static_cast<int32_t>(*i);
            }
        }
        // Does not return, so no value is needed after it; a non-number and a number out of range
        // end in the same message.
        HostJsonFail("a 32-bit integer", where);
    }
    static int32_t Missing() { return 0; }
    static void Text(int32_t v, std::string& out, std::string_view = {}) { Write(v, out); }
    static bool Same(int32_t a, int32_t b) { return a == b; }
    static size_t Hash(int32_t v) { return std::hash<int32_t>{}(v); }
};

template <>
struct HostJsonValue<double> {
    static constexpr std::string_view kKind = "Double";
    static void Write(double v, std::string& out) {
        // Checked before anything is appended for this number. Inside a list the earlier items are
        // already in out when this throws, so out then holds an unfinished text.
        HostJsonCheckFinite(v);
        out += JsonNumber::Shortest(v);
    }
    static JsonValue Tree(double v) {
        HostJsonCheckFinite(v);
        return JsonValue::Number(v);
    }
    // Any JSON number with a finite value; 1e400 is refused, 1e-400 reads as 0.
    static double Read(const JsonValue& node, const HostJsonOptions&, std::string_view where) {
        if (node.IsNumber()) {
            if (auto d = node.ToDouble()) {
                return *d;
            }
        }
        HostJsonFail("a finite number", where);
    }
    static double Missing() { return 0; }
    // Unlike Write, this accepts NaN and infinities, so a record holding one can still be shown.
    static void Text(double v, std::string& out, std::string_view = {}) {
        out += HostJsonCultureNumber(v);
    }
    // NaN differs from itself under ==; the second test makes two NaNs the same, so a record
    // holding one equals its copy.
    static bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
    static size_t Hash(double v) {
        if (v == 0) {
            return 0;  // 0 and -0 are equal
        }
        // NaNs can differ in their bits, yet Same treats them as equal, so they share one fixed
        // hash.
        if (std::isnan(v)) {
            return 0x7FF8;
        }
        return std::hash<double>{}(v);
    }
};

template <>
struct HostJsonValue<std::string> {
    static constexpr std::string_view kKind = "String";
    static void Write(const std::string& v, std::string& out) { JsonWriter::String(v, out); }
    static JsonValue Tree(const std::string& v) { return JsonValue::String(v); }
    static std::string Read(const JsonValue& node, const HostJsonOptions&, std::string_view where) {
        if (!node.IsString()) {
            // Null gets its own wording, which tells a null member apart from one of the wrong
            // type.
            HostJsonFail(node.IsNull() ? "a text (null is not allowed here)" : "a text", where);
        }
        return node.AsString();
    }
    static std::string Missing() { return {}; }
    // Added as it is, without quotes or escapes, so the text form cannot be parsed back reliably.
    static void Text(const std::string& v, std::string& out, std::string_view = {}) { out += v; }
    static bool Same(const std::string& a, const std::string& b) { return a == b; }
    static size_t Hash(const std::string& v) { return std::hash<std::string>{}(v); }
};

// Any JSON value, null included, kept as read.
template <>
struct HostJsonValue<JsonValue> {
    static constexpr std::string_view kKind = "JsonNode";
    static void Write(const JsonValue& v, std::string& out) { JsonWriter::Compact(v, out); }
    static JsonValue Tree(const JsonValue& v) { return v; }
    // No kind of node is refused, so the options and the member name have no use here.
    static JsonValue Read(const JsonValue& node, const HostJsonOptions&, std::string_view) {
        return node;
    }
    static JsonValue Missing() { return {}; }
    static void Text(const JsonValue& v, std::string& out, std::string_view = {}) {
        JsonWriter::Compact(v, out);
    }
    static bool Same(const JsonValue& a, const JsonValue& b) { return JsonValue::DeepEquals(a, b); }
    static size_t Hash(const JsonValue& v) {
        return std::hash<std::string>{}(JsonWriter::Compact(v));
    }
};

// A member that may hold null: written as null, read from null as none.
template <class V>
struct HostJsonValue<std::optional<V>> {
    using Inner = HostJsonValue<V>;
    static void Write(const std::optional<V>& v, std::string& out) {
        if (v) {
            Inner::Write(*v, out);
        } else {
            out += "null";
        }
    }
    static JsonValue Tree(const std::optional<V>& v) { return v ? Inner::Tree(*v) : JsonValue(); }
    static std::optional<V> Read(const JsonValue& node, const HostJsonOptions& options,
                                 std::string_view where) {
        // Tested before the inner form, which may refuse null: a null Message in AutoPrintResult
        // reads as none, while a null Labels fails.
        if (node.IsNull()) {
            return std::nullopt;
        }
        return Inner::Read(node, options, where);
    }
    static std::optional<V> Missing() { return std::nullopt; }
    // None writes nothing, as a null text does.
    static void Text(const std::optional<V>& v, std::string& out, std::string_view kind = {}) {
        // The kind name is passed on, so an optional collection still shows the name its member
        // was given. For a text member, none and an empty text look the same.
        if (v) {
            Inner::Text(*v, out, kind);
        }
    }
    static bool Same(const std::optional<V>& a, const std::optional<V>& b) {
        // Once both sides agree on has_value, an empty a means b is empty too, so *a and *b are
        // reached only when both hold a value.
        return a.has_value() == b.has_value() && (!a || Inner::Same(*a, *b));
    }
    // None has a fixed hash. A value may happen to share it, which costs a collision but not
    // correctness, as Same still tells them apart.
    static size_t Hash(const std::optional<V>& v) { return v ? Inner::Hash(*v) : 0x6E756C6C; }
};

// A list or map held by a record: compared and hashed by identity.
template <class C>
struct HostJsonValue<Shared<C>> {
    using Inner = HostJsonValue<C>;
    // The pointer is followed without a test, so the collection object has to exist. Missing keeps
    // to this by wrapping an empty collection instead of leaving none.
    static void Write(const Shared<C>& v, std::string& out) { Inner::Write(*v, out); }
    static JsonValue Tree(const Shared<C>& v) { return Inner::Tree(*v); }
    static Shared<C> Read(const JsonValue& node, const HostJsonOptions& options,
                          std::string_view where) {
        // The collection just read is wrapped anew, so reading one JSON text twice gives two
        // values that Same reports as different even though their contents match.
        return Shared<C>(Inner::Read(node, options, where));
    }
    static Shared<C> Missing() { return Shared<C>(Inner::Missing()); }
    // A collection shows only the name of its kind.
    static void Text(const Shared<C>&, std::string& out, std::string_view kind = {}) {
        // A name set on the member wins over the collection type's own. The fallback needs kKind
        // in the inner form; lists and maps have it, records do not.
        out += kind.empty() ? Inner::kKind : kind;
    }
    static bool Same(const Shared<C>& a, const Shared<C>& b) { return a == b; }
    // Hashes the object's address, in step with identity equality. The result can change from run
    // to run, so it is of no use in stored data.
    static size_t Hash(const Shared<C>& v) { return std::hash<const void*>{}(v.Object().get()); }
};

// Picks the display name of a list from its exact element type. Other element types show as
// "Array" unless the member sets a Kind, as ColorList does for its colours.
template <class E>
constexpr std::string_view HostJsonArrayKind() {
    if constexpr (std::is_same_v<E, std::string>) {
        return "StringArray";
    } else if constexpr (std::is_same_v<E, double>) {
        return "DoubleArray";
    } else if constexpr (std::is_same_v<E, int32_t>) {
        return "Int32Array";
    } else {
        return "Array";
    }
}

template <class E>
struct HostJsonValue<std::vector<E>> {
    using Inner = HostJsonValue<E>;
    static constexpr std::string_view kKind = HostJsonArrayKind<E>();
    static void Write(const std::vector<E>& v, std::string& out) {
        out.push_back('[');
        for (size_t i = 0; i < v.size(); ++i) {
            // The comma goes before each item but the first, so 1, 2, 3 gives [1,2,3] and an empty
            // list gives [].
            if (i) {
                out.push_back(',');
            }
            Inner::Write(v[i], out);
        }
        out.push_back(']');
    }
    static JsonValue Tree(const std::vector<E>& v) {
        JsonValue::Array items;
        items.reserve(v.size());
        for (const auto& e : v) {
            items.push_back(Inner::Tree(e));
        }
        return JsonValue::MakeArray(std::move(items));
    }
    static std::vector<E> Read(const JsonValue& node, const HostJsonOptions& options,
                               std::string_view where) {
        if (!node.IsArray()) {
            HostJsonFail("an array", where);
        }
        std::vector<E> out;
        out.reserve(node.Size());
        for (const auto& item : node.Items()) {
            // Items get the name of the list, not their position: a text among the integers of
            // "pages" is reported as a fault of "pages". One bad item fails the whole read, and no
            // partial list is returned.
            out.push_back(Inner::Read(item, options, where));
        }
        return out;
    }
    static std::vector<E> Missing() { return {}; }
    static void Text(const std::vector<E>&, std::string& out, std::string_view kind = {}) {
        out += kind.empty() ? kKind : kind;
    }
    static bool Same(const std::vector<E>& a, const std::vector<E>& b) {
        // Comparing sizes first keeps b[i] within range in the loop below.
        if (a.size() != b.size()) {
            return false;
        }
        for (size_t i = 0; i < a.size(); ++i) {
            if (!Inner::Same(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    static size_t Hash(const std::vector<E>& v) {
        // Starts from the length and mixes items in order, so reordering a list generally changes
        // its hash, in line with Same, which compares position by position.
        size_t seed = v.size();
        for (const auto& e : v) {
            seed = HostJsonCombine(seed, Inner::Hash(e));
        }
        return seed;
    }
};

// Picks the display name of a map from its exact value type. Some names tell the use rather than
// the type: lists of integers give "PageMap" and any-JSON values give "NodeMap".
template <class V>
constexpr std::string_view HostJsonMapKind() {
    if constexpr (std::is_same_v<V, bool>) {
        return "DictionaryStringBoolean";
    } else if constexpr (std::is_same_v<V, double>) {
        return "DictionaryStringDouble";
    } else if constexpr (std::is_same_v<V, std::string>) {
        return "DictionaryStringString";
    } else if constexpr (std::is_same_v<V, std::vector<std::string>>) {
        return "DictionaryStringStringArray";
    } else if constexpr (std::is_same_v<V, std::vector<int32_t>>) {
        return "PageMap";
    } else if constexpr (std::is_same_v<V, JsonValue>) {
        return "NodeMap";
    } else {
        return "Dictionary";
    }
}

// A JSON object whose member names are the keys; a later duplicate replaces the value.
template <class V>
struct HostJsonValue<TextMap<V>> {
    using Inner = HostJsonValue<V>;
    static constexpr std::string_view kKind = HostJsonMapKind<V>();
    static void Write(const TextMap<V>& v, std::string& out) {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, value] : v) {
            if (!first) {
                out.push_back(',');
            }
            // A flag stands in for an index, which iterating over the map does not supply. Members
            // come out in the map's iteration order.
            first = false;
            JsonWriter::String(key, out);
            out.push_back(':');
            Inner::Write(value, out);
        }
        out.push_back('}');
    }
    static JsonValue Tree(const TextMap<V>& v) {
        JsonValue::Object members;
        members.reserve(v.size());
        for (const auto& [key, value] : v) {
            // The tree holds member names through shared pointers, so each key is copied into a
            // new string and the tree does not depend on the map's lifetime for its names.
            members.emplace_back(std::make_shared<const std::string>(key), Inner::Tree(value));
        }
        return JsonValue::MakeObject(std::move(members));
    }
    static TextMap<V> Read(const JsonValue& node, const HostJsonOptions& options,
                           std::string_view where) {
        if (!node.IsObject()) {
            HostJsonFail("an object", where);
        }
        TextMap<V> out;
        out.reserve(node.Size());
        for (const auto& [key, value] : node.Members()) {
            // From here down the key replaces where, so a bad value is reported under its own key
            // rather than under the map's name. In nested maps the innermost key is the one named.
            out.Set(*key, Inner::Read(value, options, *key));
        }
        return out;
    }
    static TextMap<V> Missing() { return {}; }
    static void Text(const TextMap<V>&, std::string& out, std::string_view kind = {}) {
        out += kind.empty() ? kKind : kind;
    }
    static bool Same(const TextMap<V>& a, const TextMap<V>& b) {
        // Equal sizes together with every key of a being found in b mean that the key sets match,
        // so b needs no pass of its own. Without this test {"a":1} would equal {"a":1,"b":2}.
        if (a.size() != b.size()) {
            return false;
        }
        for (const auto& [key, value] : a) {
            // Looked up by key, so the order of members does not matter; a null result means b
            // lacks the key.
            const V* other = b.Find(key);
            if (!other || !Inner::Same(value, *other)) {
                return false;
            }
        }
        return true;
    }
    static size_t Hash(const TextMap<V>& v) {
        // Each key is mixed with its own value before the sum, which ties the pair together:
        // swapping the values of two keys generally changes the hash, while reordering members
        // does not.
        size_t seed = v.size();
        for (const auto& [key, value] : v) {
            // Order-free, as equality is.
            seed += HostJsonCombine(std::hash<std::string>{}(key), Inner::Hash(value));
        }
        return seed;
    }
};

// A record of the context, through its entry.
template <HostJsonRecordType R>
struct HostJsonValue<R> {
    static const HostJsonRecordEntry<R>& Entry() { return HostJsonShape<R>::Entry(); }
    static void Write(const R& v, std::string& out) { Entry().Write(v, out); }
    static JsonValue Tree(const R& v) { return Entry().Tree(v); }
    // The enclosing member's name is dropped, since the entry takes none; the options are passed
    // on, so strict reading also reaches nested records.
    static R Read(const JsonValue& node, const HostJsonOptions& options, std::string_view) {
        return Entry().Read(node, options);
    }
    // The entry decides what an absent record looks like, so it can differ from the plain empty
    // values used by the other kinds.
    static R Missing() { return Entry().Missing(); }
    static void Text(const R& v, std::string& out, std::string_view = {}) { Entry().Text(v, out); }
    static bool Same(const R& a, const R& b) { return Entry().Same(a, b); }
    static size_t Hash(const R& v) { return Entry().Hash(v); }
};

}  // namespace daduz
