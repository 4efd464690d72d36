/*
 * Drives a ManagedStore over a real folder of the fixture and checks both its in-memory index and
 * the files index.json and previous.json. A change edits an array of items; when it is written,
 * the new index takes index.json, the index it replaced goes to previous.json, and the generation
 * that drops out there is reported as retired. Mutate does this in one call, while Prepare,
 * write.Run and Apply split it so that the disk work can run on another thread. The revision
 * counter ties the steps together: a change based on an older revision is refused or dropped.
 * Failures are compared by their exact message text.
 */
#include "core/storage/ManagedStore.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/storage/StorageFixture.h"

namespace daduz::testing {
namespace {

class ManagedStoreTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        folder_ = root_ + "/runtime/profile/tables";
    }
    // The callback accepts any item, so the refusals in these tests come from the store's own
    // checks of form, identity and count.
    ManagedStore Open(int32_t maxItems = 3) {
        return ManagedStore(
            folder_, maxItems, [](const JsonValue&) {}, 4096);
    }
    // Takes a single digit: the last group has eleven zeros before it, so 10 would give thirteen
    // characters and an id of another form.
    static JsonValue Item(int n) {
        JsonValue item = JsonValue::MakeObject();
        item.Set("id",
                 JsonValue::String("00000000-0000-0000-0000-00000000000" + std::to_string(n)));
        return item;
    }
    std::string folder_;
};

TEST_F(ManagedStoreTest, ChangesMoveTheOldIndexToPrevious) {
    ManagedStore store = Open();
    EXPECT_EQ(store.Index(), ManagedStore::EmptyIndex());
    // A change that leaves the items as they were writes nothing: the revision stays at 0 and no
    // index file appears.
    store.Mutate([](JsonValue::Array&) {});
    EXPECT_EQ(store.Revision(), 0);
    EXPECT_FALSE(fs::exists(folder_ + "/index.json"));

    store.Mutate([](JsonValue::Array& items) { items.push_back(Item(1)); });
    EXPECT_EQ(store.Revision(), 1);
    // The first change had no index file to replace, so there is no previous generation yet.
    EXPECT_FALSE(fs::exists(folder_ + "/previous.json"));
    store.Mutate([](JsonValue::Array& items) { items.push_back(Item(2)); });
    store.Mutate([](JsonValue::Array& items) { items.erase(items.begin()); });
    EXPECT_EQ(Get(folder_ + "/index.json"),
              "{\"version\":1,\"items\":[{\"id\":\"00000000-0000-0000-0000-000000000002\"}]}");
    // After the two additions the index held {1, 2} and previous.json {1}. Erasing the first item
    // writes {2}, moves {1, 2} to previous.json and pushes {1} out as retired.
    EXPECT_EQ(store.PreviousItems(), (std::vector<JsonValue>{Item(1), Item(2)}));
    // The generation that "previous.json" held before this change was dropped.
    EXPECT_EQ(store.RetiredItems(), (std::vector<JsonValue>{Item(1)}));
    EXPECT_EQ(ManagedStore::Rows(store.Index()).size(), 1u);

    // The caller names revision 1 while the store is at 3, so the change is refused even though it
    // edits nothing.
    EXPECT_EQ(MessageOf([&] { store.Mutate([](JsonValue::Array&) {}, true, 1); }),
              "Библиотека изменилась; повторите действие");
    EXPECT_EQ(
        MessageOf([&] { store.Mutate([](JsonValue::Array& items) { items.push_back(Item(2)); }); }),
        "Неверная идентичность библиотеки");
    // One item is in the index and four are added, which makes five against a limit of three.
    EXPECT_EQ(MessageOf([&] {
                  store.Mutate([](JsonValue::Array& items) {
                      for (int i = 3; i < 7; ++i)
                          items.push_back(Item(i));
                  });
              }),
              "Неподдерживаемый индекс библиотеки");
    // The three refused changes left the count where the three written ones had put it.
    EXPECT_EQ(store.Revision(), 3);

    // The file is replaced behind the store's back. The next change finds other content than the
    // store last knew and refuses, rather than overwrite somebody else's index.
    Put(folder_ + "/index.json", "{\"version\":1,\"items\":[]}");
    EXPECT_EQ(MessageOf([&] { store.Mutate([](JsonValue::Array& i) { i.clear(); }); }),
              kAlreadyOpen);
}

