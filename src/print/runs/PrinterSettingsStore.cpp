/*
 * Reads, checks and writes the printer settings file. Reading takes bounded bytes through Parse,
 * which checks the structure, reads each profile and validates it before adding it to the
 * settings. Update and the default-printer setters take a Hold, read the current file, alter one
 * part and pass the result through Text to WriteText, so validation comes before the settings file
 * is touched. The two "OverDamaged" methods differ in reading through ReadOrSetAside, which moves
 * an unreadable file away and continues with empty settings. A plain Read takes no lock.
 */
#include "print/runs/PrinterSettingsStore.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <string_view>

#include "codes/CrossProcessLock.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/LinkCheck.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "print/jobs/DaduzPrinterBinding.h"

namespace daduz {

namespace {

// The detail names the key, queue or check that failed. Since this does not return, code after a
// failed check can rely on the condition, as Member does when it dereferences its pointer.
[[noreturn]] void Fail(std::string_view detail) {
    throw PraloError("PRINTER_SETTINGS", std::string(detail));
}

// One thread of this process at a time; the lock file keeps the other processes out.
// Recursive because a change reads and saves under one hold.
std::recursive_mutex& InProcess() {
    static std::recursive_mutex lock;
    return lock;
}

// Members are constructed in declaration order and destroyed in reverse, so the process mutex is
// taken before the lock file and stays held until `file` is gone. If Take throws, the already
// built `local` releases the mutex.
struct Hold {
    std::lock_guard<std::recursive_mutex> local;
    CrossProcessLock::Release file;

    explicit Hold(const std::string& lockPath)
        : local(InProcess()),
          file(CrossProcessLock::Take(lockPath,
                                      "Настройки принтеров сейчас меняет другая копия "
                                      "Daduz Dorvane.")) {}
};

// A missing member and one of the wrong type fail alike, with the key as detail. The reference is
// to a value inside `object` and must not outlive it.
const JsonValue& Member(const JsonValue& object, const char* key, JsonKind kind) {
    const JsonValue* v = object.Find(key);
    if (v == nullptr || v->Kind() != kind) {
        Fail(key);
    }
    return *v;
}

// A JSON number written without fraction or exponent that fits 32 bits: 8.0 is refused.
int32_t Integer(const JsonValue& object, const char* key) {
    const auto v = Member(object, key, JsonKind::Number).ToInt64();
    // Refuses a value such as 2147483648 here, before the cast could change it.
    if (!v || *v < INT32_MIN || *v > INT32_MAX) {
        Fail(key);
    }
    return static_cast<int32_t>(*v);
}

double Number(const JsonValue& object, const char* key) {
    const auto v = Member(object, key, JsonKind::Number).ToDouble();
    if (!v) {
        Fail(key);
    }
    return *v;
}

// The member's name (case-sensitive), or its number as decimal digits ("0" for the first),
// as long as it names a defined member.
template <class E, class Named>
E Enumeration(const JsonValue& object, const char* key, Named named, int count) {
    const std::string& text = Member(object, key, JsonKind::String).AsString();
    // Names are tried first; the text is read as digits when no name matches.
    if (const std::optional<E> value = named(text)) {
        return *value;
    }
    int index = -1;
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, index);
    // Each test closes a gap: `at != end` refuses "1x", the minus test refuses "-0", which would
    // otherwise read as 0, and the bound refuses "2" for an enumeration of two members.
    if (text.empty() || text.front() == '-' || ec != std::errc() || at != end || index < 0 ||
        index >= count) {
        Fail(key);
    }
    // Relies on the members being numbered from 0 to count - 1 without gaps.
    return static_cast<E>(index);
}

}  // namespace

PrinterSettingsStore PrinterSettingsStore::InProfile() {
    return PrinterSettingsStore(Paths::At(kFile));
}

// Keys and JSON types must match what Read expects. A new field has to be added here, in Read and
// in its count of 15, after which files written without it are refused.
JsonValue PrinterSettingsStore::Write(const DaduzPrinterProfile& p) {
    JsonValue o = JsonValue::MakeObject();
    o.Set("id", JsonValue::String(p.Id));
    o.Set("revision", JsonValue::Integer(p.Revision));
    o.Set("language", JsonValue::String(std::string(Name(p.Language))));
    o.Set("dpi", JsonValue::Integer(p.Dpi));
    o.Set("daduzWidthMM", JsonValue::Number(p.DaduzWidthMm));
    o.Set("daduzHeightMM", JsonValue::Number(p.DaduzHeightMm));
    o.Set("media", JsonValue::String(std::string(Name(p.Media))));
    o.Set("gapMM", JsonValue::Number(p.GapMm));
    o.Set("gapOffsetMM", JsonValue::Number(p.GapOffsetMm));
    o.Set("density", JsonValue::Integer(p.Density));
    o.Set("speedIps", JsonValue::Integer(p.SpeedIps));
    o.Set("direction", JsonValue::Integer(p.Direction));
    o.Set("shiftXDots", JsonValue::Integer(p.ShiftXDots));
    o.Set("shiftYDots", JsonValue::Integer(p.ShiftYDots));
    o.Set("tsplBitmapOneIsBlack", JsonValue::Bool(p.TsplBitmapOneIsBlack));
    return o;
}

