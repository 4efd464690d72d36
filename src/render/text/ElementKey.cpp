/*
 * Writes a JSON tree into a byte string, depth first, each value as a kind byte followed by its
 * contents. Of starts a new string and Append recurses into it, so a caller can also add several
 * values to one key.
 */
#include "render/text/ElementKey.h"

#include <cstdint>
#include <string_view>

namespace daduz {

namespace {

// Seven bits a byte, the last byte's high bit clear: no length is the start of another.
void Size(size_t n, std::string& out) {
    auto v = static_cast<uint64_t>(n);
    while (v >= 0x80) {
        // Low bits go first: 300 becomes 0xAC (0x2C with the high bit set) and then 0x02. Sizes
        // below 128 take one byte.
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

void Bytes(std::string_view text, std::string& out) {
    Size(text.size(), out);
    out.append(text);
}

}  // namespace

std::string ElementKey::Of(const JsonValue& value) {
    std::string out;
    // Only a starting capacity; longer keys still grow the string.
    out.reserve(256);
    Append(value, out);
    return out;
}

void ElementKey::Append(const JsonValue& value, std::string& out) {
    const JsonKind kind = value.Kind();
    // The kind byte keeps the number 1 and the string "1" apart, as their contents are written
    // alike.
    out.push_back(static_cast<char>(kind));
    switch (kind) {
        case JsonKind::Null:
            return;
        case JsonKind::Bool:
            out.push_back(value.AsBool() ? '1' : '0');
            return;
        case JsonKind::Number:
            Bytes(value.NumberText(), out);
            return;
        case JsonKind::String:
            Bytes(value.AsString(), out);
            return;
        case JsonKind::Array:
            Size(value.Size(), out);
            for (const JsonValue& item : value.Items()) {
                Append(item, out);
            }
            return;
        case JsonKind::Object:
            Size(value.Size(), out);
            for (const JsonMember& member : value.Members()) {
                Bytes(*member.first, out);
                Append(member.second, out);
            }
            return;
    }
}

bool ElementKey::Same(const JsonValue& a, const JsonValue& b) {
    return JsonValue::SameText(a, b);
}

}  // namespace daduz
