/*
 * Exercises RecoveryFiles on real folders: Write stores each recorded workspace as a snapshot in a
 * new generation folder, points current.json at it and keeps the former index as previous.json.
 * Capture and LoadCaptured read that back and tolerate damaged snapshots, while Decode refuses
 * them. StartFreshPreserving sets copies aside and begins an empty index,
 * RestorePreviousPreserving brings the previous one back, and Tidy deletes old generations and
 * copies. PersistenceProbe listeners interfere at a chosen step so that the state left on disk can
 * be checked.
 */
#include "core/storage/RecoveryFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <map>

#include "core/base/Guid.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "core/storage/PersistenceProbe.h"
#include "core/storage/StorageFixture.h"

namespace daduz::testing {
namespace {

class RecoveryFilesTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        folder_ = root_ + "/runtime/profile/sessions";
    }
    // The producer captures doc by value, so it stays usable after Tab returns. The path is a mere
    // label: no file is made there. Titles go into the JSON text unescaped, so they must hold no
    // quotes or backslashes. With present false, Write leaves the workspace out.
    static RecoveryWorkspace Tab(const std::string& id, const std::string& title,
                                 bool dirty = false, bool present = true) {
        const JsonValue doc = J("{\"id\":\"" + id + "\",\"title\":\"" + title + "\"}");
        return RecoveryWorkspace{
            id, RecoveryDocument(
                    present, [doc] { return doc; },
                    std::optional<std::string>("/labels/" + title + ".qx"), dirty, std::nullopt)};
    }
    // Passes no expected hash and leaves the check flag off, so a write through this helper does
    // not compare the index with an earlier one. Warnings are gathered in warnings_, which is not
    // emptied between calls.
    std::string Write(const std::vector<RecoveryWorkspace>& tabs,
                      const std::optional<std::string>& active = std::nullopt) {
        return RecoveryFiles::Write(folder_, tabs, active, std::nullopt, false,
                                    [this](const std::string& w) { warnings_.push_back(w); });
    }
    // The result is in name order, which says nothing of age. A test that needs the newer of two
    // has to exclude the known older one.
    std::vector<std::string> Generations() const {
        std::vector<std::string> out;
        for (const auto& n : Names(folder_)) {
            if (RecoveryFiles::IsGenerationName(n))
                out.push_back(n);
        }
        return out;
    }
    JsonValue Index(const char* name) const { return J(Get(folder_ + "/" + name)); }
    // Maps each regular file to its bytes, so two results are equal only if no file was added,
    // removed or altered; empty folders do not show.
    static std::map<std::string, std::string> Tree(const std::string& folder) {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            if (e.is_regular_file())
                files[e.path().string()] = Get(e.path().string());
        }
        return files;
    }
    // Sets access and write time to now minus the given seconds. Adding something to a folder
    // renews its write time, so a folder must be aged after its last change. For a link, the link
    // itself is aged and not its target.
    static void Age(const std::string& path, int64_t seconds) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec =
            std::chrono::duration_cast<std::chrono::seconds>(now).count() - seconds;
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }

    std::string folder_;
    std::vector<std::string> warnings_;
    // Hyphenated, as Write demands, and in ascending order, which the expected snapshot lists
    // depend on.
    const std::string a_ = "11111111-1111-4111-8111-111111111111";
    const std::string b_ = "22222222-2222-4222-8222-222222222222";
    const std::string c_ = "33333333-3333-4333-8333-333333333333";
};

