/*
 * Drives the table windows as a user would and checks both what they show and what they leave in a
 * temporary profile. The fixture builds a DataWindowState over that profile and a DataWindowsHost
 * whose file picker answers with a path set by the test. A test starts a window's coroutine, pumps
 * events until the window shows or the flow ends, clicks widgets found by id, then waits for the
 * coroutine to finish before reading the library, the hidden columns or the files. The Google test
 * also runs a local TLS server that stands in for the service.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/data/DataWindowsHost.h"
#include "app/data/GoogleSheetWindow.h"
#include "app/net/MakerServer.h"
#include "data/GoogleSheets.h"
#include "ui/qt/controls/UField.h"
#include "app/data/TableCells.h"
#include "app/data/TableConnectWindow.h"
#include "app/data/TableViewWindow.h"
#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "core/storage/Paths.h"
#include "data/TableConnect.h"
#include "data/TableReader.h"
#include "data/TableRefresh.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/WindowsFixture.h"
#include "ui/qt/base/QtChildren.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kOldFormatText = "Формат .xls и .ods не поддерживается. Сохраните файл как .xlsx";
// The Google test expects this text when the server answers 404.
const std::string kNotFoundText =
    "Таблица или лист по ссылке не найдены. Скопируйте ссылку заново, открыв нужный лист";

using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;
using testing_windows::ById;

namespace fs = std::filesystem;

// Ends with a slash, so file names are appended directly.
const std::string kTables = std::string(DADUZ_TEST_DATA) + "/tables/";

// Visibility is judged relative to the root, so texts inside hidden parts are left out. That lets
// a test check that a banner has gone, even if its widget still exists.
std::vector<std::string> Texts(QWidget* root) {
    std::vector<std::string> texts;
    for (TokenText* t : root->findChildren<TokenText*>())
        if (t->isVisibleTo(root))
            texts.push_back(t->Text());
    return texts;
}

// Compares whole texts, so a longer text that merely contains the wanted one does not count.
bool Has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Reads in binary, so the bytes are unchanged; a file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test its own home folder, profile, window state and host, and records what the
// windows report through the hooks.
class TableWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string home = folder_.path().toStdString() + "/home";
        fs::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        // The environment is set first and the root reset before Paths::Root() is called, so that
        // the profile falls under the temporary home and not under the one of the person running
        // the tests.
        Paths::ResetRootForTesting();
        profile_ = fs::path(Paths::Root()) / "runtime" / "profile";
        fs::create_directories(profile_);
        DataHooks hooks;
        hooks.showDataMessage = [this](const std::string& m) { messages_.push_back(m); };
        hooks.setMainSource = [this](const std::string& id) { main_ = id; };
        state_ = std::make_unique<DataWindowState>(profile_.string(), hooks);
        // The picker is a coroutine that reads pick_ when it runs, so a test must set pick_ before
        // starting a flow. Its closure is kept by the host and uses the fixture, so both must
        // outlive an open flow.
        host_ = std::make_unique<DataWindowsHost>(DataWindowsHost{
            w_.builder, w_.owner, *state_, [this](std::string title) -> Task<std::optional<std::string>> {
                titles_.push_back(title);
                co_return pick_;
            }});
    }

    void TearDown() override {
        // The host refers to the state, so it goes first.
        host_.reset();
        state_.reset();
        Paths::ResetRootForTesting();
    }

    // The end of one connect flow. With done set, a filled id means connected, a filled failure
    // means an exception, and both empty means the user cancelled.
    struct Outcome {
        bool done = false;
        std::optional<std::string> id;
        std::string failure;
    };
    // Nobody awaits this coroutine, so it turns an exception into text for the test to check. Both
    // parameters are references and must outlive the flow. The done flag is set last, so whoever
    // sees it also sees the final id or failure.
    static Task<void> Connect(DataWindowsHost& host, Outcome& out) {
        try {
            out.id = co_await TableConnectWindow::ConnectTable(host, true, std::nullopt,
                                                               std::nullopt, std::nullopt);
        } catch (const std::exception& e) {
            out.failure = e.what();
        }
        out.done = true;
    }
    // Starts a connect flow on the given path and returns its window. Null means that the flow
    // ended before a window was seen or that five seconds passed, so a test expecting a refusal
    // must also check done or the failure.
    QtDialogWindow* Open(Outcome& out, const std::string& path) {
        pick_ = path;
        Start(Connect(*host_, out));
        QtDialogWindow* window = nullptr;
        // The end of the flow is tested first, so a refused file stops the wait at once instead of
        // using up the full time.
        PumpUntil([&] { return out.done || (window = Windows::Shown("Подключить таблицу")); },
                  5000);
        if (window)
            Pump();
        return window;
    }
    std::string IndexDigest() {
        return Sha256::Hex(Slurp((profile_ / "data" / "index.json").string()));
    }

    // Members are destroyed in reverse order, so the folder, declared first, is removed after
    // everything that may still use files in it.
    QTemporaryDir folder_;
    Windows w_;
    fs::path profile_;
    std::vector<std::string> messages_;
    // Stays empty until the setMainSource hook is called, so a test can tell whether a connection
    // also made its table the main source.
    std::optional<std::string> main_;
    std::optional<std::string> pick_;
    std::vector<std::string> titles_;
    std::unique_ptr<DataWindowState> state_;
    std::unique_ptr<DataWindowsHost> host_;
};

TEST_F(TableWindowsTest, ConnectingACsvWithItsColumnsTicked) {
    Outcome out;
    QtDialogWindow* window = Open(out, kTables + "small.csv");
    ASSERT_NE(window, nullptr) << out.failure;
    EXPECT_EQ(titles_, std::vector<std::string>{"Подключить таблицу: CSV или XLSX"});
    EXPECT_EQ(ById(window, "data-connect.sheet"), nullptr);  // a CSV has no sheet row
    EXPECT_NE(ById(window, "data-connect.watch"), nullptr);
    // The file is read directly as well, so the expected summary, column count and cell text come
    // from the reader and not from numbers copied into the test.
    const TableData table = TableConnect::ReadFile(kTables + "small.csv", "").table;
    const size_t columns = table.Columns().size();
    // The later checks use column c1 and the second cell of the first row, so one column would not
    // be enough.
    ASSERT_GE(columns, 2u);
    EXPECT_TRUE(Has(Texts(window), TableConnect::Summary(table, columns)));
    auto* ok = ById<UButton>(window, "data-connect.ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isEnabled());

    // Every column unticked: no connecting, and the banner says why.
    for (size_t c = 0; c < columns; ++c) {
        auto* toggle = ById<UButton>(window, "data-connect.head.c" + std::to_string(c));
        ASSERT_NE(toggle, nullptr) << c;
        EXPECT_EQ(toggle->toolTip().toStdString(), "Не подключать этот столбец");
        toggle->click();
        Pump();
    }
    // The button is looked up by id again, so the check does not rely on the earlier pointer still
    // being the widget on show.
    EXPECT_FALSE(ById<UButton>(window, "data-connect.ok")->isEnabled());
    EXPECT_TRUE(Has(Texts(window), "Выберите хотя бы один столбец."));
    auto* first = ById<UButton>(window, "data-connect.head.c0");
    EXPECT_EQ(first->toolTip().toStdString(), "Подключить этот столбец");
    // Ticking a single column must be enough to allow connecting and to remove the banner.
    first->click();
    Pump();
    EXPECT_TRUE(ById<UButton>(window, "data-connect.ok")->isEnabled());
    EXPECT_FALSE(Has(Texts(window), "Выберите хотя бы один столбец."));
    // A cell of a column left out is dimmed and the reader's text shows as it is.
    auto* cell = ChildOf<PlainCell>(*window, "data-connect.rows.r0.c1");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Text().toStdString(), table.Rows()[0][1]);

    ById<UButton>(window, "data-connect.ok")->click();
    PumpUntil([&] { return out.done; }, 5000);
    ASSERT_TRUE(out.id) << out.failure;
    // Both sides are optional; the id is known to be set by now, so equality means that the hook
    // received this very table.
    EXPECT_EQ(main_, out.id);
    const std::optional<JsonValue> record = state_->Library().Find(*out.id);
    ASSERT_TRUE(record);
    // The name is the file name without its extension, while sourcePath keeps the full path as
    // picked.
    EXPECT_EQ(record->Find("name")->AsString(), "small");
    EXPECT_EQ(record->Find("sourcePath")->AsString(), kTables + "small.csv");
    EXPECT_TRUE(state_->Live().WatchFlag(*out.id));
    // Only c0 was ticked again, so every later column must be stored as hidden: with columns x, y
    // and z the list would be y, z.
    std::vector<std::string> hidden(table.Columns().begin() + 1, table.Columns().end());
    EXPECT_EQ(state_->Hidden().Hidden(*out.id), hidden);
    EXPECT_EQ(messages_.back(), "Таблица «small» подключена");
}

TEST_F(TableWindowsTest, ABookOfThreeSheetsNamesTheChosenSheet) {
    Outcome out;
    QtDialogWindow* window = Open(out, kTables + "three-sheets.xlsx");
    ASSERT_NE(window, nullptr) << out.failure;
    auto* sheet = ById<UButton>(window, "data-connect.sheet");
    ASSERT_NE(sheet, nullptr);
    sheet->click();
    QMenu* menu = nullptr;
    // The menu may open some events after the click, so the condition both looks for it and keeps
    // the pointer.
    PumpUntil([&] { return (menu = DataWindowChrome::OpenMenu(*sheet)) != nullptr; }, 3000);
    ASSERT_NE(menu, nullptr);
    // Guards the index below: action 1 is the second sheet, so the test really moves away from the
    // first.
    ASSERT_GE(menu->actions().size(), 3);
    const std::string second = menu->actions()[1]->text().toStdString();
    menu->actions()[1]->trigger();
    // Choosing a sheet may take several rounds of events. Waiting for both the new name on the
    // button and an enabled OK keeps the click below from connecting too early, and looking the
    // widgets up each time allows for their being rebuilt.
    PumpUntil([&] {
        auto* b = ById<UButton>(window, "data-connect.sheet");
        auto* ok = ById<UButton>(window, "data-connect.ok");
        return b && b->Daduz() == second && ok && ok->isEnabled();
    }, 5000);
    ById<UButton>(window, "data-connect.ok")->click();
    PumpUntil([&] { return out.done; }, 5000);
    ASSERT_TRUE(out.id) << out.failure;
    // For a book with several sheets the stored name joins the file's stem and the sheet's name
    // with a dash, unlike the plain stem used for a CSV.
    EXPECT_EQ(state_->Library().Find(*out.id)->Find("name")->AsString(),
              "three-sheets — " + second);
}

TEST_F(TableWindowsTest, RefusedFilesStoreNothing) {
    const fs::path dir = fs::path(folder_.path().toStdString()) / "bad";
    // One call makes both the parent folder and a directory whose name ends in .csv, so the
    // extension alone must not be enough to accept it.
    fs::create_directories(dir / "folder.csv");
    std::ofstream(dir / "real.csv") << "a;b\n1;2\n";
    fs::create_symlink(dir / "real.csv", dir / "link.csv");
    ::mkfifo((dir / "fifo.csv").c_str(), 0600);
    {
        std::ofstream big(dir / "big.csv", std::ios::binary);
        big << "a\n";
        // Seeking to the limit and writing one byte makes the file exactly one byte too large
        // without writing all its content: a limit of 100 would give 101 bytes.
        big.seekp(TableReader::kMaxCsvBytes);
        big << "1";
    }
    // The pipe has no writer, so a plain blocking open for reading would hang on it. Requiring a
    // failure text proves that the flow ended by itself.
    for (const char* name : {"folder.csv", "fifo.csv", "big.csv", "missing.csv"}) {
        Outcome out;
        EXPECT_EQ(Open(out, (dir / name).string()), nullptr) << name;
        PumpUntil([&] { return out.done; }, 5000);
        EXPECT_FALSE(out.failure.empty()) << name;
        EXPECT_FALSE(out.id) << name;
    }
    // Not a local path, and the old formats: a message, nothing stored.
    Outcome relative;
    // The returned window is not needed: the exact failure text below already shows that the path
    // was refused.
    Open(relative, "docs/x.csv");
    EXPECT_EQ(relative.failure, "Выберите файл на этом компьютере.");
    Outcome old;
    // No such file is created, so the answer about the old format must come from the name alone,
    // before any reading.
    pick_ = (dir / "old.xls").string();
    Start(Connect(*host_, old));
    // The message carries the same title as the connect dialog, so it is the message text that
    // tells them apart.
    QtDialogWindow* message = Windows::WaitShown("Подключить таблицу");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->MessageText(), kOldFormatText);
    message->Close();
    // The flow waits for the message to be closed and then ends without an id.
    PumpUntil([&] { return old.done; }, 3000);
    EXPECT_FALSE(old.id);
    EXPECT_TRUE(state_->Library().Records().empty());
}

// The hostile tables of the reader's tests: the dialog never opens, the reader's text is
// the failure, and the library stays empty.
TEST_F(TableWindowsTest, HostileTablesAreRefusedWithTheReadersText) {
    const std::string books = folder_.path().toStdString() + "/books";
    // The single quotes keep a path with spaces as one argument, and the script's output is
    // dropped; only its exit code is checked.
    const std::string make = "/usr/bin/python3 '" + std::string(DADUZ_TEST_DATA) +
                             "/make-books.py' '" + books + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string damaged = "Файл Excel повреждён. Откройте его в Excel и сохраните заново.";
    const std::string columns =
        "В таблице больше 16 384 столбцов. Удалите лишние столбцы или перенесите их в другой файл.";
    struct Case {
        const char* file;
        // A reference to one of the two strings above, which must therefore outlive the table of
        // cases.
        const std::string& message;
    };
    const Case cases[] = {
        {"deep-workbook.xlsx", damaged}, {"deep-shared-strings.xlsx", damaged},
        {"deep-styles.xlsx", damaged},   {"deep-inline-string.xlsx", damaged},
        {"deep-row.xlsx", damaged},      {"crc.xlsx", damaged},
        {"bad-offset.xlsx", damaged},    {"wide-semicolon.csv", columns},
        {"wide-tab.csv", columns},       {"wide-comma.csv", columns},
    };
    for (const Case& c : cases) {
        Outcome out;
        // A null window alone could also mean a timeout, so the wait and the exact text below
        // confirm a real refusal.
        EXPECT_EQ(Open(out, books + "/" + c.file), nullptr) << c.file;
        PumpUntil([&] { return out.done; }, 10000);
        EXPECT_EQ(out.failure, c.message) << c.file;
        EXPECT_FALSE(out.id) << c.file;
    }
    EXPECT_TRUE(state_->Library().Records().empty());
}

TEST_F(TableWindowsTest, CancellingLeavesNoTrace) {
    Outcome out;
    QtDialogWindow* window = Open(out, kTables + "small.csv");
    ASSERT_NE(window, nullptr);
    ById<UButton>(window, "data-connect.cancel")->click();
    PumpUntil([&] { return out.done; }, 3000);
    EXPECT_FALSE(out.id);
    EXPECT_TRUE(state_->Library().Records().empty());
    // Cancelling must not even create this file; nothing in the set-up makes it, so its presence
    // would mean that the dialog had written something.
    EXPECT_FALSE(fs::exists(profile_ / "live-tables.json"));
}

TEST_F(TableWindowsTest, TableViewHidesColumnsButNeverTheLast) {
    std::vector<TableData::Row> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back({"a" + std::to_string(i), "<b>" + std::to_string(i) + "</b>", "c"});
    // Source row numbers start at 2, as in a file whose header is row 1: the ten rows get 2 to 11.
    std::vector<int32_t> sources;
    for (int i = 0; i < 10; ++i)
        sources.push_back(i + 2);
    const TableData table = TableData::Make({"A", "B", "C"}, rows, sources);
    // The list {0, 1} names the columns to show, so C starts hidden and the window counts 2 of 3.
    // The table is passed in ready-made, so the source path need not exist.
    const std::string id =
        TableRefresh::StoreConnectedTable(*state_, table, "/x/t.csv", "Цены", {0, 1}, false, false);
    bool closed = false;
    // The lambda captures nothing and takes all it needs as parameters. The coroutine's frame then
    // holds the record itself, while the host and the flag are references that must outlive it.
    auto open = [](DataWindowsHost& host, JsonValue record, bool& done) -> Task<void> {
        co_await TableViewWindow::OpenTableView(host, std::move(record));
        done = true;
    };
    Start(open(*host_, *state_->Library().Find(id), closed));
    QtDialogWindow* window = Windows::WaitShown("Цены");
    ASSERT_NE(window, nullptr);
    Pump();
    EXPECT_TRUE(Has(Texts(window), "Строк: 10 · в полях этикетки столбцов: 2 из 3"));
    auto* markup = ChildOf<PlainCell>(*window, "table-view.rows.r0.c1");
    ASSERT_NE(markup, nullptr);
    EXPECT_EQ(markup->Text().toStdString(), "<b>0</b>");  // shown as text, not markup
    auto* c = ById<UButton>(window, "table-view.head.c2");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->toolTip().toStdString(), "Показать столбец в полях этикетки");
    c->click();
    Pump();
    EXPECT_TRUE(Has(Texts(window), "Строк: 10 · в полях этикетки столбцов: 3 из 3"));
    // With C shown again nothing is hidden, and the saved file must no longer name C either.
    EXPECT_TRUE(state_->Hidden().Hidden(id).empty());
    EXPECT_EQ(Slurp((profile_ / "table-columns.json").string()).find("\"C\""), std::string::npos);

    // Hiding A and B leaves C as the only column shown, which sets up the refusal below.
    for (const char* hide : {"table-view.head.c0", "table-view.head.c1"}) {
        ById<UButton>(window, hide)->click();
        Pump();
    }
    EXPECT_EQ(state_->Hidden().Hidden(id), (std::vector<std::string>{"A", "B"}));
    // The click is refused: a message appears and the hidden list stays A, B instead of gaining C.
    ById<UButton>(window, "table-view.head.c2")->click();  // the last one shown
    Pump();
    EXPECT_EQ(messages_.back(), "Хотя бы один столбец должен остаться в полях");
    EXPECT_EQ(state_->Hidden().Hidden(id), (std::vector<std::string>{"A", "B"}));
    // The saved file must agree with the list in memory and still name a hidden column.
    EXPECT_NE(Slurp((profile_ / "table-columns.json").string()).find("\"A\""), std::string::npos);

    ById<UButton>(window, "table-view.close")->click();
    PumpUntil([&] { return closed; }, 3000);
    EXPECT_TRUE(closed);
}

TEST_F(TableWindowsTest, TableViewOfAnUnreadableDataSetSaysSo) {
    const TableData table = TableData::Make({"A"}, {{"1"}}, {2});
    const std::string id =
        TableRefresh::StoreConnectedTable(*state_, table, "/x/t.csv", "Цены", {0}, false, false);
    JsonValue record = *state_->Library().Find(id);
    // Only the data file goes; the library record stays, so the window is asked to open a table it
    // can name but not read.
    fs::remove(profile_ / "data" / record.Find("file")->AsString());
    bool closed = false;
    auto open = [](DataWindowsHost& host, JsonValue r, bool& done) -> Task<void> {
        co_await TableViewWindow::OpenTableView(host, std::move(r));
        done = true;
    };
    Start(open(*host_, record, closed));
    QtDialogWindow* message = Windows::WaitShown("Открыть таблицу");
    ASSERT_NE(message, nullptr);
    // Searching backwards from position 0 can match only at the start, so this checks the opening
    // sentence and leaves the reason after the line break free.
    EXPECT_EQ(message->MessageText().rfind("Не удалось прочитать таблицу «Цены».\n", 0), 0u);
    message->Close();
    PumpUntil([&] { return closed; }, 3000);
}

TEST_F(TableWindowsTest, TheGoogleDialogTellsWhatIsWrongWithALink) {
    test::MakerServer server{test::MakerServer::Kind::Tls, {}, {},
                             {"docs.google.com", "*.googleusercontent.com"}};
    // The client must accept the local server's certificate, so its CA is set here. The state is
    // changed after the host was built and still takes effect, because the host refers to it.
    state_->network.caFile = server.CaPem();
    // The host and port in front are left empty, which in curl's connect-to form matches any
    // request, so the links can keep the service's real name while the traffic goes to the local
    // server.
    state_->network.connectTo = {"::127.0.0.1:" + std::to_string(server.Port())};
    // Two document ids lead to two different statuses, 404 and 500, so the dialog has to tell a
    // missing sheet from a failing service.
    server.Routes(R"({"routes":[{"path":"/spreadsheets/d/1AbCdEfGhIj_kLmNoP-qRsTuV/export",)"
                  R"("status":404,"text":"no"},)"
                  R"({"path":"/spreadsheets/d/1ServerFailsHereXyZ0123/export","status":500,"text":"no"}]})");
    bool done = false;
    std::optional<std::string> id;
    auto open = [](DataWindowsHost& host, std::optional<std::string>& out, bool& d) -> Task<void> {
        out = co_await GoogleSheetWindow::ConnectGoogle(host);
        d = true;
    };
    Start(open(*host_, id, done));
    QtDialogWindow* window = Windows::WaitShown("Google Таблица");
    ASSERT_NE(window, nullptr);
    auto* link = ById<UField>(window, "google-sheet.link");
    auto* connect = ById<UButton>(window, "google-sheet.connect");
    // These pointers serve all the cases below, so the dialog must stay open and keep its widgets
    // after each failed try.
    auto* error = window->findChild<TokenText*>("google-sheet.error");
    ASSERT_TRUE(link && connect && error);
    PumpUntil([&] { return link->hasFocus(); }, 2000);
    EXPECT_TRUE(link->hasFocus());
    // The first three links are turned down by CsvAddress, and its own error is the expected text.
    // The last two are well formed, so their texts depend on what the server answers.
    const struct {
        std::string link;
        std::string text;
    } cases[] = {
        {"", GoogleSheets::CsvAddress("").error},
        {"http://docs.google.com/spreadsheets/d/1AbCdEfGhIj_kLmNoP-qRsTuV/edit",
         GoogleSheets::CsvAddress("http://docs.google.com/spreadsheets/d/x/edit").error},
        {"https://docs.google.com/spreadsheets/d/" + std::string(201, 'a') + "/edit",
         GoogleSheets::CsvAddress("https://docs.google.com/spreadsheets/d/" +
                                  std::string(201, 'a') + "/edit")
             .error},
        {"https://docs.google.com/spreadsheets/d/1AbCdEfGhIj_kLmNoP-qRsTuV/edit#gid=0",
         kNotFoundText},
        // A failure of the service or of the network is told in its own words, not as a
        // file that could not be read.
        {"https://docs.google.com/spreadsheets/d/1ServerFailsHereXyZ0123/edit", GoogleSheets::kFailed},
    };
    for (const auto& c : cases) {
        link->SetText(c.link);
        Pump();
        connect->click();
        // The error of the previous case may still be on show, so visibility alone proves nothing;
        // the wait also compares the text.
        EXPECT_TRUE(PumpUntil([&] { return error->isVisible() && error->Text() == c.text; }, 8000))
            << c.link << " → " << error->Text();
        // Makes sure the expected text says something, since some of these come from calls and are
        // not written out here.
        EXPECT_FALSE(c.text.empty());
    }
    // No connection to the service at all.
    state_->network.connectTo = {"::127.0.0.1:1"};
    // This is the link that got a 404 above, so the different text can come only from the changed
    // connection target.
    link->SetText("https://docs.google.com/spreadsheets/d/1AbCdEfGhIj_kLmNoP-qRsTuV/edit");
    Pump();
    connect->click();
    EXPECT_TRUE(PumpUntil([&] { return error->isVisible() && error->Text() == GoogleSheets::kOffline; }, 8000))
        << error->Text();
    // No failed try may leave a record behind.
    EXPECT_TRUE(state_->Library().Records().empty());
    window->Close();
    PumpUntil([&] { return done; }, 3000);
    // Closing the dialog after failures ends the flow with an empty id, just as a cancel does.
    EXPECT_FALSE(id);
}

}  // namespace
}  // namespace daduz
