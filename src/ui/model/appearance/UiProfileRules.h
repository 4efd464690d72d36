#pragma once

#include <string_view>

#include "core/json/Json.h"
#include "ui/model/appearance/UiDescriptor.h"

namespace daduz {

// The checks the appearance profile applies to what it reads and writes: catalogue
// descriptors, value keys and repeated members. Each failure is InvalidDataError with the
// exact message; the operation that applies a check decides what survives.
class UiProfileRules {
  public:
    // Begins the ids of the appearance catalogue's dynamic target rows.
    static constexpr std::string_view kDynamicTargetPrefix = "appearance.catalogue.target.";
    static constexpr size_t kMaxIdLength = 400;
    static constexpr size_t kMaxNameLength = 512;
    static constexpr size_t kMaxStates = 12;

    // A catalogue entry: one of the 15 families, an id of at most 400 characters that
    // begins with its window and "." and holds no control character, "|", "/" or "\", a
    // name of at most 512 characters and no more parts than the larger of 12 and its
    // family's own ("Несовместимая цель каталога."); then every property of every part
    // lists at most 12 states, each admitted by the family's fullest part table, as a
    // retired key, or as the backing of a title backdrop panel ("Несовместимые свойства
    // каталога.").
    static void ValidateDescriptor(const UiDescriptor& descriptor);

    // A value key: five fields joined by "|", the first "Dark", "Light" or "Gray", none
    // longer than 400 characters or holding a control character ("Некорректный ключ
    // профиля.").
    static void ValidateValueKey(std::string_view key);
    static bool KnownTheme(std::string_view theme);

    // No object anywhere in the document names a member twice ("Повторное поле
    // профиля.").
    static void RejectRepeatedMembers(const JsonValue& document);
};

}  // namespace daduz
