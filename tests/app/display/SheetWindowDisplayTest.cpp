// The sheet layout window of the real program: opened with its key over the label's
// composition, a label file added through the file panel, a quantity typed and the labels
// laid out automatically onto as many sheets as they need; panels reordered by their drag
// handle and a damaged layout file left as it was; the program ended with the window open.
#include "app/display/ProgramDisplay.h"
#include "ui/model/appearance/DesignTokens.h"

namespace daduz::testing {
namespace {

class SheetWindowDisplayTest : public ProgramDisplayTest {
  protected:
    std::string Label() const { return std::string(DADUZ_TEST_DATA) + "/sheets/label-58x40.qx"; }
    // How many lines of the screen's texts hold `text`.
    size_t Count(const Process& program, const std::string& text) {
        last_ = ScreenTexts(program);
        size_t n = 0;
        for (size_t at = last_.find(text); at != std::string::npos; at = last_.find(text, at + 1))
            ++n;
        return n;
    }
    std::string LayoutFile() const { return root_ + "/runtime/profile/sheet-panel-layout.json"; }
    // A left-button drag with the pointer from one screen point to another.
    bool DragPointer(int x1, int y1, int x2, int y2) {
        return Tool({"xdotool", "mousemove", "--sync", std::to_string(x1), std::to_string(y1), "mousedown",
                     "1", "mousemove", "--sync", std::to_string(x1 + (x2 - x1) / 2), std::to_string(y2),
                     "mousemove", "--sync", std::to_string(x2), std::to_string(y2), "mouseup", "1"})
            .has_value();
    }
    // The first badge of the screen's grid (cell 0's: the topmost row, then the leftmost)
    // in the colour `hex`, found in a photograph of the grid's box; its centre in screen
    // pixels.
    std::optional<std::pair<int, int>> BadgeCentre(const Box& grid, const std::string& hex) {
        const std::string shot = Output("grid.png");
        if (!Tool({"import", "-window", "root", "-crop",
                   std::to_string(grid.Width) + "x" + std::to_string(grid.Height) + "+" +
                       std::to_string(grid.X) + "+" + std::to_string(grid.Y),
                   "+repage", shot}))
            return std::nullopt;
        const auto pixels = Tool({"/usr/bin/convert", shot, "txt:-"});
        if (!pixels)
            return std::nullopt;
        std::istringstream lines(*pixels);
        std::optional<std::pair<int, int>> top;
        int left = 0, right = 0, bottom = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find(" " + hex + " ") == std::string::npos)
                continue;
            int x = 0, y = 0;
            if (std::sscanf(line.c_str(), "%d,%d:", &x, &y) != 2)
                continue;
            if (!top) {
                top = {x, y};
                left = right = x;
                bottom = y;
            } else if (std::abs(x - top->first) <= 11 && y - top->second <= 21) {
                left = std::min(left, x);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
        if (!top)
            return std::nullopt;
        return std::pair<int, int>{grid.X + (left + right) / 2, grid.Y + (top->second + bottom) / 2};
    }
    // Opens the sheet window over the label and waits until it shows its panels. A loaded
    // server has kept the open window's texts out of the accessibility tree for a minute
    // after X showed it: the request is made again (it raises the open window) before the
    // wait is given up, and what the windows were is told.
    bool OpenSheets(Process& program, const std::string& title) {
        for (int i = 0; i < 3; ++i) {
            if (!PressUntil(program, "^Daduz Dorvane$", "ctrl+alt+p",
                            [&] { return !Named(program, title).empty(); }))
                return false;
            if (Shows(program, "Лист 1 из 1", 30s))
                return true;
        }
        std::fprintf(stderr, "the sheet window never showed its panels:\n%s%s\n", Windows().c_str(),
                     program.Err().c_str());
        return false;
    }
};

TEST_F(SheetWindowDisplayTest, OpensOverTheLabelTakesAFileAndLaysTheLabelsOut) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    Process program(Program(), {Label()}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    const std::string title = "^Раскладка на листе$";
    ASSERT_TRUE(PressUntil(program, "^Daduz Dorvane$", "ctrl+alt+p",
                           [&] { return !Named(program, title).empty(); }))
        << ScreenTexts(program);
    const auto window = WindowOf(program, title);
    ASSERT_TRUE(window);
    // The window keeps its minimise button, which windows over an owner otherwise lose.
    EXPECT_TRUE(Until([&] {
        const auto actions = Tool({"xprop", "-id", *window, "_NET_WM_ALLOWED_ACTIONS"});
        return actions && actions->find("_NET_WM_ACTION_MINIMIZE") != std::string::npos;
    }, 10s));
    // The open tab is a source; the sheet of the label's composition is the only one.
    EXPECT_TRUE(Shows(program, "Лист 1 из 1")) << last_;
    EXPECT_TRUE(Shows(program, "push button | Сыр 58 × 40 |")) << last_;
    EXPECT_TRUE(ShowsNow(program, "label | Нет этикеток |")) << last_;
    // A second request raises the same window.
    ASSERT_TRUE(PressOn(program, title, "ctrl+alt+p"));
    ASSERT_TRUE(Until([&] { return Focused(*window); }, 10s)) << Windows();
    EXPECT_EQ(Named(program, title).size(), 1u);

    const std::string pid = std::to_string(program.Pid());
    ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, "--button", pid, "Добавить файлы"}));
    ASSERT_TRUE(TypeInto(program, "^Источники печати$", Label())) << program.Err();
    // The file is a second source, told by its barcode like the tab's.
    EXPECT_TRUE(Until([&] { return Count(program, "label | Штрихкод: 4601234567893 |") == 2; }, 30s))
        << last_;

    // 30 labels of the first source and the one an added file asks for: two sheets of 21
    // cells.
    ASSERT_TRUE(ClickOn(program, "any", "Количество")) << ScreenTexts(program);
    ASSERT_TRUE(TypeUntil(program, title, "30", [&] { return FieldHolds(program, "30"); }))
        << last_;
    ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, "--button", pid, "Разместить все"}));
    EXPECT_TRUE(Shows(program, "Лист 1 из 2")) << last_;
    EXPECT_TRUE(Shows(program, "Размещено: 30")) << last_;
    EXPECT_TRUE(ShowsNow(program, "label | Размещено: 1 |")) << last_;
    EXPECT_TRUE(ShowsNow(program, "label | Листов всего: 2 |")) << last_;
    EXPECT_TRUE(ShowsNow(program, "label | 31 |")) << last_;

    // The print of all sheets opens the print window in its sheet form: each sheet one
    // page of the run. Closed, it leaves the sheet window as it was.
    const std::string print = "^Печать — Раскладка на листе$";
    ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, "--button", pid, "Печать всех листов"}));
    ASSERT_TRUE(Until([&] { return !Named(program, print).empty(); }, 30s)) << Windows() << program.Err();
    EXPECT_TRUE(Shows(program, "Тираж: 2 листа")) << last_;
    ASSERT_TRUE(PressUntil(program, print, "Escape", [&] { return Named(program, print).empty(); }))
        << Windows();
    ASSERT_TRUE(Until([&] { return Focused(*window); }, 10s)) << Windows();
    EXPECT_TRUE(Shows(program, "Размещено: 30")) << last_;

    // Escape with nothing in progress closes the window, and the main window goes on.
    ASSERT_TRUE(PressUntil(program, title, "Escape", [&] { return Named(program, title).empty(); }))
        << Windows();
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// The program ended with the sheet window open, by "Завершить Daduz Dorvane" and by SIGTERM,
// ends cleanly: the window goes with the main window, not after what it uses.
TEST_F(SheetWindowDisplayTest, EndingWithTheWindowOpenEndsCleanly) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    const std::string title = "^Раскладка на листе$";
    for (const bool menu : {true, false}) {
        SCOPED_TRACE(menu ? "menu" : "SIGTERM");
        Process program(Program(), {Label()}, Output(menu ? "menu" : "term"));
        ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
        ASSERT_TRUE(OpenSheets(program, title)) << last_;
        if (menu)
            ASSERT_TRUE(Choose(program, "Завершить Daduz Dorvane\tAlt+F4")) << ScreenTexts(program);
        else
            ::kill(program.Pid(), SIGTERM);
        const std::optional<int> code = program.Wait(30s);
        ASSERT_TRUE(code.has_value()) << "still running after 30 s:\n" << Windows();
        EXPECT_EQ(*code, 0) << program.Err();
    }
}

