/*
 * Opens an XLSX book, which is a ZIP archive of XML parts, from a copy in memory and turns one of
 * its sheets into a TableData. Opening checks the names and sizes of all entries first, then reads
 * the book part and its relationships to list the sheets; Read later takes a sheet by its path and
 * streams its rows. Both run inside Guarded, which gives damaged content one common message. The
 * archive reads from Impl::bytes throughout, so the two are kept and released together. Memory use
 * is charged to an OperationAccounting, and inflated bytes are counted anew for each operation.
 */
#include "data/Workbook.h"

#include <unicode/uchar.h>
#include <zip.h>

#include <charconv>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/base/Errors.h"
#include "core/base/Task.h"
#include "core/base/Utf8.h"
#include "data/AccountedXmlReader.h"
#include "data/SpreadsheetFormat.h"
#include "data/TableReader.h"
#include "data/TableText.h"

namespace daduz {

namespace {

constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Known only so that it can be refused with its own message; the elements are looked up under
// kMain.
constexpr std::string_view kStrict = "http://purl.oclc.org/ooxml/spreadsheetml/main";
constexpr std::string_view kRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

const char kBookPart[] = "xl/workbook.xml";
const char kBookRels[] = "xl/_rels/workbook.xml.rels";
const char kSharedStrings[] = "xl/sharedStrings.xml";
const char kStyles[] = "xl/styles.xml";

const char kDamaged[] = "Файл Excel повреждён. Откройте его в Excel и сохраните заново.";
const char kTooBig[] =
    "Распакованная книга XLSX слишком велика: до 64 МиБ на одну часть и до 256 МиБ на всю "
    "книгу. Сохраните нужный лист отдельно или разделите его на части.";
const char kAddress[] =
    "Адрес ячейки указан неверно или повторяется. Сохраните лист как новую книгу XLSX или "
    "файл CSV.";

constexpr int64_t kMaxCellElements = 1'000'000;
// Counts rows times the widest row, gaps included, so it can be reached with few cells: 1,000 rows
// of which one reaches column 2,000 make 2,000,000. kMaxCellElements counts the cells that are
// written in the sheet.
constexpr int64_t kMaxRectangle = 1'016'384;
// Zero-based: column XFD is number 16,384, index 16,383.
constexpr int32_t kMaxColumn = 16'383;

// A failure that means the file's content is damaged (a missing attribute, a number that
// does not parse, a key that is not there).
class DamagedContent : public std::runtime_error {
  public:
    explicit DamagedContent(const std::string& message) : std::runtime_error(message) {}
};

// Integer text as the platform reads it: white space around, an optional sign, digits.
std::optional<int32_t> ParseInt(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || (text[b] >= '\t' && text[b] <= '\r')))
        ++b;
    while (e > b && (text[e - 1] == ' ' || (text[e - 1] >= '\t' && text[e - 1] <= '\r')))
        --e;
    std::string_view t = text.substr(b, e - b);
    // from_chars takes a minus sign but no plus, so the plus is removed first.
    if (!t.empty() && t[0] == '+')
        t.remove_prefix(1);
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The whole text has to be used up: "12a" and "1.5" give none, and so does a number beyond 32
    // bits.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        return std::nullopt;
    return value;
}

// The reference points into `element` and is good only as long as that element is.
const std::string& Required(const XmlElement& element, std::string_view local,
                            std::string_view ns = {}) {
    const std::string* value = element.Attribute(local, ns);
    if (!value)
        throw DamagedContent("нет атрибута " + std::string(local) + " у " + element.Name->Qualified);
    return *value;
}

