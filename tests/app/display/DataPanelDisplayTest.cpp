// The data panel of the real program on a label filled from a table of the library: its
// card and fields, the row navigator, the source's menu (the table view, detaching, a
// missing file linked again), the block order kept across a restart, and a damaged
// library. Read over AT-SPI, driven with the pointer and the keyboard.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/display/PaperOnScreen.h"
#include <QImage>
#include <map>
#include "codes/FieldCounterStore.h"
#include "app/display/ProgramDisplay.h"
#include "ui/model/appearance/DesignTokens.h"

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

    // The label, `widthMM` wide, on a photograph of the screen once it is drawn: the run of
    // white paper inside the canvas (the canvas around it is in the theme's colours).
    std::optional<Paper> PaperOf(const Process& program, double widthMM) {
        const std::string shot = Output("paper.png");
        Paper p;
        const bool found = Until([&] {
            const auto canvas = WhereOf(program, "any", "Холст");
            if (!canvas || !Tool({"import", "-window", "root", shot}))
                return false;
            const QImage image = QImage(QString::fromStdString(shot)).convertToFormat(QImage::Format_RGB32);
            p = Paper{};
            // Each line's longest run of white; the paper's edges are where most long runs
            // start and end (texts and fields elsewhere make shorter or fewer runs).
            const int top = std::max(0, canvas->Y), bottom = std::min(image.height(), canvas->Y + canvas->Height);
            const int left = std::max(0, canvas->X), right = std::min(image.width(), canvas->X + canvas->Width);
            std::map<std::pair<int, int>, int> spans;
            std::vector<std::pair<int, std::pair<int, int>>> rows;  // line, span
            for (int y = top; y < bottom; ++y) {
                int best = 0, bestStart = 0;
                for (int x = left, run = 0; x < right; ++x) {
                    const QRgb c = image.pixel(x, y);
                    run = qRed(c) >= 250 && qGreen(c) >= 250 && qBlue(c) >= 250 ? run + 1 : 0;
                    if (run > best) {
                        best = run;
                        bestStart = x - run + 1;
                    }
                }
                if (best < 200)
                    continue;
                const std::pair<int, int> span{bestStart, bestStart + best - 1};
                ++spans[span];
                rows.emplace_back(y, span);
            }
            const auto most = std::max_element(spans.begin(), spans.end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; });
            if (most != spans.end()) {
                p.Left = most->first.first;
                p.Right = most->first.second;
                // The rounded corners' lines are shorter but lie within the edges.
                for (const auto& [y, span] : rows)
                    if (span.first >= p.Left && span.second <= p.Right) {
                        p.Top = p.Top < 0 ? y : p.Top;
                        p.Bottom = y;
                    }
            }
            return p.Left >= 0 && p.Right - p.Left > 100;
        });
        if (!found)
            return std::nullopt;
        p.PxPerMm = (p.Right - p.Left + 1) / widthMM;
        return p;
    }
    // A field row dragged by the pointer, as a hand does it, onto a point of the label (mm).
    bool DragRow(const Process& program, const std::string& row, const Paper& paper, double x, double y) {
        const auto from = WhereOf(program, "any", row);
        if (!from)
            return false;
        const int toX = int(paper.Left + x * paper.PxPerMm), toY = int(paper.Top + y * paper.PxPerMm);
        const int fromX = from->X + 30, fromY = from->MidY();
        Tool({"xdotool", "mousemove", "--sync", std::to_string(fromX), std::to_string(fromY), "mousedown", "1"});
        for (int step = 1; step <= 10; ++step) {
            Tool({"xdotool", "mousemove", "--sync", std::to_string(fromX + (toX - fromX) * step / 10),
                  std::to_string(fromY + (toY - fromY) * step / 10)});
            std::this_thread::sleep_for(30ms);
        }
        return Tool({"xdotool", "mouseup", "1"}).has_value();
    }
    // A click on a variable's row until its settings show (a click while they show closes
    // them, so each click waits for its answer).
    bool OpenSettings(const Process& program, const std::string& row, const std::string& shown) {
        for (int i = 0; i < 4; ++i) {
            if (!Until([&] { return ClickOn(program, "any", row); }))
                return false;
            if (Until([&] { return ShowsNow(program, shown); }, 10s))
                return true;
        }
        return false;
    }
    // Control+S until the saved file answers `filter` with `wanted`.
    bool SavedWith(Process& program, const std::string& filter, const std::string& wanted) {
        return PressUntil(program, "^Daduz Dorvane$", "ctrl+s", [&] { return Jq(filter, label_) == wanted; });
    }

    // The shipped marking-code label with `count` codes of its product loaded by daduz-codes.
    std::string HonestLabel(int count) {
        const std::string label = temp_ + "/honest-sign.qx";
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/honest-sign.qx", label);
        const std::string codes = temp_ + "/codes.txt";
        const std::optional<std::string> made =
            Tool({"/usr/bin/python3", std::string(DADUZ_TEST_DATA) + "/codes/make_codes.py", "--gtin",
                  "04600000000008", "--seed", "1", std::to_string(count)});
        EXPECT_TRUE(made);
        std::ofstream(codes, std::ios::binary) << made.value_or("");
        EXPECT_TRUE(Tool({std::string(DADUZ_BUILD_DIR) + "/examples/daduz-codes", "import", codes}));
        label_ = label;
        return label;
    }
    // Where an element inside the data card is on the screen.
    std::optional<Box> InCard(const Process& program, const std::string& role, const std::string& name) {
        const std::optional<std::string> box =
            Atspi({DADUZ_ATSPI_WHERE, "--in", "Поля объекта", std::to_string(program.Pid()), role, name});
        Box b;
        if (!box || !(std::istringstream(*box) >> b.X >> b.Y >> b.Width >> b.Height))
            return std::nullopt;
        return b;
    }
    // The colour of one pixel of the screen, "#RRGGBB".
    std::string ScreenPixel(int x, int y) {
        const std::string shot = Output("screen-pixel.png");
        if (!Tool({"import", "-window", "root", shot}))
            return {};
        const QImage image = QImage(QString::fromStdString(shot)).convertToFormat(QImage::Format_RGB32);
        if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
            return {};
        char text[8];
        std::snprintf(text, sizeof text, "#%06X", image.pixel(x, y) & 0xFFFFFF);
        return text;
    }
    // The label's elements and fields, keys sorted, for comparing a file with another.
    std::string Design(const std::string& file) {
        return Tool({"jq", "-S", "-c", "{elements, variables}", file}).value_or("none");
    }

    std::unique_ptr<Process> wm_;
    std::string label_;
    std::string csv_;
};

