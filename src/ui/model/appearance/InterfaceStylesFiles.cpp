// The profile files: fingerprints, bounded reads, the profile and catalogue checks and the
// loading done when the appearance system is made.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/base/Errors.h"
#include "core/base/LinkCheck.h"
#include "core/base/Sha256.h"
#include "core/base/TextScan.h"
#include "core/base/Utf8.h"
#include "core/json/JsonReader.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "settings/HostJson.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/appearance/UiContracts.h"
#include "ui/model/appearance/UiProfileRules.h"

namespace daduz {

namespace {

constexpr const char* kFolderInPlace = "Вместо профиля обнаружена папка.";

// The appearance system's own options on the serializer context: indented, unknown members
// refused, nesting at most 32.
constexpr HostJsonOptions kProfileOptions{32, true, true};
constexpr HostJsonOptions kCatalogueOptions{32, true, false};

// Wraps the failure without throwing it, since the bounded reader takes callbacks that supply an
// exception.
std::exception_ptr Invalid(const char* message) {
    return std::make_exception_ptr(InvalidDataError(message));
}

// Reader failures of the serializer context speak of JSON in English; the profile's own
// failure says in Russian which file it was.
template <class F>
auto Parsed(const char* what, F&& parse) {
    try {
        return parse();
    } catch (const JsonFormatError& e) {
        // Only format failures get the Russian prefix; other exceptions pass through with their
        // own type and text.
        throw InvalidDataError(std::string(what) + e.what());
    }
}

// Keeps empty parts: "a||b" gives three parts and an empty text gives one, so the result is never
// empty. The parts are views into the text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Accepts exactly 32 hexadecimal digits of either case, with no dashes or braces.
bool HexGuid(std::string_view id) {
    if (id.size() != 32) {
        return false;
    }
    for (const char c : id) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) {
            return false;
        }
    }
    return true;
}

bool Blank(std::string_view text) {
    // Starting from true makes an empty text count as blank, so an empty group name is refused as
    // well.
    bool blank = true;
    Utf8::ForEachCodePoint(text, [&](char32_t c) { blank = blank && TextScan::IsWhiteSpace(c); });
    return blank;
}

// The element a group's values are checked against: its family's fullest parts.
UiDescriptor GroupTarget(const std::string& family) {
    return UiDescriptor("group.target", "group", "Группа", family, std::string(), std::nullopt,
                        std::nullopt, UiContracts::For(family, true, false, true));
}

}  // namespace

InterfaceStyles::InterfaceStyles(Services services, std::optional<std::string> path)
    : services_(services) {
    // Stands outside the try, so a failure to work out the path leaves the constructor instead of
    // becoming loadError_.
    path_ = LinkCheck::Absolute(path ? *path : Paths::At("runtime/profile/interface-style.json"));
    try {
        // The fingerprints are taken before anything is read, so that the checks at the end can
        // tell whether a file changed during loading.
        fingerprints_.Profile = FileHash(path_);
        fingerprints_.Catalogue = FileHash(CataloguePath());
        fingerprints_.LastValid = FileHash(LastValidPath());
        // The catalogue has to be loaded before the strict check below, which looks up targets and
        // group members in it.
        LoadCatalogue();
        if (fingerprints_.Profile) {
            InterfaceProfile read = ReadProfile(path_);
            Validate(read, true);
            // The draft gets its own copy before read is moved away. Without a profile file both
            // profiles keep their defaults, and that is not an error.
            draft_ = Clone(read);
            saved_ = std::move(read);
        }
        // Hashes the three files again. A difference means that what was read may not match the
        // stored fingerprints, so the load fails with kOutsideChange.
        VerifyFile(path_, fingerprints_.Profile);
        VerifyFile(CataloguePath(), fingerprints_.Catalogue);
        VerifyFile(LastValidPath(), fingerprints_.LastValid);
    } catch (const std::exception& e) {
        // The last checks can fail after both profiles were filled, so both are put back to the
        // defaults. Fingerprints already taken are kept.
        loadError_ = e.what();
        saved_ = InterfaceProfile();
        draft_ = InterfaceProfile();
    }
}

InterfaceStyles::~InterfaceStyles() {
    *alive_ = false;
    // The timer must not outlive the object it was set for.
    if (expiryTimer_) {
        services_.Timers.Cancel(*expiryTimer_);
    }
}

const UiReferenceTables& InterfaceStyles::Tables() const {
    return services_.Tables ? *services_.Tables : UiReferenceTables::Process();
}

