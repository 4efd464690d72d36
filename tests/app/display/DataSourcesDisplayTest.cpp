// The tables behind labels in the real program: the question a copy of an open label asks
// about its tables, and a connected table linked again to a moved file, each answered as a
// user answers it and read back from the files the program keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/display/ProgramDisplay.h"
#include "core/json/Json.h"
#include "core/json/StrictJson.h"

namespace daduz::testing {
namespace {

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class DataSourcesDisplayTest : public ProgramDisplayTest {
  protected:
    void SetUp() override {
        ProgramDisplayTest::SetUp();
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
        wm_ = WindowManager();
        ASSERT_TRUE(wm_) << "openbox did not start";
        ASSERT_TRUE(SessionBus());
        labels_ = temp_ + "/labels";
        fs::create_directories(labels_);
    }
    std::string Label(const std::string& from, const std::string& name) {
        const std::string path = labels_ + "/" + name;
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/" + from, path);
        return path;
    }
    std::string Profile() const { return root_ + "/runtime/profile"; }
    // Control+S until the file holds the label id `id`.
    bool SavedAs(Process& program, const std::string& label, const std::string& id) {
        return PressUntil(program, "^Daduz Dorvane$", "ctrl+s",
                          [&] { return Jq(".id", label) == id; });
    }
    // Control+O on the main window until the open panel shows.
    bool OpenPanel(Process& program) {
        return PressUntil(program, "^Daduz Dorvane$", "ctrl+o",
                          [&] { return !Named(program, "^Открыть этикетки$").empty(); });
    }
    // One jq answer over a file, raw.
    std::string Jq(const std::string& filter, const std::string& file) {
        return Trim(Tool({"jq", "-r", filter, file}).value_or("none"));
    }
    // The card's "Ещё" menu, walked with the keyboard to "Связать с другим файлом" (the
    // menu is left out of the accessibility tree) until its file panel shows.
    bool Relink(Process& program, const std::string& picker) {
        for (int i = 0; i < 4; ++i) {
            const std::optional<std::string> box = Atspi({DADUZ_ATSPI_WHERE, "--in", "goods",
                                                          std::to_string(program.Pid()),
                                                          "push button", "Ещё"});
            Box b;
            if (!box || !(std::istringstream(*box) >> b.X >> b.Y >> b.Width >> b.Height))
                return false;
            Tool({"xdotool", "mousemove", "--sync", std::to_string(b.MidX()),
                  std::to_string(b.MidY()), "click", "1"});
            if (!Until([&] { return PopupShows(program); }, 10s))
                continue;
            // The table's menu: "Открыть таблицу", "Обновить из файла" (unavailable while the
            // file is gone), then the link.
            Tool({"xdotool", "key", "--delay", "150", "Down", "Down", "Return"});
            if (Until([&] { return !Named(program, picker).empty(); }, 20s))
                return true;
            if (PopupShows(program))
                Tool({"xdotool", "key", "Escape"});
        }
        return false;
    }

    std::unique_ptr<Process> wm_;
    std::string labels_;
};

TEST_F(DataSourcesDisplayTest, ACopyOfAnOpenLabelAsksWhichTablesItTakes) {
    const std::string a = Label("text.qx", "a.qx");
    const std::string b = Label("text.qx", "b.qx");
    const std::string id = StrictJson::ParseDocument(FileText(a)).Find("id")->AsString();
    Process program(Program(), {a}, Output("program"));
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    ASSERT_TRUE(Shows(program, "push button | Молоко 3,2 % |")) << last_;

    // The copy opened from the open panel asks; Escape leaves it closed.
    const std::string question = "^" + std::string("Источники копии") + "$";
    ASSERT_TRUE(OpenPanel(program)) << program.Err();
    ASSERT_TRUE(TypeInto(program, "^Открыть этикетки$", b)) << program.Err();
    ASSERT_TRUE(WindowOf(program, question)) << program.Err();
    ASSERT_TRUE(Shows(program, "label | Какие источники использовать для открываемой копии? |"))
        << last_;
    EXPECT_NE(last_.find("» один номер этикетки"), std::string::npos) << last_;
    Tool({"import", "-window", "root", Output("copy-sources.png")});
    EXPECT_NE(last_.find("«" + fs::canonical(a).string() + "»"), std::string::npos) << last_;
    EXPECT_NE(last_.find("«" + fs::canonical(b).string() + "»"), std::string::npos) << last_;
    for (const char* button : {"Взять те же источники", "Выбрать отдельно", "Отмена"})
        EXPECT_NE(last_.find("push button | " + std::string(button) + " |"), std::string::npos)
            << button << "\n" << last_;
    ASSERT_TRUE(CloseByKey(program, question, "Escape")) << program.Err();

    // Asked again and chosen apart: the copy opens in a tab of its own under an id of its
    // own, which the sources file ties to the label it came from and the save writes.
    ASSERT_TRUE(OpenPanel(program)) << program.Err();
    ASSERT_TRUE(TypeInto(program, "^Открыть этикетки$", b)) << program.Err();
    ASSERT_TRUE(WindowOf(program, question)) << program.Err();
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Выбрать отдельно"); }));
    ASSERT_TRUE(Gone(program, question)) << program.Err();
    ASSERT_TRUE(Shows(program, "push button | • Молоко 3,2 % — b.qx |")) << last_;
    // The question closed with Escape opened nothing: one tab of each.
    EXPECT_EQ(Count(last_, "push button | • Молоко 3,2 % — b.qx |"), 1u) << last_;
    EXPECT_EQ(Count(last_, "push button | Молоко 3,2 % |"), 1u) << last_;

    const std::string sources = Profile() + "/daduz-data.json";
    const std::string copyId =
        Jq(".labels | to_entries[] | select(.value.legacyId == \"" + id + "\") | .key", sources);
    ASSERT_EQ(copyId.size(), 36u) << FileText(sources);
    EXPECT_NE(copyId, id);
    EXPECT_EQ(Jq(".labels[\"" + copyId + "\"].path", sources), fs::canonical(b).string());
    EXPECT_TRUE(SavedAs(program, b, copyId)) << FileText(b).substr(0, 200);
    EXPECT_EQ(StrictJson::ParseDocument(FileText(a)).Find("id")->AsString(), id);
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

TEST_F(DataSourcesDisplayTest, AConnectedTableIsLinkedToTheFileItWasMovedTo) {
    const std::string label = Label("text.qx", "milk.qx");
    const std::string goods = temp_ + "/goods.csv";
    std::ofstream(goods, std::ios::binary) << "Артикул;Цена\nB-77;100\n";
    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();

    // The table connected from the data panel through the sources dialog, its open panel and
    // the connect dialog; the sources dialog comes back with it chosen and stores it.
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Выбрать источник"); }))
        << ScreenTexts(program);
    ASSERT_TRUE(WindowOf(program, "^Источники данных$")) << program.Err();
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Выбрать файл"); })) << last_;
    ASSERT_TRUE(TypeInto(program, "^Подключить таблицу: CSV или XLSX$", goods)) << program.Err();
    ASSERT_TRUE(WindowOf(program, "^Подключить таблицу$")) << program.Err();
    ASSERT_TRUE(Shows(program, "push button | Подключить |")) << last_;
    ASSERT_TRUE(ClickOn(program, "push button", "Подключить")) << program.Err();
    ASSERT_TRUE(Gone(program, "^Подключить таблицу$")) << program.Err();
    ASSERT_TRUE(WindowOf(program, "^Источники данных$")) << program.Err();
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Готово"); })) << last_;
    ASSERT_TRUE(Gone(program, "^Источники данных$")) << program.Err();
    ASSERT_TRUE(Shows(program, "filler | goods |")) << last_;
    const std::string index = Profile() + "/data/index.json";
    const std::string record = ".. | objects | select(.name? == \"goods\") | .sourcePath";
    ASSERT_EQ(Jq(record, index), goods) << FileText(index);

    // The file moves and changes; the link is made again from the panel's button.
    const std::string moved = temp_ + "/moved.csv";
    std::ofstream(moved, std::ios::binary) << "Артикул;Цена\nB-77;175\n";
    fs::remove(goods);
    const std::string picker = "^Связать «goods» с файлом: CSV или XLSX$";
    ASSERT_TRUE(Relink(program, picker)) << program.Err();
    // Closed without a choice, the table keeps its file.
    Tool({"import", "-window", "root", Output("relink-panel.png")});
    ASSERT_TRUE(CloseByKey(program, picker, "Escape"));
    EXPECT_EQ(Jq(record, index), goods);
    ASSERT_TRUE(Relink(program, picker)) << program.Err();
    ASSERT_TRUE(TypeInto(program, picker, moved)) << program.Err();
    EXPECT_TRUE(Until([&] { return Jq(record, index) == moved; })) << FileText(index);
    // The panel shows the moved file's value.
    EXPECT_TRUE(Shows(program, "| 175 |")) << last_;
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
