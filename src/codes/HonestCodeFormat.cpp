// The store file's text, read straight into the compact model and written straight from
// it: a store at the device limit is hundreds of thousands of entries, far too many for a
// JSON tree. Only the small sections (pool, journal, files, reprints, exports) go through
// the JSON tree, after the same checks the strict reader makes.
#include "codes/HonestCodeStore.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "codes/HonestCodeRules.h"
#include "codes/HonestFiles.h"
#include "core/base/Errors.h"
#include "core/base/Utf8.h"
#include "core/document/DocumentFields.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

[[noreturn]] void Damaged(const std::string& path) { HonestCodeStore::Damaged(path); }

// A strict JSON scanner over the text: the reader's syntax, at most kMaxDepth levels,
// member names unique within each object.
class Cursor {
  public:
    // Only a view is kept, so the text must outlive the cursor and every slice that Span or Raw
    // returns.
    Cursor(std::string_view text, size_t pos) : s_(text), pos_(pos) {}

    size_t Pos() const { return pos_; }
    // Skips whitespace and throws at the end of the text, so after a Peek the character at pos_
    // can be read without another bounds check.
    char Peek() {
        Ws();
        if (pos_ >= s_.size()) {
            Fail("текст оборвался");
        }
        return s_[pos_];
    }
    void Expect(char c) {
        if (Peek() != c) {
            Fail(c == ':' ? "ожидалось «:»" : "неожиданный символ");
        }
        ++pos_;
    }
    bool Take(char c) {
        if (Peek() == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // After '{' or '[' was taken: whether another member follows.
    bool Next(char close, bool first) {
        // The closing bracket is accepted before a comma is asked for. In "[1,]" the second call
        // takes the comma and returns true, and the value reader then fails on "]", which is how
        // trailing commas are refused.
        if (Take(close)) {
            return false;
        }
        if (!first) {
            Expect(',');
        }
        return true;
    }
    void Ws() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t')) {
            ++pos_;
        }
    }
    // Without this call, text after a complete value would go unnoticed.
    void End() {
        Ws();
        if (pos_ != s_.size()) {
            Fail("лишние данные после значения");
        }
    }

