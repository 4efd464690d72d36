/*
 * Turns a JSON tree into text by one recursive walk that appends to a string. The compact,
 * indented and chunked entry points run that same walk and differ in two arguments: whether to lay
 * out lines, and an optional callback run after each array item or object member. String values
 * and member names go through one escaper, whose output is pure ASCII. Nothing is kept between
 * calls but a constant lookup table.
 */
#include "core/json/JsonWriter.h"

#include <functional>

#include "core/base/HexText.h"
#include "core/base/Utf8.h"

namespace daduz {

namespace {

void Escape16(char16_t unit, std::string& out) {
    // Six bytes in one append: a table of Cyrillic text is mostly escapes.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const char escape[6] = {'\\', 'u', kDigits[(unit >> 12) & 0xF], kDigits[(unit >> 8) & 0xF],
                            kDigits[(unit >> 4) & 0xF], kDigits[unit & 0xF]};
    // The array has no terminating zero, so its length has to be passed.
    out.append(escape, sizeof escape);
}

// Printable ASCII that the default escaping leaves alone.
constexpr bool Plain(unsigned char c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '&' && c != '\'' && c != '+' &&
           c != '<' && c != '>' && c != '`';
}

// Plain by byte, looked up: keys of cached elements write whole elements for every label.
struct PlainBytes {
    bool plain[256] = {};
    // Filled once as a constant. With 256 entries every unsigned byte is a valid index, so the
    // lookup in String needs no range check.
    constexpr PlainBytes() {
        for (int c = 0; c < 256; ++c) {
            plain[c] = Plain(static_cast<unsigned char>(c));
        }
    }
};
constexpr PlainBytes kPlain;

using Flush = const std::function<void(std::string&)>*;

// `indent` is the level of the line that holds the opening bracket: children go one level deeper
// and the closing bracket comes back to it. Each nesting level of the tree costs one level of
// recursion.
void Write(const JsonValue& v, std::string& out, int indent, bool pretty, Flush flush = nullptr) {
    auto newline = [&](int level) {
        out.push_back('\n');
        out.append(static_cast<size_t>(level) * 2, ' ');
    };
    switch (v.Kind()) {
        case JsonKind::Null: out += "null"; return;
        case JsonKind::Bool: out += v.AsBool() ? "true" : "false"; return;
        case JsonKind::Number: out += v.NumberText(); return;
        case JsonKind::String: JsonWriter::String(v.AsString(), out); return;
        case JsonKind::Array: {
            const auto& items = v.Items();
            out.push_back('[');
            for (size_t i = 0; i < items.size(); ++i) {
                if (i) {
                    out.push_back(',');
                }
                if (pretty) {
                    newline(indent + 1);
                }
                Write(items[i], out, indent + 1, pretty, flush);
                // Runs after each finished item at every depth, so the callback may empty `out` in
                // the middle of a container. That works because the walk never reads back what it
                // wrote: commas depend on the index, not on the last character of the buffer.
                if (flush) {
                    (*flush)(out);
                }
            }
            if (pretty && !items.empty()) {
                newline(indent);
            }
            out.push_back(']');
            return;
        }
        case JsonKind::Object: {
            const auto& members = v.Members();
            out.push_back('{');
            for (size_t i = 0; i < members.size(); ++i) {
                if (i) {
                    out.push_back(',');
                }
                if (pretty) {
                    newline(indent + 1);
                }
                // Members are written in the order the tree holds them, and a repeated name would
                // be written each time it occurs.
                JsonWriter::String(*members[i].first, out);
                out += pretty ? ": " : ":";
                Write(members[i].second, out, indent + 1, pretty, flush);
                if (flush) {
                    (*flush)(out);
                }
            }
            if (pretty && !members.empty()) {
                newline(indent);
            }
            out.push_back('}');
            return;
        }
    }
}

}  // namespace

// Appends the quoted form to `out`: copies the longest run of plain bytes in one go, escapes the
// one character that stopped the run, and starts again behind it.
void JsonWriter::String(std::string_view text, std::string& out) {
    out.push_back('"');
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        size_t run = i;
        while (run < n && kPlain.plain[static_cast<unsigned char>(text[run])]) {
            ++run;
        }
        out.append(text.data() + i, run - i);
        i = run;
        if (i >= n) {
            break;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default: Escape16(c, out); break;
            }
            ++i;
            continue;
        }
        // Two-byte sequences (Cyrillic among them) decoded in place.
        if (c >= 0xC2 && c < 0xE0 && i + 1 < n &&
            (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            // The bytes D0 96 give (0x10 << 6) | 0x16 = 0x416. Lead bytes C0 and C1, which could
            // only start overlong forms, miss this branch and go to the general decoder.
            Escape16(static_cast<char16_t>(((c & 0x1F) << 6) |
                                           (static_cast<unsigned char>(text[i + 1]) & 0x3F)),
                     out);
            i += 2;
            continue;
        }
        char32_t cp;
        size_t len = Utf8::Decode(text, i, cp);
        if (len == 0) {
            // Ill-formed bytes cannot be represented; write the replacement character.
            cp = 0xFFFD;
            // Only one byte is skipped, so a valid character right after a bad byte is still
            // decoded.
            len = 1;
        }
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            Escape16(static_cast<char16_t>(0xD800 + (v >> 10)), out);
            Escape16(static_cast<char16_t>(0xDC00 + (v & 0x3FF)), out);
        } else {
            Escape16(static_cast<char16_t>(cp), out);
        }
        i += len;
    }
    out.push_back('"');
}

void JsonWriter::Compact(const JsonValue& value, std::string& out) { Write(value, out, 0, false); }

void JsonWriter::CompactChunks(const JsonValue& value,
                               const std::function<void(std::string_view)>& sink) {
    // A threshold, not a maximum: the size is looked at only after a finished item or member, so
    // one very long string reaches the sink in a single piece.
    constexpr size_t kChunk = 1 << 16;
    std::string out;
    out.reserve(kChunk * 2);
    const std::function<void(std::string&)> flush = [&](std::string& buffer) {
        if (buffer.size() >= kChunk) {
            // The sink gets a view of the buffer that is cleared right afterwards, so it must use
            // or copy the bytes before it returns.
            sink(buffer);
            buffer.clear();
        }
    };
    Write(value, out, 0, false, &flush);
    // The root's closing bracket is written after the last flush, and a root that is no container
    // never triggers one, so the rest is handed over here.
    if (!out.empty()) {
        sink(out);
    }
}

std::string JsonWriter::Compact(const JsonValue& value) {
    std::string out;
    Compact(value, out);
    return out;
}

std::string JsonWriter::Indented(const JsonValue& value) {
    std::string out;
    Write(value, out, 0, true);
    return out;
}

}  // namespace daduz
