/*
 * These tests drive crash recovery for open tabs end to end, through real files in a temporary
 * profile. One group edits a plain list of tabs, lets the recovery object write it out, and reads
 * the record back from disk to compare. The other plays two runs in a row: the first leaves
 * records and an exit marker, the second starts over the same profile, and a scripted window
 * answers its questions. The marker and the set of process ids counted as live decide which path
 * the second start takes. Hooks and window calls are collected in vectors, so a test checks what
 * was asked, shown or placed afterwards.
 */
#include "app/documents/SessionRecovery.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/documents/SessionOffer.h"
#include "authoring/ExitMarker.h"
#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/base/Guid.h"
#include "core/json/JsonWriter.h"
#include "editor/Codec.h"
#include "app/documents/LabelFixture.h"
#include "ui/model/ProfileFixture.h"
#include "ui/qt/base/QtExecutor.h"

namespace daduz {
namespace {


namespace fs = std::filesystem;

// Runs the Qt event loop until the condition holds or the time is up. A timeout is not reported
// here, so the checks after the call have to notice it. The condition is tested before the first
// round, so one that already holds processes no events.
void Pump(const std::function<bool()>& until, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!until() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Gives each call its own document with a fresh id, so tabs built from the one fixture label do
// not look like the same label opened twice.
JsonValue Label(const std::string& title) {
    JsonValue doc = testing::Label();
    doc.Set("id", JsonValue::String(Guid::New().Hyphenated()));
    doc.Set("title", JsonValue::String(title));
    return doc;
}

// The open tabs as a list the test edits.
class Tabs final : public IRecoverableTabs {
  public:
    std::vector<Tab> List;
    std::optional<std::string> Current;
    std::vector<Tab> RecoverableTabs() const override { return List; }
    std::optional<std::string> CurrentTabId() const override { return Current; }
    // The tab id is a separate GUID from the id inside the document. The new tab becomes current,
    // so after adding A and then B the current one is B.
    void Add(const std::string& title, bool dirty) {
        Tab tab;
        tab.Id = Guid::New().Hyphenated();
        tab.Tree = std::make_shared<const JsonValue>(Label(title));
        tab.Dirty = dirty;
        List.push_back(tab);
        Current = tab.Id;
    }
    // Swaps in a changed copy instead of touching the shared tree. Whoever still holds the old
    // pointer, such as a write in progress, keeps the document as it was before the edit.
    void Edit(size_t i, const std::string& title) {
        JsonValue tree = *List[i].Tree;
        tree.Set("title", JsonValue::String(title));
        List[i].Tree = std::make_shared<const JsonValue>(std::move(tree));
        ++List[i].Version;
        List[i].Dirty = true;
    }
};

class SessionRecoveryTest : public testing::ProfileTest {
  protected:
    static void SetUpTestSuite() {
        // QCoreApplication keeps references to argc and argv, so they are static and outlive this
        // function. The instance check matters because the derived suite runs this set-up again in
        // the same process.
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
    // The hooks capture the fixture, so the result must not outlive the test. Tests go on editing
    // the tabs after this call and expect the writer to see it, so declare the tabs before the
    // recovery object and they are destroyed after it.
    std::unique_ptr<SessionRecovery> Make(Tabs& tabs) {
        SessionRecovery::Hooks hooks;
        hooks.Status = [this](const std::string& text) { statuses.push_back(text); };
        // The exception is rethrown to get at its text. One that does not derive from
        // std::exception would pass through this handler.
        hooks.Error = [this](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                errors.push_back(e.what());
            }
        };
        hooks.CommitPending = [this] { return committed; };
        // The message is taken by value, so the coroutine frame owns it. The answer comes from
        // quitAnyway, which is false unless a test changes it.
        hooks.ConfirmQuit = [this](std::string message) -> Task<bool> {
            asked.push_back(message);
            co_return quitAnyway;
        };
        // A process id counts as ours just when the test has put it in the set, so no outcome
        // depends on what really runs on the machine.
        hooks.IsOurProgram = [this](pid_t pid) { return live.count(pid) != 0; };
        return std::make_unique<SessionRecovery>(profile_, tabs, hooks, QtExecutor::Interface(),
                                                 Executor::Pool());
    }
    // Reads the record from disk, so the checks are about what reached the file and not what the
    // recovery object holds in memory.
    std::optional<RecoveryRecord> Record() {
        return RecoveryFiles::Load(profile_ + "/sessions", "current.json", true);
    }
    std::vector<std::string> statuses, errors, asked;
    std::set<pid_t> live;
    bool committed = true;
    bool quitAnyway = false;
};

TEST_F(SessionRecoveryTest, ABurstOfChangesIsOneWriteAndAChangeDuringItOneMore) {
    Tabs tabs;
    tabs.Add("A", true);
    tabs.Add("B", false);
    auto recovery = Make(tabs);
    // Five edits, A0 to A4, are each scheduled, yet one write is expected, and it cannot come
    // before the event loop runs.
    for (int i = 0; i < 5; ++i) {
        tabs.Edit(0, "A" + std::to_string(i));
        recovery->Schedule();
    }
    EXPECT_EQ(recovery->Writes(), 0);  // waits for the timer
    Pump([&] { return recovery->Writes() == 1; });
    tabs.Edit(1, "B1");
    recovery->Schedule();
    recovery->WriteInBackground();  // while one may be in flight: remembered, not doubled
    // Waiting for the count alone would not show that the writer is idle. With both conditions
    // met, the exact count after Stop is not taken in the middle of a write.
    Pump([&] { return recovery->Writes() == 2 && !recovery->Writing(); });
    recovery->Stop();
    EXPECT_EQ(recovery->Writes(), 2);
    const std::optional<RecoveryRecord> record = Record();
    ASSERT_TRUE(record);
    ASSERT_EQ(record->Tabs.size(), 2u);
    // By now the first tab is A4 and the second B1, so the record must hold the newest state of
    // both.
    EXPECT_EQ(record->Tabs[0].Document, *tabs.List[0].Tree);
    EXPECT_EQ(record->Tabs[1].Document, *tabs.List[1].Tree);
    EXPECT_TRUE(record->Tabs[0].Dirty);
    EXPECT_EQ(record->Active, tabs.Current);
    // Nothing changed: nothing more is written.
    recovery->Schedule();
    recovery->WriteNow();
    EXPECT_EQ(recovery->Writes(), 2);
    EXPECT_TRUE(errors.empty());
}

TEST_F(SessionRecoveryTest, TheFaultHookWritesAtOnceAndSaysWhetherTheCopyIsWhole) {
    Tabs tabs;
    tabs.Add("A", true);
    auto recovery = Make(tabs);
    tabs.Edit(0, "A1");
    recovery->Schedule();
    recovery->WriteInBackground();  // in flight while the fault comes
    tabs.Edit(0, "A2");
    EXPECT_TRUE(recovery->SaveWorkAfterFault());
    // The file must hold A2. A result of true therefore covers the latest edit, not the A1 that
    // the background write started with.
    EXPECT_EQ(Record()->Tabs.at(0).Document, *tabs.List[0].Tree);
    committed = false;  // inline typing could not be committed
    EXPECT_FALSE(recovery->SaveWorkAfterFault());
    // The commit succeeds again, so the next refusal can come only from recovery being switched
    // off.
    committed = true;
    recovery->SetEnabled(false);
    EXPECT_FALSE(recovery->SaveWorkAfterFault());
}

TEST_F(SessionRecoveryTest, ACleanExitLeavesAnEmptyGenerationAndAFailureAsks) {
    Tabs tabs;
    tabs.Add("A", true);
    auto recovery = Make(tabs);
    recovery->WriteNow();
    WorkQueue queue;
    EXPECT_TRUE(RunToEnd(queue, recovery->FinishOnQuit()));
    // After a clean quit the record still loads, but with no tabs in it. An empty record is thus
    // different from a missing one.
    EXPECT_TRUE(Record()->Tabs.empty());

    // Another copy wrote the index meanwhile: nothing of ours to keep, no question.
    Tabs theirs;
    theirs.Add("T", true);
    auto other = Make(theirs);
    // The second writer starts from the hash of the index the first one left. Its own write then
    // puts that hash out of date for the first writer, which is the situation the next quit has to
    // recognise.
    other->SetLastIndexHash(recovery->LastIndexHash());
    other->WriteNow();
    EXPECT_TRUE(RunToEnd(queue, recovery->FinishOnQuit()));
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(errors.empty());

    // The folder cannot be written: shown, then the user decides.
    auto failing = Make(tabs);
    fs::remove_all(profile_ + "/sessions");
    // A plain file where the folder belongs makes writing fail even for root, which permission
    // bits would not.
    Put(profile_ + "/sessions", "not a folder");
    EXPECT_FALSE(RunToEnd(queue, failing->FinishOnQuit()));
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(errors.size(), 1u);
    // The folder is still blocked, so the changed answer is what turns the result from false to
    // true.
    quitAnyway = true;
    EXPECT_TRUE(RunToEnd(queue, failing->FinishOnQuit()));
}

// The window's side of the offer, scripted.
class Host final : public IOfferHost {
  public:
    std::vector<std::string> Answers;  // to Choose and Confirm in turn
    std::vector<std::string> Asked;
    std::vector<std::string> Statuses;
    std::vector<std::string> Errors;
    std::vector<std::string> Messages;
    // Filled by Place. If both this and PlacedActive are still empty, no tabs were handed over.
    std::vector<RestoredTab> Placed;
    std::optional<std::string> PlacedActive;
    std::set<std::string> Open;

    // Just the question's id is recorded; the wording and the choices are not checked.
    Task<std::string> Choose(std::string id, std::string, std::string, Choices) override {
        Asked.push_back(id);
        co_return Next();
    }
    Task<bool> Confirm(std::string id, std::string, std::string, std::string, bool) override {
        Asked.push_back(id);
        // Any answer but "yes" means no, and that includes the empty one given when the script has
        // run out.
        co_return Next() == "yes";
    }
    Task<void> Message(std::string, std::string text, std::string) override {
        Messages.push_back(text);
        co_return;
    }
    void Status(const std::string& text) override { Statuses.push_back(text); }
    void Error(std::exception_ptr failure) override {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            Errors.push_back(e.what());
        }
    }
    bool IsOpen(const std::string& id) const override { return Open.count(id) != 0; }
    Task<std::vector<LeftOutTab>> Place(std::vector<RestoredTab> tabs,
                                        std::optional<std::string> active) override {
        Placed = std::move(tabs);
        PlacedActive = active;
        // An empty list reports that the window took every tab it was given.
        co_return std::vector<LeftOutTab>{};
    }
    std::optional<std::string> LastAutosave() const override { return std::nullopt; }

  private:
    // Hands out the scripted answers in order: with "discard", "yes" the choice gets "discard" and
    // the confirmation "yes". An unplanned question gets an empty string, so the test goes on and
    // the question shows up in Asked.
    std::string Next() {
        if (Answers.empty())
            return "";
        std::string next = Answers.front();
        Answers.erase(Answers.begin());
        return next;
    }
};

// A test first calls LastRun, or writes its own records and marker, and then calls Offer, which
// starts a new recovery object over the same profile with a separate tab list.
class SessionOfferTest : public SessionRecoveryTest {
  protected:
    // The run before: two tabs written, the marker as it ended.
    void LastRun(const std::string& marker) {
        last.Add("Первая", true);
        last.Add("Вторая", true);
        // Add left the second tab current. Choosing the first shows that the recorded active tab
        // is restored, not simply the last one.
        last.Current = last.List[0].Id;
        auto before = Make(last);
        before->WriteNow();
        // The marker goes down last, so the next start reads exactly this text whatever the write
        // before it did.
        ASSERT_EQ(ExitMarker::Write(ExitMarker::PathIn(profile_), marker), std::nullopt);
    }
    // The recovery object is handed back through the reference, so the test can look at its state
    // once the offer is over.
    void Offer(Host& host, std::unique_ptr<SessionRecovery>& recovery) {
        recovery = Make(now);
        WorkQueue queue;
        RunToEnd(queue, SessionOffer::Run(*recovery, host, false));
    }
    // Maps each path to its content, so comparing two results catches added, removed and changed
    // files alike. The exit marker is left out, as a start may rewrite it without touching the
    // records.
    std::map<std::string, std::string> Files() {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(profile_ + "/sessions")) {
            if (e.is_regular_file() && e.path().filename() != "last-exit")
                files[e.path().string()] = Get(e.path().string());
        }
        return files;
    }
    Tabs last, now;
};

// Gives the id of a process that has surely ended: the child exits at once, and waitpid reaps it
// so that not even a zombie is left.
pid_t DeadPid() {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and buffered output the child inherited from the test process.
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST_F(SessionOfferTest, NothingRecordedStartsWritingAtOnce) {
    Host host;
    std::unique_ptr<SessionRecovery> recovery;
    Offer(host, recovery);
    EXPECT_TRUE(recovery->Enabled());
    EXPECT_FALSE(recovery->Paused());
    EXPECT_TRUE(host.Asked.empty());
    // Once the offer is done, the marker names this process as the running one.
    EXPECT_EQ(ExitMarker::Read(ExitMarker::PathIn(profile_)), ExitMarker::Running(::getpid()));
}

TEST_F(SessionOfferTest, KeptTabsComeBackWithoutAQuestion) {
    LastRun("keep");
    Host host;
    std::unique_ptr<SessionRecovery> recovery;
    Offer(host, recovery);
    EXPECT_TRUE(host.Asked.empty());
    ASSERT_EQ(host.Placed.size(), 2u);
    EXPECT_EQ(host.Placed[0].Id, last.List[0].Id);
    EXPECT_EQ(host.Placed[1].Tree, *last.List[1].Tree);
    EXPECT_TRUE(host.Placed[1].Dirty);
    EXPECT_EQ(host.PlacedActive, last.List[0].Id);
    EXPECT_TRUE(recovery->Enabled());
    EXPECT_TRUE(host.Messages.empty());
}

TEST_F(SessionOfferTest, AfterACrashTheUserChooses) {
    const struct {
        std::vector<std::string> answers;
        std::vector<std::string> asked;
        size_t placed;
        bool enabled;
        const char* status;
    } cases[] = {
        {{"restore"}, {"recovery-session"}, 2, true, nullptr},
        {{"discard", "yes"}, {"recovery-session", "recovery-discard"}, 0, true, "Начат новый сеанс"},
        {{"discard", "no"},
         {"recovery-session", "recovery-discard"},
         0,
         false,
         "Восстановление вкладок недоступно. Перезапустите программу"},
        {{"cancel"},
         {"recovery-session"},
         0,
         false,
         "Восстановление вкладок недоступно. Перезапустите программу"},
    };
    // This id is not in the live set, so a marker that says "running" reads as a crash.
    const pid_t dead = DeadPid();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answers.front() + (c.answers.size() > 1 ? c.answers[1] : ""));
        fs::remove_all(profile_ + "/sessions");
        // LastRun appends to the list, so without this reset the second case would record four
        // tabs instead of two.
        last = Tabs();
        LastRun(ExitMarker::Running(dead));
        Host host;
        host.Answers = c.answers;
        std::unique_ptr<SessionRecovery> recovery;
        Offer(host, recovery);
        EXPECT_EQ(host.Asked, c.asked);
        EXPECT_EQ(host.Placed.size(), c.placed);
        EXPECT_EQ(recovery->Enabled(), c.enabled);
        // A null status means the case does not check the status line.
        if (c.status)
            EXPECT_EQ(host.Statuses, std::vector<std::string>{c.status});
        EXPECT_TRUE(host.Errors.empty());
    }
}

