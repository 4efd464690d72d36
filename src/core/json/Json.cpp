/*
 * Builds, copies, changes and compares JSON values whose `store_` tag decides how `bytes_` is
 * read: as inline text, as a string pointer or as a pointer to a counted list block. The factories
 * fill a new null value and set the tag once the bytes are in place; copying, moving and
 * assignment all rest on CopyFrom, MoveFrom and Release. Const access reads a block as it stands,
 * while non-const access goes through Own, which first gives the value a block of its own and
 * marks it as handed out. That mark, kept until Settle clears it, decides whether a later copy
 * shares or duplicates the list.
 */
#include "core/json/Json.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <utility>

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

namespace {

const JsonValue::Array kNoItems;
const JsonValue::Object kNoMembers;

// Every empty string of every tree is this one object.
const JsonString& EmptyString() {
    static const JsonString empty = std::make_shared<const std::string>();
    return empty;
}

}  // namespace

// Valid only while `store_` is Number or String: in the other stores no JsonString lives in these
// bytes. std::launder is needed because the object was made there by placement new.
JsonString& JsonValue::Shared() noexcept {
    return *std::launder(reinterpret_cast<JsonString*>(bytes_));
}

const JsonString& JsonValue::Shared() const noexcept {
    return *std::launder(reinterpret_cast<const JsonString*>(bytes_));
}

namespace {

// A container's list with the count of values that share it. `handedOut`: a reference for
// change was given out, so a copy takes its own list instead of sharing this one; only the
// one value that holds the block (a count of 1) sets or clears it.
template <class T>
struct ListBlock {
    explicit ListBlock(T&& items) : list(std::move(items)) {}
    explicit ListBlock(const T& items) : list(items) {}
    // Starts at 1 for the value that creates the block; Share adds one for each further holder and
    // Drop takes one away.
    std::atomic<uint32_t> refs{1};
    bool handedOut = false;
    T list;
};

// The pointer is copied out with memcpy because `bytes_` is a plain byte array, not a pointer
// object. T must match the tag, Array or Object, since nothing here checks it.
template <class T>
ListBlock<T>* BlockIn(const unsigned char* bytes) noexcept {
    ListBlock<T>* block;
    std::memcpy(&block, bytes, sizeof block);
    return block;
}

template <class T>
void PutBlock(unsigned char* bytes, ListBlock<T>* block) noexcept {
    std::memcpy(bytes, &block, sizeof block);
}

// One name for the value in an array item and in an object member, so Adopt can walk both kinds of
// list with the same code.
const JsonValue& ValueOf(const JsonValue& item) { return item; }
const JsonValue& ValueOf(const JsonMember& member) { return member.second; }

template <class T>
void Drop(ListBlock<T>* block) noexcept {
    // Whoever brings the count from 1 to 0 deletes the block, and with it releases the nested
    // values. The acquire-release order makes the other holders' earlier use of the list complete
    // before the delete.
    if (block && block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete block;
    }
}

// The block a copy holds: the same one, counted, unless it was handed out for change.
template <class T>
ListBlock<T>* Share(ListBlock<T>* block) {
    if (!block) {
        return nullptr;
    }
    // The new block starts unmarked with a count of 1. Its entries are copied through CopyFrom, so
    // a nested list that was not handed out is still shared, and only the marked ones are
    // duplicated further down.
    if (block->handedOut) {
        return new ListBlock<T>(std::as_const(block->list));
    }
    // Relaxed order is enough: the value being copied already holds a count, so the block cannot
    // go away meanwhile.
    block->refs.fetch_add(1, std::memory_order_relaxed);
    return block;
}

}  // namespace

// Looks at the list without marking or copying it. Null means an empty container, and the caller
// has to have checked the tag first.
template <class T>
const T* JsonValue::List() const noexcept {
    const ListBlock<T>* block = BlockIn<T>(bytes_);
    return block ? &block->list : nullptr;
}

// Leaves this value as the only holder of a marked block, whichever of three states it began in:
// no block, a shared block or its own. Since only the list at this level is copied, changing one
// deep item copies the lists on the path to it, while their siblings remain shared.
template <class T>
T& JsonValue::Own() {
    ListBlock<T>* block = BlockIn<T>(bytes_);
    if (!block) {
        block = new ListBlock<T>(T{});
        PutBlock(bytes_, block);
    } else if (block->refs.load(std::memory_order_acquire) != 1) {
        // The copy is made before the old block is dropped: if it throws, the value still holds
        // the shared list. Another holder may let go between the count check and Drop, in which
        // case Drop deletes the old block.
        auto* own = new ListBlock<T>(std::as_const(block->list));
        Drop(block);
        block = own;
        PutBlock(bytes_, block);
    }
    // From here on the caller may keep the reference, so a later copy must not share this block.
    // The mark is set even if the caller only reads, which is why reading through a const value
    // keeps copies cheap.
    block->handedOut = true;
    return block->list;
}

