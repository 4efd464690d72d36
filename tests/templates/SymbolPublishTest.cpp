/*
 * Publishes changes to a library on the disk and checks what each leaves behind: the index, the
 * previous index, the generation folders under "Assets" and the store's revision. A publish puts
 * the files in a new generation folder, saves the old index as the previous one and replaces
 * "index.json" last. A refusal or failure before that last step must leave everything as it was.
 * Library lays the folder and opens the store, Publishing runs a change and gives its message or
 * "", and Index, Previous and Generations read the folder back for comparison.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SymbolFixture.h"
#include "core/storage/Paths.h"
#include "core/storage/Publication.h"
#include "templates/SymbolImport.h"
#include "templates/SymbolStore.h"

namespace daduz::testing {
namespace {

// Each test builds its own library with these helpers, so revisions start at 0 and the first
// generation is the one laid by Library.
class SymbolPublishTest : public SymbolFolder {
  protected:
    // A library of `count` PNG symbols in own category "Чай", opened as a shared store.
    std::shared_ptr<SymbolStore> Library(int count, SymbolStore::AtomicWriter writer = {}) {
        SymbolIndex index;
        index.Generation = Guid::New();
        // The category has to be there before the loop, which takes its id for every symbol. A
        // symbol that names an absent category would keep the library from opening.
        index.Categories.push_back({Guid::New(), "Чай"});
        std::map<std::string, std::string> files;
        for (int i = 0; i < count; ++i) {
            SymbolAsset asset = Asset("знак " + std::to_string(i), "image/png", Png());
            asset.CategoryID = index.Categories[0].Id;
            files[asset.FileName] = Png();
            index.Images.push_back(asset);
        }
        // The folder is laid before the store is made, because the store reads the library when it
        // is constructed.
        Lay(index, files);
        auto store = std::make_shared<SymbolStore>(root_, std::move(writer));
        // EXPECT and not ASSERT: ASSERT leaves with a plain return, which does not compile in a
        // function that returns a value.
        EXPECT_EQ(store->Failure(), std::nullopt);
        return store;
    }
    // An import of one PNG through the publish, as the window makes it.
    Task<void> AddPng(SymbolStore& store, int64_t revision, std::stop_token stop = {}) {
        SymbolAsset asset = Asset("новый", "image/png", Png());
        SymbolStore::NewFiles files{{asset.FileName, ReadBytes(Fixture("images/rgba.png"))}};
        // AddPng is no coroutine: it hands the task back, and its locals are gone before the task
        // has finished. The change therefore holds its own copy of the asset, and the files are
        // moved in.
        return store.Publish(
            revision, [asset](SymbolIndex& next) { SymbolImport::Append(next, "uncategorized", {asset}); },
            std::move(files), stop);
    }
    Guid Category(const SymbolStore& store) const { return store.Index().Categories.at(0).Id; }
};

// With the laid folder as G0, the first change leaves G0 and G1, and the second leaves G1 and G2.
// The folder of the previous index always stays, since that index still names its files.
TEST_F(SymbolPublishTest, EveryChangeIsANewGenerationWithTheOldIndexKept) {
    auto store = Library(2);
    const std::string before = Index();
    const auto first = Generations();
    ASSERT_EQ(Publishing(store->CreateCategory("  Кофе ")), "");
    EXPECT_EQ(store->Revision(), 1);
    EXPECT_EQ(Previous(), before);
    EXPECT_EQ(store->Index().Categories.back().Name, "Кофе");
    // The index on the disk and the one in memory must agree after a publish, because the next
    // change starts from the one in memory.
    EXPECT_EQ(SymbolStore::Read(Index()), store->Index());
    // The current and the previous generation stay; each symbol's file is in the new one.
    ASSERT_EQ(Generations().size(), 2u);
    for (const SymbolAsset& asset : store->Index().Images)
        EXPECT_EQ(ReadText(store->AssetPath(store->Index(), asset)), Png());
    // Another store on the folder sees the new library whole.
    EXPECT_EQ(SymbolStore(root_).Index(), store->Index());

    const std::string second = Index();
    // The second symbol moves from "Чай" at position 0 to "Кофе" at position 1, where the create
    // above has appended it.
    ASSERT_EQ(Publishing(store->MoveAsset(store->Index().Images[1].Id, store->Index().Categories[1].Id)), "");
    EXPECT_EQ(Previous(), second);
    EXPECT_EQ(store->Index().Images[1].Category(), store->Index().Categories[1].Id.Hyphenated());
    // The generation before the previous one is gone.
    const auto now = Generations();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(std::count(now.begin(), now.end(), first.at(0)), 0);
}

TEST_F(SymbolPublishTest, TheNamedChangesRefuseWhatIsNoLongerThere) {
    auto store = Library(1);
    const Guid own = Category(*store);
    const Guid asset = store->Index().Images[0].Id;
    // Each change is kept as a function, so its task is made only when its row runs. An id that is
    // not among the own categories gets the answer for a built-in one when deleted, but "Категория
    // изменилась." when renamed.
    struct Case {
        const char* what;
        std::function<Task<void>()> change;
        std::string expected;
    } cases[] = {
        {"rename a gone category", [&] { return store->RenameCategory(Guid::New(), "Кофе"); }, "Категория изменилась."},
        {"rename to a built-in title", [&] { return store->RenameCategory(own, "ВАЛЮТЫ"); }, "Введите уникальное название категории длиной от 1 до 128 знаков."},
        {"create a twin in another case", [&] { return store->CreateCategory("чай"); }, "Введите уникальное название категории длиной от 1 до 128 знаков."},
        {"delete a built-in category", [&] { return store->DeleteCategory(Guid::New()); }, "Нельзя удалить встроенную категорию."},
        {"delete a gone symbol", [&] { return store->DeleteAsset(Guid::New()); }, "Личный символ изменился."},
        {"move into a gone category", [&] { return store->MoveAsset(asset, Guid::New()); }, "Категория изменилась."},
        {"move a gone symbol", [&] { return store->MoveAsset(Guid::New(), own); }, "Личный символ изменился."},
    };
    const std::string index = Index();
    for (const Case& c : cases) {
        EXPECT_EQ(Publishing(c.change()), c.expected) << c.what;
        // Index, revision and folder count must stay as they were after each refusal, which is
        // also what lets all the rows share one library.
        EXPECT_EQ(Index(), index) << c.what;
        EXPECT_EQ(store->Revision(), 0) << c.what;
        EXPECT_EQ(Generations().size(), 1u) << c.what;
    }
}

// The rename reports success, yet no previous index, lock file or second generation appears and
// the revision stays at 0. A real publish would have pushed the older previous index out for
// nothing.
TEST_F(SymbolPublishTest, RenamingToTheSameNameWritesNothing) {
    auto store = Library(1);
    const std::string index = Index();
    ASSERT_EQ(Publishing(store->RenameCategory(Category(*store), "Чай")), "");
    EXPECT_EQ(store->Revision(), 0);
    EXPECT_EQ(Index(), index);
    EXPECT_FALSE(Exists("previous-index.json"));
    EXPECT_FALSE(Exists("writer.lock"));
    EXPECT_EQ(Generations().size(), 1u);
}

TEST_F(SymbolPublishTest, OnePublishAtATimeAndOnlyFromTheRevisionSeen) {
    auto store = Library(1);
    // The second fails at once, while the first still runs.
    Executor::Scope scope(queue_);
    bool done = false;
    std::string first = "running";
    // The lambda captures nothing and takes pointers instead, since a coroutine's parameters are
    // kept in its frame. What they point to must outlive it, so the test waits for `done` before
    // going on.
    auto run = [](SymbolStore& s, std::string* out, bool* finished) -> Task<void> {
        try {
            Task<void> creating = s.CreateCategory("Кофе");
            co_await std::move(creating);
            *out = "";
        } catch (const std::exception& e) {
            *out = e.what();
        }
        *finished = true;
    };
    // Start lets the first change run until it has to wait, which leaves the store in the middle
    // of a publish for the next two checks.
    Start(run(*store, &first, &done), queue_);
    EXPECT_TRUE(store->Publishing());
    EXPECT_EQ(Publishing(store->CreateCategory("Сахар")), "Библиотека занята.");
    queue_.RunUntil([&] { return done; });
    EXPECT_EQ(first, "");
    // "Чай" and "Кофе"; the refused "Сахар" was not queued for later.
    EXPECT_EQ(store->Index().Categories.size(), 2u);

    // An import decided before a rename that has since been published.
    const int64_t seen = store->Revision();
    // The rename takes the revision from 1 to 2, so the import below, which still carries 1, is
    // refused and leaves no folder.
    ASSERT_EQ(Publishing(store->RenameCategory(Category(*store), "Зелёный чай")), "");
    const std::string index = Index();
    const auto generations = Generations();
    EXPECT_EQ(Publishing(AddPng(*store, seen)), "Библиотека изменилась. Повторите действие.");
    EXPECT_EQ(Index(), index);
    EXPECT_EQ(Generations(), generations);
}

TEST_F(SymbolPublishTest, AnotherWritersIndexIsNeverOverwritten) {
    auto store = Library(1);
    ASSERT_EQ(Publishing(store->CreateCategory("Кофе")), "");
    // Another copy of the program publishes meanwhile.
    {
        SymbolStore other(root_);
        ASSERT_EQ(Publishing(other.CreateCategory("Сахар")), "");
    }
    const std::string theirs = Index();
    const std::string theirPrevious = Previous();
    const auto generations = Generations();
    // This store last saw index I1 with previous I0. The other one has since written I2 with
    // previous I1, so the previous index already differs from what this store expects and is the
    // one named in the message.
    EXPECT_EQ(Publishing(store->CreateCategory("Мёд")), "Предыдущий индекс изменён снаружи.");
    EXPECT_EQ(Index(), theirs);

    // Only "index.json" changed behind this store: refused after the files, and its new
    // folder goes again.
    auto fresh = std::make_shared<SymbolStore>(root_);
    // The added line break does not change what the JSON says, so the refusal shows that the index
    // is compared as bytes and not by its meaning.
    WriteText(root_ + "/index.json", theirs + "\n");
    const std::string changed = Index();
    EXPECT_EQ(Publishing(fresh->CreateCategory("Мёд")), "Индекс изменён снаружи.");
    EXPECT_EQ(Index(), changed);
    EXPECT_EQ(Previous(), theirPrevious);
    EXPECT_EQ(Generations(), generations);
}

TEST_F(SymbolPublishTest, AFailedIndexWriteGivesThePreviousIndexBack) {
    // The writer refuses "index.json" (a full disk at the last step).
    bool failIndex = false;
    // The flag is captured by reference, so a test can switch the failure on and off while the
    // store keeps the same writer. Both are declared before the store and outlive it.
    auto writer = [&](const std::string& path, std::string_view bytes, size_t limit) {
        // The slash matters: "/previous-index.json" does not end with "/index.json", so the
        // previous index is still written and there is something to take back.
        if (failIndex && path.ends_with("/index.json"))
            throw IoError("Нет места на диске");
        Paths::Atomic(path, bytes, limit);
    };
    auto store = Library(1, writer);
    const std::string index = Index();
    const auto generations = Generations();
    failIndex = true;
    EXPECT_EQ(Publishing(store->CreateCategory("Кофе")), "Нет места на диске");
    EXPECT_EQ(Index(), index);
    EXPECT_FALSE(Exists("previous-index.json"));  // it had none
    EXPECT_EQ(Generations(), generations);
    EXPECT_EQ(store->Revision(), 0);

    // Now a previous index exists. The second failure must bring back its old text, where the
    // first one had to remove the file.
    failIndex = false;
    ASSERT_EQ(Publishing(store->CreateCategory("Кофе")), "");
    const std::string previous = Previous();
    const std::string second = Index();
    failIndex = true;
    EXPECT_EQ(Publishing(store->CreateCategory("Сахар")), "Нет места на диске");
    EXPECT_EQ(Index(), second);
    EXPECT_EQ(Previous(), previous);
    // The store goes on from where it was.
    failIndex = false;
    EXPECT_EQ(Publishing(store->CreateCategory("Сахар")), "");
}

TEST_F(SymbolPublishTest, AnUnconfirmedIndexWriteKeepsTheNewFolder) {
    bool uncertain = false;
    auto writer = [&](const std::string& path, std::string_view bytes, size_t limit) {
        // The real write comes first and the exception after it, so the index is in fact replaced
        // while the store is told that the outcome is uncertain.
        Paths::Atomic(path, bytes, limit);
        if (uncertain && path.ends_with("/index.json"))
            throw PublicationException("Результат замены служебного файла не подтверждён.", nullptr,
                                       PublicationState::Uncertain);
    };
    auto store = Library(1, writer);
    ASSERT_EQ(Publishing(store->CreateCategory("Кофе")), "");
    uncertain = true;
    EXPECT_NE(Publishing(store->CreateCategory("Сахар")), "");
    // The index on the disk may name the new folder: it stays, and this store, which cannot
    // tell, refuses further changes until the library is opened again.
    EXPECT_EQ(Generations().size(), 3u);
    EXPECT_EQ(SymbolStore(root_).Failure(), std::nullopt);
    uncertain = false;
    // The disk now has the "Кофе" index as the previous one, while this store still expects the
    // one before it, so the comparison refuses the change.
    EXPECT_EQ(Publishing(store->CreateCategory("Мёд")), "Предыдущий индекс изменён снаружи.");
}

TEST_F(SymbolPublishTest, DeletingACategoryTakesItsSymbolsAndTheNextPublishTheirFiles) {
    auto store = Library(3);
    const std::string first = Generations().at(0);
    // All three symbols are in this category, so deleting it empties the library.
    ASSERT_EQ(Publishing(store->DeleteCategory(Category(*store))), "");
    EXPECT_TRUE(store->Index().Images.empty());
    EXPECT_TRUE(store->Index().Categories.empty());
    EXPECT_TRUE(fs::exists(root_ + "/Assets/" + first));  // the previous index still names them
    ASSERT_EQ(Publishing(store->CreateCategory("Кофе")), "");
    EXPECT_FALSE(fs::exists(root_ + "/Assets/" + first));
    EXPECT_EQ(store->RecoveryWarning(), std::nullopt);
}

TEST_F(SymbolPublishTest, UnknownOldFilesStayWithAWarning) {
    auto store = Library(1);
    const std::string first = Generations().at(0);
    WriteText(root_ + "/Assets/" + first + "/notes.txt", "mine");
    ASSERT_EQ(Publishing(store->CreateCategory("Кофе")), "");
    // Two publishes are needed. After the first, the previous index still names the old folder;
    // the second is the one that clears it and meets the unknown file.
    ASSERT_EQ(Publishing(store->CreateCategory("Сахар")), "");
    EXPECT_EQ(store->RecoveryWarning(), std::optional<std::string>("Библиотека сохранена; неизвестные старые файлы сохранены."));
    EXPECT_EQ(ReadText(root_ + "/Assets/" + first + "/notes.txt"), "mine");
    // The symbol's own file went; only the stranger is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ + "/Assets/" + first), fs::directory_iterator()), 1);
}

TEST_F(SymbolPublishTest, TheFirstPublishOfALibraryWithFilesInAssetsKeepsThem) {
    SymbolIndex index;  // the empty generation: files straight in "Assets"
    const SymbolAsset asset = Asset("знак", "image/png", Png());
    index.Images.push_back(asset);
    // With the empty generation no folder is named after it, so the file lies directly in
    // "Assets", beside the generation folders made later.
    Lay(index, {{asset.FileName, Png()}});
    auto store = std::make_shared<SymbolStore>(root_);
    ASSERT_EQ(Publishing(store->CreateCategory("Кофе")), "");
    ASSERT_EQ(Publishing(store->CreateCategory("Сахар")), "");
    // An ordinary generation would be gone after the second publish. The third shows that the
    // files directly in "Assets" are not cleared later either.
    ASSERT_EQ(Publishing(store->CreateCategory("Мёд")), "");
    EXPECT_TRUE(fs::exists(root_ + "/Assets/" + asset.FileName));
}

TEST_F(SymbolPublishTest, ACancelledImportLeavesTheLibraryAsItWas) {
    auto store = Library(40);
    const std::string index = Index();
    const auto generations = Generations();
    std::stop_source stop;
    // Cancelled once the checks are done, as the window closes: the write step has made its
    // folder and stops before the first file.
    SymbolAsset asset = Asset("новый", "image/png", Png());
    SymbolStore::NewFiles files{{asset.FileName, ReadBytes(Fixture("images/rgba.png"))}};
    // The change may capture by reference here, unlike in AddPng, because Run finishes the task
    // before the lambda returns.
    const std::string result = MessageOf([&] {
        Run(store->Publish(
            store->Revision(),
            [&](SymbolIndex& next) {
                SymbolImport::Append(next, "uncategorized", {asset});
                // The stop is requested from inside the change, after the early check for
                // cancellation has passed, so it takes effect in the write step and the folder
                // made there has to be removed again.
                stop.request_stop();
            },
            std::move(files), stop.get_token()));
    });
    EXPECT_EQ(result, OperationCancelled().what());
    EXPECT_EQ(Index(), index);
    EXPECT_EQ(Generations(), generations);
    EXPECT_EQ(store->Revision(), 0);
    // Cancelled before it starts: nothing is even checked.
    EXPECT_EQ(Publishing(AddPng(*store, store->Revision(), stop.get_token())), OperationCancelled().what());
}

TEST_F(SymbolPublishTest, NewFilesAreStoredByteForByte) {
    auto store = Library(0);
    const std::string jpeg = Jpeg();
    SymbolAsset asset = Asset("фото", "image/jpeg", jpeg);
    SymbolStore::NewFiles files{{asset.FileName, std::vector<uint8_t>(jpeg.begin(), jpeg.end())}};
    // The change adds the record directly, without SymbolImport::Append, so the test depends on
    // Publish alone for storing the file.
    ASSERT_EQ(Publishing(store->Publish(
                  store->Revision(), [asset](SymbolIndex& next) { next.Images.push_back(asset); },
                  std::move(files), {})),
              "");
    EXPECT_EQ(ReadText(store->AssetPath(store->Index(), asset)), jpeg);
    // ReadAsset compares the file with the record, so this also shows that the stored bytes and
    // the record belong together.
    EXPECT_EQ(store->ReadAsset(asset), std::vector<uint8_t>(jpeg.begin(), jpeg.end()));
}

}  // namespace
}  // namespace daduz::testing
