/*
 * Runs Save on an appearance system over a temporary profile folder and checks which files it
 * writes, in what order, and what remains when a step fails. A test puts a colour into the draft
 * with Edit, saves, and compares the folder and the system's state. Failures come from a listener
 * on the persistence probe, which throws or kills the process at a named step for a chosen file.
 * That listener is static state, so it stays in force until it is replaced. To see what a fresh
 * start would read, tests let go of the bindings in kept_ and then call Reload.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "StylesFixture.h"
#include "core/base/Errors.h"
#include "core/storage/FileLock.h"
#include "core/storage/PersistenceProbe.h"
#include "core/storage/Publication.h"
#include "core/storage/SafeFiles.h"
#include "ui/model/appearance/InterfaceStyles.h"

using namespace daduz;
using namespace daduz::testing;

namespace {

namespace fs = std::filesystem;

// Refusal text for a profile that could not be read while no reset has been confirmed. It is
// compared in full.
const std::string kDamaged =
    "Повреждённый профиль сохранён. Для замены подтвердите сброс всего оформления или "
    "восстановление.";
// Refusal text for files on disk that no longer match what the system last read or wrote.
const std::string kOutside =
    "Оформление изменено снаружи. Перезагрузите его после разрешения черновика.";

class Saving : public StylesTest {
  public:
    // The listener outlives the test object, so it is cleared here. Left in place, a throwing one
    // would strike the saves of the next test.
    void TearDown() override {
        PersistenceProbe::SetListenerForTesting({});
        StylesTest::TearDown();
    }

    // The names in the profile folder.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(profile_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // A registered button with a hover colour in the draft.
    void Edit(const std::string& id, double red) {
        // A repeated Edit of the same id changes the value without binding a second control. After
        // a Reload, an id read from the catalogue file needs no binding either.
        if (!Styles().Catalogued(id)) {
            Bind(id, "button");
        }
        // The key reads theme, element id, part, state and property, for example
        // "Dark|main.open|backing|hover|color". Setting the same key again replaces the colour.
        Styles().EditDraft().Values().Set("Dark|" + id + "|backing|hover|color",
                                          PaintValue::Color(red, 0, 0, 1));
    }

    // Throws at `step` of the atomic write of the file named `name`.
    void StrikeAt(const std::string& step, const std::string& name,
                  std::function<void()> also = {}) {
        // The captures are copies because the listener runs after this function has returned.
        PersistenceProbe::SetListenerForTesting([=](std::string_view at, std::string_view path) {
            // The name must match exactly: "interface-style.json" lets the write of
            // "interface-style.json.catalogue" pass, though it goes through the same steps.
            if (at == step && SafeFiles::Name(std::string(path)) == name) {
                // The extra action runs before the throw, so its change is already on disk when
                // the save starts to undo its work.
                if (also) {
                    also();
                }
                throw IoError("Сбой записи (проверка)");
            }
        });
    }

    // Gives the message of the exception, or "(saved)" if there was none, so a single comparison
    // catches both a wrong text and a missing failure.
    std::string Failure(const std::function<void()>& work) {
        try {
            work();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(saved)";
    }
};

TEST_F(Saving, TheFirstSaveWritesTheCatalogueThenTheProfile) {
    Edit("main.open", 1);
    EXPECT_TRUE(Styles().Dirty());
    std::vector<std::string> written;
    PersistenceProbe::SetListenerForTesting([&](std::string_view step, std::string_view path) {
        // This step is reported once a replacement has returned, so the list holds finished writes
        // in their order.
        if (step == "private.replace-returned") {
            written.push_back(SafeFiles::Name(std::string(path)));
        }
    });
    int contexts = 0;
    // Subscribed before OpenPicker, so the count of one below covers opening the picker and saving
    // together.
    Styles().ContextChanged.Subscribe([&] { ++contexts; });
    Styles().OpenPicker();
    Styles().Save();

    // The catalogue has to come first: a profile may name an element that just the new catalogue
    // knows, and a stop between the writes must leave a pair that loads.
    EXPECT_EQ(written,
              (std::vector<std::string>{"interface-style.json.catalogue", "interface-style.json"}));
    // The exact set also shows that no temporary file stays behind and that a first save has no
    // earlier profile to keep as last valid.
    EXPECT_EQ(Names(),
              (std::set<std::string>{"interface-style.json", "interface-style.json.catalogue",
                                     "interface-style.json.lock"}));
    EXPECT_FALSE(Styles().Dirty());
    EXPECT_FALSE(Styles().PickerOpen());
    EXPECT_EQ(contexts, 1);
    EXPECT_EQ(Styles().ContextEpoch(), 1u);
    EXPECT_EQ(Styles().RecoveryWarning(), std::nullopt);
    EXPECT_EQ(Styles().Saved().Values().size(), 1u);
    // The lock file remains after the save and has no content.
    EXPECT_EQ(Get(ProfilePath() + ".lock"), "");

    // What was written reads back, strictly, against the catalogue written with it.
    kept_.clear();
    InterfaceStyles& again = Reload();
    EXPECT_EQ(again.LoadError(), std::nullopt);
    const UiDescriptor& open = *again.Catalogued("main.open");
    EXPECT_EQ(again.Resolve(open, "backing", "hover", "color").Provenance, "Локально: main.open");
    EXPECT_EQ(again.FileFingerprints().Profile, Styles().FileFingerprints().Profile);
}

// Save creates the folder itself, with access for its owner alone (mode 0700).
TEST_F(Saving, AMissingProfileFolderIsMade) {
    fs::remove_all(profile_);
    Edit("main.open", 1);
    Styles().Save();
    EXPECT_TRUE(fs::exists(ProfilePath()));
    EXPECT_EQ(fs::status(profile_).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(Saving, TheSecondSaveKeepsTheFirstAsLastValid) {
    Edit("main.open", 1);
    Styles().Save();
    const std::string first = Get(ProfilePath());
    Edit("main.open", 0.5);
    Styles().Save();
    // The copy holds the exact bytes of the earlier profile, not a new rendering of its values.
    EXPECT_EQ(Get(ProfilePath() + ".last-valid"), first);
    EXPECT_NE(Get(ProfilePath()), first);
    EXPECT_FALSE(Styles().Dirty());
    // A third save is not refused by the file it wrote itself.
    Edit("main.open", 0.25);
    EXPECT_NO_THROW(Styles().Save());
}

// The draft names an element that was never bound. The check comes before any file work, so not
// even the lock file appears.
TEST_F(Saving, AnInvalidDraftTouchesNothing) {
    Bind("main.open", "button");
    Styles().EditDraft().Values().Set("Dark|main.gone|backing|hover|color",
                                      PaintValue::Color(1, 0, 0, 1));
    EXPECT_EQ(Failure([&] { Styles().Save(); }), "Неизвестная цель или свойство: main.gone");
    EXPECT_TRUE(Names().empty());
    EXPECT_TRUE(Styles().Dirty());
}

TEST_F(Saving, ADamagedProfileIsReplacedOnlyAfterTheResetIsConfirmed) {
    Put(ProfilePath(), "{ damaged");
    // A recognisable stand-alone text, so that any rewrite of the last valid copy would show at
    // the end.
    Put(ProfilePath() + ".last-valid", "{\"Schema\":1}");
    ASSERT_TRUE(Styles().LoadError());
    Edit("main.open", 1);
    EXPECT_EQ(Failure([&] { Styles().Save(); }), kDamaged);
    EXPECT_EQ(Get(ProfilePath()), "{ damaged");

    Styles().ConfirmReset(true);
    Styles().Save();
    EXPECT_EQ(Styles().LoadError(), std::nullopt);
    // The confirmation is used up by the save; another damaged profile needs a new one.
    EXPECT_FALSE(Styles().ResetConfirmed());
    const auto copies = Styles().RejectedCopies();
    ASSERT_EQ(copies.size(), 1u);
    // The damaged bytes are moved aside unchanged, so the user can still recover them.
    EXPECT_EQ(Get(copies[0]), "{ damaged");
    EXPECT_TRUE(
        fs::path(copies[0]).filename().string().starts_with("interface-style.json.rejected-"));
    // The damaged file was not a valid profile: the last valid copy stays as it was.
    EXPECT_EQ(Get(ProfilePath() + ".last-valid"), "{\"Schema\":1}");
    kept_.clear();
    EXPECT_EQ(Reload().LoadError(), std::nullopt);
}

// A second reset over a damaged profile gets a copy of its own, and only the last few
// copies are kept.
TEST_F(Saving, EveryResetOverADamagedProfileKeepsACopy) {
    for (size_t round = 0; round < InterfaceStyles::kRejectedKept + 2; ++round) {
        SCOPED_TRACE(round);
        // The round number in the text tells the copies apart afterwards.
        Put(ProfilePath(), "damaged " + std::to_string(round));
        kept_.clear();
        // The system has to read the damaged file anew. Without the reload the file would count as
        // an outside change, not as a damaged profile.
        ASSERT_TRUE(Reload().LoadError());
        Edit("main.open", 1);
        Styles().ConfirmReset(true);
        ASSERT_EQ(Failure([&] { Styles().Save(); }), "(saved)");
    }
    const auto copies = Styles().RejectedCopies();
    ASSERT_EQ(copies.size(), InterfaceStyles::kRejectedKept);
    // Copies are listed oldest first. With a limit of 3, for example, rounds 0 to 4 would leave
    // copies 2, 3 and 4, so the front is "damaged 2" for whatever limit applies.
    EXPECT_EQ(Get(copies.back()), "damaged " + std::to_string(InterfaceStyles::kRejectedKept + 1));
    EXPECT_EQ(Get(copies.front()), "damaged 2");
}

TEST_F(Saving, OutsideChangesStopTheSave) {
    struct Case {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"the catalogue edited by hand", [&] { Put(ProfilePath() + ".catalogue", "[]"); }},
        {"the last valid copy deleted", [&] { fs::remove(ProfilePath() + ".last-valid"); }},
        {"the profile replaced", [&] { Put(ProfilePath(), "{}"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kept_.clear();
        // Each case starts with no files, and the system is rebuilt after the removal so that it
        // remembers none.
        fs::remove_all(profile_);
        Reload();
        Edit("main.open", 1);
        Styles().Save();
        Edit("main.open", 0.5);
        // The second save is needed to create the last valid copy, which one of the cases deletes.
        Styles().Save();
        Edit("main.open", 0.75);
        c.change();
        // Taken after the outside change, so the comparison below measures just what the refused
        // save did.
        const auto before = Names();
        EXPECT_EQ(Failure([&] { Styles().Save(); }), kOutside);
        EXPECT_EQ(Names(), before);
        // The refusal keeps the user's draft.
        EXPECT_TRUE(Styles().Dirty());
    }
}

TEST_F(Saving, ASecondSaverIsRefusedByTheLock) {
    Edit("main.open", 1);
    UniqueFd dir = SafeFiles::OpenFolder(profile_);
    // The lock is held until the end of the test, under the same name that Save uses, so Save
    // meets it as it would meet another running saver.
    const FileLock held = FileLock::Take(dir.Get(), "interface-style.json.lock",
                                         ProfilePath() + ".lock", O_RDWR, 0600, false);
    EXPECT_THROW(Styles().Save(), LockBusyError);
    EXPECT_FALSE(fs::exists(ProfilePath()));
    EXPECT_TRUE(Styles().Dirty());
}

// The lock path is a link here. Save must fail before it writes the profile; the kind of exception
// is left open.
TEST_F(Saving, ALinkAsTheLockIsRefused) {
    Edit("main.open", 1);
    Make(ProfilePath() + ".lock", Spoil::Symlink, "");
    EXPECT_ANY_THROW(Styles().Save());
    EXPECT_FALSE(fs::exists(ProfilePath()));
}

TEST_F(Saving, AFailedProfileWriteRestoresTheCatalogue) {
    // With no catalogue before, the one just written is removed again.
    Edit("main.open", 1);
    // At this step the catalogue has already been replaced and the profile has not, so the save
    // has a finished write to undo.
    StrikeAt("private.pre-replace", "interface-style.json");
    EXPECT_EQ(Failure([&] { Styles().Save(); }), "Сбой записи (проверка)");
    // Whether the lock file stays is left open; a catalogue or a temporary file would fail the
    // test.
    EXPECT_TRUE(Names().empty() || Names() == std::set<std::string>{"interface-style.json.lock"});
    EXPECT_TRUE(Styles().Dirty());
    EXPECT_EQ(Styles().ContextEpoch(), 0u);

    // With one before, its bytes come back.
    PersistenceProbe::SetListenerForTesting({});
    Styles().Save();
    const std::string catalogue = Get(ProfilePath() + ".catalogue");
    const std::string profile = Get(ProfilePath());
    // A new element makes the next catalogue differ from the stored one, so the comparison of
    // bytes below proves a real restore.
    Edit("main.save", 1);
    StrikeAt("private.pre-replace", "interface-style.json");
    EXPECT_EQ(Failure([&] { Styles().Save(); }), "Сбой записи (проверка)");
    EXPECT_EQ(Get(ProfilePath() + ".catalogue"), catalogue);
    EXPECT_EQ(Get(ProfilePath()), profile);
    EXPECT_FALSE(fs::exists(ProfilePath() + ".last-valid"));
    // The files still describe what the system holds: the next save goes through.
    PersistenceProbe::SetListenerForTesting({});
    EXPECT_NO_THROW(Styles().Save());
}

// The copy of the damaged profile is made before the replacement. When that fails, the original is
// still in place, so the copy is removed and the load error stands.
TEST_F(Saving, AFailedWriteOverADamagedProfileRemovesItsCopy) {
    Put(ProfilePath(), "{ damaged");
    ASSERT_TRUE(Styles().LoadError());
    Edit("main.open", 1);
    Styles().ConfirmReset(true);
    StrikeAt("private.pre-replace", "interface-style.json");
    EXPECT_EQ(Failure([&] { Styles().Save(); }), "Сбой записи (проверка)");
    EXPECT_TRUE(Styles().RejectedCopies().empty());
    EXPECT_EQ(Get(ProfilePath()), "{ damaged");
    EXPECT_FALSE(fs::exists(ProfilePath() + ".catalogue"));
    EXPECT_TRUE(Styles().LoadError());
}

TEST_F(Saving, AnUnconfirmedReplacementIsNotRolledBack) {
    Edit("main.open", 1);
    // A failure at this step leaves open whether the replacement took place, unlike one at
    // "private.pre-replace".
    StrikeAt("private.replace-enter", "interface-style.json");
    try {
        Styles().Save();
        ADD_FAILURE() << "saved";
    } catch (const PublicationException& e) {
        EXPECT_EQ(e.State(), PublicationState::Uncertain);
    }
    // The catalogue stays because the new profile may already be on disk and would need it to
    // load.
    EXPECT_TRUE(fs::exists(ProfilePath() + ".catalogue"));
    EXPECT_TRUE(Styles().Dirty());
}

TEST_F(Saving, AFailedRollbackSaysWhatWasLeft) {
    Edit("main.open", 1);
    Styles().Save();
    Edit("main.save", 1);
    // The catalogue is changed by another hand just before the failure, so the rollback no longer
    // finds the bytes this save wrote.
    StrikeAt("private.pre-replace", "interface-style.json",
             [&] { Put(ProfilePath() + ".catalogue", "[]"); });
    try {
        Styles().Save();
        ADD_FAILURE() << "saved";
    } catch (const IoError& e) {
        // Just the fixed beginning is compared, as the text goes on after the colon.
        EXPECT_TRUE(std::string(e.what()).starts_with(
            "Сохранение отклонено; служебные файлы оставлены для восстановления: "))
            << e.what();
        // The underlying error travels along as the cause.
        ASSERT_TRUE(e.Cause());
        EXPECT_THROW(std::rethrow_exception(e.Cause()), IoError);
    }
    // The rollback does not overwrite content that it did not write.
    EXPECT_EQ(Get(ProfilePath() + ".catalogue"), "[]");
}

TEST_F(Saving, AFailedLastValidWriteOnlyWarns) {
    Edit("main.open", 1);
    Styles().Save();
    Edit("main.open", 0.5);
    // The strike hits the copy of the previous version, not the profile, so Save returns normally
    // and reports through the warning.
    StrikeAt("private.pre-replace", "interface-style.json.last-valid");
    Styles().Save();
    ASSERT_TRUE(Styles().RecoveryWarning());
    EXPECT_EQ(*Styles().RecoveryWarning(),
              "Текущий профиль сохранён, предыдущую версию сохранить не удалось: Сбой записи "
              "(проверка)");
    EXPECT_FALSE(Styles().Dirty());
    PersistenceProbe::SetListenerForTesting({});
    Edit("main.open", 0.25);
    EXPECT_NO_THROW(Styles().Save());
    // A later save without trouble clears the warning.
    EXPECT_EQ(Styles().RecoveryWarning(), std::nullopt);
}

TEST_F(Saving, AFailingRepaintAfterTheSaveOnlyWarns) {
    Edit("main.open", 1);
    // The subscriber throws when the files are already written. Save must not report that as a
    // failed save, so the message ends up in the warning.
    Styles().ContextChanged.Subscribe([] { throw std::runtime_error("window gone"); });
    Styles().Save();
    EXPECT_EQ(Styles().RecoveryWarning().value_or(""),
              "Профиль сохранён; обновление окна не завершено: window gone");
    EXPECT_FALSE(Styles().Dirty());
}

// A save killed between its two writes leaves the new catalogue beside the old profile, which
// still reads: the catalogue only ever grows by a save.
TEST_F(Saving, ASaveKilledBetweenItsWritesLeavesAProfileThatLoads) {
    Edit("main.open", 1);
    Styles().Save();
    const std::string profile = Get(ProfilePath());
    Edit("main.save", 1);
    // The child gets its own copy of the draft and works on the same folder, while the parent's
    // system stays as it was before the save.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PersistenceProbe::SetListenerForTesting([](std::string_view step, std::string_view path) {
            // SIGKILL cannot be caught, so no rollback runs in the child. The slash in the pattern
            // ties it to the whole file name.
            if (step == "private.pre-replace" && path.ends_with("/interface-style.json")) {
                ::raise(SIGKILL);
            }
        });
        // An exception must not unwind into the test runner inside the child, which would then go
        // on running tests.
        try {
            Styles().Save();
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Proves that the kill happened: a child that got past Save would exit normally with 0.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Get(ProfilePath()), profile);
    kept_.clear();
    InterfaceStyles& again = Reload();
    EXPECT_EQ(again.LoadError(), std::nullopt);
    // Known from the catalogue the child wrote; the parent never saved this element.
    EXPECT_TRUE(again.Catalogued("main.save"));
    Edit("main.save", 1);
    EXPECT_NO_THROW(again.Save());
}

// Only the catalogue file stops at 5,000 entries and 4 MiB: the elements with stored
// values are always in it.
TEST_F(Saving, ALargerCatalogueIsCappedInItsFile) {
    for (int i = 0; i < 5200; ++i) {
        Bind("main.item" + std::to_string(i), "button");
        // Drops the binding at once. The element stays catalogued without a living control, so the
        // catalogue grows to 5,200.
        kept_.pop_back();
    }
    // This one was bound last and lies beyond the first 5,000, so its stored value is what earns
    // it a place in the file.
    Edit("main.item5199", 1);
    Styles().Save();
    kept_.clear();
    InterfaceStyles& again = Reload();
    EXPECT_EQ(again.LoadError(), std::nullopt);
    EXPECT_LE(again.Catalogue().size(), InterfaceStyles::kCatalogueLimit);
    EXPECT_LE(Get(ProfilePath() + ".catalogue").size(), InterfaceStyles::kFileLimit);
    EXPECT_TRUE(again.Catalogued("main.item5199"));
    EXPECT_TRUE(again.Catalogued("main.item0"));
}

// The name of 513 characters fails the check of catalogue entries, though the draft itself holds
// no value.
TEST_F(Saving, ACatalogueEntryThatFailsItsCheckStopsTheSave) {
    Bind(Element("main.open", "button").WithName(std::string(513, 'x')));
    EXPECT_EQ(Failure([&] { Styles().Save(); }), "Несовместимая цель каталога.");
    EXPECT_FALSE(fs::exists(ProfilePath()));
}

}  // namespace
