#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// Remembers, in "newer-label-notices.json" of the profile, the labels whose "made by a newer
// version" notice was shown, so it is shown once per label.
class NewerLabelNotices {
  public:
    static constexpr int32_t kLimit = 262'144;
    static constexpr const char* kFile = "newer-label-notices.json";
    static constexpr const char* kTitle = "Открыть этикетку";
    static constexpr const char* kButton = "Понятно";

    // Only "version" and "shown" (an array) at the root: else "Неизвестный файл уведомлений".
    static void Check(const JsonValue& value);
    static std::string Text(const std::vector<std::string>& features);

    // Whether the notice of the label is to be shown now; remembers a non-empty key. A file
    // that cannot be read or is refused counts as empty and is set aside for the new one;
    // a failure to save is ignored (the notice is shown all the same). The oldest ids go
    // first when the list would outgrow the file's limit.
    static bool Take(const std::string& profileFolder, const std::string& key);
};

}  // namespace daduz
