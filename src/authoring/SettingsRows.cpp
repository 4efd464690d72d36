/*
 * Describes the rows of the settings window by key: caption, value text, choices, and the effect
 * of a choice on ShellSettingsValues. Choices, Current and Apply share one set of choice keys, so
 * a key changed in one must change in the others. "printers" stands apart: it has no fixed
 * choices, and its list comes from PrinterChoices. Functions that take a row throw
 * InvalidDataError for a key they do not know, so a new row needs a branch in each of them besides
 * its place in Keys.
 */
#include "authoring/SettingsRows.h"

#include <algorithm>
#include <set>

#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "core/base/TextForms.h"
#include "core/culture/CountWords.h"

namespace daduz {

namespace {

// The size test guards the subtraction, which would wrap for a text shorter than the tail.
bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Being noreturn, it can end a function that must return a value.
[[noreturn]] void Unknown() { throw InvalidDataError(SettingsRows::kUnknownRow); }

}  // namespace

const std::vector<std::string>& SettingsRows::Keys() {
    static const std::vector<std::string> keys = {"theme", "units", "captions", "warnings",
                                                  "printers"};
    return keys;
}

std::string SettingsRows::Caption(std::string_view row) {
    if (row == "theme")
        return "Тема";
    if (row == "units")
        return "Единицы измерения";
    if (row == "captions")
        return "Кнопки на панелях";
    if (row == "warnings")
        return "Проверка перед печатью";
    if (row == "printers")
        return "Запомненные принтеры";
    Unknown();
}

std::string SettingsRows::Value(std::string_view row, const ShellSettingsValues& values,
                                size_t rememberedPrinters) {
    // A theme that is neither "Light" nor "Dark" reads as the system one; units below fall back to
    // millimetres in the same way.
    if (row == "theme")
        return values.theme == "Light" ? "Светлая" : values.theme == "Dark" ? "Тёмная"
                                                                           : "Как в системе";
    if (row == "units")
        return values.units == "cm"   ? "Сантиметры (см)"
               : values.units == "in" ? "Дюймы"
                                      : "Миллиметры (мм)";
    if (row == "captions")
        return values.captions ? "Значки и подписи" : "Только значки";
    if (row == "warnings")
        return values.outputWarnings ? "Показывать предупреждения" : "Не показывать";
    if (row == "printers") {
        if (rememberedPrinters == 0)
            return "Нет";
        const auto n = static_cast<int64_t>(rememberedPrinters);
        // CountWords picks the Russian word form that agrees with the number.
        return std::to_string(n) + " " +
               std::string(CountWords::Word(n, "размер", "размера", "размеров"));
    }
    Unknown();
}

// The lists do not depend on the settings, so the second parameter stays unnamed.
std::vector<SettingChoice> SettingsRows::Choices(std::string_view row,
                                                 const ShellSettingsValues&) {
    if (row == "theme")
        return {{"System", "Как в системе"}, {"Light", "Светлая"}, {"Dark", "Тёмная"}};
    if (row == "units")
        return {{"mm", "Миллиметры (мм)"}, {"cm", "Сантиметры (см)"}, {"in", "Дюймы"}};
    if (row == "captions")
        return {{"icons", "Только значки"}, {"captions", "Значки и подписи"}};
    if (row == "warnings")
        return {{"on", "Показывать предупреждения"}, {"off", "Не показывать"}};
    if (row == "printers")
        return {};
    Unknown();
}

std::optional<std::string> SettingsRows::Current(std::string_view row,
                                                 const ShellSettingsValues& values) {
    if (row == "theme")
        return values.theme;
    if (row == "units")
        return values.units;
    if (row == "captions")
        return std::string(values.captions ? "captions" : "icons");
    if (row == "warnings")
        return std::string(values.outputWarnings ? "on" : "off");
    // No choice can be the current one, since this row holds a list and not a setting.
    if (row == "printers")
        return std::nullopt;
    Unknown();
}

// The choice is checked against Choices before anything is written, so false means the values are
// untouched. "printers" has no choices and gives false for any key, while an unknown row throws.
// True means accepted, not changed: picking the current choice again returns it too.
bool SettingsRows::Apply(std::string_view row, std::string_view choice,
                         ShellSettingsValues& values) {
    const auto choices = Choices(row, values);
    if (std::none_of(choices.begin(), choices.end(),
                     [choice](const SettingChoice& c) { return c.Key == choice; }))
        return false;
    // The two switch rows can compare with a single key, because the check above left only two
    // possible choices.
    if (row == "theme")
        values.theme = std::string(choice);
    else if (row == "units")
        values.units = std::string(choice);
    else if (row == "captions")
        values.captions = choice == "captions";
    else if (row == "warnings")
        values.outputWarnings = choice == "on";
    return true;
}

// "58.5x40@a4" loses its three-character suffix and becomes "58,5 × 40 на листе A4"; without the
// suffix it is "58,5 × 40".
std::string SettingsRows::SizeText(std::string_view sizeKey) {
    const bool a4 = EndsWith(sizeKey, "@a4");
    std::string size(a4 ? sizeKey.substr(0, sizeKey.size() - 3) : sizeKey);
    size = TextForms::ReplaceAll(size, "x", " × ");
    size = TextForms::ReplaceAll(size, ".", ",");
    return a4 ? size + " на листе A4" : size;
}

std::string SettingsRows::ForgetCaption(
    const RememberedPrinter& pair,
    const std::vector<std::pair<std::string, std::string>>& installed) {
    // The identifier stays as the name when the printer is no longer installed, so its pair can
    // still be shown and forgotten.
    std::string name = pair.PrinterId;
    for (const auto& [id, shown] : installed)
        if (id == pair.PrinterId) {
            name = shown;
            break;
        }
    return "Забыть: " + SizeText(pair.SizeKey) + " → " + name;
}

// The choice key is the size key alone, so the remembered pairs must hold each size once for the
// list to pass CheckChoices.
std::vector<SettingChoice> SettingsRows::PrinterChoices(
    const std::vector<RememberedPrinter>& remembered,
    const std::vector<std::pair<std::string, std::string>>& installed) {
    std::vector<SettingChoice> out;
    for (const RememberedPrinter& pair : remembered)
        out.push_back({pair.SizeKey, ForgetCaption(pair, installed)});
    return out;
}

// Gives a choice an identifier made of plain characters. "mm" becomes "setting-choice.mm", while a
// key with "@", an empty one or one over 128 bytes is replaced by its SHA-256 digest. Keys
// starting with "items." are hashed as well, so a plain key cannot pass for a hashed one, and
// "cancel" is hashed to keep "setting-choice.cancel" from being produced.
std::string SettingsRows::ChoiceId(std::string_view key) {
    const bool plain =
        !key.empty() && key.size() <= 128 && key != "cancel" && key.substr(0, 6) != "items." &&
        std::all_of(key.begin(), key.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '-' || c == '.' || c == '_';
        });
    if (plain)
        return "setting-choice." + std::string(key);
    return "setting-choice.items.h" + Sha256::Hex(key);
}

// Each choice adds 36 to a base of 60, within limits: 2 choices give 132, raised to 144; 3 give
// 168; 10 give 420, and more stay at 420.
double SettingsRows::ChoiceHeight(size_t choices) {
    return std::clamp(static_cast<double>(choices) * 36 + 60, 144.0, 420.0);
}

// Throws at the first repeated key, since two choices with one key would share an identifier and
// could not be told apart. An empty list passes.
void SettingsRows::CheckChoices(const std::vector<SettingChoice>& choices) {
    std::set<std::string> keys;
    for (const SettingChoice& choice : choices)
        if (!keys.insert(choice.Key).second)
            throw InvalidDataError(kRepeatedChoices);
}

}  // namespace daduz
