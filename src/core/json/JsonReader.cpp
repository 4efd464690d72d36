/*
 * Parses JSON text into a JsonValue tree in two passes. CountItems first counts the items of each
 * non-empty container, then Values does the checked parse with its own stack, taking the counts
 * back in the same opening order to reserve each list. StringValue and NumberText check strings
 * and numbers, and kept strings and names pass through ShortStrings, which shares the short ones
 * that repeat. The parse methods advance one common position, pos_, which Fail reports in its
 * JsonFormatError.
 */
#include "core/json/JsonReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/HexDigit.h"
#include "core/base/Utf8.h"

namespace daduz {

namespace {

// Marks an open container that has had no item yet and so owns no entry in the counts.
constexpr uint32_t kNoCount = UINT32_MAX;

// How many items or members each container holds that has any, in the order the
// containers open, so that each is allocated once at its final size. A quick pass that
// checks nothing: on broken text the counts only size lists the real parse then refuses,
// and since only tokens that start an item are counted, no list is made larger than the
// items the text could hold.
std::vector<uint32_t> CountItems(std::string_view text, size_t deepest) {
    struct Open {
        uint32_t slot;
        bool object;
    };
    std::vector<uint32_t> counts;
    std::vector<Open> open;
    bool expectItem = false;  // the next token starts an item, or an object's member name
    const char* s = text.data();
    const size_t n = text.size();
    auto count = [&](bool name) {
        // `name` says that the token is a string directly inside an object. A member's value is
        // not counted, because its name has already cleared expectItem: {"a":1,"b":2} counts 2.
        if (!expectItem || open.empty() || open.back().object != name) {
            return;
        }
        Open& top = open.back();
        // The entry is made at the first item, not at the bracket, so empty containers get none,
        // just as Values asks for none. An outer container still comes before its inner ones,
        // because an inner bracket is first counted as the outer one's item. [[1,2],[]] gives {2,
        // 2}: one entry for the outer array, one for [1,2].
        if (top.slot == kNoCount) {
            top.slot = static_cast<uint32_t>(counts.size());
            counts.push_back(0);
        }
        ++counts[top.slot];
    };
    for (size_t i = 0; i < n; ++i) {
        switch (s[i]) {
            case ' ':
            case '\n':
            case '\r':
            case '\t': break;
            case '"':
                count(!open.empty() && open.back().object);
                expectItem = false;
                // To the closing quote: the next quote behind an even run of backslashes.
                while (true) {
                    const void* quote = std::memchr(s + i + 1, '"', n - i - 1);
                    if (!quote) {
                        return counts;
                    }
                    i = static_cast<size_t>(static_cast<const char*>(quote) - s);
                    size_t slashes = 0;
                    // The backward scan needs no bounds check: at the latest it stops at the
                    // string's opening quote, which is no backslash. One backslash before a quote
                    // escapes it, while two are an escaped backslash and leave the quote to close
                    // the string.
                    while (s[i - 1 - slashes] == '\\') {
                        ++slashes;
                    }
                    if (slashes % 2 == 0) {
                        break;
                    }
                }
                break;
            case '[':
            case '{':
                count(false);
                // The same depth limit as in Values, which refuses the text at this very bracket,
                // so no later count would be used.
                if (open.size() >= deepest || counts.size() >= kNoCount - 1) {
                    return counts;
                }
                open.push_back({kNoCount, s[i] == '{'});
                expectItem = true;
                break;
            case ']':
            case '}':
                // A closing bracket of the wrong kind is not noticed here; Values refuses it.
                if (open.empty()) {
                    return counts;
                }
                open.pop_back();
                expectItem = false;
                break;
            case ',': expectItem = true; break;
            default:
                // The first character of a number or literal counts the item and clears
                // expectItem, so its remaining characters, and a ':' after a name, add nothing.
                count(false);
                expectItem = false;
                break;
        }
    }
    return counts;
}

// Strings of a few bytes ("id", "kind", "text", colour channels) recur throughout a file:
// one object each per parse. A bounded table, so distinct strings cost no more than they
// would unshared.
class ShortStrings {
public:
    static constexpr size_t kLongest = 16;