TEST_F(RecoveryFilesTest, FirstWriteMakesOneGenerationAndNoPrevious) {
    // The second workspace is not present, so only one of the two ends up in the index and in the
    // generation folder.
    const std::string hash = Write({Tab(a_, "one", true), Tab(b_, "two", false, false)}, a_);
    EXPECT_EQ(Names(folder_).size(), 3u);  // .write.lock, current.json, g-...
    EXPECT_TRUE(fs::exists(folder_ + "/.write.lock"));
    EXPECT_FALSE(fs::exists(folder_ + "/previous.json"));
    // Write returns the hash of the index bytes it has published, the value a later checked write
    // expects.
    EXPECT_EQ(hash, ValueRules::Hash(Get(folder_ + "/current.json")));
    const auto gens = Generations();
    ASSERT_EQ(gens.size(), 1u);
    const JsonValue index = Index("current.json");
    std::vector<std::string> keys;
    for (const auto& m : index.Members())
        keys.push_back(*m.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "generation", "active", "sessions"}));
    EXPECT_EQ(index.Find("generation")->AsString(), gens[0]);
    EXPECT_EQ(index.Find("active")->AsString(), a_);
    ASSERT_EQ(index.Find("sessions")->Size(), 1u);
    EXPECT_EQ(Names(folder_ + "/" + gens[0]), (std::vector<std::string>{a_ + ".qx"}));

    const auto record = RecoveryFiles::LoadCaptured(RecoveryFiles::Capture(folder_));
    ASSERT_TRUE(record);
    ASSERT_EQ(record->Tabs.size(), 1u);
    EXPECT_EQ(record->Tabs[0].Document, Tab(a_, "one").Document.Current());
    EXPECT_EQ(record->Tabs[0].Path, "/labels/one.qx");
    EXPECT_TRUE(record->Tabs[0].Dirty);
    EXPECT_EQ(record->Active, a_);

    // An active workspace that is not recorded is not named either.
    Write({Tab(a_, "one"), Tab(b_, "two", false, false)}, b_);
    EXPECT_TRUE(Index("current.json").Find("active")->IsNull());
}

TEST_F(RecoveryFilesTest, GenerationsRollAndTheThirdWriteDropsTheFirst) {
    Write({Tab(a_, "v1")});
    const auto first = Generations();
    Write({Tab(a_, "v2"), Tab(b_, "other")});
    const auto two = Generations();
    ASSERT_EQ(two.size(), 2u);
    const std::string second = two[0] == first[0] ? two[1] : two[0];
    EXPECT_EQ(Index("current.json").Find("generation")->AsString(), second);
    EXPECT_EQ(Index("previous.json").Find("generation")->AsString(), first[0]);
    // Now current.json names the third generation and previous.json the second. Neither names the
    // first any more, so it is dropped.
    Write({Tab(a_, "v3"), Tab(b_, "other")});
    const auto three = Generations();
    EXPECT_EQ(three.size(), 2u);
    EXPECT_FALSE(fs::exists(folder_ + "/" + first[0]));
    EXPECT_TRUE(fs::exists(folder_ + "/" + second));
    EXPECT_TRUE(warnings_.empty());

    // An old generation that lost a snapshot, or holds something unknown, is left in
    // place, with a warning.
    for (const bool lost : {true, false}) {
        // Read before the write, because this is the generation that the coming write pushes out
        // of previous.json and would normally drop.
        const std::string old = Index("previous.json").Find("generation")->AsString();
        if (lost) {
            fs::remove(folder_ + "/" + old + "/" + a_ + ".qx");
        } else {
            Put(folder_ + "/" + old + "/stray.txt", "x");
        }
        warnings_.clear();
        Write({Tab(a_, lost ? "v4" : "v5"), Tab(b_, "other")});
        EXPECT_TRUE(fs::exists(folder_ + "/" + old)) << lost;
        ASSERT_EQ(warnings_.size(), 1u);
        EXPECT_EQ(warnings_[0],
                  "Документы сохранены для восстановления. Не удалось обновить предыдущую копию. "
                  "Проверьте доступ к папке и свободное место");
    }
}

TEST_F(RecoveryFilesTest, AFailedWriteRemovesItsGenerationUnlessTheIndexMayNameIt) {
    Write({Tab(a_, "v1")});
    const std::string current = Get(folder_ + "/current.json");
    const auto before = Generations();
    // Before the move the old index still stands, so the new generation is an orphan and goes.
    // After it, current.json may already name the new generation, and removing it would leave an
    // index without snapshots. The unpublished case must run first, while current and before still
    // describe the folder.
    struct Case {
        const char* step;  // of the atomic write of "current.json"
        bool published;
    } cases[] = {{"private.pre-replace", false}, {"private.replace-returned", true}};
    for (const auto& c : cases) {
        PersistenceProbe::SetListenerForTesting([&](std::string_view step, std::string_view path) {
            if (step == c.step && path == folder_ + "/current.json")
                throw IoError("struck");
        });
        EXPECT_NE(MessageOf([&] { Write({Tab(a_, "v2"), Tab(b_, "two")}); }), "") << c.step;
        PersistenceProbe::SetListenerForTesting({});
        if (!c.published) {
            EXPECT_EQ(Get(folder_ + "/current.json"), current);
            EXPECT_EQ(Generations(), before);
        } else {
            // The move went through: the new generation is what "current.json" names.
            const std::string named = Index("current.json").Find("generation")->AsString();
            EXPECT_EQ(Names(folder_ + "/" + named),
                      (std::vector<std::string>{a_ + ".qx", b_ + ".qx"}));
        }
    }
}

