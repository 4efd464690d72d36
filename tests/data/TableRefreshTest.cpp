/*
 * Exercises storing a table that is connected to a local file or a Google link, and reading it
 * again from that source. Tests work on state_ from the base fixture with files under temp_, and
 * either Run one refresh or Start several on queue_ and pump it until a counter shows they ended.
 * Google downloads are answered by a local TLS server, which needs a route from Answer before the
 * refresh. Results are checked by reading the table back from the library, and failures by the
 * problem text kept for the data set.
 */
#include "data/TableRefresh.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "app/net/MakerServer.h"
#include "data/DataTestState.h"
#include "data/GoogleSheets.h"
#include "data/WatchedFiles.h"
#include "data/TableReader.h"

namespace daduz::testing {
namespace {

constexpr const char* kLink = "https://docs.google.com/spreadsheets/d/1AbCdEfGhIj_kLmNoP-qRsTuV/edit#gid=0";
// Holds the same document id as kLink. The two must change together: Answer serves this path, and
// a download of kLink is expected to ask for it.
constexpr const char* kExport = "/spreadsheets/d/1AbCdEfGhIj_kLmNoP-qRsTuV/export";

// Makes a table straight from text, so a test can connect one whose source file holds something
// else, or does not exist at all.
TableData Csv(const std::string& text) {
    return TableReader::CSV(text, std::nullopt, "auto", true, {}, nullptr, 1);
}

class TableRefreshTest : public DataStateTest {
  protected:
    // The base SetUp must come first, since state_ is used right after it. The window then gets
    // the test server's CA, so that its certificate can be verified.
    void SetUp() override {
        DataStateTest::SetUp();
        state_->network.caFile = server_.CaPem();
        // With port 8443 the entry ends in ":8443" after the loopback address. The two fields
        // before the address stay empty, so no host or port is singled out and a request for the
        // Google host ends up at the test server.
        state_->network.connectTo = {"::127.0.0.1:" + std::to_string(server_.Port())};
    }
    // Takes the members of a route object without braces, such as "text":"..." or "status":403,
    // and adds the path itself. The log is cleared last, so a later Log().size() counts only the
    // requests made since this call.
    void Answer(const std::string& route) {
        server_.Routes(R"({"routes":[{"path":")" + std::string(kExport) + "\"," + route + "}]}");
        server_.ClearLog();
    }
    // Connects a one-row table with kLink as its source. Answers with another number of rows then
    // show by Stored(id).Rows().size() that a download was stored.
    std::string Google() {
        return TableRefresh::StoreConnectedTable(*state_, Csv("a;b\n1;2\n"), kLink,
                                                 "Google Таблица", {0, 1}, false, false);
    }
    // The id must be in the library: the result of Find is dereferenced unchecked.
    TableData Stored(const std::string& id) {
        return state_->Library().Read(*state_->Library().Find(id));
    }

