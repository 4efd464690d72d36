/*
 * Turns CSV bytes into a validated TableData by way of one decoded text and one list of records.
 * ReadCsv picks the encoding, refuses binary content, settles the delimiter, splits the text with
 * Splitter, and hands the records with their numbers to Normalize, which builds the columns and
 * rows. DetectDelimiter runs the same Splitter on a short sample, so detection and the real read
 * follow the same quoting rules. One OperationAccounting is passed through all the stages: memory
 * is reserved before it is taken, and the decoded text's charge is given back once the records
 * hold their own copies.
 */
#include "data/TableReader.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "core/base/Errors.h"
#include "core/base/Task.h"
#include "core/base/TextScan.h"
#include "core/base/Utf8.h"
#include "core/storage/Paths.h"
#include "data/TableText.h"

namespace daduz {

const char TableReader::kCsvTooLarge[] =
    "Таблица CSV слишком велика для импорта. Пределы — 64 МиБ на файл и 128 МиБ на обработку "
    "данных. Уменьшите число строк или разделите файл на части.";

namespace {

const char kChanged[] = "Файл изменился во время чтения. Повторите чтение.";
const char kBinary[] =
    "Файл содержит двоичные данные. Сохраните таблицу в формате CSV и откройте её снова.";
const char kTooManyFields[] =
    "Слишком большая таблица CSV. При чтении допускается до 1 016 384 ячеек вместе с "
    "заголовком и до 16 384 столбцов. Разделите файл на части.";
const char kTooManyRows[] = "В таблице больше 100 000 строк данных. Разделите её на несколько файлов.";
// DetectDelimiter recognises this refusal by comparing the message text, so no other error may use
// the same wording.
const char kTooManyColumns[] =
    "В таблице больше 16 384 столбцов. Удалите лишние столбцы или перенесите их в другой файл.";

// What a text of n bytes really takes on the heap: nothing while it fits in the string
// itself, else its bytes and terminator in an allocator chunk (8 bytes of header, 16-byte
// steps).
int64_t HeapBytes(size_t n) {
    // For example, 15 bytes cost 0, 16 bytes cost 32 (40 / 16 = 2 steps), and 24 bytes cost 48.
    if (n <= 15)
        return 0;
    return static_cast<int64_t>((n + 1 + 8 + 15) / 16 * 16);
}

// Before a vector grows, its new slots are reserved; the growth is the library's doubling.
template <class V>
void Grow(V& items, OperationAccounting& budget) {
    if (items.size() < items.capacity())
        return;
    // Only the added slots are charged: going from 4 to 8 slots reserves 4 elements. The max gives
    // an empty vector its first slot, since doubling 0 would stay at 0. Reserving comes first, so
    // a refusal by the budget leaves the vector as it was.
    const size_t next = std::max<size_t>(1, items.capacity() * 2);
    budget.Reserve(static_cast<int64_t>((next - items.capacity()) * sizeof(typename V::value_type)));
    items.reserve(next);
}

void Check(const std::stop_token& stop) {
    if (stop.stop_requested())
        throw OperationCancelled();
}

// Unicode white space over UTF-8; a byte that does not decode is not white space.
size_t WhiteAt(std::string_view text, size_t pos) {
    // Returns the length in bytes of the white space at pos, or 0 when there is none, so callers
    // can step by the result. pos must lie inside the text.
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80)
        return TextScan::IsWhiteSpace(b) ? 1 : 0;
    char32_t c;
    const size_t n = Utf8::Decode(text, pos, c);
    return n != 0 && TextScan::IsWhiteSpace(c) ? n : 0;
}

// An empty text is blank too, which is how Normalize drops the single-field records that empty
// lines produce.
bool Blank(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t n = WhiteAt(text, pos);
        if (n == 0)
            return false;
        pos += n;
    }
    return true;
}

std::string Trim(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t n = WhiteAt(text, start);
        if (n == 0)
            break;
        start += n;
    }
    size_t end = text.size();
    while (end > start) {
        // Step back to the lead byte of the last code point.
        size_t lead = end - 1;
        while (lead > start && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
            --lead;
        // The white space must fill exactly the bytes from lead to end. If stray continuation
        // bytes follow it, the lengths differ and the tail is kept rather than cut in the middle
        // of a sequence.
        if (WhiteAt(text, lead) != end - lead)
            break;
        end = lead;
    }
    return std::string(text.substr(start, end - start));
}

