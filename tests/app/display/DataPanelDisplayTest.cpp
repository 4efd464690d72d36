// The data panel of the real program on a label filled from a table of the library: its
// card and fields, the row navigator, the source's menu (the table view, detaching, a
// missing file linked again), the block order kept across a restart, and a damaged
// library. Read over AT-SPI, driven with the pointer and the keyboard.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/display/ProgramDisplay.h"

namespace daduz::testing {
namespace {

// The label of tests/data/labels/variables.qx.
constexpr const char* kLabelId = "2b81210e-270b-544b-ba58-93f631dc15f7";

class DataPanelDisplayTest : public ProgramDisplayTest {
  protected:
    void SetUp() override {
        ProgramDisplayTest::SetUp();
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
        wm_ = WindowManager();
        ASSERT_TRUE(wm_) << "openbox did not start";
        ASSERT_TRUE(SessionBus());
        label_ = temp_ + "/variables.qx";
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/variables.qx", label_);
        // Another title: the tab would otherwise carry the variables block's name.
        const std::string retitled =
            Tool({"jq", "-c", ".title = \"Этикетка товара\"", label_}).value_or("");
        ASSERT_FALSE(retitled.empty());
        std::ofstream(label_, std::ios::binary | std::ios::trunc) << retitled;
        csv_ = temp_ + "/small.csv";
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/tables/small.csv", csv_);
    }
    std::string Profile() const { return root_ + "/runtime/profile"; }
    // The table stored as a data set of the library and made the label's main source.
    std::string PutAsMain(const std::string& name) {
        Process put(DADUZ_TABLE_TOOL, {"library", "put", csv_, name}, Output("put-" + name));
        EXPECT_EQ(put.Wait(60s), 0) << put.Err();
        const std::string id = Jq(".items[-1].id", Profile() + "/data/index.json");
        std::ofstream(Profile() + "/daduz-data.json", std::ios::binary | std::ios::trunc)
            << R"({"version":1,"labels":{")" << kLabelId << R"(":{"main":")" << id
            << R"(","codes":[],"extra":[],"files":[]}},"markets":{}})";
        return id;
    }
    std::string Jq(const std::string& filter, const std::string& file) {
        return Trim(Tool({"jq", "-r", filter, file}).value_or("none"));
    }
    // A click on the middle of a button that stands inside the element named `within`.
    bool ClickInside(const Process& program, const std::string& within, const std::string& name,
                     const std::string& role = "push button") {
        const std::optional<std::string> box = Atspi(
            {DADUZ_ATSPI_WHERE, "--in", within, std::to_string(program.Pid()), role, name});
        Box b;
        if (!box || !(std::istringstream(*box) >> b.X >> b.Y >> b.Width >> b.Height))
            return false;
        return Tool({"xdotool", "mousemove", "--sync", std::to_string(b.MidX()),
                     std::to_string(b.MidY()), "click", "1"})
            .has_value();
    }
    // The source card's "Ещё" menu open, then the item `downs` rows down (unavailable rows
    // and separators are stepped over) taken with Return, until `done` holds. Toolkits leave
    // popup menus out of the accessibility tree, so the menu is walked with the keyboard;
    // a walk the server lost a key of is left with Escape and made again.
    bool FromMenu(Process& program, const std::string& card, int downs,
                  const std::function<bool()>& done) {
        for (int i = 0; i < 4; ++i) {
            if (!Until([&] { return ClickInside(program, card, "Ещё") &&
                                    Until([&] { return PopupShows(program); }, 10s); }))
                return false;
            std::vector<std::string> keys{"xdotool", "key", "--delay", "150"};
            for (int d = 0; d < downs; ++d)
                keys.push_back("Down");
            keys.push_back("Return");
            Tool(keys);
            if (Until(done, 20s))
                return true;
            if (PopupShows(program))
                Tool({"xdotool", "key", "Escape"});
        }
        return false;
    }
    bool Started(Process& program) {
        return WindowOf(program, "^Daduz Dorvane$").has_value() &&
               Shows(program, "push button | Интеграции |");
    }

    std::unique_ptr<Process> wm_;
    std::string label_;
    std::string csv_;
};

