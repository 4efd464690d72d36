#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
// keep the text they were read in. Copies share strings, and share a container's list
// until one of them changes it: a copy of a label of thousands of objects, changed in one,
// copies the lists on the way to that one. A list once handed out for change (a non-const
// accessor) is copied whole by later copies, so that a reference kept into it never
// reaches another tree; Settle lets them share it again.
//
// A value takes 24 bytes: number texts of up to 22 characters sit inside it, longer ones
// and strings are shared, and a container holds its list on the heap only once it has
// something in it, so a parsed file stays within a small multiple of its own size.
class JsonValue {
public:
    using Array = std::vector<JsonValue>;
    using Object = std::vector<JsonMember>;

    JsonValue() noexcept = default;  // null
    JsonValue(std::nullptr_t) noexcept {}
    JsonValue(const JsonValue& other);
    JsonValue(JsonValue&& other) noexcept;
    JsonValue& operator=(const JsonValue& other);
    JsonValue& operator=(JsonValue&& other) noexcept;
    ~JsonValue();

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

    JsonKind Kind() const noexcept;
    bool IsNull() const noexcept { return store_ == Store::Null; }
    bool IsBool() const noexcept { return store_ == Store::Bool; }
    bool IsNumber() const noexcept { return Kind() == JsonKind::Number; }
    bool IsString() const noexcept { return store_ == Store::String; }
    bool IsArray() const noexcept { return store_ == Store::Array; }
    bool IsObject() const noexcept { return store_ == Store::Object; }

    // Typed access; the wrong kind is a programming fault (std::logic_error).
    bool AsBool() const;
    const std::string& AsString() const;
    const JsonString& SharedString() const;
    // The number's text; valid while the value lives unchanged.
    std::string_view NumberText() const;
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
    // The same compact text: numbers by their text, members in order (1 and 1.0 differ).
    static bool SameText(const JsonValue& a, const JsonValue& b);
    friend bool operator==(const JsonValue& a, const JsonValue& b) { return DeepEquals(a, b); }

    static bool IsNumberText(std::string_view text);
    // Both hold the same bytes: the same scalar, or the very string or list both share
    // (copies of one settled tree share the lists neither changed).
    static bool Identical(const JsonValue& a, const JsonValue& b) noexcept;
    // The list this container shares with its copies, as a token equal for two values
    // exactly when they share it; null for anything else and for a list handed out for
    // change, which a copy would not share.
    const void* SharedList() const noexcept;

    // Lets later copies share the lists this tree handed out for change. The caller keeps no
    // reference into the tree that it will change through (a tree about to be stored as it
    // stands). Lists it shares already are left as they are.
    void Settle() noexcept;

private:
    enum class Store : uint8_t { Null, Bool, ShortNumber, Number, String, Array, Object };
    static constexpr size_t kShortNumber = 22;

    // Short numbers: the characters, then their count in the last byte. Long numbers and
    // strings: a JsonString. Containers: a counted block holding the list, null while empty.
    JsonString& Shared() noexcept;
    const JsonString& Shared() const noexcept;
    template <class T>
    const T* List() const noexcept;
    // The list for change: this value's own, copied first while shared.
    template <class T>
    T& Own();
    template <class T>
    void Adopt(T&& list);
    void SetNumber(std::string_view text);
    std::optional<size_t> PlaceOf(std::string_view key) const;
    void CopyFrom(const JsonValue& other);
    void MoveFrom(JsonValue& other) noexcept;
    void Release() noexcept;

    alignas(8) unsigned char bytes_[kShortNumber + 1] = {};
    Store store_ = Store::Null;
};

const char* JsonKindName(JsonKind kind);

}  // namespace daduz