    JsonString Get(std::string_view text) {
        if (text.size() > kLongest) {
            return std::make_shared<const std::string>(text);
        }
        if (slots_.empty()) {
            slots_.resize(64);
        }
        // The table starts at 64 slots and only doubles, so its size stays a power of two and the
        // mask can stand in for a modulo.
        size_t mask = slots_.size() - 1;
        size_t i = std::hash<std::string_view>{}(text) & mask;
        // Linear probing ends at a match or a free slot. There is a free one because the table
        // grows as soon as more than half of it is used.
        while (slots_[i]) {
            if (*slots_[i] == text) {
                return slots_[i];
            }
            i = (i + 1) & mask;
        }
        JsonString made = std::make_shared<const std::string>(text);
        // With the table full, new strings are handed out unshared, while those already held are
        // still found. At 4096 held strings the table has 8192 slots and stops growing.
        if (held_ >= kMostHeld) {
            return made;
        }
        slots_[i] = made;
        if (++held_ * 2 > slots_.size()) {
            Grow();
        }
        return made;
    }

private:
    static constexpr size_t kMostHeld = 4096;

    void Grow() {
        // After the swap `old` holds the former slots and slots_ the empty, doubled table. Each
        // string must be placed anew because the wider mask changes its position; no comparison is
        // needed, since the held strings all differ.
        std::vector<JsonString> old(slots_.size() * 2);
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (JsonString& held : old) {
            if (held) {
                size_t i = std::hash<std::string_view>{}(*held) & mask;
                while (slots_[i]) {
                    i = (i + 1) & mask;
                }
                slots_[i] = std::move(held);
            }
        }
    }

    std::vector<JsonString> slots_;
    size_t held_ = 0;
};

class Parser {
public:
    Parser(std::string_view text, const JsonReader::Options& options)
        : s_(text.data()),
          n_(text.size()),
          deepest_(std::min(options.maxDepth, JsonReader::kDeepestLimit)),
          keepDepth_(options.keepDepth),
          keepItems_(options.keepItems),
          keepString_(options.keepString) {}

    JsonValue Run() {
        // A leading UTF-8 byte-order mark is tolerated (files saved by some editors).
        if (n_ >= 3 && static_cast<unsigned char>(s_[0]) == 0xEF &&
            static_cast<unsigned char>(s_[1]) == 0xBB && static_cast<unsigned char>(s_[2]) == 0xBF) {
            // Error positions still count from the start of the text, so they include these three
            // bytes.
            pos_ = 3;
        }
        SkipSpace();
        if (pos_ >= n_) {
            Fail("пустой текст");
        }
        // Must run from the first byte of the value, before Values asks for counts. A negative
        // depth limit is treated as 0, which refuses any container and leaves only scalars.
        counts_ = CountItems(std::string_view(s_ + pos_, n_ - pos_),
                             static_cast<size_t>(std::max(deepest_, 0)));
        JsonValue root;
        Values(root);
        SkipSpace();
        if (pos_ != n_) {
            Fail("лишние данные после значения");
        }
        return root;
    }

private:
    [[noreturn]] void Fail(const char* what) {
        throw JsonFormatError(std::string("ошибка JSON в байте ") + std::to_string(pos_) + ": " +
                                  what,
                              pos_);
    }

    void SkipSpace() {
        while (pos_ < n_) {
            const char c = s_[pos_];
            if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
                ++pos_;
            } else {
                break;
            }
        }
    }

    // Does not look at what follows the word: for "truex" it accepts "true", and the "x" is then
    // refused by whoever reads on.
    bool Literal(const char* word, size_t len) {
        if (n_ - pos_ >= len && std::memcmp(s_ + pos_, word, len) == 0) {
            pos_ += len;
            return true;
        }
        return false;
    }

