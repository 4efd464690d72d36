#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/json/Json.h"

namespace daduz {

class PrivateValueFile;

// The user's view and output preferences as the main window holds them.
struct ShellSettingsValues {
    int32_t qualityDPI = 203;  // 0: follow the label printer
    bool outputWarnings = true;
    bool rulers = true;
    bool grid = false;
    bool smart = true;
    bool sharedSheets = true;
    bool captions = false;
    std::string units = "mm";
    std::string theme = "Dark";  // the requested theme
    std::string language = "system";

    bool operator==(const ShellSettingsValues&) const = default;
};

// What loading gave: whether the file was there, and the failure the error line shows
// (an InvalidDataError "Не удалось загрузить настройки. Используются стандартные").
struct SettingsLoadOutcome {
    bool existed = false;
    std::exception_ptr failure;
    // What made the load fail (kept for the fault log; the error line shows only `failure`).
    std::exception_ptr cause;
    // The interface language the file named could not be set (ApplyLanguage's failure).
    std::exception_ptr languageFailure;
};

// "settings.json" in the profile folder: at most 16 KiB, validated, kept with its previous
// generation, written atomically. A file that could not be loaded is never overwritten:
// every save until the next start is refused.
class ShellSettings {
  public:
    static constexpr int32_t kLimit = 16'384;
    static constexpr const char* kFileName = "settings.json";
    static constexpr const char* kLoadFailed =
        "Не удалось загрузить настройки. Используются стандартные";
    static constexpr const char* kSaveRefused =
        "Изменения не сохранены. Восстановите файл настроек и повторите сохранение.";
    static constexpr const char* kNotLoaded = "Настройки ещё не загружены.";
    static constexpr const char* kUnknownField = "Неизвестная версия или поле настроек";
    static constexpr const char* kBadValue = "Недопустимое значение настроек";
    static constexpr const char* kLanguageFailed = "Не удалось обновить подписи интерфейса: ";

    explicit ShellSettings(std::string profileFolder);
    ~ShellSettings();
    ShellSettings(const ShellSettings&) = delete;
    ShellSettings& operator=(const ShellSettings&) = delete;

    // The validator of the file: true, or InvalidDataError with kUnknownField, kBadValue or
    // the reader's own text.
    static bool ValidateSettings(const JsonValue& object);

    // Applies an accepted file's object to `values` in the loading order; a failure part-way
    // (a "captions" that is not a boolean) keeps what was applied before it.
    static void ApplyFile(const JsonValue& object, ShellSettingsValues& values);

    // The file's object for the values, as the settings record writes it.
    static JsonValue Record(const ShellSettingsValues& values, const std::string& language);

    // Reads the file into `values`, applying each value in turn: a failure part-way keeps
    // what was applied before it. Never raises; any failure marks the settings not usable.
    // Last, the language the file named becomes the interface language (saving writes the
    // interface language, so it must be set before the first save).
    SettingsLoadOutcome SettingsLoad(ShellSettingsValues& values);
    // The values before any file is read: the language is the current interface language.
    static ShellSettingsValues Defaults();
    // Sets the interface language loaded into the values; none, or the failure the error
    // line shows (invalid data "Не удалось обновить подписи интерфейса: " + the reason).
    static std::exception_ptr ApplyLanguage(const std::string& language);

    // Invokes the changed callback, then writes the values with the current interface
    // language, or raises: InvalidDataError(kSaveRefused) after a failed load,
    // std::logic_error(kNotLoaded) before loading, the value file's own failures.
    void SettingsSave(const ShellSettingsValues& values);

    bool Usable() const { return usable_; }
    bool Loaded() const { return file_ != nullptr; }
    // A warning of the last save that did not lose the save (the backup copy failed).
    std::optional<std::string> MaintenanceWarning() const;
    // Set by an open settings window; cleared with an empty function.
    void SetChangedCallback(std::function<void()> callback) { changed_ = std::move(callback); }
    void NotifyChanged() const;

    const std::string& Path() const { return path_; }
    // The folder of the settings file joined with "view-badges.json".
    std::string BadgesPath() const;

  private:
    std::string path_;
    std::unique_ptr<PrivateValueFile> file_;
    bool usable_ = true;
    std::function<void()> changed_;
};

// "view-badges.json": whether the canvas draws its data badges. Best effort both ways: a
// file that cannot be read leaves the badges on, a failed write leaves the switch as set.
class ViewBadges {
  public:
    static constexpr const char* kFileName = "view-badges.json";
    static constexpr size_t kLimit = 1024;

    // True without a file, for a file of 1024 bytes or more, a link, anything but a
    // regular file, text that is not a JSON object or a "badges" that is not a boolean.
    static bool Load(const std::string& path);
    // Writes {"badges": value} atomically; I/O, access and link refusals are swallowed.
    static void Save(const std::string& path, bool badges);
};

}  // namespace daduz
