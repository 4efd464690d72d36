// The table windows on an X server of the test's own, opened by daduz-tablewindows over a
// profile of each test's own: keys through xdotool, results read from the host's output and
// from the files of the profile.
#include <gtest/gtest.h>

#include <QImage>

#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/net/MakerServer.h"
#include "ui/gallery/DisplaySession.h"

#include "app/display/PaperOnScreen.h"

namespace daduz {
namespace {

using namespace testing_display;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kLink =
    "https://docs.google.com/spreadsheets/d/1AbCdEfGhIj_kLmNoP-qRsTuV/edit#gid=0";
constexpr const char* kExport = "/spreadsheets/d/1AbCdEfGhIj_kLmNoP-qRsTuV/export";

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text.substr(0, text.find('\n'));
}

class TableWindowsDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        session_ = std::make_unique<DisplaySession>(folder_.path().toStdString());
        ASSERT_TRUE(session_->Ready()) << "Xvfb and openbox did not start: " << session_->Failures();
        share_ = folder_.path().toStdString() + "/share";
        data_ = fs::path(share_) / "Daduz Dorvane" / "runtime" / "profile" / "data";
    }
    std::unique_ptr<Child> Host(const std::vector<std::string>& args, const std::string& name,
                                std::vector<std::string> env = {}) {
        std::vector<std::string> all = ProgramEnv();
        all.insert(all.end(), env.begin(), env.end());
        auto host = std::make_unique<Child>(DADUZ_TABLE_WINDOWS, args,
                                            folder_.path().toStdString() + "/" + name, all);
        EXPECT_TRUE(host->WaitFor("ready\n")) << host->Err();
        return host;
    }
    // The program's environment: the test's display, its profile, and the session bus of
    // the test's own once Bus() started one (its accessibility tree is read from there).
    std::vector<std::string> ProgramEnv() const {
        std::vector<std::string> env;
        for (const std::string& one : session_->Env())
            if (bus_.empty() || one.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0)
                env.push_back(one);
        if (!bus_.empty()) {
            env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_);
            env.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        }
        env.push_back("HOME=" + folder_.path().toStdString());
        env.push_back("XDG_DATA_HOME=" + share_);
        return env;
    }
    std::unique_ptr<Child> Program(const std::string& name, std::vector<std::string> args = {},
                                   const std::vector<std::string>& extra = {}) {
        std::vector<std::string> env = ProgramEnv();
        env.insert(env.end(), extra.begin(), extra.end());
        auto program = std::make_unique<Child>(DADUZ_PROGRAM, std::move(args),
                                               folder_.path().toStdString() + "/" + name, env);
        EXPECT_TRUE(program->WaitFor("ready\n", 60s)) << program->Err();
        return program;
    }
    // A session bus of the test's own for the programs started afterwards.
    bool Bus() {
        const std::string dir = folder_.path().toStdString() + "/bus";
        fs::create_directories(dir);
        // The services the bus starts (the accessibility bus among them) get the test's
        // own home, runtime folder and display: with the test runner's, every test on the
        // machine shares one accessibility socket, and the first to end takes it away.
        const std::string runtime = folder_.path().toStdString() + "/run";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        std::vector<std::string> env = ProgramEnv();
        env.push_back("XDG_RUNTIME_DIR=" + runtime);
        daemon_ = std::make_unique<Child>(
            "dbus-daemon",
            std::vector<std::string>{"--session", "--nofork", "--print-address=1",
                                     "--address=unix:dir=" + dir},
            folder_.path().toStdString() + "/dbus", env);
        if (!daemon_->WaitFor("\n", 10s))
            return false;
        bus_ = Trim(daemon_->Out());
        return !bus_.empty();
    }
    // The first visible window of a process whose title is `title`, or empty after 30 s.
    std::string WindowOf(const Child& process, const std::string& title) {
        const auto found = session_->Tool({"xdotool", "search", "--all", "--sync", "--onlyvisible",
                                           "--pid", std::to_string(process.Pid()), "--name",
                                           "^" + title + "$"});
        return found ? Trim(*found) : std::string();
    }
    // How many windows of the process show: a popup menu is one more.
    long VisibleWindows(const Child& process) {
        const std::string ids = session_
                                    ->Tool({"xdotool", "search", "--onlyvisible", "--pid",
                                            std::to_string(process.Pid()), "--name", ""})
                                    .value_or("");
        return std::count(ids.begin(), ids.end(), '\n');
    }
    // Keys pressed as a user does: the window brought to the front and, once it holds the
    // input focus, press and release both through XTEST (a window closed by a key sent to it
    // by id would leave the release behind, and the key down on the server).
    bool PressOn(Child& process, const std::string& title, const std::vector<std::string>& keys) {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < until) {
            if (process.Wait(0ms).has_value())
                return false;
            const std::string window = WindowOf(process, title);
            if (!window.empty() && session_->Tool({"xdotool", "windowactivate", "--sync", window})) {
                for (int i = 0; i < 100; ++i) {
                    const auto focus = session_->Tool({"xdotool", "getwindowfocus", "-f"});
                    if (focus && Trim(*focus) == window) {
                        std::vector<std::string> args = {"xdotool", "key", "--clearmodifiers",
                                                         "--delay", "200"};
                        args.insert(args.end(), keys.begin(), keys.end());
                        return session_->Tool(args).has_value();
                    }
                    std::this_thread::sleep_for(50ms);
                }
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    // An accessibility script run until it succeeds or answers for itself: a loaded
    // machine's accessibility bus may not answer a new client, which then aborts (a signal,
    // not the script's own exit 1); that is tried again for a minute. Its output, or none.
    std::optional<std::string> Atspi(const std::vector<std::string>& args, const std::string& name) {
        const auto until = std::chrono::steady_clock::now() + 60s;
        std::vector<std::string> all{"60", "/usr/bin/python3"};
        all.insert(all.end(), args.begin(), args.end());
        std::string said;
        while (true) {
            Child script("timeout", all, folder_.path().toStdString() + "/" + name, ProgramEnv());
            const std::optional<int> code = script.Wait(90s);
            if (code == 0)
                return script.Out();
            said = script.Err();
            if (!code || *code == 1 || *code == 124 || std::chrono::steady_clock::now() >= until)
                break;
            std::this_thread::sleep_for(1s);
        }
        std::fprintf(stderr, "%s: %s\n", name.c_str(), said.c_str());
        return std::nullopt;
    }
    // Chooses the menu item `name` of the process through its accessibility tree.
    bool Choose(const Child& process, const std::string& name) {
        return Atspi({DADUZ_ATSPI_PRESS, std::to_string(process.Pid()), name}, "choose")
            .has_value();
    }
    // Presses the push button `name` of the process through its accessibility tree.
    bool PressButton(const Child& process, const std::string& name) {
        return Atspi({DADUZ_ATSPI_PRESS, "--button", std::to_string(process.Pid()), name},
                     "button")
            .has_value();
    }
    // What the process shows, read from its accessibility tree, once `wanted` is among it
    // (or after a minute).
    std::string Shows(const Child& process, const std::string& wanted) {
        std::string seen;
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < until) {
            seen = Atspi({DADUZ_ATSPI_TEXTS, std::to_string(process.Pid())}, "texts").value_or("");
            if (seen.find(wanted) != std::string::npos)
                break;
            std::this_thread::sleep_for(1s);
        }
        return seen;
    }
    // The colour of a pixel of the whole screen as ImageMagick names it ("srgb(11,98,184)").
    std::string Pixel(int x, int y) {
        const std::string shot = folder_.path().toStdString() + "/screen.png";
        if (!session_->Tool({"import", "-window", "root", shot}))
            return {};
        const auto colour = session_->Tool(
            {"convert", shot, "-format",
             "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]", "info:"});
        return colour ? Trim(*colour) : std::string();
    }
    // Where the process shows the element named `name` (any role): x, y, width, height.
    std::optional<std::array<int, 4>> Where(const Child& process, const std::string& name,
                                            const std::string& role = "any") {
        Child where("timeout",
                    {"60", "/usr/bin/python3", DADUZ_ATSPI_WHERE, std::to_string(process.Pid()),
                     role, name},
                    folder_.path().toStdString() + "/where", ProgramEnv());
        if (where.Wait(90s) != 0)
            return std::nullopt;
        std::array<int, 4> box{};
        std::istringstream in(where.Out());
        if (!(in >> box[0] >> box[1] >> box[2] >> box[3]))
            return std::nullopt;
        return box;
    }
    // A drag as a hand makes it: pressed, moved in steps, let go.
    bool Drag(int x, int y, int toX, int toY) {
        auto tool = [&](std::vector<std::string> args) { return session_->Tool(args).has_value(); };
        if (!tool({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)}) ||
            !tool({"xdotool", "mousedown", "1"}))
            return false;
        // Past the drag distance first, then a pause: a loaded program starts the drag late,
        // and motion it has not yet seen as a drag's ends up outside it.
        tool({"xdotool", "mousemove", std::to_string(x + 12), std::to_string(y)});
        std::this_thread::sleep_for(400ms);
        for (int step = 1; step <= 8; ++step) {
            const int px = x + (toX - x) * step / 8, py = y + (toY - y) * step / 8;
            tool({"xdotool", "mousemove", std::to_string(px), std::to_string(py)});
            std::this_thread::sleep_for(80ms);
        }
        std::this_thread::sleep_for(400ms);
        return tool({"xdotool", "mouseup", "1"});
    }
    std::string Window(const std::string& title) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto found = session_->Tool(
                {"xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"});
            const std::string id = found ? Trim(*found) : std::string();
            if (!id.empty() && session_->Tool({"xdotool", "windowactivate", "--sync", id}))
                return id;
            std::this_thread::sleep_for(200ms);
        }
        return {};
    }
    bool Keys(const std::string& window, const std::vector<std::string>& keys) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::vector<std::string> args = {"xdotool", "windowfocus", "--sync", window, "key"};
            args.insert(args.end(), keys.begin(), keys.end());
            if (session_->Tool(args))
                return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }
    bool Type(const std::string& window, const std::string& text) {
        // Each Cyrillic letter remaps a spare key first: a loaded server drops letters typed
        // faster than it takes the remapping.
        const bool remapped = std::any_of(text.begin(), text.end(),
                                          [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        return session_->Tool({"xdotool", "windowfocus", "--sync", window, "type", "--delay",
                               remapped ? "60" : "30", text})
            .has_value();
    }
    // The home window stands over the main window at start: closed with alt+F4, and gone from
    // the screen before the main window takes the keyboard.
    bool CloseHome() {
        const std::string home = Window("Начало работы");
        if (home.empty() || !Keys(home, {"alt+F4"}))
            return false;
        return Eventually([&] {
            const auto shown =
                session_->Tool({"xdotool", "search", "--onlyvisible", "--name", "^Начало работы$"});
            return !shown || Trim(*shown).empty();
        });
    }
    // Picks `path` in the file panel the host opened.
    bool Pick(const std::string& path) {
        const std::string panel = Window("Подключить таблицу: CSV или XLSX");
        if (panel.empty())
            return false;
        std::this_thread::sleep_for(300ms);
        return Type(panel, path) && Keys(panel, {"Return"});
    }
    std::string Jq(const std::string& filter, const fs::path& file) {
        Child jq("jq", {"-r", filter, file.string()}, folder_.path().toStdString() + "/jq");
        jq.Wait(20s);
        return Trim(jq.Out());
    }
    template <class Check>
    bool Eventually(Check check, int tries = 400) {
        for (int i = 0; i < tries; ++i) {
            if (check())
                return true;
            std::this_thread::sleep_for(25ms);
        }
        return false;
    }
    std::string Csv(const std::string& name, const std::string& text) {
        const std::string path = folder_.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    QTemporaryDir folder_;
    std::unique_ptr<DisplaySession> session_;
    std::unique_ptr<Child> daemon_;
    std::string bus_;
    std::string share_;
    fs::path data_;
};

TEST_F(TableWindowsDisplay, ACsvIsConnectedWatchedAndReadAgainOnceItSettles) {
    const std::string csv = Csv("prices.csv", "Артикул;Цена\nA-1;100\nA-2;200\n");
    // The program itself: "Импорт таблицы" in the "Файл" menu.
    ASSERT_TRUE(Bus()) << "no session bus";
    auto host = Program("connect");
    // The home window stands over the main window at start: closed first, so the main
    // window is the one in front and free to use.
    ASSERT_TRUE(PressOn(*host, "Начало работы", {"alt+F4"})) << host->Err();
    ASSERT_FALSE(WindowOf(*host, "Daduz Dorvane").empty()) << host->Err();
    // The item is chosen as a screen reader's user chooses it: by its name, through its own
    // action, so its place among the items that come and go does not matter.
    ASSERT_TRUE(Choose(*host, "Импорт таблицы"))
        << Slurp(folder_.path().toStdString() + "/choose.err");
    ASSERT_TRUE(Pick(csv)) << host->Err();
    const std::string dialog = Window("Подключить таблицу");
    ASSERT_FALSE(dialog.empty()) << host->Err();
    const fs::path shot = folder_.path().toStdString() + "/connect.png";
    EXPECT_TRUE(session_->Tool({"import", "-window", dialog, shot.string()}));
    EXPECT_TRUE(fs::exists(shot));
    // The header row is on screen: the first column's toggle (the first check box without a
    // caption) shows the ticked fill, which goes when it is unticked and comes back.
    const auto toggle = Where(*host, "", "check box");
    ASSERT_TRUE(toggle) << Slurp(folder_.path().toStdString() + "/where.err");
    const int tx = (*toggle)[0] + (*toggle)[2] / 2, ty = (*toggle)[1] + (*toggle)[3] / 2 - 4;
    const std::string ticked = Pixel(tx, ty);
    auto click = [&] {
        return session_->Tool({"xdotool", "mousemove", "--sync", std::to_string(tx),
                               std::to_string(ty + 4), "click", "1"})
            .has_value();
    };
    ASSERT_TRUE(click());
    std::string unticked;
    EXPECT_TRUE(Eventually([&] { return (unticked = Pixel(tx, ty)) != ticked; }, 80)) << ticked;
    ASSERT_TRUE(click());
    EXPECT_TRUE(Eventually([&] { return Pixel(tx, ty) == ticked; }, 80)) << unticked;
    // The ticked fill is the selection's blue, not the header's background.
    int r = 0, g = 0, b = 0;
    ASSERT_EQ(std::sscanf(ticked.c_str(), "srgb(%d,%d,%d)", &r, &g, &b), 3) << ticked;
    EXPECT_GT(b, r + 60) << ticked;
    // The toggle holds the keyboard now (Return would tick it again): the dialog's own button.
    ASSERT_TRUE(PressButton(*host, "Подключить"))
        << Slurp(folder_.path().toStdString() + "/button.err");
    ASSERT_TRUE(host->WaitFor("data Таблица «prices» подключена")) << host->Out() << host->Err();
    EXPECT_EQ(Jq(".items | length", data_ / "index.json"), "1");
    const std::string id = Jq(".items[0].id", data_ / "index.json");
    EXPECT_EQ(Jq(".tables[\"" + id + "\"].watch", data_.parent_path() / "live-tables.json"),
              "true");

    // Rewritten in three steps: read once, after the writes stopped.
    const std::string before = Jq(".items[0].sha256", data_ / "index.json");
    {
        std::ofstream out(csv, std::ios::binary | std::ios::trunc);
        out << "Артикул;Цена\n" << std::flush;
        std::this_thread::sleep_for(300ms);
        out << "A-1;150\n" << std::flush;
        std::this_thread::sleep_for(300ms);
        out << "A-2;250\n" << std::flush;
    }
    std::vector<std::string> seen = {before};
    // Two quiet polls 3 s apart, with room for a loaded machine.
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
        const std::string now = Jq(".items[0].sha256", data_ / "index.json");
        if (!now.empty() && now != seen.back())
            seen.push_back(now);
        std::this_thread::sleep_for(250ms);
    }
    EXPECT_EQ(seen.size(), 2u) << host->Out();
    host->Kill();
}

TEST_F(TableWindowsDisplay, TheSecondSheetOfABookIsChosenFromTheSheetMenu) {
    // The book as a spreadsheet program saves it: written by openpyxl.
    const std::string book = folder_.path().toStdString() + "/book.xlsx";
    Child make("/usr/bin/python3",
               {"-c",
                "import openpyxl, sys\n"
                "wb = openpyxl.Workbook()\n"
                "ws = wb.active\n"
                "ws.title = 'Товары'\n"
                "ws.append(['Артикул', 'Название'])\n"
                "ws.append(['A-1', 'Чай'])\n"
                "ws = wb.create_sheet('Цены')\n"
                "ws.append(['Артикул', 'Цена'])\n"
                "ws.append(['A-1', 'R-42'])\n"
                "ws = wb.create_sheet('Склад')\n"
                "ws.append(['Артикул', 'Остаток'])\n"
                "ws.append(['A-1', 5])\n"
                "wb.save(sys.argv[1])\n",
                book},
               folder_.path().toStdString() + "/openpyxl");
    ASSERT_EQ(make.Wait(60s), 0) << make.Err();
    ASSERT_TRUE(Bus()) << "no session bus";
    auto host = Program("sheets");
    ASSERT_TRUE(PressOn(*host, "Начало работы", {"alt+F4"})) << host->Err();
    ASSERT_FALSE(WindowOf(*host, "Daduz Dorvane").empty()) << host->Err();
    ASSERT_TRUE(Choose(*host, "Импорт таблицы"))
        << Slurp(folder_.path().toStdString() + "/choose.err");
    ASSERT_TRUE(Pick(book)) << host->Err();
    ASSERT_FALSE(Window("Подключить таблицу").empty()) << host->Err();
    std::string shown = Shows(*host, "Название");
    ASSERT_NE(shown.find("Название"), std::string::npos) << shown;

    // The sheet button opens its menu; the menu is left out of the accessibility tree, so
    // its rows are read once the keyboard moves into it, and the second is chosen by keys.
    Child reader("/usr/bin/python3", {DADUZ_ATSPI_MENU, std::to_string(host->Pid())},
                 folder_.path().toStdString() + "/menu-rows", ProgramEnv());
    ASSERT_TRUE(reader.WaitFor("ready", 30s)) << reader.Err();
    const auto button = Where(*host, "Товары", "push button");
    ASSERT_TRUE(button) << Slurp(folder_.path().toStdString() + "/where.err");
    // The keyboard goes into the menu once its window shows.
    const auto windows = [&] { return VisibleWindows(*host); };
    const auto before = windows();
    ASSERT_TRUE(session_->Tool({"xdotool", "mousemove", "--sync",
                                std::to_string((*button)[0] + (*button)[2] / 2),
                                std::to_string((*button)[1] + (*button)[3] / 2), "click", "1"}));
    ASSERT_TRUE(Eventually([&] { return windows() > before; }, 800)) << "the sheet menu did not open";
    ASSERT_TRUE(session_->Tool({"xdotool", "key", "Down"}));
    ASSERT_EQ(reader.Wait(40s), std::optional<int>(0)) << reader.Err() << host->Err();
    const std::string rows = reader.Out();
    for (const char* row : {"menu item | Товары | True", "menu item | Цены | True",
                            "menu item | Склад | True"})
        EXPECT_NE(rows.find(row), std::string::npos) << row << "\n" << rows;
    ASSERT_TRUE(session_->Tool({"xdotool", "key", "--delay", "100", "Down", "Return"}));

    // The preview is read again from the chosen sheet; the data set is named for it.
    shown = Shows(*host, "R-42");
    ASSERT_NE(shown.find("R-42"), std::string::npos) << shown;
    ASSERT_TRUE(PressButton(*host, "Подключить"))
        << Slurp(folder_.path().toStdString() + "/button.err");
    ASSERT_TRUE(host->WaitFor("data Таблица «book — Цены» подключена"))
        << host->Out() << host->Err();
    EXPECT_EQ(Jq(".items | length", data_ / "index.json"), "1");
    EXPECT_EQ(Jq(".items[0].name", data_ / "index.json"), "book — Цены");
    host->Kill();
}

TEST_F(TableWindowsDisplay, ACsvConnectedFromTheDataPanelFillsTheOpenLabelsFields) {
    const std::string csv = Csv("goods.csv", "Артикул;Цена\nB-77;100\nB-78;200\n");
    const std::string label = folder_.path().toStdString() + "/variables.qx";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/variables.qx", label);
    ASSERT_TRUE(Bus()) << "no session bus";
    auto host = Program("panel", {label});
    ASSERT_FALSE(WindowOf(*host, "Daduz Dorvane").empty()) << host->Err();
    // Before: no table is connected; the label's fields are listed as missing.
    std::string shown = Shows(*host, "нет в источнике");
    ASSERT_NE(shown.find("нет в источнике"), std::string::npos) << shown;

    // "+" opens the sources dialog; its "Выбрать файл" the open panel and the connect dialog.
    ASSERT_TRUE(PressButton(*host, "Выбрать источники"))
        << Slurp(folder_.path().toStdString() + "/button.err");
    ASSERT_FALSE(Window("Источники данных").empty()) << host->Err();
    ASSERT_TRUE(PressButton(*host, "Выбрать файл")) << Slurp(folder_.path().toStdString() + "/button.err");
    ASSERT_TRUE(Pick(csv)) << host->Err();
    const std::string dialog = Window("Подключить таблицу");
    ASSERT_FALSE(dialog.empty()) << host->Err();
    ASSERT_TRUE(Keys(dialog, {"Return"}));
    ASSERT_TRUE(host->WaitFor("data Таблица «goods» подключена")) << host->Out() << host->Err();
    // The sources dialog again, the new table chosen as main: "Готово" stores it.
    ASSERT_FALSE(Window("Источники данных").empty()) << host->Err();
    ASSERT_TRUE(PressButton(*host, "Готово")) << Slurp(folder_.path().toStdString() + "/button.err");

    // The data set is the label's main table, and the field takes the first row's value.
    const std::string id = Jq(".items[0].id", data_ / "index.json");
    ASSERT_FALSE(id.empty());
    const fs::path sources = data_.parent_path() / "daduz-data.json";
    EXPECT_TRUE(Eventually([&] { return Jq(".. | .main? // empty", sources) == id; }))
        << Slurp(sources);
    shown = Shows(*host, "B-77");
    EXPECT_NE(shown.find("B-77"), std::string::npos) << shown;
    EXPECT_NE(shown.find("goods"), std::string::npos) << shown;

    // The column dragged from the panel onto the middle of the label, its barcode of the
    // field "Артикул": one edit that points the barcode at the column, told on the data line.
    // Where the row stays: the panel is rebuilt once more when the connect message shows.
    auto row = Where(*host, "Цена");
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(500ms);
        const auto again = Where(*host, "Цена");
        if (again == row)
            break;
        row = again;
    }
    const auto canvas = Where(*host, "Холст");
    ASSERT_TRUE(row && canvas) << Slurp(folder_.path().toStdString() + "/where.err");
    // The label is fitted into the middle of the workspace at open: its middle is on the
    // label (there, its barcode).
    // A drag the loaded server lost (nothing said on the data line since) is made again.
    const std::string told = "data «Артикул» теперь берёт «Цена» вместо «Артикул». Отменить — Ctrl+Z.";
    const auto dataLines = [&] {
        const std::string out = host->Out();
        size_t n = 0;
        for (size_t at = out.find("data "); at != std::string::npos; at = out.find("data ", at + 1))
            ++n;
        return n;
    };
    bool dropped = false;
    for (int attempt = 0; attempt < 3 && !dropped; ++attempt) {
        const size_t before = dataLines();
        ASSERT_TRUE(Drag((*row)[0] + 20, (*row)[1] + (*row)[3] / 2, (*canvas)[0] + (*canvas)[2] / 2,
                         (*canvas)[1] + (*canvas)[3] / 2));
        dropped = host->WaitFor(told);
        if (!dropped && dataLines() != before)
            break;  // the drop did something else: no second try
    }
    ASSERT_TRUE(dropped) << host->Out() << host->Err();

    // The table view, from the card's menu: the window is named for the data set. The menu
    // is left out of the accessibility tree: its first row is taken with the keyboard.
    const std::string where = folder_.path().toStdString() + "/more";
    Child more("timeout", {"60", "/usr/bin/python3", DADUZ_ATSPI_WHERE, "--in", "goods",
                           std::to_string(host->Pid()), "push button", "Ещё"},
               where, ProgramEnv());
    ASSERT_EQ(more.Wait(90s), 0) << more.Err();
    std::array<int, 4> box{};
    std::istringstream(more.Out()) >> box[0] >> box[1] >> box[2] >> box[3];
    const auto windows = [&] { return VisibleWindows(*host); };
    const auto before = windows();
    ASSERT_TRUE(session_->Tool({"xdotool", "mousemove", "--sync",
                                std::to_string(box[0] + box[2] / 2),
                                std::to_string(box[1] + box[3] / 2), "click", "1"}));
    // The keys go into the menu once its window shows.
    ASSERT_TRUE(Eventually([&] { return windows() > before; }, 800)) << "the menu did not open";
    ASSERT_TRUE(session_->Tool({"xdotool", "key", "--delay", "150", "Down", "Return"}));
    EXPECT_FALSE(WindowOf(*host, "goods").empty()) << host->Err();
    host->Kill();
}

