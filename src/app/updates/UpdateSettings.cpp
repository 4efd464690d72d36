/*
 * Reads the update settings from a JSON file in the resources folder and decides whether an update
 * address is usable. Read throws on bad content, while Load wraps it, records the fault and falls
 * back to empty settings. UpdateBase is a separate check on the text of an address and touches no
 * file.
 */
#include "app/updates/UpdateSettings.h"

#include <sys/stat.h>

#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/json/StrictJson.h"
#include "core/storage/FaultLog.h"

namespace daduz {

namespace {

// Only the text is lowered, and only for ASCII letters, so the prefix must be passed in lower
// case.
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? char(c + 32) : c) != prefix[i])
            return false;
    }
    return true;
}

}  // namespace

UpdateSettings UpdateSettings::Read(const std::string& resources) {
    const std::string path = resources + "/" + kFile;
    struct stat st;
    // Only a missing file counts as having no settings; other stat errors fall through to the
    // read.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
        return {};
    constexpr size_t kLimit = 65'536;
    const JsonValue root = StrictJson::ParseComposition(FileBytes::ReadAll(path, kLimit + 1));
    UpdateSettings settings;
    for (const auto& [name, value] : root.Members()) {
        std::string* field = *name == "updates"     ? &settings.updates
                             : *name == "updateKey" ? &settings.updateKey
                             : *name == "domain"    ? &settings.domain
                             : *name == "trust"     ? &settings.trust
                                                    : nullptr;
        if (!field)
            continue;  // the other services' settings
        if (!value.IsString())
            throw InvalidDataError("В настройках сервера \"" + *name + "\" не текст");
        *field = value.AsString();
    }
    if (!settings.trust.empty()) {
        // The value must be a bare file name, and lstat refuses a symbolic link even when it
        // points to a regular file. The name is then replaced by its full path.
        const std::string& name = settings.trust;
        struct stat file;
        const std::string full = resources + "/" + name;
        if (name == "." || name == ".." || name.find('/') != std::string::npos ||
            ::lstat(full.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
            throw InvalidDataError("Файл доверия должен лежать в папке Resources: " + name);
        settings.trust = full;
    }
    return settings;
}

UpdateSettings UpdateSettings::Load(const std::string& resources) {
    try {
        return Read(resources);
    } catch (const std::exception&) {
        FaultLog::Remember(std::current_exception());
        // One bad value discards the whole set, including fields already read.
        return {};
    }
}

std::optional<std::string> UpdateSettings::UpdateBase(const std::string& updates) {
    constexpr std::string_view kPath = "/updates";
    if (updates.size() < kPath.size() || updates.compare(updates.size() - kPath.size(),
                                                         kPath.size(), kPath) != 0)
        return std::nullopt;
    if (updates.find_first_of("?#") != std::string::npos)
        return std::nullopt;
    if (StartsWithIgnoreCase(updates, "https://")) {
        // The host comes before the path, which is exactly "/updates".
        const size_t slash = updates.find('/', 8);
        if (slash == 8 || slash != updates.size() - kPath.size())
            return std::nullopt;
        return updates;
    }
    // Local addresses may have folders before "/updates", unlike https ones.
    if (StartsWithIgnoreCase(updates, "file:///"))
        return updates;
    return std::nullopt;
}

}  // namespace daduz