    // A string; `out` receives its text.
    void String(std::string& out) {
        if (Peek() != '"') {
            Fail("ожидалась строка");
        }
        ++pos_;
        out.clear();
        // Plain characters are not copied one by one: run marks the start of a stretch not yet
        // copied, and the stretch is appended whole at an escape or at the closing quote.
        size_t run = pos_;
        while (true) {
            while (pos_ < s_.size()) {
                // As a signed char, a UTF-8 byte would be negative and look like a control
                // character, hence the cast.
                const auto c = static_cast<unsigned char>(s_[pos_]);
                if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) {
                    break;
                }
                ++pos_;
            }
            if (pos_ >= s_.size()) {
                Fail("незакрытая строка");
            }
            const auto c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') {
                out.append(s_.data() + run, pos_ - run);
                ++pos_;
                return;
            }
            if (c < 0x20) {
                Fail("управляющий символ в строке");
            }
            // A valid multi-byte character is only stepped over. It stays part of the current run
            // and is copied with it, so run must not be moved here.
            if (c >= 0x80) {
                char32_t cp;
                const size_t len = Utf8::Decode(s_, pos_, cp);
                if (len == 0) {
                    Fail("неверная кодировка UTF-8");
                }
                pos_ += len;
                continue;
            }
            // The stretch before the backslash has to be flushed first, or the decoded character
            // would land ahead of it.
            out.append(s_.data() + run, pos_ - run);
            ++pos_;
            if (pos_ >= s_.size()) {
                Fail("незакрытая строка");
            }
            const char e = s_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    char32_t cp = Hex4();
                    // A low surrogate may only follow a high one, so on its own it is an error.
                    if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        Fail("неверная последовательность \\u");
                    }
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (pos_ + 1 >= s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u') {
                            Fail("неверная последовательность \\u");
                        }
                        pos_ += 2;
                        const char32_t low = Hex4();
                        if (low < 0xDC00 || low > 0xDFFF) {
                            Fail("неверная последовательность \\u");
                        }
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    Utf8::Append(out, cp);
                    break;
                }
                default: Fail("неверная последовательность \\");
            }
            // The next stretch begins after the whole escape, so its raw characters are not copied
            // into the result.
            run = pos_;
        }
    }

    // Skips one value, checking it as the strict reader would; `depth` counts the
    // containers around it.
    void Skip(int depth) {
        const char c = Peek();
        if (c == '{' || c == '[') {
            // The limit is tested before going down a level, which also bounds the recursion of
            // this method.
            if (depth + 1 > HonestCodeStore::kMaxDepth) {
                Fail("слишком глубокая вложенность");
            }
            ++pos_;
            // The names belong to this object alone; the same name in a nested object is no
            // duplicate. The search is linear, which suits objects with few members.
            std::vector<std::string> names;
            std::string name;
            for (bool first = true; Next(c == '{' ? '}' : ']', first); first = false) {
                if (c == '{') {
                    String(name);
                    if (std::find(names.begin(), names.end(), name) != names.end()) {
                        throw Duplicate{};
                    }
                    names.push_back(name);
                    Expect(':');
                }
                Skip(depth + 1);
            }
            return;
        }
        if (c == '"') {
            std::string ignored;
            String(ignored);
            return;
        }
        if (Literal("true") || Literal("false") || Literal("null")) {
            return;
        }
        Number();
    }

    // The raw text of the next container, found by its brackets alone: the caller reads it
    // with every check afterwards.
    std::string_view Span() {
        const size_t start = pos_;
        if (Peek() != '[' && s_[pos_] != '{') {
            Skip(1);
            return s_.substr(start, pos_ - start);
        }
        // One counter serves both kinds of bracket, so a "[" closed by "}" passes here and is
        // caught when the slice is read.
        int depth = 0;
        while (pos_ < s_.size()) {
            const char c = s_[pos_++];
            // Strings are jumped over whole, because brackets inside them must not change the
            // depth.
            if (c == '"') {
                // The closing quote is the next one not preceded by an odd run of
                // backslashes.
                while (true) {
                    const void* q = std::memchr(s_.data() + pos_, '"', s_.size() - pos_);
                    if (q == nullptr) {
                        Fail("незакрытая строка");
                    }
                    const size_t at = static_cast<size_t>(static_cast<const char*>(q) - s_.data());
                    size_t slashes = 0;
                    // Counting stops at the point where the search began. One backslash before the
                    // quote means an escaped quote and the search goes on; two mean an escaped
                    // backslash, so the quote closes the string.
                    while (at - slashes > pos_ && s_[at - slashes - 1] == '\\') {
                        ++slashes;
                    }
                    pos_ = at + 1;
                    if (slashes % 2 == 0) {
                        break;
                    }
                }
            } else if (c == '[' || c == '{') {
                ++depth;
            } else if ((c == ']' || c == '}') && --depth == 0) {
                return s_.substr(start, pos_ - start);
            }
        }
        Fail("текст оборвался");
    }

    // The raw text of the next value, checked.
    std::string_view Raw(int depth) {
        Ws();
        // The start is taken after the whitespace, so the slice begins with the first character of
        // the value.
        const size_t start = pos_;
        Skip(depth);
        return s_.substr(start, pos_ - start);
    }

    // null, true or false; none for anything else (left unread).
    std::optional<bool> Bool() {
        // Called for its side effects: it skips whitespace, which Literal does not do, and reports
        // text that has ended.
        Peek();
        if (Literal("true")) {
            return true;
        }
        if (Literal("false")) {
            return false;
        }
        return std::nullopt;
    }
    bool Null() {
        Peek();
        return Literal("null");
    }

    // Thrown instead of a syntax error when an object repeats a member name. The cursor does not
    // know the file's path, so the Reader catches this and reports the store as damaged.
    struct Duplicate {};

    // The byte in the message counts from the start of the text given to this cursor. For products
    // or codes read from a slice that is the start of the slice, not of the file.
    [[noreturn]] void Fail(const char* what) const {
        throw JsonFormatError(std::string("ошибка JSON в байте ") + std::to_string(pos_) + ": " +
                                  what,
                              pos_);
    }

  private:
    // Compares a prefix only. In "trueX" the word is taken and the "X" is left for the next
    // Expect, Next or End to refuse.
    bool Literal(std::string_view word) {
        if (s_.substr(pos_, word.size()) == word) {
            pos_ += word.size();
            return true;
        }
        return false;
    }
    // Reads exactly four hex digits in either case, four bits each: "0041" gives 0x41, the letter
    // A. The length is checked up front, so the loop needs no test for the end of the text.
    char32_t Hex4() {
        if (pos_ + 4 > s_.size()) {
            Fail("неполная последовательность \\u");
        }
        char32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = s_[pos_++];
            v <<= 4;
            if (h >= '0' && h <= '9') {
                v |= static_cast<char32_t>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                v |= static_cast<char32_t>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                v |= static_cast<char32_t>(h - 'A' + 10);
            } else {
                Fail("неверная последовательность \\u");
            }
        }
        return v;
    }
    // Checks the syntax of a number without computing its value. Skip comes here for anything that
    // is not a container, string or literal, so stray characters end up here too.
    void Number() {
        const size_t start = pos_;
        if (pos_ < s_.size() && s_[pos_] == '-') {
            ++pos_;
        }
        const auto digits = [&] {
            const size_t from = pos_;
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
                ++pos_;
            }
            return pos_ - from;
        };
        const size_t intStart = pos_;
        if (digits() == 0) {
            // Goes back to the start so that the error points at the value itself, not past a lone
            // minus sign.
            pos_ = start;
            Fail("неожиданный символ");
        }
        // intStart lies after the sign, so "0" and "-0" pass while "01" and "-01" are refused.
        if (s_[intStart] == '0' && pos_ - intStart > 1) {
            Fail("ноль в начале числа");
        }
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            if (digits() == 0) {
                Fail("неверная дробная часть числа");
            }
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) {
                ++pos_;
            }
            if (digits() == 0) {
                Fail("неверный порядок числа");
            }
        }
    }

    std::string_view s_;
    size_t pos_;
};

