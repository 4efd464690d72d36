#include "core/json/JsonReader.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/HexDigit.h"
#include "core/base/Utf8.h"

namespace daduz {

namespace {

class Parser {
public:
    Parser(std::string_view text, const JsonReader::Options& options)
        : s_(text.data()),
          n_(text.size()),
          options_(options),
          memberScratch_(static_cast<size_t>(std::max(options.maxDepth, 1))),
          itemScratch_(static_cast<size_t>(std::max(options.maxDepth, 1))) {}

    JsonValue Run() {
        // A leading UTF-8 byte-order mark is tolerated (files saved by some editors).
        if (n_ >= 3 && static_cast<unsigned char>(s_[0]) == 0xEF &&
            static_cast<unsigned char>(s_[1]) == 0xBB && static_cast<unsigned char>(s_[2]) == 0xBF) {
            pos_ = 3;
        }
        SkipSpace();
        if (pos_ >= n_) {
            Fail("empty input");
        }
        JsonValue root = Value(0);
        SkipSpace();
        if (pos_ != n_) {
            Fail("trailing data after the JSON value");
        }
        return root;
    }

private:
    [[noreturn]] void Fail(const char* what) {
        throw JsonFormatError(std::string("invalid JSON at byte ") + std::to_string(pos_) + ": " +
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

    bool Literal(const char* word, size_t len) {
        if (n_ - pos_ >= len && std::memcmp(s_ + pos_, word, len) == 0) {
            pos_ += len;
            return true;
        }
        return false;
    }

    JsonValue Value(int depth) {
        if (pos_ >= n_) {
            Fail("unexpected end of input");
        }
        switch (s_[pos_]) {
            case '{': return ObjectValue(depth + 1);
            case '[': return ArrayValue(depth + 1);
            case '"': return JsonValue::String(StringValue());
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
                    return NumberValue();
                }
                break;
        }
        Fail("unexpected character");
    }

    void EnterContainer(int depth) {
        if (depth > options_.maxDepth) {
            Fail("nesting deeper than allowed");
        }
    }

    JsonValue ObjectValue(int depth) {
        EnterContainer(depth);
        ++pos_;  // {
        SkipSpace();
        if (pos_ < n_ && s_[pos_] == '}') {
            ++pos_;
            return JsonValue::MakeObject();
        }
        auto& members = memberScratch_[static_cast<size_t>(depth) - 1];
        members.clear();
        while (true) {
            SkipSpace();
            if (pos_ >= n_ || s_[pos_] != '"') {
                Fail("expected a member name");
            }
            auto name = std::make_shared<const std::string>(StringValue());
            SkipSpace();
            if (pos_ >= n_ || s_[pos_] != ':') {
                Fail("expected ':'");
            }
            ++pos_;
            SkipSpace();
            members.emplace_back(std::move(name), Value(depth));
            SkipSpace();
            if (pos_ >= n_) {
                Fail("unterminated object");
            }
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == '}') {
                ++pos_;
                JsonValue::Object done(std::make_move_iterator(members.begin()),
                                       std::make_move_iterator(members.end()));
                members.clear();
                return JsonValue::MakeObject(std::move(done));
            }
            Fail("expected ',' or '}'");
        }
    }

    JsonValue ArrayValue(int depth) {
        EnterContainer(depth);
        ++pos_;  // [
        SkipSpace();
        if (pos_ < n_ && s_[pos_] == ']') {
            ++pos_;
            return JsonValue::MakeArray();
        }
        auto& items = itemScratch_[static_cast<size_t>(depth) - 1];
        items.clear();
        while (true) {
            SkipSpace();
            items.push_back(Value(depth));
            SkipSpace();
            if (pos_ >= n_) {
                Fail("unterminated array");
            }
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == ']') {
                ++pos_;
                JsonValue::Array done(std::make_move_iterator(items.begin()),
                                      std::make_move_iterator(items.end()));
                items.clear();
                return JsonValue::MakeArray(std::move(done));
            }
            Fail("expected ',' or ']'");
        }
    }

    JsonValue NumberValue() {
        const size_t start = pos_;
        auto digit = [&] { return pos_ < n_ && s_[pos_] >= '0' && s_[pos_] <= '9'; };
        if (s_[pos_] == '-') {
            ++pos_;
        }
        if (!digit()) {
            Fail("invalid number");
        }
        if (s_[pos_] == '0') {
            ++pos_;
            if (digit()) {
                Fail("leading zero in number");
            }
        } else {
            while (digit()) {
                ++pos_;
            }
        }
        if (pos_ < n_ && s_[pos_] == '.') {
            ++pos_;
            if (!digit()) {
                Fail("invalid fraction");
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
                Fail("invalid exponent");
            }
            while (digit()) {
                ++pos_;
            }
        }
        return JsonValue::NumberText(std::string_view(s_ + start, pos_ - start));
    }

    unsigned Hex4() {
        if (n_ - pos_ < 4) {
            Fail("short \\u escape");
        }
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = HexDigit(s_[pos_]);
            if (digit < 0) {
                Fail("invalid \\u escape");
            }
            v = (v << 4) | static_cast<unsigned>(digit);
            ++pos_;
        }
        return v;
    }

    std::string StringValue() {
        ++pos_;  // opening quote
        std::string out;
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
                Fail("unterminated string");
            }
            const auto c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') {
                out.append(s_ + runStart, pos_ - runStart);
                ++pos_;
                return out;
            }
            if (c < 0x20) {
                Fail("control character in string");
            }
            if (c >= 0x80) {
                char32_t cp;
                const size_t len = Utf8::Decode(std::string_view(s_, n_), pos_, cp);
                if (len == 0) {
                    Fail("invalid UTF-8");
                }
                pos_ += len;
                continue;
            }
            // Backslash escape.
            out.append(s_ + runStart, pos_ - runStart);
            ++pos_;
            if (pos_ >= n_) {
                Fail("unterminated escape");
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
                        if (n_ - pos_ < 6 || s_[pos_] != '\\' || s_[pos_ + 1] != 'u') {
                            Fail("unpaired surrogate escape");
                        }
                        pos_ += 2;
                        const char32_t low = Hex4();
                        if (low < 0xDC00 || low > 0xDFFF) {
                            Fail("unpaired surrogate escape");
                        }
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        Fail("unpaired surrogate escape");
                    }
                    Utf8::Append(out, cp);
                    break;
                }
                default:
                    --pos_;
                    Fail("invalid escape");
            }
            runStart = pos_;
        }
    }

    const char* s_;
    size_t n_;
    size_t pos_ = 0;
    JsonReader::Options options_;
    // Reused per nesting level, so a container is allocated once at its final size.
    std::vector<JsonValue::Object> memberScratch_;
    std::vector<JsonValue::Array> itemScratch_;
};

}  // namespace

JsonValue JsonReader::Parse(std::string_view text) { return Parse(text, Options{}); }

JsonValue JsonReader::Parse(std::string_view text, const Options& options) {
    return Parser(text, options).Run();
}

}  // namespace daduz