// Every label laid out carries a badge of its rotation mode in the theme's colours: a press
// on one fixes that label's turn, and undo in the grid takes back the press, then the layout.
TEST_F(SheetWindowDisplayTest, ABadgePressFixesALabelsTurnAndUndoTakesTheLayoutBack) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    Process program(Program(), {Label()}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    const std::string title = "^Раскладка на листе$";
    ASSERT_TRUE(OpenSheets(program, title)) << last_;
    ASSERT_TRUE(ClickOn(program, "any", "Количество")) << ScreenTexts(program);
    ASSERT_TRUE(TypeUntil(program, title, "30", [&] { return FieldHolds(program, "30"); })) << last_;
    const std::string pid = std::to_string(program.Pid());
    ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, "--button", pid, "Разместить все"}));
    EXPECT_TRUE(Shows(program, "Лист 1 из 2")) << last_;
    EXPECT_TRUE(Shows(program, "Размещено: 30")) << last_;
    EXPECT_TRUE(ShowsNow(program, "label | 30 |")) << last_;

    // The grid's base blue is the theme's fill token; a new profile's theme is Dark.
    const std::string fillHex(DesignTokens::Hex("Fill", "Dark"));
    const std::string fill = [&] {
        const auto channel = [&](size_t at) { return std::stoi(fillHex.substr(at, 2), nullptr, 16); };
        return Srgb(channel(1), channel(3), channel(5));
    }();
    const std::string manual = Srgb(174, 183, 193);
    // The window's grid lies under the preview panel's heading (the sidebar's grid shares
    // its name): the panel's width, down to the sheet arrows.
    const auto heading = WhereOf(program, "label", "Предварительный просмотр");
    ASSERT_TRUE(heading);
    const std::optional<Box> grid = Box{heading->X, heading->Y + heading->Height + 8, 330, 560};
    std::optional<std::pair<int, int>> badge;
    ASSERT_TRUE(Until([&] { return (badge = BadgeCentre(*grid, fillHex)).has_value(); }, 20s));
    const auto [cx, cy] = *badge;
    // Beside the badge's letter, inside its circle.
    const int fx = cx - 6;
    EXPECT_EQ(PixelOf("root", fx, cy, fill), fill);
    // A press the loaded server lost is made again only while the badge kept its colour.
    for (int i = 0; i < 3 && PixelOf("root", fx, cy, manual) != manual; ++i)
        ASSERT_TRUE(Tool({"xdotool", "mousemove", "--sync", std::to_string(cx), std::to_string(cy), "click", "1"}));
    EXPECT_EQ(PixelOf("root", fx, cy, manual), manual);
    EXPECT_TRUE(ShowsNow(program, "Лист 1 из 2")) << last_;

    // The press gave the grid the keyboard: undo there takes the press back, then the layout.
    ASSERT_TRUE(PressUntil(program, title, "ctrl+z", [&] { return PixelOf("root", fx, cy, fill) == fill; }));
    ASSERT_TRUE(PressUntil(program, title, "ctrl+z", [&] { return ShowsNow(program, "Лист 1 из 1"); }))
        << last_;
    EXPECT_TRUE(Shows(program, "label | Нет этикеток |")) << last_;
    ASSERT_TRUE(PressUntil(program, title, "Escape", [&] { return Named(program, title).empty(); }))
        << Windows();
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