    // Built together with the fixture, before SetUp runs, which is why its port and CA can be read
    // there.
    test::MakerServer server_{test::MakerServer::Kind::Tls, {}, {}, {"docs.google.com", "*.googleusercontent.com"}};
};

TEST_F(TableRefreshTest, StoringAConnectedTable) {
    std::vector<std::string> mains;
    state_->hooks.setMainSource = [&](const std::string& id) { mains.push_back(id); };
    // Columns 0 and 2 of three are chosen, so the one left out, index 1 "Цена", has to turn up as
    // hidden. The first trailing flag turns on watching, the second makes the table the main
    // source, seen through the setMainSource hook. The path is never created, hence the
    // missing-file texts below.
    const std::string id = TableRefresh::StoreConnectedTable(
        *state_, Csv("Артикул;Цена;Цвет\nA;1;red\n"), "/home/u/t.csv", "t", {0, 2}, true, true);
    EXPECT_EQ(mains, std::vector<std::string>{id});
    EXPECT_EQ(state_->Hidden().Hidden(id), std::vector<std::string>{"Цена"});
    EXPECT_TRUE(state_->Live().WatchFlag(id));
    EXPECT_EQ(state_->Live().LiveTime(id), now_);
    EXPECT_EQ(messages_, std::vector<std::string>{"Таблица «t» подключена"});
    EXPECT_EQ(cacheClears_, 1);
    EXPECT_EQ(TableRefresh::TableFilePath(*state_, id), "/home/u/t.csv");
    EXPECT_EQ(TableRefresh::TableFileMissing(*state_, id), "Файл не найден: t.csv");
    EXPECT_EQ(TableRefresh::TableFileProblem(*state_, id), "Файл не найден: t.csv");
    // A problem recorded for the data set takes precedence over the missing-file text that the
    // same call gave just before.
    state_->Problem(id, "Папка недоступна.");
    EXPECT_EQ(TableRefresh::TableFileProblem(*state_, id), "Папка недоступна.");

    const std::string google = Google();
    // The two kinds of source exclude each other: a Google table has no file path, and a file
    // table has no Google link. An unknown id gives no link either, rather than an error.
    EXPECT_FALSE(TableRefresh::TableFilePath(*state_, google));
    EXPECT_EQ(GoogleSheets::GoogleLink(*state_, google), kLink);
    EXPECT_FALSE(GoogleSheets::GoogleLink(*state_, id));
    EXPECT_FALSE(GoogleSheets::GoogleLink(*state_, "no-such-id"));
}

TEST_F(TableRefreshTest, FormulaNotes) {
    // No count of formulas without values is passed here, and none of error cells, so there is
    // nothing to note. The cases below pass 3, then 1 together with 2 error cells; the differing
    // counts would show a swap of the two sentences' numbers.
    const TableData plain = TableData::Make({"a"}, {{"1"}}, {2});
    EXPECT_FALSE(TableRefresh::FormulaNote(plain));
    EXPECT_EQ(TableRefresh::FormulaNote(TableData::Make({"a"}, {{"1"}}, {2}, 3)),
              "Формулы без значений: 3, ячейки пусты. Откройте книгу в Excel и сохраните её.");
    EXPECT_EQ(TableRefresh::FormulaNote(TableData::Make({"a"}, {{"1"}}, {2}, 1).WithErrorCells(2)),
              "Формулы без значений: 1, ячейки пусты. Откройте книгу в Excel и сохраните её. "
              "Ячеек с ошибками формул (например, #Н/Д): 2, ячейки пусты.");
}

TEST_F(TableRefreshTest, ReReadingAFile) {
    const std::string path = temp_ + "/prices.csv";
    Put(path, "a;b\n1;2\n");
    const std::string id =
        TableRefresh::StoreConnectedTable(*state_, Csv(Get(path)), path, "prices", {0, 1}, true, false);
    Put(path, "a;b\n1;2\n3;4\n");
    // Moves the clock on from the time of connecting, so that LiveTime equal to now_ proves the
    // re-read set it.
    Advance(std::chrono::seconds(60));
    Run(TableRefresh::RefreshTableFile(*state_, id));
    EXPECT_EQ(Stored(id).Rows().size(), 2u);
    EXPECT_EQ(state_->Live().LiveTime(id), now_);
    EXPECT_TRUE(state_->Live().WatchFlag(id));

    const std::string digest = state_->Library().Find(id)->Find("sha256")->AsString();
    // Two bare line ends hold no table, so this read fails. The digest taken before must survive
    // it, which shows that the stored record was not replaced.
    Put(path, "\n\n");
    Run(TableRefresh::RefreshTableFile(*state_, id));
    const std::optional<std::string> problem = state_->ProblemOf(id);
    ASSERT_TRUE(problem);
    // rfind with position 0 tests for a prefix. Only the start and the end of the message are
    // pinned; the reader's own reason between them may vary.
    EXPECT_EQ(problem->rfind("Не удалось прочитать «prices.csv»: ", 0), 0u) << *problem;
    EXPECT_NE(problem->find(". Таблица осталась прежней."), std::string::npos) << *problem;
    EXPECT_EQ(state_->Library().Find(id)->Find("sha256")->AsString(), digest);

    // With the file gone, the recorded problem of the failed read is dropped, and the text comes
    // from TableFileProblem, which notices the missing file itself.
    fs::remove(path);
    Run(TableRefresh::RefreshTableFile(*state_, id));
    EXPECT_FALSE(state_->ProblemOf(id));
    EXPECT_EQ(TableRefresh::TableFileProblem(*state_, id), "Файл не найден: prices.csv");
}

// A CSV file is the whole truth of its table: its re-read never reads the stored copy, so a
// copy that no longer reads (damaged, gone) is replaced by the file's rows instead of failing.
TEST_F(TableRefreshTest, ACsvReReadReplacesAStoredCopyThatNoLongerReads) {
    const std::string path = temp_ + "/prices.csv";
    Put(path, "a;b\n1;2\n");
    const std::string id =
        TableRefresh::StoreConnectedTable(*state_, Csv(Get(path)), path, "prices", {0, 1}, true, false);
    // The damaged pass comes first, and its re-read leaves a good copy for the second pass to
    // delete.
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "stored copy gone" : "stored copy damaged");
        // Looked up anew in each pass, because a re-read stores the table under another file name.
        const std::string stored =
            state_->Library().Folder() + "/" + state_->Library().Find(id)->Find("file")->AsString();
        if (gone)
            fs::remove(stored);
        else
            Put(stored, "{\"columns\":");
        // The row count grows from 1 to 2 and then to 3, so a result left from an earlier pass
        // cannot satisfy the check.
        Put(path, gone ? "a;b\n5;6\n7;8\n9;0\n" : "a;b\n1;2\n3;4\n");
        Run(TableRefresh::RefreshTableFile(*state_, id));
        EXPECT_FALSE(state_->ProblemOf(id)) << state_->ProblemOf(id).value_or("");
        EXPECT_EQ(Stored(id).Rows().size(), gone ? 3u : 2u);
    }
}