// Rethrows the error only to sort it by type. The library's logic errors count as damage because,
// while a book is read, a bad index or argument comes from its content.
bool IsDamaged(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const XmlDamagedError&) {
        return true;
    } catch (const DamagedContent&) {
        return true;
    } catch (const std::logic_error&) {  // arguments, indices, invalid operations
        return true;
    } catch (const std::overflow_error&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Runs `f`; damaged content becomes the damaged-file message with the cause nested.
template <class F>
auto Guarded(F&& f) {
    try {
        return f();
    } catch (...) {
        // Has to be called inside the handler, where the current exception becomes the nested
        // cause. Errors not sorted as damage go on unchanged, with their own message.
        if (IsDamaged(std::current_exception()))
            std::throw_with_nested(InvalidDataError(kDamaged));
        throw;
    }
}

// Equal ignoring case as ordinal comparison does it: code point by code point, upper-cased.
std::u32string UpperCodePoints(std::string_view text) {
    std::u32string out;
    // u_toupper maps one code point to one, so "Лист1" and "ЛИСТ1" get the same key, while "ß"
    // does not become "SS".
    Utf8::ForEachCodePoint(text, [&](char32_t c) { out.push_back(static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)))); });
    return out;
}

// True for the empty text as well, so a sheet with an empty name is caught by the same test.
bool Blank(std::string_view text) {
    bool blank = true;
    Utf8::ForEachCodePoint(text, [&](char32_t c) {
        if (!((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
              (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
              c == 0x205F || c == 0x3000))
            blank = false;
    });
    return blank;
}

}  // namespace

struct Workbook::Impl {
    // The archive reads straight from this buffer and does not own it, so it must not change or go
    // while `archive` is open.
    std::string bytes;
    zip_t* archive = nullptr;
    std::unordered_map<std::string, zip_uint64_t> entries;
    std::vector<Sheet> sheets;
    // Charged when the book is opened and again to the budget of each Read: a fixed base plus a
    // share for each entry.
    int64_t directoryCost = 65'536;
    bool date1904 = false;
    int64_t inflated = 0;  // bytes inflated in the current operation

    ~Impl() { Close(); }

    // The archive goes before the buffer it reads from. The swap gives the memory back, where
    // clear() would keep the capacity. A second call finds nothing left to release.
    void Close() {
        if (archive)
            zip_discard(archive);
        archive = nullptr;
        std::string().swap(bytes);
    }

    // A part as a source of bytes for the XML reader, counting what it inflates.
    AccountedXmlReader::Source Open(const std::string& name) {
        if (!archive)
            throw std::logic_error("Workbook is disposed");
        const auto found = entries.find(name);
        if (found == entries.end())
            throw InvalidDataError("Отсутствует запись XLSX: " + name);
        // The archive is a buffer in memory, so a part that does not open or inflate (a bad
        // checksum, a directory that disagrees with the entries) is a damaged file.
        zip_file_t* file = zip_fopen_index(archive, found->second, 0);
        if (!file)
            throw DamagedContent(std::string("ZIP: ") + zip_strerror(archive));
        // The source may be copied, so the open part and its byte count are shared by the copies,
        // and the last one closes the part. It also holds `this`, so it must not outlive the Impl.
        auto handle = std::shared_ptr<zip_file_t>(file, [](zip_file_t* f) { zip_fclose(f); });
        auto part = std::make_shared<int64_t>(0);
        return [this, handle, part](char* buffer, size_t size) -> size_t {
            const zip_int64_t got = zip_fread(handle.get(), buffer, size);
            if (got < 0)
                throw DamagedContent(std::string("ZIP: ") + zip_file_strerror(handle.get()));
            *part += got;
            inflated += got;
            // Counts what really comes out, as the sizes checked at opening are only those the
            // directory states.
            if (*part > kMaxPartBytes || inflated > kMaxBookBytes)
                throw InvalidDataError(kTooBig);
            return static_cast<size_t>(got);
        };
    }

    // Holds the whole part in memory, and with an empty stop token it cannot be cancelled. Shared
    // strings and rows are therefore streamed with Next instead.
    XmlElement Tree(const std::string& name, OperationAccounting& budget) {
        AccountedXmlReader reader(Open(name), budget, {});
        return reader.Load();
    }

    void OpenBook(const Paths::Selection& selection, const std::stop_token& stop);
    void OpenArchive();
    TableData ReadSheet(const Sheet& sheet, const std::stop_token& stop, OperationAccounting& budget,
                        bool header, int32_t firstRow);
};

void Workbook::Impl::OpenBook(const Paths::Selection& selection, const std::stop_token& stop) {
    selection.Revalidate(false);
    // The two functions supply the errors for a file over the limit and for one that changes while
    // it is read.
    std::optional<std::string> read = Paths::ReadBounded(
        selection.Path, static_cast<size_t>(kMaxFileBytes),
        [] { return std::make_exception_ptr(InvalidDataError("Файл Excel больше 64 МБ. Разделите таблицу на части.")); },
        [] { return std::make_exception_ptr(InvalidDataError("Файл изменился во время чтения. Повторите чтение.")); },
        nullptr, false);
    bytes = std::move(*read);
    if (stop.stop_requested())
        throw OperationCancelled();
    OpenArchive();
}

void Workbook::Impl::OpenArchive() {
    // Bytes given to FromBytes have not been through ReadBounded, so the limit is checked here
    // too.
    if (static_cast<int64_t>(bytes.size()) > kMaxFileBytes)
        throw InvalidDataError("Файл Excel больше 64 МБ. Разделите таблицу на части.");
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer's ownership with `bytes`; otherwise libzip would free it.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source)
        archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        // Opening takes over the source only when it succeeds; after a failure it still has to be
        // freed here.
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        throw InvalidDataError(
            "Не удалось открыть книгу XLSX. Проверьте, открывается ли файл в Excel, и "
            "сохраните его как книгу XLSX.");
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0 || static_cast<zip_uint64_t>(count) > kMaxEntries)
        throw InvalidDataError(
            "Внутри файла XLSX больше 4 096 записей. Сохраните нужные листы отдельными файлами "
            "и повторите импорт.");
    int64_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        // The raw name is taken without a character set conversion, so the keys of `entries` are
        // the bytes stored in the archive.
        const char* rawName = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
        if (!rawName)
            throw DamagedContent(std::string("ZIP: ") + zip_strerror(archive));
        const std::string name(rawName);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, i, 0, &system, &attributes);
        // The Unix file type sits in the upper 16 bits whatever host the entry names.
        const bool link = ((attributes >> 16) & 0xF000) == 0xA000;
        bool unsafe = link || name.find('\\') != std::string::npos || name.find(':') != std::string::npos ||
                      (!name.empty() && name.front() == '/');
        // Compares whole segments: "xl/../a" is refused, "xl/a..b" is not. Without a further slash
        // `end` is the name's length, and the next start lies past it and ends the loop.
        for (size_t start = 0; !unsafe && start <= name.size();) {
            const size_t end = std::min(name.find('/', start), name.size());
            const std::string_view segment = std::string_view(name).substr(start, end - start);
            unsafe = segment == "." || segment == "..";
            start = end + 1;
        }
        if (unsafe)
            throw InvalidDataError(
                "Книгу нельзя открыть: внутри файла XLSX есть небезопасный путь. Сохраните "
                "нужный лист как новую книгу или файл CSV.");
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, i, ZIP_FL_UNCHANGED, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            throw DamagedContent(std::string("ZIP: ") + zip_strerror(archive));
        // A single size is checked before it is added and the sum after each addition, so the
        // total cannot overflow.
        if (st.size > static_cast<zip_uint64_t>(kMaxPartBytes) ||
            (total += static_cast<int64_t>(st.size)) > kMaxBookBytes)
            throw InvalidDataError(kTooBig);
        // The map would keep the first of two equal names and silently pass over the other.
        if (!entries.emplace(name, i).second)
            throw InvalidDataError(
                "Внутри файла XLSX повторяется одна запись. Откройте книгу в Excel и сохраните "
                "новую копию.");
        // "xl/workbook.xml" has 15 bytes and adds 15 * 2 + 128 = 158.
        directoryCost += static_cast<int64_t>(name.size()) * 2 + 128;
    }

    OperationAccounting budget;
    budget.Reserve(directoryCost);
    inflated = 0;
    const XmlElement book = Tree(kBookPart, budget);
    const XmlElement rels = Tree(kBookRels, budget);

    std::unordered_map<std::string, std::string> targets;
    for (const XmlElement& relationship : rels.Children) {
        if (relationship.Name->Local != "Relationship")
            continue;
        const std::string* mode = relationship.Attribute("TargetMode");
        // An external target gets no entry, so a sheet that refers to it is left out of the list
        // below.
        if (mode && *mode == "External")
            continue;
        const std::string& id = Required(relationship, "Id");
        if (!targets.emplace(id, Required(relationship, "Target")).second)
            throw DamagedContent("повторяется связь " + id);
    }
    // Has to come before the search for sheets: that search asks for kMain, would find none in
    // such a book and would blame missing sheets.
    if (book.Name->Namespace == kStrict)
        throw InvalidDataError(
            "Книга сохранена как «строгий XLSX». Сохраните её как обычную книгу Excel (.xlsx)");
    book.ForEach([&](const XmlElement& e) {
        if (e.Is("workbookPr", kMain))
            if (const std::string* flag = e.Attribute("date1904"))
                date1904 = date1904 || *flag == "1" || *flag == "true";
    });
    std::vector<std::pair<std::string, std::string>> listed;
    book.ForEach([&](const XmlElement& e) {
        if (!e.Is("sheet", kMain))
            return;
        const std::string& name = Required(e, "name");
        const std::string& id = Required(e, "id", kRelationships);
        const auto target = targets.find(id);
        if (target != targets.end())
            listed.emplace_back(name, target->second);
    });
    // Resolve brings the target to the form of the archive's entry names, since ReadSheet opens
    // the part by this path. A target outside the book makes the whole opening fail.
    for (auto& [name, target] : listed)
        sheets.push_back(Sheet{name, Workbook::Resolve(target)});
    if (sheets.empty())
        throw InvalidDataError(
            "В книге нет доступных листов. Сохраните нужные данные на отдельном листе и "
            "повторите импорт.");
    std::unordered_set<std::u32string> names;
    std::unordered_set<std::string> paths;
    // Names are compared without regard to case, paths exactly. Read finds a sheet by its path
    // alone, so the path has to be unique.
    for (const Sheet& sheet : sheets)
        if (Blank(sheet.Name) || !names.insert(UpperCodePoints(sheet.Name)).second ||
            !paths.insert(sheet.Path).second)
            throw InvalidDataError(
                "У листов книги повторяются или отсутствуют имена либо пути. Сохраните нужный "
                "лист в отдельной книге и повторите импорт.");
}

