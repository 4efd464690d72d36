/*
 * Checks that interface texts are looked up in the Russian table of a JSON file, that the chosen
 * language is stored and announced separately, and that texts bound to controls are rewritten only
 * while they are still the binder's own. The language state is static, so the fixture resets it
 * around each test and gives each one a table path in the profile's temporary folder. Read faults
 * are collected through a hook instead of failing the lookup.
 */
#include "ui/model/text/UiLanguage.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/FaultHook.h"
#include "ui/model/text/PresentationLocalization.h"
#include "ui/model/ProfileFixture.h"

namespace daduz::testing {
namespace {

// The base fixture is set up first and torn down last, because the table path is built from its
// temporary folder.
class UiLanguageTest : public ProfileTest {
  protected:
    void SetUp() override {
        ProfileTest::SetUp();
        UiLanguage::ResetForTesting();
        // The hook captures this fixture, so it has to be replaced before the fixture is
        // destroyed; the earlier hook is kept for that.
        previous_ = FaultHook::Set([this](const std::exception_ptr&, std::string_view where) {
            faults_.push_back(std::string(where));
        });
        file_ = temp_ + "/Interface translations.json";
    }
    void TearDown() override {
        FaultHook::Set(std::move(previous_));
        UiLanguage::ResetForTesting();
        ProfileTest::TearDown();
    }