// A section that goes through the JSON tree: checked by the cursor, then built.
JsonValue Tree(std::string_view raw, int depth) {
    JsonReader::Options options;
    // Levels already around the section are taken off the limit, so a section may nest no deeper
    // here than it could as part of the whole text.
    options.maxDepth = HonestCodeStore::kMaxDepth - depth;
    return JsonReader::Parse(raw, options);
}

// Tests a length in UTF-16 units without decoding more than it must. ASCII has one unit per byte.
// A unit never takes more than three UTF-8 bytes, so text longer than high * 4 bytes is surely too
// long: with a limit of 120, anything above 480 bytes is refused uncounted.
bool Utf16Between(std::string_view text, size_t low, size_t high) {
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const size_t n = ascii                       ? text.size()
                     : text.size() <= high * 4 ? Utf8::Utf16Length(text)
                                               : high + 1;
    return n >= low && n <= high;
}

// The fields of one entry object as the file has them.
struct RawEntry {
    std::string Code, State, Job, PrintedJob, Computer, ExportId, Owner, Pool, PoolJob, PrintedAt;
    // These flags tell an absent member from one that was present but empty or null, which the
    // strings alone cannot show.
    bool HasCode = false, HasState = false, HasPrintedAt = false, PrintedAtNull = true;
    bool Test = false, Remark = false, Conflict = false;
};

class Reader {
  public:
    // Both the text and the path are held by reference, so a Reader must not outlive the arguments
    // it was built from.
    Reader(std::string_view text, const std::string& path) : text_(text), path_(path) {}

    // Works in two stages: one pass splits the root object into named slices, then the sections
    // are built from them in an order set by what depends on what. Both flags must come in as
    // false, which Deserialize sees to; Run itself may only set needsRewrite.
    HonestCodeStore::DataPtr Run(bool& needsRewrite, bool& firstRetention) {
        auto data = std::make_shared<HonestCodeData>();
        Cursor c(text_, 0);
        if (c.Peek() != '{') {
            Tree(text_, 0);  // the reader's own error for text that is no JSON at all
            Damaged(path_);
        }
        c.Expect('{');
        // Slices of the text, not copies, kept for every member of the root, unknown ones
        // included, so that a repeated name is noticed.
        std::vector<std::pair<std::string, std::string_view>> members;
        std::string name;
        std::optional<double> versionSeen;
        bool productsRead = false;
        try {
            for (bool first = true; c.Next('}', first); first = false) {
                c.String(name);
                for (const auto& m : members) {
                    if (m.first == name) {
                        throw Cursor::Duplicate{};
                    }
                }
                c.Expect(':');
                if (name == "products" && versionSeen == 2.0) {
                    // The version came first, as this program writes it: the products are
                    // read in this one pass.
                    c.Ws();
                    const size_t start = c.Pos();
                    if (c.Peek() != '[') {
                        Damaged(path_);
                    }
                    ReadProductsFrom(c, *data, false);
                    // The section is recorded although it is already read: the duplicate check and
                    // the later test that products exist both look in this list.
                    members.emplace_back(name, text_.substr(start, c.Pos() - start));
                    productsRead = true;
                } else {
                    members.emplace_back(name, name == "products" ? c.Span() : c.Raw(1));
                }
                // The version is parsed as soon as it is met, because it decides how a products
                // member further on is read. When products come first, they are only cut out here
                // and read after the loop.
                if (name == "version") {
                    const JsonValue v = Tree(members.back().second, 1);
                    if (v.IsNumber()) {
                        versionSeen = v.ToDouble();
                    }
                }
            }
            c.End();
        } catch (const Cursor::Duplicate&) {
            Damaged(path_);
        }
        const auto find = [&](std::string_view key) -> std::optional<std::string_view> {
            for (const auto& m : members) {
                if (m.first == key) {
                    return m.second;
                }
            }
            return std::nullopt;
        };
        // Parses the slice anew at each call, so it is meant for the small sections; products are
        // taken with find instead.
        const auto tree = [&](std::string_view key) -> std::optional<JsonValue> {
            const auto raw = find(key);
            if (!raw) {
                return std::nullopt;
            }
            return Tree(*raw, 1);
        };
        const auto nonNull = [](const std::optional<JsonValue>& v) { return v && !v->IsNull(); };

        // Presence is what counts: any value other than null clears the flag. Serialize writes the
        // marker every time, so the flag is false for a file it produced.
        firstRetention = !nonNull(tree("printedRetention"));
        const auto version = tree("version");
        if (version && version->IsNumber() && version->ToDouble() == 1.0) {
            needsRewrite = true;
        } else if (!(version && version->IsNumber() && version->ToDouble() == 2.0)) {
            Damaged(path_);
        }
        // At this point needsRewrite is true for version 1 alone. Later steps may set it for other
        // reasons, so the version is remembered before they run.
        const bool v1 = needsRewrite;
        const auto products = find("products");
        const auto journal = tree("journal");
        // A journal is required even when it is empty, unlike the optional sections below.
        if (!products || products->empty() || (*products)[0] != '[' || !journal ||
            !journal->IsArray()) {
            Damaged(path_);
        }
        {
            // Export records come first: version-1 entries consult them.
            JsonValue root = JsonValue::MakeObject();
            // ReadExports looks for the member inside a root object, so the section is wrapped in
            // one. Without exports the object stays empty and ReadExports returns at once.
            if (auto exports = tree("exports")) {
                root.Set("exports", std::move(*exports));
            }
            HonestCodeStore::ReadExports(root, *data);
        }
        if (auto pool = tree("pool")) {
            if (!pool->IsObject()) {
                Damaged(path_);
            }
            data->Pool = std::move(*pool);
        }
        if (auto organisation = tree("organisation"); organisation && !organisation->IsNull()) {
            if (!organisation->IsString()) {
                Damaged(path_);
            }
            data->Organisation = organisation->AsString();
        }
        // A value that is not an array is passed over here, as it is for removedLegacyFiles,
        // whereas a pool or reprint of the wrong type makes the file damaged.
        if (auto files = tree("files"); files && files->IsArray()) {
            data->Files = HonestFiles::Decode(*files);
        }
        if (auto removed = tree("removedLegacyFiles"); removed && removed->IsArray()) {
            for (const JsonValue& id : removed->Items()) {
                if (id.IsString()) {
                    data->RemovedLegacyFiles.insert(id.AsString());
                }
            }
        }
        if (!productsRead) {
            ReadProducts(*products, *data, v1);
        }
        const std::string folder = std::filesystem::path(path_).parent_path().string();
        if (v1) {
            HonestCodeStore::ApplyLegacySources(*data, folder);
        }
        // Serialize writes the organisation even when it is empty, so once the requested rewrite
        // is done this step does not run again for the file.
        if (!nonNull(tree("organisation"))) {
            HonestCodeStore::TakeOverOrganisation(*data, folder);
            needsRewrite = true;
        }
        for (const JsonValue& line : journal->Items()) {
            if (!line.IsObject()) {
                Damaged(path_);
            }
            const auto at = DateTimeOffset::Parse(ValueRules::S(line, "at"));
            const std::string& text = ValueRules::S(line, "text");
            if (!at) {
                Damaged(path_);
            }
            data->Journal.push_back({*at, text});
        }
        // A pending print that cannot be parsed is not dropped quietly: fewer jobs than array
        // elements means damage.
        if (auto pending = tree("pendingPrints"); pending && pending->IsArray()) {
            data->PendingPrints = HonestCodeStore::ParseReprint(*pending);
            if (data->PendingPrints.size() != pending->Size()) {
                Damaged(path_);
            }
        }
        if (auto reprint = tree("reprint")) {
            if (!reprint->IsArray()) {
                Damaged(path_);
            }
            data->Reprint = HonestCodeStore::ParseReprint(*reprint);
            // Unreadable reprint jobs are tolerated as long as the file stays as it is. When a
            // rewrite is due they are refused, since only the parsed jobs would be written back
            // and the rest would be lost.
            if (needsRewrite && data->Reprint.size() != reprint->Size()) {
                Damaged(path_);
            }
        }
        // The call stands to the left of || so that it runs even when a rewrite is already due;
        // the other way round it would be short-circuited and the history left unaccounted.
        if (!nonNull(tree("marketHistoryAccounted"))) {
            // Without marketplace jobs nothing changes: the file is left as it is until its
            // next write records the marker.
            needsRewrite = HonestCodeStore::AccountMarketHistory(*data) || needsRewrite;
        }
        return data;
    }