TEST_F(TableWindowsDisplay, AGoogleSheetConnectedFromTheDataPanelBecomesTheLabelsTable) {
    test::MakerServer server{test::MakerServer::Kind::Tls, {}, {},
                             {"docs.google.com", "*.googleusercontent.com"}};
    server.Routes(R"({"routes":[{"path":")" + std::string(kExport) +
                  R"(","text":"Артикул;Цена\nG-5;500\n","headers":{"Content-Type":"text/csv"}}]})");
    const std::string label = folder_.path().toStdString() + "/variables.qx";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/variables.qx", label);
    ASSERT_TRUE(Bus()) << "no session bus";
    auto host = Program("google", {label},
                        {"DADUZ_TEST_GOOGLE_CA=" + server.CaPem(),
                         "DADUZ_TEST_GOOGLE_CONNECT_TO=::127.0.0.1:" + std::to_string(server.Port())});
    ASSERT_FALSE(WindowOf(*host, "Daduz Dorvane").empty()) << host->Err();
    // The Google dialog is the sources dialog's "Google Таблица".
    ASSERT_TRUE(PressButton(*host, "Выбрать источники"))
        << Slurp(folder_.path().toStdString() + "/button.err");
    ASSERT_FALSE(Window("Источники данных").empty()) << host->Err();
    ASSERT_TRUE(PressButton(*host, "Google Таблица"))
        << Slurp(folder_.path().toStdString() + "/button.err");
    const std::string dialog = Window("Google Таблица");
    ASSERT_FALSE(dialog.empty()) << host->Err();
    ASSERT_TRUE(Type(dialog, kLink));
    ASSERT_TRUE(Keys(dialog, {"Return"}));
    const std::string connect = Window("Подключить таблицу");
    ASSERT_FALSE(connect.empty()) << host->Out() << host->Err();
    ASSERT_TRUE(Keys(connect, {"Return"}));
    ASSERT_TRUE(host->WaitFor("подключена")) << host->Out() << host->Err();
    ASSERT_FALSE(Window("Источники данных").empty()) << host->Err();
    ASSERT_TRUE(PressButton(*host, "Готово")) << Slurp(folder_.path().toStdString() + "/button.err");
    const std::string id = Jq(".items[0].id", data_ / "index.json");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(Jq(".items[0].sourcePath", data_ / "index.json"), kLink);
    const fs::path sources = data_.parent_path() / "daduz-data.json";
    EXPECT_TRUE(Eventually([&] { return Jq(".. | .main? // empty", sources) == id; }))
        << Slurp(sources);
    const std::string shown = Shows(*host, "G-5");
    EXPECT_NE(shown.find("G-5"), std::string::npos) << shown;
    host->Kill();
}