// Two re-reads of one data set at once: only the one started last is stored, whichever lands
// first; the other's file goes and it reports nothing.
TEST_F(TableRefreshTest, AReReadOvertakenByALaterOneIsDropped) {
    const std::string path = temp_ + "/prices.csv";
    const std::string other = temp_ + "/other.csv";
    Put(path, "a;b\n1;2\n");
    const std::string id =
        TableRefresh::StoreConnectedTable(*state_, Csv(Get(path)), path, "prices", {0, 1}, true, false);
    const std::string first = state_->Library().Find(id)->Find("file")->AsString();
    Put(path, "a;b\n1;2\n3;4\n");
    Put(other, "a;b\n5;6\n7;8\n9;0\n");
    int finished = 0;
    // The captures live in the lambda object, not in the coroutine's frame, so refresh has to
    // outlive the tasks it starts. RunUntil below sees to that by waiting for both.
    const auto refresh = [&](std::optional<std::string> relink) -> Task<void> {
        co_await TableRefresh::RefreshTableFile(*state_, id, std::move(relink));
        ++finished;
    };
    {
        Executor::Scope scope(queue_);
        // The first re-read relinks to the other file with three rows, the second reads the path
        // on record with two. Ending with two rows and the old sourcePath means the later start
        // won; three rows would mean the overtaken one was stored.
        Start(refresh(other), queue_);
        Start(refresh(std::nullopt), queue_);
        queue_.RunUntil([&] { return finished == 2; });
    }
    EXPECT_EQ(Stored(id).Rows().size(), 2u);
    EXPECT_EQ(state_->Library().Find(id)->Find("sourcePath")->AsString(), path);
    EXPECT_FALSE(state_->ProblemOf(id));
    // Both re-reads must take back their entry here, the dropped one included.
    EXPECT_TRUE(state_->fileReads.empty());
    // The dropped file is removed on the pool: the stored one and the one before it (kept
    // for the previous generation of the index) stay.
    const std::set<std::string> kept{first, state_->Library().Find(id)->Find("file")->AsString()};
    const std::string folder = state_->Library().Folder();
    // Lists only the files whose names start with this data set's id, so the index and other files
    // in the folder don't count.
    const auto tables = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with(id))
                names.insert(entry.path().filename().string());
        return names;
    };
    // The removal on the pool gives no signal to wait for, so the folder is polled, for at most 30
    // s of real time rather than the test's now_. If time runs out, the check after the loop fails
    // and prints the names that differ.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (tables() != kept && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    EXPECT_EQ(tables(), kept);
}

