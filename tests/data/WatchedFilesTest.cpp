#include "data/WatchedFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/base/Sha256.h"
#include "data/DataTestState.h"
#include "data/LiveTables.h"
#include "data/TableReader.h"
#include "data/TableRefresh.h"

namespace daduz::testing {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kNotSavedText = "Настройка обновления таблицы не сохранена: ";
const std::string kBusyText = "Файл занят другой программой. Повтор через 10 с";

class WatchedFilesTest : public DataStateTest {
  protected:
    void SetUp() override {
        DataStateTest::SetUp();
        folder_ = temp_ + "/tables";
        fs::create_directories(folder_);
        path_ = folder_ + "/prices.csv";
        Put(path_, "a;b\n1;2\n");
        const TableData table =
            TableReader::CSV(Get(path_), std::nullopt, "auto", true, {}, nullptr, 1);
        id_ = TableRefresh::StoreConnectedTable(*state_, table, path_, "prices", {0, 1}, true,
                                                false);
    }
    void Poll() { Run(WatchedFiles::PollWatched(*state_)); }
    // A change seen, settled, then read: three polls, each past the retry's wait.
    void PollUntilRead() {
        for (int poll = 0; poll < 3; ++poll) {
            Advance(WatchedFiles::kRetry);
            Poll();
        }
    }
    // The rows of the stored table.
    size_t StoredRows() {
        return state_->Library().Read(*state_->Library().Find(id_)).Rows().size();
    }
    std::optional<std::string> Problem() { return state_->ProblemOf(id_); }
    std::chrono::system_clock::time_point Updated() { return *state_->Live().LiveTime(id_); }