template <class T>
void JsonValue::Adopt(T&& list) {
    // An empty list is stored as a null pointer, which List, Own, Share and Drop each allow for.
    if (list.empty()) {
        PutBlock<T>(bytes_, nullptr);
        return;
    }
    // A value moved in with its list handed out for change may still be changed through a
    // reference kept into it: this list is then copied whole by copies too, as if handed out.
    const bool open = std::any_of(list.begin(), list.end(), [](const auto& entry) {
        // An empty container without a block also gets null from SharedList, though nothing was
        // handed out; the size test keeps it from marking the new list.
        const JsonValue& value = ValueOf(entry);
        return value.Size() > 0 && !value.SharedList();
    });
    auto* block = new ListBlock<T>(std::move(list));
    block->handedOut = open;
    PutBlock<T>(bytes_, block);
}

// Expects a new null value, as nothing held before is released. "-12.5" goes into bytes 0 to 4
// with the count 5 in byte 22; a text of 23 characters goes to the heap. The unused bytes of a new
// value are zero, so equal short numbers from the factories also match bytewise in Identical.
void JsonValue::SetNumber(std::string_view text) {
    if (text.size() <= kShortNumber) {
        std::memcpy(bytes_, text.data(), text.size());
        bytes_[kShortNumber] = static_cast<unsigned char>(text.size());
        store_ = Store::ShortNumber;
    } else {
        new (bytes_) JsonString(std::make_shared<const std::string>(text));
        store_ = Store::Number;
    }
}

// Overwrites the bytes without releasing them, so the target must hold nothing. The tag is written
// last, after the steps that can throw.
void JsonValue::CopyFrom(const JsonValue& other) {
    switch (other.store_) {
        case Store::Null:
        case Store::Bool:
        case Store::ShortNumber: std::memcpy(bytes_, other.bytes_, sizeof bytes_); break;
        case Store::Number:
        // Copies the pointer and not the text, so both values then name the same string object.
        case Store::String: new (bytes_) JsonString(other.Shared()); break;
        case Store::Array: PutBlock(bytes_, Share(BlockIn<Array>(other.bytes_))); break;
        case Store::Object: PutBlock(bytes_, Share(BlockIn<Object>(other.bytes_))); break;
    }
    store_ = other.store_;
}

// Takes over what `other` holds and leaves it null. Like CopyFrom it expects a target that holds
// nothing.
void JsonValue::MoveFrom(JsonValue& other) noexcept {
    if (other.store_ == Store::Number || other.store_ == Store::String) {
        new (bytes_) JsonString(std::move(other.Shared()));
        // The emptied pointer object is destroyed here because `other` becomes null below, and
        // Release does nothing for a null value.
        other.Shared().~JsonString();
    } else {
        // A block pointer changes hands together with its count, so `refs` stays as it is. Setting
        // the other tag to null is what prevents a second Drop.
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    }
    store_ = other.store_;
    other.store_ = Store::Null;
}

void JsonValue::Release() noexcept {
    switch (store_) {
        case Store::Number:
        case Store::String: Shared().~JsonString(); break;
        case Store::Array: Drop(BlockIn<Array>(bytes_)); break;
        case Store::Object: Drop(BlockIn<Object>(bytes_)); break;
        default: break;
    }
    // With the tag at null a further Release does nothing, and MoveFrom may fill the bytes again.
    store_ = Store::Null;
}

JsonValue::JsonValue(const JsonValue& other) { CopyFrom(other); }

JsonValue::JsonValue(JsonValue&& other) noexcept { MoveFrom(other); }

JsonValue& JsonValue::operator=(const JsonValue& other) {
    if (this != &other) {
        // Copied first: `other` may live inside this value.
        JsonValue copy(other);
        Release();
        MoveFrom(copy);
    }
    return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
    if (this != &other) {
        // Taken out first, because `other` may be an item of the very list that Release is about
        // to free, as in replacing an array by its own first element.
        JsonValue taken(std::move(other));
        Release();
        MoveFrom(taken);
    }
    return *this;
}

JsonValue::~JsonValue() { Release(); }

