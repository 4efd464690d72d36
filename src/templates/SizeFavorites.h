#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "core/json/Json.h"

namespace daduz {

class TemplateLibrary;

// The new-label wizard's favourite sizes: the keys of the starred sizes in
// "size-favorites.json" of the profile folder, a private value file. Reading and writing
// never stop the wizard: a file that cannot be read gives no favourites and is left as it
// is (star changes then last as long as the window).
class SizeFavorites {
  public:
    static constexpr const char* kFile = "size-favorites.json";
    static constexpr int32_t kLimit = 262'144;
    static constexpr size_t kKeysMax = 4'096;
    static constexpr const char* kUnknown = "Неизвестная версия файла избранных размеров";

    // The keys; on a profile without the file, the keys seeded from the template
    // favourites, written at once.
    static std::set<std::string> Read(const std::string& profileFolder,
                                      const TemplateLibrary& library);
    // Writes the keys sorted; failures are swallowed.
    static void Save(const std::string& profileFolder, const std::set<std::string>& keys);
    // {"version": 1, "keys": [at most 4096 texts]} and nothing else.
    static void Validate(const JsonValue& value);
    // The size keys of the library's favourite templates.
    static std::set<std::string> Seed(const TemplateLibrary& library);
};

}  // namespace daduz
