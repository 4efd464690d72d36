// Code import, loaded files and products.
#include "codes/HonestCodeStore.h"

#include <algorithm>
#include <unordered_map>

#include "codes/HonestCodeRules.h"
#include "codes/HonestFiles.h"
#include "codes/HonestKeyArchive.h"
#include "core/base/Errors.h"
#include "core/base/TextScan.h"
#include "core/base/Utf8.h"
#include "core/culture/RussianCulture.h"
#include "core/storage/Paths.h"

namespace daduz {

namespace {

// Compares the optional marks themselves, so an unset Test and a false one count as different
// here, while value_or(false) elsewhere in this code treats them alike.
bool SameTest(const HonestFile& a, const HonestFile& b) { return a.Test == b.Test; }

// Works on UTF-16 units because TextScan::IsWhiteSpace judges one unit at a time, which covers
// spaces that take several bytes in UTF-8. Text made only of white space comes back empty, since
// the second loop stops at b.
std::string Trimmed(std::string_view text) {
    const std::u16string u = Utf8::ToUtf16(text);
    size_t b = 0, e = u.size();
    while (b < e && TextScan::IsWhiteSpace(u[b])) ++b;
    while (e > b && TextScan::IsWhiteSpace(u[e - 1])) --e;
    return Utf8::FromUtf16(std::u16string_view(u).substr(b, e - b));
}

// One line judged before the store is locked: its problem, or the canonical code text
// when the line is not already that text.
struct Judged {
    // Exactly one outcome is filled in. With Accepted false, Problem holds the reason. With
    // Accepted true and Text empty, the line itself is the canonical text, which spares a second
    // copy of each code in a large file.
    bool Accepted = false;
    std::string Text;
    std::string Problem;
};

// Takes the bytes after the byte order mark and joins them in pairs. The bytes 30 04 give U+0430
// when little is true, and 04 30 give the same character when it is false.
std::string FromUtf16(std::string_view bytes, bool little) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(little ? (a | (b << 8)) : ((a << 8) | b)));
    }
    if (bytes.size() % 2 != 0) {
        units.push_back(u'\uFFFD');  // a file cut in the middle of a character
    }
    return Utf8::FromUtf16(units);
}

}  // namespace

// Strips carriage returns at both ends, then undoes table quoting: "ab""c" in quotes becomes ab"c,
// each doubled quote giving one. The size check keeps a line that is a single quote mark from
// being read as both the opening and the closing one. Spaces are left in place, so a caller that
// wants them gone trims first, as TableProblem does.
std::string HonestCodeStore::CodeLine(std::string_view line) {
    while (!line.empty() && line.front() == '\r') line.remove_prefix(1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
        std::string out;
        const std::string_view inner = line.substr(1, line.size() - 2);
        for (size_t i = 0; i < inner.size(); ++i) {
            out += inner[i];
            if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') {
                ++i;
            }
        }
        return out;
    }
    return std::string(line);
}

// Reads, splits and checks a whole file before returning anything, so a caller gets either all of
// its lines or an exception. The lines are still raw: quotes and carriage returns stay until
// ImportCodes passes each one through CodeLine.
std::vector<std::string> HonestCodeStore::ReadCodeFile(const std::string& path) {
    const auto tooLarge = [&] {
        return std::make_exception_ptr(
            InvalidDataError("Файл кодов больше 128 МиБ: " + path +
                             ". Разделите его на несколько файлов и загрузите их по очереди."));
    };
    const auto changed = [&] {
        return std::make_exception_ptr(IoError("Файл кодов изменился при чтении: " + path));
    };
    const auto folder = [&] {
        return std::make_exception_ptr(IoError("Это папка, а не файл кодов: " + path));
    };
    // The three lambdas build an exception only if ReadBounded asks for one, which lets the shared
    // reader fail with messages that speak of code files and name the path.
    const auto bytes = Paths::ReadBounded(path, kMaxCodeFileBytes, tooLarge, changed, folder, false);
    std::vector<std::string> lines = TextLines(*bytes);
    if (const auto problem = TableProblem(lines)) {
        throw InvalidDataError("Файл " + path + " не загружен. " + *problem);
    }
    return lines;
}