    // Must be called once for each non-empty container, in opening order, or later containers
    // would get each other's counts. Past the end it gives 0, which merely reserves nothing.
    size_t NextCount() { return next_ < counts_.size() ? counts_[next_++] : 0; }

    // An object's member name and its ':'; the name stays valid until the next string.
    std::string_view MemberName() {
        SkipSpace();
        if (pos_ >= n_ || s_[pos_] != '"') {
            Fail("ожидалось имя поля");
        }
        const std::string_view name = StringValue();
        SkipSpace();
        if (pos_ >= n_ || s_[pos_] != ':') {
            Fail("ожидалось «:»");
        }
        ++pos_;
        SkipSpace();
        return name;
    }

    // The member name, then a fresh member to read the value into.
    JsonValue& Member(JsonValue::Object& members) {
        const std::string_view text = MemberName();
        // Decided before the value is read, since Scalar is told then whether to keep a string.
        text_ = !keepString_ || keepString_(text);
        // `text` may be a view of unescaped_, so the name has to be stored before the value's own
        // string overwrites that buffer.
        JsonString name = strings_.Get(text);
        return members.emplace_back(std::move(name), JsonValue()).second;
    }

    // An open container; `value` is null for one left out of the tree.
    struct Open {
        // Points into the parent's list. It stays valid because the parent gets its next item,
        // which might move the list, only after this container has been closed.
        JsonValue* value;
        bool object;
        size_t items;  // items kept so far (arrays)
    };

    // The slot of an array's next item: null once it holds `keepItems_` of them.
    JsonValue* NextItem(Open& array) {
        SkipSpace();
        // With a null slot text_ is left as it was, which has no effect: a scalar without a slot
        // is dropped anyway.
        if (!array.value || array.items >= keepItems_) {
            return nullptr;
        }
        text_ = !keepString_ || keepString_({});
        ++array.items;
        return &array.value->Items().emplace_back();
    }

    // Reads one value into `root`, containers by an explicit stack of open containers.
    void Values(JsonValue& root) {
        std::vector<Open> open;
        // `slot` receives the next value; null when the value is only checked.
        JsonValue* slot = &root;
        while (true) {
            if (pos_ >= n_) {
                Fail("текст оборвался");
            }
            const char c = s_[pos_];
            if (c == '{' || c == '[') {
                // Counts this container too: with a limit of 2, [[1]] is read and [[[1]]] is
                // refused.
                if (open.size() + 1 > static_cast<size_t>(std::max(deepest_, 0))) {
                    Fail("слишком глубокая вложенность");
                }
                ++pos_;
                SkipSpace();
                const bool object = c == '{';
                // open.size() is this container's depth, 0 for the root, so keepDepth 0 keeps the
                // root and leaves containers inside it as null. A container without a slot is not
                // kept either, so all that lies within a dropped one is dropped.
                const bool keep = slot && open.size() <= static_cast<size_t>(std::max(keepDepth_, 0));
                if (keep) {
                    *slot = object ? JsonValue::MakeObject() : JsonValue::MakeArray();
                }
                // An empty container is never pushed and takes no count; it goes straight on to
                // the code after a value.
                if (pos_ < n_ && s_[pos_] == (object ? '}' : ']')) {
                    ++pos_;
                } else {
                    // Every container with items takes its count, kept or not.
                    const size_t count = NextCount();
                    // Has to come before `slot` is moved on to the first item, as the stack entry
                    // needs the container's own slot.
                    open.push_back({keep ? slot : nullptr, object, 0});
                    if (object) {
                        if (keep) {
                            auto& members = slot->Members();
                            members.reserve(count);
                            slot = &Member(members);
                        } else {
                            MemberName();
                            slot = nullptr;
                        }
                    } else {
                        if (keep) {
                            // Items past keepItems_ are only checked, so no room is reserved for
                            // them.
                            slot->Items().reserve(std::min(count, keepItems_));
                        }
                        slot = NextItem(open.back());
                    }
                    continue;
                }
            } else {
                JsonValue value = Scalar(slot != nullptr, text_);
                if (slot) {
                    *slot = std::move(value);
                }
            }
            // After a value: the next item of the innermost open container, or its end.
            while (true) {
                // The root is complete. Whatever follows it is for Run to judge.
                if (open.empty()) {
                    return;
                }
                Open& container = open.back();
                SkipSpace();
                if (pos_ >= n_) {
                    Fail(container.object ? "незакрытый объект" : "незакрытый массив");
                }
                // NextItem and MemberName only prepare the next item; the break leads back to the
                // outer loop, which reads it. A trailing comma fails there or in MemberName,
                // because a closing bracket starts neither a value nor a name.
                if (s_[pos_] == ',') {
                    ++pos_;
                    if (!container.object) {
                        slot = NextItem(container);
                    } else if (container.value) {
                        slot = &Member(container.value->Members());
                    } else {
                        MemberName();
                        slot = nullptr;
                    }
                    break;
                }
                if (s_[pos_] == (container.object ? '}' : ']')) {
                    ++pos_;
                    open.pop_back();
                    // A closed container is itself a finished value of its parent, so the same
                    // check runs again one level up. In [[1],2] the first ']' closes the inner
                    // array, and the ',' then belongs to the outer one.
                    continue;
                }
                Fail(container.object ? "ожидалось «,» или «}»" : "ожидалось «,» или «]»");
            }
        }
    }