// Works from an open folder descriptor: looks at the name, opens it, examines what was really
// opened, then hashes it in pieces of 64 KiB. The 4 MiB limit does not apply here, so a larger
// file still gets a fingerprint.
std::optional<std::string> InterfaceStyles::FileHash(const std::string& path) {
    const std::string full = LinkCheck::Absolute(path);
    Paths::NoLinks(full);
    UniqueFd dir;
    try {
        dir = SafeFiles::OpenFolder(SafeFiles::Parent(full));
    } catch (const FileMissingError&) {
        // A missing parent folder counts the same as a missing file.
        return std::nullopt;
    }
    const std::string name = SafeFiles::Name(full);
    struct stat st {};
    if (!SafeFiles::StatAt(dir.Get(), name, st)) {
        // Only ENOENT means that there is no file. Any other error, such as denied access, must
        // fail, or an unreadable profile would look absent.
        if (errno == ENOENT) {
            return std::nullopt;
        }
        SafeFiles::Fail(errno, "Не удалось прочитать файл", full);
    }
    if (S_ISDIR(st.st_mode)) {
        throw InvalidDataError(kFolderInPlace);
    }
    // Non-blocking, so that a FIFO in the file's place cannot stall the start.
    UniqueFd fd = SafeFiles::OpenAt(dir.Get(), name, O_RDONLY | O_NONBLOCK, 0, full);
    // Examined again through the descriptor, because the name may have come to mean something else
    // between the first look and the open.
    st = SafeFiles::Stat(fd.Get(), full);
    if (S_ISDIR(st.st_mode)) {
        throw InvalidDataError(kFolderInPlace);
    }
    if (!S_ISREG(st.st_mode)) {
        SafeFiles::NotRegular("Не удалось прочитать файл", full);
    }
    Sha256 sha;
    std::string buffer(64 * 1024, '\0');
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer.data(), buffer.size());
        if (n < 0) {
            // A read interrupted by a signal is repeated; it is not an error.
            if (errno == EINTR) {
                continue;
            }
            SafeFiles::Fail(errno, "Не удалось прочитать файл", full);
        }
        if (n == 0) {
            break;
        }
        sha.Update(std::string_view(buffer.data(), static_cast<size_t>(n)));
    }
    return sha.HexDigest(HexText::Case::Upper);
}

std::string InterfaceStyles::ReadProfileBytes(const std::string& path) {
    auto bytes = Paths::ReadBounded(
        path, kFileLimit, [] { return Invalid("Профиль превышает 4 МиБ; файл сохранён."); },
        [] { return Invalid("Профиль изменился при чтении."); },
        [] { return Invalid(kFolderInPlace); }, true);
    if (!bytes) {
        throw FileMissingError("Профиль отсутствует.");
    }
    return std::move(*bytes);
}

void InterfaceStyles::VerifyFile(const std::string& path,
                                 const std::optional<std::string>& fingerprint) {
    // Two missing values compare equal, so a file that was absent and still is passes. One that
    // appeared, vanished or changed its content fails.
    if (FileHash(path) != fingerprint) {
        throw InvalidDataError(kOutsideChange);
    }
}

InterfaceProfile InterfaceStyles::ReadProfile(const std::string& path) {
    const std::string bytes = ReadProfileBytes(path);
    // Parsing goes to a tree first, because repeated members have to be refused before the tree is
    // turned into a profile.
    const JsonValue tree = Parsed("Профиль оформления повреждён: ", [&] {
        JsonReader::Options options;
        options.maxDepth = kProfileOptions.maxDepth;
        return JsonReader::Parse(bytes, options);
    });
    UiProfileRules::RejectRepeatedMembers(tree);
    std::optional<InterfaceProfile> profile = Parsed("Профиль оформления повреждён: ", [&] {
        return HostJson::For<InterfaceProfile>(kProfileOptions).FromTree(tree);
    });
    if (!profile) {
        throw InvalidDataError("Пустой профиль.");
    }
    // A profile read on its own has no catalogue to be checked against.
    ValidateAgainst(*profile, nullptr);
    return std::move(*profile);
}

void InterfaceStyles::Validate(const InterfaceProfile& profile, bool strict) const {
    ValidateAgainst(profile, strict ? &catalogue_ : nullptr);
}