TEST_F(TableWindowsDisplay, AnOldFormatIsRefusedWithAMessage) {
    const std::string xls = Csv("old.xls", "not a book");
    auto host = Host({"connect"}, "xls");
    ASSERT_TRUE(Pick(xls));
    const std::string message = Window("Подключить таблицу");
    ASSERT_FALSE(message.empty());
    ASSERT_TRUE(Keys(message, {"Return"}));
    ASSERT_TRUE(host->WaitFor("none\n")) << host->Out();
    EXPECT_FALSE(fs::exists(data_ / "index.json"));
    host->Kill();
}

TEST_F(TableWindowsDisplay, TheGoogleDialogTellsA404AndConnectsAGoodLink) {
    test::MakerServer server{test::MakerServer::Kind::Tls, {}, {},
                             {"docs.google.com", "*.googleusercontent.com"}};
    const std::vector<std::string> env = {
        "DADUZ_TEST_GOOGLE_CA=" + server.CaPem(),
        "DADUZ_TEST_GOOGLE_CONNECT_TO=::127.0.0.1:" + std::to_string(server.Port())};
    auto answer = [&](const std::string& route) {
        server.Routes(R"({"routes":[{"path":")" + std::string(kExport) + "\"," + route + "}]}");
    };

    answer(R"("status":404,"text":"no")");
    ASSERT_TRUE(Bus()) << "no session bus";
    auto host = Host({"google"}, "google", env);
    std::string dialog = Window("Google Таблица");
    ASSERT_FALSE(dialog.empty()) << host->Err();
    ASSERT_TRUE(Type(dialog, kLink));
    ASSERT_TRUE(Keys(dialog, {"Return"}));
    // The window stays with the answer told under the field once the download is over;
    // nothing is stored.
    const std::string notFound =
        "Таблица или лист по ссылке не найдены. Скопируйте ссылку заново, открыв нужный лист";
    const std::string told = Shows(*host, notFound);
    ASSERT_NE(told.find(notFound), std::string::npos) << told;
    EXPECT_FALSE(Window("Google Таблица").empty());
    EXPECT_FALSE(fs::exists(data_ / "index.json"));
    EXPECT_EQ(host->Out(), "ready\n");

    answer(R"("text":"Артикул;Цена\nA-1;100\n","headers":{"Content-Type":"text/csv"})");
    ASSERT_TRUE(Keys(dialog, {"Return"}));
    const std::string connect = Window("Подключить таблицу");
    ASSERT_FALSE(connect.empty()) << host->Out();
    ASSERT_TRUE(Keys(connect, {"Return"}));
    ASSERT_TRUE(host->WaitFor("connected ")) << host->Out();
    EXPECT_EQ(Jq(".items[0].sourcePath", data_ / "index.json"), kLink);
    EXPECT_EQ(Jq(".items[0].name", data_ / "index.json"), "Google Таблица");
    host->Kill();
    for (const auto& entry : fs::directory_iterator(data_.parent_path()))
        EXPECT_NE(entry.path().filename().string().rfind("google-", 0), 0u) << entry.path();
}