// Both number stores report Number; how the text is held does not show outside the class.
JsonKind JsonValue::Kind() const noexcept {
    switch (store_) {
        case Store::Null: return JsonKind::Null;
        case Store::Bool: return JsonKind::Bool;
        case Store::ShortNumber:
        case Store::Number: return JsonKind::Number;
        case Store::String: return JsonKind::String;
        case Store::Array: return JsonKind::Array;
        case Store::Object: return JsonKind::Object;
    }
    return JsonKind::Null;
}

JsonValue JsonValue::Bool(bool value) {
    JsonValue v;
    v.bytes_[0] = value ? 1 : 0;
    v.store_ = Store::Bool;
    return v;
}

JsonValue JsonValue::Number(double value) {
    if (!std::isfinite(value)) {
        throw std::invalid_argument("JSON numbers must be finite");
    }
    JsonValue v;
    v.SetNumber(JsonNumber::Shortest(value));
    return v;
}

JsonValue JsonValue::Integer(int64_t value) {
    // The longest int64_t text, "-9223372036854775808", has 20 characters: it fits the buffer and
    // is stored inline. std::to_chars adds no terminating zero, so the length comes from
    // `res.ptr`.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    JsonValue v;
    v.SetNumber(std::string_view(buf, static_cast<size_t>(res.ptr - buf)));
    return v;
}

JsonValue JsonValue::NumberText(std::string_view text) {
    if (!IsNumberText(text)) {
        throw std::invalid_argument("not a JSON number: " + std::string(text));
    }
    JsonValue v;
    v.SetNumber(text);
    return v;
}

JsonValue JsonValue::String(std::string value) {
    return String(value.empty() ? EmptyString()
                                : std::make_shared<const std::string>(std::move(value)));
}

JsonValue JsonValue::String(JsonString shared) {
    // A null pointer is refused here because AsString and the comparisons dereference the pointer
    // without a check.
    if (!shared) {
        throw std::invalid_argument("JSON string must not be empty pointer");
    }
    JsonValue v;
    new (v.bytes_) JsonString(std::move(shared));
    v.store_ = Store::String;
    return v;
}

JsonValue JsonValue::MakeArray(Array items) {
    JsonValue v;
    v.Adopt(std::move(items));
    v.store_ = Store::Array;
    return v;
}

JsonValue JsonValue::MakeObject(Object members) {
    JsonValue v;
    v.Adopt(std::move(members));
    v.store_ = Store::Object;
    return v;
}

bool JsonValue::AsBool() const {
    if (store_ == Store::Bool) {
        return bytes_[0] != 0;
    }
    WrongKind("boolean", Kind());
}

const std::string& JsonValue::AsString() const {
    return *SharedString();
}

const JsonString& JsonValue::SharedString() const {
    if (store_ == Store::String) {
        return Shared();
    }
    WrongKind("string", Kind());
}