void InterfaceStyles::ValidateAgainst(const InterfaceProfile& p,
                                      const AppearanceCatalogue* strict) {
    // The size limits come first, so an oversized profile is refused before any loop runs over it.
    if (p.Schema() != InterfaceProfile::kSchema || p.Values().size() > kMaxValues ||
        p.Membership().size() > kMaxMembership || p.Groups().size() > kMaxGroups) {
        throw InvalidDataError(
            "Несовместимая версия или превышен лимит профиля; исходный файл сохранён.");
    }
    if (!p.SavedColors() || p.SavedColors()->size() > kMaxSavedColors) {
        throw InvalidDataError("Некорректная палитра.");
    }
    for (const PaintValue& color : *p.SavedColors()) {
        UiContracts::Validate("palette", "color", color);
    }
    // A null locator colour is replaced by a value with nothing set, so that it is refused by the
    // same rule as any other unusable colour.
    UiContracts::Validate("locator", "color",
                          p.LocatorColor()
                              ? *p.LocatorColor()
                              : PaintValue(std::nullopt, std::nullopt, std::nullopt, std::nullopt));

    // Holds views into the profile's keys, which do not change during the check. An element counts
    // once however many values it has, and group targets are not counted.
    std::unordered_set<std::string_view> targets;
    std::unordered_map<std::string, UiDescriptor> groupTargets;
    for (const auto& [key, value] : p.Values()) {
        // Must run before the split: the fields are indexed up to 4 with no size check.
        // "Dark|editor.tools.select|text|normal|color" would give editor.tools.select as the
        // target and text as the part.
        UiProfileRules::ValidateValueKey(key);
        const auto fields = Split(key, '|');
        const std::string_view target = fields[1], part = fields[2], state = fields[3],
                               property = fields[4];
        UiContracts::Validate(part, property, value);
        if (!target.starts_with('@')) {
            targets.insert(target);
            // Without a catalogue the target's existence cannot be checked, but the value itself
            // has already been checked against its part and property.
            if (strict) {
                const UiDescriptor* d = strict->Find(target);
                if (!d || !(UiContracts::Supports(*d, part, property, state) ||
                            UiContracts::LegacyInert(*d, part, property, state))) {
                    throw InvalidDataError("Неизвестная цель или свойство: " + std::string(target));
                }
            }
            continue;
        }
        // A target starting with '@' names a group, and the rest is its id. The group must exist
        // even when the check is not strict.
        const StyleGroup* group = p.Groups().Find(target.substr(1));
        if (!group) {
            throw InvalidDataError("Группа профиля отсутствует.");
        }
        auto it = groupTargets.find(group->Family());
        if (it == groupTargets.end()) {
            it = groupTargets.emplace(group->Family(), GroupTarget(group->Family())).first;
        }
        if (!(UiContracts::Supports(it->second, part, property, state) ||
              UiContracts::LegacyInert(it->second, part, property, state))) {
            throw InvalidDataError("Неизвестное свойство группы.");
        }
    }
    for (const auto& [id, group] : p.Groups()) {
        // The map key must repeat the group's own id. The name's length is counted in UTF-16
        // units, so a character outside the basic plane takes two of the 100.
        if (id != group.Id() || !HexGuid(id) || Blank(group.Name()) ||
            Utf8::Utf16Length(group.Name()) > 100) {
            throw InvalidDataError("Некорректное описание группы.");
        }
    }
    if (targets.size() > kMaxTargets) {
        throw InvalidDataError("Слишком много целей.");
    }
    for (const auto& [key, groupId] : p.Membership()) {
        const auto fields = Split(key, '|');
        const StyleGroup* group = p.Groups().Find(groupId);
        // The key has the form "theme|element id". The field count is tested first, so fields[1]
        // below is read only when it exists.
        if (fields.size() != 2 || !UiProfileRules::KnownTheme(fields[0]) || !group) {
            throw InvalidDataError("Некорректный состав группы.");
        }
        if (strict) {
            const UiDescriptor* d = strict->Find(fields[1]);
            // Families need to be compatible, not equal.
            if (!d || !UiContracts::CompatibleFamily(d->Family(), group->Family())) {
                throw InvalidDataError("Несовместимый участник группы.");
            }
        }
    }
}

void InterfaceStyles::ValidateDescriptor(const UiDescriptor& descriptor) {
    UiProfileRules::ValidateDescriptor(descriptor);
}

InterfaceProfile InterfaceStyles::Clone(const InterfaceProfile& profile) {
    // The copy is read back with the profile's strict options, so a profile that those options
    // refuse makes Clone throw.
    const std::string text = HostJson::For<InterfaceProfile>().ToText(profile);
    return *HostJson::For<InterfaceProfile>(kProfileOptions).Read(text);
}

void InterfaceStyles::LoadCatalogue() {
    const std::string path = CataloguePath();
    auto bytes = Paths::ReadBounded(
        path, kFileLimit, [] { return Invalid("Сохранённый каталог превышает 4 МиБ."); },
        [] { return Invalid("Каталог изменился при чтении."); },
        [] { return Invalid(kFolderInPlace); }, true);
    if (!bytes) {
        // A missing catalogue is not a failure. A profile with values for single elements will
        // still fail its strict check if catalogue_ does not know them.
        return;
    }
    std::optional<UiDescriptorArray> entries = Parsed("Каталог оформления повреждён: ", [&] {
        return HostJson::For<UiDescriptorArray>(kCatalogueOptions).Read(*bytes);
    });
    if (!entries) {
        return;
    }
    if (entries->size() > kCatalogueLimit) {
        throw InvalidDataError("Слишком большой каталог.");
    }
    for (UiDescriptor& entry : *entries) {
        ValidateDescriptor(entry);
        // For this family the stored parts are replaced by the ones the contracts give now. The
        // descriptor was checked before that, so bad stored parts still fail the load.
        if (entry.Family() == "service") {
            entry = entry.WithParts(UiContracts::For("service"));
        }
        // Tested before Set, so a repeated id stops the load instead of being entered a second
        // time.
        if (catalogue_.Contains(entry.Id())) {
            throw InvalidDataError("Повторная цель в каталоге.");
        }
        catalogue_.Set(std::move(entry));
    }
}

}  // namespace daduz