// Re-reads whose stores are written on the pool while the library changes here: two tables
// re-read at once, and a table connected while a re-read's index is being written (its write
// then taken in first, or dropped as stale and made again). Every table lands.
TEST_F(TableRefreshTest, ReReadsLandWhileTheLibraryChangesMeanwhile) {
    const std::string a = temp_ + "/a.csv";
    const std::string b = temp_ + "/b.csv";
    Put(a, "a;b\n1;2\n");
    Put(b, "c;d\n1;2\n");
    const std::string first = TableRefresh::StoreConnectedTable(*state_, Csv(Get(a)), a, "a", {0, 1}, true, false);
    const std::string second = TableRefresh::StoreConnectedTable(*state_, Csv(Get(b)), b, "b", {0, 1}, true, false);
    int finished = 0;
    const auto refresh = [&](std::string id) -> Task<void> {
        co_await TableRefresh::RefreshTableFile(*state_, std::move(id));
        ++finished;
    };
    std::string connected;
    // The inner loop includes r == round, so round 1 writes the rows "0;x" and "1;x", and round 3
    // writes four. Each round thus expects round + 1 rows, and a table left from the round before
    // is noticed.
    for (int round = 1; round <= 3; ++round) {
        std::string rows;
        for (int r = 0; r <= round; ++r)
            rows += std::to_string(r) + ";x\n";
        Put(a, "a;b\n" + rows);
        Put(b, "c;d\n" + rows);
        finished = 0;
        Executor::Scope scope(queue_);
        Start(refresh(first), queue_);
        Start(refresh(second), queue_);
        // Stops as soon as an index write is pending, so that the connect on the next line changes
        // the library in the middle of it. The second condition ends the wait if both re-reads
        // finish before a pending write is seen.
        queue_.RunUntil([&] { return state_->Library().Store().Pending() != nullptr || finished == 2; });
        // Uses the path of b, yet gets a record of its own and leaves the second table alone.
        connected = TableRefresh::StoreConnectedTable(*state_, Csv("e\n1\n"), b, "e", {0}, false, false);
        queue_.RunUntil([&] { return finished == 2; });
        EXPECT_EQ(Stored(first).Rows().size(), static_cast<size_t>(round + 1)) << round;
        EXPECT_EQ(Stored(second).Rows().size(), static_cast<size_t>(round + 1)) << round;
        EXPECT_EQ(Stored(connected).Rows().size(), 1u);
        EXPECT_FALSE(state_->ProblemOf(first)) << *state_->ProblemOf(first);
        EXPECT_FALSE(state_->ProblemOf(second)) << *state_->ProblemOf(second);
        // Once both re-reads have ended, no index write may be left over to affect the next round.
        EXPECT_EQ(state_->Library().Store().Pending(), nullptr);
        EXPECT_TRUE(state_->Live().LiveTime(first));
    }
    // The two tables connected at the start and one from each of the three rounds: 2 + 3 = 5.
    // Re-reads add no records.
    EXPECT_EQ(state_->Library().Records().size(), 5u);
}

// The window's data state goes while its re-read is on the pool: the re-read ends as
// cancelled without touching it, and the library keeps the table stored before.
TEST_F(TableRefreshTest, AReReadWhoseWindowWentTouchesNothing) {
    const std::string path = temp_ + "/prices.csv";
    Put(path, "a;b\n1;2\n");
    const std::string id =
        TableRefresh::StoreConnectedTable(*state_, Csv(Get(path)), path, "prices", {0, 1}, true, false);
    Put(path, "a;b\n1;2\n3;4\n");
    bool cancelled = false, ended = false;
    const auto refresh = [&]() -> Task<void> {
        try {
            co_await TableRefresh::RefreshTableFile(*state_, id);
        } catch (const OperationCancelled&) {
            cancelled = true;
        }
        // Set on both ways out, so RunUntil ends even if the re-read is not cancelled; the check
        // of cancelled then reports it.
        ended = true;
    };
    {
        Executor::Scope scope(queue_);
        Start(refresh(), queue_);
        // Must come after Start, because the coroutine dereferences state_ when it calls the
        // refresh, and before the queue is pumped, so that the rest of the re-read finds the state
        // gone.
        state_.reset();
        queue_.RunUntil([&] { return ended; });
    }
    EXPECT_TRUE(cancelled);
    // A new state over the same profile shows what was really kept on disk. One row is the table
    // as connected; two would mean the cancelled re-read was stored.
    DataWindowState again(profile_);
    EXPECT_EQ(again.Library().Read(*again.Library().Find(id)).Rows().size(), 1u);
}