// The unclosed quote's message after its record number.
constexpr std::string_view kUnclosedTail =
    " файла CSV не закрыты кавычки. Исправьте строку и повторите импорт.";

// The splitter's states.
enum State { kStart, kUnquoted, kQuoted, kQuoteInQuoted, kAfterQuoted };

// A state machine for one pass over the text; Run moves the records out, so each object serves one
// call. A quote inside a quoted field is ambiguous until the next byte: another quote means a
// literal one, a delimiter or line break means the field is closed, and anything else means the
// quote was text. So `"a""b"` gives a"b, and `"a"b` gives a"b as well, its tail read in
// kAfterQuoted.
class Splitter {
  public:
    Splitter(std::string_view text, char delimiter, const std::stop_token& stop,
             OperationAccounting& budget, std::optional<size_t> limit)
        : text_(text), delimiter_(delimiter), stop_(stop), budget_(budget), limit_(limit) {}

    TableReader::Records Run() {
        const size_t n = text_.size();
        size_t nextCheck = 0;
        size_t i = 0;
        while (i < n) {
            if (i >= nextCheck) {
                Check(stop_);
                // The next check falls on the following multiple of 4096: from 5000 it is 8192.
                // Comparing with >= matters because i can jump far past that point in one step.
                nextCheck = (i / 4096 + 1) * 4096;
            }
            const char c = text_[i];
            // Quoted text is handled before delimiters and line breaks are looked at, so both stay
            // part of the field.
            if (state_ == kQuoted) {
                if (c == '"') {
                    state_ = kQuoteInQuoted;
                    ++i;
                } else {
                    const char* start = text_.data() + i;
                    // Jumps straight to the next quote. With none left, i becomes n and the loop
                    // ends still in kQuoted, which is reported after it.
                    const void* quote = std::memchr(start, '"', n - i);
                    const size_t end = quote ? static_cast<const char*>(quote) - text_.data() : n;
                    Append(text_.substr(i, end - i));
                    i = end;
                }
                continue;
            }
            if (state_ == kQuoteInQuoted && c == '"') {
                Append("\"");
                state_ = kQuoted;
                ++i;
                continue;
            }
            if (c == delimiter_) {
                EndField();
                content_ = true;
                ++i;
                continue;
            }
            if (c == '\n' || c == '\r') {
                // CR LF is one line end. Taken as two, it would add an empty record after every
                // line and shift the record numbers.
                i += (c == '\r' && i + 1 < n && text_[i + 1] == '\n') ? 2 : 1;
                EndRecord();
                // The text after the last wanted record is not examined, so a quote left open
                // further on goes unnoticed in a limited read.
                if (limit_ && records_.size() >= *limit_)
                    return std::move(records_);
                continue;
            }
            content_ = true;
            // After a closed quote followed by text, a doubled quote still stands for one:
            // `"a"b""c` gives a"b"c. In a field that never opened with a quote, both are kept.
            if (state_ == kAfterQuoted && c == '"' && i + 1 < n && text_[i + 1] == '"') {
                Append("\"");
                i += 2;
                continue;
            }
            if (state_ == kQuoteInQuoted) {
                Append("\"");
                Append(text_.substr(i, 1));
                state_ = kAfterQuoted;
                ++i;
                continue;
            }
            // A quote opens a quoted field only as the field's very first byte; after a leading
            // space it is ordinary text and is kept.
            if (state_ == kStart && c == '"') {
                state_ = kQuoted;
                quoteRecord_ = recordNumber_;
                ++i;
                continue;
            }
            if (state_ == kStart)
                state_ = kUnquoted;
            // A run of ordinary characters goes in at once.
            size_t end = i + 1;
            // The scan starts one byte on, so the current byte is consumed even when it is a
            // quote; otherwise i would not advance. Comparing bytes is enough in UTF-8, where
            // every byte of a multi-byte character is 0x80 or above.
            while (end < n) {
                const char d = text_[end];
                if (d == delimiter_ || d == '"' || d == '\n' || d == '\r')
                    break;
                ++end;
            }
            Append(text_.substr(i, end - i));
            i = end;
        }
        if (state_ == kQuoted)
            throw InvalidDataError("В строке " + std::to_string(quoteRecord_) + std::string(kUnclosedTail));
        // Text without a final line break still owes its last record: `a,` ends as two fields, the
        // second empty. After a final line break nothing is pending, so no extra record appears.
        if (content_ || !record_.empty() || state_ == kQuoteInQuoted)
            EndRecord();
        return std::move(records_);
    }

