/*
 * Exercises a document's history on disk: Append stores a snapshot file and an index row, and the
 * rows from before the latest change stay on as a previous generation. The limit given to the
 * constructor bounds the rows of a generation, while a snapshot file stays as long as either
 * generation names it. Read takes a row and returns its document, unless the row is no longer in
 * the history or the file was altered. Many tests also look into the folder itself, not just at
 * what the object reports.
 */
#include "core/storage/DocumentHistory.h"

#include <gtest/gtest.h>

#include "core/base/Guid.h"
#include "core/json/JsonWriter.h"
#include "core/storage/StorageFixture.h"

namespace daduz::testing {
namespace {

// kDoc is both the id inside the documents and the name of the history folder. Append refuses a
// document whose id differs from the one the history was opened with.
const std::string kDoc = "0b4f2a52-64c3-4c1e-9d63-2a1f0c7e5d11";
const std::string kTab = "7d9e8f10-1111-4222-8333-944455556666";

class DocumentHistoryTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        base_ = root_ + "/runtime/profile";
        folder_ = base_ + "/history/" + kDoc;
    }
    // Builds the JSON by plain joining, so a title must not contain anything that needs escaping.
    static JsonValue Doc(const std::string& title, const std::string& id = kDoc) {
        return J("{\"id\":\"" + id + "\",\"title\":\"" + title + "\"}");
    }
    // Each call makes a new object over the same folder, which is how a test sees the history as a
    // later run would load it.
    DocumentHistory Open(int32_t limit = 3) { return DocumentHistory(base_, kDoc, limit); }
    std::vector<std::string> Snapshots() const {
        std::vector<std::string> out;
        for (const auto& name : Names(folder_)) {
            // A hyphenated GUID has 36 characters and ".qx" adds three, so index.json and the like
            // are left out of the count.
            if (name.size() == 39 && name.substr(36) == ".qx")
                out.push_back(name);
        }
        return out;
    }
    static std::vector<std::string> Titles(const std::vector<JsonValue>& items) {
        std::vector<std::string> out;
        for (const auto& item : items)
            out.push_back(item.Find("title")->AsString());
        return out;
    }
    std::string base_;
    std::string folder_;
};

TEST_F(DocumentHistoryTest, SameContentTwiceWritesOneSnapshot) {
    DocumentHistory history = Open();
    history.Append(Doc("a"), kTab, std::nullopt);
    history.Append(Doc("a"), kTab, std::nullopt);
    EXPECT_EQ(Snapshots().size(), 1u);
    history.Append(Doc("b"), kTab, "/home/user/label.qx");
    ASSERT_EQ(Snapshots().size(), 2u);

    const auto items = ManagedStore::SnapshotRows(history.Store().Index());
    ASSERT_EQ(items.size(), 2u);
    const JsonValue& item = items[1];
    std::vector<std::string> keys;
    for (const auto& m : item.Members())
        keys.push_back(*m.first);
    // The order of the keys is compared too, not just which ones are there.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "file", "documentID", "sessionID", "sourcePath",
                                              "createdAt", "sha256", "title"}));
    EXPECT_EQ(item.Find("file")->AsString(), item.Find("id")->AsString() + ".qx");
    EXPECT_EQ(item.Find("sourcePath")->AsString(), "/home/user/label.qx");
    EXPECT_TRUE(items[0].Find("sourcePath")->IsNull());
    EXPECT_TRUE(DocumentHistory::IsTimestamp(item.Find("createdAt")->AsString()));
    // The length is checked separately because a shorter form, such as 2026-01-01T00:00:00Z, is
    // also accepted in a stored row.
    EXPECT_EQ(item.Find("createdAt")->AsString().size(), 33u);
    EXPECT_EQ(history.Read(item), Doc("b"));
    EXPECT_EQ(Get(folder_ + "/" + item.Find("file")->AsString()), JsonWriter::Compact(Doc("b")));
}