TEST_F(DataPanelDisplayTest, TheCardFieldsAndNavigatorOfALabelFilledFromATable) {
    PutAsMain("Цены");
    Process program(Program(), {label_}, Output("program"));
    ASSERT_TRUE(Started(program)) << program.Err() << last_;
    ASSERT_TRUE(Shows(program, "label | A-1 |")) << last_;
    EXPECT_NE(last_.find("label | Цены |"), std::string::npos) << last_;
    EXPECT_NE(last_.find("label | 3 строки · обновлено "), std::string::npos) << last_;
    EXPECT_NE(last_.find("label | Строка 1 из 3 |"), std::string::npos) << last_;
    // The stand-in panel's own buttons are gone.
    EXPECT_EQ(last_.find("push button | Подключить таблицу |"), std::string::npos) << last_;
    Tool({"import", "-window", "root", Output("panel.png")});

    // One step on, then two more come back to the first row.
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Следующая строка"); }));
    ASSERT_TRUE(Shows(program, "label | Строка 2 из 3 |")) << last_;
    EXPECT_NE(last_.find("label | A-2 |"), std::string::npos) << last_;
    for (const char* row : {"label | Строка 3 из 3 |", "label | Строка 1 из 3 |"}) {
        ASSERT_TRUE(ClickOn(program, "push button", "Следующая строка"));
        ASSERT_TRUE(Shows(program, row)) << last_;
    }
    EXPECT_NE(last_.find("label | A-1 |"), std::string::npos) << last_;
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

TEST_F(DataPanelDisplayTest, TheMenuOpensTheTableAndDetachesIt) {
    PutAsMain("Цены");
    Process program(Program(), {label_}, Output("program"));
    ASSERT_TRUE(Started(program)) << program.Err() << last_;
    ASSERT_TRUE(Shows(program, "label | A-1 |")) << last_;

    ASSERT_TRUE(FromMenu(program, "Цены", 1, [&] { return !Named(program, "^Цены$").empty(); }))
        << program.Err() << Windows();
    Tool({"import", "-window", "root", Output("table-view.png")});
    ASSERT_TRUE(CloseByKey(program, "^Цены$", "Escape")) << program.Err();

    const std::string sources = Profile() + "/daduz-data.json";
    const std::string before = Jq(".labels[\"" + std::string(kLabelId) + "\"].main", sources);
    ASSERT_FALSE(before.empty());
    // Open, refresh, link, watch, then detach past the separator.
    ASSERT_TRUE(FromMenu(program, "Цены", 5, [&] {
        return Jq(".labels[\"" + std::string(kLabelId) + "\"].main", sources).empty();
    })) << FileText(sources);
    ASSERT_TRUE(Shows(program, "Источник откреплён от этикетки")) << last_;
    EXPECT_EQ(last_.find("filler | Цены |"), std::string::npos) << last_;
    // The label's marking-code field is still listed under "Честный знак".
    EXPECT_NE(last_.find("label | Честный знак |"), std::string::npos) << last_;
    EXPECT_NE(last_.find("label | Код маркировки |"), std::string::npos) << last_;
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

TEST_F(DataPanelDisplayTest, AMissingFileIsLinkedToAnotherFromTheMenu) {
    PutAsMain("Цены");
    const std::string copy = temp_ + "/copy.csv";
    fs::copy_file(csv_, copy);
    fs::remove(csv_);
    Process program(Program(), {label_}, Output("program"));
    ASSERT_TRUE(Started(program)) << program.Err() << last_;
    ASSERT_TRUE(Shows(program, "label | Файл не найден: small.csv |")) << last_;
    Tool({"import", "-window", "root", Output("missing.png")});

    // The refresh from the file is there but unavailable, as a reader reads the menu's
    // rows once the keyboard is in it.
    Process reader("/usr/bin/python3", {DADUZ_ATSPI_MENU, std::to_string(program.Pid())},
                   Output("menu-rows"));
    ASSERT_TRUE(reader.WaitFor("ready", 30s)) << reader.Err();
    ASSERT_TRUE(Until([&] { return ClickInside(program, "Цены", "Ещё") &&
                                   Until([&] { return PopupShows(program); }, 10s); }));
    ASSERT_TRUE(Tool({"xdotool", "key", "Down"}));
    ASSERT_EQ(reader.Wait(40s), std::optional<int>(0)) << reader.Err();
    EXPECT_NE(reader.Out().find("menu item | Обновить из файла | False"), std::string::npos)
        << reader.Out();
    EXPECT_NE(reader.Out().find("menu item | Связать с другим файлом | True"), std::string::npos)
        << reader.Out();
    // From "Открыть таблицу" one step, past the unavailable refresh, to the link.
    ASSERT_TRUE(Tool({"xdotool", "key", "--delay", "150", "Down", "Return"}));
    const std::string picker = "^Связать «Цены» с файлом: CSV или XLSX$";
    ASSERT_TRUE(WindowOf(program, picker)) << program.Err() << Windows();
    ASSERT_TRUE(TypeInto(program, picker, copy)) << program.Err();
    ASSERT_TRUE(Until([&] { return ShowsNow(program, "label | 3 строки · обновлено ") &&
                                   last_.find("Файл не найден") == std::string::npos; }))
        << last_;
    EXPECT_EQ(Jq(".items[0].sourcePath", Profile() + "/data/index.json"), copy);
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

TEST_F(DataPanelDisplayTest, TheBlockOrderIsKeptAcrossARestart) {
    PutAsMain("Цены");
    const std::string layout = Profile() + "/editor-layout.json";
    {
        Process program(Program(), {label_}, Output("program"));
        ASSERT_TRUE(Started(program)) << program.Err() << last_;
        const auto from = WhereOf(program, "push button", "Переменные");
        const auto to = WhereOf(program, "push button", "Интеграции");
        ASSERT_TRUE(from && to);
        // Dragged by its header above the data block, as a hand does it.
        const int x = from->X + 40, y = from->MidY(), toY = to->Y + 2;
        ASSERT_TRUE(Tool({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)}));
        ASSERT_TRUE(Tool({"xdotool", "mousedown", "1"}));
        for (int step = 1; step <= 10; ++step) {
            Tool({"xdotool", "mousemove", "--sync", std::to_string(x),
                  std::to_string(y + (toY - y) * step / 10)});
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(Tool({"xdotool", "mouseup", "1"}));
        ASSERT_TRUE(Until([&] { return Jq(".leftOrder | join(\",\")", layout) ==
                                       "left.variables,left.integrations,left.layers"; }))
            << FileText(layout);
        EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
    }
    Process again(Program(), {label_}, Output("again"));
    ASSERT_TRUE(Started(again)) << again.Err() << last_;
    EXPECT_TRUE(Until([&] {
        const auto variables = WhereOf(again, "push button", "Переменные");
        const auto data = WhereOf(again, "push button", "Интеграции");
        return variables && data && variables->Y < data->Y;
    }));
    Tool({"import", "-window", "root", Output("order.png")});
    EXPECT_EQ(Jq(".leftOrder | join(\",\")", layout), "left.variables,left.integrations,left.layers");
    EXPECT_EQ(CloseMainAndEnd(again), 0) << again.Err();
}

TEST_F(DataPanelDisplayTest, ADamagedLibraryShowsItsRow) {
    PutAsMain("Цены");
    PutAsMain("Остатки");
    const std::string index = Profile() + "/data/index.json";
    std::string damaged = FileText(index);
    damaged.insert(damaged.find("\"id\""), "\"extra\":\"x\",");
    std::ofstream(index, std::ios::binary | std::ios::trunc) << damaged;
    Process program(Program(), {label_}, Output("program"));
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    ASSERT_TRUE(Shows(program, "Список таблиц повреждён. Нажмите «Восстановить», чтобы открыть "
                               "резервную копию."))
        << last_;
    EXPECT_NE(last_.find("push button | Восстановить |"), std::string::npos) << last_;
    // Nothing was written over what the user has.
    EXPECT_EQ(FileText(index), damaged);
    program.Kill();
}

}  // namespace
}  // namespace daduz::testing

namespace daduz::testing {
namespace {

// The sources dialog of the real program: an earlier table chosen as an extra and stored,
// one removed from the library, a new table connected from it as the main source, and the
// Google dialog left without storing anything.
TEST_F(DataPanelDisplayTest, TheSourcesDialogChoosesRemovesAndConnectsTables) {
    Process put(DADUZ_TABLE_TOOL, {"library", "put", csv_, "Остатки"}, Output("put-stock"));
    ASSERT_EQ(put.Wait(60s), 0) << put.Err();
    const std::string index = Profile() + "/data/index.json";
    const std::string stock = Jq(".items[0].id", index);
    const std::string main = PutAsMain("Цены");
    const std::string sources = Profile() + "/daduz-data.json";
    const std::string record = ".labels[\"" + std::string(kLabelId) + "\"]";
    Process program(Program(), {label_}, Output("program"));
    ASSERT_TRUE(Started(program)) << program.Err() << last_;
    // A click inside the dialog: the panel behind it shows a card of the same name.
    const auto inDialog = [&](const std::string& role, const std::string& name) {
        return ClickInside(program, "Источники данных", name, role);
    };

    // 1. The earlier table, chosen and stored beside the main one.
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Выбрать источники"); })) << last_;
    ASSERT_TRUE(WindowOf(program, "^Источники данных$")) << Windows();
    ASSERT_TRUE(Shows(program, "Магазины не подключены")) << last_;
    EXPECT_NE(last_.find("Скрыть загруженные раньше"), std::string::npos) << last_;
    Tool({"import", "-window", "root", Output("sources.png")});
    ASSERT_TRUE(Until([&] { return inDialog("filler", "Остатки"); })) << last_;
    ASSERT_TRUE(Until([&] { return ShowsNow(program, "Таблицы") && !ShowsNow(program, "Скрыть загруженные раньше"); }))
        << last_;
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Готово"); })) << last_;
    ASSERT_TRUE(Gone(program, "^Источники данных$"));
    ASSERT_TRUE(Until([&] { return Jq(record + ".extra[0]", sources) == stock; })) << Jq(".", sources);
    EXPECT_EQ(Jq(record + ".main", sources), main);
    ASSERT_TRUE(Shows(program, "Остатки")) << last_;

    // 2. Taken out of the choice again, then removed from the program after the question.
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Выбрать источники"); })) << last_;
    ASSERT_TRUE(WindowOf(program, "^Источники данных$")) << Windows();
    ASSERT_TRUE(Until([&] { return inDialog("filler", "Остатки"); })) << last_;
    ASSERT_TRUE(Until([&] { return inDialog("push button", "Удалить из программы"); })) << last_;
    ASSERT_TRUE(Shows(program, "Удалить «Остатки» из библиотеки данных?")) << last_;
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Удалить"); })) << last_;
    ASSERT_TRUE(Until([&] { return Jq(".items | length", index) == "1"; })) << Jq(".", index);
    ASSERT_TRUE(Shows(program, "«Остатки» удалена из библиотеки")) << last_;
    EXPECT_TRUE(WindowOf(program, "^Источники данных$")) << Windows();

    // 3. A new table from the dialog's file panel comes back chosen as the main source.
    const std::string goods = temp_ + "/goods.csv";
    std::ofstream(goods, std::ios::binary) << "Артикул;Цена\nB-77;100\n";
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Выбрать файл"); })) << last_;
    ASSERT_TRUE(TypeInto(program, "^Подключить таблицу: CSV или XLSX$", goods)) << program.Err();
    ASSERT_TRUE(WindowOf(program, "^Подключить таблицу$")) << Windows();
    ASSERT_TRUE(PressOn(program, "^Подключить таблицу$", "Return"));
    ASSERT_TRUE(Gone(program, "^Подключить таблицу$"));
    ASSERT_TRUE(WindowOf(program, "^Источники данных$")) << Windows();
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Готово"); })) << last_;
    ASSERT_TRUE(Gone(program, "^Источники данных$"));
    const std::string added = Jq(".items[] | select(.name == \"goods\") | .id", index);
    ASSERT_TRUE(Until([&] { return Jq(record + ".main", sources) == added; })) << Jq(".", sources);

    // The Google dialog from the sources dialog; Escape brings the sources dialog back and
    // stores nothing.
    const std::string before = Jq(".", sources);
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Выбрать источники"); })) << last_;
    ASSERT_TRUE(WindowOf(program, "^Источники данных$")) << Windows();
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Google Таблица"); })) << last_;
    ASSERT_TRUE(WindowOf(program, "^Google Таблица$")) << Windows();
    ASSERT_TRUE(CloseByKey(program, "^Google Таблица$", "Escape"));
    ASSERT_TRUE(WindowOf(program, "^Источники данных$")) << Windows();
    ASSERT_TRUE(CloseByKey(program, "^Источники данных$", "Escape"));
    EXPECT_EQ(Jq(".", sources), before);
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing

namespace daduz::testing {
namespace {

// The marking codes of a label from two files loaded with daduz-codes: the panel's row and
// the card of the properties panel, one file chosen in the sources dialog, a reload of it
// from its grown file, and a moved file asked for by its name.
TEST_F(DataPanelDisplayTest, CodeFilesInTheCardTheDialogAndAReload) {
    const std::string label = temp_ + "/honest-sign.qx";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/honest-sign.qx", label);
    const std::string codesTool = std::string(DADUZ_BUILD_DIR) + "/examples/daduz-codes";
    const std::string maker = std::string(DADUZ_TEST_DATA) + "/codes/make_codes.py";
    const auto make = [&](const std::string& path, int count, const std::string& seed, bool append) {
        const std::optional<std::string> codes = Tool(
            {"/usr/bin/python3", maker, "--gtin", "04600000000008", "--seed", seed, std::to_string(count)});
        ASSERT_TRUE(codes);
        std::ofstream(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc)) << *codes;
    };
    const std::string a = temp_ + "/a.txt", b = temp_ + "/b.txt";
    make(a, 10, "1", false);
    make(b, 10, "2", false);
    ASSERT_TRUE(Tool({codesTool, "import", a}));
    ASSERT_TRUE(Tool({codesTool, "import", b}));
    // "<id> «b.txt» <owner>: кодов 10": the id of b.txt.
    std::string bId;
    std::istringstream listed(Tool({codesTool, "files"}).value_or(""));
    for (std::string line; std::getline(listed, line);)
        if (line.find(" «b.txt»") != std::string::npos)
            bId = line.substr(0, line.find(' '));
    ASSERT_FALSE(bId.empty());
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%d.%m.%Y", std::localtime(&now));

    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    ASSERT_TRUE(Shows(program, "Свободно 20 из 20")) << last_;
    ASSERT_TRUE(Until([&] { return ClickOn(program, "filler", "Честный знак"); })) << last_;
    ASSERT_TRUE(Shows(program, "a.txt · загружен " + std::string(today))) << last_;
    EXPECT_NE(last_.find("Коды маркировки"), std::string::npos) << last_;
    EXPECT_NE(last_.find("свободно 10 из 10"), std::string::npos) << last_;
    Tool({"import", "-window", "root", Output("card.png")});

    // Both files start chosen; a.txt clicked leaves none, b.txt then only b.
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Выбрать источники"); })) << last_;
    ASSERT_TRUE(WindowOf(program, "^Источники данных$")) << Windows();
    ASSERT_TRUE(Until([&] { return ClickInside(program, "Источники данных", "a.txt", "filler"); }));
    ASSERT_TRUE(Until([&] { return ClickInside(program, "Источники данных", "b.txt", "filler"); }));
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Готово"); })) << last_;
    ASSERT_TRUE(Gone(program, "^Источники данных$"));
    const std::string sources = Profile() + "/daduz-data.json";
    const std::string record = ".labels[\"47fe2c62-282b-56c0-8d05-7bc190015d9d\"].files";
    ASSERT_TRUE(Until([&] { return Jq(record + " | join(\",\")", sources) == bId; })) << Jq(".", sources);

    // Five more codes in b.txt: reloaded from the panel's button.
    make(b, 5, "3", true);
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Обновить коды из файлов"); })) << last_;
    ASSERT_TRUE(Until([&] {
        return Tool({codesTool, "products"}).value_or("").find("загружено 25") != std::string::npos;
    })) << Tool({codesTool, "products"}).value_or("");

    // Moved away: the file panel asks for it by name; Escape leaves the store as it was.
    const std::string store = Profile() + "/honest-codes.json";
    const std::string before = Tool({"sha256sum", store}).value_or("-");
    fs::rename(b, temp_ + "/moved.txt");
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Обновить коды из файлов"); })) << last_;
    ASSERT_TRUE(WindowOf(program, "^Укажите файл кодов «b.txt»$")) << Windows();
    ASSERT_TRUE(CloseByKey(program, "^Укажите файл кодов «b.txt»$", "Escape"));
    EXPECT_EQ(Tool({"sha256sum", store}).value_or("-"), before);
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing

namespace daduz::testing {
namespace {

// The card's "＋ Добавить файл с кодами" opens the real marking-codes window (the File menu's,
// through the same entry point); a file loaded there is attached to the label once the
// window closes.
TEST_F(DataPanelDisplayTest, TheCardOpensTheMarkingCodesWindowAndItsFileJoinsTheLabel) {
    const std::string label = temp_ + "/honest-sign.qx";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/honest-sign.qx", label);
    const std::string codesTool = std::string(DADUZ_BUILD_DIR) + "/examples/daduz-codes";
    const std::string maker = std::string(DADUZ_TEST_DATA) + "/codes/make_codes.py";
    const auto make = [&](const std::string& path, const std::string& seed, const std::string& tail) {
        const std::optional<std::string> codes =
            Tool({"/usr/bin/python3", maker, "--gtin", "04600000000008", "--seed", seed, "10"});
        ASSERT_TRUE(codes);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << *codes << tail;
    };
    const std::string a = temp_ + "/a.txt", c = temp_ + "/c.txt";
    make(a, "1", "");
    // One line that is no code: the load reports it.
    make(c, "7", "не код\n");
    ASSERT_TRUE(Tool({codesTool, "import", a}));
    const auto idOf = [&](const std::string& name) {
        std::istringstream listed(Tool({codesTool, "files"}).value_or(""));
        for (std::string line; std::getline(listed, line);)
            if (line.find(" «" + name + "»") != std::string::npos)
                return line.substr(0, line.find(' '));
        return std::string();
    };

    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    ASSERT_TRUE(Shows(program, "Свободно 10 из 10")) << last_;
    ASSERT_TRUE(Until([&] { return ClickOn(program, "filler", "Честный знак"); })) << last_;
    ASSERT_TRUE(Shows(program, "＋ Добавить файл с кодами")) << last_;
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "＋ Добавить файл с кодами"); }))
        << last_;
    ASSERT_TRUE(WindowOf(program, "^Коды маркировки$")) << Windows();
    ASSERT_TRUE(Shows(program, "Загрузить файл")) << last_;
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Загрузить файл"); })) << last_;
    ASSERT_TRUE(TypeInto(program, "^Файл кодов «Честного знака»$", c)) << program.Err();
    ASSERT_TRUE(Until([&] { return !idOf("c.txt").empty(); }, 30s)) << Tool({codesTool, "files"}).value_or("");
    const std::string cId = idOf("c.txt");
    EXPECT_TRUE(Shows(program, "Пропущена 1 строка (11): пробел внутри кода.")) << last_;

    ASSERT_TRUE(CloseByKey(program, "^Коды маркировки$", "alt+F4"));
    const std::string sources = Profile() + "/daduz-data.json";
    const std::string files = ".labels[\"47fe2c62-282b-56c0-8d05-7bc190015d9d\"].files";
    ASSERT_TRUE(Until([&] { return Jq(files + " | index(\"" + cId + "\") != null", sources) == "true"; }))
        << Jq(".", sources);
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
