/*
 * Reads a JSON object of string members and returns their values in the order the caller lists the
 * names. StrictJson handles size, syntax, repeated names and the root type, using messages built
 * from the caller's title; then unknown and non-string members are refused, and missing ones last.
 */
#include "core/json/StringSettings.h"

#include <algorithm>
#include <exception>

#include "core/base/Errors.h"
#include "core/json/StrictJson.h"

namespace daduz {

void StringSettings::Refuse(std::string_view title, std::string_view file, const std::string& what) {
    throw InvalidDataError(std::string(title) + " (" + std::string(file) + "): " + what + ".");
}

std::vector<std::string> StringSettings::Read(std::string_view bytes, size_t limit,
                                              std::string_view title, std::string_view file,
                                              const std::vector<std::string_view>& names) {
    const std::string head(title);
    StrictJson::Errors errors{
        [head, limit] {
            // The limit is shown in whole kilobytes: 65536 reads as 64.
            return std::make_exception_ptr(
                InvalidDataError(head + ": файл больше " + std::to_string(limit / 1024) + " КБ."));
        },
        [head](const std::string& key) {
            return std::make_exception_ptr(InvalidDataError(head + ": поле «" + key + "» повторяется."));
        },
        [head] { return std::make_exception_ptr(InvalidDataError(head + ": нужен объект JSON.")); },
    };
    JsonValue root;
    try {
        root = StrictJson::ParseObject(bytes, limit, errors);
    } catch (const JsonFormatError&) {
        // Refuse never returns, so `root` is always a parsed object below.
        Refuse(title, file, "файл не читается как JSON");
    }
    // Members are checked in file order, so the first offending one is named.
    for (const auto& [name, value] : root.Members()) {
        if (std::find(names.begin(), names.end(), *name) == names.end()) {
            Refuse(title, file, "неизвестное поле «" + *name + "»");
        }
        if (!value.IsString()) {
            Refuse(title, file, "поле «" + *name + "» должно быть строкой");
        }
    }
    std::vector<std::string> values;
    for (std::string_view name : names) {
        const JsonValue* value = root.Find(name);
        if (!value) {
            Refuse(title, file, "нет поля «" + std::string(name) + "»");
        }
        // The loop above has already established that every member is a string, so no type check
        // is needed here.
        values.push_back(value->AsString());
    }
    return values;
}

}  // namespace daduz
