/*
 * Checks how label versions are saved, listed and restored, using a scripted host and real files
 * under the test's profile folder. Save stores the host's document as a version; Restore offers
 * the versions through the host's Pick, takes the scripted answer and hands the chosen one to
 * ReplaceDocument. The tests then read what the host recorded: the list shown, the undo steps and
 * the current document. The host keeps its script between calls, so a PickIndex set or cleared for
 * one Restore also holds for the next.
 */
#include "app/documents/VersionHistory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/base/Guid.h"
#include "core/json/JsonWriter.h"
#include "core/storage/DocumentCodec.h"
#include "editor/Codec.h"
#include "app/documents/LabelFixture.h"
#include "ui/model/ProfileFixture.h"

namespace daduz {
namespace {


namespace fs = std::filesystem;


// One open tab whose document the host edits like the engine would.
class Host final : public IHistoryHost {
  public:
    std::string Profile;
    std::string Workspace = Guid::New().Hyphenated();
    JsonValue Document = testing::Label();
    // Documents as they were before each replacement, the latest at the back.
    std::vector<JsonValue> Undo;
    std::vector<std::string> Statuses;
    // Overwritten by each Pick, so it shows the last list offered.
    std::vector<ChoiceOption> Listed;
    std::function<void()> WhileListed;  // what the user does while the list is open
    // The row Pick answers with, counted from 0. Empty stands for closing the list without a
    // choice, which lets a test read the list without restoring anything.
    std::optional<size_t> PickIndex = 0;
    bool Confirm = true;
    int Edits = 0;

    std::string ProfileFolder() const override { return Profile; }
    std::optional<std::string> WorkspaceId() const override { return Workspace; }
    std::optional<JsonValue> CurrentTree() const override { return Document; }
    std::optional<std::string> DocumentPath() const override { return std::nullopt; }
    // The edit count is part of the text, so an edit that leaves the content equal still gives a
    // different context: the same label with Edits 0 and 1 ends in "0" and "1".
    std::string SaveContext() const override {
        return JsonWriter::Compact(Document) + std::to_string(Edits);
    }
    JsonValue SaveDraft() override { return Document; }
    Task<std::optional<std::string>> Pick(std::vector<ChoiceOption> options,
                                          ChoiceEmpty) override {
        // Recorded before WhileListed runs, so the simulated edit falls between showing the list
        // and answering it.
        Listed = options;
        if (WhileListed)
            WhileListed();
        if (!PickIndex || *PickIndex >= options.size())
            co_return std::nullopt;
        co_return options[*PickIndex].Value;
    }
    Task<bool> ConfirmRestore() override { co_return Confirm; }
    void ReplaceDocument(const JsonValue& value) override {
        if (JsonValue::DeepEquals(value, Document))
            return;  // an edit that changes nothing is no undo step
        Undo.push_back(Document);
        Document = value;
        ++Edits;
    }
    // Accepts any document, so no failure in these tests comes from drawing.
    void ProveDrawable(const JsonValue&) override {}
    void Status(const std::string& text) override { Statuses.push_back(text); }

