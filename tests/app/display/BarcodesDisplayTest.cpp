#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/display/ProgramDisplay.h"
#include "core/json/Json.h"
#include "core/json/StrictJson.h"

namespace daduz::testing {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<JsonValue> OfKind(const JsonValue& document, const std::string& kind) {
    std::vector<JsonValue> found;
    for (const JsonValue& e : document.Find("elements")->Items())
        if (e.Find("kind")->AsString() == kind)
            found.push_back(e);
    return found;
}

double N(const JsonValue& e, const char* key) {
    return *e.Find(key)->ToDouble();
}

// The top-left corner of the first symbol ZXingReader found ("Position:  x1xy1 x2xy2 ...").
std::optional<std::pair<int, int>> Corner(const std::string& report) {
    const size_t at = report.find("Position:");
    if (at == std::string::npos)
        return std::nullopt;
    std::istringstream line(report.substr(at + 9, report.find('\n', at) - at - 9));
    std::optional<std::pair<int, int>> corner;
    std::string point;
    while (line >> point) {
        const size_t x = point.find('x');
        if (x == std::string::npos)
            continue;
        const int px = std::stoi(point.substr(0, x));
        const int py = std::stoi(point.substr(x + 1));
        if (!corner || px + py < corner->first + corner->second)
            corner = std::make_pair(px, py);
    }
    return corner;
}

class BarcodesDisplayTest : public ProgramDisplayTest {
  protected:
    // Saves the label in place and reads it once the program says the save has ended; a
    // save the loaded server lost the key of is pressed again. A label that did not change
    // is saved as well, so what it holds is read after a save that really ran.
    JsonValue Save(Process& program, const std::string& path) {
        const std::string said = "saved " + path + "\n";
        const size_t before = Count(program.Out(), said);
        EXPECT_TRUE(PressUntil(program, "^Daduz Dorvane$", "ctrl+s", [&] {
            return Count(program.Out(), said) > before;
        })) << program.Err();
        return StrictJson::ParseDocument(ReadFile(path));
    }
    static size_t Count(const std::string& text, const std::string& line) {
        size_t n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    }
    // The barcode tool's key on the main window until its kind chooser shows.
    bool OpenChooser(Process& program) {
        return PressUntil(program, "^Daduz Dorvane$", "b",
                          [&] { return !Named(program, "^Тип штрихкода$").empty(); });
    }
    // Another program holds the clipboard in `mode` until the returned process ends.
    std::unique_ptr<Process> Owner(const std::string& mode) {
        auto owner = std::make_unique<Process>(DADUZ_CLIPBOARD_OWNER, std::vector<std::string>{mode},
                                               Output("owner-" + mode));
        owner->WaitFor("ready");
        return owner;
    }
};

TEST_F(BarcodesDisplayTest, ChosenKindIsDrawnReadableAndPastedCopiesStepTwoMillimetres) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    const std::string labels = temp_ + "/labels";
    fs::create_directories(labels);
    const std::string label = labels + "/label.qx";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/shapes.qx", label);
    Process program(Program(), {label}, Output("program"));
    const auto main = WindowOf(program, "^Daduz Dorvane$");
    ASSERT_TRUE(main) << program.Err();
    ASSERT_TRUE(Shows(program, "60 × 40 мм")) << last_;

    // The barcode tool's chooser: "ean" in its search, Return takes EAN-13.
    ASSERT_TRUE(OpenChooser(program)) << program.Err();
    ASSERT_TRUE(TypeUntil(program, "^Тип штрихкода$", "ean",
                          [&] { return FieldHolds(program, "ean"); }))
        << last_;
    ASSERT_TRUE(CloseByKey(program, "^Тип штрихкода$", "Return"));
    JsonValue saved = Save(program, label);
    auto codes = OfKind(saved, "ean13");
    ASSERT_EQ(codes.size(), 1u) << program.Err();
    const JsonValue added = codes[0];
    EXPECT_NEAR(N(added, "xMM") + N(added, "widthMM") / 2, 30, 0.01);
    EXPECT_NEAR(N(added, "yMM") + N(added, "heightMM") / 2, 20, 0.01);