DaduzPrinterProfile PrinterSettingsStore::Read(const JsonValue& o) {
    // All 15 keys are required below, so this count leaves no room for an unknown one.
    if (!o.IsObject() || o.Size() != 15) {
        Fail("fields");
    }
    DaduzPrinterProfile p;
    p.Id = Member(o, "id", JsonKind::String).AsString();
    p.Revision = Integer(o, "revision");
    // The last argument, 2 here and 4 for the media, is the number of members and bounds the
    // numeric form. It must grow with the enumeration.
    p.Language = Enumeration<PrinterLanguage>(o, "language", PrinterLanguageNamed, 2);
    p.Dpi = Integer(o, "dpi");
    p.DaduzWidthMm = Number(o, "daduzWidthMM");
    p.DaduzHeightMm = Number(o, "daduzHeightMM");
    p.Media = Enumeration<MediaSensing>(o, "media", MediaSensingNamed, 4);
    p.GapMm = Number(o, "gapMM");
    p.GapOffsetMm = Number(o, "gapOffsetMM");
    p.Density = Integer(o, "density");
    p.SpeedIps = Integer(o, "speedIps");
    p.Direction = Integer(o, "direction");
    p.ShiftXDots = Integer(o, "shiftXDots");
    p.ShiftYDots = Integer(o, "shiftYDots");
    p.TsplBitmapOneIsBlack = Member(o, "tsplBitmapOneIsBlack", JsonKind::Bool).AsBool();
    return p;
}

PrinterSettings PrinterSettingsStore::Read() const {
    // The two callbacks supply the exceptions for their cases. A file over the limit counts as bad
    // settings, while one that changed during the reading is an IoError, a file system failure and
    // not damage.
    const std::optional<std::string> bytes = Paths::ReadBounded(
        path_, kMaxBytes,
        [] { return std::make_exception_ptr(PraloError("PRINTER_SETTINGS", "too large")); },
        [this] {
            return std::make_exception_ptr(
                IoError("Файл настроек принтеров изменился при чтении: " + path_));
        },
        nullptr, true);
    if (!bytes) {
        return {};
    }
    return Parse(*bytes);
}

PrinterSettings PrinterSettingsStore::Parse(std::string_view bytes) {
    // Checked here as well because Parse is public and can be given bytes that did not come
    // through Read.
    if (bytes.size() > kMaxBytes) {
        Fail("too large");
    }
    JsonReader::Options options;
    options.maxDepth = kMaxDepth;
    const JsonValue root = JsonReader::Parse(bytes, options);
    if (!root.IsObject()) {
        Fail("format");
    }
    const JsonValue* version = root.Find("version");
    const JsonValue* printers = root.Find("printers");
    // Comes before the general version check so that a version of the wrong type gets its own
    // exception; a missing or different version is reported as "version" below.
    if (version != nullptr && !version->IsNumber()) {
        throw InvalidDataError("В настройках принтеров номер версии — не число");
    }
    // An empty optional also compares unequal to 1, so a version of 1.5, which is no integer,
    // fails here too.
    if (version == nullptr || version->ToInt64() != 1 || printers == nullptr ||
        !printers->IsObject()) {
        Fail("version");
    }
    // Two readers must never see different values, so a repeated top-level name is as
    // unexpected as an unknown one.
    std::set<std::string_view> seen;
    for (const auto& [key, value] : root.Members()) {
        if ((*key != "version" && *key != "printers" && *key != "daduzPrinter") ||
            !seen.insert(*key).second) {
            Fail("fields");
        }
    }
    PrinterSettings settings;
    // A null means the same as a missing member: no default printer. The named queue need not have
    // a profile under "printers".
    if (const JsonValue* d = root.Find("daduzPrinter"); d != nullptr && !d->IsNull()) {
        if (!d->IsString()) {
            Fail("daduzPrinter");
        }
        DaduzPrinterBinding::Validate({d->AsString()});
        settings.DaduzPrinter = d->AsString();
    }
    for (const auto& [queue, value] : printers->Members()) {
        // Checked before Read so that the failure names the queue; Read would report just
        // "fields".
        if (!value.IsObject()) {
            Fail(*queue);
        }
        DaduzPrinterProfile profile = Read(value);
        DaduzPrinterBinding::Validate({*queue});
        DaduzPrinterProfile::Validate(profile);
        settings.Set(*queue, profile);
    }
    return settings;
}

std::string PrinterSettingsStore::Text(const ProfileMap& profiles,
                                       const std::optional<std::string>& labelPrinter) {
    JsonValue printers = JsonValue::MakeObject();
    for (const auto& [queue, profile] : profiles) {
        DaduzPrinterBinding::Validate({queue});
        DaduzPrinterProfile::Validate(profile);
        // Map keys are unique, so appending straight to the member list cannot produce a repeated
        // name.
        printers.Members().emplace_back(std::make_shared<const std::string>(queue), Write(profile));
    }
    JsonValue root = JsonValue::MakeObject();
    root.Set("version", JsonValue::Integer(1));
    root.Set("printers", std::move(printers));
    // Without a default the member is left out, not written as null.
    if (labelPrinter) {
        DaduzPrinterBinding::Validate({*labelPrinter});
        root.Set("daduzPrinter", JsonValue::String(*labelPrinter));
    }
    return JsonWriter::Indented(root);
}