TEST_F(SheetWindowDisplayTest, APanelDraggedByItsHandleMovesAndADamagedLayoutFileStays) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    const std::string title = "^Раскладка на листе$";
    {
        Process program(Program(), {Label()}, Output("program"));
        ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
        ASSERT_TRUE(OpenSheets(program, title)) << last_;
        const auto handle = WhereOf(program, "push button", "Переместить панель «Размещено на листах»");
        const auto preview = WhereOf(program, "label", "Предварительный просмотр");
        ASSERT_TRUE(handle && preview);
        const auto order = [&] { return Trim(Tool({"jq", "-c", ".order", LayoutFile()}).value_or("")); };
        const std::string moved = R"(["imported","preview","placed","sheets"])";
        // A drag the loaded server lost is made again only while nothing changed.
        for (int i = 0; i < 3 && order() != moved; ++i) {
            ASSERT_TRUE(DragPointer(handle->MidX(), handle->MidY(), preview->MidX(), preview->MidY()));
            Until([&] { return order() == moved; }, 10s);
        }
        EXPECT_EQ(order(), moved);
        ASSERT_TRUE(PressUntil(program, title, "Escape", [&] { return Named(program, title).empty(); }))
            << Windows();
        EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
    }

    const std::string damaged =
        R"({"version":1,"order":["placed","placed","preview","sheets"],"hidden":[],"widths":{}})";
    std::ofstream(LayoutFile(), std::ios::trunc) << damaged;
    const auto sha = [&] { return Tool({"sha256sum", LayoutFile()}).value_or("none"); };
    const std::string before = sha();
    Process program(Program(), {Label()}, Output("program-damaged"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    ASSERT_TRUE(OpenSheets(program, title)) << last_;
    EXPECT_TRUE(Shows(program, "Расположение панелей сохранено без изменений: Неверный состав или ширины панелей"))
        << last_;
    // The splitter right of the first panel: the header's handle ends 10 short of it.
    const auto handle = WhereOf(program, "push button", "Переместить панель «Размещено на листах»");
    ASSERT_TRUE(handle);
    const int x = handle->X + handle->Width + 10;
    const int y = handle->MidY() + 200;
    const std::string refused = "Исходные настройки панелей сохранены";
    for (int i = 0; i < 3 && ScreenTexts(program).find(refused) == std::string::npos; ++i) {
        ASSERT_TRUE(DragPointer(x, y, x + 30, y));
        Until([&] { return ScreenTexts(program).find(refused) != std::string::npos; }, 10s);
    }
    EXPECT_TRUE(ShowsNow(program, refused)) << last_;
    EXPECT_EQ(sha(), before);
    ASSERT_TRUE(PressUntil(program, title, "Escape", [&] { return Named(program, title).empty(); }))
        << Windows();
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// On a 1366 × 768 laptop screen (its own test): the sheet window and the sheet layouts window
// it opens lie wholly on the screen, title bars included, and every field of a new layout's
// form is scrolled into the form's view.
class SheetWindowOnALaptopTest : public SheetWindowDisplayTest {
  protected:
    // A window's frame on the screen: its client area and what the window manager adds.
    std::optional<Box> FrameOf(const std::string& window) {
        const auto info = Tool({"xwininfo", "-id", window});
        const auto extents = Tool({"xprop", "-id", window, "_NET_FRAME_EXTENTS"});
        if (!info || !extents)
            return std::nullopt;
        Box client;
        const auto field = [&](const std::string& name, int& into) {
            std::smatch found;
            if (!std::regex_search(*info, found, std::regex(name + ":\\s+(-?[0-9]+)")))
                return false;
            into = std::stoi(found[1]);
            return true;
        };
        if (!field("Absolute upper-left X", client.X) || !field("Absolute upper-left Y", client.Y) ||
            !field("Width", client.Width) || !field("Height", client.Height))
            return std::nullopt;
        int left = 0, right = 0, top = 0, bottom = 0;
        const size_t at = extents->find('=');
        if (at == std::string::npos ||
            std::sscanf(extents->c_str() + at + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom) != 4)
            return std::nullopt;
        return Box{client.X - left, client.Y - top, client.Width + left + right,
                   client.Height + top + bottom};
    }
    ::testing::AssertionResult OnScreen(const std::string& window) {
        // The window manager frames a new window a moment after it maps.
        std::optional<Box> frame;
        const auto inside = [&] {
            frame = FrameOf(window);
            return frame && frame->X >= 0 && frame->Y >= 0 && frame->X + frame->Width <= 1366 &&
                   frame->Y + frame->Height <= 768;
        };
        if (Until(inside, 10s))
            return ::testing::AssertionSuccess();
        if (!frame)
            return ::testing::AssertionFailure() << "no frame of window " << window;
        return ::testing::AssertionFailure() << "frame " << frame->X << "," << frame->Y << " "
                                             << frame->Width << "x" << frame->Height;
    }
    // The box of the caption `name` in `window` as atspi-boxes.py sees it, cut to the views it
    // lies in; none when it is wholly scrolled away.
    std::optional<Box> ShownCaption(const Process& program, const std::string& window,
                                    const std::string& name) {
        const std::string boxes = Atspi({DADUZ_ATSPI_BOXES, std::to_string(program.Pid())}).value_or("");
        const std::string tail = " label | " + window + " | " + name;
        std::istringstream in(boxes);
        for (std::string line; std::getline(in, line);) {
            if (line.size() <= tail.size() || line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
                continue;
            Box box;
            int enabled = 0;
            if (std::istringstream(line) >> box.X >> box.Y >> box.Width >> box.Height >> enabled)
                return box;
        }
        return std::nullopt;
    }
    // The field `name` of the form in `window` (framed by `frame`) wholly in view after
    // turning the wheel over the form's captions as long as it is not: its caption shows
    // whole, not cut by the form's view, and the field lies within the frame and the screen.
    // The wheel turns over the captions, which take no wheel of their own; over a field it
    // would change the field's value.
    ::testing::AssertionResult ScrolledTo(const Process& program, const std::string& window,
                                          const Box& frame, const std::string& name) {
        const int top = std::max(frame.Y, 0);
        const int bottom = std::min(frame.Y + frame.Height, 768);
        std::optional<Box> field, caption, shown;
        // A form that does not scroll leaves the field where it was: two turns that moved
        // nothing end the tries (one turn a loaded server lost is made again).
        std::optional<int> before;
        int still = 0;
        for (int turn = 0; turn < 12; ++turn) {
            field = WhereOf(program, "filler", name, "", window);
            caption = WhereOf(program, "label", name, "", window);
            if (!field || !caption)
                return ::testing::AssertionFailure() << "no field " << name << " in " << window;
            if (before == field->Y && ++still >= 2)
                break;
            before = field->Y;
            shown = ShownCaption(program, window, name);
            const bool whole = shown && shown->Y == caption->Y && shown->Height == caption->Height;
            const bool within = field->X >= std::max(frame.X, 0) && field->Y >= top &&
                                field->X + field->Width <= std::min(frame.X + frame.Width, 1366) &&
                                field->Y + field->Height <= bottom;
            if (whole && within)
                return ::testing::AssertionSuccess();
            const bool below = shown ? shown->Y + shown->Height < caption->Y + caption->Height ||
                                           field->Y + field->Height > bottom
                                     : field->MidY() > (top + bottom) / 2;
            Tool({"xdotool", "mousemove", "--sync", std::to_string(caption->X + 20),
                  std::to_string((top + bottom) / 2), "click", "--repeat", "3", below ? "5" : "4"});
            std::this_thread::sleep_for(300ms);
        }
        ::testing::AssertionResult failed = ::testing::AssertionFailure();
        failed << name << " at " << field->X << "," << field->Y << " " << field->Width << "x"
               << field->Height << ", the window's frame " << frame.X << "," << frame.Y << " "
               << frame.Width << "x" << frame.Height << ", its caption ";
        if (shown)
            failed << "shown " << shown->Y << "+" << shown->Height << " of " << caption->Y << "+"
                   << caption->Height;
        else
            failed << "wholly out of view";
        return failed;
    }
};

TEST_F(SheetWindowOnALaptopTest, TheSheetWindowsLieOnTheScreenAndTheLayoutFormScrolls) {
    ASSERT_TRUE(Desktop());
    Process program(Program(), {Label()}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    const std::string title = "^Раскладка на листе$";
    ASSERT_TRUE(OpenSheets(program, title)) << last_;
    const auto sheets = WindowOf(program, title);
    ASSERT_TRUE(sheets);
    EXPECT_TRUE(OnScreen(*sheets)) << "the sheet window";

    const std::string layouts = "^Раскладки листа$";
    // The sheet window's own button, beside its sheet's facts: the main window's sidebar has
    // one of the same name.
    ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, "--button", "--beside", "A4 · 210 × 297 мм",
                       std::to_string(program.Pid()), "Выбрать раскладку листа"}))
        << ScreenTexts(program);
    const auto chooser = WindowOf(program, layouts);
    ASSERT_TRUE(chooser) << Windows();
    EXPECT_TRUE(OnScreen(*chooser)) << "the sheet layouts window";
    const std::optional<Box> frame = FrameOf(*chooser);
    ASSERT_TRUE(frame);
    // A new layout's form is all fields, margins to the count of labels. Its window's
    // accessible name, which scopes each field: the main window's sidebar has fields of the
    // same names.
    const std::string window = "Раскладки листа";
    ASSERT_TRUE(ClickOn(program, "any", "Новый шаблон")) << ScreenTexts(program);
    ASSERT_TRUE(Shows(program, "Мой шаблон")) << last_;
    for (const char* name : {"Слева", "Справа", "Сверху", "Снизу", "Между столбцами",
                             "Между рядами", "Столбцов", "Рядов"})
        EXPECT_TRUE(ScrolledTo(program, window, *frame, name));
    ASSERT_TRUE(PressUntil(program, layouts, "Escape", [&] { return Named(program, layouts).empty(); }))
        << Windows();
    ASSERT_TRUE(PressUntil(program, title, "Escape", [&] { return Named(program, title).empty(); }))
        << Windows();
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
