/*
 * Checks that settings come back from disk as they were saved, and that a file which fails to load
 * is kept from being overwritten. SettingsLoad must run before SettingsSave: it fills the caller's
 * values, returns failures in its outcome instead of throwing, and sets Usable, without which a
 * save is refused. The language passes through UiLanguage, which the whole process shares.
 * ViewBadges keeps its own small file beside the settings and falls back to true where the
 * settings would report a failure.
 */
#include "authoring/ShellSettings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/base/Errors.h"
#include "core/json/JsonReader.h"
#include "ui/model/ProfileFixture.h"
#include "ui/model/text/UiLanguage.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kLoadFailedText = "Не удалось загрузить настройки. Используются стандартные";
// SettingsSave throws this after a failed load, on each attempt, until the file has been loaded
// properly.
const std::string kSaveRefusedText =
    "Изменения не сохранены. Восстановите файл настроек и повторите сохранение.";
const std::string kBadValueText = "Недопустимое значение настроек";
const std::string kUnknownFieldText = "Неизвестная версия или поле настроек";

namespace fs = std::filesystem;
using testing::ProfileTest;

// Every field but the version differs from its default, so one that is not loaded shows up in a
// comparison. The order and spacing are those that SettingsSave writes, which lets the same text
// serve as input and as expected output.
const std::string kFull =
    R"({"version":1,"theme":"Light","language":"ru","units":"cm","qualityDPI":300,)"
    R"("outputWarnings":false,"rulers":false,"grid":true,"smart":false,"sharedSheets":false,)"
    R"("captions":true})";

// The message of what the call throws; "" when it returns.
std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// SettingsLoad and ApplyLanguage hand back failures as exception pointers; this rethrows one to
// get its text. Rethrowing a null pointer is undefined, so null is checked first and gives "".
std::string Message(const std::exception_ptr& failure) {
    return MessageOf([&] {
        if (failure)
            std::rethrow_exception(failure);
    });
}

// UiLanguage keeps its state for the whole process. Without a reset on both sides, a case that
// loads "ru" would change the default language of the next one.
class ShellSettingsTest : public ProfileTest {
  protected:
    void SetUp() override {
        ProfileTest::SetUp();
        UiLanguage::ResetForTesting();
    }
    void TearDown() override {
        UiLanguage::ResetForTesting();
        ProfileTest::TearDown();
    }
    std::string SettingsPath() const { return profile_ + "/settings.json"; }
};