TEST_F(ManagedStoreTest, DamagedIndexesBlockChangesUntilThePreviousIsRecovered) {
    // The id is in braces on purpose: the loader accepts this form, and the recovery below must
    // bring the text back unaltered.
    const std::string good =
        "{\"version\":1,\"items\":[{\"id\":\"{00000000-0000-0000-0000-000000000001}\"}]}";
    // Where two rules are broken, the expected error fixes the order of the checks: four items
    // without ids exceed the limit of three and are told as an unsupported index, not as a wrong
    // identity.
    struct Case {
        std::string index;
        std::string loadError;
    } cases[] = {
        {"{\"version\":2,\"items\":[]}", "Неподдерживаемый индекс библиотеки"},
        {"{\"version\":1,\"items\":[],\"x\":1}", "Неподдерживаемый индекс библиотеки"},
        {"{\"version\":1,\"items\":[{\"id\":\"a\"}]}", "Неверная идентичность библиотеки"},
        {"{\"version\":1,\"items\":[{\"id\":\"00000000000000000000000000000001\"},"
         "{\"id\":\"00000000000000000000000000000001\"}]}",
         "Неверная идентичность библиотеки"},
        {"{\"version\":1,\"items\":[{},{},{},{}]}", "Неподдерживаемый индекс библиотеки"},
        {"{\"version\":1,\"version\":1}", "Повторное поле индекса"},
        {"{\"version\":1,", "Повреждён индекс"},
        {"[]", "Повреждён индекс"},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder_);
        Put(folder_ + "/index.json", c.index);
        Put(folder_ + "/previous.json", good);
        ManagedStore store = Open();
        EXPECT_EQ(store.LoadError(), c.loadError) << c.index;
        // On a healthy store this empty change would pass without a write; a load error blocks it
        // before the edit counts for anything.
        EXPECT_EQ(MessageOf([&] { store.Mutate([](JsonValue::Array&) {}); }),
                  "Исходная библиотека сохранена; изменения заблокированы: " + c.loadError);
        store.RecoverPrevious();
        EXPECT_EQ(store.LoadError(), std::nullopt);
        // The recovered index is the previous file byte for byte, not the items written out again,
        // and it counts as one change.
        EXPECT_EQ(Get(folder_ + "/index.json"), good);
        EXPECT_EQ(store.Revision(), 1);
        int unreadable = 0;
        for (const auto& name : Names(folder_)) {
            if (name.rfind("unreadable-", 0) == 0) {
                ++unreadable;
                // Recovery sets the damaged index aside under a new name with its content intact,
                // so nothing the user had is lost.
                EXPECT_EQ(Get(folder_ + "/" + name), c.index);
            }
        }
        EXPECT_EQ(unreadable, 1);
    }
    fs::remove(folder_ + "/previous.json");
    ManagedStore none = Open();
    EXPECT_EQ(MessageOf([&] { none.RecoverPrevious(); }), "Предыдущая версия недоступна");
    // The runtime folder itself, a path that climbs out of it through "..", and a folder elsewhere
    // are refused alike. The constructor does not raise; it leaves the reason in LoadError.
    EXPECT_EQ(ManagedStore(root_ + "/runtime", 3, {}, 4096).LoadError(),
              "Библиотека вне частного хранилища");
    EXPECT_EQ(ManagedStore(root_ + "/runtime/../store", 3, {}, 4096).LoadError(),
              "Библиотека вне частного хранилища");
    ManagedStore outside(temp_ + "/store", 3, {}, 4096);
    EXPECT_EQ(outside.LoadError(), "Библиотека вне частного хранилища");
    EXPECT_EQ(MessageOf([&] { outside.RecoverPrevious(); }), "Недопустимое частное хранилище");
}

TEST_F(ManagedStoreTest, AFailedPreviousRefreshKeepsTheChangeAndWarns) {
    ManagedStore store = Open();
    store.Mutate([](JsonValue::Array& items) { items.push_back(Item(1)); });
    store.Mutate([](JsonValue::Array& items) { items.push_back(Item(2)); });
    const std::string previous = Get(folder_ + "/previous.json");
    // Fails just the replacement of previous.json; the write of index.json goes through, as the
    // checks below show.
    PersistenceProbe::SetListenerForTesting([&](std::string_view step, std::string_view path) {
        if (step == "private.pre-replace" && path == folder_ + "/previous.json")
            throw IoError("disk full");
    });
    store.Mutate([](JsonValue::Array& items) { items.push_back(Item(3)); });
    EXPECT_EQ(store.MaintenanceWarning(),
              "Изменения сохранены. Не удалось обновить резервную копию библиотеки. Проверьте "
              "доступ к папке и свободное место.");
    EXPECT_EQ(store.Revision(), 3);
    EXPECT_EQ(ManagedStore::SnapshotRows(store.Index()),
              (std::vector<JsonValue>{Item(1), Item(2), Item(3)}));
    EXPECT_EQ(Get(folder_ + "/previous.json"), previous);
    // The backup still holds {1}, so that generation has not dropped out and must not be reported
    // as retired.
    EXPECT_TRUE(store.RetiredItems().empty());
    PersistenceProbe::SetListenerForTesting({});
    store.Mutate([](JsonValue::Array& items) { items.erase(items.begin()); });
    EXPECT_EQ(store.MaintenanceWarning(), std::nullopt);
    // The next change saves the index it replaces, {1, 2, 3}, and clears the warning. The
    // generation {1, 2}, whose backup failed, is skipped.
    EXPECT_EQ(store.PreviousItems(), (std::vector<JsonValue>{Item(1), Item(2), Item(3)}));
}