TEST_F(RecoveryFilesTest, WithinPutsActiveThenDirtyFirstAndSkipsWhatDoesNotFit) {
    const std::string pad(50 * 1024 * 1024, 'x');
    auto big = [&](const std::string& id, bool dirty) {
        const JsonValue doc = J("{\"id\":\"" + id + "\",\"pad\":\"" + pad + "\"}");
        return RecoveryWorkspace{
            id, RecoveryDocument(
                    true, [doc] { return doc; }, std::nullopt, dirty, std::nullopt)};
    };
    const std::vector<RecoveryWorkspace> tabs{big(a_, true), big(b_, false), big(c_, false),
                                              Tab(Guid::New().Hyphenated(), "small")};
    // Holds pointers into tabs, so tabs must stay unchanged while the list is in use.
    std::vector<const RecoveryWorkspace*> list;
    for (const auto& t : tabs)
        list.push_back(&t);
    std::vector<size_t> picked;
    for (const auto& c : RecoveryFiles::Within(list, c_))
        picked.push_back(c.index);
    // The active c_ is placed first, then the dirty a_, which makes 100 MiB. The clean b_ would
    // bring it to 150 MiB and is skipped, but the small one after it still fits. The result is in
    // list order, 0, 2, 3, not in order of priority.
    EXPECT_EQ(picked, (std::vector<size_t>{0, 2, 3}));
}

TEST_F(RecoveryFilesTest, AnotherCopysIndexIsNoticedWithTheCheckFlag) {
    const std::string mine = Write({Tab(a_, "v1")});
    // This checked write passes because current.json still hashes to mine. It publishes a new
    // index whose hash is not kept, so mine is out of date for the next write and stands for a
    // copy that missed a change.
    EXPECT_EQ(RecoveryFiles::Write(folder_, {Tab(a_, "v2")}, std::nullopt, mine, true, {}).size(),
              64u);
    const std::string before = Get(folder_ + "/current.json");
    const auto gens = Generations();
    try {
        RecoveryFiles::Write(folder_, {Tab(a_, "v3")}, std::nullopt, mine, true, {});
        FAIL();
    } catch (const InvalidDataError& e) {
        EXPECT_TRUE(RecoveryChangedElsewhere::Is(e));
        EXPECT_EQ(e.what(), kAlreadyOpen);
    }
    EXPECT_EQ(Get(folder_ + "/current.json"), before);
    EXPECT_EQ(Generations(), gens);
    // The same text in a plain InvalidDataError is not recognised, so callers must tell the two
    // apart by Is and not by the message.
    EXPECT_FALSE(RecoveryChangedElsewhere::Is(InvalidDataError(kAlreadyOpen)));
}

TEST_F(RecoveryFilesTest, TheLockAndTheLocationAreEnforced) {
    fs::create_directories(folder_);
    {
        Helper holder({"lock", folder_ + "/.write.lock"});
        ASSERT_EQ(holder.Said(), "ready\n");
        EXPECT_EQ(MessageOf([&] { Write({Tab(a_, "v1")}); }), kAlreadyOpen);
        EXPECT_FALSE(fs::exists(folder_ + "/current.json"));
    }
    for (const std::string& bad :
         {temp_ + "/sessions", std::string("runtime/profile/sessions"), root_ + "/runtime"}) {
        EXPECT_EQ(MessageOf([&] { RecoveryFiles::Capture(bad); }),
                  "Восстановление вне частного хранилища")
            << bad;
    }
}