TEST_F(ShellSettingsTest, NoFileGivesTheDefaultsAndTheFirstSaveCreatesIt) {
    ShellSettings settings(profile_);
    ShellSettingsValues values;
    const SettingsLoadOutcome outcome = settings.SettingsLoad(values);
    EXPECT_FALSE(outcome.existed);
    EXPECT_FALSE(outcome.failure);
    // A missing file is a normal first start, not a failure, so saving stays allowed.
    EXPECT_TRUE(settings.Usable());
    EXPECT_EQ(values.theme, "Dark");
    EXPECT_EQ(values.units, "mm");
    EXPECT_EQ(values.qualityDPI, 203);
    EXPECT_TRUE(values.outputWarnings);
    EXPECT_TRUE(values.rulers);
    EXPECT_FALSE(values.grid);
    EXPECT_TRUE(values.smart);
    EXPECT_TRUE(values.sharedSheets);
    EXPECT_FALSE(values.captions);
    EXPECT_EQ(values, ShellSettingsValues{});

    values.grid = true;
    settings.SettingsSave(values);
    EXPECT_EQ(Get(SettingsPath()),
              R"({"version":1,"theme":"Dark","language":"system","units":"mm","qualityDPI":203,)"
              R"("outputWarnings":true,"rulers":true,"grid":true,"smart":true,)"
              R"("sharedSheets":true})");  // the record leaves out captions while off
    struct stat st {};
    ASSERT_EQ(::stat(SettingsPath().c_str(), &st), 0);
    // 0077 picks the permission bits of group and others, and none may be set: 0600 passes, while
    // 0644 would leave 0044.
    EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST_F(ShellSettingsTest, ASavedFileLoadsEveryValue) {
    Put(SettingsPath(), kFull);
    ShellSettings settings(profile_);
    ShellSettingsValues values;
    const SettingsLoadOutcome outcome = settings.SettingsLoad(values);
    EXPECT_TRUE(outcome.existed);
    EXPECT_FALSE(outcome.failure);
    // The values are given by position, in the order in which ShellSettingsValues declares its
    // fields. Swapping two neighbouring fields of one type there would still compile and change
    // the meaning of this line.
    const ShellSettingsValues expected{300,   false, false, true,    false,
                                       false, true,  "cm",  "Light", "ru"};
    EXPECT_EQ(values, expected);
    // The language takes effect as the interface language, and is saved from there.
    EXPECT_FALSE(outcome.languageFailure);
    EXPECT_EQ(UiLanguage::Current(), "ru");
    // The save ignores this "de": it takes the language from UiLanguage, which is still "ru", so
    // the file comes out identical to the one loaded.
    values.language = "de";
    settings.SettingsSave(values);
    EXPECT_EQ(Get(SettingsPath()), kFull);
}

TEST_F(ShellSettingsTest, DefaultsTakeTheCurrentLanguageAndAFailedLanguageIsReported) {
    UiLanguage::Set("en");
    EXPECT_EQ(ShellSettings::Defaults().language, "en");
    // No file, or one that failed before its language: the interface keeps its language,
    // and the next save writes it.
    for (const char* bytes : {"", R"({"version":1,"captions":"x"})"}) {
        SCOPED_TRACE(bytes);
        fs::remove(SettingsPath());
        // An empty entry writes nothing, so that pass runs without a settings file. The other file
        // fails at captions, which are applied before the language.
        if (*bytes)
            Put(SettingsPath(), bytes);
        ShellSettings settings(profile_);
        ShellSettingsValues values;
        const SettingsLoadOutcome outcome = settings.SettingsLoad(values);
        EXPECT_FALSE(outcome.languageFailure);
        EXPECT_EQ(values.language, "en");
        EXPECT_EQ(UiLanguage::Current(), "en");
    }
    // The failure is returned, not thrown, and the language in force stays as it was.
    EXPECT_EQ(Message(ShellSettings::ApplyLanguage("klingon")),
              "Не удалось обновить подписи интерфейса: Неизвестный язык");
    EXPECT_EQ(UiLanguage::Current(), "en");
}

TEST_F(ShellSettingsTest, GrayIsReadAsLightAndSavedAsLight) {
    Put(SettingsPath(), R"({"version":1,"theme":"Gray","language":"system","units":"mm",)"
                        R"("qualityDPI":203,"outputWarnings":true})");
    ShellSettings settings(profile_);
    ShellSettingsValues values;
    // Gray passes, unlike an unknown theme such as Sepia, and becomes Light while it is read. The
    // values then hold no Gray that a later save could write back.
    EXPECT_FALSE(settings.SettingsLoad(values).failure);
    EXPECT_EQ(values.theme, "Light");
    values.grid = true;
    settings.SettingsSave(values);
    EXPECT_NE(Get(SettingsPath()).find(R"("theme":"Light")"), std::string::npos);
}

// The validator's verdict on one file, "" when accepted.
TEST_F(ShellSettingsTest, ValidationTable) {
    // This opening leaves the object unclosed; a row adds the remaining fields and the brace. Rows
    // that vary one of these first fields write out their whole text.
    const std::string head = R"({"version":1,"theme":"Dark","language":"system","units":"mm",)";
    // The kind of mistake decides the verdict. A wrong version or unknown field gives one text, a
    // value outside the allowed set another, and a number or switch of the wrong type names its
    // field. Quality shows the difference: 150 is a whole number but not allowed, 203.5 and 1e308
    // are not accepted as whole numbers, and 0 is valid. A null optional switch counts as absent.
    const struct {
        const char* name;
        std::string json;
        std::string verdict;
    } cases[] = {
        {"automatic quality", head + R"("qualityDPI":0,"outputWarnings":true})", ""},
        {"600 dpi, optional switches absent", head + R"("qualityDPI":600,"outputWarnings":false})",
         ""},
        {"null optional switch", head + R"("qualityDPI":203,"outputWarnings":true,"grid":null})",
         ""},
        {"150 dpi", head + R"("qualityDPI":150,"outputWarnings":true})", kBadValueText},
        {"unknown property", head + R"("qualityDPI":203,"outputWarnings":true,"zoom":2})",
         kUnknownFieldText},
        {"version 2",
         R"({"version":2,"theme":"Dark","language":"system","units":"mm","qualityDPI":203,)"
         R"("outputWarnings":true})",
         kUnknownFieldText},
        {"no version",
         R"({"theme":"Dark","language":"system","units":"mm","qualityDPI":203,)"
         R"("outputWarnings":true})",
         kUnknownFieldText},
        {"null version",
         R"({"version":null,"theme":"Dark","language":"system","units":"mm","qualityDPI":203,)"
         R"("outputWarnings":true})",
         kUnknownFieldText},
        {"no qualityDPI", head + R"("outputWarnings":true})",
         "Поле настроек «qualityDPI» должно быть целым числом"},
        {"fractional qualityDPI", head + R"("qualityDPI":203.5,"outputWarnings":true})",
         "Поле настроек «qualityDPI» должно быть целым числом"},
        {"huge qualityDPI", head + R"("qualityDPI":1e308,"outputWarnings":true})",
         "Поле настроек «qualityDPI» должно быть целым числом"},
        {"outputWarnings as text", head + R"("qualityDPI":203,"outputWarnings":"yes"})",
         "Поле настроек «outputWarnings» должно быть true или false"},
        {"rulers as a number", head + R"("qualityDPI":203,"outputWarnings":true,"rulers":1})",
         "Поле настроек «rulers» должно быть true или false"},
        {"captions as a number passes",
         head + R"("qualityDPI":203,"outputWarnings":true,"captions":1})", ""},
        {"units in furlongs",
         R"({"version":1,"theme":"Dark","language":"system","units":"furlong","qualityDPI":203,)"
         R"("outputWarnings":true})",
         kBadValueText},
        {"unknown language",
         R"({"version":1,"theme":"Dark","language":"xx","units":"mm","qualityDPI":203,)"
         R"("outputWarnings":true})",
         kBadValueText},
        {"theme Sepia",
         R"({"version":1,"theme":"Sepia","language":"ru","units":"mm","qualityDPI":203,)"
         R"("outputWarnings":true})",
         kBadValueText},
        {"no theme",
         R"({"version":1,"language":"ru","units":"mm","qualityDPI":203,"outputWarnings":true})",
         "MISSING_STRING: theme"},
        {"theme as a number",
         R"({"version":1,"theme":5,"language":"ru","units":"mm","qualityDPI":203,)"
         R"("outputWarnings":true})",
         "INVALID_STRING: theme"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(SettingsPath(), c.json);
        // The validator is called directly because its exact message is wanted; the failure from
        // SettingsLoad carries only the general text.
        EXPECT_EQ(MessageOf([&] { ShellSettings::ValidateSettings(JsonReader::Parse(c.json)); }),
                  c.verdict);
        // The file loads exactly when it passes; "captions" is checked only when applied.
        ShellSettings settings(profile_);
        ShellSettingsValues values;
        settings.SettingsLoad(values);
        // The row with captions 1 has an empty verdict, yet its load fails, so Usable must be
        // false there: true && !true.
        const bool badCaptions = c.json.find(R"("captions":1)") != std::string::npos;
        EXPECT_EQ(settings.Usable(), c.verdict.empty() && !badCaptions);
    }
}

TEST_F(ShellSettingsTest, CaptionsThatAreNotABooleanFailTheLoadPartWay) {
    Put(SettingsPath(),
        R"({"version":1,"theme":"Light","language":"ru","units":"cm","qualityDPI":600,)"
        R"("outputWarnings":false,"grid":true,"captions":"on"})");
    const std::string before = Get(SettingsPath());
    ShellSettings settings(profile_);
    ShellSettingsValues values;
    const SettingsLoadOutcome outcome = settings.SettingsLoad(values);
    // The failure carries the text for the user, and the cause keeps the particular reason behind
    // it.
    EXPECT_EQ(Message(outcome.failure), kLoadFailedText);
    EXPECT_EQ(Message(outcome.cause), "Поле настроек «captions» должно быть true или false");
    EXPECT_FALSE(settings.Usable());
    // Applied before captions: quality, warnings, switches.
    EXPECT_EQ(values.qualityDPI, 600);
    EXPECT_FALSE(values.outputWarnings);
    EXPECT_TRUE(values.grid);
    // After it: the defaults.
    EXPECT_FALSE(values.captions);
    EXPECT_EQ(values.units, "mm");
    EXPECT_EQ(values.theme, "Dark");
    EXPECT_EQ(values.language, "system");
    // The values are now a mix of the file and the defaults: quality 600 from the file, but "mm"
    // where it says "cm". Saving them would lose the user's units, theme and language, hence the
    // refusal.
    EXPECT_EQ(MessageOf([&] { settings.SettingsSave(values); }), kSaveRefusedText);
    EXPECT_EQ(Get(SettingsPath()), before);
}

// Every damaged settings file: the defaults, the load-failed text, and a file that no save
// touches afterwards.
TEST_F(ShellSettingsTest, BadFilesGiveDefaultsAndAreNeverOverwritten) {
    const std::string valid =
        R"({"version":1,"theme":"Light","language":"ru","units":"cm","qualityDPI":300,)"
        R"("outputWarnings":true})";
    std::string tooLarge = valid;
    // The spaces go in just before the closing brace, where JSON allows them, so size is the only
    // thing wrong with this file. Adding 16,385 minus the present length gives exactly one byte
    // over the cap.
    tooLarge.insert(tooLarge.size() - 1, std::string(16'384 + 1 - tooLarge.size(), ' '));
    ASSERT_EQ(tooLarge.size(), 16'385u);
    std::string atCap = valid;
    atCap.insert(atCap.size() - 1, std::string(16'384 - atCap.size(), ' '));
    const struct {
        const char* name;
        Spoil how;
        // For a link these bytes go into the file it leads to. They are valid settings there, so
        // only the link itself can be the reason for the refusal.
        std::string bytes;
        bool loads;
    } cases[] = {
        {"16 KiB exactly", Spoil::Bytes, atCap, true},
        {"16 KiB + 1", Spoil::Bytes, tooLarge, false},
        {"not JSON", Spoil::Bytes, "theme=Dark", false},
        {"empty file", Spoil::Bytes, "", false},
        {"an array", Spoil::Bytes, "[1,2]", false},
        {"duplicate keys", Spoil::Bytes,
         R"({"version":1,"theme":"Light","theme":"Dark","language":"ru","units":"cm",)"
         R"("qualityDPI":300,"outputWarnings":true})",
         false},
        {"theme 5", Spoil::Bytes,
         R"({"version":1,"theme":5,"language":"ru","units":"cm","qualityDPI":300,)"
         R"("outputWarnings":true})",
         false},
        {"units furlong", Spoil::Bytes,
         R"({"version":1,"theme":"Light","language":"ru","units":"furlong","qualityDPI":300,)"
         R"("outputWarnings":true})",
         false},
        {"invalid UTF-8", Spoil::Bytes, "{\"version\":1,\"theme\":\"\xff\"}", false},
        {"a link to another file", Spoil::Symlink, valid, false},
        {"a folder", Spoil::Folder, "", false},
        {"a FIFO", Spoil::Fifo, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(SettingsPath());
        Make(SettingsPath(), c.how, c.bytes);
        const bool regular = c.how == Spoil::Bytes;
        // Only a regular file is read for the later comparison; reading a FIFO here would wait for
        // a writer.
        const std::string before = regular ? Get(SettingsPath()) : "";

        ShellSettings settings(profile_);
        ShellSettingsValues values;
        const SettingsLoadOutcome outcome = settings.SettingsLoad(values);
        EXPECT_EQ(settings.Usable(), c.loads);
        if (c.loads) {
            EXPECT_FALSE(outcome.failure);
            EXPECT_EQ(values.units, "cm");
            continue;
        }
        EXPECT_EQ(Message(outcome.failure), kLoadFailedText);
        EXPECT_TRUE(outcome.cause);
        // The first row loads "ru", which stays the interface language for the rest of the loop.
        // The defaults of the later rows therefore carry "ru" as well, and a plain
        // ShellSettingsValues{} would not match them.
        EXPECT_EQ(values, ShellSettings::Defaults());

        values.grid = true;
        EXPECT_EQ(MessageOf([&] { settings.SettingsSave(values); }), kSaveRefusedText);
        // What counts as untouched depends on the kind: the same bytes for a file, the same link
        // with an unchanged target, or still a folder or FIFO.
        switch (c.how) {
            case Spoil::Bytes:
                EXPECT_EQ(Get(SettingsPath()), before);
                break;
            case Spoil::Symlink:
                EXPECT_TRUE(fs::is_symlink(SettingsPath()));
                EXPECT_EQ(Get(temp_ + "/elsewhere.json"), c.bytes);
                break;
            case Spoil::Folder:
                EXPECT_TRUE(fs::is_directory(SettingsPath()));
                break;
            case Spoil::Fifo:
                EXPECT_TRUE(fs::is_fifo(SettingsPath()));
                break;
        }
        // A successful save over an existing file leaves a .previous copy, so its absence shows
        // that the refusal came before any replacing began.
        EXPECT_FALSE(fs::exists(SettingsPath() + ".previous"));
    }
}

TEST_F(ShellSettingsTest, AProfileFolderThatIsALinkIsNeverFollowed) {
    const std::string elsewhere = temp_ + "/other-profile";
    fs::create_directories(elsewhere);
    // The file behind the link is complete and valid, so if the link were followed the load would
    // succeed with values unlike the defaults.
    Put(elsewhere + "/settings.json", kFull);
    fs::remove_all(profile_);
    fs::create_directory_symlink(elsewhere, profile_);

    ShellSettings settings(profile_);
    ShellSettingsValues values;
    const SettingsLoadOutcome outcome = settings.SettingsLoad(values);
    EXPECT_EQ(Message(outcome.failure), kLoadFailedText);
    EXPECT_EQ(Message(outcome.cause).rfind("Путь содержит символическую ссылку; такой путь не используется · ", 0), 0u)
        << Message(outcome.cause);
    EXPECT_EQ(values, ShellSettingsValues{});
    EXPECT_EQ(MessageOf([&] { settings.SettingsSave(values); }), kSaveRefusedText);
    // The badges file raises nothing for the same link. Had the save gone through it, the load
    // would give the stored false; true is the fallback.
    ViewBadges::Save(settings.BadgesPath(), false);
    EXPECT_TRUE(ViewBadges::Load(settings.BadgesPath()));
    EXPECT_EQ(Get(elsewhere + "/settings.json"), kFull);
    EXPECT_FALSE(fs::exists(elsewhere + "/view-badges.json"));
}

TEST_F(ShellSettingsTest, SavingBeforeLoadingIsRefused) {
    ShellSettings settings(profile_);
    EXPECT_FALSE(settings.Loaded());
    // Caught by hand and not through MessageOf, because the type matters too: saving before
    // loading is a logic_error, a mistake of the calling code.
    try {
        settings.SettingsSave(ShellSettingsValues{});
        FAIL() << "saved before loading";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Настройки ещё не загружены.");
    }
    EXPECT_FALSE(fs::exists(SettingsPath()));
}

TEST_F(ShellSettingsTest, TheChangedCallbackRunsAlsoWhenTheSaveIsRefused) {
    // An unclosed brace is enough to make the load fail, and with it every save below.
    Put(SettingsPath(), "{");
    ShellSettings settings(profile_);
    ShellSettingsValues values;
    settings.SettingsLoad(values);
    int calls = 0;
    // The callback runs even though SettingsSave ends in an exception, so a listener must not take
    // the call as proof that the file was written.
    settings.SetChangedCallback([&] { ++calls; });
    EXPECT_EQ(MessageOf([&] { settings.SettingsSave(values); }), kSaveRefusedText);
    EXPECT_EQ(calls, 1);
    // An empty callback removes the old one: the save still gives its own refusal text, and the
    // count stays at 1.
    settings.SetChangedCallback({});
    EXPECT_EQ(MessageOf([&] { settings.SettingsSave(values); }), kSaveRefusedText);
    EXPECT_EQ(calls, 1);
}

TEST_F(ShellSettingsTest, SavesKeepThePreviousGeneration) {
    ShellSettings settings(profile_);
    ShellSettingsValues values;
    settings.SettingsLoad(values);
    values.units = "in";
    settings.SettingsSave(values);
    // The bytes are taken between the two saves, since the second one moves them to .previous.
    const std::string first = Get(SettingsPath());
    values.units = "cm";
    settings.SettingsSave(values);
    EXPECT_EQ(Get(SettingsPath() + ".previous"), first);
    EXPECT_NE(Get(SettingsPath()).find(R"("units":"cm")"), std::string::npos);
    EXPECT_FALSE(settings.MaintenanceWarning().has_value());
}

// A second copy of the window (another process on the same profile) that saves after the
// first one changed the file is refused instead of overwriting it.
TEST_F(ShellSettingsTest, ASecondWriterDoesNotOverwriteTheFirst) {
    ShellSettings first(profile_), second(profile_);
    ShellSettingsValues a, b;
    first.SettingsLoad(a);
    // Both objects load before either saves. With this order the second still relies on the state
    // without a file when the first creates one, and its save has to notice that.
    second.SettingsLoad(b);
    a.units = "cm";
    first.SettingsSave(a);
    const std::string saved = Get(SettingsPath());
    b.units = "in";
    EXPECT_EQ(MessageOf([&] { second.SettingsSave(b); }),
              "Daduz Dorvane уже открыта. Продолжите работу в открытом окне программы.");
    EXPECT_EQ(Get(SettingsPath()), saved);
}

// A copy killed while it saves leaves the file as it was or as it was meant to be, never
// half-written, and the next start loads it.
TEST_F(ShellSettingsTest, AWriterKilledMidSaveLeavesALoadableFile) {
    {
        ShellSettings settings(profile_);
        ShellSettingsValues values;
        settings.SettingsLoad(values);
        // The first save gives the rounds a file to start from, so before is never read from a
        // missing one.
        settings.SettingsSave(values);
    }
    // The extra delay before the kill is round × 400 microseconds, from 0 up to 4.4 milliseconds
    // in the last round, so the signal meets the save at different points.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const std::string before = Get(SettingsPath());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The loop has no exit: the child ends only by SIGKILL and never returns into the test
            // runner, where it would go on with the remaining tests as a second process.
            for (int i = 0;; ++i) {
                // A new object loads the file on each pass, so its save starts from what the last
                // pass left there.
                ShellSettings settings(profile_);
                ShellSettingsValues values;
                settings.SettingsLoad(values);
                // Alternating the units makes the bytes differ from one save to the next, and such
                // a change is what the parent waits for.
                values.units = i % 2 ? "cm" : "in";
                try {
                    settings.SettingsSave(values);
                } catch (...) {
                }
            }
        }
        // Kill only once the child is saving: after its first save has landed, at a moment
        // that moves a little each round.
        for (int waited = 0; waited < 5'000 && Get(SettingsPath()) == before; ++waited)
            ::usleep(1'000);
        ::usleep(round * 400);
        ::kill(child, SIGKILL);
        // Waiting for the child to end comes before the check, so nothing can still write to the
        // file while it is loaded.
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        ShellSettings settings(profile_);
        ShellSettingsValues values;
        const SettingsLoadOutcome outcome = settings.SettingsLoad(values);
        EXPECT_FALSE(outcome.failure) << Message(outcome.cause);
        // "mm" comes from the save before the loop and is still right if no save of the child has
        // landed in time.
        EXPECT_TRUE(values.units == "mm" || values.units == "cm" || values.units == "in");
    }
}

TEST_F(ShellSettingsTest, BadgesLieBesideTheSettings) {
    ShellSettings settings(profile_);
    EXPECT_EQ(settings.Path(), profile_ + "/settings.json");
    EXPECT_EQ(settings.BadgesPath(), profile_ + "/view-badges.json");
}

TEST_F(ShellSettingsTest, ViewBadgesReadOnlyWhatIsSafeAndSmall) {
    const std::string path = profile_ + "/view-badges.json";
    // Pads the object with spaces before its closing brace, so it stays valid JSON that says
    // false. The text has 17 characters, so a size of 1023 takes 1006 spaces.
    auto padded = [](size_t size) {
        std::string text = R"({"badges": false})";
        text.insert(text.size() - 1, std::string(size - text.size(), ' '));
        return text;
    };
    const struct {
        const char* name;
        Spoil how;
        std::string bytes;
        // True is also the fallback for a file that is not accepted. The rows for size, duplicate
        // keys and the link therefore say false inside: a result of true can only mean that the
        // content was not used. The limit lies below 1024 bytes, since 1023 still give false,
        // whereas the settings file may fill its 16 KiB exactly.
        bool badges;
    } cases[] = {
        {"off", Spoil::Bytes, R"({"badges": false})", false},
        {"on", Spoil::Bytes, R"({"badges": true})", true},
        {"1023 bytes", Spoil::Bytes, padded(1023), false},
        {"1024 bytes", Spoil::Bytes, padded(1024), true},
        {"empty object", Spoil::Bytes, "{}", true},
        {"an array", Spoil::Bytes, R"([{"badges": false}])", true},
        {"not a boolean", Spoil::Bytes, R"({"badges": "no"})", true},
        {"null", Spoil::Bytes, R"({"badges": null})", true},
        {"not JSON", Spoil::Bytes, "badges=false", true},
        {"duplicate keys", Spoil::Bytes, R"({"badges": false, "badges": false})", true},
        {"a link", Spoil::Symlink, R"({"badges": false})", true},
        {"a folder", Spoil::Folder, "", true},
        {"a FIFO", Spoil::Fifo, "", true},
    };
    // With no file at all the badges are shown, too.
    EXPECT_TRUE(ViewBadges::Load(path));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(path);
        Make(path, c.how, c.bytes);
        EXPECT_EQ(ViewBadges::Load(path), c.badges);
    }
}

TEST_F(ShellSettingsTest, ViewBadgesSaveAtomicallyAndSwallowWriteFailures) {
    const std::string path = profile_ + "/view-badges.json";
    ViewBadges::Save(path, false);
    EXPECT_EQ(Get(path), R"({"badges":false})");
    EXPECT_FALSE(ViewBadges::Load(path));
    // The opposite value replaces an existing file, so the save must work over an earlier one as
    // well as in an empty place.
    ViewBadges::Save(path, true);
    EXPECT_TRUE(ViewBadges::Load(path));

    // A file where the folder should be, and a link in the file's place: nothing raised,
    // the link's target untouched.
    Put(temp_ + "/plain", "x");
    // The parent in this path is a regular file, so no folder can be made there and the write must
    // fail. Unlike SettingsSave, the failure is not passed on to the caller.
    EXPECT_NO_THROW(ViewBadges::Save(temp_ + "/plain/view-badges.json", false));
    fs::remove(path);
    // Make puts "target" into elsewhere.json and links to it; a save that wrote through the link
    // would replace that word.
    Make(path, Spoil::Symlink, "target");
    EXPECT_NO_THROW(ViewBadges::Save(path, false));
    EXPECT_EQ(Get(temp_ + "/elsewhere.json"), "target");
}

}  // namespace
}  // namespace daduz