// Looks for the first line that is not a code itself but has a code in one of its columns, and
// returns the message for the user. Returning nothing does not mean that the lines are valid
// codes: other bad lines pass through here and get their own error in ImportCodes.
std::optional<std::string> HonestCodeStore::TableProblem(const std::vector<std::string>& lines) {
    static constexpr std::pair<char, std::string_view> kSeparators[] = {
        {'\t', "табуляция"}, {';', "точка с запятой"}, {',', "запятая"}};
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // Most of the cost is in Parse, so a line without a separator is passed over before any
        // parsing.
        if (line.find_first_of("\t;,") == std::string_view::npos) {
            continue;
        }
        // ";" and "," are characters a code may hold: a line that is a code stays one.
        if (HonestCodeRules::Parse(CodeLine(line), false)) {
            continue;
        }
        // Each separator present in the line is tried on its own, in the order tab, semicolon,
        // comma, and the first split that yields a code decides which one the message names.
        for (const auto& [separator, name] : kSeparators) {
            if (line.find(separator) == std::string_view::npos) {
                continue;
            }
            // Fields split as a table writes them: a separator inside quotes is text.
            std::vector<std::string_view> fields;
            bool quoted = false;
            size_t start = 0;
            // The loop runs one step past the last character so that the final field is closed
            // too. The end test comes first in the condition, so line[at] is not read there.
            for (size_t at = 0; at <= line.size(); ++at) {
                if (at == line.size() || (line[at] == separator && !quoted)) {
                    fields.push_back(line.substr(start, at - start));
                    start = at + 1;
                } else if (line[at] == '"') {
                    quoted = !quoted;
                }
            }
            for (size_t column = 0; column < fields.size(); ++column) {
                // The field is trimmed before CodeLine, because quotes are recognised only when
                // they are the very first and last characters.
                if (HonestCodeRules::Parse(CodeLine(Trimmed(fields[column])), false)) {
                    return "Коды стоят в столбце таблицы: строка " + std::to_string(i + 1) +
                           ", столбец " + std::to_string(column + 1) + ", разделитель — " +
                           std::string(name) +
                           ". Сохраните в файле только коды, по одному в строке, и загрузите "
                           "его снова.";
                }
            }
        }
    }
    return std::nullopt;
}

