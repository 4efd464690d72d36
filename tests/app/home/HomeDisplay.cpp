// The real program's home window on an X display of its own with openbox: the rows of a
// prepared recent list with their pictures, Return opening the selected label, a file
// dragged from another program's window, and "Показать в папке" asking the file manager
// peer on a private session bus.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/display/ProgramDisplay.h"

namespace daduz::testing {
namespace {

const std::string kData = DADUZ_TEST_DATA;

class HomeDisplay : public ProgramDisplayTest {
  protected:
    struct Box {
        int X = 0, Y = 0, W = 0, H = 0;
    };
    std::optional<Box> Geometry(const std::string& window) {
        const auto shape = Tool({"xdotool", "getwindowgeometry", "--shell", window});
        if (!shape)
            return std::nullopt;
        Box box;
        std::smatch m;
        auto get = [&](const char* key) {
            return std::regex_search(*shape, m, std::regex(std::string(key) + "=(-?[0-9]+)"))
                       ? std::stoi(m[1])
                       : -1;
        };
        box.X = get("X");
        box.Y = get("Y");
        box.W = get("WIDTH");
        box.H = get("HEIGHT");
        return box;
    }
    QImage Shot(const std::string& window, const std::string& name) {
        const std::string file = Output(name);
        if (!Tool({"import", "-window", window, file}))
            return {};
        return QImage(QString::fromStdString(file));
    }
};

int Dark(const QImage& image, int x0, int y0, int x1, int y1) {
    int dark = 0;
    for (int y = std::max(0, y0); y < std::min(image.height(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) < 100 && qGreen(p) < 100 && qBlue(p) < 100)
                ++dark;
        }
    return dark;
}

TEST_F(HomeDisplay, TheRecentListOpensRevealsAndTakesADroppedLabel) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run on a display of its own, as ctest does";
    ASSERT_TRUE(SessionBus()) << "the private session bus did not start";
    Process manager(DADUZ_FILE_MANAGER_PEER, {}, Output("manager"));
    ASSERT_TRUE(manager.WaitFor("ready\n", 30s)) << manager.Err();
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";

    const std::string labels = temp_ + "/labels";
    fs::create_directories(labels);
    const std::string cheese = labels + "/Сыр.qx";
    const std::string codes = labels + "/Коды.qx";
    const std::string dragged = labels + "/Перетащенная.qx";
    fs::copy_file(kData + "/sample-label.qx", cheese);
    fs::copy_file(kData + "/labels/barcodes-matrix.qx", codes);
    fs::copy_file(kData + "/labels/text.qx", dragged);
    const std::string profile = root_ + "/runtime/profile";
    fs::create_directories(profile);
    std::ofstream(profile + "/recent-documents.json")
        << "[{\"Id\":\"00000000-0000-4000-8000-000000000001\",\"Path\":\"" << cheese
        << "\"},{\"Id\":\"00000000-0000-4000-8000-000000000002\",\"Path\":\"" << labels
        << "/Нет.qx\"},{\"Id\":\"00000000-0000-4000-8000-000000000003\",\"Path\":\"" << codes
        << "\"}]";