std::string_view JsonValue::NumberText() const {
    if (store_ == Store::ShortNumber) {
        // The view points into the value itself, so it dangles once the value is moved or
        // destroyed, for instance when the vector it stands in grows.
        return std::string_view(reinterpret_cast<const char*>(bytes_), bytes_[kShortNumber]);
    }
    if (store_ == Store::Number) {
        return *Shared();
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
    if (store_ != Store::Array) {
        WrongKind("array", Kind());
    }
    const Array* items = List<Array>();
    return items ? *items : kNoItems;
}

// A reference from here stays tied to this value's block. Calling it on an empty array allocates a
// block, so that there is a list to push into.
JsonValue::Array& JsonValue::Items() {
    if (store_ != Store::Array) {
        WrongKind("array", Kind());
    }
    return Own<Array>();
}

const JsonValue::Object& JsonValue::Members() const {
    if (store_ != Store::Object) {
        WrongKind("object", Kind());
    }
    const Object* members = List<Object>();
    return members ? *members : kNoMembers;
}

JsonValue::Object& JsonValue::Members() {
    if (store_ != Store::Object) {
        WrongKind("object", Kind());
    }
    return Own<Object>();
}

size_t JsonValue::Size() const noexcept {
    if (store_ == Store::Array) {
        const Array* items = List<Array>();
        return items ? items->size() : 0;
    }
    if (store_ == Store::Object) {
        const Object* members = List<Object>();
        return members ? members->size() : 0;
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

// The place of the first member named `key`, looked for without taking the list for change:
// a shared list stays shared when the key is not there.
std::optional<size_t> JsonValue::PlaceOf(std::string_view key) const {
    const Object& members = Members();
    for (size_t i = 0; i < members.size(); ++i) {
        if (*members[i].first == key) {
            return i;
        }
    }
    return std::nullopt;
}

JsonValue* JsonValue::Find(std::string_view key) {
    // A place is kept rather than a pointer: Members() may swap a shared list for a copy, and a
    // pointer found earlier would lead into the other holders' list. The copy keeps the order, so
    // the index still fits.
    const std::optional<size_t> at = PlaceOf(key);
    return at ? &Members()[*at].second : nullptr;
}

JsonValue& JsonValue::Set(std::string_view key, JsonValue value) {
    // Only the first member of that name is replaced, and its name string is kept. The reference
    // returned lasts until the member list is next reallocated or changed around it.
    if (JsonValue* existing = Find(key)) {
        *existing = std::move(value);
        return *existing;
    }
    auto& members = Members();
    members.emplace_back(std::make_shared<const std::string>(key), std::move(value));
    return members.back().second;
}

bool JsonValue::Remove(std::string_view key) {
    // Removes the first match only; where the name is repeated, Find then returns the next one.
    const std::optional<size_t> at = PlaceOf(key);
    if (!at) {
        return false;
    }
    auto& members = Members();
    members.erase(members.begin() + static_cast<ptrdiff_t>(*at));
    return true;
}

namespace {

// Members are matched by name regardless of order; a name that a lenient parse kept more
// than once is matched occurrence by occurrence (the second "a" with the other's second
// "a"), so that every tree equals itself.
bool SameMembers(const JsonValue::Object& ma, const JsonValue::Object& mb) {
    // With equal sizes it is enough to find a partner for each member of `ma`: the partners are
    // distinct, so none of `mb` is left over.
    if (ma.size() != mb.size()) {
        return false;
    }
    // Members in the same order, as copies of one tree keep them, pair up by place: the
    // first unequal value ends the comparison without matching the names.
    size_t placed = 0;
    while (placed < ma.size() &&
           (ma[placed].first == mb[placed].first || *ma[placed].first == *mb[placed].first)) {
        ++placed;
    }
    if (placed == ma.size()) {
        // Values are compared only after every name has matched by place, so this pass decides the
        // result and no name is looked up.
        for (size_t i = 0; i < ma.size(); ++i) {
            if (!JsonValue::DeepEquals(ma[i].second, mb[i].second)) {
                return false;
            }
        }
        return true;
    }
    // Finds occurrence `k`, counted from 0. The name is tested first, so `k` drops only on a
    // match: for "a" with k = 1 the first "a" lowers it to 0 and the second is returned.
    const auto nth = [&](std::string_view name, size_t k) -> const JsonValue* {
        for (const auto& [other, value] : mb) {
            if (*other == name && k-- == 0) {
                return &value;
            }
        }
        return nullptr;
    };
    // For few members plain scans do, and no map is built. `k` counts the earlier members of the
    // same name: in a, b, a the last one gets 1 and is paired with the other side's second "a".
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
        // emplace stands to the left of `||` so that it runs for every member even after a repeat
        // was found. The keys are views of the name strings in `mb`, which outlive the map.
        repeated = !index.emplace(*name, std::make_pair(&value, false)).second || repeated;
    }
    if (!repeated) {
        for (const auto& [name, value] : ma) {
            auto it = index.find(*name);
            if (it == index.end() || it->second.second) {
                return false;  // missing there, or a name repeated here only
            }
            // The flag catches a repeat in `ma`: for a, a against a, b the second "a" finds its
            // partner already used, and the objects are unequal.
            it->second.second = true;
            if (!JsonValue::DeepEquals(value, *it->second.first)) {
                return false;
            }
        }
        return true;
    }
    std::unordered_map<std::string_view, size_t> seen;
    for (const auto& [name, value] : ma) {
        // A new entry in `seen` starts at 0, so successive members of one name ask for occurrence
        // 0, then 1, and so on.
        const JsonValue* other = nth(*name, seen[*name]++);
        if (!other || !JsonValue::DeepEquals(value, *other)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool JsonValue::DeepEquals(const JsonValue& a, const JsonValue& b) {
    // This lets the walk skip whole subtrees that two copies still share.
    if (Identical(a, b)) {
        return true;
    }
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
            // The text is tried first so that a number too large for a double still equals itself:
            // 1e400 equals 1e400, but not 10e399, as neither has a double to compare.
            if (a.NumberText() == b.NumberText()) {
                return true;
            }
            auto da = a.ToDouble();
            auto db = b.ToDouble();
            return da && db && *da == *db;
        }
        case JsonKind::Array: {
            // Both sides are const, so the const accessors are chosen: comparing marks no list as
            // handed out and copies none.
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

bool JsonValue::Identical(const JsonValue& a, const JsonValue& b) noexcept {
    // The same bytes hold the same value: the same short number, or the very string or list
    // both share. Copies of one tree share their strings, so most of an edited tree's
    // values are told equal here without reading them.
    return a.store_ == b.store_ && std::memcmp(a.bytes_, b.bytes_, sizeof a.bytes_) == 0;
}

// Stricter than DeepEquals in two ways: members must stand in the same order, and numbers must be
// written alike. {"a":1,"b":2} and {"b":2,"a":1} are equal there and differ here.
bool JsonValue::SameText(const JsonValue& a, const JsonValue& b) {
    if (Identical(a, b)) {
        return true;
    }
    if (a.Kind() != b.Kind()) {
        return false;
    }
    switch (a.Kind()) {
        case JsonKind::Null:
            return true;
        case JsonKind::Bool:
            return a.AsBool() == b.AsBool();
        case JsonKind::Number:
            return a.NumberText() == b.NumberText();
        case JsonKind::String:
            return a.SharedString() == b.SharedString() || a.AsString() == b.AsString();
        case JsonKind::Array: {
            const auto& x = a.Items();
            const auto& y = b.Items();
            if (x.size() != y.size()) {
                return false;
            }
            for (size_t i = 0; i < x.size(); ++i) {
                if (!SameText(x[i], y[i])) {
                    return false;
                }
            }
            return true;
        }
        case JsonKind::Object: {
            const auto& x = a.Members();
            const auto& y = b.Members();
            if (x.size() != y.size()) {
                return false;
            }
            for (size_t i = 0; i < x.size(); ++i) {
                // The name pointers are compared first, as copies share their name strings; the
                // characters are read only when the pointers differ.
                if (!(x[i].first == y[i].first || *x[i].first == *y[i].first) ||
                    !SameText(x[i].second, y[i].second)) {
                    return false;
                }
            }
            return true;
        }
    }
    return false;
}

// The token is the block's address, so it identifies the list only while some value still holds
// it; a freed address can be used again for another list.
const void* JsonValue::SharedList() const noexcept {
    if (store_ == Store::Array) {
        const ListBlock<Array>* block = BlockIn<Array>(bytes_);
        return block && !block->handedOut ? block : nullptr;
    }
    if (store_ == Store::Object) {
        const ListBlock<Object>* block = BlockIn<Object>(bytes_);
        return block && !block->handedOut ? block : nullptr;
    }
    return nullptr;
}

void JsonValue::Settle() noexcept {
    // Only lists this value alone holds are its to mark; a shared one is read by others.
    const auto settle = [](auto* block) {
        // The answer tells the caller whether to go down into the entries. An empty container and
        // a shared list both end the descent.
        if (!block || block->refs.load(std::memory_order_acquire) != 1) {
            return false;
        }
        block->handedOut = false;
        return true;
    };
    if (store_ == Store::Array) {
        if (settle(BlockIn<Array>(bytes_))) {
            // The block is not null here, as `settle` returned true. The entries need the same
            // treatment, because a nested list keeps a mark of its own.
            for (JsonValue& item : BlockIn<Array>(bytes_)->list) item.Settle();
        }
    } else if (store_ == Store::Object) {
        if (settle(BlockIn<Object>(bytes_))) {
            for (JsonMember& member : BlockIn<Object>(bytes_)->list) member.second.Settle();
        }
    }
}

bool JsonValue::IsNumberText(std::string_view t) {
    size_t i = 0;
    const size_t n = t.size();
    // Answers false past the end, so the checks below need no bounds test of their own.
    auto digit = [&](size_t k) { return k < n && t[k] >= '0' && t[k] <= '9'; };
    if (i < n && t[i] == '-') {
        ++i;
    }
    if (!digit(i)) {
        return false;
    }
    // A leading zero stands alone: for "01" the scan stops at the 1, and the last line refuses the
    // text.
    if (t[i] == '0') {
        ++i;
    } else {
        while (digit(i)) {
            ++i;
        }
    }
    if (i < n && t[i] == '.') {
        ++i;
        // A point needs a digit after it: "1." is refused, and "1.0" goes on.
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
        // The same holds for an exponent: "1e+" fails here, while "-0.5e+3" is read to its end.
        if (!digit(i)) {
            return false;
        }
        while (digit(i)) {
            ++i;
        }
    }
    // Characters left over, such as the trailing space in "1 ", make the text no number.
    return i == n;
}

}  // namespace daduz
