/*
 * Splices parts into one PDF. Add finds a part's objects through its cross-reference table, checks
 * its catalog and page tree, assigns new object numbers and prepares the renumbered text in memory
 * before copying the objects out; Finish then writes the shared objects and the table. Both work
 * on offsets_, whose size is the next free object number and whose entries become the table's
 * rows. Finish adds to it too, so it runs once, after the last Add. Write errors do not show here:
 * the stream records them and the caller asks it through ThrowIfFailed.
 */
#include "render/pdf/PdfJoin.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>

#include "core/base/Errors.h"
#include "render/pdf/PdfCappedStream.h"

namespace daduz {

namespace {

// Being noreturn, it can end a function that returns a value, as in After.
[[noreturn]] void Fail() {
    throw PraloError("PDF_CONTROLLED_STRUCTURE", "");
}

bool IsSpace(char c) {
    return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool IsDelimiter(char c) {
    // strchr also matches the terminating zero of its string, so '\0' has to be ruled out first;
    // IsSpace covers it.
    return c != '\0' && std::strchr("()<>[]{}/%", c) != nullptr;
}

bool IsDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<int64_t> Integer(std::string_view text) {
    int64_t value = 0;
    // Eighteen digits always fit in int64_t, so the conversion below cannot overflow and its
    // result needs no check. A sign, a decimal point or an empty text gives no value.
    if (!IsDigits(text) || text.size() > 18) {
        return std::nullopt;
    }
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string Text(int64_t value) {
    std::array<char, 24> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

// The white-space separated words of a dictionary's text, "<<", ">>", "[" and "]" apart.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        if (IsSpace(text[i])) {
            ++i;
            continue;
        }
        if (text.compare(i, 2, "<<") == 0 || text.compare(i, 2, ">>") == 0) {
            words.push_back(text.substr(i, 2));
            i += 2;
            continue;
        }
        if (text[i] == '[' || text[i] == ']') {
            words.push_back(text.substr(i, 1));
            ++i;
            continue;
        }
        // The first character is taken whatever it is, so a name keeps its slash and the loop
        // always advances: "/Root 17 0 R" gives "/Root", "17", "0" and "R".
        size_t end = i + 1;
        while (end < text.size() && !IsSpace(text[end]) && !IsDelimiter(text[end])) {
            ++end;
        }
        words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

// Copies an object's text after "obj" with every reference "n 0 R" given the number `map`
// holds for n; a reference to an object the map drops fails. Stops before a "stream"
// keyword outside strings and returns its place, or npos at the end of the text.
size_t Renumber(std::string_view text, const std::vector<int64_t>& map, std::string& out) {
    struct Number {
        size_t at = 0;  // in `out`
        size_t length = 0;
        int64_t value = 0;
    };
    std::optional<Number> before, last;  // the two words before this one, when numbers
    // Called after a token that is not a number, so that just two integers directly before an "R"
    // count as a reference.
    const auto other = [&] { before.reset(), last.reset(); };
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (IsSpace(c)) {
            out += c;
            ++i;
            continue;
        }
        size_t end = i + 1;
        // A comment is copied unchanged and, like white space, leaves the remembered numbers
        // alone.
        if (c == '%') {
            while (end < text.size() && text[end] != '\n' && text[end] != '\r') {
                ++end;
            }
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        // Strings are copied whole, so "(12 0 R)" or the word "stream" inside one is not taken for
        // syntax. Balanced inner parentheses are counted, and a backslash skips the byte after it,
        // so "\)" closes nothing.
        if (c == '(') {
            int depth = 1;
            while (end < text.size() && depth > 0) {
                if (text[end] == '\\') {
                    ++end;
                } else if (text[end] == '(') {
                    ++depth;
                } else if (text[end] == ')') {
                    --depth;
                }
                ++end;
            }
            if (depth > 0) {
                Fail();
            }
            end = std::min(end, text.size());
        } else if (c == '<' && end < text.size() && text[end] != '<') {
            while (end < text.size() && text[end] != '>') {
                ++end;
            }
            if (end == text.size()) {
                Fail();
            }
            ++end;
        } else if ((c == '<' || c == '>') && end < text.size() && text[end] == c) {
            // Both characters are taken together; otherwise the second "<" of "<</Type" would be
            // read as the start of a hexadecimal string.
            ++end;
        } else if (c == '/') {
            // The name is read with its slash, so "/stream" does not stop the copy and "/12" is
            // not a number.
            while (end < text.size() && !IsSpace(text[end]) && !IsDelimiter(text[end])) {
                ++end;
            }
        } else if (!IsDelimiter(c)) {
            while (end < text.size() && !IsSpace(text[end]) && !IsDelimiter(text[end])) {
                ++end;
            }
            const std::string_view word = text.substr(i, end - i);
            if (word == "stream") {
                // The place counts from the start of `text`, not of `out`, which by now holds
                // everything before the keyword.
                return i;
            }
            if (word == "R" && before && last && last->value == 0) {
                const int64_t number = before->value;
                // The map holds -1 for the catalog, the information and numbers without an object,
                // so a reference to one of these ends here. A page's reference to its tree becomes
                // "1 0 R".
                if (number <= 0 || number >= int64_t(map.size()) || map[size_t(number)] < 0) {
                    Fail();
                }
                // With 40 in the map for 12, "12 0 R" has put "12 0 " into `out`; the 12 is
                // replaced by 40 and the "R" added after it. The new number may differ in length,
                // so the remembered places are dropped afterwards.
                out.replace(before->at, before->length, Text(map[size_t(number)]));
                out += word;
                other();
                i = end;
                continue;
            }
            if (const std::optional<int64_t> value = Integer(word)) {
                // The pair slides along: in "[ 5 12 0 R ]" the 5 has dropped out by the time "R"
                // is met, leaving 12 and 0.
                before = last;
                last = Number{out.size(), word.size(), *value};
                out.append(word);
                i = end;
                continue;
            }
        }
        out.append(text.substr(i, end - i));
        other();
        i = end;
    }
    return std::string_view::npos;
}

struct Entry {
    int64_t Offset = 0;
    int64_t Number = 0;
};

// The text between "n 0 obj" and "endobj" of an object without a stream, trimmed.
std::string_view Body(std::string_view object) {
    const size_t open = object.find("obj");
    const size_t close = object.rfind("endobj");
    if (open == std::string_view::npos || close == std::string_view::npos || close < open + 3) {
        Fail();
    }
    // The result is a view into the part, so whatever must outlast Add has to be copied from it.
    std::string_view body = object.substr(open + 3, close - open - 3);
    while (!body.empty() && IsSpace(body.front())) body.remove_prefix(1);
    while (!body.empty() && IsSpace(body.back())) body.remove_suffix(1);
    return body;
}

// The number after `key` in a trailer: "/Size 18", or "/Root 17 0 R" when `reference`.
int64_t After(std::string_view dictionary, std::string_view key, bool reference) {
    const std::vector<std::string_view> words = Words(dictionary);
    for (size_t k = 0; k + 1 < words.size(); ++k) {
        if (words[k] != key) continue;
        const std::optional<int64_t> value = Integer(words[k + 1]);
        if (!value) Fail();
        if (reference && (k + 3 >= words.size() || words[k + 2] != "0" || words[k + 3] != "R")) Fail();
        return *value;
    }
    Fail();
}

}  // namespace

void PdfJoin::Put(std::string_view bytes) {
    out_.Write({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

int32_t PdfJoin::Add(std::string_view part) {
    // "%PDF-1.5" and the line of high bytes that marks the file binary.
    const size_t first = part.find('\n');
    const size_t second = first == std::string_view::npos ? first : part.find('\n', first + 1);
    if (second == std::string_view::npos || part.compare(0, 5, "%PDF-") != 0) {
        Fail();
    }
    const std::string_view header = part.substr(0, second + 1);
    // The version lines must be equal, so a "%PDF-1.5" part and a "%PDF-1.7" part cannot be
    // joined; the binary line after them may differ.
    if (!header_.empty() && header_.compare(0, header_.find('\n'), part.substr(0, first)) != 0) {
        Fail();
    }

    // Searching from the end finds the final trailer, even if the same word occurs in earlier
    // data.
    const size_t startxref = part.rfind("startxref");
    if (startxref == std::string_view::npos) {
        Fail();
    }
    const std::vector<std::string_view> tail = Words(part.substr(startxref + 9));
    const std::optional<int64_t> xrefAt = tail.empty() ? std::nullopt : Integer(tail.front());
    if (!xrefAt || *xrefAt <= int64_t(second) || *xrefAt >= int64_t(startxref)) {
        Fail();
    }
    const size_t xref = size_t(*xrefAt);

    // The table: "xref", subsections "first count", entries "oooooooooo ggggg n".
    std::vector<Entry> entries;
    size_t at = xref;
    // Each call returns the line at `at`, without trailing white space, and moves past it. A line
    // ending beyond "startxref" fails, which also ends the loop below when "trailer" is missing.
    const auto line = [&]() {
        const size_t end = part.find('\n', at);
        if (end == std::string_view::npos || end > startxref) Fail();
        std::string_view text = part.substr(at, end - at);
        at = end + 1;
        while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
        return text;
    };
    if (line() != "xref") {
        Fail();
    }
    std::string_view row = line();
    while (row != "trailer") {
        const std::vector<std::string_view> section = Words(row);
        const std::optional<int64_t> from = section.size() == 2 ? Integer(section[0]) : std::nullopt;
        const std::optional<int64_t> count = section.size() == 2 ? Integer(section[1]) : std::nullopt;
        if (!from || !count || *count > 10'000'000) Fail();
        for (int64_t k = 0; k < *count; ++k) {
            const std::string_view entry = line();
            // A row such as "0000000017 00000 n " and its line feed take 20 bytes; trimmed, it is
            // 18 long with the kind at index 17.
            if (entry.size() != 18 || entry[10] != ' ' || entry[16] != ' ' ||
                !IsDigits(entry.substr(0, 10)) || !IsDigits(entry.substr(11, 5))) {
                Fail();
            }
            if (entry[17] == 'f') continue;
            // Other generations are refused because Renumber rewrites references of generation 0
            // alone.
            if (entry[17] != 'n' || entry.substr(11, 5) != "00000") Fail();
            entries.push_back({*Integer(entry.substr(0, 10)), *from + k});
        }
        row = line();
    }
    const std::string_view trailer = part.substr(at, startxref - at);
    const int64_t size = After(trailer, "/Size", false);
    const int64_t root = After(trailer, "/Root", true);
    const int64_t info = After(trailer, "/Info", true);
    if (size < 1 || size > 10'000'000) Fail();

    // The table gives no lengths, so an object is taken to run up to the next offset, and the last
    // one up to the table. With offsets 15 and 80 and the table at 200, the objects are bytes 15
    // to 79 and 80 to 199.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.Offset < b.Offset; });
    std::vector<std::string_view> objects(static_cast<size_t>(size));
    for (size_t k = 0; k < entries.size(); ++k) {
        const Entry& e = entries[k];
        const int64_t end = k + 1 < entries.size() ? entries[k + 1].Offset : int64_t(xref);
        // Two rows with the same offset leave an empty range and fail here, as does a number
        // listed twice, whose slot is already filled.
        if (e.Number <= 0 || e.Number >= size || e.Offset <= int64_t(second) || end <= e.Offset ||
            !objects[size_t(e.Number)].empty()) {
            Fail();
        }
        const std::string_view object = part.substr(size_t(e.Offset), size_t(end - e.Offset));
        // The bytes at the offset must open the object the row names: "7 0 obj<<" is accepted for
        // object 7, "7 0 object" is not.
        const std::string opening = Text(e.Number) + " 0 obj";
        if (object.compare(0, opening.size(), opening) != 0 ||
            (object.size() > opening.size() && !IsSpace(object[opening.size()]) &&
             !IsDelimiter(object[opening.size()]))) {
            Fail();
        }
        objects[size_t(e.Number)] = object;
    }
    const auto object = [&](int64_t number) {
        if (number <= 0 || number >= size || objects[size_t(number)].empty()) Fail();
        return objects[size_t(number)];
    };

    // The catalog holds the page tree alone; the tree holds the pages.
    const std::vector<std::string_view> catalog = Words(Body(object(root)));
    // Exactly the eight words of "<< /Type /Catalog /Pages 3 0 R >>". A further key fails, since
    // the catalog Finish writes would lose it.
    if (catalog.size() != 8 || catalog[0] != "<<" || catalog[1] != "/Type" ||
        catalog[2] != "/Catalog" || catalog[3] != "/Pages" || catalog[5] != "0" ||
        catalog[6] != "R" || catalog[7] != ">>" || !Integer(catalog[4])) {
        Fail();
    }
    const int64_t tree = *Integer(catalog[4]);
    const std::vector<std::string_view> pages = Words(Body(object(tree)));
    std::vector<int64_t> kids;
    {
        size_t k = 0;
        const auto expect = [&](std::string_view word) {
            if (k >= pages.size() || pages[k] != word) Fail();
            ++k;
        };
        expect("<<");
        expect("/Type");
        expect("/Pages");
        expect("/Kids");
        expect("[");
        while (k < pages.size() && pages[k] != "]") {
            const std::optional<int64_t> kid = Integer(pages[k]);
            if (!kid || k + 2 >= pages.size() || pages[k + 1] != "0" || pages[k + 2] != "R") Fail();
            kids.push_back(*kid);
            k += 3;
        }
        expect("]");
        expect("/Count");
        // A kid that is itself a tree of several pages makes /Count larger than the number of kids
        // and fails here; a missing number compares unequal too.
        if (k >= pages.size() || Integer(pages[k]) != int64_t(kids.size())) Fail();
        ++k;
        expect(">>");
        if (k != pages.size() || kids.empty()) Fail();
    }
    // The three objects are treated differently below, so one number cannot serve two of these
    // roles.
    if (root == tree || root == info || tree == info) Fail();

    // Numbers past those written; the part's tree becomes the joined tree (1).
    std::vector<int64_t> map(size_t(size), -1);
    // Take a part of /Size 8 with tree 1, information 6 and catalog 7. Added first, its objects 2
    // to 5 keep their numbers, as offsets_ starts with two slots; a second such part gets 6 to 9.
    int64_t next = int64_t(offsets_.size());
    for (int64_t n = 1; n < size; ++n) {
        if (objects[size_t(n)].empty() || n == root || n == info) continue;
        map[size_t(n)] = n == tree ? 1 : next++;
    }
    for (const int64_t kid : kids) {
        // New numbers start at 2, so this refuses a kid that has no object, was dropped or is the
        // tree itself.
        if (kid <= 0 || kid >= size || map[size_t(kid)] <= 1) Fail();
    }

    // Everything is read and renumbered before the first byte of the part goes out.
    struct Piece {
        int64_t Number = 0;  // the object that starts here, or 0 for a continuation
        std::string Text;
        // A view into `part`, so stream data is not held a second time while the pieces wait.
        std::string_view Bytes;
    };
    std::vector<Piece> pieces;
    for (const Entry& e : entries) {
        const int64_t number = map[size_t(e.Number)];
        if (number <= 1) continue;
        const std::string_view whole = objects[size_t(e.Number)];
        const size_t opening = Text(e.Number).size() + 6;  // "n 0 obj"
        Piece head{number, Text(number) + " 0 obj", {}};
        const size_t stream = Renumber(whole.substr(opening), map, head.Text);
        // Without a stream, Renumber has already copied the text to its end, "endobj" included;
        // what remains is to check that the object does end with it.
        if (stream == std::string_view::npos) {
            std::string_view trimmed = whole;
            while (!trimmed.empty() && IsSpace(trimmed.back())) trimmed.remove_suffix(1);
            if (trimmed.size() < 6 || trimmed.substr(trimmed.size() - 6) != "endobj") Fail();
            pieces.push_back(std::move(head));
            continue;
        }
        // The data runs from the end of the keyword's line to the last "endstream".
        size_t data = opening + stream + 6;
        // The keyword must be followed by a line feed, alone or after a carriage return. A lone
        // carriage return fails, as it could not be told from the first byte of data.
        if (whole.compare(data, 2, "\r\n") == 0) {
            data += 2;
        } else if (data < whole.size() && whole[data] == '\n') {
            data += 1;
        } else {
            Fail();
        }
        // The last occurrence is taken because compressed data may contain the same word by
        // chance.
        const size_t ending = whole.rfind("endstream");
        if (ending == std::string_view::npos || ending < data || whole.find("endobj", ending) == std::string_view::npos) {
            Fail();
        }
        head.Text.append(whole.substr(opening + stream, data - opening - stream));
        pieces.push_back(std::move(head));
        // Data, "endstream" and "endobj" go out unchanged, so the stream's /Length still holds.
        pieces.push_back({0, {}, whole.substr(data)});
    }

    // The first part supplies the header and the information for the whole file. Both are copied
    // because `part` need not outlive this call, and a filled header_ is also how Finish knows
    // that a part was added.
    if (header_.empty()) {
        header_ = std::string(header);
        info_ = std::string(Body(object(info)));
        // Offsets are read from the stream's position, so the stream must be empty before the
        // first part for the header to stand at byte 0.
        Put(header_);
    }
    offsets_.resize(size_t(next), 0);
    for (const Piece& piece : pieces) {
        if (piece.Number != 0) {
            // Read before the write, since the table needs the place of the object's first byte. A
            // continuation records none: it belongs to the object before it.
            offsets_[size_t(piece.Number)] = out_.Position();
            Put(piece.Text);
        } else {
            Put(piece.Bytes);
        }
    }
    for (const int64_t kid : kids) kids_.push_back(map[size_t(kid)]);
    return static_cast<int32_t>(kids.size());
}

void PdfJoin::Finish() {
    if (header_.empty()) {
        Fail();
    }
    std::string text = "1 0 obj\n<< /Type /Pages\n   /Kids [ ";
    for (const int64_t kid : kids_) {
        text += Text(kid);
        text += " 0 R ";
    }
    text += "]\n   /Count " + Text(int64_t(kids_.size())) + "\n>>\nendobj\n";
    // Slot 1 was reserved from the start so that pages could name their tree before it was
    // written.
    offsets_[1] = out_.Position();
    Put(text);

    // The size before each push is the new object's number: with ten slots filled, the information
    // becomes object 10, the catalog 11, and /Size is 12.
    const int64_t info = int64_t(offsets_.size());
    offsets_.push_back(out_.Position());
    Put(Text(info) + " 0 obj\n" + info_ + "\nendobj\n");
    const int64_t catalog = int64_t(offsets_.size());
    offsets_.push_back(out_.Position());
    Put(Text(catalog) + " 0 obj\n<< /Type /Catalog\n   /Pages 1 0 R\n>>\nendobj\n");

    const int64_t table = out_.Position();
    // Row 0 is the head of the free list, which a classic table begins with; the loop therefore
    // starts at object 1.
    text = "xref\n0 " + Text(int64_t(offsets_.size())) + "\n0000000000 65535 f \n";
    for (size_t n = 1; n < offsets_.size(); ++n) {
        const std::string digits = Text(offsets_[n]);
        // Offsets are padded to ten digits to keep rows at 20 bytes: 1234 becomes "0000001234
        // 00000 n ". The stream's cap holds offsets to eight digits, so none is too long.
        text.append(digits.size() < 10 ? 10 - digits.size() : 0, '0');
        text += digits;
        text += " 00000 n \n";
        // Long tables go out in pieces of about 64 KiB, which limits the text held in memory.
        if (text.size() > 65'536) {
            Put(text);
            text.clear();
        }
    }
    text += "trailer\n<< /Size " + Text(int64_t(offsets_.size())) + "\n   /Root " + Text(catalog) +
            " 0 R\n   /Info " + Text(info) + " 0 R\n>>\nstartxref\n" + Text(table) + "\n%%EOF\n";
    // The end of the file may still be in the stream's buffer, so the caller flushes the stream
    // after this.
    Put(text);
}

}  // namespace daduz
