/*
 * Checks the list of recent documents, kept in a profile folder as one JSON file for the entries
 * and another for the open dates. Tests write raw file contents and then go either through an
 * instance, which must call LoadHistory first, or through the static ReadClosed and
 * RememberClosed, which need only the folder. A rule checked throughout is that a list which
 * cannot be accepted turns the history unusable, or reads as empty, and stays on disk byte for
 * byte.
 */
#include "home/RecentHistory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "home/FixtureNames.h"
#include "home/HomeFixture.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kUnreadableText =
    "Список недавних документов недоступен.\nПерезапустите программу.";
const std::string kUnwritableText =
    "Не удалось обновить список недавних документов.\nПерезапустите программу.";

using testing::Guid1;
using testing::Guid2;

class RecentHistoryTest : public testing::HomeFolder {
  protected:
    std::string Profile() const { return At("profile"); }
    std::string List() const { return At("profile/recent-documents.json"); }
    std::string Dates() const { return At("profile/recent-open-dates.json"); }
    // Nothing is escaped here, so both arguments must already be valid JSON text. The control
    // character case relies on this and passes its character as a JSON escape.
    static std::string Entry(const std::string& id, const std::string& path) {
        return "{\"Id\":\"" + id + "\",\"Path\":\"" + path + "\"}";
    }
    std::string Entries(int count) const {
        std::string out = "[";
        for (int i = 0; i < count; ++i) {
            char id[40];
            // The prefix has 24 characters and the number is padded to 12, so an id has 36
            // characters and fits with its terminator. For i = 7 it ends in 000000000007. The ids
            // are valid and distinct, which leaves the number of entries as the only fault in the
            // list of 13.
            std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
            out += (i ? "," : "") + Entry(id, At("l" + std::to_string(i) + ".qx"));
        }
        return out + "]";
    }
};