TEST_F(RecoveryFilesTest, DecodeFailureTable) {
    Write({Tab(a_, "v1")}, a_);
    const std::string good = Get(folder_ + "/current.json");
    const JsonValue index = J(good);
    // Edits a copy of a valid index, so each case built with it carries a single fault and the
    // edits do not add up.
    auto with = [&](const std::function<void(JsonValue&)>& edit) {
        JsonValue copy = index;
        edit(copy);
        return JsonWriter::Compact(copy);
    };
    // Returns a reference into the index being edited; a copy would leave the case unchanged.
    auto entry = [](JsonValue& i) -> JsonValue& { return i.Find("sessions")->Items()[0]; };
    // A snapshot file name that does not match the id and an id that occurs twice share one
    // message, as do a relative path and a malformed bound hash.
    struct Case {
        std::string bytes;
        std::string message;
    } cases[] = {
        {with([](JsonValue& i) { i.Set("version", JsonValue::Integer(2)); }),
         "Неподдерживаемая запись восстановления"},
        {with([](JsonValue& i) { i.Set("extra", JsonValue::Null()); }),
         "Неподдерживаемая запись восстановления"},
        {with([](JsonValue& i) { i.Set("generation", JsonValue::String("g-ABC")); }),
         "Некорректное поколение восстановления"},
        {with([&](JsonValue& i) { entry(i).Remove("dirty"); }),
         "Неподдерживаемая вкладка восстановления"},
        {with([&](JsonValue& i) { entry(i).Set("file", JsonValue::String("other.qx")); }),
         "Некорректная идентичность вкладки"},
        {with([&](JsonValue& i) { i.Find("sessions")->Push(entry(i)); }),
         "Некорректная идентичность вкладки"},
        {with([&](JsonValue& i) { entry(i).Set("path", JsonValue::String("relative.qx")); }),
         "Некорректная связь с исходным файлом"},
        {with([&](JsonValue& i) { entry(i).Set("boundHash", JsonValue::String("ABC")); }),
         "Некорректная связь с исходным файлом"},
        {with([&](JsonValue& i) {
             // Sixty-four characters is the right length for a hash, so it is the comparison with
             // the snapshot's bytes that fails and not the format.
             entry(i).Set("sha256", JsonValue::String(std::string(64, '0')));
         }),
         "Снимок восстановления изменён"},
        {with([&](JsonValue& i) { i.Set("active", JsonValue::String(b_)); }),
         "Активная вкладка отсутствует"},
        {"{\"version\":1,\"version\":1}", "Повторное поле восстановления"},
        {"{\"version\":", "Некорректный индекс восстановления"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageOf([&] { RecoveryFiles::Decode(folder_, c.bytes, true); }), c.message)
            << c.bytes;
    }
    // The unedited index passes, which shows that the refusals of its edited copies come from the
    // edits.
    EXPECT_EQ(MessageOf([&] { RecoveryFiles::Decode(folder_, good, true); }), "");

    // An edited snapshot is caught by its recorded hash.
    const std::string gen = index.Find("generation")->AsString();
    Put(folder_ + "/" + gen + "/" + a_ + ".qx", "{\"id\":\"changed\"}");
    EXPECT_EQ(MessageOf([&] { RecoveryFiles::Decode(folder_, good, true); }),
              "Снимок восстановления изменён");
}

