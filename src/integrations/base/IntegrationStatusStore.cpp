#include "integrations/base/IntegrationStatusStore.h"

#include <exception>
#include <mutex>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/json/Json.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "integrations/base/IntegrationHttp.h"

namespace daduz {

namespace {

// The whole file failed to read: it is treated as empty, and kept aside before a write.
struct Unreadable : std::exception {};

std::mutex& WriteLock() {
    static std::mutex lock;
    return lock;
}

struct Loaded {
    std::map<std::string, IntegrationStatus> entries;
    bool damaged = false;  // there is a file, and it gave nothing as a whole
};

std::optional<DateTimeOffset> Moment(const JsonValue& entry, std::string_view key) {
    const std::string text = IntegrationHttp::Text(entry.Find(key));
    return text.empty() ? std::nullopt : DateTimeOffset::Parse(text);
}

std::map<std::string, IntegrationStatus> Parse(std::string_view bytes, bool cabinets) {
    JsonValue root;
    try {
        root = JsonReader::Parse(bytes, {IntegrationStatusStore::kMaxDepth});
    } catch (const JsonFormatError&) {
        throw Unreadable();
    }
    if (!root.IsObject()) {
        throw Unreadable();
    }
    const JsonValue* version = root.Find("version");
    const JsonValue* services = root.Find("services");
    if (!version || !version->IsNumber() || version->ToInt64() != 1 || !services ||
        !services->IsObject()) {
        throw Unreadable();
    }
    std::map<std::string, IntegrationStatus> entries;
    for (const auto& [name, entry] : services->Members()) {
        const std::string& key = *name;
        if (!entry.IsObject() || !IntegrationStatusStore::Known(key) ||
            (key.find('~') != std::string::npos) != cabinets) {
            continue;
        }
        IntegrationStatus status;
        status.ExpiresAt = Moment(entry, "expiresAt");
        status.CheckedAt = Moment(entry, "checkedAt").value_or(IntegrationStatus::Zero());
        status.Shop = IntegrationHttp::Text(entry.Find("shop"));
        status.Inn = IntegrationHttp::Text(entry.Find("inn"));
        if (const JsonValue* test = entry.Find("test"); test && !test->IsNull()) {
            if (!test->IsBool()) {
                throw Unreadable();  // a flag of the wrong kind: the file is not ours to trust
            }
            status.Test = test->AsBool();
        }
        entries[key] = std::move(status);
    }
    return entries;
}

Loaded Load(const std::string& path, bool cabinets) {
    std::optional<std::string> bytes;
    try {
        bytes = Paths::ReadBounded(
            path, IntegrationStatusStore::kMaxBytes, [] { return std::make_exception_ptr(Unreadable()); },
            [path] {
                return std::make_exception_ptr(IoError("Файл подключений изменился при чтении: " + path));
            },
            {}, true);
    } catch (const Unreadable&) {
        return {{}, true};
    }
    if (!bytes) {
        return {};
    }
    try {
        return {Parse(*bytes, cabinets), false};
    } catch (const Unreadable&) {
        return {{}, true};
    }
}

// Moves the file to a new "<name>.damaged-<32 hex>" beside it; never replaces one.
void SetAside(const std::string& path) {
    const UniqueFd dir = SafeFiles::OpenFolder(SafeFiles::Parent(path));
    const std::string name = SafeFiles::Name(path);
    while (!SafeFiles::MoveNoReplace(dir.Get(), name, dir.Get(),
                                     name + ".damaged-" + Guid::New().Hex(), path)) {
        struct stat st {};
        if (!SafeFiles::StatAt(dir.Get(), name, st)) {
            return;  // gone meanwhile: nothing left to keep
        }
    }
}

JsonValue Entry(const IntegrationStatus& status) {
    JsonValue entry = JsonValue::MakeObject();
    entry.Set("shop", JsonValue::String(status.Shop));
    entry.Set("inn", JsonValue::String(status.Inn));
    entry.Set("expiresAt",
              status.ExpiresAt ? JsonValue::String(status.ExpiresAt->Text()) : JsonValue::Null());
    entry.Set("test", JsonValue::Bool(status.Test));
    entry.Set("checkedAt", JsonValue::String(status.CheckedAt.Text()));
    return entry;
}

}  // namespace

IntegrationStatusStore IntegrationStatusStore::Default() {
    return IntegrationStatusStore(Paths::At(kFile));
}

std::string IntegrationStatusStore::CabinetsPath() const {
    return SafeFiles::Join(SafeFiles::Parent(path_), kCabinetsName);
}

std::map<std::string, IntegrationStatus> IntegrationStatusStore::Read() const {
    std::map<std::string, IntegrationStatus> entries = ReadFile(path_, false);
    for (auto& [key, status] : ReadFile(CabinetsPath(), true)) {
        entries[key] = std::move(status);
    }
    return entries;
}

std::map<std::string, IntegrationStatus> IntegrationStatusStore::ReadFile(const std::string& path,
                                                                         bool cabinets) {
    return Load(path, cabinets).entries;
}

void IntegrationStatusStore::Write(const std::string& key,
                                   const std::optional<IntegrationStatus>& status) const {
    const bool cabinets = key.find('~') != std::string::npos;
    const std::string path = cabinets ? CabinetsPath() : path_;
    const std::lock_guard<std::mutex> hold(WriteLock());
    Loaded loaded = Load(path, cabinets);
    if (status) {
        loaded.entries[key] = *status;
    } else {
        loaded.entries.erase(key);
    }
    const std::string text = Text(loaded.entries);
    if (text.size() > kMaxBytes) {
        throw PraloError("OUTPUT_LIMIT", "");
    }
    SafeFiles::CreateFolders(SafeFiles::Parent(path), 0700);
    if (loaded.damaged) {
        SetAside(path);
    }
    Paths::Atomic(path, text, kMaxBytes);
}

bool IntegrationStatusStore::Known(std::string_view key) {
    const size_t tilde = key.find('~');
    const std::string_view service = key.substr(0, tilde);
    bool registered = false;
    for (std::string_view known : kServices) {
        registered = registered || known == service;
    }
    if (!registered) {
        return false;
    }
    if (tilde == std::string_view::npos) {
        return true;
    }
    const std::string_view digits = key.substr(tilde + 1);
    if (digits.empty() || digits.size() > 20) {
        return false;
    }
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

std::string IntegrationStatusStore::Text(const std::map<std::string, IntegrationStatus>& entries) {
    JsonValue services = JsonValue::MakeObject();
    for (const auto& [key, status] : entries) {
        services.Members().emplace_back(std::make_shared<const std::string>(key), Entry(status));
    }
    JsonValue root = JsonValue::MakeObject();
    root.Set("version", JsonValue::Integer(1));
    root.Set("services", std::move(services));
    return JsonWriter::Compact(root);
}

}  // namespace daduz