// Brings the bytes to UTF-8 by their byte order mark and cuts them at line feeds. Input without a
// mark is taken as it is. Carriage returns stay in the lines for CodeLine to remove.
std::vector<std::string> HonestCodeStore::TextLines(std::string_view bytes) {
    std::string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        // The view is pointed at text, which is declared outside the branches because it must
        // outlive every later use of bytes.
        text = FromUtf16(bytes.substr(2), true);
        bytes = text;
    } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
               static_cast<unsigned char>(bytes[1]) == 0xFF) {
        text = FromUtf16(bytes.substr(2), false);
        bytes = text;
    }
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }
    // The number of pieces is one more than the number of line feeds: "a\nb\n" has two line feeds
    // and gives a, b and an empty piece. A file with exactly kMaxCodeLines lines may therefore
    // reach kMaxCodeLines + 1 pieces, but only when it ends with a line feed. The limit is checked
    // before the vector is reserved.
    const size_t count = size_t(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    if (count > kMaxCodeLines + 1 || (count == kMaxCodeLines + 1 && !bytes.ends_with('\n'))) {
        throw InvalidDataError("В файле кодов больше " +
                               RussianCulture::Grouped(static_cast<int64_t>(kMaxCodeLines)) +
                               " строк. Разделите его на несколько файлов и загрузите их по очереди.");
    }
    std::vector<std::string> lines;
    lines.reserve(count);
    size_t start = 0;
    // Using <= lets start equal the size after a final line feed, which yields the trailing empty
    // line. Empty input likewise gives one empty line.
    while (start <= bytes.size()) {
        const size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(bytes.substr(start));
            break;
        }
        lines.emplace_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

HonestImport HonestCodeStore::Import(const std::string& name, const std::vector<std::string>& lines,
                                     std::optional<HonestFile> file, const Check& check,
                                     const Refresh& refresh,
                                     const std::set<std::string, std::less<>>* keep,
                                     bool test) const {
    // A missing check must stay an empty function, since ImportCodes tests it before calling. The
    // lambda holds check by reference, which is enough because the judging ends before this call
    // returns.
    CodeCheck byCode;
    if (check) {
        byCode = [&check](const HonestCodeRules::Code& code) { return check(code.Text); };
    }
    return ImportCodes(name, lines, std::move(file), byCode, refresh, keep, test);
}

// Works in three stages: judge every line, merge the accepted ones into the store under the lock,
// then update the record of the file and write. A bad line becomes an error in the result and does
// not stop the others, while going over the code limit throws and abandons the whole import before
// Write. Without a file, codes go to the current organisation and no file record is made.
HonestImport HonestCodeStore::ImportCodes(const std::string& name, const std::vector<std::string>& lines,
                                          std::optional<HonestFile> file, const CodeCheck& check,
                                          const Refresh& refresh,
                                          const std::set<std::string, std::less<>>* keep,
                                          bool test) const {
    // The rules and the caller's check are pure: judged before the lock, so other copies
    // wait only for the merge and the write.
    std::vector<Judged> judged;
    judged.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string text = CodeLine(lines[i]);
        // Only an empty last line is dropped, as the mark of a final line feed. An empty line in
        // the middle is judged like any other. One Judged is pushed per line, so judged[i] matches
        // lines[i] and i + 1 is the number shown to the user.
        if (text.empty() && i + 1 == lines.size()) {
            break;
        }
        HonestCodeRules::Result parsed = HonestCodeRules::Parse(text, false);
        Judged j;
        if (!parsed) {
            j.Problem = std::move(*parsed.Problem);
        } else if (auto problem = check ? check(*parsed.Value) : std::nullopt) {
            j.Problem = std::move(*problem);
        } else {
            j.Accepted = true;
            if (parsed.Value->Text != lines[i]) {
                j.Text = std::move(parsed.Value->Text);
            }
        }
        judged.push_back(std::move(j));
    }
    return WithLock([&] {
        DataPtr data = Read(true);
        // Loading the same source again would otherwise list it twice under a new Id. Taking over
        // the Id of the matching record makes the steps below merge into it. Owner, Test and
        // Remark must agree, and records with an Order, as well as refreshes, are left out because
        // they keep the Id they came with.
        if (file && !refresh && !file->Source.empty() && file->Order.empty()) {
            const std::string owner = file->Owner();
            for (const HonestFile& other : data->Files) {
                if (other.Id != file->Id && other.Source == file->Source &&
                    other.Owner() == owner && other.Order.empty() && SameTest(other, *file) &&
                    other.Remark == file->Remark) {
                    file->Id = other.Id;
                    break;
                }
            }
        }
        const std::string owner = file ? file->Owner() : data->Organisation;
        // Entries store their owner as a number into Texts, so the name is interned once here and
        // compared as a number for each line.
        const uint32_t ownerId = data->Texts.Intern(owner);
        const bool fileTest = file && file->Test.value_or(false);
        const bool markTest = test || fileTest;
        const bool remarkFile = file && file->Remark;
        const bool pooled = data->Pooled();
        size_t count = data->EntryCount();
        // Maps a GTIN to an index rather than a pointer, because new products are appended to
        // data->Products during the loop and an index stays valid when that happens.
        std::unordered_map<std::string, size_t> products;
        for (size_t i = 0; i < data->Products.size(); ++i) {
            products.emplace(data->Products[i].Gtin, i);
        }
        std::unordered_map<std::string, int32_t> firstLine;
        firstLine.reserve(judged.size());
        // Collects the keys this file is recorded as holding, whether their entries are new,
        // already in the store or archived as printed. Refused lines of the wrong kind do not get
        // here.
        std::map<std::string, std::set<std::string>> fileKeys;
        // Printed codes whose entries have left the store are still never taken in again.
        const std::vector<HonestKeyArchive::Digest> archived =
            HonestKeyArchive::Beside(Path()).Read();
        HonestImport result;
        result.File = name;
        result.Lines = static_cast<int32_t>(lines.size());
        bool changed = false;
        // Whether a product's codes are pack codes, as its first code with a text shows.
        // A label's matrix has the kind of its product's codes: a code of the other kind
        // taken from a code file would stop every print that reaches it.
        std::unordered_map<size_t, std::optional<bool>> kinds;
        // Scans the entries of a product once and remembers the answer, including "not known yet"
        // for a product without any code text. It returns a reference so that the loop below can
        // fill in the kind when the first code arrives.
        const auto packs = [&](size_t index) -> std::optional<bool>& {
            auto [kind, fresh] = kinds.emplace(index, std::nullopt);
            if (fresh) {
                for (const Entry& e : data->Products[index].Entries()) {
                    if (!e.Removed && !e.Code.empty()) {
                        kind->second = HonestCodeRules::IsPack(e.Code);
                        break;
                    }
                }
            }
            return kind->second;
        };
        for (size_t i = 0; i < judged.size(); ++i) {
            const auto line = static_cast<int32_t>(i + 1);
            if (!judged[i].Accepted) {
                result.Errors.emplace_back(line, std::move(judged[i].Problem));
                continue;
            }
            // An empty Text means that the line was canonical already, so the line is used
            // directly.
            const std::string& text = judged[i].Text.empty() ? lines[i] : judged[i].Text;
            // The canonical text begins (01) (21), or is a pack code: its store key is the
            // key the rules read.
            const std::string key = StoredKey(text);
            // The store key starts with the 14 characters of the GTIN, which is how a code finds
            // its product.
            const std::string gtin = key.substr(0, 14);
            auto [it, added] = products.emplace(gtin, data->Products.size());
            if (added) {
                HonestCodeProduct product;
                product.Gtin = gtin;
                data->Products.push_back(std::move(product));
            }
            Product& product = data->Products[it->second];
            Entry* entry = product.Find(key);
            const bool pack = HonestCodeRules::IsPack(text);
            // Codes written into a label's own data are that label's: only files are held
            // to their product's kind.
            if (file && entry == nullptr && packs(it->second).value_or(pack) != pack) {
                // Only codes new to the store are refused. When the product's kind is unknown,
                // value_or(pack) compares the code's kind with itself, so the first code may be of
                // either kind.
                result.Errors.emplace_back(line, pack ? "код пачки, а у этого товара коды единиц товара"
                                                      : "код единицы товара, а у этого товара коды пачек");
                continue;
            }
            if (file) {
                fileKeys[gtin].insert(key);
            }
            if (entry != nullptr) {
                // The same key with another text, or with another owner, is a conflict. A stored
                // entry without text cannot disagree about it, so only its owner is compared.
                const bool mismatch =
                    (!entry->Code.empty() && entry->Code != text) || entry->Owner != ownerId;
                // The Remark, Test and Conflict marks are only ever raised here: a later ordinary
                // file does not clear them.
                if (!entry->Remark && remarkFile) {
                    entry->Remark = true;
                    changed = true;
                }
                // Entered only when a mark really goes up, so importing the same file again leaves
                // changed false. An entry that becomes a test code also loses its pool mark and
                // job, just as a new test code is given no pool mark.
                if ((markTest && !entry->Test) || (mismatch && !entry->Conflict)) {
                    if (markTest && !entry->Test) {
                        entry->Test = true;
                        entry->Pool = HonestPoolMark::None;
                        entry->PoolJob = 0;
                    }
                    entry->Conflict = entry->Conflict || mismatch;
                    changed = true;
                }
                if (const auto seen = firstLine.find(key); seen != firstLine.end()) {
                    result.Errors.emplace_back(line, "повтор: тот же код, что и в " +
                                                         std::to_string(seen->second) +
                                                         "-й строке");
                } else {
                    firstLine.emplace(key, line);
                    ++result.Repeated;
                    if (entry->State == HonestCodeState::Printed) {
                        ++result.Printed;
                    }
                }
                continue;
            }
            firstLine.emplace(key, line);
            // An archived code has no entry to mark, so it is counted as both repeated and printed
            // and none is added. Its key stays in fileKeys and so in the record of the file.
            if (HonestKeyArchive::Contains(archived, key)) {
                ++result.Repeated;
                ++result.Printed;
                continue;
            }
            // The limit covers all entries in the store, not just this file. Throwing here skips
            // Write, so the codes merged from earlier lines are not written.
            if (count + 1 > kMaxCodes) {
                throw InvalidDataError("Нельзя загрузить больше " +
                                       RussianCulture::Grouped(static_cast<int64_t>(kMaxCodes)) +
                                       " кодов на одном устройстве. Проверьте, какие файлы "
                                       "кодов уже загружены, прежде чем добавлять новые.");
            }
            ++count;
            HonestCodeEntry code;
            code.Code = text;
            code.Key = key;
            code.Owner = ownerId;
            code.Remark = remarkFile;
            code.Test = markTest;
            // In a pooled store a new ordinary code starts as Out, while test codes carry no pool
            // mark.
            code.Pool = pooled && !markTest ? HonestPoolMark::Out : HonestPoolMark::None;
            product.Add(std::move(code));
            // The kind may have been remembered as unknown before this code was added. Setting it
            // now holds the later lines of the same file to the kind of the first accepted one.
            if (std::optional<bool>& kind = packs(it->second); !kind) {
                kind = pack;
            }
            ++result.Accepted[gtin];
        }
        bool fileStored = false;
        // A file that gave no usable key leaves the existing record untouched, so a reload full of
        // errors neither empties the record nor removes codes.
        if (file && !fileKeys.empty()) {
            const auto stored = std::find_if(data->Files.begin(), data->Files.end(),
                                             [&](const HonestFile& f) { return f.Id == file->Id; });
            // A refresh replaces the old contents of the file. Say the old record has A, B and C
            // and the new lines only A: if B is available and C is not, B leaves the store, C
            // stays in the record, and refresh receives 1 removed and 1 kept. Keys that other
            // files or keep still hold are skipped and appear in neither count.
            if (refresh) {
                std::set<std::string, std::less<>> others;
                for (const HonestFile& f : data->Files) {
                    if (f.Id != file->Id) {
                        for (const auto& [gtin, keys] : f.Keys) {
                            others.insert(keys.begin(), keys.end());
                        }
                    }
                }
                if (keep != nullptr) {
                    others.insert(keep->begin(), keep->end());
                }
                int32_t removed = 0, kept = 0;
                // When the store has no record with this Id, the keys that came with the passed
                // file serve as the old contents.
                const HonestFile& old = stored != data->Files.end() ? *stored : *file;
                for (const auto& [gtin, keys] : old.Keys) {
                    Product* product = data->FindProduct(gtin);
                    for (const std::string& key : keys) {
                        if (fileKeys[gtin].contains(key) || others.contains(key)) {
                            continue;
                        }
                        // A key of a product the store no longer has is left alone.
                        Entry* entry = product != nullptr ? product->Find(key) : nullptr;
                        if (entry == nullptr) {
                            continue;
                        }
                        if (data->Available(*entry)) {
                            entry->Removed = true;
                            ++removed;
                        } else {
                            fileKeys[gtin].insert(key);
                            ++kept;
                        }
                    }
                    if (product != nullptr) {
                        // Entries are flagged first and erased in one pass per product, after the
                        // last Find for that product.
                        product->RemoveIf([](const Entry& e) { return e.Removed; });
                    }
                }
                // Indexing fileKeys by GTIN in the check above creates empty sets for products the
                // new file no longer has. They are dropped here so that the record does not list
                // products without keys.
                std::erase_if(fileKeys, [](const auto& g) { return g.second.empty(); });
                refresh(removed, kept);
            } else if (stored != data->Files.end()) {
                // Without a refresh, loading into an existing record only adds: the record ends up
                // with the union of its old keys and the new ones.
                for (const auto& [gtin, keys] : stored->Keys) {
                    fileKeys[gtin].insert(keys.begin(), keys.end());
                }
            }
            // This ends the use of stored and old, which point into data->Files. The new record
            // takes its details from the passed file and its keys from fileKeys, and it goes to
            // the end of the list.
            std::erase_if(data->Files, [&](const HonestFile& f) { return f.Id == file->Id; });
            HonestFile record = *file;
            record.Keys.clear();
            for (auto& [gtin, keys] : fileKeys) {
                record.Keys[gtin] = std::vector<std::string>(keys.begin(), keys.end());
            }
            data->Files.push_back(std::move(record));
            fileStored = true;
        }
        if (const int32_t accepted = result.AcceptedTotal(); accepted > 0) {
            std::string text = "Загружено " + std::to_string(accepted) + " из файла «" + name + "»";
            if (!result.Errors.empty()) {
                text += ", с ошибками " + std::to_string(result.Errors.size());
            }
            Log(*data, std::move(text));
        }
        // A stored file record counts as a change even if every code in it was known. An import
        // that altered nothing skips the write.
        if (fileStored || changed || result.AcceptedTotal() > 0) {
            Write(data, false);
        }
        return result;
    });
}

