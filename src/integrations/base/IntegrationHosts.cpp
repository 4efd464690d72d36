/*
 * Turns the JSON file of service addresses into an IntegrationHosts value and hands out the one in
 * force. Parse lifts the folder list out of the text, lets StringSettings read what is left as
 * string members, checks the addresses and resolves the trust file name against the settings
 * folder. Current prefers the value given to Use, kept under a mutex, and otherwise copies the
 * program's own, which is read once. Bad content leaves Parse as an exception; for the program's
 * own file it becomes a value with no hosts.
 */
#include "integrations/base/IntegrationHosts.h"

#include <array>
#include <exception>
#include <mutex>
#include <utility>

#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/HttpsBase.h"
#include "core/base/ProgramFolder.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/StringSettings.h"
#include "core/storage/FaultLog.h"

namespace daduz {

namespace {

using Member = std::pair<const char*, std::string IntegrationHosts::*>;

// Parse asks StringSettings for these names and stores the answers by the same index, so a row
// alone ties a JSON member to its field. A new row needs the array size raised with it.
constexpr std::array<Member, 12> kMembers = {{
    {"ozon", &IntegrationHosts::Ozon},
    {"wildberriesContent", &IntegrationHosts::WildberriesContent},
    {"wildberriesMarketplace", &IntegrationHosts::WildberriesMarketplace},
    {"wildberriesContentSandbox", &IntegrationHosts::WildberriesContentSandbox},
    {"wildberriesMarketplaceSandbox", &IntegrationHosts::WildberriesMarketplaceSandbox},
    {"wildberriesCommon", &IntegrationHosts::WildberriesCommon},
    {"yandexMarket", &IntegrationHosts::YandexMarket},
    {"trueApi", &IntegrationHosts::TrueApi},
    {"trueApiTest", &IntegrationHosts::TrueApiTest},
    {"orderStation", &IntegrationHosts::OrderStation},
    {"orderStationTest", &IntegrationHosts::OrderStationTest},
    {"trust", &IntegrationHosts::Trust},
}};

constexpr const char* kTitle = "Адреса сервисов";

[[noreturn]] void Refuse(const std::string& what) {
    StringSettings::Refuse(kTitle, IntegrationHosts::kFile, what);
}

std::mutex& ChosenLock() {
    static std::mutex lock;
    return lock;
}

std::optional<IntegrationHosts>& Chosen() {
    static std::optional<IntegrationHosts> hosts;
    return hosts;
}

// The initializer catches instead of throwing because a static whose initializer throws is
// initialized again on the next call. This way a bad file is read and recorded once, and the empty
// value stays until the process ends.
const IntegrationHosts& Shipped() {
    static const IntegrationHosts hosts = [] {
        try {
            return IntegrationHosts::Read(ProgramFolder::Resources() / IntegrationHosts::kFile);
        } catch (const std::exception&) {
            // The services stay unreachable; the fault log keeps why.
            FaultLog::Remember(std::current_exception());
            return IntegrationHosts{};
        }
    }();
    return hosts;
}

// The folder list, taken out of the text so that the rest reads as string members. A text
// that does not parse is left whole for StringSettings to name what is wrong with it.
std::vector<std::string> TakeSigningTools(std::string& text) {
    constexpr const char* kName = "signingTools";
    // Too long a text is not parsed here; StringSettings::Read gets the same limit and the
    // untouched text.
    if (text.size() > IntegrationHosts::kMaxBytes) {
        return {};
    }
    JsonValue root;
    try {
        root = JsonReader::Parse(text);
    } catch (const JsonFormatError&) {
        return {};
    }
    if (!root.IsObject()) {
        return {};
    }
    const JsonValue* list = root.Find(kName);
    if (list == nullptr) {
        Refuse(std::string("нет поля «") + kName + "»");
    }
    if (!list->IsArray()) {
        Refuse(std::string("поле «") + kName + "» должно быть списком папок");
    }
    std::vector<std::string> folders;
    for (const JsonValue& item : list->Items()) {
        // "/opt/tools" passes, "opt/tools" and an empty string do not. A JSON string can carry an
        // escaped NUL, at which a path handed on as a C string would end early.
        if (!item.IsString() || !item.AsString().starts_with('/') ||
            item.AsString().find('\0') != std::string::npos) {
            Refuse(std::string("папки «") + kName + "» должны быть полными путями");
        }
        folders.push_back(item.AsString());
    }
    root.Remove(kName);
    text = JsonWriter::Compact(root);
    return folders;
}

}  // namespace

IntegrationHosts IntegrationHosts::Parse(std::string_view bytes,
                                         const std::filesystem::path& folder) {
    std::string text(bytes);
    std::vector<std::string> tools = TakeSigningTools(text);
    std::vector<std::string_view> names;
    for (const Member& member : kMembers) {
        names.push_back(member.first);
    }
    const std::vector<std::string> values = StringSettings::Read(text, kMaxBytes, kTitle, kFile, names);
    IntegrationHosts hosts;
    hosts.SigningTools = std::move(tools);
    for (size_t i = 0; i < kMembers.size(); ++i) {
        const auto& [name, field] = kMembers[i];
        hosts.*field = values[i];
        // An empty address passes, and Trust is exempt because it holds a file name, which is
        // checked below.
        if (field != &IntegrationHosts::Trust && !values[i].empty() && !HttpsBase::Plain(values[i])) {
            Refuse(std::string("адрес «") + name + "» должен быть https, без имени и пароля");
        }
    }
    std::string reason;
    const std::optional<std::string> trust = HttpsBase::TrustFile(hosts.Trust, folder, reason);
    if (!trust) {
        Refuse(reason);
    }
    hosts.Trust = *trust;
    return hosts;
}

IntegrationHosts IntegrationHosts::Read(const std::filesystem::path& file) {
    return Parse(FileBytes::ReadAll(file, kMaxBytes + 1), file.parent_path());
}

IntegrationHosts IntegrationHosts::Current() {
    {
        // The block ends the lock before Shipped may read the file. The value is copied while the
        // lock is held, so a later Use cannot change what a caller already has.
        const std::lock_guard<std::mutex> hold(ChosenLock());
        if (Chosen()) {
            return *Chosen();
        }
    }
    return Shipped();
}

void IntegrationHosts::Use(std::optional<IntegrationHosts> hosts) {
    const std::lock_guard<std::mutex> hold(ChosenLock());
    Chosen() = std::move(hosts);
}

}  // namespace daduz
