#include "core/json/JsonLength.h"

#include <algorithm>
#include <cstdint>

#include "core/base/Utf8.h"
#include "core/json/SharedStringMemo.h"

namespace daduz {

namespace {

// The characters the writer copies as they are.
constexpr bool Plain(unsigned char c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '&' && c != '\'' && c != '+' &&
           c != '<' && c != '>' && c != '`';
}

constexpr size_t kEscape = 6;  // \uXXXX

// Written bytes of each ASCII byte; 0 marks the start of a multi-byte sequence.
struct AsciiCost {
    unsigned char cost[256] = {};
    constexpr AsciiCost() {
        for (int c = 0; c < 0x80; ++c) {
            const bool shortForm =
                c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t';
            cost[c] = Plain(static_cast<unsigned char>(c)) ? 1 : shortForm ? 2 : kEscape;
        }
    }
};
constexpr AsciiCost kAscii;

// Strings this long (pictures) are measured once per string object: every edit of a label
// measures its tree again, and its copies share these strings.
constexpr size_t kRemembered = 4096;

SharedStringMemo<size_t>& Lengths() {
    static SharedStringMemo<size_t> memo(1024);
    return memo;
}

}  // namespace

size_t JsonLength::String(std::string_view text) {
    size_t n = 2;
    size_t i = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    while (i < text.size()) {
        if (const unsigned cost = kAscii.cost[bytes[i]]) {
            n += cost;
            ++i;
            continue;
        }
        char32_t cp;
        size_t len = Utf8::Decode(text, i, cp);
        if (len == 0) {
            cp = 0xFFFD;  // the writer's stand-in for ill-formed bytes
            len = 1;
        }
        n += cp >= 0x10000 ? 2 * kEscape : kEscape;
        i += len;
    }
    return n;
}

size_t JsonLength::Compact(const JsonValue& value) {
    switch (value.Kind()) {
        case JsonKind::Null:
            return 4;
        case JsonKind::Bool:
            return value.AsBool() ? 4 : 5;
        case JsonKind::Number:
            return value.NumberText().size();
        case JsonKind::String: {
            const JsonString& text = value.SharedString();
            if (text->size() < kRemembered) {
                return String(*text);
            }
            if (const std::optional<size_t> known = Lengths().Find(text)) {
                return *known;
            }
            const size_t n = String(*text);
            Lengths().Put(text, n);
            return n;
        }
        case JsonKind::Array: {
            const auto& items = value.Items();
            size_t n = 2 + (items.empty() ? 0 : items.size() - 1);
            for (const auto& item : items) {
                n += Compact(item);
            }
            return n;
        }
        case JsonKind::Object: {
            const auto& members = value.Members();
            size_t n = 2 + (members.empty() ? 0 : members.size() - 1);
            for (const auto& [name, member] : members) {
                n += String(*name) + 1 + Compact(member);
            }
            return n;
        }
    }
    return 0;
}

namespace {

// Compact(a) - Compact(b), read where the two differ; lists of another size, or members of
// other names, are measured whole.
int64_t Difference(const JsonValue& a, const JsonValue& b) {
    if (JsonValue::Identical(a, b)) {
        return 0;
    }
    if (a.IsArray() && b.IsArray()) {
        const auto& x = a.Items();
        const auto& y = b.Items();
        if (x.size() == y.size()) {
            int64_t d = 0;
            for (size_t i = 0; i < x.size(); ++i) {
                d += Difference(x[i], y[i]);
            }
            return d;
        }
        // Items added or taken away (a paste, a delete): the items both share at the start
        // and at the end weigh the same, and only those between are measured.
        const size_t shorter = std::min(x.size(), y.size());
        size_t head = 0;
        while (head < shorter && JsonValue::Identical(x[head], y[head])) {
            ++head;
        }
        size_t tail = 0;
        while (tail < shorter - head &&
               JsonValue::Identical(x[x.size() - 1 - tail], y[y.size() - 1 - tail])) {
            ++tail;
        }
        const auto commas = [](size_t n) { return static_cast<int64_t>(n == 0 ? 0 : n - 1); };
        int64_t d = commas(x.size()) - commas(y.size());
        for (size_t i = head; i < x.size() - tail; ++i) {
            d += static_cast<int64_t>(JsonLength::Compact(x[i]));
        }
        for (size_t i = head; i < y.size() - tail; ++i) {
            d -= static_cast<int64_t>(JsonLength::Compact(y[i]));
        }
        return d;
    }
    if (a.IsObject() && b.IsObject() && a.Size() == b.Size()) {
        const auto& x = a.Members();
        const auto& y = b.Members();
        int64_t d = 0;
        size_t i = 0;
        for (; i < x.size(); ++i) {
            if (!(x[i].first == y[i].first || *x[i].first == *y[i].first)) {
                break;
            }
            d += Difference(x[i].second, y[i].second);
        }
        if (i == x.size()) {
            return d;
        }
    }
    return static_cast<int64_t>(JsonLength::Compact(a)) - static_cast<int64_t>(JsonLength::Compact(b));
}

}  // namespace

size_t JsonLength::CompactBeside(const JsonValue& value, const JsonValue& known, size_t knownLength) {
    return static_cast<size_t>(static_cast<int64_t>(knownLength) + Difference(value, known));
}

size_t JsonLength::Indented(const JsonValue& value, size_t level) {
    // Each child sits on a line of its own, indented two spaces deeper; a non-empty
    // container's closing bracket is on its own line at the container's level.
    const auto lines = [level](size_t children) {
        return children == 0 ? 0 : children * (1 + 2 * (level + 1)) + 1 + 2 * level;
    };
    switch (value.Kind()) {
        case JsonKind::Array: {
            const auto& items = value.Items();
            size_t n = 2 + (items.empty() ? 0 : items.size() - 1) + lines(items.size());
            for (const auto& item : items) {
                n += Indented(item, level + 1);
            }
            return n;
        }
        case JsonKind::Object: {
            const auto& members = value.Members();
            size_t n = 2 + (members.empty() ? 0 : members.size() - 1) + lines(members.size());
            for (const auto& [name, member] : members) {
                n += String(*name) + 2 + Indented(member, level + 1);
            }
            return n;
        }
        default:
            return Compact(value);
    }
}

}  // namespace daduz
