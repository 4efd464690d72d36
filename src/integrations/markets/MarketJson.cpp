/*
 * Reads JSON answers leniently, builds JSON values and supplies the text helpers that go with
 * them. Member is the base of the lookups: a missing key, a JSON null and a node that is no object
 * all become nullptr, so At, Text and Array can be called on the result of another lookup without
 * checks in between. Integer and ParseInt64 report failure as none, while ServiceNumber turns it
 * into an exception. The builders keep the order of their input, and nothing is stored between
 * calls.
 */
#include "integrations/markets/MarketJson.h"

#include <charconv>
#include <memory>

#include "core/base/TextForms.h"
#include "core/base/Utf8.h"
#include "integrations/base/IntegrationHttp.h"
#include "integrations/base/IntegrationProblem.h"

namespace daduz {

const JsonValue* MarketJson::Member(const JsonValue* node, std::string_view key) {
    if (!node || !node->IsObject()) {
        return nullptr;
    }
    const JsonValue* found = node->Find(key);
    return found && !found->IsNull() ? found : nullptr;
}

const JsonValue* MarketJson::At(const JsonValue* node,
                                std::initializer_list<std::string_view> path) {
    // After a miss the node is nullptr and stays so for the remaining keys, hence no early exit.
    // An empty path gives back the node itself.
    for (const std::string_view key : path) {
        node = Member(node, key);
    }
    return node;
}

std::string MarketJson::Text(const JsonValue* node, std::string_view key) {
    return IntegrationHttp::Text(Member(node, key));
}

const JsonValue::Array& MarketJson::Array(const JsonValue* node, std::string_view key) {
    return IntegrationHttp::Array(Member(node, key));
}

bool MarketJson::IsTrue(const JsonValue* node) {
    return node && node->IsBool() && node->AsBool();
}

// A number held as a JSON string gives none here; its text has to go through ParseInt64.
std::optional<int64_t> MarketJson::Integer(const JsonValue* node) {
    return node && node->IsNumber() ? node->ToInt64() : std::nullopt;
}

std::optional<int64_t> MarketJson::ParseInt64(std::string_view text) {
    // from_chars accepts a leading minus but no plus, so the plus is removed by hand. Without the
    // check after it, "+-5" would read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // The end check refuses trailing characters as in "12a", and a value past the 64-bit range
    // sets the error. The empty test also catches a lone "+".
    if (text.empty() || error != std::errc() || at != end) {
        return std::nullopt;
    }
    return value;
}

int64_t MarketJson::ServiceNumber(std::string_view text, std::string_view service) {
    if (const std::optional<int64_t> value = ParseInt64(text)) {
        return *value;
    }
    throw IntegrationProblem(std::string(service) + ": неверный ответ сервера");
}

// Empty parts are kept, so n separators give n + 1 parts: "a,,b" split at a comma gives "a", ""
// and "b", and an empty text gives one empty part.
std::vector<std::string> MarketJson::Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Length is not limited, so a text that passes can still be too large for ParseInt64.
bool MarketJson::Digits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

std::string MarketJson::EscapeData(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would index kHex out of range,
        // hence the cast. Text outside ASCII is escaped byte by byte, "é" in UTF-8 becoming
        // "%C3%A9", and a space becomes "%20".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    return out;
}

std::string MarketJson::Cut(std::string text, size_t limit) {
    const size_t kept = Utf8::Utf16Prefix(text, limit);
    // The ellipsis comes on top of the kept part, so a text cut right at the limit ends up longer
    // than it.
    if (kept < text.size()) {
        text.resize(kept);
        text += "…";
    }
    return text;
}

namespace {

// The byte length of the first `count` code points of `text`; none when it has fewer.
std::optional<size_t> PrefixBytes(std::string_view text, size_t count) {
    size_t pos = 0;
    for (size_t n = 0; n < count; ++n) {
        if (pos >= text.size()) {
            return std::nullopt;
        }
        char32_t c = 0;
        const size_t length = Utf8::Decode(text, pos, c);
        // A decoded length of zero would leave the position where it is, so at least one byte is
        // stepped over.
        pos += length == 0 ? 1 : length;
    }
    return pos;
}

size_t CodePoints(std::string_view text) {
    size_t count = 0;
    Utf8::ForEachCodePoint(text, [&](char32_t) { ++count; });
    return count;
}

}  // namespace

bool MarketJson::EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    const size_t count = CodePoints(b);
    const std::optional<size_t> bytes = PrefixBytes(a, count);
    // The prefix covers the whole of `a` only when both texts have the same number of code points,
    // so texts of different counts are refused before the case-insensitive comparison.
    return bytes && *bytes == a.size() && TextForms::EqualsIgnoreCase(a, b);
}

bool MarketJson::StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    // The prefix is measured in code points and then cut by the bytes of `text`, because two cases
    // of a letter can differ in UTF-8 length: "Ⱥ" takes two bytes and "ⱥ" three.
    const std::optional<size_t> bytes = PrefixBytes(text, CodePoints(prefix));
    return bytes && TextForms::EqualsIgnoreCase(text.substr(0, *bytes), prefix);
}

std::string MarketJson::Join(const std::vector<std::string>& texts, std::string_view separator) {
    std::string out;
    // Cleared only once a non-empty text is written, so skipped ones leave no stray separator: "",
    // "a", "", "b" joined by "-" gives "a-b".
    bool first = true;
    for (const std::string& text : texts) {
        if (text.empty()) {
            continue;
        }
        if (!first) {
            out += separator;
        }
        out += text;
        first = false;
    }
    return out;
}

JsonValue MarketJson::Object(
    std::initializer_list<std::pair<std::string_view, JsonValue>> members) {
    JsonValue::Object list;
    list.reserve(members.size());
    // Elements of an initializer_list are const, so the values are copied. Repeated keys are not
    // looked for here and are each appended.
    for (const auto& [key, value] : members) {
        list.emplace_back(std::make_shared<const std::string>(key), value);
    }
    return JsonValue::MakeObject(std::move(list));
}

JsonValue MarketJson::Texts(const std::vector<std::string>& texts) {
    JsonValue::Array items;
    items.reserve(texts.size());
    for (const std::string& text : texts) {
        items.push_back(JsonValue::String(text));
    }
    return JsonValue::MakeArray(std::move(items));
}

JsonValue MarketJson::TextObject(const std::map<std::string, std::string>& texts) {
    JsonValue::Object members;
    members.reserve(texts.size());
    // The map iterates by key, so the members come out sorted by key.
    for (const auto& [key, value] : texts) {
        members.emplace_back(std::make_shared<const std::string>(key), JsonValue::String(value));
    }
    return JsonValue::MakeObject(std::move(members));
}

std::map<std::string, std::string> MarketJson::TextMap(const JsonValue* object) {
    std::map<std::string, std::string> out;
    if (object && object->IsObject()) {
        for (const auto& [key, value] : object->Members()) {
            // emplace leaves an existing key alone, so the first of repeated members wins.
            out.emplace(*key, IntegrationHttp::Text(&value));
        }
    }
    return out;
}

JsonValue MarketJson::Integers(const std::vector<int64_t>& values) {
    JsonValue::Array items;
    items.reserve(values.size());
    for (const int64_t value : values) {
        items.push_back(JsonValue::Integer(value));
    }
    return JsonValue::MakeArray(std::move(items));
}

}  // namespace daduz