  private:
    // The second route to the products, for a version 1 file or one where the version follows
    // them. The slice was cut out by brackets alone, so this is where its syntax gets checked, End
    // included.
    void ReadProducts(std::string_view raw, HonestCodeData& data, bool v1) {
        Cursor c(raw, 0);
        ReadProductsFrom(c, data, v1);
        c.End();
    }

    // Reads the product array from the cursor's position. Members may come in any order; the
    // checks on a complete product wait until its object is closed.
    void ReadProductsFrom(Cursor& c, HonestCodeData& data, bool v1) {
        c.Expect('[');
        std::string name;
        std::set<std::string, std::less<>> gtins;
        for (bool first = true; c.Next(']', first); first = false) {
            if (c.Peek() != '{') {
                Damaged(path_);
            }
            c.Expect('{');
            std::optional<std::string> gtin, productName;
            bool gtinBad = false, nameBad = false;
            std::optional<std::string_view> codes;
            std::vector<std::string> seen;
            HonestCodeProduct product;
            bool inline_ = false;
            try {
                for (bool f = true; c.Next('}', f); f = false) {
                    c.String(name);
                    if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
                        throw Cursor::Duplicate{};
                    }
                    seen.push_back(name);
                    c.Expect(':');
                    if (name == "gtin" || name == "name") {
                        auto& slot = name == "gtin" ? gtin : productName;
                        bool& bad = name == "gtin" ? gtinBad : nameBad;
                        if (c.Peek() == '"') {
                            slot.emplace();
                            // Null leaves the slot empty without setting the bad flag, so it is
                            // reported later as a missing string, while a number or an object is
                            // reported as an invalid one.
                            c.String(*slot);
                        } else if (!c.Null()) {
                            // Three containers surround this value: the root object, the products
                            // array and the product.
                            c.Skip(3);
                            bad = true;
                        }
                    } else if (name == "codes" && !v1 && gtin && DocumentFields::ValidGtin(*gtin)) {
                        // The GTIN came first, as this program writes it: the codes are read
                        // in this one pass.
                        if (c.Peek() != '{') {
                            throw InvalidDataError("Повреждён список кодов товара " + *gtin);
                        }
                        product.Gtin = *gtin;
                        // At most what is left of the text: room that is never written is
                        // never resident, while growing would hold the entries twice.
                        product.Reserve((text_.size() - c.Pos()) / 150, 0);
                        ReadCodesFrom(c, data, product, false);
                        // The codes are already in product. This value only satisfies the check
                        // below that the member was present and opened with a brace.
                        codes = std::string_view("{}");
                        inline_ = true;
                    } else if (name == "codes") {
                        // Span starts at the current position, and the check below expects the
                        // bracket as the slice's first character, so whitespace is skipped first.
                        c.Ws();
                        codes = c.Span();
                    } else {
                        c.Skip(3);
                    }
                }
            } catch (const Cursor::Duplicate&) {
                Damaged(path_);
            }
            if (!gtin) {
                throw PraloError(gtinBad ? "INVALID_STRING" : "MISSING_STRING", "gtin");
            }
            if (!productName) {
                throw PraloError(nameBad ? "INVALID_STRING" : "MISSING_STRING", "name");
            }
            // A GTIN may appear once in the whole store, and the name must have 1 to 120 UTF-16
            // units.
            if (!DocumentFields::ValidGtin(*gtin) || gtins.contains(*gtin) ||
                !Utf16Between(*productName, 1, 120)) {
                Damaged(path_);
            }
            gtins.insert(*gtin);
            product.Gtin = *gtin;
            product.Name = *productName;
            // Version 1 keeps the codes as an array of entries, version 2 as an object with the
            // entry keys as member names.
            if (!codes || codes->empty() || (*codes)[0] != (v1 ? '[' : '{')) {
                throw InvalidDataError("Повреждён список кодов товара " + *gtin);
            }
            if (!inline_) {
                // About 170 bytes an entry in the files this version writes.
                product.Reserve(codes->size() / 150, codes->size() / 150);
                ReadCodes(*codes, data, product, v1);
            }
            data.Products.push_back(std::move(product));
        }
    }

    void ReadCodes(std::string_view raw, HonestCodeData& data, HonestCodeProduct& product,
                   bool v1) {
        Cursor c(raw, 0);
        ReadCodesFrom(c, data, product, v1);
        c.End();
    }

    // Handles both layouts with one loop; only the brackets and the leading member name differ.
    // Version 1 passes no property to AddEntry, which is how that method recognises the version.
    void ReadCodesFrom(Cursor& c, HonestCodeData& data, HonestCodeProduct& product, bool v1) {
        const char close = v1 ? ']' : '}';
        c.Expect(v1 ? '[' : '{');
        std::string property;
        RawEntry e;
        for (bool first = true; c.Next(close, first); first = false) {
            if (!v1) {
                c.String(property);
                c.Expect(':');
            }
            if (c.Peek() != '{') {
                throw InvalidDataError("Повреждена запись кода товара " + product.Gtin);
            }
            ReadEntry(c, e, product.Gtin);
            AddEntry(data, product, e, v1 ? nullptr : &property);
        }
    }

    void ReadEntry(Cursor& c, RawEntry& e, const std::string& gtin) {
        // The caller reuses one RawEntry for all entries, so it is cleared here; otherwise an
        // absent member would keep the previous entry's value.
        e = RawEntry{};
        c.Expect('{');
        // One bit for each row of the fields table, set when that member is met, so a second
        // occurrence is found without comparing names.
        uint32_t seen = 0;
        std::vector<std::string> others;
        std::string name;
        const auto badRecord = [] { throw InvalidDataError("Повреждена запись реестра кодов"); };
        for (bool first = true; c.Next('}', first); first = false) {
            c.String(name);
            c.Expect(':');
            struct Field {
                std::string_view Name;
                std::string* Text;
                bool* Flag;
            };
            // The row order carries meaning: the first two rows are the required members, and
            // indexes 0 and 1 set HasCode and HasState. A new field belongs after them.
            const Field fields[] = {
                {"code", &e.Code, nullptr},         {"state", &e.State, nullptr},
                {"job", &e.Job, nullptr},           {"printedJob", &e.PrintedJob, nullptr},
                {"computer", &e.Computer, nullptr}, {"exportId", &e.ExportId, nullptr},
                {"owner", &e.Owner, nullptr},       {"pool", &e.Pool, nullptr},
                {"poolJob", &e.PoolJob, nullptr},   {"printedAt", &e.PrintedAt, nullptr},
                {"test", nullptr, &e.Test},         {"remark", nullptr, &e.Remark},
                {"conflict", nullptr, &e.Conflict},
            };
            size_t i = 0;
            while (i < std::size(fields) && fields[i].Name != name) {
                ++i;
            }
            if (i == std::size(fields)) {
                // Unknown members are checked and dropped, so a rewrite does not keep them. Their
                // names are remembered only to refuse repeats.
                if (std::find(others.begin(), others.end(), name) != others.end()) {
                    Damaged(path_);
                }
                others.push_back(name);
                try {
                    // The five containers around this value are the root, the products array, the
                    // product, its codes and the entry.
                    c.Skip(5);
                } catch (const Cursor::Duplicate&) {
                    Damaged(path_);
                }
                continue;
            }
            if (seen & (1u << i)) {
                Damaged(path_);
            }
            seen |= 1u << i;
            const Field& f = fields[i];
            if (f.Text != nullptr) {
                const bool required = i < 2;
                if (c.Peek() == '"') {
                    c.String(*f.Text);
                    if (i == 0) e.HasCode = true;
                    if (i == 1) e.HasState = true;
                    if (f.Text == &e.PrintedAt) e.PrintedAtNull = false;
                } else if (c.Null()) {
                    // Null counts as absent: an error for code and state, and an empty text for
                    // the other members.
                    if (required) {
                        throw PraloError("MISSING_STRING", std::string(name));
                    }
                } else if (required) {
                    throw PraloError("INVALID_STRING", std::string(name));
                } else {
                    badRecord();
                }
                // Set for null as well, since AddEntry asks whether the member was there at all,
                // while PrintedAtNull says whether it has a date to parse.
                if (f.Text == &e.PrintedAt) {
                    e.HasPrintedAt = true;
                }
            } else {
                const auto value = c.Bool();
                if (value) {
                    *f.Flag = *value;
                } else if (!c.Null()) {
                    badRecord();
                }
            }
        }
        if (!e.HasCode) {
            throw PraloError("MISSING_STRING", "code");
        }
        if (!e.HasState) {
            throw PraloError("MISSING_STRING", "state");
        }
        (void)gtin;
    }

    // Turns the raw fields into a compact entry and adds it to the product. The checks shared by
    // both versions come first, then version 2 is matched strictly against its property name,
    // while version 1 is converted and may be merged with an entry already read.
    void AddEntry(HonestCodeData& data, HonestCodeProduct& product, RawEntry& e,
                  const std::string* property) {
        const std::string& gtin = product.Gtin;
        const bool v1 = property == nullptr;
        HonestCodeEntry entry;
        if (e.Pool.empty()) {
            entry.Pool = HonestPoolMark::None;
        } else if (e.Pool == "taken") {
            entry.Pool = HonestPoolMark::Taken;
        } else if (e.Pool == "out") {
            entry.Pool = HonestPoolMark::Out;
        } else if (e.Pool == "returning") {
            entry.Pool = HonestPoolMark::Returning;
        } else {
            throw InvalidDataError("Повреждена запись реестра кодов");
        }
        // Test codes carry no pool mark. Serialize keeps the same rule by leaving pool and poolJob
        // out for them.
        if (e.Test && entry.Pool != HonestPoolMark::None) {
            throw InvalidDataError("Повреждена запись реестра кодов");
        }
        if (!e.PrintedAtNull) {
            const auto at = DateTimeOffset::Parse(e.PrintedAt);
            if (!at) {
                throw InvalidDataError("Повреждена запись реестра кодов");
            }
            entry.PrintedAt = *at;
        }
        // A printed entry may have lost its code text and kept just its key. Such an entry is
        // recognised by an empty code together with a printedAt member, even a null one, and a
        // property of 21 to 35 bytes.
        const bool expired = !v1 && property->size() >= 21 && property->size() <= 35 &&
                             e.State == "printed" && e.Code.empty() && e.HasPrintedAt;
        std::string key;
        if (expired) {
            key = *property;
        } else {
            key = HonestCodeStore::StoredKey(e.Code);
            // A version 1 code that only the lenient parse accepts is kept but marked as a
            // conflict. If that parse fails too, the key becomes empty and the length test below
            // refuses the entry.
            if (v1 && !HonestCodeRules::Parse(e.Code, false)) {
                const auto lenient = HonestCodeRules::Parse(e.Code, true);
                key = lenient ? lenient.Value->Key() : std::string();
                e.Conflict = true;
            }
            // The key must begin with the product's own GTIN and a slash, so a code filed under
            // another product is refused.
            if (!Utf16Between(e.Code, 21, 512) || key.size() < 16 ||
                key.compare(0, gtin.size() + 1, gtin + "/") != 0) {
                throw InvalidDataError("Повреждён код товара " + gtin);
            }
        }
        entry.Code = std::move(e.Code);
        entry.Key = std::move(key);
        // Intern gives a number for a text, and the code below takes 0 to mean empty, as in the
        // tests of entry.Job. Such numbers can only be resolved through the same data.Texts.
        entry.Job = data.Texts.Intern(e.Job);
        entry.PrintedJob = data.Texts.Intern(e.PrintedJob);
        entry.Computer = data.Texts.Intern(e.Computer);
        entry.ExportId = data.Texts.Intern(e.ExportId);
        entry.Owner = data.Texts.Intern(e.Owner);
        entry.PoolJob = data.Texts.Intern(e.PoolJob);
        entry.Test = e.Test;
        entry.Remark = e.Remark;
        entry.Conflict = e.Conflict;
        if (!v1) {
            // The stored name and the key derived from the code must agree, which catches an entry
            // whose code or name was altered alone.
            if (entry.Key != *property) {
                throw InvalidDataError("Повреждена запись реестра кодов");
            }
            if (e.State == "free") {
                // Version 2 has no word for a reserved code: it is written as "free" with a job,
                // so state "free" with job "J1" becomes Reserved, and without a job Free. A
                // printed entry with a job is refused.
                entry.State = entry.Job != 0 ? HonestCodeState::Reserved : HonestCodeState::Free;
            } else if (e.State == "printed" && entry.Job == 0) {
                entry.State = HonestCodeState::Printed;
            } else {
                throw InvalidDataError("Повреждена запись реестра кодов");
            }
            if (!product.Add(std::move(entry))) {
                Damaged(path_);  // one key twice in an object
            }
            return;
        }
        const bool reserved = e.State == "reserved";
        // In version 1 the word and the job must agree: "reserved" requires a job, and every other
        // state forbids one.
        if ((e.State != "free" && e.State != "printed" && e.State != "question" && !reserved) ||
            reserved != (entry.Job != 0)) {
            throw InvalidDataError("Повреждено состояние кода");
        }
        // A questionable code, or one reserved by a job with no export record, is taken as printed
        // so that it does not come back as free. This lookup is why the exports must be loaded
        // before version 1 products.
        if (e.State == "question" ||
            (reserved && data.FindExport(data.Text(entry.Job)) == nullptr)) {
            entry.State = HonestCodeState::Printed;
            entry.Job = 0;
        } else {
            entry.State = reserved ? HonestCodeState::Reserved
                          : e.State == "printed" ? HonestCodeState::Printed
                                                 : HonestCodeState::Free;
        }
        if (entry.Key.size() < 16) {
            throw InvalidDataError("Повреждён код товара " + gtin);
        }
        // The version 1 array can hold one key several times, so a repeat is merged into the first
        // entry instead of being refused.
        HonestCodeEntry* kept = product.Find(entry.Key);
        if (kept == nullptr) {
            product.Add(std::move(entry));
            return;
        }
        // Compared before the code may be replaced below; afterwards the difference would be gone.
        // Conflict and test marks, once set, stay set.
        kept->Conflict = kept->Conflict || entry.Conflict || kept->Code != entry.Code;
        kept->Test = kept->Test || entry.Test;
        // Printed wins over every other state. If a free entry is followed by a printed one with a
        // different code for the same key, the kept entry takes the printed code, loses its job
        // and is marked as a conflict.
        if (entry.State == HonestCodeState::Printed) {
            if (kept->State != HonestCodeState::Printed) {
                kept->Code = entry.Code;
            }
            kept->State = HonestCodeState::Printed;
            kept->Job = 0;
        }
    }

    std::string_view text_;
    const std::string& path_;
};

