#pragma once

#include <string>

namespace daduz {

// Qt's own texts (the file panels, the print dialog, the standard buttons) in the language
// the program's texts are shown in, from the translations the system's Qt installed; they
// follow a change of the interface language. Without a translation for it Qt speaks
// English. Interface thread only.
class QtTranslations {
  public:
    // Loads the translation now and keeps following the language; once per process.
    static void Follow();
    // The culture name loaded ("ru_RU"); empty when none is.
    static std::string Loaded();
};

}  // namespace daduz