TEST_F(SessionOfferTest, AQuitRunKeepsTheRecordsAsideAndStartsAfresh) {
    LastRun("quit");
    Host host;
    std::unique_ptr<SessionRecovery> recovery;
    Offer(host, recovery);
    EXPECT_TRUE(host.Asked.empty());
    EXPECT_TRUE(host.Placed.empty());
    EXPECT_EQ(host.Statuses, std::vector<std::string>{"Начат новый сеанс"});
    EXPECT_TRUE(recovery->Enabled());
    EXPECT_TRUE(Record()->Tabs.empty());
}

TEST_F(SessionOfferTest, AnotherLiveCopyIsLeftAlone) {
    const pid_t them = ::getpid() + 100000;  // any id the probe calls ours
    // With the id in the live set, the same kind of marker that meant a crash above now means a
    // second copy at work.
    live.insert(them);
    LastRun(ExitMarker::Running(them));
    const auto before = Files();
    Host host;
    std::unique_ptr<SessionRecovery> recovery;
    Offer(host, recovery);
    EXPECT_TRUE(host.Asked.empty());
    EXPECT_EQ(host.Statuses,
              std::vector<std::string>{
                  "Daduz Dorvane уже открыта. Продолжите работу в открытом окне программы."});
    EXPECT_TRUE(recovery->AnotherCopy());
    EXPECT_EQ(ExitMarker::Read(ExitMarker::PathIn(profile_)), ExitMarker::Running(them));
    // A dirty tab gives the writer something to save, so the zero below shows that writing is held
    // back and not that nothing had changed.
    now.Add("Новая", true);
    recovery->Schedule();
    recovery->WriteNow();
    EXPECT_EQ(recovery->Writes(), 0);
    EXPECT_EQ(Files(), before);
}