    // A value that is no container; null unless `keep` (a string or number only checked),
    // and a string null unless `keepText` too.
    JsonValue Scalar(bool keep, bool keepText) {
        // Relies on the caller having checked that pos_ is inside the text.
        switch (s_[pos_]) {
            case '"': {
                const std::string_view text = StringValue();
                return keep && keepText ? JsonValue::String(strings_.Get(text)) : JsonValue();
            }
            case 't':
                if (Literal("true", 4)) {
                    return JsonValue::Bool(true);
                }
                break;
            case 'f':
                if (Literal("false", 5)) {
                    return JsonValue::Bool(false);
                }
                break;
            case 'n':
                if (Literal("null", 4)) {
                    return JsonValue::Null();
                }
                break;
            default:
                if (s_[pos_] == '-' || (s_[pos_] >= '0' && s_[pos_] <= '9')) {
                    const std::string_view text = NumberText();
                    return keep ? JsonValue::NumberText(text) : JsonValue();
                }
                break;
        }
        Fail("неожиданный символ");
    }

    // Checks the JSON grammar and returns the characters as a view of the input, without
    // converting them, so neither range nor precision matters here.
    std::string_view NumberText() {
        const size_t start = pos_;
        auto digit = [&] { return pos_ < n_ && s_[pos_] >= '0' && s_[pos_] <= '9'; };
        if (s_[pos_] == '-') {
            ++pos_;
        }
        if (!digit()) {
            Fail("неверное число");
        }
        // A leading zero must stand alone before the fraction or exponent: "0" and "0.5" pass,
        // "01" is refused.
        if (s_[pos_] == '0') {
            ++pos_;
            if (digit()) {
                Fail("ноль в начале числа");
            }
        } else {
            while (digit()) {
                ++pos_;
            }
        }
        if (pos_ < n_ && s_[pos_] == '.') {
            ++pos_;
            if (!digit()) {
                Fail("неверная дробная часть числа");
            }
            while (digit()) {
                ++pos_;
            }
        }
        if (pos_ < n_ && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < n_ && (s_[pos_] == '+' || s_[pos_] == '-')) {
                ++pos_;
            }
            if (!digit()) {
                Fail("неверный порядок числа");
            }
            while (digit()) {
                ++pos_;
            }
        }
        return std::string_view(s_ + start, pos_ - start);
    }