TEST_F(RecentHistoryTest, DamagedListFilesMakeTheListUnusableAndAreNotRewritten) {
    const std::string ok = Entry(Guid1, "/a.qx");
    // An empty dates text means that no dates file is written, and none may appear later. The
    // padded cases are one byte over their limits: the list is filled up to 65,537 bytes, counting
    // its two brackets, and the dates are 2 + 4,194,303 = 4,194,305 bytes against 4 MiB =
    // 4,194,304.
    struct Case {
        const char* name;
        std::string list;
        std::string dates;
    } cases[] = {
        {"json null", "null", ""},
        {"not json", "[{", ""},
        {"extra property", "[{\"Id\":\"" + std::string(Guid1) + "\",\"Path\":\"/a.qx\",\"X\":1}]", ""},
        {"id not a guid", "[" + Entry("1234", "/a.qx") + "]", ""},
        {"guid without hyphens", "[" + Entry("0123456789abcdef0123456789abcdef", "/a.qx") + "]", ""},
        {"relative path", "[" + Entry(Guid1, "a.qx") + "]", ""},
        {"control character", "[" + Entry(Guid1, "/a\\u0007.qx") + "]", ""},
        {"duplicate ids", "[" + ok + "," + Entry(Guid1, "/b.qx") + "]", ""},
        {"duplicate property", "[{\"Id\":\"" + std::string(Guid1) + "\",\"Id\":\"" + Guid2 +
                                   "\",\"Path\":\"/a.qx\"}]", ""},
        {"13 entries", Entries(13), ""},
        {"too deep", "[[[[[[[[[[]]]]]]]]]]", ""},
        {"65,537 bytes", "[" + ok + "]" + std::string(65'537 - ok.size() - 2, ' '), ""},
        {"date too far", "[" + ok + "]", "{\"/a.qx\":253402300800}"},
        {"date not finite", "[" + ok + "]", "{\"/a.qx\":1e400}"},
        {"date not a number", "[" + ok + "]", "{\"/a.qx\":\"1\"}"},
        {"date key relative", "[" + ok + "]", "{\"a.qx\":1}"},
        {"date keys repeated", "[" + ok + "]", "{\"/a.qx\":1,\"/a.qx\":2}"},
        {"dates not an object", "[" + ok + "]", "[]"},
        {"dates over 4 MiB", "[" + ok + "]", "{}" + std::string(4'194'303, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left; an old dates file would otherwise spoil a case that
        // has none.
        std::filesystem::remove_all(Profile());
        Write(List(), c.list);
        if (!c.dates.empty())
            Write(Dates(), c.dates);
        RecentHistory history(Profile());
        history.LoadHistory();
        EXPECT_FALSE(history.Usable());
        EXPECT_EQ(history.Problem(), kUnreadableText);
        // Both changing calls are made on the unusable history to show that neither touches the
        // files.
        history.Remember(At("new.qx"), 1000);
        history.Clear();
        EXPECT_EQ(Read(List()), c.list);
        if (!c.dates.empty())
            EXPECT_EQ(Read(Dates()), c.dates);
        else
            EXPECT_FALSE(std::filesystem::exists(Dates()));
    }
}

TEST_F(RecentHistoryTest, ReadsAListOfExactlyTheLimitAndTheDates) {
    const std::string body = "[" + Entry(Guid1, "/a.qx") + "]";
    // Trailing spaces are legal in JSON, so the text stays valid while its size becomes exactly
    // the limit. The same padding plus one space, further down, is refused.
    Write(List(), body + std::string(RecentHistory::kListLimit - body.size(), ' '));
    Write(Dates(), "{\"/a.qx\":1714900000.5}");
    RecentHistory history(Profile());
    history.LoadHistory();
    ASSERT_TRUE(history.Usable()) << history.Problem();
    ASSERT_EQ(history.Entries().size(), 1u);
    EXPECT_EQ(history.Entries()[0].Path, "/a.qx");
    // The file holds seconds, possibly with a fraction, and OpenDate gives whole milliseconds:
    // 1714900000.5 becomes 1714900000500.
    EXPECT_EQ(history.OpenDate("/a.qx"), 1'714'900'000'500);
    EXPECT_EQ(RecentHistory::ReadClosed(Profile()).size(), 1u);

    Write(List(), body + std::string(RecentHistory::kListLimit - body.size() + 1, ' '));
    EXPECT_TRUE(RecentHistory::ReadClosed(Profile()).empty());
}

TEST_F(RecentHistoryTest, AListFileBehindALinkIsRefused) {
    // The content is a valid list, so the link is the only reason to refuse it.
    Write(At("elsewhere.json"), "[" + Entry(Guid1, "/a.qx") + "]");
    std::filesystem::create_directories(Profile());
    std::filesystem::create_symlink(At("elsewhere.json"), List());
    RecentHistory history(Profile());
    history.LoadHistory();
    EXPECT_FALSE(history.Usable());
    EXPECT_TRUE(RecentHistory::ReadClosed(Profile()).empty());
    RecentHistory::RememberClosed(Profile(), At("b.qx"));
    // RememberClosed must neither replace the link with a file nor write through it to the target.
    EXPECT_TRUE(std::filesystem::is_symlink(List()));
    EXPECT_EQ(Read(At("elsewhere.json")), "[" + Entry(Guid1, "/a.qx") + "]");
}

TEST_F(RecentHistoryTest, AFifoInPlaceOfTheListIsRefusedWithoutWaiting) {
    std::filesystem::create_directories(Profile());
    // Opening a FIFO for reading normally waits for a writer, so a blocking open would hang here
    // instead of failing.
    ASSERT_EQ(::mkfifo(List().c_str(), 0600), 0);
    RecentHistory history(Profile());
    history.LoadHistory();
    EXPECT_FALSE(history.Usable());
    EXPECT_TRUE(RecentHistory::ReadClosed(Profile()).empty());
    RecentHistory::RememberClosed(Profile(), At("b.qx"));
    EXPECT_EQ(std::filesystem::status(List()).type(), std::filesystem::file_type::fifo);
}

TEST_F(RecentHistoryTest, RememberKeepsTwelveMovesAListedPathFirstAndKeepsItsId) {
    RecentHistory history(Profile());
    history.LoadHistory();
    for (int i = 0; i < 13; ++i)
        history.Remember(At("l" + std::to_string(i) + ".qx"), 1000 * i);
    // The newest entry comes first, so l12 down to l1 remain; l0 has dropped out and its date with
    // it.
    ASSERT_EQ(history.Entries().size(), 12u);
    EXPECT_EQ(history.Entries().front().Path, At("l12.qx"));
    EXPECT_EQ(history.Entries().back().Path, At("l1.qx"));
    EXPECT_FALSE(history.OpenDate(At("l0.qx")));

    // Index 5 is l7, counting down from l12. Id and path are copied because Remember moves the
    // entries, and a reference could end up naming another one.
    const std::string id = history.Entries()[5].Id;
    const std::string path = history.Entries()[5].Path;
    history.Remember(path, 99'000);
    EXPECT_EQ(history.Entries().front(), (RecentHistory::Recent{id, path}));
    EXPECT_EQ(history.OpenDate(path), 99'000);

    // A second instance sees only what is on disk, so this shows that Remember saved the order,
    // the ids and the dates.
    RecentHistory again(Profile());
    again.LoadHistory();
    ASSERT_TRUE(again.Usable());
    EXPECT_EQ(again.Entries(), history.Entries());
    EXPECT_EQ(again.OpenDate(path), 99'000);
}

TEST_F(RecentHistoryTest, PathsThatDifferInCaseAreDifferentEntries) {
    RecentHistory history(Profile());
    history.LoadHistory();
    // Neither file exists: Remember records a path without asking for the file.
    history.Remember(At("Label.qx"), 1);
    history.Remember(At("label.qx"), 2);
    ASSERT_EQ(history.Entries().size(), 2u);
    EXPECT_NE(history.Entries()[0].Id, history.Entries()[1].Id);
}

TEST_F(RecentHistoryTest, RemovingTheSelectedEntrySelectsTheNextExistingFile) {
    RecentHistory history(Profile());
    history.LoadHistory();
    // List order after remembering: e d c b a.
    for (const char* name : {"a", "b", "c", "d", "e"})
        history.Remember(At(std::string(name) + ".qx"), 1);
    Write(At("a.qx"), "{}");
    Write(At("e.qx"), "{}");
    // Returns a copy of the id, so the argument of Remove stays intact while its entry is erased.
    const auto id = [&](size_t i) { return history.Entries()[i].Id; };

    // Removing c: d is before it, b after it is missing, a exists further on.
    auto next = history.Remove(id(2), true);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Path, At("a.qx"));
    // Removing a (last): nothing after it, so the nearest earlier existing file: e.
    next = history.Remove(history.Entries().back().Id, true);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Path, At("e.qx"));
    std::filesystem::remove(At("e.qx"));
    // The list is now e d b and index 1 is d. None of the listed files exists any more, so there
    // is nothing to select; a.qx is still on disk but no longer listed.
    EXPECT_FALSE(history.Remove(id(1), true));
    EXPECT_EQ(history.Entries().size(), 2u);
    EXPECT_EQ(RecentHistory::ReadClosed(Profile()), history.Entries());
}

TEST_F(RecentHistoryTest, RememberClosedWritesAValidListAndLeavesAnInvalidOneByteEqual) {
    RecentHistory::RememberClosed(Profile(), At("a.qx"));
    RecentHistory::RememberClosed(Profile(), At("b.qx"));
    // Remembering a again moves it to the front instead of adding a third entry.
    RecentHistory::RememberClosed(Profile(), At("a.qx"));
    auto entries = RecentHistory::ReadClosed(Profile());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Path, At("a.qx"));
    // RememberClosed is given no time, so it creates no dates file.
    EXPECT_FALSE(std::filesystem::exists(Dates()));

    // Too many entries, a bad id, a null and a list past the size limit: each must survive the
    // call unchanged.
    for (const std::string& bad :
         {Entries(13), "[" + Entry("not-a-guid", "/a.qx") + "]", std::string("null"),
          "[" + Entry(Guid1, "/a.qx") + "]" + std::string(65'537, ' ')}) {
        Write(List(), bad);
        RecentHistory::RememberClosed(Profile(), At("c.qx"));
        EXPECT_EQ(Read(List()), bad);
    }
}

TEST_F(RecentHistoryTest, AFailedWriteMakesTheListUnusable) {
    // A regular file with the folder's name makes it impossible to create the list inside it.
    Write(At("profile"), "a file where the folder should be");
    RecentHistory history(Profile());
    history.LoadHistory();
    history.Remember(At("a.qx"), 1);
    EXPECT_FALSE(history.Usable());
    EXPECT_EQ(history.Problem(), kUnwritableText);
}

TEST(RecentHistoryMenu, TitlesAreFileNamesWithoutTheExtension) {
    // The first of each pair is the entry's id. Only the last extension is cut, so archive.tar.qx
    // becomes archive.tar, and spaces and Cyrillic letters stay as they are.
    const auto menu = RecentHistory::MenuRecents(
        {{testing::Guid1, "/x/Молоко 1л.qx"}, {testing::Guid2, "/x/archive.tar.qx"}});
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0], (std::pair<std::string, std::string>{testing::Guid1, "Молоко 1л"}));
    EXPECT_EQ(menu[1].second, "archive.tar");
}

}  // namespace
}  // namespace daduz