TEST_F(RecoveryFilesTest, OneDamagedCopyCostsOnlyItsOwnTab) {
    // The title is what can still be read from the damaged snapshot: an edited one parses and
    // gives its new title, while half a text or a removed file gives none.
    const struct {
        const char* name;
        std::function<void(const std::string& copy)> spoil;
        std::string message;
        std::optional<std::string> title;
    } cases[] = {
        {"cut in half",
         [](const std::string& p) {
             const std::string bytes = Get(p);
             Put(p, bytes.substr(0, bytes.size() / 2));
         },
         "Снимок восстановления изменён", std::nullopt},
        {"edited", [](const std::string& p) { Put(p, "{\"title\":\"правка\"}"); },
         "Снимок восстановления изменён", "правка"},
        {"removed", [](const std::string& p) { fs::remove(p); }, "Не удалось открыть файл",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from an empty place leaves exactly one generation, so Generations()[0] is the
        // one just written.
        fs::remove_all(folder_);
        Write({Tab(a_, "one"), Tab(b_, "two", true), Tab(c_, "three")}, b_);
        const std::string gen = Generations()[0];
        c.spoil(folder_ + "/" + gen + "/" + b_ + ".qx");
        // Taken after the damage is done, to show below that loading repairs or moves nothing.
        const auto before = Tree(folder_);
        const auto record = RecoveryFiles::LoadCaptured(RecoveryFiles::Capture(folder_));
        ASSERT_TRUE(record);
        ASSERT_EQ(record->Tabs.size(), 2u);
        EXPECT_EQ(record->Tabs[0].Document, Tab(a_, "one").Document.Current());
        EXPECT_EQ(record->Tabs[1].Document, Tab(c_, "three").Document.Current());
        ASSERT_EQ(record->Damaged.size(), 1u);
        EXPECT_EQ(record->Damaged[0].Id, b_);
        EXPECT_EQ(record->Damaged[0].Title, c.title);
        // The path comes from the index, so it survives even when the snapshot is gone.
        EXPECT_EQ(record->Damaged[0].Path, "/labels/two.qx");
        EXPECT_EQ(record->Damaged[0].Message.rfind(c.message, 0), 0u) << record->Damaged[0].Message;
        // The active id still names the damaged tab, so a caller cannot assume that it is found in
        // Tabs.
        EXPECT_EQ(record->Active, b_);
        EXPECT_EQ(Tree(folder_), before);
        // The strict reader, which judges a generation for a reset, still refuses it.
        EXPECT_NE(MessageOf([&] {
                      RecoveryFiles::Decode(folder_, Get(folder_ + "/current.json"), true);
                  }),
                  "");
    }
}

TEST_F(RecoveryFilesTest, CapturesGoStaleWhenTheFolderChanges) {
    Write({Tab(a_, "v1")});
    const RecoveryFiles captured = RecoveryFiles::Capture(folder_);
    EXPECT_NO_THROW(RecoveryFiles::Verify(captured));
    const std::string gen = Generations()[0];
    // current.json is not touched: a snapshot that the index does not mention is enough to make
    // the capture stale.
    Put(folder_ + "/" + gen + "/" + b_ + ".qx", "{}");
    EXPECT_EQ(MessageOf([&] { RecoveryFiles::Verify(captured); }),
              "Список копий изменился. Откройте восстановление заново, чтобы увидеть текущий "
              "список.");
    EXPECT_EQ(MessageOf([&] { RecoveryFiles::RestorePreviousPreserving(folder_, captured); }),
              "Список копий изменился. Откройте восстановление заново, чтобы увидеть текущий "
              "список.");
    // The capture is fresh but belongs to another folder, and a capture is valid only for the
    // folder it was taken from.
    EXPECT_EQ(MessageOf([&] {
                  RecoveryFiles::StartFreshPreserving(root_ + "/runtime/profile/other",
                                                      RecoveryFiles::Capture(folder_));
              }),
              "Изменился путь восстановления");

    // With older records left but no current.json, Write refuses instead of starting anew as it
    // does in an empty folder.
    fs::remove(folder_ + "/current.json");
    Put(folder_ + "/previous.json", Get(folder_ + "/" + gen + "/" + a_ + ".qx"));
    EXPECT_EQ(MessageOf([&] { Write({Tab(a_, "v2")}); }),
              "Текущее поколение восстановления отсутствует; прежние записи сохранены");
}

TEST_F(RecoveryFilesTest, StartFreshKeepsTheReadablePreviousAndSetsCopiesAside) {
    Write({Tab(a_, "v1")});
    Write({Tab(a_, "v2")});
    const std::string previous = Get(folder_ + "/current.json");
    // previous.json now names the generation titled "v2" and current.json cannot be parsed, so the
    // reset finds a readable index only in previous.json.
    Put(folder_ + "/previous.json", previous);
    Put(folder_ + "/current.json", "{broken");
    const auto result = RecoveryFiles::StartFreshPreserving(folder_, std::nullopt);
    EXPECT_TRUE(result.Published);
    ASSERT_EQ(result.Preserved.size(), 2u);
    EXPECT_EQ(result.Message, "Прежнее поколение доступно. Исходные записи сохранены: " +
                                  result.Preserved[0] + ", " + result.Preserved[1]);
    // Copies are listed with the current index first. previous.json keeps its bytes, since a
    // broken current index must not replace the readable one.
    EXPECT_EQ(Get(result.Preserved[0]), "{broken");
    EXPECT_EQ(Get(result.Preserved[1]), previous);
    EXPECT_EQ(Get(folder_ + "/previous.json"), previous);
    const JsonValue fresh = Index("current.json");
    EXPECT_EQ(fresh.Find("sessions")->Size(), 0u);
    EXPECT_TRUE(fresh.Find("active")->IsNull());
    EXPECT_EQ(result.IndexHash, ValueRules::Hash(Get(folder_ + "/current.json")));

    // Restoring puts the previous index back as current.
    RecoveryFiles::RestorePreviousPreserving(folder_, std::nullopt);
    EXPECT_EQ(Get(folder_ + "/current.json"), previous);
    const auto record = RecoveryFiles::LoadCaptured(RecoveryFiles::Capture(folder_));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Tabs.at(0).Document.Find("title")->AsString(), "v2");
}

