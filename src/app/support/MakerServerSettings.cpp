/*
 * Reads the server settings file into one value and refuses it as a whole when a checked part is
 * wrong. Current loads it once through Load, which calls Parse, which checks the API address with
 * SafeBase and resolves the trust file. Parse throws on a refusal; Load turns that into empty
 * settings, which leave sending off.
 */
#include "app/support/MakerServerSettings.h"

#include <array>
#include <exception>
#include <mutex>

#include "app/shell/AppFaults.h"
#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/HttpsBase.h"
#include "core/base/ProgramFolder.h"
#include "core/json/StringSettings.h"

namespace daduz {

namespace {

// Parse takes the values by position, so this order must match the indices there: values[0] is
// "api", values[4] is "trust".
constexpr std::array<const char*, 5> kMembers = {"api", "updates", "updateKey", "domain",
                                                 "trust"};

[[noreturn]] void Refuse(const std::string& what) {
    StringSettings::Refuse("Настройки сервера", MakerServerSettings::kFile, what);
}

std::string TrustPath(const std::string& name, const std::filesystem::path& resources) {
    std::string reason;
    const std::optional<std::string> path = HttpsBase::TrustFile(name, resources, reason);
    if (!path) {
        Refuse(reason);
    }
    return *path;
}

}  // namespace

bool MakerServerSettings::SafeBase(std::string_view base, bool api) {
    std::string_view path;
    if (!HttpsBase::Plain(base, &path)) {
        return false;
    }
    if (!api) {
        return true;
    }
    // Trailing slashes do not count: "/api/v1//" is compared as "/api/v1". The size test leaves a
    // lone "/" alone.
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path == "/api/v1";
}

MakerServerSettings MakerServerSettings::Parse(std::string_view bytes,
                                               const std::filesystem::path& resources) {
    const std::vector<std::string> values = StringSettings::Read(
        bytes, kMaxBytes, "Настройки сервера", kFile,
        std::vector<std::string_view>(kMembers.begin(), kMembers.end()));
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
        // The read limit is one byte above the limit Parse applies, 65,537 against 65,536, so a
        // file one byte too long can reach that check.
        return Parse(FileBytes::ReadAll(resources / kFile, kMaxBytes + 1), resources);
    } catch (const std::exception&) {
        // The features stay off; the fault log keeps why.
        AppFaults::Remember(std::current_exception());
        return {};
    }
}

const MakerServerSettings& MakerServerSettings::Current() {
    // Made once per run, also when threads race for it; a later edit of the file is not seen.
    static const MakerServerSettings settings = Load(ProgramFolder::Resources());
    return settings;
}

}  // namespace daduz
