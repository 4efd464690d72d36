// The editor's sheet sidebar in the real program: a stored sheet format comes back at
// start, and a damaged one is told and never written over.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/display/ProgramDisplay.h"
#include "core/base/Sha256.h"

namespace daduz::testing {
namespace {

namespace fs = std::filesystem;

class SheetSidebarDisplayTest : public ProgramDisplayTest {
  protected:
    std::string SheetSets() {
        const std::string folder = root_ + "/runtime/profile/sheet-sets";
        fs::create_directories(folder);
        return folder;
    }
    static std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The mean brightness of a box of the screen, 0 to 1 (1: white throughout); 0 when the
    // screen could not be read.
    double Whiteness(const Box& box) {
        const std::string shot = Output("root.png");
        if (!Tool({"import", "-window", "root", shot}))
            return 0;
        const std::string crop = std::to_string(box.Width) + "x" + std::to_string(box.Height) + "+" +
                                 std::to_string(box.X) + "+" + std::to_string(box.Y);
        const auto mean = Tool({"/usr/bin/convert", shot, "-crop", crop, "-format", "%[fx:mean]", "info:"});
        return mean ? std::stod(Trim(*mean)) : 0;
    }
    std::string Label() const { return std::string(DADUZ_TEST_DATA) + "/sheets/label-58x40.qx"; }
    std::string Jq(const std::string& filter, const std::string& file) {
        if (!fs::exists(file))
            return "none";
        return Trim(Tool({"jq", "-c", filter, file}).value_or("none"));
    }
    // Clicks the control until the file says what the click should make it say: a loaded
    // server can drop a click.
    bool ClickUntil(const Process& program, const std::string& name, const std::string& filter,
                    const std::string& file, const std::string& wanted) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (!ClickOn(program, "any", name))
                continue;
            if (Until([&] { return Jq(filter, file) == wanted; }, 10s))
                return true;
        }
        return false;
    }
};

TEST_F(SheetSidebarDisplayTest, ALayoutChosenInTheSheetLayoutsWindowIsStored) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    const std::string shared = SheetSets() + "/shared.qxsheet";
    Process program(Program(), {Label()}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    const std::string pid = std::to_string(program.Pid());
    ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, "--button", pid, "Выбрать раскладку листа"}));
    ASSERT_TRUE(WindowOf(program, "^Раскладки листа$")) << ScreenTexts(program);
    ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, "--button", pid, "Avery 6873*"})) << ScreenTexts(program);
    ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, "--button", pid, "Выбрать"})) << ScreenTexts(program);
    EXPECT_TRUE(Until([&] { return Jq(".sheets[0].template.id", shared) == "\"avery-6873\""; }, 20s))
        << Jq(".", shared);
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// Where the middle of cell `index` of the default sheet (A4, 3 × 7 cells of 58 × 40 mm,
// margins 18 and 8,5 mm) lies on the screen inside the grid's box, as the compact grid fits
// the page (12 px in on each side, centred).
std::pair<int, int> CellMiddle(int x, int y, int width, int height, int index) {
    const double scale = std::min((width - 24) / 210.0, (height - 24) / 297.0);
    const double ox = (width - 210 * scale) / 2, oy = (height - 297 * scale) / 2;
    const double mx = 18 + 58 * (index % 3) + 29, my = 8.5 + 40 * (index / 3) + 20;
    return {x + int(ox + mx * scale), y + int(oy + my * scale)};
}