// Joins the legacy list with the records in the store, legacy ones first. A legacy file is left
// out if the store has a record with the same Id or if RemoveLoadedFile has marked it as removed.
std::vector<HonestFile> HonestCodeStore::AllFiles() const {
    return WithLock([&] {
        DataPtr data = Read(false);
        std::vector<HonestFile> out;
        auto [legacy, unreadable] = HonestFiles::Read(LegacyFilesPath());
        for (HonestFile& f : legacy) {
            const bool stored = std::any_of(data->Files.begin(), data->Files.end(),
                                            [&](const HonestFile& s) { return s.Id == f.Id; });
            if (!stored && !data->RemovedLegacyFiles.contains(f.Id)) {
                out.push_back(std::move(f));
            }
        }
        out.insert(out.end(), data->Files.begin(), data->Files.end());
        return out;
    });
}

// Returns false only when codes would be lost and force is not set, in which case nothing has been
// changed and the caller can ask and call again with force. It returns true once the file is gone,
// also when it was gone already.
bool HonestCodeStore::RemoveLoadedFile(const HonestFile& file, bool force) const {
    return WithLock([&] {
        DataPtr data = Read(true);
        if (file.Owner() != data->Organisation) {
            throw InvalidDataError("Данные изменились. Повторите действие");
        }
        auto [legacy, unreadable] = HonestFiles::Read(LegacyFilesPath());
        // Without the legacy list it cannot be known whether the Id must also be marked as removed
        // there, so the method stops before changing anything.
        if (unreadable) {
            throw InvalidDataError("Список файлов кодов не читается");
        }
        const HonestFile* found = nullptr;
        for (const HonestFile& f : data->Files) {
            if (f.Id == file.Id) {
                found = &f;
                break;
            }
        }
        const HonestFile* legacyFound = nullptr;
        for (const HonestFile& f : legacy) {
            if (f.Id == file.Id) {
                legacyFound = &f;
                break;
            }
        }
        if (found == nullptr) {
            found = legacyFound;
        }
        if (found == nullptr || data->RemovedLegacyFiles.contains(file.Id)) {
            return true;
        }
        // A copy, because found may point into data->Files, whose record is erased below while
        // target is still in use.
        const HonestFile target = *found;
        const std::string owner = target.Owner();
        const bool fileTest = target.Test.value_or(false);
        size_t removable = 0;
        // Only free codes of the file's own owner and test kind, with the pool mark None or Out,
        // leave with the file. Reserved, printed or otherwise marked codes stay in the store
        // although their file record goes. The same test is used for counting and for removing, so
        // the two passes agree.
        const auto canGo = [&](const Entry& e) {
            return data->Text(e.Owner) == owner && e.State == HonestCodeState::Free &&
                   (e.Pool == HonestPoolMark::None || e.Pool == HonestPoolMark::Out) &&
                   e.Test == fileTest;
        };
        for (const auto& [gtin, keys] : target.Keys) {
            if (const Product* p = data->FindProduct(gtin)) {
                for (const std::string& key : keys) {
                    const Entry* e = p->Find(key);
                    removable += e != nullptr && canGo(*e) ? 1 : 0;
                }
            }
        }
        if (removable > 0 && !force) {
            return false;
        }
        for (const auto& [gtin, keys] : target.Keys) {
            if (Product* p = data->FindProduct(gtin)) {
                for (const std::string& key : keys) {
                    if (Entry* e = p->Find(key); e != nullptr && canGo(*e)) {
                        e->Removed = true;
                    }
                }
                p->RemoveIf([](const Entry& e) { return e.Removed; });
            }
        }
        std::erase_if(data->Files, [&](const HonestFile& f) { return f.Id == target.Id; });
        // The legacy list itself is not rewritten here. Remembering the Id is what keeps AllFiles
        // from showing the file again.
        if (legacyFound != nullptr) {
            data->RemovedLegacyFiles.insert(target.Id);
        }
        Write(data, false);
        return true;
    });
}