TEST_F(RecoveryFilesTest, AResetThatFailsHalfWayNamesTheCopiesItSetAside) {
    // A failure at either step leaves current.json unchanged; the messages differ because at the
    // second step a backup generation is already available.
    struct Case {
        const char* step;
        std::string prefix;
    } cases[] = {
        {"recovery.prior", "Сброс не завершён; исходный текущий индекс сохранён. Копии: "},
        {"recovery.current",
         "Новый сеанс не подтверждён; резервное поколение доступно. Сохранённые копии: "},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder_);
        Write({Tab(a_, "v1")});
        const std::string current = Get(folder_ + "/current.json");
        PersistenceProbe::SetListenerForTesting([&](std::string_view step, std::string_view) {
            if (step == c.step)
                throw IoError("struck");
        });
        try {
            RecoveryFiles::StartFreshPreserving(folder_, std::nullopt);
            FAIL() << c.step;
        } catch (const RecoveryFiles::MaintenanceException& e) {
            // Only current.json existed, so there is one copy to find, and the message must end
            // with its path.
            std::string copy;
            for (const auto& name : Names(folder_)) {
                if (name.rfind("preserved-", 0) == 0)
                    copy = folder_ + "/" + name;
            }
            EXPECT_EQ(e.what(), c.prefix + copy) << c.step;
            EXPECT_EQ(Get(copy), current);
            EXPECT_TRUE(e.Cause());
        }
        PersistenceProbe::SetListenerForTesting({});
        EXPECT_EQ(Get(folder_ + "/current.json"), current) << c.step;
    }

    // A copy that does not read back as written stops the reset before anything changes.
    fs::remove_all(folder_);
    Write({Tab(a_, "v1")});
    const std::string current = Get(folder_ + "/current.json");
    // This listener does not throw. It spoils the copy at the step that verifies it, so that only
    // the comparison with the original can stop the reset.
    PersistenceProbe::SetListenerForTesting([&](std::string_view step, std::string_view) {
        if (step != "recovery.verify-copy.current.json")
            return;
        for (const auto& name : Names(folder_)) {
            if (name.rfind("preserved-", 0) == 0)
                Put(folder_ + "/" + name, "torn");
        }
    });
    EXPECT_EQ(MessageOf([&] { RecoveryFiles::StartFreshPreserving(folder_, std::nullopt); }),
              "Не удалось проверить сохранённую копию индекса");
    EXPECT_EQ(Get(folder_ + "/current.json"), current);
    // The check comes before either index is written, so no previous.json has appeared.
    EXPECT_FALSE(fs::exists(folder_ + "/previous.json"));
}

TEST_F(RecoveryFilesTest, AResetOfAFolderCapturedMissingNoticesWhatAppearedSince) {
    // Capturing a missing folder succeeds and records that it was missing, so files that appear
    // later count as a change.
    const auto captured = RecoveryFiles::Capture(folder_);
    Write({Tab(a_, "v1")});
    EXPECT_EQ(MessageOf([&] { RecoveryFiles::StartFreshPreserving(folder_, captured); }),
              "Записи восстановления изменились");
    EXPECT_EQ(Index("current.json").Find("sessions")->Size(), 1u);
}

TEST_F(RecoveryFilesTest, StartFreshOnAMissingFolderAndRestoreWithoutPrevious) {
    const auto captured = RecoveryFiles::Capture(folder_);
    EXPECT_EQ(captured.Stamp(), "missing");
    const auto result = RecoveryFiles::StartFreshPreserving(folder_, captured);
    EXPECT_EQ(result.Message, "Читаемого резервного поколения нет. Исходные записи сохранены: ");
    EXPECT_TRUE(result.Preserved.empty());
    EXPECT_FALSE(fs::exists(folder_ + "/previous.json"));

    EXPECT_EQ(MessageOf([&] { RecoveryFiles::RestorePreviousPreserving(folder_, std::nullopt); }),
              "Предыдущее поколение недоступно");
    for (const auto& name : Names(folder_))
        EXPECT_NE(name.rfind("preserved-", 0), 0u) << name;
}