TEST_F(TableRefreshTest, ABookIsReReadFromTheSheetItCameFrom) {
    const std::string book = temp_ + "/three-sheets.xlsx";
    fs::copy_file(DADUZ_TEST_DATA "/tables/three-sheets.xlsx", book);
    // Its column "x" tells the outcomes apart: it is gone once the sheet is read, and still there
    // after a failed re-read.
    const TableData placeholder = TableData::Make({"x"}, {{"1"}}, {2});
    struct Case {
        TableData stored;
        std::string name;
        std::string problem;  // "" when the sheet "Цены" is read
    };
    const Case cases[] = {
        // No sheet recorded: the one the data set is named after.
        {placeholder, "three-sheets — Цены", ""},
        {placeholder.WithImport(TableImportOptions::Xlsx("xl/worksheets/sheet2.xml", "Цены", true, 1)),
         "t", ""},
        {placeholder, "three-sheets",
         "Не удалось прочитать «three-sheets.xlsx»: В файле несколько листов. Свяжите таблицу с "
         "файлом заново и выберите лист. Таблица осталась прежней."},
    };
    for (const Case& c : cases) {
        // A case with import options is rebuilt to carry the sheet name as well. Its data set is
        // named just "t", so only what the table records can lead to the sheet "Цены".
        const TableData stored = c.stored.Import()
                                     ? TableData(c.stored.SharedColumns(), c.stored.SharedRowList(),
                                                 c.stored.SharedSourceRows(), 0, "Цены", nullptr,
                                                 nullptr, c.stored.Import(), 0)
                                     : c.stored;
        const std::string id = TableRefresh::StoreConnectedTable(*state_, stored, book, c.name,
                                                                 {0}, false, false);
        Run(TableRefresh::RefreshTableFile(*state_, id));
        if (c.problem.empty()) {
            // The message dereferences the problem, which works because gtest evaluates it only
            // when the check fails, that is, when there is a problem.
            EXPECT_FALSE(state_->ProblemOf(id)) << c.name << ": " << *state_->ProblemOf(id);
            EXPECT_EQ(Stored(id).Sheet(), "Цены") << c.name;
            EXPECT_EQ(Stored(id).Rows(), (std::vector<TableData::Row>{{"A-1", "1 234,50"}}));
        } else {
            EXPECT_EQ(state_->ProblemOf(id), c.problem);
            EXPECT_EQ(Stored(id).Columns(), std::vector<std::string>{"x"});
        }
    }
}

