/*
 * Turns a numeric series into value texts and writes one PNG per value. Values checks and expands
 * the form's fields, Targets pairs them with numbered files, and both writers need the two lists
 * to have equal length. WritePlain draws and replaces file after file; WriteMarked does the same
 * under the code store's lock, after a dry run has shown that the codes suffice. Both test for
 * cancellation before drawing and again before writing, and files already written stay.
 * ReplaceAccess answers separately whether a name in a folder can be replaced.
 */
#include "output/BarcodeSequence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "codes/FieldCounterStore.h"
#include "codes/HonestCodeRules.h"
#include "codes/HonestCodeStore.h"
#include "core/base/Errors.h"
#include "core/base/Task.h"
#include "export/DaduzFileExport.h"
#include "render/draw/SceneExport.h"

namespace daduz {

namespace {

constexpr const char* kRangeText =
    "Проверьте диапазон, положительный шаг, количество 1–10000 и разрядность 0–100";
// A series whose last value the numbers cannot hold, in words and not as the machine's.
constexpr const char* kPastText =
    "Последнее число серии больше 18 446 744 073 709 551 615. Уменьшите начало, шаг или количество";

// Accepts a JSON string of ASCII digits only, so signs, spaces and JSON numbers are refused. "007"
// gives 7; "3000000000" fits uint64_t but fails for int32_t. Each refusal carries the same range
// text.
template <class T>
T Digits(const JsonValue& series, std::string_view key) {
    const JsonValue* v = series.IsObject() ? series.Find(key) : nullptr;
    if (v == nullptr || !v->IsString()) throw InvalidDataError(kRangeText);
    const std::string& text = v->AsString();
    for (char c : text) {
        if (c < '0' || c > '9') throw InvalidDataError(kRangeText);
    }
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw InvalidDataError(kRangeText);
    }
    return value;
}

// Lenient, unlike Digits: a missing member or one of another type counts as empty text.
std::string Text(const JsonValue& series, std::string_view key) {
    const JsonValue* v = series.IsObject() ? series.Find(key) : nullptr;
    return v != nullptr && v->IsString() ? v->AsString() : std::string();
}

// Characters as the form counts them: UTF-16 units.
int64_t Units(std::string_view utf8) {
    int64_t units = 0;
    for (unsigned char c : utf8) {
        // Continuation bytes are skipped, so only lead bytes count. "Я" is two bytes and one unit;
        // a character of four bytes counts as two units, its surrogate pair.
        if ((c & 0xC0) == 0x80) continue;
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

// The 300 dpi PNG of one document.
std::vector<uint8_t> Picture(const JsonValue& single, const SceneBuilder& builder, TextShaper* shaper) {
    Scene scene = builder.Build(single, shaper);
    // The scene is disposed on both paths, including when rasterising throws.
    try {
        std::vector<uint8_t> png = SceneExport::Raster(scene, 300, false);
        scene.Dispose();
        return png;
    } catch (...) {
        scene.Dispose();
        throw;
    }
}

// A name that became a folder, link or FIFO during the run is refused before the atomic
// replace could meet it; the picture's size is checked before anything is written.
void CheckTarget(const Paths::Selection& target, size_t bytes) {
    struct stat st{};
    // lstat looks at the name itself, so even a link to an ordinary file is refused. A name that
    // doesn't exist yet passes this test.
    if (::lstat(target.Path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        throw PraloError("LOCAL_FILE_REQUIRED", target.Path);
    }
    target.Revalidate(true);
    if (int64_t(bytes) > BarcodeSequence::kMaxPicture) throw PraloError("OUTPUT_LIMIT", "");
}

// Only a view: the vector has to outlive its use.
std::string_view Bytes(const std::vector<uint8_t>& png) {
    return std::string_view(reinterpret_cast<const char*>(png.data()), png.size());
}

}  // namespace

JsonValue BarcodeSequence::Defaults() {
    // Numbers are stored as strings because Digits accepts nothing else.
    JsonValue d = JsonValue::MakeObject();
    d.Set("prefix", JsonValue::String(""));
    d.Set("start", JsonValue::String("1"));
    d.Set("increment", JsonValue::String("1"));
    d.Set("count", JsonValue::String("3"));
    d.Set("postfix", JsonValue::String(""));
    d.Set("padding", JsonValue::String("0"));
    return d;
}

std::vector<std::string> BarcodeSequence::Values(const JsonValue& series) {
    const uint64_t start = Digits<uint64_t>(series, "start");
    const uint64_t increment = Digits<uint64_t>(series, "increment");
    const int32_t count = Digits<int32_t>(series, "count");
    const int32_t padding = Digits<int32_t>(series, "padding");
    if (increment == 0 || count < 1 || count > kMaxCount || padding < 0 || padding > kMaxPadding) {
        throw InvalidDataError(kRangeText);
    }
    uint64_t span = 0;
    uint64_t last = 0;
    // The values only grow, so checking the last one covers them all. With start
    // 18446744073709551615 and increment 1, count 1 passes with span 0, while count 2 overflows in
    // the addition.
    if (__builtin_mul_overflow(uint64_t(count - 1), increment, &span) ||
        __builtin_add_overflow(start, span, &last)) {
        throw InvalidDataError(kPastText);
    }
    const std::string prefix = Text(series, "prefix");
    const std::string postfix = Text(series, "postfix");
    // An upper estimate made before anything is allocated; 20 is the digit count of the largest
    // uint64_t. Three values without prefix, postfix or padding give 3 × (20 + 64) × 4 = 1008. At
    // 10000 values and padding up to 20, prefix and postfix together may have 3271 units.
    const int64_t estimate = int64_t(count) *
                             (Units(prefix) + Units(postfix) + std::max<int64_t>(padding, 20) + 64) *
                             4;
    if (estimate > kMaxEstimate) {
        throw InvalidDataError("Слишком много файлов. Уменьшите количество");
    }
    std::vector<std::string> values;
    values.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        std::string number = std::to_string(start + uint64_t(i) * increment);
        // Padding is a minimum width: with 3, the numbers 9 and 1000 become "009" and "1000".
        if (number.size() < size_t(padding)) number.insert(0, size_t(padding) - number.size(), '0');
        values.push_back(prefix + number + postfix);
    }
    return values;
}

std::string BarcodeSequence::FileName(int64_t n) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%05lld", static_cast<long long>(n));
    return std::string("barcode-") + digits + ".png";
}

std::vector<Paths::Selection> BarcodeSequence::Targets(const std::string& folder, int32_t count) {
    std::vector<Paths::Selection> targets;
    // A negative count would turn into a huge size_t; clamped to zero, it gives an empty list.
    targets.reserve(size_t(std::max(count, 0)));
    for (int32_t n = 1; n <= count; ++n) {
        // A link left in the folder at a picture's name is refused, never written through.
        targets.push_back(Paths::Selection::ForOutput(folder + "/" + FileName(n)));
    }
    return targets;
}

void BarcodeSequence::WritePlain(const JsonValue& barcode, const JsonValue& document,
                                 const std::vector<std::string>& values,
                                 const std::vector<Paths::Selection>& targets,
                                 const SceneBuilder& builder, TextShaper* shaper,
                                 std::stop_token cancel,
                                 const std::function<void(int32_t)>& progress) {
    // Checked before the first file, so mismatched lists write nothing.
    if (values.size() != targets.size()) throw InvalidDataError("Неверный план последовательности");
    for (size_t i = 0; i < values.size(); ++i) {
        if (cancel.stop_requested()) throw OperationCancelled();
        const std::vector<uint8_t> png = Picture(
            DaduzFileExport::BarcodeDocument(barcode, document, shaper, values[i]), builder, shaper);
        // Drawing takes time, so a stop requested meanwhile is honoured before this file is
        // touched.
        if (cancel.stop_requested()) throw OperationCancelled();
        CheckTarget(targets[i], png.size());
        Paths::AtomicUserFile(targets[i].Path, Bytes(png), size_t(kMaxPicture));
        // Called after the write, so the number reported is of finished files.
        if (progress) progress(int32_t(i + 1));
    }
}

bool BarcodeSequence::Marked(const JsonValue& barcode, const std::vector<std::string>& values) {
    const JsonValue* kind = barcode.IsObject() ? barcode.Find("kind") : nullptr;
    if (kind == nullptr || !kind->IsString() ||
        (kind->AsString() != "gs1DataMatrix" && kind->AsString() != "dataMatrix")) {
        return false;
    }
    for (const std::string& value : values) {
        // One matching value is enough: a mixed series counts as marked as a whole.
        if (HonestCodeRules::Parse(value, false)) return true;
    }
    return false;
}

std::unique_ptr<FieldNumbering> BarcodeSequence::WriteMarked(
    const std::string& codes, const JsonValue& barcode, const JsonValue& document,
    const std::vector<std::string>& values, const std::vector<Paths::Selection>& targets,
    const SceneBuilder& builder, std::stop_token cancel,
    const std::function<void(int32_t)>& progress) {
    if (values.size() != targets.size()) throw InvalidDataError("Неверный план последовательности");
    const std::string counters = Paths::At(FieldCounterStore::kRelativePath);
    const std::string codesPath = codes.empty() ? Paths::At(HonestCodeStore::kRelativePath) : codes;
    const HonestCodeStore store(codesPath);
    auto numberingOver = [&] {
        return std::make_unique<FieldNumbering>(FieldCounterStore(counters), HonestCodeStore(codesPath));
    };
    // The lock covers both the dry run and the writing, so the codes counted as available can't be
    // taken in between by another holder of the same lock.
    return store.WithLock([&]() -> std::unique_ptr<FieldNumbering> {
        TextShaper shaper;
        std::vector<JsonValue> documents;
        documents.reserve(values.size());
        // One numbering is shared by the whole dry run, so the needs of all values add up before
        // Shortage is asked.
        std::unique_ptr<FieldNumbering> dry = numberingOver();
        for (const std::string& value : values) {
            if (cancel.stop_requested()) throw OperationCancelled();
            documents.push_back(DaduzFileExport::BarcodeDocument(barcode, document, &shaper, value));
            dry->Take(documents.back());
        }
        // The caller tells the outcomes apart by the pointer: a numbering means a shortage and no
        // files written, null means that all files were written.
        if (!dry->Shortage().empty()) return dry;
        for (size_t i = 0; i < documents.size(); ++i) {
            if (cancel.stop_requested()) throw OperationCancelled();
            // Built anew for each file, so it starts from the stores and not from what the dry run
            // took.
            std::unique_ptr<FieldNumbering> numbering = numberingOver();
            JsonValue single = std::move(documents[i]);
            if (numbering->Needed(single)) single = numbering->Apply(single, numbering->Take(single));
            const std::vector<uint8_t> png = Picture(single, builder, &shaper);
            if (cancel.stop_requested()) throw OperationCancelled();
            CheckTarget(targets[i], png.size());
            // The numbering goes along with the bytes, because publishing the file and accounting
            // for its codes belong together.
            DaduzFileExport::WritePrepared(*numbering, targets[i], Bytes(png));
            if (progress) progress(int32_t(i + 1));
        }
        return nullptr;
    });
}

int BarcodeSequence::ReplaceAccess(const std::string& folder, const std::string& name) {
    // Later checks go through this descriptor, so they all concern the same folder even if its
    // path is renamed meanwhile.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno;
    int answer = 0;
    struct stat folderStat{};
    // AT_EACCESS tests the effective user, the one whose rights apply to the actual write.
    if (::faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        answer = errno;
    } else if (::fstat(dir, &folderStat) != 0) {
        answer = errno;
    } else if ((folderStat.st_mode & S_ISVTX) != 0) {
        struct stat fileStat{};
        const uid_t me = ::geteuid();
        // The entry itself is examined, not a link's target, since replacing a name depends on who
        // owns the entry. In a sticky folder owned by root, user 1000 gets EPERM for a file of
        // user 1001 and 0 for a file of their own.
        if (::fstatat(dir, name.c_str(), &fileStat, AT_SYMLINK_NOFOLLOW) == 0) {
            // root may unlink anything a sticky folder holds.
            if (me != 0 && fileStat.st_uid != me && folderStat.st_uid != me) answer = EPERM;
        } else if (errno != ENOENT) {
            answer = errno;
        }
    }
    ::close(dir);
    // errno was copied into answer at each failure, so close can't overwrite the reason.
    return answer;
}

}  // namespace daduz