TEST_F(SheetSidebarDisplayTest, CellsClickedInTheGridTakeTheLabelAndUndoEmptiesThem) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    Process program(Program(), {Label()}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    const auto main = WindowOf(program, "^Daduz Dorvane$");
    ASSERT_TRUE(main);
    std::optional<Box> grid;
    ASSERT_TRUE(Until([&] { return (grid = WhereOf(program, "any", "Сетка листа")).has_value(); }, 30s))
        << ScreenTexts(program);
    const auto first = CellMiddle(grid->X, grid->Y, grid->Width, grid->Height, 0);
    const auto second = CellMiddle(grid->X, grid->Y, grid->Width, grid->Height, 4);
    ASSERT_TRUE(Tool({"xdotool", "mousemove", "--sync", std::to_string(first.first),
                      std::to_string(first.second), "click", "1"}));
    ASSERT_TRUE(Tool({"xdotool", "mousemove", "--sync", std::to_string(second.first),
                      std::to_string(second.second), "keydown", "ctrl", "click", "1", "keyup",
                      "ctrl"}));
    const std::string pid = std::to_string(program.Pid());
    ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, "--button", pid, "Разместить выбранные источники"}));
    EXPECT_TRUE(Shows(program, "Ячеек: 21 · занято: 2 · свободно: 19")) << last_;
    EXPECT_TRUE(Shows(program, "label | Сыр 58 × 40 |")) << last_;
    // The placed cells show the label now, no longer the paper's white; an empty one is
    // still white inside.
    const auto inside = [&](int index) {
        const auto at = CellMiddle(grid->X, grid->Y, grid->Width, grid->Height, index);
        const double scale = std::min((grid->Width - 24) / 210.0, (grid->Height - 24) / 297.0);
        return Box{at.first - int(24 * scale), at.second - int(16 * scale), int(48 * scale),
                   int(32 * scale)};
    };
    EXPECT_TRUE(Until([&] { return Whiteness(inside(0)) < 0.98; }, 10s)) << Whiteness(inside(0));
    EXPECT_TRUE(Until([&] { return Whiteness(inside(4)) < 0.98; }, 10s)) << Whiteness(inside(4));
    EXPECT_GT(Whiteness(inside(2)), 0.999);
    // Ctrl+Z with the grid holding the focus takes the placing back.
    ASSERT_TRUE(Tool({"xdotool", "mousemove", "--sync", std::to_string(first.first),
                      std::to_string(first.second), "click", "1"}));
    for (int i = 0; i < 4 && !ShowsNow(program, "занято: 0"); ++i) {
        Tool({"xdotool", "key", "ctrl+z"});
        Until([&] { return ShowsNow(program, "занято: 0"); }, 5s);
    }
    EXPECT_TRUE(ShowsNow(program, "Ячеек: 21 · занято: 0 · свободно: 21")) << last_;
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// A FIFO named like a composition, chosen for import: it is listed with its reason and the
// program goes on answering.
TEST_F(SheetSidebarDisplayTest, AFifoChosenForImportIsListedAndNothingHangs) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    const std::string fifo = temp_ + "/pipe.qxsheet";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Process program(Program(), {Label()}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    const std::string pid = std::to_string(program.Pid());
    ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, "--button", pid, "Импорт компоновки"}));
    ASSERT_TRUE(TypeInto(program, "^Импорт компоновок$", fifo)) << program.Err();
    EXPECT_TRUE(Shows(program, "pipe.qxsheet: ")) << last_;
    EXPECT_TRUE(Shows(program, "| Не удалось импортировать раскладку |")) << last_;
    ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, "--button", pid, "Понятно"}));
    // Still answering: the sidebar's status line is read as before.
    EXPECT_TRUE(Shows(program, "Ячеек: 21 · занято: 0 · свободно: 21")) << last_;
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

TEST_F(SheetSidebarDisplayTest, TheOrientationAndTheSharedSwitchAreWritten) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    const std::string sets = SheetSets();
    Process program(Program(), {Label()}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    ASSERT_TRUE(Shows(program, "Ячеек: 21 · занято: 0 · свободно: 21")) << last_;
    EXPECT_TRUE(ClickUntil(program, "Альбомная", ".sheets[0].landscape", sets + "/shared.qxsheet",
                           "true"))
        << Jq(".", sets + "/shared.qxsheet");
    // Shared sheets off: saved in the settings, and the label's own sheet format is its file.
    const std::string settings = root_ + "/runtime/profile/settings.json";
    EXPECT_TRUE(ClickUntil(program, "Общий лист для всех вкладок", ".sharedSheets", settings,
                           "false"))
        << Jq(".", settings);
    const std::string own = sets + "/0d5c1e8a-3f4b-4c2d-9e7a-6b1f2a3c4d5e.qxsheet";
    EXPECT_TRUE(ClickUntil(program, "Альбомная", ".sheets[0].landscape", own, "true"))
        << Jq(".", own);
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

TEST_F(SheetSidebarDisplayTest, TheStoredLandscapeLayoutComesBackAtStart) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/sheets/avery-landscape.qxsheet",
                  SheetSets() + "/shared.qxsheet");
    Process program(Program(), {Label()}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    EXPECT_TRUE(Shows(program, "Ячеек: 21 · занято: 0 · свободно: 21")) << last_;
    // The orientation pair says what the stored sheet is.
    EXPECT_TRUE(Shows(program, "Альбомная")) << last_;
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

TEST_F(SheetSidebarDisplayTest, ADamagedSheetSetIsToldAndKept) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    const std::string path = SheetSets() + "/shared.qxsheet";
    std::ofstream(path, std::ios::binary) << R"({"format":"zid.eruvezadude.sheet","version":2,)";
    const std::string before = Sha256::Hex(Bytes(path));
    Process program(Program(), {Label()}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    EXPECT_TRUE(Shows(program, "Личная компоновка не изменена: ")) << last_;
    // The default sheet stands in, usable; the damaged file is never written.
    EXPECT_TRUE(Shows(program, "Ячеек: 21 · занято: 0 · свободно: 21")) << last_;
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
    EXPECT_EQ(Sha256::Hex(Bytes(path)), before);
}

}  // namespace
}  // namespace daduz::testing