// Counts the codes of a stored file that still match its owner and test kind and have no conflict.
// Only records in the store are searched, so an unknown Id or a file known just from the legacy
// list gives 0.
int32_t HonestCodeStore::ReceivedFrom(std::string_view fileId) const {
    return WithLock([&] {
        DataPtr data = Read(false);
        const auto file = std::find_if(data->Files.begin(), data->Files.end(),
                                       [&](const HonestFile& f) { return f.Id == fileId; });
        if (file == data->Files.end()) {
            return 0;
        }
        const std::string owner = file->Owner();
        const bool fileTest = file->Test.value_or(false);
        const bool pooled = data->Pooled();
        int32_t count = 0;
        for (const auto& [gtin, keys] : file->Keys) {
            const Product* p = data->FindProduct(gtin);
            if (p == nullptr) {
                continue;
            }
            for (const std::string& key : keys) {
                const Entry* e = p->Find(key);
                // Availability is asked only in a pooled store. Without a pool an entry counts
                // whatever its state, printed ones included.
                if (e != nullptr && (!pooled || data->Available(*e)) && !e->Conflict &&
                    data->Text(e->Owner) == owner && e->Test == fileTest) {
                    ++count;
                }
            }
        }
        return count;
    });
}

std::vector<HonestProduct> HonestCodeStore::Products() const {
    return WithLock([&] {
        DataPtr data = Read(false);
        const bool pooled = data->Pooled();
        if (pooled) {
            // The pool's counts, as its change feed last gave them: the codes are there.
            return PoolProducts(*data);
        }
        std::vector<HonestProduct> out;
        // Find does not add the name to Texts. If the organisation was never interned, no entry
        // can belong to it, and the list is empty.
        const std::optional<uint32_t> owner = data->Texts.Find(data->Organisation);
        if (!owner) {
            return out;
        }
        for (const Product& p : data->Products) {
            // A product gives up to two rows, one for ordinary codes and one for remark codes, and
            // none if the current organisation has no codes in it.
            std::vector<HonestProduct> groups;
            for (const Entry& e : p.Entries()) {
                if (e.Owner != *owner) {
                    continue;
                }
                auto g = std::find_if(groups.begin(), groups.end(),
                                      [&](const HonestProduct& s) { return s.Remark == e.Remark; });
                if (g == groups.end()) {
                    HonestProduct summary;
                    summary.Gtin = p.Gtin;
                    summary.Name = e.Remark ? p.Name + " · перемаркировка" : p.Name;
                    summary.Remark = e.Remark;
                    groups.push_back(std::move(summary));
                    g = groups.end() - 1;
                }
                // Loaded counts every code of the owner, test and conflicting ones included, so it
                // can exceed Free, Printed and Reserved together. With 10 free codes of which 2
                // are test codes, Loaded is 10 and Free is 8.
                ++g->Loaded;
                const bool available = e.State == HonestCodeState::Free && !e.Test &&
                                       !e.Conflict && e.Pool == HonestPoolMark::None;
                g->Free += available ? 1 : 0;
                g->Printed += e.State == HonestCodeState::Printed ? 1 : 0;
                g->Reserved += e.State == HonestCodeState::Reserved ? 1 : 0;
            }
            out.insert(out.end(), groups.begin(), groups.end());
        }
        return out;
    });
}

