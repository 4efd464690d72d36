#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/culture/CatalogueRules.h"
#include "core/culture/LanguageRules.h"

namespace daduz {

// The interface language: the user's choice among ten, and the texts shown for the
// interface's Russian literals, which double as their own keys. Texts always come from the
// "ru" table whatever the choice (the choice is stored, announced and saved with the
// settings). Interface thread only.
class UiLanguage {
  public:
    static constexpr const char* kFile = "Interface translations.json";
    static constexpr size_t kLimit = 4 * 1024 * 1024;

    // Reads the translation table from `file` (by default Resources/Interface
    // translations.json beside the program), once: later calls, and Text, keep what the
    // first read gave. A missing, unreadable or damaged file gives an empty table (every
    // text as written) and one fault record.
    static void Load(const std::filesystem::path& file);
    static void Load();

    // The "ru" text of `key`; the key itself when the table lacks it. Reads the table on
    // first use when Load was not called.
    static std::string Text(std::string_view key);
    // "ru-RU": the culture texts are formatted in.
    static std::string DisplayCulture();

    static const std::vector<LanguageChoice>& Choices();
    // Initially "system".
    static const std::string& Current();
    // One of the ten codes exactly (case counts), else "Неизвестный язык" and nothing
    // changes. Then the Changed subscribers in order, then the refresh of every bound text.
    static void Set(std::string_view code);

    using Subscription = uint64_t;
    static Subscription OnChanged(std::function<void()> subscriber);
    static void RemoveChanged(Subscription subscription);
    // What rewrites the bound texts of every open window after a change (the toolkit
    // layer's refresh of all its localisations).
    static void SetRefreshAll(std::function<void()> refresh);

    // For tests only: back to "system", no table read, no subscribers.
    static void ResetForTesting();
};

}  // namespace daduz