TEST_F(TableWindowsDisplay, ClosingTheGoogleDialogDuringADownloadLeavesNothing) {
    test::MakerServer server{test::MakerServer::Kind::Tls, {}, {},
                             {"docs.google.com", "*.googleusercontent.com"}};
    server.Routes(R"({"routes":[{"path":")" + std::string(kExport) +
                  R"(","text":"a;b\n1;2\n","delay":20}]})");
    auto host = Host({"google"}, "slow",
                     {"DADUZ_TEST_GOOGLE_CA=" + server.CaPem(),
                      "DADUZ_TEST_GOOGLE_CONNECT_TO=::127.0.0.1:" + std::to_string(server.Port())});
    const std::string dialog = Window("Google Таблица");
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(Type(dialog, kLink));
    ASSERT_TRUE(Keys(dialog, {"Return"}));
    std::this_thread::sleep_for(800ms);
    ASSERT_TRUE(Keys(dialog, {"Escape"}));
    ASSERT_TRUE(host->WaitFor("none\n", 10s)) << host->Out();
    EXPECT_FALSE(fs::exists(data_ / "index.json"));
    if (fs::exists(data_.parent_path()))
        for (const auto& entry : fs::directory_iterator(data_.parent_path()))
            EXPECT_NE(entry.path().filename().string().rfind("google-", 0), 0u);
    host->Kill();
}