  private:
    // What is charged is what is held: the one field buffer at its capacity, each field
    // copied at its own length, and the slots of the vectors that hold them.
    void Append(std::string_view part) {
        const size_t needed = field_.size() + part.size();
        if (needed > field_.capacity()) {
            // Only the difference in heap cost is charged, and before the buffer grows. From
            // capacity 15 to a need of 20, next is 30 and the charge is HeapBytes(30) - 0 = 48.
            const size_t next = std::max(needed, field_.capacity() * 2);
            budget_.Reserve(HeapBytes(next) - HeapBytes(field_.capacity()));
            field_.reserve(next);
        }
        field_.append(part);
    }

    void EndField() {
        if (record_.size() >= static_cast<size_t>(TableReader::kMaxRecordFields))
            throw InvalidDataError(kTooManyColumns);
        // The field is copied at its own length while field_ keeps its buffer for the next one, so
        // that buffer is not charged again for each field.
        budget_.Reserve(HeapBytes(field_.size()));
        Grow(record_, budget_);
        record_.emplace_back(field_.data(), field_.size());
        field_.clear();
        state_ = kStart;
        ++fields_;
        if (fields_ > TableReader::kMaxFields)
            throw InvalidDataError(kTooManyFields);
    }

    // The end of a line also ends its last field, so an empty line becomes a record with one empty
    // field. These count as records, which keeps the numbering in step with the file.
    void EndRecord() {
        EndField();
        if (!limit_ || records_.size() < *limit_) {
            Grow(records_, budget_);
            records_.push_back(std::move(record_));
        }
        record_ = {};
        content_ = false;
        ++recordNumber_;
        // recordNumber_ already points at the next record here. After 100,001 records (a header
        // and 100,000 rows) it is 100,002 and passes; one more record makes it 100,003 and is
        // refused.
        if (recordNumber_ > TableReader::kMaxRecords + 1)
            throw InvalidDataError(kTooManyRows);
    }

    std::string_view text_;
    char delimiter_;
    // Held by reference, like the budget below, and text_ is a view: all three must outlive the
    // splitter.
    const std::stop_token& stop_;
    OperationAccounting& budget_;
    std::optional<size_t> limit_;

    std::string field_;
    TableReader::Record record_;
    TableReader::Records records_;
    int64_t fields_ = 0;
    State state_ = kStart;
    // Counts from 1. A line break inside quotes does not advance it, so it can be lower than the
    // line number an editor shows.
    int64_t recordNumber_ = 1;
    int64_t quoteRecord_ = 0;
    bool content_ = false;
};

bool IsBudgetFailure(const PraloError& error) { return error.Code() == "OPERATION_STAGING_CAP"; }