std::optional<std::string> HonestCodeStore::NameOf(std::string_view gtin) const {
    // A name is an optional extra for the caller, so the listed store errors give the same empty
    // answer as an unknown product. A product counts as known only if the current organisation
    // owns at least one of its codes.
    try {
        return WithLock([&]() -> std::optional<std::string> {
            DataPtr data = Read(false);
            const std::optional<uint32_t> owner = data->Texts.Find(data->Organisation);
            for (const Product& p : data->Products) {
                if (p.Gtin == gtin && owner &&
                    std::any_of(p.Entries().begin(), p.Entries().end(),
                                [&](const Entry& e) { return e.Owner == *owner; })) {
                    return p.Name;
                }
            }
            return std::nullopt;
        });
    } catch (const InvalidDataError&) {
    } catch (const IoError&) {
    } catch (const PraloError&) {
    }
    return std::nullopt;
}

void HonestCodeStore::Rename(std::string_view gtin, std::string_view name) const {
    WithLock([&] {
        DataPtr data = Read(true);
        Product* p = data->FindProduct(gtin);
        if (p == nullptr) {
            throw InvalidDataError("Товар не найден: " + std::string(gtin));
        }
        // The length is checked after trimming, so a name of spaces alone is refused as empty. The
        // limit is in UTF-16 units: a character outside the basic plane counts as two of the 120.
        const std::string trimmed = Trimmed(name);
        const size_t length = Utf8::Utf16Length(trimmed);
        if (length < 1 || length > 120) {
            throw InvalidDataError("Введите название — не длиннее 120 символов.");
        }
        p->Name = trimmed;
        Write(data, false);
    });
}

// The first selected code that has a text decides for the whole product, which works because
// ImportCodes holds code files to one kind per product. With no such code the answer is
// gs1DataMatrix.
std::string HonestCodeStore::MatrixKind(std::string_view gtin) const {
    return WithLock([&] {
        DataPtr data = Read(false);
        for (const auto& [key, e] : SelectedCodes(*data, gtin, false)) {
            if (!e->Code.empty()) {
                return std::string(HonestCodeRules::IsPack(e->Code) ? "dataMatrix"
                                                                    : "gs1DataMatrix");
            }
        }
        return std::string("gs1DataMatrix");
    });
}

std::string HonestCodeStore::Organisation() const {
    return WithLock([&] { return Read(false)->Organisation; });
}

void HonestCodeStore::SelectOrganisation(std::string_view inn) const {
    WithLock([&] {
        DataPtr data = Read(true);
        // Choosing the organisation that is already current does not write the store.
        if (data->Organisation != inn) {
            data->Organisation = std::string(inn);
            Write(data, false);
        }
    });
}

}  // namespace daduz
