/*
 * Checks how the language list is derived from the locale variables and how a print language
 * override is applied and removed. Each case sets all four variables through Apply under its own
 * EnvScope, so neither the machine's locale nor an earlier case can affect the result.
 */
#include <gtest/gtest.h>

#include "PreferredLanguages.h"
#include "PrintLanguage.h"
#include "bridge/EnvScope.h"

namespace labelpexton {
namespace {

using daduz::test::EnvScope;

// A null field unsets the variable, while "" sets it to an empty text. The pt_BR case uses empty
// ones to show that they are passed over in favour of LANG.
struct Env {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
};

void Apply(EnvScope& scope, const Env& e) {
    scope.Set("LANGUAGE", e.language);
    scope.Set("LC_ALL", e.lcAll);
    scope.Set("LC_MESSAGES", e.lcMessages);
    scope.Set("LANG", e.lang);
}

TEST(PreferredLanguagesTest, ReadTheWayGettextChoosesLanguages) {
    struct Case {
        Env env;
        std::vector<std::string> expected;
    };
    // In the longest LANGUAGE case the two leading empty entries go, ru_RU becomes "ru-RU",
    // ru_RU.UTF-8 loses its codeset and is then a repeat, x/../y is no locale name, and "en"
    // stays.
    const Case cases[] = {
        {{nullptr, nullptr, nullptr, "ru_RU.UTF-8"}, {"ru-RU"}},
        {{"uk:ru:en", nullptr, nullptr, "ru_RU.UTF-8"}, {"uk", "ru", "en"}},
        // LC_ALL wins over LC_MESSAGES over LANG.
        {{nullptr, "de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8"}, {"de-DE"}},
        {{nullptr, nullptr, "fr_FR.UTF-8", "ru_RU.UTF-8"}, {"fr-FR"}},
        {{nullptr, "", "", "pt_BR"}, {"pt-BR"}},
        // gettext ignores LANGUAGE under the C locale, and so do we.
        {{"ru", nullptr, nullptr, "C"}, {}},
        {{"ru", nullptr, nullptr, nullptr}, {}},
        {{"ru", "POSIX", nullptr, "ru_RU.UTF-8"}, {}},
        // Empty entries, repeats and what is no locale name are dropped.
        {{"::ru_RU:ru_RU.UTF-8:x/../y:en", nullptr, nullptr, "en_US.UTF-8"}, {"ru-RU", "en"}},
        {{nullptr, nullptr, nullptr, "sr_RS@latin"}, {"sr-Latn-RS"}},
        {{nullptr, nullptr, nullptr, "be_BY@euro"}, {"be-BY"}},
        {{nullptr, nullptr, nullptr, "C.UTF-8"}, {}},
    };
    for (const Case& c : cases) {
        EnvScope scope;
        Apply(scope, c.env);
        EXPECT_EQ(PreferredLanguages::FromEnvironment(), c.expected)
            << (c.env.language ? c.env.language : "-") << " / " << (c.env.lang ? c.env.lang : "-");
    }
    EnvScope scope;
    Apply(scope, {nullptr, nullptr, nullptr, "C"});
    // FromEnvironment gives an empty list for this locale, as the cases show; List replaces that
    // with "en".
    EXPECT_EQ(PreferredLanguages::List(), std::vector<std::string>{"en"});
}

TEST(PrintLanguageTest, TheOverrideComesAndGoesWithoutTrace) {
    for (const Env& env :
         {Env{nullptr, nullptr, nullptr, "C"}, Env{"uk:ru", nullptr, nullptr, "ru_RU.UTF-8"}}) {
        EnvScope scope;
        Apply(scope, env);
        // Kept for comparison, so the test holds for both the empty environment and the one with
        // LANGUAGE set.
        const auto before = PrintLanguage::Resolved();
        EXPECT_TRUE(PrintLanguage::Check("ru"));
        EXPECT_EQ(PrintLanguage::Resolved(), before);
        {
            PrintLanguage outer("de");
            EXPECT_EQ(PrintLanguage::Resolved(), std::vector<std::string>{"de"});
            // A check during a session sees its own language and leaves the session's.
            EXPECT_TRUE(PrintLanguage::Check("ru"));
            EXPECT_EQ(PrintLanguage::Resolved(), std::vector<std::string>{"de"});
            outer.Restore();
            outer.Restore();  // a second restore changes nothing
        }
        // Compared after the block, so the destructor of an object already restored twice must not
        // change the languages either.
        EXPECT_EQ(PrintLanguage::Resolved(), before);
    }
}

}  // namespace
}  // namespace labelpexton