TEST_F(TableWindowsDisplay, ADamagedLibraryIsOfferedBackOnceAndRestored) {
    const std::string csv = Csv("small.csv", "a;b\n1;2\n");
    for (const char* name : {"A", "B"}) {
        Child put(DADUZ_TABLE_TOOL, {"library", "put", csv, name},
                  folder_.path().toStdString() + "/put-" + name,
                  {"HOME=" + folder_.path().toStdString(), "XDG_DATA_HOME=" + share_});
        ASSERT_EQ(put.Wait(30s), 0) << put.Err();
    }
    const std::string previous = Slurp(data_ / "previous.json");
    {
        std::string index = Slurp(data_ / "index.json");
        index.insert(index.find("\"id\""), "\"extra\":\"x\",");
        std::ofstream(data_ / "index.json", std::ios::binary | std::ios::trunc) << index;
    }
    // The program itself asks once its main window is up and no other window of the user's
    // stands over it: the home window shown at start is closed first.
    auto host = Program("program");
    ASSERT_TRUE(PressOn(*host, "Начало работы", {"alt+F4"})) << host->Err();
    const std::string prompt = Window("Список таблиц повреждён");
    ASSERT_FALSE(prompt.empty()) << host->Err();
    ASSERT_TRUE(Keys(prompt, {"Return"}));
    ASSERT_TRUE(host->WaitFor("data Список таблиц восстановлен")) << host->Out();
    EXPECT_EQ(Slurp(data_ / "index.json"), previous);
    bool kept = false;
    for (const auto& entry : fs::directory_iterator(data_))
        kept |= entry.path().filename().string().rfind("unreadable-", 0) == 0;
    EXPECT_TRUE(kept);
    host->Kill();

    // A healthy library: no question. The question and the data panel's damage row follow
    // one reading of the library, taken before the panel is built: once the panel's header
    // shows with a label open, neither the row nor the question is there, nor to come.
    host->Wait(10s);
    const std::string label = folder_.path().toStdString() + "/variables.qx";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/variables.qx", label);
    ASSERT_TRUE(Bus()) << "no session bus";
    auto again = Program("healthy", {label});
    ASSERT_FALSE(WindowOf(*again, "Daduz Dorvane").empty()) << again->Err();
    const std::string panel = Shows(*again, "push button | Выбрать источники");
    ASSERT_NE(panel.find("push button | Выбрать источники"), std::string::npos) << panel;
    EXPECT_EQ(panel.find("Список таблиц повреждён"), std::string::npos) << panel;
    EXPECT_FALSE(session_->Tool({"xdotool", "search", "--onlyvisible", "--name",
                                 "^Список таблиц повреждён$"}));
    EXPECT_EQ(again->Out().find("data Список таблиц"), std::string::npos) << again->Out();
    again->Kill();
}