TEST_F(RecoveryFilesTest, TidyRemovesOldGenerationsByAgeAndNeverFollowsLinks) {
    fs::create_directories(folder_);
    std::vector<std::string> gens;
    for (int i = 0; i < 40; ++i) {
        const std::string g = "g-" + Guid::New().Hex();
        Put(folder_ + "/" + g + "/x.qx", "{}");
        gens.push_back(g);
    }
    // Written within the last day: nothing goes, even beyond the newest 30.
    for (int i = 0; i < 40; ++i)
        Age(folder_ + "/" + gens[i], 3600 + i * 10);
    // Ages run from 3600 seconds for gens[0] to 3990 for gens[39], so a lower index is newer. All
    // are under a day old, so the limit of 30 does not yet apply.
    RecoveryFiles::Tidy(folder_, "", "");
    EXPECT_EQ(Generations().size(), 40u);
    // A day old: those outside the newest 30 go.
    for (int i = 0; i < 40; ++i)
        Age(folder_ + "/" + gens[i], 86'400 + i * 10);
    // From 86,400 seconds on the limit applies: gens[0] to gens[29] are the newest 30, gens[39] is
    // kept by name, and gens[30] to gens[38] go, leaving 31.
    RecoveryFiles::Tidy(folder_, "", gens[39]);
    EXPECT_EQ(Generations().size(), 31u);
    EXPECT_TRUE(fs::exists(folder_ + "/" + gens[39]));
    EXPECT_FALSE(fs::exists(folder_ + "/" + gens[35]));

    // A week old goes unless kept; links inside are removed, not followed.
    Put(temp_ + "/outside/keep.txt", "precious");
    fs::create_symlink(temp_ + "/outside", folder_ + "/" + gens[0] + "/dir-link");
    fs::create_symlink(temp_ + "/outside/keep.txt", folder_ + "/" + gens[0] + "/file-link");
    fs::create_directories(folder_ + "/" + gens[1] + "/nested");
    fs::create_symlink(temp_ + "/outside", folder_ + "/" + gens[1] + "/nested/link");
    // Ageing comes after the links and the nested folder are made, as adding an entry renews a
    // folder's write time.
    for (int i = 0; i < 30; ++i)
        Age(folder_ + "/" + gens[i], 7 * 86'400);
    RecoveryFiles::Tidy(folder_, gens[5], "");
    // gens[39] is a day old but among the newest 30, so it stays.
    std::vector<std::string> left{gens[5], gens[39]};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(Generations(), left);
    EXPECT_EQ(Get(temp_ + "/outside/keep.txt"), "precious");

    // An empty generation goes at once.
    fs::create_directories(folder_ + "/" + gens[0]);
    // The folder has just been made, so the one-day protection does not extend to empty
    // generations.
    RecoveryFiles::Tidy(folder_, gens[5], "");
    EXPECT_FALSE(fs::exists(folder_ + "/" + gens[0]));
}

TEST_F(RecoveryFilesTest, TidyKeepsTheNewestTwentyPreservedCopies) {
    fs::create_directories(folder_);
    for (int i = 0; i < 25; ++i) {
        const std::string path = folder_ + "/preserved-" + Guid::New().Hex() + "-current.json";
        Put(path, "{}");
        // Copies 0 to 21 are at least two days old, a second apart; the last three are a minute
        // old. Five of the 25 have to go.
        Age(path, i < 22 ? 2 * 86'400 + i : 60);
    }
    RecoveryFiles::Tidy(folder_, "", "");
    EXPECT_EQ(Names(folder_).size(), 20u);
}

TEST_F(RecoveryFilesTest, WorkspaceIdsMustBeHyphenatedAndDistinct) {
    Write({Tab(a_, "v1")});
    const std::string current = Get(folder_ + "/current.json");
    // A repeated id would make two snapshots share one file name, and "tab" is not in the
    // hyphenated form. Both lists are refused with the index unchanged and no extra generation
    // left behind.
    for (const auto& tabs : {std::vector<RecoveryWorkspace>{Tab(a_, "one"), Tab(a_, "two")},
                             std::vector<RecoveryWorkspace>{Tab("tab", "one")}}) {
        EXPECT_THROW(Write(tabs), std::invalid_argument);
        EXPECT_EQ(Get(folder_ + "/current.json"), current);
        EXPECT_EQ(Generations().size(), 1u);
    }
}

TEST_F(RecoveryFilesTest, DocumentsNeedAProducer) {
    try {
        // An empty function is refused when the document is made, not later when its content is
        // asked for.
        RecoveryDocument(true, {}, std::nullopt, false, std::nullopt);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "current");
    }
}

}  // namespace
}  // namespace daduz::testing