// Shared strings and styles are loaded before the rows because cells refer to both by position.
// Each row is then checked, its cells turned to text and placed by column, and the kept rows go to
// TableReader::Normalize with their sheet row numbers.
TableData Workbook::Impl::ReadSheet(const Sheet& sheet, const std::stop_token& stop,
                                    OperationAccounting& budget, bool header, int32_t firstRow) {
    inflated = 0;
    std::vector<std::string> shared;
    int64_t sharedCharged = 0;
    if (entries.count(kSharedStrings)) {
        AccountedXmlReader reader(Open(kSharedStrings), budget, stop);
        XmlElement si;
        while (reader.Next("si", kMain, si)) {
            std::string text;
            // Formatted text is split into runs with a "t" each: "Иван" and "ов" join to "Иванов".
            si.ForEach([&](const XmlElement& e) {
                if (e.Is("t", kMain))
                    text += e.Text;
            });
            // Two bytes for each UTF-16 unit plus a fixed share: "Иван" costs 4 * 2 + 48 = 56. The
            // sum is remembered so that exactly this much can be released later.
            const int64_t cost = static_cast<int64_t>(TableText::Units(text)) * 2 + 48;
            budget.Reserve(cost);
            sharedCharged += cost;
            // An entry without text is stored as an empty string; leaving it out would shift the
            // indexes of those after it.
            shared.push_back(std::move(text));
        }
    }
    std::unordered_map<int32_t, std::string> custom;
    std::vector<int32_t> styles;
    if (entries.count(kStyles)) {
        const XmlElement tree = Tree(kStyles, budget);
        tree.ForEach([&](const XmlElement& e) {
            if (e.Is("numFmt", kMain)) {
                const std::optional<int32_t> id = ParseInt(Required(e, "numFmtId"));
                if (!id)
                    throw DamagedContent("numFmtId не число");
                custom[*id] = Required(e, "formatCode");
            } else if (e.Is("cellXfs", kMain)) {
                // A cell's "s" is a position in this list, so an xf without a usable numFmtId
                // still takes its place, with format 0. Only children of cellXfs are taken, as xf
                // elements elsewhere are numbered apart.
                for (const XmlElement& xf : e.Children)
                    if (xf.Is("xf", kMain)) {
                        const std::string* id = xf.Attribute("numFmtId");
                        styles.push_back(id ? ParseInt(*id).value_or(0) : 0);
                    }
            }
        });
    }

    TableReader::Records rows;
    std::vector<int32_t> numbers;
    int32_t missing = 0, errors = 0;
    int64_t cells = 0;
    size_t widest = 0;
    AccountedXmlReader reader(Open(sheet.Path), budget, stop);
    XmlElement row;
    std::vector<std::string> values;
    std::vector<uint8_t> filled;
    std::unordered_set<int32_t> rowNumbers;
    while (reader.Next("row", kMain, row)) {
        if (stop.stop_requested())
            throw OperationCancelled();
        const std::string* r = row.Attribute("r");
        std::optional<int32_t> number = r ? ParseInt(*r) : std::nullopt;
        // A row without a usable number gets the count of kept rows plus one: after three kept
        // rows it is 4.
        const int32_t rowNumber = number ? *number : static_cast<int32_t>(rows.size()) + 1;
        // A number given twice is told here: the table's own check only saw a bad structure.
        if (rowNumber < 1 || rowNumber > TableImportOptions::kMaxSourceRow || !rowNumbers.insert(rowNumber).second)
            throw InvalidDataError(
                "В книге XLSX неверно указан номер строки. Откройте лист в Excel и сохраните "
                "новую копию.");
        values.clear();
        values.reserve(widest);
        filled.clear();
        size_t held = 0;
        for (const XmlElement& c : row.Children) {
            if (!c.Is("c", kMain))
                continue;
            const std::string* ref = c.Attribute("r");
            int64_t column = 0;
            size_t letters = 0;
            if (ref) {
                // Reads the letters as a base-26 number: "AB12" gives 1, then 1 * 26 + 2 = 28, and
                // stops at the digit; one less makes index 27.
                for (char ch : *ref) {
                    const char upper = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
                    if (upper < 'A' || upper > 'Z')
                        break;
                    column = column * 26 + (upper - 'A' + 1);
                    // Stops a long run of letters before the 64-bit number can overflow. Guarded
                    // reports the error as a damaged file.
                    if (column > INT32_MAX)
                        throw std::overflow_error("адрес ячейки " + *ref);
                    ++letters;
                }
            }
            // A cell without column letters takes the count of cells before it in the row, so the
            // third one gets index 2.
            column = letters ? column - 1 : static_cast<int64_t>(held);
            // `filled` is asked and not the value, because a cell with empty text occupies its
            // column too.
            if (column > kMaxColumn ||
                (static_cast<size_t>(column) < filled.size() && filled[column]))
                throw InvalidDataError(kAddress);
            const XmlElement* v = c.Child("v", kMain);
            const std::string_view stored = v ? std::string_view(v->Text) : std::string_view();
            // openpyxl writes an empty <v/> beside a formula it never computed: no result
            // either, and counted, so the user learns the book needs recalculating.
            const bool noResult = c.Child("f", kMain) && (!v || v->Text.empty());
            const std::string* typeAttribute = c.Attribute("t");
            const std::string_view type = typeAttribute ? std::string_view(*typeAttribute) : std::string_view();
            if (!(type.empty() || type == "b" || type == "d" || type == "e" || type == "n" ||
                  type == "s" || type == "str" || type == "inlineStr"))
                throw InvalidDataError("Не удалось прочитать ячейку XLSX: тип «" + std::string(type) +
                                       "» не поддерживается. Сохраните лист как CSV и повторите "
                                       "импорт.");
            std::string value;
            // Comes before the types, so a formula without a result counts as missing whatever
            // type its cell names, and its text stays empty.
            if (noResult) {
                ++missing;
            } else if (type == "s") {
                const std::optional<int32_t> index = ParseInt(stored);
                if (!index || *index < 0 || static_cast<size_t>(*index) >= shared.size())
                    throw InvalidDataError(
                        "Не удалось прочитать текст ячейки в книге XLSX. Сохраните нужный лист "
                        "как новый файл XLSX или CSV.");
                // Copied, not moved: several cells may refer to the same string.
                value = shared[*index];
            } else if (type == "inlineStr") {
                c.ForEach([&](const XmlElement& e) {
                    if (e.Is("t", kMain))
                        value += e.Text;
                });
            } else if (type == "b") {
                value = stored == "1" ? "Да" : "Нет";
            } else if (type == "e") {
                // The cell stays empty and only the count is handed on, through WithErrorCells.
                ++errors;
            } else if (type == "str" || type == "d") {
                value = std::string(stored);
            } else {
                // With s="2" the format id is styles[2]; if that is 164, the code is looked up as
                // custom[164]. A style that is absent, not a number or out of range means format
                // 0.
                const std::string* s = c.Attribute("s");
                const int32_t style = s ? ParseInt(*s).value_or(0) : 0;
                const int32_t id = style >= 0 && static_cast<size_t>(style) < styles.size()
                                       ? styles[style]
                                       : 0;
                const auto code = custom.find(id);
                value = SpreadsheetFormat::Show(
                    stored, id,
                    code != custom.end() ? std::optional<std::string>(code->second) : std::nullopt,
                    date1904);
            }
            budget.Reserve(static_cast<int64_t>(TableText::Units(value)) * 2 + 80);
            if (static_cast<size_t>(column) >= values.size()) {
                // Fills the gap up to this column: D after A leaves B and C empty and not marked
                // as filled, so a cell that comes later in the row can still take them.
                values.resize(column + 1);
                filled.resize(column + 1, false);
            }
            values[column] = std::move(value);
            filled[column] = true;
            ++held;
            if (++cells > kMaxCellElements)
                throw InvalidDataError(
                    "На листе больше 1 000 000 ячеек с записями. Удалите лишние ячейки или "
                    "разделите данные на несколько файлов.");
        }
        // A row without cells is dropped, but its number stays taken, so a second row with it is
        // still refused.
        if (held == 0)
            continue;
        const size_t width = values.size();
        widest = std::max(widest, width);
        // The current row is not in `rows` yet, hence the + 1. One wide row raises the width for
        // all rows, so the product is checked again at each row.
        if (static_cast<int64_t>(rows.size() + 1) * static_cast<int64_t>(widest) > kMaxRectangle)
            throw InvalidDataError(
                "Диапазон листа слишком велик: при чтении допускается до 1 016 384 ячеек вместе "
                "с заголовком и пустыми ячейками между данными. Удалите лишние строки и столбцы "
                "или разделите лист на части.");
        budget.Reserve(static_cast<int64_t>(width) * 8 + 64);
        rows.push_back(std::move(values));
        // A moved-from vector has no defined content, so the next row starts with a fresh one.
        values = {};
        numbers.push_back(rowNumber);
        if (rows.size() > static_cast<size_t>(TableReader::kMaxRecords))
            throw InvalidDataError(
                "В таблице больше 100 000 строк данных. Разделите её на несколько файлов.");
    }
    // The shared strings are dropped once the sheet is read; the cells hold their copies.
    std::vector<std::string>().swap(shared);
    // Gives back only what the shared strings were charged; the charges for the cells stay, as
    // their texts live on in the table.
    budget.Release(sharedCharged);
    // The two lists run in parallel: numbers[i] is the sheet row of rows[i], so both are filled
    // only for kept rows.
    const TableData table = TableReader::Normalize(std::move(rows), std::move(numbers), missing,
                                                   sheet.Name, header, budget, firstRow);
    // Records the sheet, the header choice and the first row that were used, so the table carries
    // the settings it was read with.
    return table.WithImport(TableImportOptions::Xlsx(sheet.Path, sheet.Name, header, firstRow))
        .WithErrorCells(errors);
}