    // The symbol on screen reads as the element's value.
    const std::string shot = Output("canvas.png");
    ASSERT_TRUE(Tool({"import", "-window", *main, shot}));
    const auto read = Tool({"/usr/bin/ZXingReader", "-format", "EAN13", "-1", shot});
    ASSERT_TRUE(read);
    EXPECT_NE(read->find(added.Find("barcodeValue")->AsString().substr(0, 12)), std::string::npos)
        << *read;
    // Where the symbol lies in the window: its top-left corner, for the secondary click.
    const auto where = Tool({"/usr/bin/ZXingReader", "-format", "EAN13", shot});
    ASSERT_TRUE(where);
    const std::optional<std::pair<int, int>> corner = Corner(*where);
    ASSERT_TRUE(corner) << *where;

    // The selected barcode's kind, resolution and check status are in the inspector.
    ASSERT_TRUE(Shows(program, "push button | О проверке штрихкода |")) << last_;
    EXPECT_NE(last_.find("push button | EAN-13 |"), std::string::npos) << last_;
    EXPECT_NE(last_.find("push button | 203 |"), std::string::npos) << last_;
    EXPECT_TRUE(last_.find("push button | Проверка пройдена |") != std::string::npos ||
                last_.find("push button | Требует внимания |") != std::string::npos ||
                last_.find("push button | Штрихкод некорректен |") != std::string::npos)
        << last_;