TEST_F(DocumentHistoryTest, SnapshotsLiveUntilTheyLeaveBothGenerations) {
    DocumentHistory history = Open(3);
    std::vector<std::string> files;
    for (int i = 1; i <= 5; ++i) {
        history.Append(Doc("v" + std::to_string(i)), kTab, std::nullopt);
        const auto rows = ManagedStore::Rows(history.Store().Index());
        files.push_back(rows.back()->Find("file")->AsString());
    }
    // With a limit of 3, five versions leave v3 to v5 in the index and v2 to v4 in the generation
    // before it. Only v1 is in neither, so only its file is gone.
    EXPECT_EQ(Titles(ManagedStore::SnapshotRows(history.Store().Index())),
              (std::vector<std::string>{"v3", "v4", "v5"}));
    EXPECT_EQ(Titles(history.Store().PreviousItems()),
              (std::vector<std::string>{"v2", "v3", "v4"}));
    EXPECT_FALSE(fs::exists(folder_ + "/" + files[0]));
    for (int i = 1; i < 5; ++i)
        EXPECT_TRUE(fs::exists(folder_ + "/" + files[i])) << i;
    // The generations become v4 to v6 and v3 to v5: v2 drops out, and the files of v3 to v6
    // remain, four in all.
    history.Append(Doc("v6"), kTab, std::nullopt);
    EXPECT_FALSE(fs::exists(folder_ + "/" + files[1]));
    EXPECT_EQ(Snapshots().size(), 4u);
}

TEST_F(DocumentHistoryTest, ASnapshotThatCannotBeDeletedWarnsAndTheVersionIsStillSaved) {
    DocumentHistory history = Open(1);
    history.Append(Doc("v1"), kTab, std::nullopt);
    const std::string first =
        ManagedStore::SnapshotRows(history.Store().Index())[0].Find("file")->AsString();
    // With a limit of 1 the index now holds v2 and the previous generation v1. The file of v1
    // therefore still exists and can be swapped for a link before the third save retires it.
    history.Append(Doc("v2"), kTab, std::nullopt);
    // A link in the retired snapshot's place is neither followed nor removed.
    Put(temp_ + "/outside.qx", "precious");
    fs::remove(folder_ + "/" + first);
    fs::create_symlink(temp_ + "/outside.qx", folder_ + "/" + first);
    history.Append(Doc("v3"), kTab, std::nullopt);
    EXPECT_EQ(history.MaintenanceWarning(),
              "Версия сохранена. Не удалось удалить устаревшие копии из истории. Если сообщение "
              "повторится, обратитесь в поддержку.");
    EXPECT_EQ(Titles(ManagedStore::SnapshotRows(history.Store().Index())),
              (std::vector<std::string>{"v3"}));
    EXPECT_TRUE(fs::is_symlink(folder_ + "/" + first));
    EXPECT_EQ(Get(temp_ + "/outside.qx"), "precious");
}

TEST_F(DocumentHistoryTest, AnEditedSnapshotIsKeptAndRefusedOnRead) {
    DocumentHistory history = Open(1);
    history.Append(Doc("v1"), kTab, std::nullopt);
    const JsonValue first = ManagedStore::SnapshotRows(history.Store().Index())[0];
    const std::string path = folder_ + "/" + first.Find("file")->AsString();
    // The new content is still valid JSON with the right document id, so parsing alone would not
    // notice the change.
    Put(path, JsonWriter::Compact(Doc("edited")));
    EXPECT_EQ(MessageOf([&] { history.Read(first); }),
              "Снимок истории повреждён; исходные данные сохранены");
    history.Append(Doc("v2"), kTab, std::nullopt);
    history.Append(Doc("v3"), kTab, std::nullopt);  // v1 has left both generations
    EXPECT_TRUE(fs::exists(path));
    // The row itself has left the history by now, so the refusal speaks of a stale row and no
    // longer of a damaged file.
    EXPECT_EQ(MessageOf([&] { history.Read(first); }), "История изменилась. Повторите действие");
}