    // Changes the document without an undo step, so Undo holds nothing but what ReplaceDocument
    // pushed.
    void Retitle(const std::string& title) {
        Document.Set("title", JsonValue::String(title));
        ++Edits;
    }
};

class VersionHistoryTest : public testing::ProfileTest {
  protected:
    void SetUp() override {
        ProfileTest::SetUp();
        host.Profile = profile_;
    }
    // Runs the restore to its end before returning. Its exceptions reach the caller, which the
    // refusal tests rely on.
    void Restore() {
        WorkQueue queue;
        RunToEnd(queue, VersionHistory::Restore(host));
    }
    // Built from the document's present id on each call, so it follows a change of id.
    std::string Folder() const {
        return profile_ + "/history/" + host.Document.Find("id")->AsString();
    }
    Host host;
};

TEST_F(VersionHistoryTest, SavingTheSameContentTwiceKeepsOneVersion) {
    VersionHistory::Save(host, std::nullopt);
    VersionHistory::Save(host, std::nullopt);
    host.PickIndex.reset();
    Restore();
    EXPECT_EQ(host.Listed.size(), 1u);
    host.Retitle("Вторая");
    VersionHistory::Save(host, std::nullopt);
    // PickIndex is still empty, so this call just lists the versions again.
    Restore();
    ASSERT_EQ(host.Listed.size(), 2u);
    EXPECT_NE(host.Listed[0].Caption.find("Вторая"), std::string::npos);  // newest first
}

TEST_F(VersionHistoryTest, RestoreIsOneUndoAwayAndKeepsThePresentInTheHistory) {
    host.Retitle("Первая");
    VersionHistory::Save(host, std::nullopt);
    host.Retitle("Теперешняя");
    const JsonValue before = host.Document;
    Restore();  // picks the newest listed: "Первая"
    EXPECT_EQ(host.Document.Find("title")->AsString(), "Первая");
    ASSERT_FALSE(host.Undo.empty());
    EXPECT_TRUE(JsonValue::DeepEquals(host.Undo.back(), before));
    // Without a choice the second Restore leaves the document alone and shows what the first one
    // left in the history.
    host.PickIndex.reset();
    Restore();
    ASSERT_EQ(host.Listed.size(), 2u);  // the state before the restore was kept too
    EXPECT_NE(host.Listed[0].Caption.find("Теперешняя"), std::string::npos);
}

TEST_F(VersionHistoryTest, EditingWhileTheListIsOpenFails) {
    VersionHistory::Save(host, std::nullopt);
    host.Retitle("B");
    // Raises Edits and changes the title while the list is open, so the label is no longer the one
    // the restore started from.
    host.WhileListed = [this] { host.Retitle("C"); };
    try {
        Restore();
        ADD_FAILURE() << "restored";
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Этикетка изменилась. Повторите действие");
    }
    EXPECT_EQ(host.Document.Find("title")->AsString(), "C");
    EXPECT_TRUE(host.Undo.empty());
}

TEST_F(VersionHistoryTest, IdsThatAreNoIdentifiersGetNoHistoryAndNoPath) {
    for (const std::string id :
         {std::string("../x"), std::string("a/b"), std::string(""), std::string(200, 'a')}) {
        SCOPED_TRACE(id);
        host.Document.Set("id", JsonValue::String(id));
        EXPECT_THROW(VersionHistory::Save(host, std::nullopt), InvalidDataError);
        EXPECT_THROW(Restore(), InvalidDataError);
    }
    EXPECT_FALSE(fs::exists(profile_ + "/history"));
    // Joined unchecked, "../x" would lead from the history folder to this path, one level above
    // it.
    EXPECT_FALSE(fs::exists(profile_ + "/x"));
}

TEST_F(VersionHistoryTest, LooseFilesAreListedAndCheckedLikeOpenedFiles) {
    VersionHistory::Save(host, std::nullopt);
    JsonValue old = host.Document;
    old.Set("title", JsonValue::String("Из старой версии"));
    Put(Folder() + "/old-copy.qx", DocumentCodec::Write(old));
    // Lies in this document's folder but carries another id inside, so its place and its content
    // disagree.
    JsonValue stranger = old;
    stranger.Set("id", JsonValue::String(Guid::New().Hyphenated()));
    Put(Folder() + "/stranger.qx", DocumentCodec::Write(stranger));
    host.PickIndex.reset();
    Restore();
    ASSERT_EQ(host.Listed.size(), 3u);
    // Loose files are captioned with their file name without the extension. The stranger is listed
    // too; its id is refused once it is picked.
    EXPECT_EQ(host.Listed[1].Caption, "stranger");
    EXPECT_EQ(host.Listed[2].Caption, "old-copy");

    host.PickIndex = 1;
    try {
        Restore();
        ADD_FAILURE() << "restored";
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Снимок относится к другому документу");
    }
    host.PickIndex = 2;
    Restore();
    EXPECT_EQ(host.Document.Find("title")->AsString(), "Из старой версии");
}

TEST_F(VersionHistoryTest, ADamagedSnapshotIsRefusedAndNothingChanges) {
    host.Retitle("A");
    VersionHistory::Save(host, std::nullopt);
    host.Retitle("B");
    for (const auto& entry : fs::directory_iterator(Folder())) {
        const std::string name = entry.path().filename().string();
        // Narrows the damage to files whose whole name has 39 characters, ".qx" included. The
        // replacement is well-formed JSON, but its id is a number instead of a string.
        if (name.size() == 39 && name.ends_with(".qx"))
            Put(entry.path().string(), "{\"id\": 1}");
    }
    // PickIndex is still 0, so the first listed version is chosen. The kind of exception is left
    // open; what matters is that the title and the undo list stay as they were.
    EXPECT_ANY_THROW(Restore());
    EXPECT_EQ(host.Document.Find("title")->AsString(), "B");
    EXPECT_TRUE(host.Undo.empty());
}

}  // namespace
}  // namespace daduz