Workbook::Workbook(const Paths::Selection& selection, std::stop_token stop)
    : impl_(std::make_unique<Impl>()) {
    try {
        Guarded([&] { impl_->OpenBook(selection, stop); });
    } catch (...) {
        // Frees the archive and the copy of the file before the error goes on to the caller.
        impl_->Close();
        throw;
    }
}

// An empty shell for FromBytes, with no archive until OpenArchive has run.
Workbook::Workbook() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<Workbook> Workbook::FromBytes(std::string bytes) {
    std::unique_ptr<Workbook> book(new Workbook());
    // The bytes have to be in their final place before OpenArchive, because the archive keeps
    // pointing at them.
    book->impl_->bytes = std::move(bytes);
    try {
        Guarded([&] { book->impl_->OpenArchive(); });
    } catch (...) {
        book->impl_->Close();
        throw;
    }
    return book;
}

// Defined here because the destruction of `impl_` needs the complete Impl.
Workbook::~Workbook() = default;

const std::vector<Workbook::Sheet>& Workbook::Sheets() const { return impl_->sheets; }

bool Workbook::Date1904() const { return impl_->date1904; }

TableData Workbook::Read(const std::string& sheetPath, std::stop_token stop,
                         OperationAccounting* budget, bool header, int32_t firstRow) {
    OperationAccounting own;
    OperationAccounting& used = budget ? *budget : own;
    // Charges to a budget passed in remain after the call, so several reads with the same one add
    // up. Without one, each call counts for itself.
    used.Reserve(impl_->directoryCost);
    const Sheet* sheet = nullptr;
    for (const Sheet& s : impl_->sheets)
        if (s.Path == sheetPath)
            sheet = &s;
    if (!sheet)
        throw InvalidDataError("Лист не принадлежит книге");
    return Guarded([&] { return impl_->ReadSheet(*sheet, stop, used, header, firstRow); });
}