    std::string folder_;
    std::string path_;
    std::string id_;
};

TEST_F(WatchedFilesTest, ReadsAtOnceThenOnlyWhenTheFileSettledAfterAChange) {
    EXPECT_TRUE(WatchedFiles::Watched(*state_, id_));
    EXPECT_EQ(messages_, std::vector<std::string>{"Таблица «prices» подключена"});
    const auto connected = Updated();
    Advance(std::chrono::seconds(3));
    Poll();  // first look: read at once
    EXPECT_EQ(Updated(), now_);
    Advance(std::chrono::seconds(3));
    Poll();  // unchanged: left alone
    EXPECT_EQ(Updated(), now_ - std::chrono::seconds(3));
    EXPECT_NE(Updated(), connected);

    // Written in three steps, one poll after each.
    const auto before = Updated();
    for (const char* part : {"a;b\n1;2\n3", "a;b\n1;2\n3;4\n5", "a;b\n1;2\n3;4\n5;6\n"}) {
        Put(path_, part);
        Advance(std::chrono::seconds(3));
        Poll();
        EXPECT_EQ(Problem(), "Ожидание записи файла");
        EXPECT_EQ(Updated(), before);
    }
    Advance(std::chrono::seconds(3));
    Poll();  // unchanged once: ready
    EXPECT_EQ(Updated(), before);
    Advance(std::chrono::seconds(3));
    Poll();  // unchanged twice: read
    EXPECT_EQ(Updated(), now_);
    EXPECT_FALSE(Problem());
    EXPECT_EQ(StoredRows(), 3u);

    // Same length and write time, other content: the digest tells.
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    Put(path_, "a;b\n7;8\n9;0\n1;1\n");
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
    Advance(std::chrono::seconds(3));
    Poll();
    EXPECT_EQ(Updated(), now_);
    EXPECT_EQ(state_->Library().Read(*state_->Library().Find(id_)).Rows()[0][0], "7");
}

TEST_F(WatchedFilesTest, MissingFoldersAndUnreadableFilesKeepTheTable) {
    Poll();
    const std::string shown = " Показаны данные от 05.03, 14:07.";
    const std::string digestBefore = state_->Library().Find(id_)->Find("sha256")->AsString();

    Put(path_, "");
    ASSERT_EQ(::truncate(path_.c_str(), DataLibrary::kMaxFileBytes + 1), 0);
    Advance(std::chrono::seconds(3));
    Poll();
    EXPECT_EQ(Problem(), "Файл недоступен для чтения." + shown);

    fs::remove(path_);
    Poll();
    EXPECT_FALSE(Problem());
    EXPECT_EQ(TableRefresh::TableFileProblem(*state_, id_), "Файл не найден: prices.csv");

    fs::remove_all(folder_);
    Poll();
    EXPECT_EQ(Problem(), "Папка недоступна." + shown);
    EXPECT_EQ(state_->Library().Find(id_)->Find("sha256")->AsString(), digestBefore);
    EXPECT_EQ(StoredRows(), 1u);
}

TEST_F(WatchedFilesTest, FailedReadsAreRetriedAfterTenSecondsNotEveryPoll) {
    Poll();
    // A file that does not read as a table: the read is tried again 10 s later.
    Put(path_, "\n\n");
    Advance(std::chrono::seconds(3));
    Poll();  // changed
    Advance(std::chrono::seconds(3));
    Poll();  // settled once
    Advance(std::chrono::seconds(3));
    const int before = rebuilds_;
    Poll();  // read, fails
    EXPECT_EQ(Problem(), kBusyText);
    EXPECT_GT(rebuilds_, before);
    const int afterFailure = rebuilds_;
    Advance(std::chrono::seconds(3));
    Poll();
    Advance(std::chrono::seconds(3));
    Poll();
    EXPECT_EQ(rebuilds_, afterFailure);  // not tried before its time
    Advance(std::chrono::seconds(4));
    Poll();
    EXPECT_GT(rebuilds_, afterFailure);  // tried again
    EXPECT_EQ(StoredRows(), 1u);
    // The same content failing again is no file being written: its own reason is told.
    const std::string empty = "Не удалось прочитать «prices.csv»: Таблица пуста. Таблица осталась прежней.";
    EXPECT_EQ(Problem(), empty);
    Advance(std::chrono::seconds(10));
    Poll();
    EXPECT_EQ(Problem(), empty);
    // Other content that fails is taken for a write under way once more, then told; once a
    // content reads, a later failure, of the content that failed last too, starts from "busy".
    const struct {
        const char* content;
        std::optional<std::string> read, again;  // the problem after the read, after a retry
    } writes[] = {
        {" \n\n", kBusyText, empty},
        {"a;b\n5;6\n", std::nullopt, std::nullopt},
        {" \n\n", kBusyText, empty},
    };
    for (const auto& w : writes) {
        Put(path_, w.content);
        PollUntilRead();
        EXPECT_EQ(Problem(), w.read) << w.content;
        Advance(WatchedFiles::kRetry);
        Poll();
        EXPECT_EQ(Problem(), w.again) << w.content;
    }
    EXPECT_EQ(StoredRows(), 1u);

    // A file the user may not open: told once, looked at again only after 10 s.
    const auto noAccess = [](const std::string&) {
        WatchedFiles::LookResult result;
        result.state = WatchedFiles::State::NoAccess;
        return result;
    };
    Advance(std::chrono::seconds(10));
    Run(WatchedFiles::PollWatched(*state_, noAccess));
    EXPECT_EQ(Problem(), "Нет доступа к файлу. Проверьте права на папку.");
    const auto retry = state_->retryAt.at(id_);
    EXPECT_EQ(retry, now_ + std::chrono::seconds(10));
    Advance(std::chrono::seconds(3));
    Run(WatchedFiles::PollWatched(*state_, noAccess));
    EXPECT_EQ(state_->retryAt.at(id_), retry);
    Advance(std::chrono::seconds(7));
    Run(WatchedFiles::PollWatched(*state_, noAccess));
    EXPECT_EQ(state_->retryAt.at(id_), now_ + std::chrono::seconds(10));
}

// A mode-000 file looks refused to a user who is not the superuser (the check runs as nobody
// when the tests run as root).
TEST_F(WatchedFilesTest, AFileWithoutRightsLooksRefused) {
    const std::string open = temp_ + "/open";
    fs::create_directories(open);
    fs::permissions(temp_, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    fs::permissions(open, fs::perms::all);
    const std::string file = open + "/locked.csv";
    Put(file, "a\n1\n");
    fs::permissions(file, fs::perms::none);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        const WatchedFiles::LookResult look = WatchedFiles::Look(file);
        ::_exit(look.state == WatchedFiles::State::NoAccess ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(WatchedFiles::Look(temp_ + "/none/x.csv").state, WatchedFiles::State::FolderMissing);
    EXPECT_EQ(WatchedFiles::Look(open + "/x.csv").state, WatchedFiles::State::FileMissing);
    ASSERT_EQ(::mkfifo((open + "/fifo.csv").c_str(), 0600), 0);
    EXPECT_EQ(WatchedFiles::Look(open + "/fifo.csv").state, WatchedFiles::State::Unreadable);
    fs::create_symlink(path_, open + "/link.csv");
    EXPECT_EQ(WatchedFiles::Look(open + "/link.csv").state, WatchedFiles::State::Unreadable);
    const WatchedFiles::LookResult read = WatchedFiles::Look(path_);
    EXPECT_EQ(read.state, WatchedFiles::State::Read);
    EXPECT_EQ(read.length, 8);
    std::string upper = Sha256::Hex("a;b\n1;2\n");
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(read.digest, upper);
}

TEST_F(WatchedFilesTest, AnUnknownLiveTablesFileIsNeitherUsedNorOverwritten) {
    const std::string file = profile_ + "/live-tables.json";
    for (const char* text : {"{\"version\":2,\"tables\":{}}",
                             "{\"version\":1,\"tables\":{\"x\":{\"watch\":true,\"extra\":1}}}",
                             "{\"version\":1,\"tables\":{},\"more\":1}"}) {
        Put(file, text);
        const std::string digest = Sha256::Hex(Get(file));
        messages_.clear();
        LiveTables live(profile_, [this] { return now_; },
                        [this](const std::string& m) { messages_.push_back(m); });
        EXPECT_EQ(live.Tables().Size(), 0u) << text;
        live.SetLive("x", true, true);
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0].rfind(kNotSavedText, 0), 0u) << messages_[0];
        EXPECT_TRUE(live.WatchFlag("x"));  // kept in memory for the session
        EXPECT_EQ(Sha256::Hex(Get(file)), digest);
    }
    EXPECT_THROW(LiveTables::Validate(J("{\"version\":1,\"tables\":{\"x\":1}}")), InvalidDataError);
    // A good file keeps its entries' key order: "watch" before "updated".
    fs::remove(file);
    LiveTables live(profile_, [this] { return now_; }, {});
    live.SetLive("x", false, true);
    EXPECT_EQ(Get(file), "{\"version\":1,\"tables\":{\"x\":{\"watch\":false,\"updated\":1772719620000}}}");
    Put(file, std::string(LiveTables::kLimit + 1, ' '));
    LiveTables tooLarge(profile_, [this] { return now_; }, {});
    EXPECT_EQ(tooLarge.Tables().Size(), 0u);
}

}  // namespace
}  // namespace daduz::testing