// The data notes and the row preview of the real program: a data set stored with the
// table tool and made the main source of a label's id in the label sources file.
class RowPreviewDisplay : public TableWindowsDisplay {
  protected:
    std::string Connect(const std::string& csv, const std::string& title, const std::string& labelFile) {
        Child put(DADUZ_TABLE_TOOL, {"library", "put", csv, title}, folder_.path().toStdString() + "/put",
                  {"HOME=" + folder_.path().toStdString(), "XDG_DATA_HOME=" + share_});
        EXPECT_EQ(put.Wait(30s), 0) << put.Err();
        const std::string id = Jq(".items[0].id", data_ / "index.json");
        const std::string label = folder_.path().toStdString() + "/" + fs::path(labelFile).filename().string();
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/" + labelFile, label);
        const std::string labelId = Jq(".id", label);
        std::ofstream(data_.parent_path() / "daduz-data.json", std::ios::binary)
            << R"({"version":1,"labels":{")" << labelId << R"(":{"main":")" << id
            << R"(","codes":[],"extra":[],"files":[]}},"markets":{}})";
        return label;
    }
    // The barcodes ZXingReader reads on the whole screen.
    std::string Barcodes() {
        const std::string shot = folder_.path().toStdString() + "/canvas.png";
        if (!session_->Tool({"import", "-window", "root", shot}))
            return {};
        return session_->Tool({"ZXingReader", shot}).value_or("");
    }
    // The notes badge named `badgeName` pressed until the popover opens; the number of the
    // program's visible windows before it, or none. The popover is a popup, left out of the
    // accessibility tree: it is seen as one more window.
    std::optional<long> OpenNotes(const Child& host, const std::string& badgeName) {
        std::optional<std::array<int, 4>> badge;
        if (!Eventually([&] { return (badge = Where(host, badgeName)).has_value(); }, 40))
            return std::nullopt;
        const long before = VisibleWindows(host);
        Click(*badge);
        if (!Eventually([&] { return VisibleWindows(host) > before; }, 800))
            return std::nullopt;
        std::this_thread::sleep_for(500ms);
        return before;
    }
    void Click(const std::array<int, 4>& box) {
        ASSERT_TRUE(session_->Tool({"xdotool", "mousemove", "--sync", std::to_string(box[0] + box[2] / 2),
                                    std::to_string(box[1] + box[3] / 2), "click", "1"}));
    }
};

