/*
 * Checks how a start treats the tabs left by an earlier run: it reads the exit marker, tells a
 * clean quit from a crash or another running copy, and then places each recovered tab at its file
 * or as a copy. ExitMarker turns the marker text into a pid and into the answer whether another
 * copy runs; the decision table hands both to RecoveryRules ready-made. The cases on real files
 * use the profile fixture, whose helpers also put links, FIFOs and folders where a file is
 * expected.
 */
#include "authoring/RecoveryRules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "authoring/ExitMarker.h"
#include "core/base/Sha256.h"
#include "ui/model/ProfileFixture.h"

namespace daduz {
namespace {

using testing::ProfileTest;
namespace fs = std::filesystem;

TEST(ExitMarkerTest, RunningPidGrammar) {
    // The text must split at spaces into exactly two parts, the lower-case word and one whole
    // number. A sign or tabs around the number are accepted, trailing letters as in 12abc are not.
    // 99999999999 does not fit a 32-bit pid_t and gives no pid instead of a wrapped one.
    const struct {
        const char* text;
        // A negative number is still returned as a pid here; it is OtherCopy that turns it away.
        std::optional<pid_t> pid;
    } cases[] = {
        {"running 4242", 4242},
        {"running +17", 17},
        {"running -3", -3},
        {"running \t9\t", 9},
        {"running x", std::nullopt},
        {"running 12 34", std::nullopt},
        {"running  12", std::nullopt},  // the double space makes three parts
        {"running", std::nullopt},
        {"running ", std::nullopt},
        {"Running 12", std::nullopt},
        {"quit", std::nullopt},
        {"keep", std::nullopt},
        {"", std::nullopt},
        {"running 99999999999", std::nullopt},
        {"running 12abc", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExitMarker::RunningPid(c.text), c.pid);
    }
}

TEST(ExitMarkerTest, OtherCopyOnlyForAnotherLiveCopyOfOurProgram) {
    const pid_t own = 100;
    std::vector<pid_t> asked;
    // Stands in for the process lookup and records each pid it is asked about, so the test also
    // sees which markers never get that far.
    auto ours = [&](pid_t pid) {
        asked.push_back(pid);
        return pid == 200;
    };
    EXPECT_TRUE(ExitMarker::OtherCopy("running 200", own, ours));
    EXPECT_FALSE(ExitMarker::OtherCopy("running 300", own, ours));  // not ours, or gone
    EXPECT_FALSE(ExitMarker::OtherCopy("running 100", own, ours));  // ourselves
    EXPECT_FALSE(ExitMarker::OtherCopy("running x", own, ours));
    EXPECT_FALSE(ExitMarker::OtherCopy("running 200 1", own, ours));
    EXPECT_FALSE(ExitMarker::OtherCopy("running -200", own, ours));
    EXPECT_FALSE(ExitMarker::OtherCopy("", own, ours));
    // Only two of the seven calls reach the lookup: our own pid, a negative one and unparsable
    // text are settled before it.
    EXPECT_EQ(asked, (std::vector<pid_t>{200, 300}));
    // A lookup that throws counts as no other copy, and the exception does not leave OtherCopy.
    EXPECT_FALSE(ExitMarker::OtherCopy("running 200", own,
                                       [](pid_t) -> bool { throw std::runtime_error("lookup"); }));
}

class ExitMarkerFileTest : public ProfileTest {};

TEST_F(ExitMarkerFileTest, WrittenWholeAndReadTrimmed) {
    const std::string path = ExitMarker::PathIn(profile_);
    EXPECT_EQ(path, profile_ + "/sessions/last-exit");
    EXPECT_EQ(ExitMarker::Read(path), "");  // missing, and no folder either
    // The sessions folder does not exist yet, so this first write has to create it. No value means
    // success.
    EXPECT_EQ(ExitMarker::Write(path, ExitMarker::Running(::getpid())), std::nullopt);
    EXPECT_EQ(Get(path), "running " + std::to_string(::getpid()));
    EXPECT_EQ(ExitMarker::Write(path, ExitMarker::kKeep), std::nullopt);
    EXPECT_EQ(ExitMarker::Read(path), "keep");
    Put(path, "  quit\n");
    EXPECT_EQ(ExitMarker::Read(path), "quit");
    // No staging file is left beside it.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(profile_ + "/sessions"))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

TEST_F(ExitMarkerFileTest, UnreadableMarkersReadAsEmpty) {
    const std::string path = ExitMarker::PathIn(profile_);
    fs::create_directories(profile_ + "/sessions");
    // The link leads to a file that says "quit", so following it would return that word instead of
    // an empty text. A plain open of the FIFO would wait for a writer.
    for (Spoil how : {Spoil::Symlink, Spoil::Fifo, Spoil::Folder}) {
        SCOPED_TRACE(static_cast<int>(how));
        fs::remove_all(path);
        Make(path, how, "quit");
        EXPECT_EQ(ExitMarker::Read(path), "");
    }
    fs::remove_all(path);
    // One byte over the limit makes the whole marker count as empty; it is not cut to the allowed
    // length.
    Put(path, std::string(ExitMarker::kLimit + 1, 'q'));
    EXPECT_EQ(ExitMarker::Read(path), "");
}

TEST_F(ExitMarkerFileTest, AFailedWriteGivesTheStatusText) {
    const std::string path = ExitMarker::PathIn(profile_);
    fs::create_directories(path);  // a folder where the marker goes
    const std::optional<std::string> status = ExitMarker::Write(path, "quit");
    ASSERT_TRUE(status);
    // rfind with position 0 tests only the beginning, so the reason that follows the colon may
    // vary by system.
    EXPECT_EQ(status->rfind("Не удалось отметить завершение сеанса: ", 0), 0u);
}

TEST(RecoveryRulesTest, DecisionTable) {
    // Without tabs the marker and the other copy do not matter. With tabs, force restores where
    // the same empty marker would otherwise ask, and "running 12" means a crash or another copy
    // depending on the separate flag.
    const struct {
        bool tabs;
        bool force;
        const char* marker;
        bool other;
        RecoveryStart start;
    } cases[] = {
        {false, false, "running 12", false, RecoveryStart::Enable},
        {false, false, "running 12", true, RecoveryStart::Enable},
        {true, false, "quit", false, RecoveryStart::Preserve},
        {true, false, "keep", false, RecoveryStart::Restore},
        {true, false, "running 12", false, RecoveryStart::Ask},  // crash
        {true, false, "", false, RecoveryStart::Ask},            // no marker at all
        {true, false, "running 12", true, RecoveryStart::OtherCopy},
        {true, true, "", false, RecoveryStart::Restore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.marker) + (c.tabs ? " tabs" : "") + (c.force ? " force" : ""));
        EXPECT_EQ(RecoveryRules::Decide(c.tabs, c.force, c.marker, c.other), c.start);
    }
}

TEST(RecoveryRulesTest, SignatureFollowsOrderCurrentTabAndTyping) {
    // Each pair becomes id:number, the pairs are joined by "|", and the current tab and the typing
    // count follow after slashes. Any difference in these parts gives another signature.
    const std::vector<std::pair<std::string, int64_t>> tabs = {{"a", 3}, {"b", 7}};
    const std::string base = RecoveryRules::Signature(tabs, "a", 0);
    EXPECT_EQ(base, "a:3|b:7/a/0");
    EXPECT_NE(RecoveryRules::Signature({{"b", 7}, {"a", 3}}, "a", 0), base);  // moved
    EXPECT_NE(RecoveryRules::Signature(tabs, "b", 0), base);                  // switched
    EXPECT_NE(RecoveryRules::Signature(tabs, "a", 1), base);                  // typed
    EXPECT_NE(RecoveryRules::Signature({{"a", 4}, {"b", 7}}, "a", 0), base);  // edited
    // With no tabs both slashes stay, so the parts keep their places.
    EXPECT_EQ(RecoveryRules::Signature({}, "", 0), "//0");
}

class RecoveryPlaceTest : public ProfileTest {};

TEST_F(RecoveryPlaceTest, ATabReturnsToItsFileOnlyWhileTheFileIsUnchanged) {
    const std::string file = temp_ + "/label.qx";
    Put(file, "{\"a\":1}");
    // The hash is taken from the same bytes as the file; this match is what lets the tab go back
    // to its path.
    const std::string hash = Sha256::Hex("{\"a\":1}");
    RecoveredTab tab;
    tab.Path = file;
    tab.BoundHash = hash;
    tab.Dirty = false;

    // PlaceOf reads the file anew on each call: the same tab gets another answer below once the
    // file changes.
    RecoveryRules::Place place = RecoveryRules::PlaceOf(tab);
    ASSERT_TRUE(place.Location);
    EXPECT_FALSE(place.Copy);
    EXPECT_FALSE(place.Dirty);

    // The fields are location, copy and dirty. A tab that loses its file becomes dirty although
    // tab.Dirty is false.
    const RecoveryRules::Place copy{std::nullopt, true, true};
    Put(file, "{\"a\":2}");
    EXPECT_EQ(RecoveryRules::PlaceOf(tab), copy);  // changed on disk
    fs::remove(file);
    EXPECT_EQ(RecoveryRules::PlaceOf(tab), copy);  // gone
    Make(file, Spoil::Fifo, "");
    EXPECT_EQ(RecoveryRules::PlaceOf(tab), copy);  // refused without waiting
    fs::remove(file);
    Put(file, "{\"a\":1}");
    // The file is back with its first content, so only the missing hash can turn the tab into a
    // copy.
    tab.BoundHash.reset();
    EXPECT_EQ(RecoveryRules::PlaceOf(tab), copy);  // never bound to a file

    // A tab without a path has lost no file: it is not called a copy and keeps its own dirty
    // state.
    RecoveredTab untitled;
    untitled.Dirty = true;
    EXPECT_EQ(RecoveryRules::PlaceOf(untitled), (RecoveryRules::Place{std::nullopt, true, false}));
}

TEST_F(RecoveryPlaceTest, AFileOverTheLimitReturnsAsACopy) {
    const std::string file = temp_ + "/big.qx";
    {
        std::ofstream out(file, std::ios::binary);
        // Seeking to the limit and writing one byte makes a file of kFileLimit + 1 bytes without
        // writing the rest. The inner block closes the stream, so the byte is on file before
        // PlaceOf looks.
        out.seekp(RecoveryRules::kFileLimit);
        out.put('x');
    }
    RecoveredTab tab;
    tab.Path = file;
    tab.BoundHash = std::string(64, 'a');
    EXPECT_TRUE(RecoveryRules::PlaceOf(tab).Copy);
}

TEST(RecoveryRulesTest, Texts) {
    EXPECT_EQ(RecoveryRules::CopiesMessage({}, {}), std::nullopt);
    const std::string copies = *RecoveryRules::CopiesMessage({"A", "B"}, {});
    EXPECT_EQ(copies.rfind("Вкладки восстановлены как копии.\nИсходные файлы недоступны или "
                           "изменены. Сохраните копии под новым именем.",
                           0),
              0u);
    EXPECT_NE(copies.find("\x1F"), std::string::npos);
    EXPECT_NE(copies.find("B"), std::string::npos);
    const std::string refused = *RecoveryRules::CopiesMessage({}, {"C: Неверный документ"});
    EXPECT_NE(refused.find("не восстановлены"), std::string::npos);
    EXPECT_NE(refused.find("C: Неверный документ"), std::string::npos);

    // The three dots at the end of the reason shrink to one full stop, so that the next sentence
    // can follow it.
    EXPECT_EQ(RecoveryRules::RestoreFailure("Эта этикетка уже открыта..."),
              "Не удалось восстановить вкладки. Эта этикетка уже открыта. В окне восстановления "
              "выберите «Вернуть прошлую копию».");
    EXPECT_EQ(RecoveryRules::SessionQuestion(std::nullopt),
              "Найдены автоматически сохранённые документы. Восстановить их?");
    EXPECT_EQ(RecoveryRules::SessionQuestion("12:30"),
              "Найдены автоматически сохранённые документы в 12:30. Восстановить их?");
}

}  // namespace
}  // namespace daduz