// The current file is not read: the arguments replace all of its contents, including the default
// printer when none is given. Text runs before the lock is taken, so invalid input fails without
// waiting for it.
void PrinterSettingsStore::Save(const ProfileMap& profiles,
                                const std::optional<std::string>& labelPrinter) const {
    const std::string text = Text(profiles, labelPrinter);
    const Hold hold(LockPath());
    WriteText(text);
}

void PrinterSettingsStore::WriteText(const std::string& text) const {
    const std::string full = LinkCheck::Absolute(path_);
    // Must precede CreateFolders, or missing folders could be created through a link on the path.
    LinkCheck::NoLinks(full);
    SafeFiles::CreateFolders(SafeFiles::Parent(full), 0700);
    Paths::Atomic(full, text, kMaxBytes);
}

DaduzPrinterProfile PrinterSettingsStore::Update(const std::string& queue,
                                                 const DaduzPrinterProfile& profile) const {
    // Held from the reading to the end of the write, so the revision that Put raises is still the
    // latest one when the new file is stored.
    const Hold hold(LockPath());
    return Put(Read(), queue, profile);
}

DaduzPrinterProfile PrinterSettingsStore::Put(const PrinterSettings& settings,
                                              const std::string& queue,
                                              const DaduzPrinterProfile& profile) const {
    ProfileMap profiles(settings.Profiles.begin(), settings.Profiles.end());
    DaduzPrinterProfile stored = profile;
    // A queue without a profile skips this and keeps the revision it was given.
    if (const auto it = profiles.find(queue); it != profiles.end()) {
        // Stored 4 and given 7 yield 8, and so do stored 7 and given 4. The sum is formed in 64
        // bits because adding 1 to INT32_MAX would overflow an int.
        const int64_t next = int64_t{std::max(it->second.Revision, profile.Revision)} + 1;
        // A revision that cannot rise any more fails the profile's validation rather than
        // wrapping around to a value an old approval may carry.
        stored.Revision = next > INT32_MAX ? 0 : static_cast<int32_t>(next);
    }
    profiles[queue] = stored;
    WriteText(Text(profiles, settings.DaduzPrinter));
    return stored;
}

// Handlers that do not rethrow fall through to the move below. Exceptions of other types pass
// straight to the caller and leave the file in place.
PrinterSettings PrinterSettingsStore::ReadOrSetAside() const {
    try {
        return Read();
    } catch (const PraloError& e) {
        // A link anywhere above the file is the folder's matter, not damage of the file.
        struct stat st {};
        // lstat describes the link itself where stat would follow it. If the call fails, the file
        // counts as no link and SYMLINK_REFUSED is thrown on.
        const bool fileIsLink = ::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        if (e.Code() == "SYMLINK_REFUSED" && !fileIsLink) {
            throw;
        }
    } catch (const JsonFormatError&) {
    } catch (const InvalidDataError&) {
    }
    const std::string full = LinkCheck::Absolute(path_);
    const std::string folder = SafeFiles::Parent(full);
    // Checks the folder and not the full path, since the file itself may be the link that has to
    // be moved.
    LinkCheck::NoLinks(folder);
    const UniqueFd dir = SafeFiles::OpenFolder(folder);
    const std::string name = SafeFiles::Name(full);
    // A link is moved as the link itself: rename never follows it.
    while (!SafeFiles::MoveNoReplace(dir.Get(), name, dir.Get(),
                                     name + ".damaged-" + Guid::New().Hex(), full)) {
        struct stat st {};
        if (!SafeFiles::StatAt(dir.Get(), name, st)) {
            break;  // gone meanwhile: nothing left to keep
        }
    }
    // With empty settings, Put finds no stored profile and keeps the given revision: a profile
    // given with revision 3 is stored with 3.
    return {};
}

DaduzPrinterProfile PrinterSettingsStore::UpdateOverDamaged(
    const std::string& queue, const DaduzPrinterProfile& profile) const {
    // The lock is a separate file, "<path>.lock", so moving the settings file aside does not
    // disturb it.
    const Hold hold(LockPath());
    return Put(ReadOrSetAside(), queue, profile);
}

void PrinterSettingsStore::SetDaduzPrinterOverDamaged(const std::optional<std::string>& queue) const {
    const Hold hold(LockPath());
    const PrinterSettings settings = ReadOrSetAside();
    WriteText(Text(ProfileMap(settings.Profiles.begin(), settings.Profiles.end()), queue));
}

void PrinterSettingsStore::SetDaduzPrinter(const std::optional<std::string>& queue) const {
    const Hold hold(LockPath());
    const PrinterSettings settings = Read();
    // Profiles are written back as read, with their revisions unchanged; raising a revision is
    // left to Put.
    WriteText(Text(ProfileMap(settings.Profiles.begin(), settings.Profiles.end()), queue));
}

}  // namespace daduz