// A re-read hands the panel the table it stored, after the cache is cleared and before the
// panel is rebuilt, and that table is the one its file reads back as: the panel does not
// read the file it has just written.
TEST_F(TableRefreshTest, AReReadHandsThePanelTheTableItsFileReadsBackAs) {
    // What the hook was given, with both counters as they stood at that moment; they are what
    // proves the order of the calls.
    struct Kept {
        JsonValue record;
        TableData table = TableData::Make({}, {}, {});
        int clearsBefore = 0, rebuildsBefore = 0;
    };
    std::vector<Kept> kept;
    state_->hooks.keepRead = [&](const JsonValue& record, const TableData& table) {
        kept.push_back({record, table, cacheClears_, rebuilds_});
    };
    // Compares field by field. An absent shared list is swapped for a marker value, "(none)" or
    // -1, so that absent and empty count as different and no null pointer is dereferenced.
    const auto same = [](const TableData& a, const TableData& b) {
        const auto texts = [](const TableData::SharedTexts& t) { return t ? *t : TableData::Texts{"(none)"}; };
        const auto numbers = [](const TableData::SharedNumbers& n) { return n ? *n : TableData::Numbers{-1}; };
        return a.Columns() == b.Columns() && a.Rows() == b.Rows() && a.SourceRows() == b.SourceRows() &&
               a.MissingFormulaValues() == b.MissingFormulaValues() && a.Sheet() == b.Sheet() &&
               numbers(a.SourceIndices()) == numbers(b.SourceIndices()) &&
               texts(a.SourceSchema()) == texts(b.SourceSchema()) && a.Import() == b.Import() &&
               a.ErrorCells() == b.ErrorCells() && a.JoinConflicts() == b.JoinConflicts() &&
               a.WithheldCells() == b.WithheldCells();
    };
    const std::string csv = temp_ + "/goods.csv";
    const std::string cp1251 = temp_ + "/goods-1251.csv";
    const std::string book = temp_ + "/three-sheets.xlsx";
    fs::copy_file(DADUZ_TEST_DATA "/tables/three-sheets.xlsx", book);
    // "Чай;\"Зелёный; с мятой\"" in windows-1251.
    const std::string windows = "\xd7\xe0\xe9;\"\xc7\xe5\xeb\xb8\xed\xfb\xe9; \xf1 \xec\xff\xf2\xee\xe9\"\n1;2\n";
    // Empty bytes mark the book, which is already copied into place and must not be overwritten
    // with text.
    struct Case {
        std::string path, name, bytes;
    };
    // The first content is chosen to be hard to write and read back unchanged: doubled quotes, a
    // line break inside a quoted cell, empty cells, a cell with only a tab and a character outside
    // the basic plane.
    const Case cases[] = {
        {csv, "goods", "Артикул;Наименование;Цена\nA-1;\"Чай \"\"Ёлка\"\";\nлист\";\nA-2;;12,50\n\t;😀;\n"},
        {cp1251, "goods-1251", windows},
        {book, "three-sheets — Цены", ""},
    };
    std::vector<std::string> ids;
    for (const Case& c : cases) {
        // The text file first matches the placeholder being connected; the real bytes are written
        // only afterwards, so the re-read has new content to find.
        if (!c.bytes.empty())
            Put(c.path, "x\n1\n");
        const std::string id = TableRefresh::StoreConnectedTable(
            *state_, TableData::Make({"x"}, {{"1"}}, {2}), c.path, c.name, {0}, false, false);
        ids.push_back(id);
        if (!c.bytes.empty())
            Put(c.path, c.bytes);
        kept.clear();
        // Taken after connecting, so that only the clears and rebuilds of the re-read are counted.
        const int clears = cacheClears_, rebuilds = rebuilds_;
        Run(TableRefresh::RefreshTableFile(*state_, id));
        ASSERT_FALSE(state_->ProblemOf(id)) << c.name << ": " << *state_->ProblemOf(id);
        ASSERT_EQ(kept.size(), 1u) << c.name;
        // One clear more but no further rebuild at the time of the hook: the cache is cleared,
        // then the table is handed over, then the panel is rebuilt.
        EXPECT_EQ(kept[0].clearsBefore, clears + 1) << c.name;
        EXPECT_EQ(kept[0].rebuildsBefore, rebuilds) << c.name;
        const JsonValue record = *state_->Library().Find(id);
        EXPECT_EQ(kept[0].record.Find("sha256")->AsString(), record.Find("sha256")->AsString()) << c.name;
        // Guards the comparison below, which two empty tables could also pass.
        EXPECT_GT(kept[0].table.Rows().size(), 0u) << c.name;
        EXPECT_TRUE(same(kept[0].table, Stored(id))) << c.name;
    }
    // A failed re-read hands nothing over.
    kept.clear();
    Put(csv, "\n\n");
    Run(TableRefresh::RefreshTableFile(*state_, ids.front()));
    ASSERT_TRUE(state_->ProblemOf(ids.front()));
    EXPECT_TRUE(kept.empty());
}