TEST_F(RowPreviewDisplay, TheCanvasShowsTheLabelFilledWithThePreviewedRow) {
    const std::string label = Connect(std::string(DADUZ_TEST_DATA) + "/tables/small.csv", "Цены", "row-barcode.qx");
    ASSERT_TRUE(Bus()) << "no session bus";
    auto host = Program("rows", {label});
    ASSERT_FALSE(WindowOf(*host, "Daduz Dorvane").empty()) << host->Err();
    std::string read;
    EXPECT_TRUE(Eventually([&] { return (read = Barcodes()).find("4607001234567") != std::string::npos; }, 120))
        << read;
    ASSERT_TRUE(PressButton(*host, "Следующая строка")) << Slurp(folder_.path().toStdString() + "/button.err");
    EXPECT_TRUE(Eventually([&] { return (read = Barcodes()).find("4607001234574") != std::string::npos; }, 120))
        << read;
    const std::string shown = Shows(*host, "Строка 2 из 3");
    EXPECT_NE(shown.find("Строка 2 из 3"), std::string::npos) << shown;
    host->Kill();
}

// How many pixels of `colours` lie in the box of screen pixels [dx0, dx1) × [dy0, dy1)
// around the point (x, y) mm of the 58 mm label on a photograph of the screen; -1 when the
// label is not on it.
int PixelsNear(const std::string& shot, double x, double y, std::array<int, 4> box,
               std::initializer_list<QRgb> colours) {
    const QImage image = QImage(QString::fromStdString(shot)).convertToFormat(QImage::Format_RGB32);
    const testing::Paper paper = testing::FindWhitePaper(image);
    if (paper.Left < 0 || paper.Right - paper.Left < 100)
        return -1;
    const double mm = (paper.Right - paper.Left + 1) / 58.0;
    const int cx = paper.Left + int(x * mm), cy = paper.Top + int(y * mm);
    int found = 0;
    for (int py = std::max(0, cy + box[2]); py < std::min(image.height(), cy + box[3]); ++py)
        for (int px = std::max(0, cx + box[0]); px < std::min(image.width(), cx + box[1]); ++px) {
            const QRgb c = image.pixel(px, py);
            for (const QRgb m : colours)
                found += std::abs(qRed(c) - qRed(m)) < 8 && std::abs(qGreen(c) - qGreen(m)) < 8 &&
                         std::abs(qBlue(c) - qBlue(m)) < 8;
        }
    return found;
}

// The overflow marker's fill or ink, in either theme, right of the fixed "{Наименование}"
// frame of row-barcode.qx (x 4 to 15 mm, from y 33 mm).
int MarkerPixels(const std::string& shot) {
    return PixelsNear(shot, 15, 33, {0, 40, -20, 25}, {0xFDE3E3, 0x4A2526, 0xC62828, 0xFF8A80});
}

TEST_F(RowPreviewDisplay, AFixedFrameIsMarkedOnlyOnTheRowsWhoseTextItCuts) {
    const std::string label = Connect(std::string(DADUZ_TEST_DATA) + "/tables/small.csv", "Цены", "row-barcode.qx");
    ASSERT_TRUE(Bus()) << "no session bus";
    auto host = Program("marks", {label});
    ASSERT_FALSE(WindowOf(*host, "Daduz Dorvane").empty()) << host->Err();
    const std::string shot = folder_.path().toStdString() + "/marks.png";
    const auto marked = [&] {
        return session_->Tool({"import", "-window", "root", shot}) ? MarkerPixels(shot) : -1;
    };
    // Row 1, «Чай "Лесной"», runs past the 11 mm frame; row 2, «Кофе», fits; row 3,
    // «Сахар, песок», does not.
    int pixels = -1;
    EXPECT_TRUE(Eventually([&] { return (pixels = marked()) > 10; }, 120)) << pixels;
    ASSERT_TRUE(PressButton(*host, "Следующая строка"));
    ASSERT_NE(Shows(*host, "Строка 2 из 3").find("Строка 2 из 3"), std::string::npos);
    EXPECT_TRUE(Eventually([&] { return (pixels = marked()) == 0; }, 120)) << pixels;
    ASSERT_TRUE(PressButton(*host, "Следующая строка"));
    ASSERT_NE(Shows(*host, "Строка 3 из 3").find("Строка 3 из 3"), std::string::npos);
    EXPECT_TRUE(Eventually([&] { return (pixels = marked()) > 10; }, 120)) << pixels;
    host->Kill();
}

// Pixels of `colours` left of the element placed at (x, y) mm, where its data badge is.
int BadgePixels(const std::string& shot, double x, double y, std::initializer_list<QRgb> colours) {
    return PixelsNear(shot, x, y, {-30, 4, -20, 20}, colours);
}

