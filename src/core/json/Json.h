#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace daduz {

enum class JsonKind : uint8_t { Null, Bool, Number, String, Array, Object };

// Strings are immutable and shared between copies of a tree, so copying a document
// (undo snapshots, print-time copies) does not copy its large texts, and memory can be
// counted by string identity.
using JsonString = std::shared_ptr<const std::string>;

class JsonValue;
using JsonMember = std::pair<JsonString, JsonValue>;

// A mutable JSON tree: objects keep their members in insertion (file) order, numbers
// keep the text they were read in. Copies are deep for containers and share strings.
class JsonValue {
public:
    using Array = std::vector<JsonValue>;
    using Object = std::vector<JsonMember>;

    JsonValue() noexcept = default;  // null
    JsonValue(std::nullptr_t) noexcept {}

    static JsonValue Null() { return {}; }
    static JsonValue Bool(bool value);
    // Non-finite values have no JSON form: std::invalid_argument.
    static JsonValue Number(double value);
    static JsonValue Integer(int64_t value);
    // `text` must be a JSON number (std::invalid_argument otherwise); it is kept as given.
    static JsonValue NumberText(std::string_view text);
    static JsonValue String(std::string value);
    static JsonValue String(JsonString shared);
    static JsonValue MakeArray(Array items = {});
    static JsonValue MakeObject(Object members = {});

    JsonKind Kind() const noexcept { return static_cast<JsonKind>(data_.index()); }
    bool IsNull() const noexcept { return Kind() == JsonKind::Null; }
    bool IsBool() const noexcept { return Kind() == JsonKind::Bool; }
    bool IsNumber() const noexcept { return Kind() == JsonKind::Number; }
    bool IsString() const noexcept { return Kind() == JsonKind::String; }
    bool IsArray() const noexcept { return Kind() == JsonKind::Array; }
    bool IsObject() const noexcept { return Kind() == JsonKind::Object; }

    // Typed access; the wrong kind is a programming fault (std::logic_error).
    bool AsBool() const;
    const std::string& AsString() const;
    const JsonString& SharedString() const;
    const std::string& NumberText() const;
    // The number as a finite double; none when it overflows (1e400). Tiny values go to 0.
    std::optional<double> ToDouble() const;
    // The number when its text is an integer (no fraction or exponent) within range.
    std::optional<int64_t> ToInt64() const;

    const Array& Items() const;
    Array& Items();
    const Object& Members() const;
    Object& Members();
    // Items of an array or members of an object; 0 for anything else.
    size_t Size() const noexcept;
    const JsonValue& operator[](size_t index) const { return Items().at(index); }
    JsonValue& operator[](size_t index) { return Items().at(index); }
    void Push(JsonValue value) { Items().push_back(std::move(value)); }

    // Object members by exact name; the first one when a lenient parse kept duplicates.
    const JsonValue* Find(std::string_view key) const;
    JsonValue* Find(std::string_view key);
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }
    // Replaces the value of an existing member in place, or appends a new member.
    JsonValue& Set(std::string_view key, JsonValue value);
    bool Remove(std::string_view key);

    // Deep equality: object members compared by name regardless of order, numbers by
    // value when both are finite (1.0 equals 1), else by text.
    static bool DeepEquals(const JsonValue& a, const JsonValue& b);
    friend bool operator==(const JsonValue& a, const JsonValue& b) { return DeepEquals(a, b); }

    static bool IsNumberText(std::string_view text);

private:
    struct NumberRep {
        JsonString text;
    };
    std::variant<std::monostate, bool, NumberRep, JsonString, Array, Object> data_;
};

const char* JsonKindName(JsonKind kind);

}  // namespace daduz
