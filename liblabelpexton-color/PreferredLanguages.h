#pragma once

#include <string>
#include <vector>

namespace labelpexton {

// The user's preferred languages as BCP 47 tags, read the way gettext chooses message
// languages: the locale from LC_ALL, LC_MESSAGES or LANG (the first one set), and when that
// is not "C" or "POSIX" the list in LANGUAGE before it.
class PreferredLanguages {
  public:
    // What the environment says; empty when it names no language.
    static std::vector<std::string> FromEnvironment();
    // The environment's list, or the system's own ("en") when it names none.
    static std::vector<std::string> List();
    // "ru_RU.UTF-8" → "ru-RU", "sr_RS@latin" → "sr-Latn-RS"; empty for "C", "POSIX" and
    // anything that is not a locale name.
    static std::string Tag(const std::string& locale);
};

}  // namespace labelpexton