    FaultHook::Hook previous_;
    std::vector<std::string> faults_;
    std::string file_;
};

TEST_F(UiLanguageTest, TextsComeFromTheRussianTableWhateverTheChoice) {
    // The two tables give different answers for the same key, so the lookup after choosing English
    // shows which table is in use. A key absent from the table comes back as it was asked for.
    Put(file_, R"({"ru":{"Печать":"Печать этикеток"},"en":{"Печать":"Print"}})");
    UiLanguage::Load(file_);
    EXPECT_EQ(UiLanguage::Text("Печать"), "Печать этикеток");
    EXPECT_EQ(UiLanguage::Text("Сохранить"), "Сохранить");
    UiLanguage::Set("en");
    EXPECT_EQ(UiLanguage::Current(), "en");
    EXPECT_EQ(UiLanguage::Text("Печать"), "Печать этикеток");
    EXPECT_EQ(UiLanguage::DisplayCulture(), "ru-RU");
    EXPECT_TRUE(faults_.empty());

    // Read once: a later change of the file or another Load changes nothing.
    Put(file_, R"({"ru":{"Печать":"Другое"}})");
    UiLanguage::Load(file_);
    EXPECT_EQ(UiLanguage::Text("Печать"), "Печать этикеток");
}

TEST_F(UiLanguageTest, AMissingOrDamagedTableLeavesTextsAsWrittenWithOneFault) {
    struct Case {
        const char* name;
        Spoil how;
        std::string bytes;
    } cases[] = {
        {"missing", Spoil::Bytes, ""},
        {"damaged", Spoil::Bytes, R"({"ru":{"Печать":)"},
        {"not a table of tables", Spoil::Bytes, R"({"ru":["Печать"]})"},
        {"a number text", Spoil::Bytes, R"({"ru":{"Печать":1}})"},
        {"an array", Spoil::Bytes, "[]"},
        {"too large", Spoil::Bytes, R"({"ru":{}})" + std::string(UiLanguage::kLimit, ' ')},
        {"a pipe", Spoil::Fifo, ""},
        {"a folder", Spoil::Folder, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiLanguage::ResetForTesting();
        faults_.clear();
        std::error_code ec;
        // The previous row may have left a file, a pipe or a folder at this path.
        fs::remove_all(file_, ec);
        if (std::string(c.name) != "missing")
            Make(file_, c.how, c.bytes);
        UiLanguage::Load(file_);
        // Three lookups follow one failed load, and the fault list must still hold a single entry:
        // the failure is reported once, not per text.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(UiLanguage::Text("Печать"), "Печать");
        EXPECT_EQ(faults_, (std::vector<std::string>{"interface translations"}));
    }
}

TEST_F(UiLanguageTest, TheShippedTableReads) {
    // Reads the real table from the build folder, so the resources have to be in place there
    // before this test runs.
    UiLanguage::Load(std::string(DADUZ_BUILD_DIR) + "/Resources/Interface translations.json");
    EXPECT_EQ(UiLanguage::Text("Печать"), "Печать");
    EXPECT_TRUE(faults_.empty());
}

TEST_F(UiLanguageTest, SetAcceptsTheTenCodesExactly) {
    UiLanguage::Load(file_);  // none there: every text as written
    EXPECT_EQ(UiLanguage::Current(), "system");
    std::vector<std::string> told;
    // The id is kept to remove this listener later. It reads Current() while being told, which
    // shows that the new code is stored before anyone is notified.
    const auto first =
        UiLanguage::OnChanged([&] { told.push_back("first " + UiLanguage::Current()); });
    UiLanguage::OnChanged([&] { told.push_back("second"); });
    UiLanguage::SetRefreshAll([&] { told.push_back("refresh"); });

    for (const char* code :
         {"system", "ru", "en", "de", "fr", "es", "pt-BR", "zh-Hans", "ja", "ko"}) {
        told.clear();
        UiLanguage::Set(code);
        EXPECT_EQ(UiLanguage::Current(), code);
        // Listeners run in the order they were added, and the refresh of everything comes after
        // them, so it sees what they have already changed.
        EXPECT_EQ(told,
                  (std::vector<std::string>{std::string("first ") + code, "second", "refresh"}));
    }
    UiLanguage::Set("de");
    told.clear();
    // Codes are compared exactly: case matters, blanks are not trimmed, and neither a regional
    // form such as ru-RU nor a bare zh is reduced to a known code.
    for (const char* code : {"EN", "pt-br", "Ru", "", " ru", "ru-RU", "zh"}) {
        SCOPED_TRACE(code);
        try {
            UiLanguage::Set(code);
            ADD_FAILURE() << "accepted";
        } catch (const InvalidDataError& e) {
            EXPECT_STREQ(e.what(), "Неизвестный язык");
        }
    }
    // A refused code changes nothing: the earlier choice stands and neither the listeners nor the
    // refresh have run.
    EXPECT_EQ(UiLanguage::Current(), "de");
    EXPECT_TRUE(told.empty());

    UiLanguage::RemoveChanged(first);
    UiLanguage::Set("ru");
    EXPECT_EQ(told, (std::vector<std::string>{"second", "refresh"}));
    EXPECT_EQ(UiLanguage::Choices().size(), 10u);
    EXPECT_EQ(UiLanguage::Choices()[0].NativeName, "Как в системе");
}

TEST_F(UiLanguageTest, BoundTextsFollowTheLanguageUntilTheProgramSetsItsOwn) {
    Put(file_, R"({"ru":{"Печать":"Печать этикеток"}})");
    UiLanguage::Load(file_);
    PresentationLocalization binder;
    // The binder is given only addresses, so plain integers stand in for controls; they must be
    // distinct and outlive their bindings.
    int label = 0;
    int field = 0;
    int image = 0;

    // Bound with its own text as key: the translation is written at once.
    std::string shown = "Печать";
    // Bind and Apply do not touch the control. They return the text the caller has to write, or
    // nothing when the control is to be left alone, and take the text now shown to decide which.
    std::optional<std::string> write = binder.Bind(&label, "Печать", shown);
    ASSERT_EQ(write, "Печать этикеток");
    shown = *write;
    EXPECT_EQ(binder.Apply(&label, shown), "Печать этикеток");

    // The program changed the text: the binder leaves it alone ...
    shown = "Печать 3 из 10";
    EXPECT_EQ(binder.Apply(&label, shown), std::nullopt);
    // ... until the text is back at what the binder wrote.
    shown = "Печать этикеток";
    EXPECT_EQ(binder.Apply(&label, shown), "Печать этикеток");

    // An untranslated key stays as written; a control with no text of its kind is left.
    EXPECT_EQ(binder.Bind(&field, "Ширина", std::string("Ширина")), "Ширина");
    // Nothing is written, yet the binding is kept.
    EXPECT_EQ(binder.Bind(&image, "Печать", std::nullopt), std::nullopt);
    EXPECT_TRUE(binder.Bound(&image));

    // Rebinding replaces the key; unbinding ends it.
    EXPECT_EQ(binder.Bind(&label, "Ширина", std::string("Ширина")), "Ширина");
    binder.Unbind(&label);
    EXPECT_FALSE(binder.Bound(&label));
    EXPECT_EQ(binder.Apply(&label, std::string("Ширина")), std::nullopt);
}

}  // namespace
}  // namespace daduz::testing
