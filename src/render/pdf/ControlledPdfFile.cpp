/*
 * Changes the page sizes of a finished PDF by appending an incremental update: the existing bytes
 * stay as they are, and new page objects, a cross-reference section and a trailer follow them.
 * Append finds the last trailer in the file's tail, reads the table it points to through Reader
 * and Line, then walks the objects in file order and pairs the n-th page found with the n-th size.
 * Only one narrow layout is matched, by hand, and anything else ends in an error code. Reads and
 * writes carry explicit offsets, so the descriptor's own position plays no part.
 */
#include "render/pdf/ControlledPdfFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/base/TextScan.h"
#include "render/pdf/PdfCancelled.h"

namespace daduz {
namespace {

// Raised when the trailer, table, object headers or page count do not fit; kPageStructure is kept
// for a page object whose box or contents cannot be read.
const char* const kStructure = "PDF_CONTROLLED_STRUCTURE";
const char* const kPageStructure = "PDF_CONTROLLED_PAGE_STRUCTURE";

[[noreturn]] void Fail(const char* code) {
    throw PraloError(code, "");
}

// Takes the cause from errno, so call it directly after the failing system call, before anything
// else can overwrite the value.
[[noreturn]] void IoFailure(const char* message) {
    throw IoError(message,
                  std::make_exception_ptr(std::system_error(errno, std::generic_category())));
}

// The file's text is read as Latin-1: its white space and digits are TextScan's bytes.

// Letters, digits and the underscore of Latin-1: what ends a word.
bool IsWordChar(char c) {
    auto b = static_cast<unsigned char>(c);
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_') {
        return true;
    }
    // The letters of Latin-1 above ASCII: 0xAA, 0xB5 and 0xBA stand alone, and from 0xC0 upwards
    // every byte is a letter except the multiplication and division signs at 0xD7 and 0xF7.
    return b == 0xAA || b == 0xB5 || b == 0xBA || (b >= 0xC0 && b != 0xD7 && b != 0xF7);
}

// A run of digits as a non-negative number; none when it does not fit in 64 bits.
std::optional<int64_t> Integer(std::string_view digits) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The parse must use up the whole view, so "12x" gives none rather than 12. from_chars would
    // accept a leading minus; callers pass runs of digits only.
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        return std::nullopt;
    }
    return value;
}

