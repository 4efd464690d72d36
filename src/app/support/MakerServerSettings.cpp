#include "app/support/MakerServerSettings.h"

#include <sys/stat.h>

#include <array>
#include <exception>
#include <mutex>

#include "app/shell/AppFaults.h"
#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/ProgramFolder.h"
#include "core/json/StrictJson.h"

namespace daduz {

namespace {

constexpr std::array<const char*, 5> kMembers = {"api", "updates", "updateKey", "domain",
                                                 "trust"};

[[noreturn]] void Refuse(const std::string& what) {
    throw InvalidDataError("Настройки сервера (" + std::string(MakerServerSettings::kFile) +
                           "): " + what + ".");
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

// The host (and port) of an address: letters, digits and the marks of names, IPv4 and
// bracketed IPv6 addresses. No "@", so no user or password rides along.
bool PlainAuthority(std::string_view authority) {
    if (authority.empty()) {
        return false;
    }
    for (const char c : authority) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '.' || c == ':' || c == '[' || c == ']';
        if (!ok) {
            return false;
        }
    }
    return authority.front() != ':' && authority.front() != '.';
}

std::string TrustPath(const std::string& name, const std::filesystem::path& resources) {
    if (name.empty()) {
        return {};
    }
    if (name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        Refuse("файл доверия должен лежать в папке Resources");
    }
    const std::filesystem::path path = resources / name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Refuse("нет файла доверия " + name);
    }
    return path.string();
}

}  // namespace

bool MakerServerSettings::SafeBase(std::string_view base, bool api) {
    constexpr std::string_view kScheme = "https://";
    if (!StartsWithNoCase(base, kScheme)) {
        return false;
    }
    const std::string_view rest = base.substr(kScheme.size());
    const size_t slash = rest.find('/');
    if (!PlainAuthority(rest.substr(0, slash))) {
        return false;
    }
    std::string_view path = slash == std::string_view::npos ? "" : rest.substr(slash);
    for (const char c : path) {
        if (static_cast<unsigned char>(c) <= ' ' || c == '?' || c == '#' || c == '\\' || c == 0x7f) {
            return false;
        }
    }
    if (!api) {
        return true;
    }
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path == "/api/v1";
}

MakerServerSettings MakerServerSettings::Parse(std::string_view bytes,
                                               const std::filesystem::path& resources) {
    StrictJson::Errors errors{
        [] { return std::make_exception_ptr(InvalidDataError("Настройки сервера: файл больше 64 КБ.")); },
        [](const std::string& key) {
            return std::make_exception_ptr(
                InvalidDataError("Настройки сервера: поле «" + key + "» повторяется."));
        },
        [] { return std::make_exception_ptr(InvalidDataError("Настройки сервера: нужен объект JSON.")); },
    };
    JsonValue root;
    try {
        root = StrictJson::ParseObject(bytes, kMaxBytes, errors);
    } catch (const JsonFormatError&) {
        Refuse("файл не читается как JSON");
    }
    for (const auto& [name, value] : root.Members()) {
        bool known = false;
        for (const char* member : kMembers) {
            known = known || *name == member;
        }
        if (!known) {
            Refuse("неизвестное поле «" + *name + "»");
        }
        if (!value.IsString()) {
            Refuse("поле «" + *name + "» должно быть строкой");
        }
    }
    std::array<std::string, kMembers.size()> values;
    for (size_t i = 0; i < kMembers.size(); ++i) {
        const JsonValue* value = root.Find(kMembers[i]);
        if (!value) {
            Refuse(std::string("нет поля «") + kMembers[i] + "»");
        }
        values[i] = value->AsString();
    }
    MakerServerSettings settings{values[0], values[1], values[2], values[3], {}};
    if (!settings.Api.empty() && !SafeBase(settings.Api, true)) {
        Refuse("адрес «api» должен быть https с путём /api/v1, без имени и пароля");
    }
    // "updates" is the update service's to judge (UpdateSettings::UpdateBase).
    settings.Trust = TrustPath(values[4], resources);
    return settings;
}

MakerServerSettings MakerServerSettings::Load(const std::filesystem::path& resources) {
    try {
        return Parse(FileBytes::ReadAll(resources / kFile, kMaxBytes + 1), resources);
    } catch (const std::exception&) {
        // The features stay off; the fault log keeps why.
        AppFaults::Remember(std::current_exception());
        return {};
    }
}

const MakerServerSettings& MakerServerSettings::Current() {
    static const MakerServerSettings settings = Load(ProgramFolder::Resources());
    return settings;
}

}  // namespace daduz