// The name is written unescaped, so it must be a plain literal without quotes or backslashes.
void Key(std::string& out, std::string_view name) {
    out += '"';
    out += name;
    out += "\":";
}

void Str(std::string& out, std::string_view name, std::string_view value) {
    Key(out, name);
    JsonWriter::String(value, out);
    // Each member ends with a comma, and whoever closes the object overwrites the last one with
    // the brace. This spares the optional members from tracking which of them comes first.
    out += ',';
}

}  // namespace

HonestCodeStore::DataPtr HonestCodeStore::Deserialize(std::string_view text,
                                                      const std::string& name, bool& needsRewrite,
                                                      bool& firstRetention) {
    // Run relies on both flags being false at the start, whatever the caller had in them.
    needsRewrite = false;
    firstRetention = false;
    return Reader(text, name).Run(needsRewrite, firstRetention);
}

std::string HonestCodeStore::Serialize(const Data& data) {
    std::string out = SerializeAfter(data, 0);
    return out;
}

// Writes the store's text after room zero bytes, which are left at the front for the caller to
// fill without moving the text. Changes to members here must be matched in Reader and RawEntry.
std::string HonestCodeStore::SerializeAfter(const Data& data, size_t room) {
    std::string out;
    size_t estimate = 256;
    for (const Product& p : data.Products) {
        for (const Entry& e : p.Entries()) {
            // Only an estimate, doubled to leave space for escapes: a code of 80 bytes with a key
            // of 32 counts as 2 * 112 + 256 = 480. Too low a figure costs a copy, not correctness.
            estimate += 2 * (e.Code.size() + e.Key.size()) + 256;
        }
    }
    // Generous on purpose: pages of the reserve that are never written are never resident,
    // while growing the buffer past it would copy the whole text once more.
    out.reserve(room + estimate + (1 << 20));
    out.append(room, '\0');
    // The version goes before the products, and the GTIN before the codes, because the reader
    // needs that order to take everything in one pass. Another order still loads, but by cutting
    // out the section and scanning it twice.
    out += "{\"version\":2,\"products\":[";
    bool firstProduct = true;
    for (const Product& p : data.Products) {
        if (!firstProduct) {
            out += ',';
        }
        firstProduct = false;
        out += '{';
        Str(out, "gtin", p.Gtin);
        Str(out, "name", p.Name);
        Key(out, "codes");
        out += '{';
        bool firstEntry = true;
        for (const Entry& e : p.Entries()) {
            // Removed entries remain in the list in memory and disappear from the file here.
            // Commas therefore follow a flag instead of the index.
            if (e.Removed) {
                continue;
            }
            if (!firstEntry) {
                out += ',';
            }
            firstEntry = false;
            JsonWriter::String(e.Key, out);
            out += ":{";
            Str(out, "code", e.Code);
            const bool printed = e.State == HonestCodeState::Printed;
            // Free and reserved codes share the word "free"; the job written further down tells
            // them apart when the file is read.
            Str(out, "state", printed ? "printed" : "free");
            if (printed) {
                Key(out, "printedAt");
                // The member is written even without a date, as null, because the reader needs it
                // to accept a printed entry that has no code text.
                if (e.PrintedAt) {
                    JsonWriter::String(e.PrintedAt->Text(), out);
                } else {
                    out += "null";
                }
                out += ',';
                Str(out, "printedJob", data.Text(e.PrintedJob));
                Str(out, "computer", data.Text(e.Computer));
            }
            if (!e.Test && e.Pool != HonestPoolMark::None) {
                Str(out, "pool",
                    e.Pool == HonestPoolMark::Taken ? "taken"
                    : e.Pool == HonestPoolMark::Out ? "out"
                                                    : "returning");
            }
            // Interned texts with number 0 are empty and are left out; the reader turns an absent
            // member back into 0.
            if (!e.Test && e.PoolJob != 0) {
                Str(out, "poolJob", data.Text(e.PoolJob));
            }
            if (e.Owner != 0) {
                Str(out, "owner", data.Text(e.Owner));
            }
            if (e.Remark) {
                out += "\"remark\":true,";
            }
            if (e.Test) {
                out += "\"test\":true,";
            }
            if (e.Conflict) {
                out += "\"conflict\":true,";
            }
            // A printed entry must have no job by now: the reader refuses "printed" together with
            // a job, so the whole store would fail to load.
            if (e.Job != 0) {
                Str(out, "job", data.Text(e.Job));
            }
            if (e.ExportId != 0) {
                Str(out, "exportId", data.Text(e.ExportId));
            }
            // Replaces the trailing comma. There is one even for the smallest entry, since code
            // and state are written unconditionally.
            out.back() = '}';
        }
        out += "}}";
    }
    out += "],\"journal\":[";
    // Only the newest kMaxJournal lines are written. With three lines over the limit, skip is 3
    // and the three oldest are left out; the journal in memory is not shortened.
    const size_t skip = data.Journal.size() > kMaxJournal ? data.Journal.size() - kMaxJournal : 0;
    for (size_t i = skip; i < data.Journal.size(); ++i) {
        if (i > skip) {
            out += ',';
        }
        out += '{';
        Str(out, "at", data.Journal[i].At.Text());
        Str(out, "text", data.Journal[i].Text);
        out.back() = '}';
    }
    out += "],";
    // Written even when empty, because an absent organisation makes the reader take it over from
    // the folder again and ask for a rewrite.
    Str(out, "organisation", data.Organisation);
    if (data.Pool) {
        Key(out, "pool");
        JsonWriter::Compact(*data.Pool, out);
        out += ',';
    }
    // This marker tells the reader that the market history is already accounted for; without it
    // the accounting would be repeated at the next load.
    out += "\"marketHistoryAccounted\":true,";
    if (!data.RemovedLegacyFiles.empty()) {
        JsonValue removed = JsonValue::MakeArray();
        for (const std::string& id : data.RemovedLegacyFiles) {
            removed.Push(JsonValue::String(id));
        }
        Key(out, "removedLegacyFiles");
        JsonWriter::Compact(removed, out);
        out += ',';
    }
    // This section and the lists below are left out when empty, which the reader takes the same
    // way as an empty array.
    if (!data.Files.empty()) {
        Key(out, "files");
        JsonWriter::Compact(HonestFiles::Encode(data.Files), out);
        out += ',';
    }
    if (!data.PendingPrints.empty()) {
        Key(out, "pendingPrints");
        JsonWriter::Compact(WriteReprint(data.PendingPrints), out);
        out += ',';
    }
    // With this marker in the file, Deserialize no longer reports the first retention.
    out += "\"printedRetention\":true,";
    if (!data.Reprint.empty()) {
        Key(out, "reprint");
        JsonWriter::Compact(WriteReprint(data.Reprint), out);
        out += ',';
    }
    if (!data.Exports.empty()) {
        Key(out, "exports");
        JsonWriter::Compact(WriteExports(data), out);
        out += ',';
    }
    // The last character is a comma whichever optional sections were written, because the
    // printedRetention member goes out every time and ends with one.
    out.back() = '}';
    return out;
}

}  // namespace daduz