// Controls other than tab, line feed, form feed and carriage return; NUL anywhere.
void RefuseBinary(std::string_view text) {
    if (std::memchr(text.data(), '\0', text.size()) != nullptr)
        throw InvalidDataError(kBinary);
    size_t examined = 0;
    size_t controls = 0;
    for (size_t i = 0; i < text.size() && examined < 65'536; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Continuation bytes are skipped and four-byte characters count as two, so the sample is
        // measured in UTF-16 units, not bytes.
        if ((b & 0xC0) == 0x80)
            continue;
        examined += b >= 0xF0 ? 2 : 1;
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\f' && b != '\r')
            ++controls;
    }
    // A four-byte character at the end of the sample can bring the count to 65,537.
    examined = std::min<size_t>(examined, 65'536);
    // The division is whole: 250 units allow 2 controls, while under 100 units a single control
    // refuses the file.
    if (controls > examined / 100)
        throw InvalidDataError(kBinary);
}

std::string DelimiterName(char delimiter) {
    if (delimiter == ',')
        return "comma";
    if (delimiter == ';')
        return "semicolon";
    return "tab";
}

TableData ReadCsv(std::string_view bytes, std::optional<char> delimiter, std::string_view asked,
                  bool header, const std::stop_token& stop, OperationAccounting& budget,
                  int32_t firstRow) {
    // Checked here as well as in ReadCsvFile, because callers may pass bytes that did not come
    // through it.
    if (static_cast<int64_t>(bytes.size()) > TableReader::kMaxCsvBytes)
        throw InvalidDataError(TableReader::kCsvTooLarge);
    // The bytes are the caller's, held under the file's own limit; the budget counts what
    // the read makes of them.

    const auto asUtf16 = [&] {
        return bytes.size() >= 2 &&
               ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
    };
    // A decoded copy is charged at the capacity its decoder reserves before it is made,
    // then at what it came to; UTF-8 text is read where it lies.
    int64_t textCharged = 0;
    // textCharged sums what the decoded text has reserved, so one Release can later return exactly
    // that amount.
    const auto reserveText = [&](int64_t n) {
        TableReader::ReserveText(budget, n);
        textCharged += n;
    };
    std::string owned;
    const auto decoded = [&](size_t reserved, auto decode) {
        reserveText(HeapBytes(reserved));
        owned = decode();
        // Tops up the charge when the string came out larger than planned. A smaller one gets
        // nothing back yet; the whole charge goes at the Release below.
        reserveText(std::max<int64_t>(0, HeapBytes(owned.capacity()) - textCharged));
    };
    std::string_view text;
    std::string encoding;
    // The order decides: a request for windows1251 beats the UTF-16 marker, the marker beats the
    // UTF-8 test, and Windows-1251 is the fallback only when "utf8" was not demanded.
    if (asked != "windows1251" && asUtf16()) {
        const std::string_view units = bytes.substr(2);
        // A two-byte UTF-16 unit becomes at most three bytes of UTF-8, so 1000 bytes need up to
        // 1500.
        decoded(units.size() + units.size() / 2,
                [&] { return TableText::FromUtf16(units, bytes[0] == '\xFE'); });
        text = owned;
        encoding = "utf16";
    } else if (asked == "windows1251") {
        decoded(bytes.size() * 2, [&] { return TableText::FromWindows1251(bytes); });
        text = owned;
        encoding = "windows1251";
    } else if (TableText::StrictUtf8Units(bytes)) {
        text = bytes;
        // A marker left in place would become part of the first column's name, and would keep a
        // quote after it from being the field's first byte.
        while (text.substr(0, 3) == "\xEF\xBB\xBF")
            text.remove_prefix(3);
        encoding = "utf8";
    } else if (asked == "utf8") {
        throw InvalidDataError("Файл не в кодировке UTF-8.");
    } else {
        // One stray byte sends the whole file here; Import names the encoding used, so the
        // choice stays visible.
        decoded(bytes.size() * 2, [&] { return TableText::FromWindows1251(bytes); });
        text = owned;
        encoding = "windows1251";
    }

    // Runs on the decoded text, since raw UTF-16 holds a zero byte in every Latin letter.
    RefuseBinary(text);
    const char used = delimiter ? *delimiter : TableReader::DetectDelimiter(text, stop, budget);
    TableReader::Records records = TableReader::CSVRows(text, used, stop, budget);
    // The decoded text is dropped once split, and its charge with it, so that the working
    // set, not the sum of every stage, is what meets the cap.
    std::string().swap(owned);
    // From here on `text` must not be read: it may have pointed into the string just freed. The
    // records own their fields.
    budget.Release(textCharged);
    std::vector<int32_t> numbers(records.size());
    // Numbers are given before blank records are dropped, so firstRow and the table's row numbers
    // refer to positions in the file.
    for (size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = static_cast<int32_t>(i + 1);
    const TableData table = TableReader::Normalize(std::move(records), std::move(numbers), 0, "",
                                                   header, budget, firstRow);
    return table.WithImport(
        TableImportOptions::Csv(encoding, DelimiterName(used), header, firstRow));
}

}  // namespace

std::string TableReader::ReadCsvFile(const std::string& path, std::stop_token stop) {
    Check(stop);
    std::optional<std::string> bytes = Paths::ReadBounded(
        path, static_cast<size_t>(kMaxCsvBytes),
        [] { return std::make_exception_ptr(InvalidDataError(kCsvTooLarge)); },
        [] { return std::make_exception_ptr(InvalidDataError(kChanged)); }, nullptr, false);
    // The stop token is tested only around the read; a request made during it takes effect here.
    Check(stop);
    return std::move(*bytes);
}

void TableReader::ReserveText(OperationAccounting& budget, int64_t bytes) {
    // Written as a subtraction so that a huge request cannot overflow the sum. With a cap of 128
    // MiB and 100 MiB in use, 30 MiB more is refused because 100 > 98.
    if (bytes < 0 || budget.Total() > OperationAccounting::kCap - bytes)
        throw InvalidDataError(kCsvTooLarge);
    budget.Reserve(bytes);
}

TableData TableReader::CSV(std::string_view bytes, std::optional<char> delimiter,
                           std::string_view encoding, bool header, std::stop_token stop,
                           OperationAccounting* budget, int32_t firstRow) {
    // With the caller's own budget its errors pass through unchanged; only the private budget
    // below has its cap failure turned into the size message.
    if (budget)
        return ReadCsv(bytes, delimiter, encoding, header, stop, *budget, firstRow);
    OperationAccounting own;
    try {
        return ReadCsv(bytes, delimiter, encoding, header, stop, own, firstRow);
    } catch (const PraloError& error) {
        if (IsBudgetFailure(error))
            throw InvalidDataError(kCsvTooLarge);
        throw;
    }
}

char TableReader::DetectDelimiter(std::string_view text, std::stop_token stop,
                                  OperationAccounting& budget) {
    std::optional<char> best;
    int64_t bestScore = -1;
    std::exception_ptr lastFailure;
    // A quote left open by a candidate that splits the first line: that candidate's table
    // with a stray quote, whose columns a one-column reading would lose without a word.
    std::exception_ptr strayQuote;
    // Without a line break find_first_of gives npos, and the whole text is the first line.
    const std::string_view firstLine = text.substr(0, text.find_first_of("\r\n"));
    for (const char candidate : {';', '\t', ','}) {
        Records sample;
        const int64_t before = budget.Total();
        try {
            sample = CSVRows(text, candidate, stop, budget, 20);
        } catch (const InvalidDataError& e) {
            // A line wider than a table may be, by any candidate, refuses the file: the
            // other candidates would only read it as one long column.
            if (std::string_view(e.what()) == kTooManyColumns)
                throw;
            // Gives back whatever the failed sample had reserved, so the next candidate starts
            // from the same total.
            budget.Release(budget.Total() - before);
            lastFailure = std::current_exception();
            if (!strayQuote && std::string_view(e.what()).ends_with(kUnclosedTail) &&
                firstLine.find(candidate) != std::string_view::npos)
                strayQuote = lastFailure;
            continue;
        }
        budget.Release(budget.Total() - before);  // the sample is dropped after scoring
        int64_t score = 0;
        // Each record adds its number of separators. Evenness outweighs them: 20 records of 16,384
        // fields reach only 327,660, below the 1,000,000 bonus. For `a;b` over `1,5;2,5` the
        // semicolon scores 1,000,002, while the comma gives widths 1 and 3 and scores 2.
        for (const Record& record : sample)
            if (record.size() >= 2)
                score += static_cast<int64_t>(record.size()) - 1;
        size_t width = 0;
        bool even = true;
        bool any = false;
        for (const Record& record : sample) {
            const bool filled = std::any_of(record.begin(), record.end(),
                                            [](const std::string& f) { return !f.empty(); });
            if (!filled)
                continue;
            if (!any) {
                any = true;
                width = record.size();
            } else if (record.size() != width) {
                even = false;
            }
        }
        if (any && width > 1 && even)
            score += 1'000'000;
        // A tie keeps the earlier candidate, so the order of the list matters: text that nothing
        // splits scores 0 throughout and is read with a semicolon.
        if (score > bestScore) {
            bestScore = score;
            best = candidate;
        }
    }
    // best is empty only when all three candidates threw, so lastFailure is set here.
    if (!best)
        std::rethrow_exception(lastFailure);
    // For `a,"b` the comma fails on the open quote and the others score 0. The quote is reported
    // instead of returning a table with one column.
    if (bestScore == 0 && strayQuote)
        std::rethrow_exception(strayQuote);
    return *best;
}

TableReader::Records TableReader::CSVRows(std::string_view text, char delimiter,
                                          std::stop_token stop, OperationAccounting& budget,
                                          std::optional<size_t> recordLimit) {
    return Splitter(text, delimiter, stop, budget, recordLimit).Run();
}

// sourceRows runs parallel to records and must have an entry for each of them. The order is to
// choose the records, measure the width, name the columns, check the size, and only then move the
// fields.
TableData TableReader::Normalize(Records records, std::vector<int32_t> sourceRows,
                                 int32_t missingFormulaValues, std::string sheet, bool header,
                                 OperationAccounting& budget, int32_t firstRow) {
    int64_t fields = 0;
    for (const Record& record : records)
        fields += static_cast<int64_t>(record.size());
    const int64_t working = static_cast<int64_t>(records.size()) * 80 + fields * 16;
    budget.Reserve(working);

    std::vector<size_t> kept;
    for (size_t i = 0; i < records.size(); ++i) {
        if (sourceRows[i] < firstRow)
            continue;
        const Record& record = records[i];
        if (std::any_of(record.begin(), record.end(),
                        [](const std::string& f) { return !Blank(f); }))
            kept.push_back(i);
    }
    if (kept.empty())
        throw InvalidDataError(firstRow > 1 ? "Начиная с этой строки таблица пуста"
                                            : "Таблица пуста");
    size_t width = 0;
    for (size_t i : kept)
        width = std::max(width, records[i].size());
    if (width > static_cast<size_t>(TableData::kMaxColumns))
        throw InvalidDataError(kTooManyColumns);

    std::vector<std::string> names(width);
    // The header is the first record kept, not the first in the file, so blank records above it do
    // no harm. Fields it lacks get a numbered name.
    const Record& first = records[kept.front()];
    for (size_t i = 0; i < width; ++i)
        names[i] = header && i < first.size() && !Blank(first[i])
                       ? Trim(first[i])
                       : "Столбец " + std::to_string(i + 1);
    // All the original names are known before any is changed, so a made-up name cannot take one
    // that stands further right. A, A, A (2) becomes A, A (3), A (2).
    const std::unordered_set<std::string> given(names.begin(), names.end());
    std::unordered_set<std::string> used;
    for (std::string& name : names) {
        if (used.insert(name).second)
            continue;
        for (int k = 2;; ++k) {
            std::string candidate = name + " (" + std::to_string(k) + ")";
            if (!given.count(candidate) && !used.count(candidate)) {
                used.insert(candidate);
                name = std::move(candidate);
                break;
            }
        }
    }

    const size_t skip = header ? 1 : 0;
    // kept is not empty here, so the subtraction cannot wrap; a header alone gives a table with no
    // rows.
    const size_t count = kept.size() - skip;
    if (count > static_cast<size_t>(TableData::kMaxRows) ||
        static_cast<int64_t>(count) * static_cast<int64_t>(width) > TableData::kMaxCells)
        throw InvalidDataError(
            "Диапазон таблицы слишком велик. Оставьте до 100 000 строк данных и до 1 000 000 "
            "ячеек. Остальные данные сохраните отдельно.");
    // The lists of this pass are dropped here; the padded rows take their place.
    budget.Release(working);
    budget.Reserve(static_cast<int64_t>(count * width) * 8 + static_cast<int64_t>(count) * 48);

    std::vector<TableData::Row> rows;
    std::vector<int32_t> numbers;
    rows.reserve(count);
    numbers.reserve(count);
    for (size_t k = skip; k < kept.size(); ++k) {
        Record& record = records[kept[k]];
        // width is the largest size among the kept records, so this only adds empty fields and
        // never cuts any.
        record.resize(width);
        rows.push_back(std::move(record));
        // The row keeps its number from the source, so dropped records leave gaps in the numbers.
        numbers.push_back(sourceRows[kept[k]]);
    }
    TableData table(std::make_shared<const TableData::Texts>(std::move(names)),
                    std::make_shared<const std::vector<TableData::Row>>(std::move(rows)),
                    std::make_shared<const TableData::Numbers>(std::move(numbers)),
                    missingFormulaValues, std::move(sheet), nullptr, nullptr, std::nullopt, 0);
    table.Validate();
    return table;
}

}  // namespace daduz