// A change in two steps: another change made before its write began drops it (stale) and the
// disk keeps that other change; a write that ended is taken in before the next change.
TEST_F(ManagedStoreTest, APreparedChangeIsDroppedWhenStaleAndTakenInOnceWritten) {
    ManagedStore store = Open(4);
    store.Mutate([](JsonValue::Array& items) { items.push_back(Item(1)); });
    int underLock = 0;
    const auto stale = store.Prepare([](JsonValue::Array& items) { items.push_back(Item(2)); }, false, 0,
                                     [&] { ++underLock; });
    EXPECT_EQ(store.Pending(), stale);
    // Moves the store from revision 1 to 2 while the prepared change, still based on 1, waits for
    // its write.
    store.Mutate([](JsonValue::Array& items) { items.push_back(Item(3)); });
    const std::string index = Get(folder_ + "/index.json");
    stale->write.Run();
    EXPECT_FALSE(store.Apply(*stale));
    // The callback runs when a write really goes ahead; a stale change ends before that point.
    EXPECT_EQ(underLock, 0);
    EXPECT_EQ(Get(folder_ + "/index.json"), index);
    EXPECT_EQ(ManagedStore::SnapshotRows(store.Index()), (std::vector<JsonValue>{Item(1), Item(3)}));
    EXPECT_EQ(store.Revision(), 2);

    const auto written = store.Prepare([](JsonValue::Array& items) { items.push_back(Item(2)); }, true, 2,
                                       [&] { ++underLock; });
    // Joined at once, so the checks below read the disk and the counter after the write has ended.
    std::thread([&] { written->write.Run(); }).join();
    EXPECT_EQ(underLock, 1);
    EXPECT_NE(Get(folder_ + "/index.json"), index);
    EXPECT_EQ(store.Revision(), 2);  // not taken in yet
    store.Mutate([](JsonValue::Array& items) { items.erase(items.begin()); });
    // The written {1, 3, 2} is taken in first as revision 3; erasing its first item then gives {3,
    // 2} as revision 4.
    EXPECT_EQ(ManagedStore::SnapshotRows(store.Index()), (std::vector<JsonValue>{Item(3), Item(2)}));
    EXPECT_EQ(store.PreviousItems(), (std::vector<JsonValue>{Item(1), Item(3), Item(2)}));
    EXPECT_EQ(store.Revision(), 4);
    // The change was already taken in, so applying it confirms success without counting it twice.
    EXPECT_TRUE(store.Apply(*written));
    EXPECT_EQ(store.Revision(), 4);
    EXPECT_EQ(store.Pending(), nullptr);

    // A write that failed tells its own applier, not the change that took it in.
    Put(folder_ + "/index.json", "{\"version\":1,\"items\":[]}");
    const auto refused = store.Prepare([](JsonValue::Array& items) { items.clear(); });
    // Run does not raise on the altered index; it keeps the failure for Apply, which raises it to
    // the caller who prepared the change.
    refused->write.Run();
    EXPECT_EQ(MessageOf([&] { store.Apply(*refused); }), kAlreadyOpen);
    EXPECT_EQ(store.Revision(), 4);
}

TEST_F(ManagedStoreTest, TheLockIsHeldAcrossProcesses) {
    ManagedStore store = Open();
    // The store has written nothing yet, so the folder for the helper's lock file has to be made
    // here.
    fs::create_directories(folder_);
    Helper holder({"lock", folder_ + "/.write.lock"});
    ASSERT_EQ(holder.Said(), "ready\n");
    EXPECT_EQ(MessageOf([&] { store.Mutate([](JsonValue::Array& i) { i.push_back(Item(1)); }); }),
              kAlreadyOpen);
    // A stale revision is refused before the lock is tried.
    EXPECT_EQ(MessageOf([&] { store.Mutate([](JsonValue::Array&) {}, true, 5); }),
              "Библиотека изменилась; повторите действие");
    // Once the other process lets go, the same store object carries on; the refused attempts did
    // not touch its revision.
    holder.Stop();
    store.Mutate([](JsonValue::Array& i) { i.push_back(Item(1)); });
    EXPECT_EQ(store.Revision(), 1);
}

}  // namespace
}  // namespace daduz::testing
