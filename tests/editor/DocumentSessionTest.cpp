/*
 * Follows a document through the editor: edits and undo, the check that can refuse an edit, strict
 * reading of stored text, and recovery after the process dies. The two kill tests start the worker
 * program on the sessions folder, wait for its first line, end it with SIGKILL and load what
 * RecoveryFiles finds there; the recovered tree then goes into a new DocumentSession. The other
 * tests stay in this process and use a DocumentSession directly or inside a HeadlessWorkspace,
 * whose snapshots RecoveryStore writes to the same folder.
 */
#include "editor/DocumentSession.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/storage/RecoveryFiles.h"
#include "editor/Codec.h"
#include "editor/EditorTestSupport.h"
#include "editor/HeadlessWorkspace.h"
#include "editor/RecoveryStore.h"
#include "editor/WorkspaceSource.h"

// POSIX leaves it to the program to declare this; posix_spawn below passes it on to the worker.
extern char** environ;

namespace daduz {
namespace {

using namespace daduz::test;

// The editor worker in a process of its own; it inherits the test's HOME.
class Worker {
  public:
    // Starts the worker with its standard input and output on two pipes and blocks until its first
    // line is in, so Said() is complete on return. Should the worker exit before the newline, the
    // read ends and Said() holds what had arrived.
    Worker(const std::string& mode, const std::string& folder) {
        int toChild[2];
        int fromChild[2];
        // Close-on-exec keeps the test's own pipe ends out of the worker, which would otherwise
        // hold the write end of its own input and never see it close. The duplicates made on 0 and
        // 1 below do not carry the flag, so they survive the exec.
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
            std::abort();
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        // argv takes pointers to writable characters, hence named copies that live until the spawn
        // returns.
        std::string program = DADUZ_EDITOR_WORKER;
        std::string m = mode;
        std::string f = folder;
        char* argv[] = {program.data(), m.data(), f.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) {
            std::abort();
        }
        // The worker's two pipe ends are closed here as well. With fromChild[1] still open in this
        // process, reading out_ would not reach end of file after the worker's death, and
        // LastWrite would hang.
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
        std::string line;
        char c;
        // One byte at a time, so that nothing past the newline is consumed: the later "wrote"
        // lines stay in the pipe for LastWrite.
        while (::read(out_, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        said_ = line;
    }
    ~Worker() {
        Kill();
        ::close(out_);
    }
    const std::string& Said() const { return said_; }
    // Ends the worker and reaps it. A second call does nothing because pid_ is 0 by then, so the
    // destructor may follow an explicit Kill. out_ stays open, since what the worker wrote before
    // dying can still be read from the pipe.
    void Kill() {
        if (pid_ <= 0) {
            return;
        }
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(in_);
        pid_ = 0;
        // If the worker had already exited by itself, the status shows no signal and this stays
        // false, which fails the test instead of passing off a normal exit as a kill.
        killed_ = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    bool Killed() const { return killed_; }
    // The last "wrote <k>" the worker said before it died (1 for the write before "ready").
    int LastWrite() {
        std::string rest;
        char buffer[4096];
        ssize_t n;
        // Reads to end of file, so call it after Kill; with the worker still running it would
        // block.
        while ((n = ::read(out_, buffer, sizeof buffer)) > 0) {
            rest.append(buffer, static_cast<size_t>(n));
        }
        const size_t at = rest.rfind("wrote ");
        // The 6 is the length of "wrote ", and stoi stops at the first character after the number.
        return at == std::string::npos ? 1 : std::stoi(rest.substr(at + 6));
    }

  private:
    pid_t pid_ = 0;
    int in_ = -1;
    int out_ = -1;
    bool killed_ = false;
    std::string said_;
};

class DocumentSessionTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        sessions_ = root_ + "/runtime/profile/sessions";
        fs::create_directories(sessions_);
    }
    std::string sessions_;
};

TEST_F(DocumentSessionTest, AKilledEditorIsRecoveredWithItsEdit) {
    Worker worker("edit", sessions_);
    ASSERT_EQ(worker.Said().rfind("ready ", 0), 0u) << worker.Said();
    // After "ready " comes the workspace's id, which the recovered record must name both as its
    // active workspace and as its one tab.
    const std::string workspace = worker.Said().substr(6);
    worker.Kill();
    ASSERT_TRUE(worker.Killed());

    const auto record = RecoveryFiles::LoadCaptured(RecoveryFiles::Capture(sessions_));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Active, workspace);
    ASSERT_EQ(record->Tabs.size(), 1u);
    const RecoveredTab& tab = record->Tabs[0];
    EXPECT_EQ(tab.Id, workspace);
    EXPECT_TRUE(tab.Dirty);
    // The label was not saved to a file, so there is neither a path nor a file hash to bind it to.
    EXPECT_FALSE(tab.Path);
    EXPECT_FALSE(tab.BoundHash);
    EXPECT_EQ(tab.Document.Find("title")->AsString(), "После правки");
    // The rectangle was added centred (19, 10) and nudged by 1.5 mm.
    EXPECT_DOUBLE_EQ(Num(Elements(tab.Document)[0], "xMM"), 20.5);