TEST_F(DocumentHistoryTest, AMissingSnapshotBlocksTheHistory) {
    {
        DocumentHistory history = Open();
        history.Append(Doc("v1"), kTab, std::nullopt);
        for (const auto& name : Snapshots())
            fs::remove(folder_ + "/" + name);
    }
    // Loading finds a row without its file and keeps the error for LoadError instead of throwing.
    // Append then refuses with that same message.
    DocumentHistory history = Open();
    EXPECT_EQ(history.Store().LoadError(), "Снимок истории отсутствует или превышает предел");
    EXPECT_EQ(MessageOf([&] { history.Append(Doc("v2"), kTab, std::nullopt); }),
              "Снимок истории отсутствует или превышает предел");
}

TEST_F(DocumentHistoryTest, RefusesWrongOriginsAndArguments) {
    DocumentHistory history = Open();
    const std::string other = Guid::New().Hyphenated();
    EXPECT_EQ(MessageOf([&] { history.Append(Doc("x", other), kTab, std::nullopt); }),
              "Неверное происхождение снимка");
    EXPECT_EQ(MessageOf([&] { history.Append(Doc("x"), "tab", std::nullopt); }),
              "Неверное происхождение снимка");
    // Both refusals come before anything is written: not even the folder has been made.
    EXPECT_FALSE(fs::exists(folder_));
    // A limit may run from 1 to 128, so 0 and 129 lie just outside the range.
    for (const auto& [id, limit] :
         std::vector<std::pair<std::string, int>>{{"not-an-id", 3}, {kDoc, 0}, {kDoc, 129}}) {
        EXPECT_EQ(MessageOf([&] { DocumentHistory(base_, id, limit); }),
                  "Неверная история документа");
    }
    EXPECT_NO_THROW(DocumentHistory(base_, kDoc, 128));
}

TEST_F(DocumentHistoryTest, ItemCheckTable) {
    DocumentHistory history = Open();
    history.Append(Doc("v1"), kTab, std::nullopt);
    const JsonValue good = ManagedStore::SnapshotRows(history.Store().Index())[0];
    // Each case changes or adds one member of a row that is known to load, so the message can only
    // come from that member. Upper-case hex in sha256, a month 13, a time without an offset and an
    // unknown key are refused; an empty message marks the case that must load.
    struct Case {
        std::string key;
        JsonValue value;
        std::string message;
    } cases[] = {
        {"documentID", JsonValue::String(Guid::New().Hyphenated()), "Неверная запись истории"},
        {"sessionID", JsonValue::String("x"), "Неверная запись истории"},
        {"sha256", JsonValue::String(std::string(64, 'A')), "Неверная запись истории"},
        {"createdAt", JsonValue::String("2026-13-01T00:00:00+00:00"), "Неверная запись истории"},
        {"createdAt", JsonValue::String("2026-01-01T00:00:00"), "Неверная запись истории"},
        {"sourcePath", JsonValue::Integer(1), "Неверная запись истории"},
        {"extra", JsonValue::Null(), "Неверная запись истории"},
        {"title", JsonValue::Integer(1), "Значение должно быть текстом · title"},
        {"createdAt", JsonValue::String("2026-01-01T00:00:00Z"), ""},
    };
    for (const auto& c : cases) {
        JsonValue item = good;
        item.Set(c.key, c.value);
        JsonValue index = ManagedStore::EmptyIndex();
        index.Find("items")->Push(item);
        Put(folder_ + "/index.json", JsonWriter::Compact(index));
        // Removed so that the index written by hand is the only generation there is to load.
        fs::remove(folder_ + "/previous.json");
        EXPECT_EQ(Open().Store().LoadError().value_or(""), c.message) << c.key;
    }
}

}  // namespace
}  // namespace daduz::testing