std::string Text(int64_t value) {
    std::array<char, 24> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

// Pads to the fixed width of a cross-reference entry: 1234 becomes "0000001234".
std::string TenDigits(int64_t value) {
    std::string digits = Text(value);
    return std::string(digits.size() < 10 ? 10 - digits.size() : 0, '0') + digits;
}

// A startXref of -1 marks a trailer that was found but whose offset cannot be used; Append's range
// check then refuses it.
struct Trailer {
    std::string dictionary;  // from "<<" to ">>" inclusive
    int64_t startXref = 0;
};

// `end` is exclusive: the word must occupy the bytes just before it. The length test comes first
// so that the subtraction cannot wrap.
bool EndsWithAt(std::string_view text, size_t end, std::string_view word) {
    return end >= word.size() && text.substr(end - word.size(), word.size()) == word;
}

// The final "trailer << ... >> startxref N %%EOF", read backwards from the end of the tail,
// so the scan is linear and never backtracks. Of several trailers in the tail, the one that
// belongs to the final startxref (the last) is taken.
std::optional<Trailer> FindTrailer(std::string_view tail) {
    // `end` is the one cursor shared by both lambdas; everything from it to the end of the tail
    // has already been matched.
    size_t end = tail.size();
    auto back = [&](bool (*skip)(char)) {
        while (end > 0 && skip(tail[end - 1])) {
            --end;
        }
    };
    // Steps back over `word` after the white space before the current end.
    auto word = [&](std::string_view w) {
        back(TextScan::IsWhiteSpaceByte);
        if (!EndsWithAt(tail, end, w)) {
            return false;
        }
        end -= w.size();
        return true;
    };
    if (!word("%%EOF")) {
        return std::nullopt;
    }
    back(TextScan::IsWhiteSpaceByte);
    const size_t digitsEnd = end;
    back(TextScan::IsDigitByte);
    if (end == digitsEnd) {
        return std::nullopt;
    }
    auto startXref = Integer(tail.substr(end, digitsEnd - end));
    if (!word("startxref") || !word(">>")) {
        return std::nullopt;
    }
    // word(">>") left the cursor before the two brackets; stepping forward again keeps them in the
    // dictionary text, and Append relies on them being its last two characters.
    end += 2;
    if (!startXref) {
        // Digits beyond 64 bits can never be an offset inside the file.
        Trailer unusable;
        unusable.startXref = -1;
        return unusable;
    }
    // Goes from the nearest "trailer" backwards and takes the first one followed by "<<". The word
    // may also occur inside the dictionary, where no "<<" follows it, so such a hit is passed
    // over. `open + 4 <= end` keeps the opening and closing brackets from sharing bytes.
    for (size_t at = tail.rfind("trailer", end); at != std::string_view::npos;
         at = at == 0 ? std::string_view::npos : tail.rfind("trailer", at - 1)) {
        size_t open = TextScan::SkipSpace(tail, at + 7);
        if (open + 4 <= end && tail.substr(open, 2) == "<<") {
            return Trailer{std::string(tail.substr(open, end - open)), *startXref};
        }
    }
    return std::nullopt;
}

// Offsets are half-open, [begin, end), and the groups are views into the searched text: they
// dangle once that text is changed or destroyed. group2 is filled only by MatchMediaBox.
struct Match {
    size_t begin = 0;
    size_t end = 0;
    std::string_view group1;
    std::string_view group2;
};

// key + "\s+(\d+)" + suffix, leftmost from `from`: "/Size\s+(\d+)", "/Contents\s+(\d+) 0 R".
std::optional<Match> MatchNumberAfter(std::string_view text, std::string_view key,
                                      std::string_view suffix, size_t from = 0) {
    for (size_t at = text.find(key, from); at != std::string_view::npos;
         at = text.find(key, at + 1)) {
        size_t i = at + key.size();
        size_t digits = TextScan::SkipSpace(text, i);
        // At least one white-space byte must separate key and number, so "/Contents [7 0 R]" does
        // not match, nor does "/Size6". The search then goes on from the next occurrence of the
        // key.
        if (digits == i) {
            continue;
        }
        size_t end = TextScan::SkipDigits(text, digits);
        if (end == digits || text.substr(end, suffix.size()) != suffix) {
            continue;
        }
        return Match{at, end + suffix.size(), text.substr(digits, end - digits), {}};
    }
    return std::nullopt;
}

std::optional<Match> MatchSize(std::string_view text, size_t from) {
    return MatchNumberAfter(text, "/Size", "", from);
}

// "/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\]"
std::optional<Match> MatchMediaBox(std::string_view text) {
    // Takes any mix of digits and dots, so "1.2.3" passes here; Append rejects such a height when
    // it parses it.
    auto numberRun = [&](size_t i) {
        while (i < text.size() && (TextScan::IsDigitByte(text[i]) || text[i] == '.')) {
            ++i;
        }
        return i;
    };
    for (size_t at = text.find("/MediaBox"); at != std::string_view::npos;
         at = text.find("/MediaBox", at + 1)) {
        size_t i = TextScan::SkipSpace(text, at + 9);
        if (i >= text.size() || text[i] != '[') {
            continue;
        }
        i = TextScan::SkipSpace(text, i + 1);
        bool zeros = true;
        // Each of the two origin numbers must be a single "0" followed by white space; "0.0" or
        // "00" fails at the second character. After the loop `i` stands at the width.
        for (int k = 0; k < 2 && zeros; ++k) {
            if (i >= text.size() || text[i] != '0') {
                zeros = false;
                break;
            }
            size_t after = TextScan::SkipSpace(text, i + 1);
            zeros = after > i + 1;
            i = after;
        }
        if (!zeros) {
            continue;
        }
        size_t widthEnd = numberRun(i);
        if (widthEnd == i) {
            continue;
        }
        std::string_view width = text.substr(i, widthEnd - i);
        size_t heightStart = TextScan::SkipSpace(text, widthEnd);
        if (heightStart == widthEnd) {
            continue;
        }
        size_t heightEnd = numberRun(heightStart);
        if (heightEnd == heightStart) {
            continue;
        }
        size_t close = TextScan::SkipSpace(text, heightEnd);
        if (close >= text.size() || text[close] != ']') {
            continue;
        }
        return Match{at, close + 1, width, text.substr(heightStart, heightEnd - heightStart)};
    }
    return std::nullopt;
}

// "/Type /Page\b": a page, not the page tree.
bool IsPage(std::string_view text) {
    for (size_t at = text.find("/Type /Page"); at != std::string_view::npos;
         at = text.find("/Type /Page", at + 1)) {
        size_t after = at + 11;
        // "/Type /Pages" is turned down because 's' continues the word, while "/Type /Page/Parent"
        // or a text ending right after "Page" is accepted.
        if (after == text.size() || !IsWordChar(text[after])) {
            return true;
        }
    }
    return false;
}

std::string_view Trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && TextScan::IsWhiteSpaceByte(text[begin])) {
        ++begin;
    }
    while (end > begin && TextScan::IsWhiteSpaceByte(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// Returns fewer than `count` bytes when the file ends first, so callers must go by the string's
// size. pread may also deliver less than asked, hence the loop.
std::string ReadAt(int fd, int64_t offset, size_t count) {
    std::string bytes(count, '\0');
    size_t done = 0;
    while (done < count) {
        ssize_t n =
            ::pread(fd, bytes.data() + done, count - done, offset + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            IoFailure("Не удалось прочитать временный файл PDF.");
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

// Every write goes through here so the file can never pass the output cap.
class Writer {
  public:
    Writer(int fd, int64_t position) : fd_(fd), position_(position) {}
    int64_t Position() const { return position_; }

    void Write(std::string_view text) {
        // Checked before the first byte goes out, so a text that would pass the cap is refused
        // whole, not cut off.
        if (position_ + static_cast<int64_t>(text.size()) > ControlledPdfFile::kMaxFileBytes) {
            Fail("OUTPUT_LIMIT");
        }
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::pwrite(fd_, text.data() + done, text.size() - done, position_);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // Zero counts as failure too; otherwise a write that makes no progress would loop
            // forever.
            if (n <= 0) {
                IoFailure("Не удалось записать временный файл PDF.");
            }
            done += static_cast<size_t>(n);
            // Advances with each partial write, so the next round continues at the right place and
            // Position() is the offset of the next byte, which Append records for its objects.
            position_ += n;
        }
    }

  private:
    int fd_;
    int64_t position_;
};

struct Entry {
    int64_t offset;
    int64_t number;
};

}  // namespace

// Returns one byte, or -1 at the end of the file, refilling the buffer only when it is used up.
// position_ is the offset of the next refill, not of the byte returned.
int ControlledPdfFile::Reader::Next() {
    if (begin_ == end_) {
        ssize_t n;
        do {
            n = ::pread(fd_, buffer_.data(), buffer_.size(), position_);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            IoFailure("Не удалось прочитать временный файл PDF.");
        }
        if (n == 0) {
            return -1;
        }
        begin_ = 0;
        end_ = static_cast<size_t>(n);
        position_ += n;
    }
    return buffer_[begin_++];
}

// The end of the file also ends a line, so reading past it gives empty strings; Append accepts an
// empty line neither as a subsection header nor as an entry, which stops its loops on a table that
// is cut short.
std::string ControlledPdfFile::Line(Reader& reader, size_t maximum) {
    std::string line;
    for (;;) {
        int b = reader.Next();
        if (b < 0 || b == '\n') {
            break;
        }
        line.push_back(static_cast<char>(b));
        // A line must stay below `maximum` bytes, counting a '\r' before the newline, so a file
        // with no line breaks cannot grow the string without bound.
        if (line.size() >= maximum) {
            Fail(kStructure);
        }
    }
    while (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// Writes plain decimal notation, since PDF numbers have no exponent form. For 595.275590551181 the
// digits are "595275590551181" with exponent 2, so the point falls after three digits; the
// fraction "275590551181" is cut to nine digits and the result is "595.275590551".
std::string ControlledPdfFile::Decimal(double value) {
    if (!std::isfinite(value)) {
        throw std::invalid_argument("PDF number must be finite");
    }
    // Fifteen significant digits first, then nine decimals: the digits that survive are the
    // ones the value's decimal form is known to carry.
    std::array<char, 40> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                std::chars_format::scientific, 14);
    std::string_view sci(buffer.data(), static_cast<size_t>(result.ptr - buffer.data()));
    size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.') {
            digits.push_back(c);
        }
    }
    int exponent = 0;
    // from_chars accepts a minus but not a plus, so "e+02" is read from behind the sign and "e-03"
    // with it.
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                    exponent);
    int point = exponent + 1;  // digits before the decimal point
    std::string whole;
    std::string fraction;
    if (point <= 0) {
        whole = "0";
        // 0.00123 has exponent -3, so point is -2 and two zeros go before the digits "123".
        fraction = std::string(static_cast<size_t>(-point), '0') + digits;
    } else if (point >= static_cast<int>(digits.size())) {
        whole = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
    } else {
        whole = digits.substr(0, static_cast<size_t>(point));
        fraction = digits.substr(static_cast<size_t>(point));
    }
    if (fraction.size() > 9) {
        bool up = fraction[9] >= '5';
        fraction.resize(9);
        if (up) {
            // Whole and fraction are rounded as one string so that a carry can cross the point:
            // 9.9999999996 becomes "9999999999", all nines turn to zeros, a 1 goes in front, and
            // the last nine digits are split off again, giving "10".
            std::string all = whole + fraction;
            size_t i = all.size();
            while (i > 0 && all[i - 1] == '9') {
                all[--i] = '0';
            }
            if (i == 0) {
                all.insert(all.begin(), '1');
            } else {
                ++all[i - 1];
            }
            whole = all.substr(0, all.size() - 9);
            fraction = all.substr(all.size() - 9);
        }
    }
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    size_t lead = whole.find_first_not_of('0');
    whole = lead == std::string::npos ? "0" : whole.substr(lead);
    std::string text = fraction.empty() ? whole : whole + "." + fraction;
    // A small negative value that rounds to nothing is written "0", not "-0".
    if (value < 0 && text != "0") {
        text.insert(text.begin(), '-');
    }
    return text;
}

// Takes one size per page, in the order the page objects lie in the file. Sizes, trailer and table
// are checked before anything is written; page objects are checked one by one while their
// replacements are being appended.
void ControlledPdfFile::Append(int fd, std::span<const PdfPageSize> sizes, std::stop_token cancel) {
    for (const PdfPageSize& size : sizes) {
        if (!std::isfinite(size.Width) || !std::isfinite(size.Height)) {
            throw std::invalid_argument("PDF page size must be finite");
        }
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        IoFailure("Не удалось прочитать временный файл PDF.");
    }
    const int64_t length = info.st_size;
    // An empty file and an empty list of sizes are reported under the same code as a file that is
    // too long.
    if (length <= 0 || length > kMaxFileBytes || sizes.empty()) {
        Fail("OUTPUT_LIMIT");
    }

    const int64_t tailStart = std::max<int64_t>(0, length - kTailBytes);
    std::string tail = ReadAt(fd, tailStart, static_cast<size_t>(length - tailStart));
    std::optional<Trailer> trailer = FindTrailer(tail);
    if (!trailer) {
        Fail(kStructure);
    }
    const int64_t xref = trailer->startXref;
    if (xref < 0 || xref >= length) {
        Fail(kStructure);
    }
    std::optional<Match> sizeMatch = MatchSize(trailer->dictionary, 0);
    if (!sizeMatch) {
        Fail(kStructure);
    }
    std::optional<int64_t> parsedSize = Integer(sizeMatch->group1);
    // A count too long for 64 bits is treated like one above the limit. The limit also bounds the
    // object numbers handed out below.
    if (!parsedSize || *parsedSize > kMaxObjectCount) {
        Fail("OPERATION_STAGING_CAP");
    }
    const int64_t objectCount = *parsedSize;

    Reader reader(fd, xref);
    // Only a classic table is read; a cross-reference stream begins with an object header and
    // fails here.
    if (Line(reader, kMaxTableLine) != "xref") {
        Fail(kStructure);
    }
    std::vector<Entry> entries;
    for (;;) {
        std::string header = Line(reader, kMaxTableLine);
        if (header == "trailer") {
            break;
        }
        // "F C": the first object number and the count of the subsection.
        std::string_view view(header);
        size_t firstEnd = TextScan::SkipDigits(view, 0);
        size_t countStart = firstEnd + 1;
        // Without a space after the first number countStart lies one past the end of the line; the
        // clamp keeps the scan inside, and the test below rejects the line.
        size_t countEnd = TextScan::SkipDigits(view, std::min(countStart, view.size()));
        if (firstEnd == 0 || firstEnd >= view.size() || view[firstEnd] != ' ' ||
            countEnd == countStart || countEnd != view.size()) {
            Fail(kStructure);
        }
        auto first = Integer(view.substr(0, firstEnd));
        auto count = Integer(view.substr(countStart));
        // Comparing with the difference avoids overflow in first + count. With 6 objects "0 6"
        // passes, and "3 4" fails because 4 is more than 6 - 3.
        if (!first || !count || *first > objectCount || *count > objectCount - *first) {
            Fail(kStructure);
        }
        for (int64_t k = 0; k < *count; ++k) {
            // "(\d{10}) (\d{5}) ([nf])\s*"
            std::string line = Line(reader, kMaxEntryLine);
            std::string_view e(line);
            bool shaped = e.size() >= 18 && TextScan::SkipDigits(e, 0) == 10 && e[10] == ' ' &&
                          TextScan::SkipDigits(e, 11) == 16 && e[16] == ' ' &&
                          (e[17] == 'n' || e[17] == 'f') && TextScan::SkipSpace(e, 18) == e.size();
            if (!shaped) {
                Fail(kStructure);
            }
            // Free entries have no object to read, but they still use up a number: `k` counts
            // them, so the entries after them keep their right numbers.
            if (e[17] == 'f') {
                continue;
            }
            int64_t offset = *Integer(e.substr(0, 10));
            // Objects must lie before the table; the scan below uses xref as the end of the last
            // one.
            if (offset >= xref) {
                Fail(kStructure);
            }
            entries.push_back({offset, *first + k});
        }
    }

    // The table is ordered by object number, but sizes are paired by position in the file, and the
    // end of an object is found from the one that follows it.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.offset < b.offset; });

    std::map<int64_t, int64_t> written;  // object number -> its new offset
    // Starts at the old length, so the first byte written follows the existing content, and
    // offsets taken from Position() are offsets in the whole file.
    Writer writer(fd, length);
    writer.Write("\n");
    size_t page = 0;
    for (size_t k = 0; k < entries.size(); ++k) {
        const Entry& entry = entries[k];
        PdfCancelled::ThrowIfRequested(cancel);
        // An object ends before the next one starts: read no further, or a long document
        // reads every object's window, most of it the objects after it.
        int64_t next = xref;
        for (size_t later = k + 1; later < entries.size(); ++later) {
            // Entries at the same offset are passed over, because taking one as the end would
            // leave a window of zero bytes.
            if (entries[later].offset > entry.offset) {
                next = entries[later].offset;
                break;
            }
        }
        std::string text = ReadAt(
            fd, entry.offset, static_cast<size_t>(std::min(next - entry.offset, kObjectWindow)));
        const std::string header = Text(entry.number) + " 0 obj";
        // The text must begin with the number from the table and generation 0. This also makes
        // sure that the first "obj" found below belongs to the header.
        if (text.compare(0, header.size(), header) != 0) {
            Fail(kStructure);
        }
        size_t endObject = text.find("endobj");
        size_t stream = text.find("stream");
        // When there is no "stream", find gives npos, the largest value, so the comparison is
        // false and the object goes on to the page test.
        if (endObject == std::string::npos || stream < endObject) {
            continue;  // incomplete in the window, or a stream: never a page
        }
        size_t bodyStart = text.find("obj") + 3;
        std::string body(Trim(std::string_view(text).substr(bodyStart, endObject - bodyStart)));
        if (!IsPage(body)) {
            continue;
        }
        if (page >= sizes.size()) {
            Fail(kStructure);
        }
        std::optional<Match> box = MatchMediaBox(body);
        std::optional<Match> contents = MatchNumberAfter(body, "/Contents", " 0 R");
        if (!box || !contents) {
            Fail(kPageStructure);
        }
        double writtenHeight = 0;
        auto [heightEnd, heightError] =
            std::from_chars(box->group2.data(), box->group2.data() + box->group2.size(),
                            writtenHeight, std::chars_format::fixed);
        if (heightError != std::errc() || heightEnd != box->group2.data() + box->group2.size() ||
            !std::isfinite(writtenHeight)) {
            Fail(kPageStructure);
        }
        // Copied out because the groups point into `body`, which is replaced below.
        const std::string oldContents(contents->group1);
        const std::string boxText = body.substr(box->begin, box->end - box->begin);
        const std::string contentsText =
            body.substr(contents->begin, contents->end - contents->begin);

        const PdfPageSize& size = sizes[page];
        // Two new numbers per page, starting after the old ones: with /Size 6 the first page gets
        // 6 and 7, the second 8 and 9, and the new /Size is 10.
        const int64_t open = objectCount + 2 * static_cast<int64_t>(page);
        const int64_t close = open + 1;
        body = TextForms::ReplaceAll(
            body, boxText,
            "/MediaBox [0 0 " + Decimal(size.Width) + " " + Decimal(size.Height) + "]");
        // An array of content streams is drawn as one, so the old drawing runs between the new
        // opening and closing streams. A page that already holds such an array does not match
        // above, so a second pass over the file is refused.
        body = TextForms::ReplaceAll(
            body, contentsText,
            "/Contents [" + Text(open) + " 0 R " + oldContents + " 0 R " + Text(close) + " 0 R]");

        // The page keeps its object number; the newer entry takes the place of the old one, and
        // references to the page need no change.
        written[entry.number] = writer.Position();
        writer.Write(Text(entry.number) + " 0 obj\n" + body + "\nendobj\n");

        // Moving the drawing by the height difference keeps its top edge where it was.
        const std::string shift = "q\n1 0 0 1 0 " + Decimal(size.Height - writtenHeight) + " cm\n";
        // With a written height of 842 and a wanted height of 841.89 the shift is -0.11, and
        // Decimal drops the floating-point residue of the subtraction. The q at the start saves
        // the graphics state that the closing stream restores.
        written[open] = writer.Position();
        writer.Write(Text(open) + " 0 obj\n<< /Length " + Text(static_cast<int64_t>(shift.size())) +
                     " >>\nstream\n" + shift + "endstream\nendobj\n");
        written[close] = writer.Position();
        // The length 2 counts "Q" and its newline, just as shift.size() includes the final newline
        // of the opening stream.
        writer.Write(Text(close) + " 0 obj\n<< /Length 2 >>\nstream\nQ\nendstream\nendobj\n");
        ++page;
    }
    // More pages than sizes fail inside the loop, fewer fail here, so a trailer is written only
    // when the two counts agree.
    if (page != sizes.size()) {
        Fail(kStructure);
    }

    // Taken before the table is written, since startxref has to point at its "xref" line.
    const int64_t section = writer.Position();
    std::string table = "xref\n";
    for (const auto& [number, offset] : written) {
        // Each object gets a subsection of its own, so gaps between numbers do not matter. The
        // space before the newline brings the entry to the 20 bytes the format requires.
        table += Text(number) + " 1\n" + TenDigits(offset) + " 00000 n \n";
    }
    writer.Write(table);

    std::string dictionary = trailer->dictionary;
    const std::string newSize =
        "/Size " + Text(objectCount + 2 * static_cast<int64_t>(sizes.size()));
    std::string replaced;
    size_t from = 0;
    for (auto m = MatchSize(dictionary, 0); m; m = MatchSize(dictionary, m->end)) {
        replaced.append(dictionary, from, m->begin - from).append(newSize);
        from = m->end;
    }
    replaced.append(dictionary, from, std::string::npos);
    // Removes the closing ">>" so that /Prev lands inside the dictionary. It names the old table,
    // through which readers still find every object not rewritten here.
    replaced.resize(replaced.size() - 2);
    replaced += " /Prev " + Text(xref) + " >>";
    writer.Write("trailer\n" + replaced + "\nstartxref\n" + Text(section) + "\n%%EOF\n");

    // Returns only once the system reports the appended bytes flushed to storage; a failed flush
    // is raised like a failed write.
    if (::fsync(fd) != 0) {
        IoFailure("Не удалось записать временный файл PDF.");
    }
}

}  // namespace daduz
