#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/Task.h"

namespace daduz {

// The bytes of copied label elements on the system clipboard (the X11 CLIPBOARD selection
// or the Wayland one), under one type of the program's own. Another program may offer any
// bytes under it: reading takes only that type, refuses more than the payload limit before
// anyone decodes it, and never reads text as a payload. Decoding is the caller's.
class NativeObjectClipboard {
  public:
    static constexpr const char* kMimeType = "application/x-daduz-dorvane-objects";
    static constexpr size_t kMaxBytes = 4'194'304;
    static constexpr const char* kWriteFailed = "Не удалось записать объекты в системный буфер обмена.";
    static constexpr const char* kReadFailed = "Не удалось прочитать буфер объектов.";

    // InvalidDataError "Слишком много данных" for an empty payload or one over the limit;
    // an invalid-operation error kWriteFailed when the clipboard does not hold it after.
    // A plain text, when given, travels beside it for other programs.
    static void Write(std::string_view payload, std::string_view text = {});
    // Whether the clipboard offers the type; also true when its owner does not answer.
    static bool Has();
    // The payload, none when the clipboard holds no data of the type; InvalidDataError
    // "Слишком много данных" for an oversized one, kReadFailed when the owner does not
    // answer, refuses the type it offered or hands over nothing.
    static std::optional<std::string> Read();
    // Read, as a task for the paste flow.
    static Task<std::optional<std::string>> ReadAsync();

    // The same rules for another type of the program's own (the sheet cells).
    static void WriteAs(std::string_view type, std::string_view payload);
    static bool HasType(std::string_view type);
    static std::optional<std::string> ReadAs(std::string_view type);
};

}  // namespace daduz
