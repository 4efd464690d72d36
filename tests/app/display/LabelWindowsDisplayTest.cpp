// The windows a label opens in the real program, each opened as a user opens it, read from
// the screen over AT-SPI and closed: the notice about a label from a newer version, the
// tab's rename question, the version history, the QR code template, the inspector's colour
// popup and its note on the barcode check.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "app/display/ProgramDisplay.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"

namespace daduz::testing {
namespace {

class LabelWindowsDisplayTest : public ProgramDisplayTest {
  protected:
    void SetUp() override {
        ProgramDisplayTest::SetUp();
        ASSERT_TRUE(Desktop());
    }
    // A copy of a test label in the test's folder.
    std::string Label(const std::string& name) {
        const std::string path = temp_ + "/" + name;
        std::filesystem::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/" + name, path);
        return path;
    }
};

TEST_F(LabelWindowsDisplayTest, ALabelFromANewerVersionNamesWhatThisVersionLeavesOut) {
    // The label declares a root member this version does not know, with its display name.
    const std::string label = Label("shapes.qx");
    std::string text;
    {
        std::ifstream in(label, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    JsonValue document = StrictJson::ParseDocument(text);
    JsonValue names = JsonValue::MakeObject();
    names.Set("glitter", JsonValue::String("Блёстки"));
    document.Set("featureNames", names);
    document.Set("glitter", JsonValue::Integer(3));
    std::ofstream(label, std::ios::binary | std::ios::trunc) << JsonWriter::Indented(document);

    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(WindowOf(program, "^Открыть этикетку$")) << program.Err();
    EXPECT_TRUE(Shows(program, "label | Этикетка создана в более новой версии Daduz Dorvane |"))
        << last_;
    EXPECT_NE(last_.find("label | Не поддерживается: Блёстки. |"), std::string::npos) << last_;
    EXPECT_NE(last_.find("push button | Понятно |"), std::string::npos) << last_;
    ASSERT_TRUE(CloseByKey(program, "^Открыть этикетку$", "Escape")) << program.Err();
    // The label itself is open behind it.
    EXPECT_TRUE(Shows(program, "| Фигуры |")) << last_;
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

TEST_F(LabelWindowsDisplayTest, TheTabIsRenamedThroughItsMenuAndTheHistoryAndQrTemplateWindowsOpen) {
    const std::string label = Label("shapes.qx");
    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    ASSERT_TRUE(Shows(program, "| Фигуры |")) << last_;

    // The tab's own menu from a right click on it, then its rename question.
    const auto tab = WhereOf(program, "push button", "Фигуры");
    ASSERT_TRUE(tab) << last_;
    // The popup (untitled, so named after the program) holds the keyboard once it is on the
    // screen: its first row, "Переименовать", from the keys. A walk the loaded server lost a
    // key of is made again.
    const std::string rename = "^Переименовать этикетку$";
    for (int i = 0; i < 4 && Named(program, rename).empty(); ++i) {
        ASSERT_TRUE(Until([&] {
            Tool({"xdotool", "mousemove", "--sync", std::to_string(tab->MidX()),
                  std::to_string(tab->MidY()), "click", "3"});
            return Until([&] { return PopupShows(program); }, 10s);
        })) << Windows();
        ASSERT_TRUE(Tool({"xdotool", "key", "--delay", "100", "Down", "Return"}));
        if (!Until([&] { return !Named(program, rename).empty(); }, 10s) && PopupShows(program))
            Tool({"xdotool", "key", "Escape"});
    }
    ASSERT_TRUE(WindowOf(program, rename)) << program.Err();
    EXPECT_TRUE(Shows(program, "| Название |")) << last_;
    // Latin letters: xdotool drops letters it has to map onto spare keys on a loaded server.
    ASSERT_TRUE(TypeUntil(program, rename, "Korobka 7",
                          [&] { return FieldHolds(program, "Korobka 7"); }))
        << last_;
    ASSERT_TRUE(CloseByKey(program, rename, "Return")) << program.Err();
    // The tab carries the new name, marked unsaved.
    EXPECT_TRUE(Shows(program, "push button | • Korobka 7 |")) << last_;

    // "История версий" from the file menu: its search and its way out.
    ASSERT_TRUE(Choose(program, "История версий")) << program.Err();
    ASSERT_TRUE(WindowOf(program, "^История версий$")) << program.Err();
    Tool({"import", "-window", "root", Output("history.png")});
    EXPECT_TRUE(Shows(program, "filler | История версий |")) << last_;
    EXPECT_NE(last_.find("filler | Поиск |"), std::string::npos) << last_;
    EXPECT_NE(last_.find("push button | Отмена |"), std::string::npos) << last_;
    // A label never saved has no versions: the empty list says so in words a reader reads.
    EXPECT_NE(last_.find("label | Нет версий |"), std::string::npos) << last_;
    EXPECT_NE(last_.find("label | Версии появляются после сохранения. |"), std::string::npos)
        << last_;
    ASSERT_TRUE(CloseByKey(program, "^История версий$", "Escape")) << program.Err();

    // "QR-код по шаблону" from the barcode tool's chooser, where a search for QR offers it
    // first. The tab's menu left the keyboard on the tab, where the tool key is not taken.
    ASSERT_TRUE(FocusCanvas(program)) << program.Err();
    ASSERT_TRUE(PressUntil(program, "^Daduz Dorvane$", "b",
                           [&] { return !Named(program, "^Тип штрихкода$").empty(); }))
        << program.Err();
    ASSERT_TRUE(TypeUntil(program, "^Тип штрихкода$", "Q", [&] { return FieldHolds(program, "Q"); }))
        << last_;
    ASSERT_TRUE(Shows(program, "QR-код по шаблону")) << last_;
    ASSERT_TRUE(PressUntil(program, "^Тип штрихкода$", "Return",
                           [&] { return !Named(program, "^QR-код по шаблону$").empty(); }))
        << program.Err();
    Tool({"import", "-window", "root", Output("qr-template.png")});
    EXPECT_TRUE(Shows(program, "push button | Вставить на этикетку |")) << last_;
    ASSERT_TRUE(CloseByKey(program, "^QR-код по шаблону$", "Escape")) << program.Err();

    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

TEST_F(LabelWindowsDisplayTest, TheColourPopupShowsTheElementsFillAndEscapeClosesIt) {
    const std::string label = Label("shapes.qx");
    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    ASSERT_TRUE(Shows(program, "| Фигуры |")) << last_;

    // The red plate chosen from its layer row opens the inspector's graphics section by
    // itself (a press on its header would fold it again); its fill colour button pressed.
    ASSERT_TRUE(ClickOn(program, "push button", "Плашка")) << program.Err();
    ASSERT_TRUE(Until([&] {
        return ClickOn(program, "push button", "Цвет заливки") &&
               WindowOf(program, "^Цвет заливки$").has_value();
    })) << ScreenTexts(program);
    Tool({"import", "-window", "root", Output("colour.png")});
    // Its code field holds the plate's red (0.9, 0.1, 0.1).
    EXPECT_TRUE(Shows(program, "E61A1A")) << last_;
    EXPECT_NE(last_.find("push button | Готово |"), std::string::npos) << last_;
    EXPECT_NE(last_.find("push button | Отмена |"), std::string::npos) << last_;
    ASSERT_TRUE(CloseByKey(program, "^Цвет заливки$", "Escape")) << program.Err();

    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// The note is painted text, not read by AT-SPI: it is found as the program's second window.
TEST_F(LabelWindowsDisplayTest, TheBarcodeCheckNoteOpensOnTheScreenBesideItsButtonAndEscapeClosesIt) {
    const std::string label = Label("barcodes-retail.qx");
    Process program(Program(), {label}, Output("program"));
    const auto main = WindowOf(program, "^Daduz Dorvane$");
    ASSERT_TRUE(main) << program.Err();
    ASSERT_TRUE(ClickOn(program, "push button", "ean13")) << ScreenTexts(program);
    const auto button = WhereOf(program, "push button", "О проверке штрихкода");
    ASSERT_TRUE(button) << ScreenTexts(program);
    // Clicked near its left end: the inspector's column may cut off its right part.
    ASSERT_TRUE(Tool({"xdotool", "mousemove", "--sync", std::to_string(button->X + 5),
                      std::to_string(button->MidY()), "click", "1"}));
    std::string note;
    ASSERT_TRUE(Until([&] {
        const auto shown = Tool({"xdotool", "search", "--onlyvisible", "--pid",
                                 std::to_string(program.Pid()), "--name", "^Daduz Dorvane$"});
        std::istringstream ids(shown.value_or(""));
        for (std::string id; std::getline(ids, id);)
            if (!id.empty() && id != *main)
                note = id;
        return !note.empty();
    })) << Windows() << "button at " << button->X << "," << button->Y;
    Tool({"import", "-window", "root", Output("barcode-note.png")});
    // Wholly on the 1600 × 1000 screen, level with the button and beside it.
    const std::string geometry = Tool({"xdotool", "getwindowgeometry", note}).value_or("");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(geometry, m,
                                  std::regex("Position: (-?[0-9]+),(-?[0-9]+).*\\n.*Geometry: "
                                             "([0-9]+)x([0-9]+)")))
        << geometry;
    const int x = std::stoi(m[1]), y = std::stoi(m[2]), w = std::stoi(m[3]), h = std::stoi(m[4]);
    EXPECT_GE(x, 0) << geometry;
    EXPECT_LE(x + w, 1600) << geometry;
    EXPECT_LE(y + h, 1000) << geometry;
    EXPECT_TRUE(x + w <= button->X || x >= button->X + button->Width)
        << geometry << " covers the button at " << button->X;
    EXPECT_NEAR(y, button->Y, 2) << geometry;
    // The note holds the focus: the key goes to it as it is, no window activated; pressed
    // again while the note shows, since a loaded server can drop it.
    const auto noteGone = [&] {
        const auto shown = Tool({"xdotool", "search", "--onlyvisible", "--pid",
                                 std::to_string(program.Pid()), "--name", "^Daduz Dorvane$"});
        return shown && shown->find(note) == std::string::npos;
    };
    bool closed = false;
    for (int i = 0; i < 4 && !closed; ++i) {
        ASSERT_TRUE(Tool({"xdotool", "key", "Escape"}));
        closed = Until(noteGone, 15s);
    }
    EXPECT_TRUE(closed) << Windows();
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