TEST_F(RowPreviewDisplay, TheBadgeOfAColumnTheTableLacksIsInErrorColoursUntilTheFieldIsPointedAgain) {
    const std::string label = Connect(std::string(DADUZ_TEST_DATA) + "/tables/small.csv", "Цены", "row-barcode.qx");
    // The name's field points at a column the table does not have; the barcode's is there.
    const std::string repointed =
        Trim(session_->Tool({"jq", "-c", R"((.variables[] | select(.name == "Наименование") | .column) = "Нет такого")",
                             label}).value_or(""));
    ASSERT_FALSE(repointed.empty());
    std::ofstream(label, std::ios::binary | std::ios::trunc) << repointed;
    ASSERT_TRUE(Bus()) << "no session bus";
    auto host = Program("badges", {label});
    ASSERT_FALSE(WindowOf(*host, "Daduz Dorvane").empty()) << host->Err();
    const std::string shot = folder_.path().toStdString() + "/badges.png";
    // Fill colours of the light and the dark theme: the error badge and the plain one.
    const std::initializer_list<QRgb> bad{0xFDE3E3, 0x4A2526}, plain{0xE6F0FB, 0x22374F};
    int name = -1, code = -1, nameOk = -1;
    EXPECT_TRUE(Eventually([&] {
        if (!session_->Tool({"import", "-window", "root", shot}))
            return false;
        name = BadgePixels(shot, 4, 26, bad);
        nameOk = BadgePixels(shot, 4, 26, plain);
        code = BadgePixels(shot, 4, 3, plain);
        return name > 10 && code > 10;
    }, 120)) << name << " " << code;
    EXPECT_EQ(nameOk, 0);
    EXPECT_EQ(BadgePixels(shot, 4, 3, bad), 0);

    // The field pointed at the table's column again from its own dialog (a double click on
    // the text that is only its token): the badge takes the plain colours.
    const QImage image = QImage(QString::fromStdString(shot)).convertToFormat(QImage::Format_RGB32);
    const testing::Paper paper = testing::FindWhitePaper(image);
    ASSERT_GE(paper.Left, 0);
    const double mm = (paper.Right - paper.Left + 1) / 58.0;
    ASSERT_TRUE(session_->Tool({"xdotool", "mousemove", "--sync", std::to_string(paper.Left + int(20 * mm)),
                                std::to_string(paper.Top + int(28.5 * mm)), "click", "--repeat", "2", "--delay",
                                "80", "1"}));
    const std::string dialog = Window("Поле «Наименование»");
    ASSERT_FALSE(dialog.empty()) << host->Err();
    std::this_thread::sleep_for(500ms);  // past the form's settling time
    // The column field is the second; what is typed must be what it holds (xdotool can
    // lose letters on a loaded server): both inputs then read the column's name.
    const auto typed = [&] {
        const std::string texts = Atspi({DADUZ_ATSPI_TEXTS, std::to_string(host->Pid())}, "texts").value_or("");
        size_t n = 0;
        for (size_t at = texts.find("text |  | Наименование\n"); at != std::string::npos;
             at = texts.find("text |  | Наименование\n", at + 1))
            ++n;
        return n >= 2;
    };
    ASSERT_TRUE(Keys(dialog, {"Tab"}));
    bool took = false;
    for (int attempt = 0; attempt < 5 && !took; ++attempt) {
        ASSERT_TRUE(Keys(dialog, {"ctrl+a"}));
        ASSERT_TRUE(Type(dialog, "Наименование"));
        took = Eventually(typed, 15);
    }
    ASSERT_TRUE(took) << Atspi({DADUZ_ATSPI_TEXTS, std::to_string(host->Pid())}, "texts").value_or("");
    ASSERT_TRUE(Keys(dialog, {"Return"}));
    EXPECT_TRUE(Eventually([&] {
        if (!session_->Tool({"import", "-window", "root", shot}))
            return false;
        name = BadgePixels(shot, 4, 26, bad);
        nameOk = BadgePixels(shot, 4, 26, plain);
        return name == 0 && nameOk > 10;
    }, 120)) << name << " " << nameOk;
    host->Kill();
}

TEST_F(RowPreviewDisplay, TheNotesBadgeOpensTheNotesAndTheListIsSaved) {
    const std::string label = Connect(std::string(DADUZ_TEST_DATA) + "/tables/notes.csv", "Замечания", "notes.qx");
    ASSERT_TRUE(Bus()) << "no session bus";
    auto host = Program("notes", {label});
    ASSERT_FALSE(WindowOf(*host, "Daduz Dorvane").empty()) << host->Err();
    const std::string badgeName = "Замечания к данным: 4 строки";
    std::string shown = Shows(*host, badgeName);
    ASSERT_NE(shown.find(badgeName), std::string::npos) << shown;

    // The save button is reached with the keyboard (the last in the popover's focus chain).
    ASSERT_TRUE(OpenNotes(*host, badgeName)) << "the notes did not open";
    ASSERT_TRUE(session_->Tool({"xdotool", "key", "--delay", "200", "shift+Tab", "space"}));
    const std::string panel = Window("Замечания к данным");
    ASSERT_FALSE(panel.empty()) << host->Err();
    const std::string saved = folder_.path().toStdString() + "/notes-list.txt";
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(Keys(panel, {"ctrl+a"}));
    ASSERT_TRUE(Type(panel, saved) && Keys(panel, {"Return"}));
    const std::string expected =
        "Замечания к данным · Замечания\n"
        "\nКод «Честного знака» другого товара\nGTIN в коде не совпадает со штрихкодом товара. "
        "Проверьте коды или штрихкод.\nСтрока 5 — в коде 04607001234562, в столбце «GTIN» 04600000000008\n"
        "\nНет значения «Наименование»\nНа этикетке останется текст без значения. Заполните ячейки в таблице.\n"
        "Строка 4 — на этикетке «Товар: »\n"
        "\nОдинаковые штрихкоды\nОдин штрихкод стоит у разных товаров. Проверьте штрихкоды в таблице.\n"
        "Строка 2 — штрихкод 4607001234562, как в строке 3\nСтрока 3 — штрихкод 4607001234562, как в строке 2\n";
    EXPECT_TRUE(Eventually([&] { return fs::exists(saved) && Slurp(saved).size() == expected.size(); }, 400))
        << host->Err();
    const auto sum = [&](const std::string& path) {
        return Trim(session_->Tool({"sha256sum", path}).value_or("")).substr(0, 64);
    };
    std::ofstream(folder_.path().toStdString() + "/expected.txt", std::ios::binary) << expected;
    EXPECT_EQ(sum(saved), sum(folder_.path().toStdString() + "/expected.txt")) << Slurp(saved);
    host->Kill();
}

TEST_F(RowPreviewDisplay, ShowOnALineOfTheNotesMovesThePreviewToItsRow) {
    const std::string label = Connect(std::string(DADUZ_TEST_DATA) + "/tables/notes.csv", "Замечания", "notes.qx");
    ASSERT_TRUE(Bus()) << "no session bus";
    auto host = Program("show", {label});
    ASSERT_FALSE(WindowOf(*host, "Daduz Dorvane").empty()) << host->Err();
    const std::string badgeName = "Замечания к данным: 4 строки";
    std::string shown = Shows(*host, "Строка 1 из 4");
    ASSERT_NE(shown.find("Строка 1 из 4"), std::string::npos) << shown;
    const std::optional<long> before = OpenNotes(*host, badgeName);
    ASSERT_TRUE(before) << "the notes did not open";
    // The first group is open, its one line is row 5's (the code of another product): the
    // popover's keyboard chain is the first group's header, that line's "Показать", the
    // closed groups' headers (their lines are out of it) and "Сохранить список".
    ASSERT_TRUE(session_->Tool({"xdotool", "key", "--delay", "200", "Tab", "Tab", "space"}));
    // The popover closes and the preview stands on that row, the fourth of the table.
    EXPECT_TRUE(Eventually([&] { return VisibleWindows(*host) == *before; }, 400)) << "the notes stayed open";
    shown = Shows(*host, "Строка 4 из 4");
    EXPECT_NE(shown.find("Строка 4 из 4"), std::string::npos) << shown;
    host->Kill();
}

}  // namespace
}  // namespace daduz