// Sheets and Date1904 still answer afterwards, but Read fails, because Open finds no archive.
void Workbook::Dispose() { impl_->Close(); }

// "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" both become "xl/worksheets/sheet1.xml":
// a relative target starts at "xl/", one with a leading slash at the root of the archive.
std::string Workbook::Resolve(std::string_view target) {
    if (target.find(':') != std::string_view::npos || target.find('\\') != std::string_view::npos)
        throw InvalidDataError(
            "Данные листа находятся вне книги. Скопируйте лист в отдельную книгу XLSX и "
            "повторите импорт.");
    std::string path;
    if (!target.empty() && target.front() == '/') {
        while (!target.empty() && target.front() == '/')
            target.remove_prefix(1);
        path = std::string(target);
    } else {
        path = "xl/" + std::string(target);
    }
    std::vector<std::string_view> kept;
    // The kept segments are views into `path`, so it must stay unchanged until they are joined.
    const std::string_view whole(path);
    for (size_t start = 0; start <= whole.size();) {
        const size_t end = std::min(whole.find('/', start), whole.size());
        const std::string_view segment = whole.substr(start, end - start);
        start = end + 1;
        if (segment == "..") {
            // "../../a.xml" ends here: the first ".." removes "xl" and the second finds nothing to
            // remove.
            if (kept.empty())
                throw InvalidDataError("Неверный путь листа");
            kept.pop_back();
        } else if (!segment.empty() && segment != ".") {
            kept.push_back(segment);
        }
    }
    std::string out;
    for (std::string_view segment : kept) {
        if (!out.empty())
            out += '/';
        out += segment;
    }
    // "../a.xml" gets through the loop as "a.xml" and is refused here, since a sheet has to lie
    // under "xl/".
    if (out.rfind("xl/", 0) != 0)
        throw InvalidDataError("Лист вне книги");
    return out;
}

}  // namespace daduz