// The data card of the marking-code label's DataMatrix: the product and its free codes, the
// code it would print and its parts; its tag takes the field off, leaving no code in the
// design, and Control+Z brings the file back.
TEST_F(DataPanelDisplayTest, TheDataCardOfAMarkingCodeAndItsRemoval) {
    const std::string label = HonestLabel(3);
    const std::string former = Design(label);
    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    ASSERT_TRUE(Shows(program, "Свободно 3 из 3")) << last_;
    ASSERT_TRUE(Until([&] {
        return ClickOn(program, "push button", "Код маркировки") &&
               Until([&] { return ShowsNow(program, "Коды «Честного знака» товара «04600000000008». Свободно: 3 из 3."); }, 10s);
    })) << last_;
    for (const char* text : {"label | Данные |", "label | Код маркировки |", "label | Значение для печати |",
                             "label | Код товара (GTIN) |", "| Проверка пройдена: GS1 DataMatrix, "})
        EXPECT_NE(last_.find(text), std::string::npos) << text << "\n" << last_;
    Tool({"import", "-window", "root", Output("marking-code-card.png")});

    ASSERT_TRUE(Until([&] {
        const std::optional<Box> remove = InCard(program, "push button", "Убрать поле");
        return remove && Tool({"xdotool", "mousemove", "--sync", std::to_string(remove->MidX()),
                               std::to_string(remove->MidY()), "click", "1"}) &&
               Until([&] { return ShowsNow(program, "Поле «Код маркировки» убрано с этикетки. Отменить — Ctrl+Z."); }, 10s);
    })) << last_;
    ASSERT_TRUE(SavedWith(program, ".elements[0].barcodeValue", "")) << FileText(label);
    EXPECT_EQ(Jq(".variables", label), "null");
    ASSERT_TRUE(PressUntil(program, "^Daduz Dorvane$", "ctrl+z", [&] { return ShowsNow(program, "Свободно: 3 из 3."); }))
        << last_;
    ASSERT_TRUE(PressUntil(program, "^Daduz Dorvane$", "ctrl+s", [&] { return Design(label) == former; }))
        << Design(label) << "\n" << former;
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// The code128 of the label filled from its table: the column's source and row, the value and
// its verdict, the card's pager, and the column gone from the file shown in the error colours.
TEST_F(DataPanelDisplayTest, TheDataCardOfATableColumnStepsRowsAndTellsAMissingColumn) {
    PutAsMain("Цены");
    Process program(Program(), {label_}, Output("program"));
    ASSERT_TRUE(Started(program)) << program.Err() << last_;
    ASSERT_TRUE(Shows(program, "label | A-1 |")) << last_;
    ASSERT_TRUE(Until([&] {
        return ClickOn(program, "push button", "Артикул") &&
               Until([&] { return ShowsNow(program, "Поле «Артикул» из Цены, строка 1."); }, 10s);
    })) << last_;
    EXPECT_NE(last_.find("| Проверка пройдена: Code 128. |"), std::string::npos) << last_;
    EXPECT_NE(last_.find("label | Строка 1 из 3 · A-1 |"), std::string::npos) << last_;
    ASSERT_TRUE(Until([&] {
        return ClickInside(program, "Данные штрихкода", "Следующая строка") &&
               Until([&] { return ShowsNow(program, "label | Строка 2 из 3 · A-2 |"); }, 10s);
    })) << last_;
    EXPECT_NE(last_.find("Поле «Артикул» из Цены, строка 2."), std::string::npos) << last_;

    std::ofstream(csv_, std::ios::binary | std::ios::trunc) << "Наименование;Цена\nЧай;12,5\nКофе;300\n";
    const std::string missing = "Печать недоступна: в источнике «Цены» нет столбца «Артикул». Выберите другой столбец.";
    ASSERT_TRUE(FromMenu(program, "Цены", 2, [&] { return ShowsNow(program, missing); })) << last_;
    // The tag's box between its text and its button, in the error background of the theme.
    const std::string wanted[] = {std::string(DesignTokens::Hex("ErrorBack", "Dark")),
                                  std::string(DesignTokens::Hex("ErrorBack", "Light"))};
    std::string seen;
    EXPECT_TRUE(Until([&] {
        const std::optional<Box> text = InCard(program, "label", "Артикул");
        seen = text ? ScreenPixel(text->X + text->Width + 2, text->MidY()) : "";
        return seen == wanted[0] || seen == wanted[1];
    })) << seen;
    Tool({"import", "-window", "root", Output("missing-column-card.png")});
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// "Добавить поле" of a text: a date from "Переменные" takes the counter's place, one undo step.
TEST_F(DataPanelDisplayTest, TheDataCardAddsAFieldFromItsMenu) {
    Process program(Program(), {label_}, Output("program"));
    ASSERT_TRUE(Started(program)) << program.Err() << last_;
    ASSERT_TRUE(Until([&] {
        return ClickOn(program, "push button", "Номер") &&
               Until([&] { return ShowsNow(program, "label | Значение для печати |"); }, 10s);
    })) << last_;
    ASSERT_TRUE(Until([&] {
        if (ClickInside(program, "Данные текста", "Добавить поле"))
            return true;
        ClickOn(program, "push button", "Текст");  // the text section starts folded
        return false;
    }));
    ASSERT_TRUE(Until([&] { return PopupShows(program); }, 10s));
    // The menu: the "Переменные" title, then Дата, Время, Годен до, Номер.
    Tool({"xdotool", "key", "--delay", "150", "Down", "Return"});
    ASSERT_TRUE(SavedWith(program, ".elements[1].text", "№ {Дата}")) << FileText(label_);
    ASSERT_TRUE(PressUntil(program, "^Daduz Dorvane$", "ctrl+z", [&] { return ShowsNow(program, "Поле «Номер»: "); }))
        << last_;
    ASSERT_TRUE(SavedWith(program, ".elements[1].text", "№ {Номер}")) << FileText(label_);
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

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

// Columns dragged from the panel onto the paper and onto a barcode, each drop told in the
// status line and taken back by one undo.
TEST_F(DataPanelDisplayTest, ColumnsDraggedOntoThePaperAndABarcode) {
    PutAsMain("Цены");
    const std::string fields = "{elements, variables} | tostring";
    const std::string former = Jq(fields, label_);
    Process program(Program(), {label_}, Output("program"));
    ASSERT_TRUE(Started(program)) << program.Err() << last_;
    ASSERT_TRUE(Shows(program, "label | A-1 |")) << last_;
    const std::optional<Paper> paper = PaperOf(program, 58);
    ASSERT_TRUE(paper);

    // 1. Onto empty paper: a text showing the column, with its field.
    ASSERT_TRUE(DragRow(program, "Наименование", *paper, 20, 36));
    ASSERT_TRUE(Shows(program, "Добавлен текст из столбца «Наименование». Отменить — Ctrl+Z.")) << last_;
    ASSERT_TRUE(SavedWith(program, ".elements[-1].text", "{Наименование}")) << FileText(label_);
    EXPECT_EQ(Jq(".variables[] | select(.column == \"Наименование\") | .sample", label_), "Чай \"Лесной\"");
    ASSERT_TRUE(PressOn(program, "^Daduz Dorvane$", "ctrl+z"));
    ASSERT_TRUE(SavedWith(program, fields, former)) << FileText(label_);

    // 2. Onto the code128: the barcode takes the column; a column it cannot draw is refused.
    ASSERT_TRUE(DragRow(program, "Штрихкод", *paper, 19, 25));
    ASSERT_TRUE(Shows(program, "«Артикул» теперь берёт «Штрихкод» вместо «Артикул»")) << last_;
    ASSERT_TRUE(SavedWith(program, ".elements[2].barcodeValue", "{Штрихкод}")) << FileText(label_);
    const std::string taken = Jq(fields, label_);
    ASSERT_TRUE(DragRow(program, "Наименование", *paper, 19, 25));
    ASSERT_TRUE(Shows(program, "Столбец «Наименование» не подходит для «")) << last_;
    EXPECT_NE(last_.find("(строка 1: "), std::string::npos) << last_;
    ASSERT_TRUE(PressUntil(program, "^Daduz Dorvane$", "ctrl+s", [&] { return true; }));
    EXPECT_EQ(Jq(fields, label_), taken);
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// The variables block: a counter's settings, a new counter, and a variable deleted from
// the text that shows it.
TEST_F(DataPanelDisplayTest, VariableSettingsAddingAndDeleting) {
    // Nine labels numbered before: the store keeps 10 next for "Номер".
    fs::create_directories(Profile());
    FieldCounterStore(Profile() + "/field-counters.json").Set({{"b4c59e7f-826e-5d69-8b61-89acd60bed8e", 10}});
    Process program(Program(), {label_}, Output("program"));
    ASSERT_TRUE(Started(program)) << program.Err() << last_;
    ASSERT_TRUE(Shows(program, "000010")) << last_;

    // 3. "Номер" opens its settings; 13 digits are 12; going back to 5 asks, and "Отмена"
    // keeps 10.
    ASSERT_TRUE(OpenSettings(program, "Номер", "filler | digits |")) << last_;
    // Typed into the field once it has the keyboard (a rebuild meanwhile makes it anew).
    const auto typeInto = [&](const std::string& field, const std::vector<std::string>& keys,
                              const std::function<bool()>& done) {
        for (int i = 0; i < 4; ++i) {
            if (!Until([&] { return ClickOn(program, "any", field); }))
                return false;
            // The old text selected and typed over: keys that do nothing where the field
            // has not taken the keyboard yet (Backspace would delete a focused row's variable).
            std::vector<std::string> args{"xdotool", "key", "--delay", "120", "End", "shift+Home"};
            args.insert(args.end(), keys.begin(), keys.end());
            Tool(args);
            if (Until(done, 10s))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(typeInto("digits", {"1", "3", "Return"}, [&] { return ShowsNow(program, "000000000010"); }))
        << last_ << program.Err();
    ASSERT_TRUE(SavedWith(program, ".variables[] | select(.name == \"Номер\") | .digits", "12")) << FileText(label_);
    ASSERT_TRUE(typeInto("start", {"5", "Return"}, [&] { return ShowsNow(program, "Уменьшить следующий номер?"); }))
        << last_;
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Отмена"); })) << last_;
    ASSERT_TRUE(Until([&] { return !ShowsNow(program, "Уменьшить следующий номер?") &&
                                   last_.find("000000000010") != std::string::npos; })) << last_;
    EXPECT_NE(FileText(root_ + "/runtime/profile/field-counters.json").find(":10"), std::string::npos);

    // 4. A counter added from the block opens with its settings; "Годен до" deleted after
    // the question leaves the text without it.
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Добавить переменную") &&
                                   Until([&] { return PopupShows(program); }, 10s); })) << last_;
    Tool({"xdotool", "key", "--delay", "150", "Down", "Down", "Down", "Down", "Return"});
    ASSERT_TRUE(SavedWith(program, ".variables[-1].name", "Счётчик")) << FileText(label_);
    ASSERT_TRUE(OpenSettings(program, "Годен до", "filler | amount |")) << last_;
    ASSERT_TRUE(Until([&] {
        Tool({"xdotool", "key", "Delete"});
        return Until([&] { return ShowsNow(program, "Удалить переменную?"); }, 5s);
    })) << last_;
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Удалить"); })) << last_;
    ASSERT_TRUE(Shows(program, "Переменная «Годен до» удалена. Отменить — Ctrl+Z.")) << last_;
    ASSERT_TRUE(SavedWith(program, ".elements[0].text | @json", "\"Изготовлено {Дата} в {Время}\\nГоден до\""))
        << FileText(label_);
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// 5. The marking-code row dropped on empty paper: a second matrix that prints the product's
// code, read back from the screen.
TEST_F(DataPanelDisplayTest, TheMarkingCodeRowMakesAMatrix) {
    const std::string label = temp_ + "/honest-sign.qx";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/honest-sign.qx", label);
    const std::string codesTool = std::string(DADUZ_BUILD_DIR) + "/examples/daduz-codes";
    const std::string codes = temp_ + "/codes.txt";
    const std::optional<std::string> made = Tool({"/usr/bin/python3", std::string(DADUZ_TEST_DATA) + "/codes/make_codes.py",
                                                  "--gtin", "04600000000008", "--seed", "1", "3"});
    ASSERT_TRUE(made);
    std::ofstream(codes, std::ios::binary) << *made;
    ASSERT_TRUE(Tool({codesTool, "import", codes}));
    label_ = label;
    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    ASSERT_TRUE(Shows(program, "Свободно 3 из 3")) << last_;
    const auto main = WindowOf(program, "^Daduz Dorvane$");
    ASSERT_TRUE(main);
    const std::optional<Paper> paper = PaperOf(program, 30);
    ASSERT_TRUE(paper);
    ASSERT_TRUE(DragRow(program, "Код маркировки", *paper, 27, 3));
    ASSERT_TRUE(SavedWith(program, "[.elements[] | select(.kind == \"gs1DataMatrix\")] | length", "2"))
        << FileText(label);
    EXPECT_EQ(Jq(".elements[-1].barcodeValue", label), "{Код маркировки}");
    EXPECT_EQ(Jq(".variables | length", label), "1");
    // The sample code: GTIN, serial of thirteen zeros, then the check key after GS.
    const std::string shot = Output("codes.png");
    std::string read;
    EXPECT_TRUE(Until([&] {
        if (!Tool({"import", "-window", *main, shot}))
            return false;
        read = Tool({"/usr/bin/ZXingReader", "-format", "DataMatrix", "-escape", shot}).value_or("");
        return read.find("0104600000000008" "21" + std::string(13, '0') + "<GS>930000") != std::string::npos;
    })) << read;
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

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