TEST_F(TableRefreshTest, TwoRefreshesOfOneGoogleDataSetDownloadOnce) {
    const std::string id = Google();
    // The half-second delay keeps the first download open while the second refresh starts, so the
    // second has one to join. A single logged request and two finished refreshes show that it did.
    Answer(R"("text":"a;b\n5;6\n7;8\n","delay":0.5)");
    int finished = 0;
    const auto refresh = [&]() -> Task<void> {
        co_await GoogleSheets::RefreshGoogle(*state_, id);
        ++finished;
    };
    {
        Executor::Scope scope(queue_);
        Start(refresh(), queue_);
        Start(refresh(), queue_);
        queue_.RunUntil([&] { return finished == 2; });
    }
    EXPECT_EQ(server_.Log().size(), 1u);
    EXPECT_EQ(Stored(id).Rows().size(), 2u);
    EXPECT_EQ(state_->Library().Find(id)->Find("name")->AsString(), "Google Таблица");
    EXPECT_EQ(state_->Library().Find(id)->Find("sourcePath")->AsString(), kLink);
    // The entry for the shared download must go when it ends, or a later refresh could take it for
    // one still running.
    EXPECT_TRUE(state_->googleRefreshes.empty());
    // A re-read of a Google data set downloads it.
    Answer(R"("text":"a;b\n1;1\n")");
    Run(TableRefresh::RefreshTableFile(*state_, id));
    // Answer cleared the log, so this one request belongs to the re-read alone. The table going
    // from two rows back to one confirms that its answer was stored.
    EXPECT_EQ(server_.Log().size(), 1u);
    EXPECT_EQ(Stored(id).Rows().size(), 1u);
}

TEST_F(TableRefreshTest, AFailedGoogleRefreshKeepsTheTableAndSaysSince) {
    const std::string id = Google();
    const std::string digest = state_->Library().Find(id)->Find("sha256")->AsString();
    Answer(R"("status":403,"text":"no")");
    // More than a minute passes, so the 14:07 in the message can only be the time of the last good
    // update, not that of the failed refresh.
    Advance(std::chrono::seconds(90));
    Run(GoogleSheets::RefreshGoogle(*state_, id));
    EXPECT_EQ(state_->ProblemOf(id), "Нет доступа к таблице. Показаны данные от 05.03, 14:07.");
    EXPECT_EQ(state_->Library().Find(id)->Find("sha256")->AsString(), digest);

    // A data set never updated has no shown-since part.
    DataWindowState fresh(profile_, state_->hooks);
    // SetUp prepared only state_, so each further window state needs the network settings copied
    // to reach the test server.
    fresh.network = state_->network;
    const std::string other = TableRefresh::StoreConnectedTable(fresh, Csv("a\n1\n"), kLink, "G", {0}, false, false);
    // Empties the saved update times before the next state is built over this profile. That state
    // then knows the table but not when it was last updated, and its message ends without a date.
    Put(profile_ + "/live-tables.json", "{\"version\":1,\"tables\":{}}");
    DataWindowState never(profile_, state_->hooks);
    never.network = state_->network;
    Answer(R"("text":"")");
    Run(GoogleSheets::RefreshGoogle(never, other));
    EXPECT_EQ(never.ProblemOf(other), "В таблице нет данных.");

    // Only the Google sources of the label are downloaded, each once.
    const std::string local = TableRefresh::StoreConnectedTable(
        never, Csv("a\n1\n"), temp_ + "/local.csv", "local", {0}, true, false);
    // Names the Google table twice with the local one between them. One request in the log shows
    // both that the repeat is skipped and that the local file causes no download.
    never.hooks.currentLabelSources = [&] {
        return std::optional<std::vector<std::string>>({other, local, other});
    };
    Answer(R"("text":"a\n2\n")");
    Run(WatchedFiles::RefreshGoogleForDaduz(never));
    EXPECT_EQ(server_.Log().size(), 1u);
    // The successful download also clears the problem that the empty answer left above.
    EXPECT_FALSE(never.ProblemOf(other));
}

}  // namespace
}  // namespace daduz::testing