TEST_F(SessionOfferTest, ATabAlreadyOpenFailsTheRestoreAndOffersTheWayOut) {
    LastRun("keep");
    const auto before = Files();
    Host host;
    // One recorded tab of the two is open already. That fails the whole restore, so the other is
    // not placed either.
    host.Open.insert(last.List[1].Id);
    host.Answers = {"cancel"};
    std::unique_ptr<SessionRecovery> recovery;
    Offer(host, recovery);
    EXPECT_EQ(host.Asked, std::vector<std::string>{"recovery-error"});
    EXPECT_TRUE(host.Placed.empty());
    ASSERT_EQ(host.Errors.size(), 1u);
    EXPECT_EQ(host.Errors[0],
              "Не удалось восстановить вкладки. Эта этикетка уже открыта. В окне восстановления "
              "выберите «Вернуть прошлую копию».");
    EXPECT_FALSE(recovery->Enabled());
    EXPECT_EQ(Files(), before);
}

TEST_F(SessionOfferTest, DamagedRecordsAreRefusedAndLeftAsTheyWere) {
    const struct {
        const char* name;
        std::function<void(const std::string& current)> spoil;
    } cases[] = {
        {"damaged", [](const std::string& p) { ProfileTest::Put(p, "{\"version\": 1, [}"); }},
        {"truncated",
         [](const std::string& p) {
             const std::string bytes = ProfileTest::Get(p);
             ProfileTest::Put(p, bytes.substr(0, bytes.size() / 2));
         }},
        {"tab twice",
         [](const std::string& p) {
             std::string bytes = ProfileTest::Get(p);
             // Copies the first tab entry and inserts it after itself, turning A, B into A, A, B.
             // The entry is taken to end at the first closing brace, which holds while it has no
             // nested object. The result still parses, so the refusal has to come from the
             // repeated tab.
             const size_t start = bytes.find("{\"sessionID\"");
             const size_t end = bytes.find('}', start) + 1;
             const std::string entry = bytes.substr(start, end - start);
             bytes.insert(end, "," + entry);
             ProfileTest::Put(p, bytes);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(profile_ + "/sessions");
        last = Tabs();
        LastRun("keep");
        c.spoil(profile_ + "/sessions/current.json");
        // Taken after the damage, so the final comparison shows that the spoiled bytes themselves
        // are kept.
        const auto before = Files();
        Host host;
        std::unique_ptr<SessionRecovery> recovery;
        Offer(host, recovery);
        EXPECT_TRUE(host.Placed.empty());
        ASSERT_EQ(host.Errors.size(), 1u);
        // rfind with position 0 is a test for a prefix; the rest of the message differs from case
        // to case.
        EXPECT_EQ(host.Errors[0].rfind("Прежние записи сохранены; восстановление не завершено: ", 0),
                  0u)
            << host.Errors[0];
        EXPECT_FALSE(recovery->Enabled());
        EXPECT_EQ(Files(), before);
    }
}

TEST_F(SessionOfferTest, ATabWhoseFileChangedComesBackAsACopy) {
    const std::string file = temp_ + "/label.qx";
    Put(file, "{}");
    last.Add("Из файла", false);
    last.List[0].Path = file;
    last.List[0].BoundHash = std::string(64, 'a');  // not what the file holds now
    auto before = Make(last);
    before->WriteNow();
    ASSERT_EQ(ExitMarker::Write(ExitMarker::PathIn(profile_), "keep"), std::nullopt);
    Host host;
    std::unique_ptr<SessionRecovery> recovery;
    Offer(host, recovery);
    ASSERT_EQ(host.Placed.size(), 1u);
    // The tab was recorded clean and with a path. It returns dirty and without a location, so it
    // is no longer tied to the file that changed.
    EXPECT_EQ(host.Placed[0].Location, std::nullopt);
    EXPECT_TRUE(host.Placed[0].Dirty);
    ASSERT_EQ(host.Messages.size(), 1u);
    EXPECT_NE(host.Messages[0].find("Из файла"), std::string::npos);
}

TEST_F(SessionOfferTest, ADamagedTabStaysOutAndTheOthersComeBack) {
    const struct {
        const char* name;
        std::function<void(JsonValue& tree)> spoilTree;  // before the write
        std::function<void(const std::string& copy)> spoilCopy;  // after it, on disk
        std::string named;
    } cases[] = {
        // The label rules refuse it: its copy still parses, so its title names it.
        {"refused by the label rules",
         [](JsonValue& tree) {
             JsonValue element = JsonValue::MakeObject();
             element.Set("type", JsonValue::String("no-such-kind"));
             JsonValue elements = JsonValue::MakeArray();
             elements.Push(std::move(element));
             tree.Set("elements", std::move(elements));
         },
         nullptr, "Испорченная: "},
        // Cut short on disk: nothing of it can be read, so it is named as untitled.
        {"cut short", nullptr,
         [](const std::string& copy) {
             const std::string bytes = ProfileTest::Get(copy);
             ProfileTest::Put(copy, bytes.substr(0, bytes.size() / 3));
         },
         "Без названия: Снимок восстановления изменён"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(profile_ + "/sessions");
        last = Tabs();
        last.Add("Целая", true);
        last.Add("Испорченная", true);
        last.Add("Третья", false);
        // The tab to be spoiled is made current on purpose, to cover an active id whose tab does
        // not come back.
        last.Current = last.List[1].Id;
        if (c.spoilTree) {
            // The stored tree is const and shared, so a copy is spoiled and put in its place
            // before the write.
            JsonValue spoiled = *last.List[1].Tree;
            c.spoilTree(spoiled);
            last.List[1].Tree = std::make_shared<const JsonValue>(std::move(spoiled));
        }
        Make(last)->WriteNow();
        ASSERT_EQ(ExitMarker::Write(ExitMarker::PathIn(profile_), "keep"), std::nullopt);
        // The tab id in the file name picks out the one copy to cut; the copies of the other two
        // tabs stay whole.
        for (const auto& f : Files()) {
            if (c.spoilCopy && f.first.find(last.List[1].Id + ".qx") != std::string::npos)
                c.spoilCopy(f.first);
        }
        const auto before = Files();
        Host host;
        std::unique_ptr<SessionRecovery> recovery;
        Offer(host, recovery);
        ASSERT_EQ(host.Placed.size(), 2u) << (host.Errors.empty() ? "" : host.Errors[0]);
        EXPECT_EQ(host.Placed[0].Id, last.List[0].Id);
        EXPECT_EQ(host.Placed[1].Id, last.List[2].Id);
        EXPECT_EQ(host.PlacedActive, last.List[1].Id);  // gone, so the host makes the first current
        EXPECT_TRUE(recovery->Enabled());
        EXPECT_TRUE(host.Errors.empty());
        ASSERT_EQ(host.Messages.size(), 1u);
        EXPECT_NE(host.Messages[0].find("Некоторые вкладки не восстановлены"), std::string::npos);
        EXPECT_NE(host.Messages[0].find(c.named), std::string::npos) << host.Messages[0];
        // The message must name the lost tab and neither of the two that came back.
        EXPECT_EQ(host.Messages[0].find("Целая"), std::string::npos);
        EXPECT_EQ(host.Messages[0].find("Третья"), std::string::npos);
        // Recovery is enabled again, yet the offer itself has left the old records on disk byte
        // for byte as they were.
        EXPECT_EQ(Files(), before);
    }
}

}  // namespace
}  // namespace daduz
