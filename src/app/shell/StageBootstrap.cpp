#include "app/shell/StageBootstrap.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/base/Errors.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "core/base/SystemErrors.h"

namespace daduz {

namespace {

std::mutex& OriginalLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, std::optional<std::string>>& Originals() {
    static std::map<std::string, std::optional<std::string>> values;
    return values;
}

void Set(const char* name, const std::string& value) {
    {
        std::lock_guard<std::mutex> guard(OriginalLock());
        if (!Originals().contains(name)) {
            const char* before = std::getenv(name);
            Originals()[name] = before ? std::optional<std::string>(before) : std::nullopt;
        }
    }
    if (::setenv(name, value.c_str(), 1) != 0) {
        throw IoError(std::string("Не удалось задать переменную окружения ") + name + " (" +
                      SystemErrors::Text(errno) + ")");
    }
}

}  // namespace

void StageBootstrap::Initialize(const std::vector<std::string>&) {
    const std::string root = Paths::CustomerRoot();
    // Refused before the creation too, so that a link on the path is named as one.
    Paths::NoLinks(root);
    SafeFiles::CreateFolders(root, 0700);
    Paths::NoLinks(root);
    Set("STAGE_WORK_ROOT", root);
    Set("PRALO_ROOT", root);
    Set("XDG_CONFIG_HOME", SafeFiles::Join(root, "runtime/profile"));
    Set("XDG_CACHE_HOME", SafeFiles::Join(root, ".cache/app"));
    Set("TMPDIR", SafeFiles::Join(root, "runtime/temp") + "/");
}

std::map<std::string, std::optional<std::string>> StageBootstrap::OriginalEnvironment() {
    std::lock_guard<std::mutex> guard(OriginalLock());
    return Originals();
}

}  // namespace daduz