    DocumentSession session(Shaper());
    session.Recover(tab.Document, std::nullopt, tab.Dirty, tab.BoundHash);
    EXPECT_EQ(*session.Current(), tab.Document);
    EXPECT_TRUE(session.Dirty());
    EXPECT_NE(session.CurrentScene(), nullptr);
}

TEST_F(DocumentSessionTest, AKillDuringTheWritesLeavesARecoverableGeneration) {
    // The delays let the kill fall at different moments of the write loop. The rounds share one
    // folder, so a later worker starts on what the earlier round left.
    for (int delay : {20, 90, 160, 250}) {
        SCOPED_TRACE(delay);
        Worker worker("loop", sessions_);
        ASSERT_EQ(worker.Said().rfind("ready ", 0), 0u) << worker.Said();
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        worker.Kill();
        ASSERT_TRUE(worker.Killed());
        // Either generation of the index is whole; it holds the last edit whose write had
        // returned, or the one being written.
        const int reported = worker.LastWrite();
        const auto record = RecoveryFiles::LoadCaptured(RecoveryFiles::Capture(sessions_));
        ASSERT_TRUE(record);
        ASSERT_EQ(record->Tabs.size(), 1u);
        const std::string title = record->Tabs[0].Document.Find("title")->AsString();
        ASSERT_EQ(title.rfind("Правка ", 0), 0u) << title;
        // The prefix is measured in bytes, as substr needs: six Cyrillic letters of two bytes and
        // a space make 13, not 7.
        const int recovered = std::stoi(title.substr(std::string("Правка ").size()));
        EXPECT_GE(recovered, reported);
        // The worker can die after storing an edit and before saying so. If its last words were
        // "wrote 7", the title may carry 7 or 8; a 6 would mean that a finished write was lost.
        EXPECT_LE(recovered, reported + 1);
        DocumentSession session(Shaper());
        session.Recover(record->Tabs[0].Document, std::nullopt, true, std::nullopt);
        // The next writer finds the folder usable.
        RecoveryFiles::StartFreshPreserving(sessions_, std::nullopt);
    }
}

TEST_F(DocumentSessionTest, RecoveryEntriesDescribeTheDocument) {
    HeadlessWorkspace never(Shaper());
    never.Session().New(Label(58, 40, {Box(1, 1, 5, 5)}), true);
    const RecoveryWorkspace a = RecoveryStore::Snapshot(never);
    EXPECT_TRUE(a.Document.Present());
    EXPECT_FALSE(a.Document.Path());
    EXPECT_FALSE(a.Document.BoundHash());
    EXPECT_TRUE(a.Document.Dirty());

    HeadlessWorkspace saved(Shaper());
    const std::string path = Put("label.qx", Label(58, 40, {Box(1, 1, 5, 5)}));
    saved.Session().Load(Paths::Selection::Make(path, true));
    const RecoveryWorkspace b = RecoveryStore::Snapshot(saved);
    EXPECT_EQ(b.Document.Path(), path);
    EXPECT_EQ(b.Document.BoundHash(), saved.Session().FileHash());
    EXPECT_FALSE(b.Document.Dirty());
    // The tree is taken when the writer asks for it.
    saved.Session().Edit([](JsonValue& t) { t.Set("title", JsonValue::String("Позже")); },
                         std::nullopt);
    EXPECT_EQ(b.Document.Current().Find("title")->AsString(), "Позже");

    HeadlessWorkspace closed(Shaper());
    EXPECT_FALSE(RecoveryStore::Snapshot(closed).Document.Present());

    const std::string hash = RecoveryStore::Write(sessions_, {&never, &saved, &closed}, saved.Id(),
                                                  std::nullopt, false, {});
    const auto record = RecoveryFiles::LoadCaptured(RecoveryFiles::Capture(sessions_));
    ASSERT_TRUE(record);
    // Three workspaces went in, but the closed one has no document and gets no tab.
    EXPECT_EQ(record->Tabs.size(), 2u);
    // Write returns the hash of the index it has stored; the next Write is handed it where the
    // first had nullopt.
    EXPECT_EQ(RecoveryFiles::IndexHash(record), hash);
    // Quitting with recovery finished writes an empty list.
    RecoveryStore::Write(sessions_, {}, std::nullopt, hash, true, {});
    // An empty list still loads as a record, just one without tabs.
    EXPECT_TRUE(RecoveryFiles::LoadCaptured(RecoveryFiles::Capture(sessions_))->Tabs.empty());
}

TEST_F(DocumentSessionTest, WorkspaceSourcesNoticeAReload) {
    HeadlessWorkspace ws(Shaper());
    const std::string path = Put("label.qx", Label(58, 40));
    ws.Session().Load(Paths::Selection::Make(path, false));
    const WorkspaceSource first = WorkspaceSource::Of(ws);
    EXPECT_EQ(first.Id, ws.Id());
    EXPECT_EQ(first.FilePath, path);
    EXPECT_EQ(first.Title, "Без названия");
    EXPECT_EQ(WorkspaceSource::Of(ws), first);
    // The same unchanged file is loaded again. The document's id comes out equal, yet the source
    // must differ, so that a holder of the first one can tell that its document was replaced;
    // comparing path or id would not show it.
    ws.Session().Load(Paths::Selection::Make(path, false));
    const WorkspaceSource second = WorkspaceSource::Of(ws);
    EXPECT_EQ(second.DocumentID, first.DocumentID);
    EXPECT_NE(second, first);
}

TEST_F(DocumentSessionTest, BarcodesAreCheckedWithTheirFieldsFilled) {
    JsonValue counter = J(R"({"id":"b4c59e7f-826e-5d69-8b61-89acd60bed8e","name":"N",
                             "kind":"counter","start":8,"step":1,"digits":1})");
    JsonValue ean = Element("ean13", 2, 2, 40, 20);
    ean.Set("barcodeValue", JsonValue::String("4600000000008"));
    JsonValue label = Label(58, 40, {ean});
    label.Set("variables", JsonValue::MakeArray({counter}));
    DocumentSession session(Shaper());
    session.New(label, false);
    const auto value = [](const std::string& v) {
        return [v](JsonValue& t) { Elements(t)[0].Set("barcodeValue", JsonValue::String(v)); };
    };
    // Valid only with the counter filled in: 460000000000 and 8.
    session.Edit(value("460000000000{N}"), std::nullopt);
    // The check works on the filled value, 4600000000008, while the session keeps the token.
    EXPECT_EQ(Elements(*session.View())[0].Find("barcodeValue")->AsString(), "460000000000{N}");
    const std::string digest = session.StateDigest();
    // The unknown name is not filled in, so the value is not a row of digits and is refused like
    // the plain letters below.
    EXPECT_EQ(ErrorOf([&] {
                  session.Edit(value("46000000000{Нет}"), std::nullopt);
              }).rfind("BARCODE_", 0),
              0u);
    EXPECT_EQ(ErrorOf([&] { session.Edit(value("ABC"), std::nullopt); }).rfind("BARCODE_", 0), 0u);
    EXPECT_EQ(session.StateDigest(), digest);
}

TEST_F(DocumentSessionTest, UndoOfAPictureLabelSharesItsPictures) {
    // Sixteen distinct pictures of about 200 KB; 128 separate copies would need about 1 GB.
    std::vector<JsonValue> elements;
    for (int i = 0; i < 16; ++i) {
        // The grid is four by four: the last column ends at 42 + 12 = 54 mm of 58, the last row at
        // 30 + 9 = 39 mm of 40, so the pictures stay on the label.
        elements.push_back(Picture(NoisePng(256, 256, 100 + i), (i % 4) * 14, (i / 4) * 10, 12, 9));
    }
    elements.push_back(Box(1, 1, 2, 2));
    DocumentSession session(Shaper());
    session.New(Label(58, 40, elements), false);
    int64_t pictureBytes = 0;
    for (const JsonString& p : DocumentSession::Pictures(*session.View())) {
        // Cost and kMaxBytes do not depend on the snapshot's type, so any instance of the template
        // will do to reach them.
        pictureBytes += BoundedHistory<int>::Cost(*p);
    }
    // Gives the test its force: 128 separate copies would exceed the cap, so a history that keeps
    // all 128 snapshots must be sharing.
    ASSERT_GT(pictureBytes * 128, BoundedHistory<int>::kMaxBytes);
    for (int i = 0; i < 130; ++i) {
        session.Edit(
            [i](JsonValue& t) {
                // Moves the box behind the sixteen pictures, from 1.01 to 2.30 mm, and leaves the
                // pictures alone.
                Elements(t)[16].Set("xMM", JsonValue::Number(1 + (i + 1) * 0.01));
            },
            std::nullopt);
    }
    const auto& undo = session.UndoHistory();
    EXPECT_EQ(undo.Count(), 128u);
    EXPECT_EQ(undo.Shortenings(), 0);
    EXPECT_EQ(undo.PayloadCount(), 16u);
    EXPECT_LE(undo.Total(), BoundedHistory<int>::kMaxBytes);
    // The pictures are charged once, not once per snapshot.
    int64_t own = 0;
    // HistoryBytes is a tree's size without its pictures, so these sums plus the pictures once
    // must equal the total exactly.
    undo.ForEach([&](const auto& tree) { own += DocumentSession::HistoryBytes(*tree); });
    EXPECT_EQ(undo.Total(), pictureBytes + own);
    // Undo all the way back through the shared snapshots.
    for (int i = 0; i < 128; ++i) {
        session.Undo();
    }
    // Of the 130 trees stored before the edits, the two oldest, with x = 1 and 1.01, were dropped.
    // The oldest left is the one after the second edit: 1 + 2 × 0.01.
    EXPECT_NEAR(Num(Elements(*session.View())[16], "xMM"), 1.02, 1e-9);
}

// An edit is checked beside the tree before it: what it changed, copied or moved is
// refused as the whole check refuses it, and a refused edit changes nothing.
TEST_F(DocumentSessionTest, AnEditOfOneObjectIsCheckedAsTheWholeLabelIs) {
    DocumentSession session(Shaper());
    session.New(Label(58, 40, {Box(1, 1, 5, 5), Box(10, 1, 5, 5), Box(20, 1, 5, 5)}), false);
    const struct {
        const char* what;
        std::function<void(JsonValue&)> edit;
        std::string expected;
    } cases[] = {
        {"a copy of an object beside it", [](JsonValue& t) { Elements(t).Push(JsonValue(Elements(t)[0])); },
         "INVALID_DOCUMENT: duplicate id"},
        {"another object's id", [](JsonValue& t) { Elements(t)[2].Set("id", *Elements(t)[0].Find("id")); },
         "INVALID_DOCUMENT: duplicate id"},
        {"an empty object", [](JsonValue& t) { Elements(t)[1].Set("heightMM", JsonValue::Integer(0)); },
         "INVALID_DOCUMENT: empty geometry"},
        {"the order turned, one emptied",
         [](JsonValue& t) {
             // After the swap index 0 is the former third box. It has both moved and become empty,
             // so a check that took a moved object for an unchanged one would miss it.
             std::swap(Elements(t)[0], Elements(t)[2]);
             Elements(t)[0].Set("widthMM", JsonValue::Integer(0));
         },
         "INVALID_DOCUMENT: empty geometry"},
        {"the order turned", [](JsonValue& t) { std::swap(Elements(t)[0], Elements(t)[2]); }, ""},
    };
    // The cases share one session. The refused ones leave its tree alone, so each starts from the
    // same three boxes; the accepted one has to stay last.
    for (const auto& c : cases) {
        const int64_t version = session.Version();
        const EditableDocumentBase::Tree before = session.Held();
        EXPECT_EQ(ErrorOf([&] { session.Edit(c.edit, std::nullopt); }), c.expected) << c.what;
        if (!c.expected.empty()) {
            EXPECT_EQ(session.Version(), version) << c.what;
            EXPECT_EQ(session.Held(), before) << c.what;
        }
    }
    // One step is enough, because the refused edits left nothing to undo. The first box is back at
    // x = 1, where the swap had put the one at 20.
    session.Undo();
    EXPECT_NEAR(Num(Elements(*session.View())[0], "xMM"), 1, 1e-9);
}

TEST_F(DocumentSessionTest, CodecReadsStrictlyAndValidates) {
    const JsonValue label = Label(58, 40, {Box(1, 1, 5, 5)});
    const std::string text = JsonWriter::Compact(label);
    EXPECT_EQ(Codec::Read(text), label);
    EXPECT_EQ(ErrorOf([&] { Codec::Read("[]"); }).empty(), false);
    std::string duplicate = text;
    // Right after the opening brace goes another title, so the key occurs twice; the reader must
    // refuse this and not let one of the two win.
    duplicate.insert(1, "\"title\":\"a\",");
    EXPECT_NE(ErrorOf([&] { Codec::Read(duplicate); }), "");
    JsonValue bad = label;
    Elements(bad)[0].Set("heightMM", JsonValue::Integer(0));
    // Well-formed JSON is not enough: Read checks the document too and fails with the same message
    // as a refused edit.
    EXPECT_EQ(ErrorOf([&] { Codec::Read(JsonWriter::Compact(bad)); }),
              "INVALID_DOCUMENT: empty geometry");
    // Asking for a string member that is not there throws and names the key.
    EXPECT_EQ(ErrorOf([&] { Codec::S(label, "nothing"); }), "MISSING_STRING: nothing");
}

}  // namespace
}  // namespace daduz