    // Copy once, paste three times: +2, +4, +6 mm. The copy is pressed twice: a lost one
    // would leave nothing to paste, and copying the same selection again changes nothing.
    ASSERT_TRUE(PressOn(program, "^Daduz Dorvane$", "ctrl+c"));
    ASSERT_TRUE(PressOn(program, "^Daduz Dorvane$", "ctrl+c"));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(PressOn(program, "^Daduz Dorvane$", "ctrl+v"));
        std::this_thread::sleep_for(200ms);
    }
    saved = Save(program, label);
    codes = OfKind(saved, "ean13");
    ASSERT_EQ(codes.size(), 4u) << program.Err() << program.Out() << ScreenTexts(program);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_NEAR(N(codes[i], "xMM"), N(added, "xMM") + 2.0 * double(i), 1e-9) << i;
        EXPECT_NEAR(N(codes[i], "yMM"), N(added, "yMM") + 2.0 * double(i), 1e-9) << i;
        EXPECT_EQ(codes[i].Find("barcodeValue")->AsString(), added.Find("barcodeValue")->AsString());
        EXPECT_NE(codes[i].Find("id")->AsString(), added.Find("id")->AsString());
    }

    // The object menu from the keyboard: "Изменить штрихкод" changes the pasted copy's value.
    // Its keys go to the menu once it shows; a walk the server lost a key of leaves the menu
    // open or closed without the window, and is made again.
    const std::string change = "^Изменить штрихкод$";
    for (int i = 0; i < 4 && Named(program, change).empty(); ++i) {
        ASSERT_TRUE(PressUntil(program, "^Daduz Dorvane$", "Menu",
                               [&] { return PopupShows(program); }));
        ASSERT_TRUE(Tool({"xdotool", "key", "--delay", "100", "Down", "Return"}));
        if (!Until([&] { return !Named(program, change).empty(); }, 10s) && PopupShows(program))
            Tool({"xdotool", "key", "Escape"});
    }
    ASSERT_TRUE(WindowOf(program, change)) << program.Err();
    ASSERT_TRUE(TypeUntil(program, change, "4601234567893",
                          [&] { return FieldHolds(program, "4601234567893"); }))
        << last_;
    ASSERT_TRUE(CloseByKey(program, change, "Return"));
    saved = Save(program, label);
    codes = OfKind(saved, "ean13");
    ASSERT_EQ(codes.size(), 4u);
    EXPECT_EQ(codes[3].Find("barcodeValue")->AsString(), "4601234567893");
    EXPECT_EQ(codes[0].Find("barcodeValue")->AsString(), added.Find("barcodeValue")->AsString());

    // A secondary click on the first barcode, while the last copy is selected, selects the
    // first alone and opens the object menu; its rows as a screen reader reads them once the
    // keyboard is in the menu.
    Process reader("/usr/bin/python3", {DADUZ_ATSPI_MENU, std::to_string(program.Pid())},
                   Output("menu-rows"));
    ASSERT_TRUE(reader.WaitFor("ready", 30s)) << reader.Err();
    // The keyboard goes into the menu once it shows: a Down before would move the selected
    // copy instead.
    ASSERT_TRUE(Until([&] {
        Tool({"xdotool", "mousemove", "--sync", "--window", *main,
              std::to_string(corner->first + 4), std::to_string(corner->second + 4), "click",
              "3"});
        return Until([&] { return PopupShows(program); }, 10s);
    })) << Windows();
    ASSERT_TRUE(Tool({"xdotool", "key", "Down"}));
    ASSERT_EQ(reader.Wait(40s), std::optional<int>(0)) << reader.Err();
    const std::string rows = reader.Out();
    for (const char* row :
         {"menu item | Изменить штрихкод | True", "menu item | Вырезать\tCtrl+X | True",
          "menu item | Копировать\tCtrl+C | True", "menu item | Вставить\tCtrl+V | True",
          "menu item | Дублировать\tCtrl+D | True", "menu item | Удалить | True",
          "menu item | Вперёд\tCtrl+K | True", "menu item | Блокировать\tCtrl+L | True"})
        EXPECT_NE(rows.find(row), std::string::npos) << row << "\n" << rows;
    EXPECT_EQ(rows.find("Изменить по шаблону"), std::string::npos) << rows;
    // "Удалить" is the sixth row.
    ASSERT_TRUE(Tool({"xdotool", "key", "--delay", "100", "Down", "Down", "Down", "Down", "Down",
                      "Return"}));
    saved = Save(program, label);
    codes = OfKind(saved, "ean13");
    ASSERT_EQ(codes.size(), 3u) << ScreenTexts(program);
    for (const JsonValue& code : codes)
        EXPECT_NE(code.Find("id")->AsString(), added.Find("id")->AsString());

    // What another program holds is refused with its reason and changes nothing.
    const std::string kept = ReadFile(label);
    const struct {
        const char* mode;
        const char* message;
    } foreign[] = {
        {"text", "В буфере нет поддерживаемых объектов Daduz Dorvane"},
        {"big", "Слишком много данных"},
        {"damaged", "Объекты в буфере обмена повреждены"},
    };
    for (const auto& f : foreign) {
        auto owner = Owner(f.mode);
        ASSERT_NE(owner->Out().find("ready"), std::string::npos) << owner->Err();
        ASSERT_TRUE(PressUntil(program, "^Daduz Dorvane$", "ctrl+v",
                               [&] { return !Named(program, "^Сообщение$").empty(); }))
            << f.mode << program.Err();
        if (*f.message) {
            EXPECT_TRUE(Shows(program, f.message)) << f.mode << "\n" << last_;
        }
        ASSERT_TRUE(CloseByKey(program, "^Сообщение$", "Return"));
        owner.reset();
    }
    const JsonValue after = Save(program, label);
    EXPECT_TRUE(JsonValue::DeepEquals(*after.Find("elements"),
                                      *StrictJson::ParseDocument(kept).Find("elements")));

    // "OPC" has no encoder: choosing it explains so in a message of its own and adds nothing.
    ASSERT_TRUE(OpenChooser(program)) << program.Err();
    ASSERT_TRUE(TypeUntil(program, "^Тип штрихкода$", "opc", [&] {
        return FieldHolds(program, "opc");
    })) << last_;
    ASSERT_TRUE(PressOn(program, "^Тип штрихкода$", "Return"));
    // The message window sets its first line as the headline, without the full stop.
    ASSERT_TRUE(Shows(program, "label | Этот вид штрихкода пока не поддерживается |")) << last_;
    EXPECT_NE(last_.find("Выберите другой вид."), std::string::npos) << last_;
    EXPECT_NE(last_.find("push button | Понятно |"), std::string::npos) << last_;
    ASSERT_TRUE(CloseByKey(program, "^Тип штрихкода$", "Return"));
    const JsonValue unsupported = Save(program, label);
    EXPECT_TRUE(JsonValue::DeepEquals(*unsupported.Find("elements"), *after.Find("elements")));
}

}  // namespace
}  // namespace daduz::testing