    Process program(Program(), {}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    const auto home = WindowOf(program, "^Начало работы$");
    ASSERT_TRUE(home) << program.Err();
    const auto box = Geometry(*home);
    ASSERT_TRUE(box);
    EXPECT_GE(box->W, 900);
    EXPECT_GE(box->H, 560);

    // The rows' pictures arrive after the window: the first and third frames fill with the
    // labels' black print; the missing file's frame stays white.
    // Only the inside of each frame is counted, so the row's own backing (dark in the Dark
    // theme) never reads as print.
    QImage shot;
    constexpr int kFrameLeft = 38, kFrameRight = 106;
    constexpr int kRowsTop = 146, kRowPitch = 76, kInTop = 14, kInBottom = 58;
    auto frame = [&](int row) {
        const int top = kRowsTop + row * kRowPitch;
        return Dark(shot, kFrameLeft, top + kInTop, kFrameRight, top + kInBottom);
    };
    for (int i = 0; i < 200; ++i) {
        shot = Shot(*home, "home.png");
        if (!shot.isNull() && frame(0) > 20 && frame(2) > 20)
            break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(frame(0), 20);
    EXPECT_EQ(frame(1), 0);
    EXPECT_GT(frame(2), 20);

    // The missing file's row says so, read from the program's accessibility tree.
    std::string texts;
    for (int i = 0; i < 50 && texts.find("Файл не найден") == std::string::npos; ++i) {
        texts = ScreenTexts(program);
        if (texts.find("Файл не найден") == std::string::npos)
            std::this_thread::sleep_for(200ms);
    }
    EXPECT_NE(texts.find("Файл не найден"), std::string::npos) << texts;

    // Return opens the selected (first) label through the shell's checked open, and the
    // home window gives way to the editor, which takes the keyboard again.
    ASSERT_TRUE(PressUntil(program, "^Начало работы$", "Return", [&] {
        return program.Out().find("open " + cheese + "\n") != std::string::npos;
    }, 15s));
    ASSERT_TRUE(program.WaitFor("open " + cheese + "\n", 30s)) << program.Out() << program.Err();
    EXPECT_TRUE(Gone(program, "^Начало работы$", 15s)) << Windows();
    const auto editor = WindowOf(program, "^Daduz Dorvane$");
    ASSERT_TRUE(editor);
    EXPECT_TRUE(Until([&] {
        const auto focus = Tool({"xdotool", "getwindowfocus", "-f"});
        return focus && Trim(*focus) == *editor;
    }, 15s)) << Windows();

    // Back through "Окно" → "Начало работы" (Alt into the menu bar, Left twice to "Окно",
    // Down opens it).
    ASSERT_TRUE(OpenByMenu(program, "Left Left Down Return", "^Начало работы$")) << program.Err();
    const auto again = WindowOf(program, "^Начало работы$");
    ASSERT_TRUE(again);

    // "Показать в папке" of the selected label (the one just opened, first now): the button
    // left of the blue "Открыть документ" in the footer, found on a line below the captions.
    int row = 0;
    int openLeft = -1;
    for (int i = 0; i < 100 && openLeft < 0; ++i) {
        shot = Shot(*again, "footer.png");
        ASSERT_FALSE(shot.isNull());
        row = shot.height() - 18;
        for (int x = shot.width() - 1; x > shot.width() / 2; --x) {
            const QRgb p = shot.pixel(x, row);
            if (qBlue(p) > 150 && qRed(p) < 80)
                openLeft = x;
            else if (openLeft > 0)
                break;
        }
        if (openLeft < 0)
            std::this_thread::sleep_for(100ms);
    }
    ASSERT_GT(openLeft, 0) << "no open button found on row " << row;
    ASSERT_TRUE(Tool({"xdotool", "mousemove", "--window", *again, std::to_string(openLeft - 48),
                      std::to_string(row - 10), "click", "1"}));
    ASSERT_TRUE(manager.WaitFor("ShowItems file://", 30s)) << manager.Out() << program.Err();
    EXPECT_NE(manager.Out().find("/labels/%D0%A1%D1%8B%D1%80.qx"), std::string::npos)
        << manager.Out();

    // A file dragged from another program's window onto the home window opens.
    Process source(DADUZ_DRAG_SOURCE, {dragged}, Output("source"));
    ASSERT_TRUE(source.WaitFor("ready\n", 30s)) << source.Err();
    const auto from = WindowOf(source, "^Источник перетаскивания$");
    ASSERT_TRUE(from);
    const auto at = Geometry(*from);
    const auto to = Geometry(*again);
    ASSERT_TRUE(at && to);
    const int sx = at->X + at->W / 2, sy = at->Y + at->H / 2;
    const int tx = to->X + to->W * 3 / 4, ty = to->Y + to->H / 2;
    ASSERT_TRUE(Tool({"xdotool", "mousemove", std::to_string(sx), std::to_string(sy)}));
    ASSERT_TRUE(Tool({"xdotool", "mousedown", "1"}));
    for (int step = 1; step <= 20; ++step) {
        Tool({"xdotool", "mousemove", std::to_string(sx + (tx - sx) * step / 20),
              std::to_string(sy + (ty - sy) * step / 20)});
        std::this_thread::sleep_for(30ms);
    }
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(Tool({"xdotool", "mouseup", "1"}));
    ASSERT_TRUE(program.WaitFor("open " + dragged + "\n", 30s))
        << source.Out() << source.Err() << program.Err();
    EXPECT_TRUE(source.WaitFor("dropped 1\n", 10s)) << source.Out();

    // The dropped label opened closes the home window too. Without it, "Файл" → "Недавние"
    // lists the labels from the list file, the dragged one first, and choosing "Сыр" opens
    // it again.
    ASSERT_TRUE(Gone(program, "^Начало работы$", 15s)) << Windows();
    // The keyboard's way to an item of the open menu, counted where its items are settled.
    const auto walkTo = [&](const std::string& item, const std::string& last) {
        const auto steps = Tool({"/usr/bin/python3", DADUZ_ATSPI_PRESS, "--steps",
                                 std::to_string(program.Pid()), item});
        if (!steps)
            return false;
        std::vector<std::string> keys{"xdotool", "key", "--delay", "200"};
        for (int i = 0; i < std::stoi(*steps); ++i)
            keys.push_back("Down");
        keys.push_back(last);
        return Tool(keys).has_value();
    };
    // The main window opens it in a tab and the list file has it first again.
    const auto listed = [&] {
        std::stringstream list;
        list << std::ifstream(profile + "/recent-documents.json").rdbuf();
        return list.str();
    };
    const auto first = [&] {
        return listed().rfind("[{\"Id\":\"00000000-0000-4000-8000-000000000001\"", 0) == 0;
    };
    // A walk the loaded server lost a key of is left with Escape and made again.
    for (int i = 0; i < 4 && !first(); ++i) {
        ASSERT_TRUE(PressOn(program, "^Daduz Dorvane$", "alt"));
        ASSERT_TRUE(Tool({"xdotool", "key", "Down"}));
        if (walkTo("Недавние", "Right") && walkTo("Сыр", "Return") && Until(first, 15s))
            break;
        Tool({"xdotool", "key", "--delay", "150", "Escape", "Escape", "Escape"});
    }
    EXPECT_EQ(listed().rfind("[{\"Id\":\"00000000-0000-4000-8000-000000000001\"", 0), 0u)
        << listed() << program.Err();

    // Closed, the home window comes back through the main window's menu "Окно" →
    // "Начало работы" (Alt into the menu bar, Left twice to "Окно", Down opens it).
    EXPECT_TRUE(OpenByMenu(program, "Left Left Down Return", "^Начало работы$")) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
