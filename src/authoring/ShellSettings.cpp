/*
 * Loads, checks and saves the user's settings as one JSON object, and keeps the badge switch in a
 * small file of its own. Loading builds the value file with ValidateSettings as its check, copies
 * the accepted object into the caller's values through ApplyFile, and then sets the interface
 * language. Saving runs the other way: the changed callback, two state checks, then Record turns
 * the values into JSON. The usable_ flag links the two, since a failed load makes later saves
 * refuse. The badge functions share none of this state and fall back quietly on failure.
 */
#include "authoring/ShellSettings.h"

#include <array>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "core/base/Errors.h"
#include "core/culture/LanguageRules.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "core/storage/PrivateValueFile.h"
#include "core/storage/SafeFiles.h"
#include "settings/HostJson.h"
#include "settings/SettingsRow.h"
#include "ui/model/text/UiLanguage.h"

namespace daduz {

namespace {

// The complete list of accepted member names. A field added to the file must be added here too, or
// ValidateSettings refuses the whole object with kUnknownField.
constexpr std::array<std::string_view, 11> kKeys = {
    "version", "theme", "language", "units",        "qualityDPI", "outputWarnings",
    "rulers",  "grid",  "smart",    "sharedSheets", "captions"};

// Absent, non-numeric and out-of-range values raise the same error. The range test comes before
// the cast: 3000000000 fits int64_t but not int32_t, so it is refused instead of changing value.
int32_t Int(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.Find(key);
    const std::optional<int64_t> number =
        value && value->IsNumber() ? value->ToInt64() : std::nullopt;
    if (!number || *number < std::numeric_limits<int32_t>::min() ||
        *number > std::numeric_limits<int32_t>::max())
        throw InvalidDataError("Поле настроек «" + std::string(key) + "» должно быть целым числом");
    return static_cast<int32_t>(*number);
}

bool Bool(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.Find(key);
    if (!value || !value->IsBool())
        throw InvalidDataError("Поле настроек «" + std::string(key) +
                               "» должно быть true или false");
    return value->AsBool();
}

// Absent and null read as the default.
bool Bool(const JsonValue& object, std::string_view key, bool absent) {
    return ValueRules::Present(object, key) ? Bool(object, key) : absent;
}

// Builds the exception without throwing it, for outcome fields and for the error factories that
// the badge reader passes on.
std::exception_ptr Invalid(const char* text) {
    return std::make_exception_ptr(InvalidDataError(text));
}

}  // namespace

ShellSettings::ShellSettings(std::string profileFolder)
    : path_(SafeFiles::Join(profileFolder, kFileName)) {}

// Defined here because the header only forward-declares PrivateValueFile, and unique_ptr needs the
// complete type to delete it.
ShellSettings::~ShellSettings() = default;

bool ShellSettings::ValidateSettings(const JsonValue& object) {
    if (!object.IsObject())
        throw InvalidDataError(kUnknownField);
    for (const auto& member : object.Members()) {
        bool known = false;
        for (std::string_view key : kKeys)
            known = known || *member.first == key;
        if (!known)
            throw InvalidDataError(kUnknownField);
    }
    const JsonValue* version = object.Find("version");
    const std::optional<int64_t> versionNumber =
        version && version->IsNumber() ? version->ToInt64() : std::nullopt;
    // An absent or non-numeric version gives nullopt, which compares unequal to 1, so it is
    // refused as well.
    if (versionNumber != 1)
        throw InvalidDataError(kUnknownField);
    const int32_t quality = Int(object, "qualityDPI");
    // Called only for its throw; the value is dropped. Unlike the four flags below, this one must
    // be present.
    Bool(object, "outputWarnings");
    for (const char* key : {"rulers", "grid", "smart", "sharedSheets"})
        Bool(object, key, true);
    const std::string& units = ValueRules::S(object, "units");
    const std::string& theme = ValueRules::S(object, "theme");
    const std::string& language = ValueRules::S(object, "language");
    const bool qualityKnown = quality == 0 || quality == 203 || quality == 300 || quality == 600;
    const bool unitsKnown = units == "mm" || units == "cm" || units == "in";
    // "Gray" passes here, and ApplyFile then turns it into "Light".
    const bool themeKnown =
        theme == "System" || theme == "Light" || theme == "Dark" || theme == "Gray";
    if (!qualityKnown || !unitsKnown || !themeKnown ||
        !LanguageRules::IsSupported(language, LanguageRules::CreateChoices()))
        throw InvalidDataError(kBadValue);
    return true;
}

void ShellSettings::ApplyFile(const JsonValue& o, ShellSettingsValues& values) {
    // Everything up to the language is read into locals first, so a throw from one of these reads
    // leaves the caller's values untouched.
    const int32_t quality = Int(o, "qualityDPI");
    const bool warnings = Bool(o, "outputWarnings");
    const bool rulers = Bool(o, "rulers", true);
    const bool grid = Bool(o, "grid", false);
    const bool smart = Bool(o, "smart", true);
    const bool shared = Bool(o, "sharedSheets", true);
    const std::string units = ValueRules::S(o, "units");
    const std::string theme = ValueRules::S(o, "theme");
    const std::string language = ValueRules::S(o, "language");
    values.qualityDPI = quality;
    values.outputWarnings = warnings;
    values.rulers = rulers;
    values.grid = grid;
    values.smart = smart;
    values.sharedSheets = shared;
    // Not checked by the validator: a wrong value here fails the load part-way.
    values.captions = Bool(o, "captions", false);
    values.units = units;
    // The replacement is what the values hold from now on, so saving them writes "Light" in place
    // of "Gray".
    values.theme = theme == "Gray" ? "Light" : theme;
    values.language = language;
}

SettingsLoadOutcome ShellSettings::SettingsLoad(ShellSettingsValues& values) {
    SettingsLoadOutcome outcome;
    bool named = false;
    try {
        // file_ stays set even when it reports a load error, so Loaded() can be true while
        // Usable() is false.
        file_ = std::make_unique<PrivateValueFile>(
            path_, kLimit, [](const JsonValue& object) { ValidateSettings(object); });
        if (file_->LoadError())
            throw InvalidDataError(*file_->LoadError());
        // Set before the values are applied; a failure in ApplyFile reaches the catch below, which
        // clears it again.
        usable_ = true;
        const std::optional<JsonValue> current = file_->Current();
        outcome.existed = current.has_value();
        if (current) {
            ApplyFile(*current, values);
            // Reached only when ApplyFile finished. With qualityDPI 300 and "captions" set to a
            // string, 300 is kept, but units, theme and language are not taken over and the
            // current interface language is used.
            named = true;
        }
    } catch (const std::exception&) {
        usable_ = false;
        outcome.cause = std::current_exception();
        outcome.failure = Invalid(kLoadFailed);
    }
    // Without a language from the file the interface keeps its current one.
    if (named)
        outcome.languageFailure = ApplyLanguage(values.language);
    else
        values.language = UiLanguage::Current();
    return outcome;
}

ShellSettingsValues ShellSettings::Defaults() {
    ShellSettingsValues values;
    values.language = UiLanguage::Current();
    return values;
}

std::exception_ptr ShellSettings::ApplyLanguage(const std::string& language) {
    try {
        UiLanguage::Set(language);
        return nullptr;
    } catch (const std::exception& e) {
        // The failure is returned, not thrown, so a language that cannot be set does not make the
        // loaded settings unusable.
        return std::make_exception_ptr(InvalidDataError(kLanguageFailed + std::string(e.what())));
    }
}

void ShellSettings::SettingsSave(const ShellSettingsValues& values) {
    // Runs before the checks, so the callback is invoked even when the save is then refused.
    NotifyChanged();
    // After a failed load this test answers first. Before any load usable_ is still true, so
    // control goes on to the file_ test and its logic_error.
    if (!usable_)
        throw InvalidDataError(kSaveRefused);
    if (!file_)
        throw std::logic_error(kNotLoaded);
    file_->Save(Record(values, UiLanguage::Current()));
}

JsonValue ShellSettings::Record(const ShellSettingsValues& values, const std::string& language) {
    // The arguments are positional and end in a run of booleans; swapping two of them would still
    // compile and would store them under each other's names.
    const SettingsRow row(1, values.theme, language, values.units, values.qualityDPI,
                          values.outputWarnings, values.rulers, values.grid, values.smart,
                          values.sharedSheets, values.captions);
    return HostJson::SettingsRow().ToTree(row);
}

std::optional<std::string> ShellSettings::MaintenanceWarning() const {
    return file_ ? file_->MaintenanceWarning() : std::nullopt;
}

void ShellSettings::NotifyChanged() const {
    if (changed_)
        changed_();
}

std::string ShellSettings::BadgesPath() const {
    return SafeFiles::Join(SafeFiles::Parent(path_), ViewBadges::kFileName);
}

bool ViewBadges::Load(const std::string& path) {
    try {
        const char* refused = "Файл значков не читается";
        // The bound is kLimit - 1, so 1023 bytes are still read and 1024 are refused.
        const std::optional<std::string> bytes = Paths::ReadBounded(
            path, kLimit - 1, [refused] { return Invalid(refused); },
            [refused] { return Invalid(refused); }, [refused] { return Invalid(refused); }, true);
        if (!bytes)
            return true;
        const JsonValue root =
            StrictJson::ParseObject(*bytes, kLimit - 1,
                                    {[refused] { return Invalid(refused); },
                                     [refused](const std::string&) { return Invalid(refused); },
                                     [refused] { return Invalid(refused); }});
        const JsonValue* badges = root.Find("badges");
        if (!badges || badges->IsNull() || !badges->IsBool())
            return true;
        // The handlers below are empty on purpose: control falls through to the final return,
        // which leaves badges on. Exceptions of other kinds, such as std::bad_alloc, still reach
        // the caller.
        return badges->AsBool();
    } catch (const InvalidDataError&) {
    } catch (const IoError&) {
    } catch (const PraloError&) {
    } catch (const JsonFormatError&) {
    } catch (const std::filesystem::filesystem_error&) {
    }
    return true;
}

void ViewBadges::Save(const std::string& path, bool badges) {
    JsonValue root = JsonValue::MakeObject();
    root.Set("badges", JsonValue::Bool(badges));
    try {
        Paths::Atomic(path, JsonWriter::Compact(root), kLimit);
    } catch (const IoError&) {
    } catch (const PraloError&) {
    } catch (const InvalidDataError&) {
    } catch (const std::filesystem::filesystem_error&) {
    }
}

}  // namespace daduz