    // Reads four hex digits, highest first, each shifting the earlier ones up by four bits: "00e9"
    // gives 0xE9. pos_ ends behind the last digit.
    unsigned Hex4() {
        if (n_ - pos_ < 4) {
            Fail("неполная последовательность \\u");
        }
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = HexDigit(s_[pos_]);
            if (digit < 0) {
                Fail("неверная последовательность \\u");
            }
            v = (v << 4) | static_cast<unsigned>(digit);
            ++pos_;
        }
        return v;
    }

    // The unescaped text: a view of the input when the string has no escapes, else of a
    // buffer the next string reuses.
    std::string_view StringValue() {
        ++pos_;  // opening quote
        std::string& out = unescaped_;
        bool escaped = false;
        // The start of the plain text not yet copied to `out`. Runs are copied whole, when an
        // escape or the closing quote ends them.
        size_t runStart = pos_;
        while (true) {
            // Fast path over plain ASCII.
            while (pos_ < n_) {
                const auto c = static_cast<unsigned char>(s_[pos_]);
                if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) {
                    break;
                }
                ++pos_;
            }
            if (pos_ >= n_) {
                Fail("незакрытая строка");
            }
            const auto c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') {
                ++pos_;
                // `out` is not touched without an escape and may still hold an earlier string's
                // text, so the result must come from the input.
                if (!escaped) {
                    return std::string_view(s_ + runStart, pos_ - 1 - runStart);
                }
                out.append(s_ + runStart, pos_ - 1 - runStart);
                return out;
            }
            if (c < 0x20) {
                Fail("управляющий символ в строке");
            }
            if (c >= 0x80) {
                char32_t cp;
                const size_t len = Utf8::Decode(std::string_view(s_, n_), pos_, cp);
                if (len == 0) {
                    Fail("неверная кодировка UTF-8");
                }
                // The checked character stays part of the current run and is copied with it, byte
                // for byte.
                pos_ += len;
                continue;
            }
            // Backslash escape.
            if (!escaped) {
                escaped = true;
                out.clear();
            }
            // Saves the run up to the backslash before the escape's own character is added. For
            // a\nb, "a" is copied here, the newline is pushed below, and "b" is appended at the
            // closing quote.
            out.append(s_ + runStart, pos_ - runStart);
            ++pos_;
            if (pos_ >= n_) {
                Fail("незаконченная последовательность \\");
            }
            const char e = s_[pos_++];
            switch (e) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    char32_t cp = Hex4();
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        // The second half takes six bytes, a backslash, "u" and four digits, and
                        // must follow at once.
                        if (n_ - pos_ < 6 || s_[pos_] != '\\' || s_[pos_ + 1] != 'u') {
                            Fail("непарная половина символа в последовательности \\u");
                        }
                        pos_ += 2;
                        const char32_t low = Hex4();
                        if (low < 0xDC00 || low > 0xDFFF) {
                            Fail("непарная половина символа в последовательности \\u");
                        }
                        // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) +
                        // 0x200 = 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        Fail("непарная половина символа в последовательности \\u");
                    }
                    Utf8::Append(out, cp);
                    break;
                }
                default:
                    // Steps back so that the error names the byte of the unknown escape letter.
                    --pos_;
                    Fail("неверная последовательность \\");
            }
            runStart = pos_;
        }
    }

    const char* s_;
    size_t n_;
    size_t pos_ = 0;
    int deepest_;
    int keepDepth_;
    size_t keepItems_;
    // A reference to the caller's Options, which must therefore outlive the parser.
    const std::function<bool(std::string_view)>& keepString_;
    bool text_ = true;  // whether a string in the slot now read is kept
    // One entry per non-empty container, in opening order; next_ is the first one not yet taken.
    std::vector<uint32_t> counts_;
    size_t next_ = 0;
    ShortStrings strings_;
    // Reused to spare an allocation per escaped string; a view of it holds until the next string
    // with an escape.
    std::string unescaped_;
};

}  // namespace

JsonValue JsonReader::Parse(std::string_view text) { return Parse(text, Options{}); }

JsonValue JsonReader::Parse(std::string_view text, const Options& options) {
    // The parser lasts for this one call, so strings are shared within a parse but not between
    // parses.
    return Parser(text, options).Run();
}

}  // namespace daduz
