/*
 * Parses JSON text under a size and a depth limit, then searches the finished tree for repeated
 * member names and checks that the top level is an object. The first check to fail decides the
 * exception. Exceptions come from factories that the caller supplies, so one routine serves
 * several error types, and the two ready-made entry points differ only in their factories. The
 * duplicate search keeps one sort buffer per thread between calls.
 */
#include "core/json/StrictJson.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/base/Errors.h"
#include "core/json/JsonReader.h"

namespace daduz {

namespace {

// A member name with its first eight bytes as a number, so that sorting compares names in
// place and reads a name's text only when two begin alike.
struct Name {
    // The first byte lands in the highest position, so comparing numbers orders names as comparing
    // bytes would; short names are padded with zeros: "id" gives 0x6964000000000000.
    uint64_t head;
    // Borrowed from the tree, so a Name is good only while the members it was made from exist.
    const std::string* text;

    static Name Of(const std::string& text) {
        uint64_t head = 0;
        for (size_t i = 0; i < 8; ++i) {
            head = (head << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
        }
        return {head, &text};
    }
    friend bool operator<(const Name& a, const Name& b) {
        return a.head != b.head ? a.head < b.head : *a.text < *b.text;
    }
    // Equal heads do not prove equal names: "barcodeType" and "barcodeText" share their first
    // eight bytes, so the text decides.
    friend bool operator==(const Name& a, const Name& b) {
        return a.head == b.head && *a.text == *b.text;
    }
};

// The first member whose name an earlier member already has. Sorting names in a reused
// buffer answers the common "no duplicates" case without allocating; a buffer grown by a
// wide object is given back.
bool HasDuplicateName(const JsonValue::Object& members, std::string& name) {
    if (members.size() < 2) {
        return false;
    }
    constexpr size_t kKept = 4096;
    thread_local std::vector<Name> names;
    struct GiveBack {
        // Runs on every way out, exceptions included. Swapping with an empty vector frees the
        // memory, which clear() would keep.
        ~GiveBack() {
            if (names.capacity() > kKept) {
                std::vector<Name>().swap(names);
            }
        }
    } giveBack;
    // Drops the pointers left from the previous object before anything can read them.
    names.clear();
    names.reserve(members.size());
    for (const auto& member : members) {
        names.push_back(Name::Of(*member.first));
    }
    std::sort(names.begin(), names.end());
    // After sorting, equal names are neighbours, so one pass over adjacent pairs is enough.
    if (std::adjacent_find(names.begin(), names.end()) == names.end()) {
        return false;
    }
    // Sorting lost the order of the members, so a second pass finds the first repeat in that
    // order: for b, a, b, a it reports b, though a sorts first.
    std::unordered_set<std::string_view> seen;
    for (const auto& member : members) {
        if (!seen.insert(*member.first).second) {
            name = *member.first;
            return true;
        }
    }
    return false;
}

// Sets `name` only when it returns true. It recurses as deep as the tree goes, which ParseObject
// has already limited through kMaxDepth.
bool FindDuplicate(const JsonValue& value, std::string& name) {
    if (value.IsObject()) {
        if (HasDuplicateName(value.Members(), name)) {
            return true;
        }
        for (const auto& member : value.Members()) {
            if (FindDuplicate(member.second, name)) {
                return true;
            }
        }
    } else if (value.IsArray()) {
        for (const auto& item : value.Items()) {
            if (FindDuplicate(item, name)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> StrictJson::FirstDuplicateKey(const JsonValue& value) {
    std::string name;
    if (FindDuplicate(value, name)) {
        return name;
    }
    return std::nullopt;
}

void StrictJson::RejectDuplicateKeys(const JsonValue& value, const KeyErrorFactory& error) {
    if (auto key = FirstDuplicateKey(value)) {
        // The factory must return a non-null pointer, since std::rethrow_exception has undefined
        // behaviour on null.
        std::rethrow_exception(error(*key));
    }
}

JsonValue StrictJson::ParseObject(std::string_view bytes, size_t limit, const Errors& errors) {
    // Input of exactly `limit` bytes is accepted.
    if (bytes.size() > limit) {
        std::rethrow_exception(errors.tooLarge());
    }
    JsonReader::Options options;
    options.maxDepth = kMaxDepth;
    JsonValue root = JsonReader::Parse(bytes, options);
    // Comes before the root check, so an array holding an object with a repeated name is reported
    // as a duplicate key, not as a wrong root.
    RejectDuplicateKeys(root, errors.duplicateKey);
    if (!root.IsObject()) {
        std::rethrow_exception(errors.notObject());
    }
    return root;
}

JsonValue StrictJson::ParseDocument(std::string_view bytes) {
    // The factories are built once, on the first call; each failure still makes its own exception
    // object.
    static const Errors errors{
        [] { return std::make_exception_ptr(PraloError("INPUT_LIMIT", "")); },
        [](const std::string& key) { return std::make_exception_ptr(PraloError("DUPLICATE_KEY", key)); },
        [] { return std::make_exception_ptr(PraloError("ROOT_OBJECT", "")); },
    };
    return ParseObject(bytes, kDefaultLimit, errors);
}

JsonValue StrictJson::ParseComposition(std::string_view bytes) {
    static const Errors errors{
        [] { return std::make_exception_ptr(InvalidDataError("Слишком много данных")); },
        [](const std::string&) {
            return std::make_exception_ptr(InvalidDataError("Повторное поле компоновки"));
        },
        [] { return std::make_exception_ptr(InvalidDataError("Неверная компоновка")); },
    };
    return ParseObject(bytes, kDefaultLimit, errors);
}

}  // namespace daduz
