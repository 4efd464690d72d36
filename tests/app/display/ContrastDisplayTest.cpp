// Every window of the real program, in each theme, photographed and its texts measured
// against the backdrop they are drawn on: one start per theme, the windows opened in turn as
// a user opens them. Where a text lies is read over AT-SPI; what it looks like is read from
// the screen, so a colour taken from the wrong place (the toolkit's own palette, a light
// popup over a dark window) shows as it shows to the user.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/display/ProgramDisplay.h"
#include "print/PrivateCupsd.h"
#include "ui/model/appearance/ThemePalette.h"

namespace daduz::testing {
namespace {

// Readable text: the WCAG's floor for large text and for the parts of an interface.
constexpr double kLeast = 3.0;
// In the dark theme no text sits on a surface lighter than this (relative luminance).
constexpr double kLightBackdrop = 0.45;

struct Text {
    int X = 0, Y = 0, Width = 0, Height = 0;
    bool Enabled = true;
    std::string Role, Window, Content;
};

// The lines of atspi-boxes.py: "<x> <y> <w> <h> <enabled> <role> | <window> | <text>".
std::vector<Text> ParseTexts(const std::string& lines) {
    std::vector<Text> texts;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        const size_t first = line.find(" | ");
        const size_t second = first == std::string::npos ? first : line.find(" | ", first + 3);
        if (second == std::string::npos)
            continue;
        Text t;
        int enabled = 1;
        std::istringstream head(line.substr(0, first));
        head >> t.X >> t.Y >> t.Width >> t.Height >> enabled;
        std::getline(head >> std::ws, t.Role);
        t.Enabled = enabled != 0;
        t.Window = line.substr(first + 3, second - first - 3);
        t.Content = line.substr(second + 3);
        texts.push_back(std::move(t));
    }
    return texts;
}

// A photograph of the whole screen as 8-bit RGB.
struct Screen {
    int Width = 0, Height = 0;
    std::string Rgb;
    uint32_t At(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * Width + x) * 3;
        return uint32_t(uint8_t(Rgb[i])) << 16 | uint32_t(uint8_t(Rgb[i + 1])) << 8 | uint8_t(Rgb[i + 2]);
    }
};

double Ratio(uint32_t a, uint32_t b) {
    return ColorContrast::Ratio(int(a >> 16 & 255), int(a >> 8 & 255), int(a & 255), int(b >> 16 & 255),
                                int(b >> 8 & 255), int(b & 255));
}

std::string Hex(uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFF);
    return text;
}

// How a text reads: the backdrop is the colour most of its box holds, the text the colour
// that stands out from it most (the core of a stroke, however the edges are smoothed).
struct Reading {
    uint32_t Backdrop = 0;
    uint32_t Ink = 0;
    double Ratio = 1;
};

std::optional<Reading> Read(const Screen& screen, const Text& t) {
    const int x0 = std::max(t.X, 0), y0 = std::max(t.Y, 0);
    const int x1 = std::min(t.X + t.Width, screen.Width), y1 = std::min(t.Y + t.Height, screen.Height);
    if (x1 - x0 < 3 || y1 - y0 < 3)
        return std::nullopt;
    std::unordered_map<uint32_t, int> seen;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            ++seen[screen.At(x, y)];
    Reading r;
    int most = 0;
    for (const auto& [colour, n] : seen)
        if (n > most)
            most = n, r.Backdrop = colour;
    for (const auto& [colour, n] : seen)
        if (const double q = Ratio(colour, r.Backdrop); q > r.Ratio)
            r.Ratio = q, r.Ink = colour;
    return r;
}

class ContrastDisplayTest : public ProgramDisplayTest,
                            public ::testing::WithParamInterface<std::string> {
  protected:
    void SetUp() override {
        ProgramDisplayTest::SetUp();
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
        wm_ = WindowManager();
        ASSERT_TRUE(wm_) << "openbox did not start";
        cupsd_ = std::make_unique<test::PrivateCupsd>();
        const std::string ppd = std::string(DADUZ_TEST_DATA) + "/print/ppd/";
        cupsd_->AddQueue("Label", cupsd_->CaptureUri(), ppd + "tspl.ppd");
        cupsd_->AddQueue("Office", cupsd_->CaptureUri(), ppd + "office.ppd");
        ASSERT_TRUE(SessionBus());
        // Dark is a new profile's own theme: no settings at all, so a default that drifted
        // shows as light surfaces. Light is chosen in the settings; Gray is no choice of the
        // settings (it reads as Light), so the check asks the appearance for it.
        fs::create_directories(artefacts_);
        if (Theme() == "Dark")
            return;
        ThemeSettings(Theme() == "Gray" ? "Light" : Theme());
    }
    void TearDown() override {
        cupsd_.reset();
        ProgramDisplayTest::TearDown();
    }
    std::string Theme() const { return GetParam(); }

    Screen Shoot(const std::string& name) {
        const std::string png = artefacts_ + "/" + Theme() + "-" + name + ".png";
        const std::string raw = Output("screen.rgb");
        Screen s;
        if (!Tool({"import", "-window", "root", png}) ||
            !Tool({"/usr/bin/convert", png, "-depth", "8", "rgb:" + raw}))
            return s;
        std::istringstream(Tool({"identify", "-format", "%w %h", png}).value_or("0 0")) >> s.Width >> s.Height;
        s.Rgb = FileText(raw);
        if (s.Rgb.size() != size_t(s.Width) * s.Height * 3)
            s = {};
        return s;
    }

    // What is wrong with the texts of one window (by the name its top element carries, or
    // "popup"): each text that reads below the floor, or in Dark sits on a light surface.
    // Measured again while the window may still be painting; a window without a single
    // text fails too, since then nothing was measured. A window that hides itself (a
    // tooltip, after its ten seconds) is brought back by `reshow` before the next reading.
    void Check(const Process& program, const std::string& window, const std::string& shot,
               const std::set<std::string>& pictures = {}, const std::function<void()>& reshow = {}) {
        SCOPED_TRACE(Theme() + ": " + window);
        std::vector<std::string> problems;
        size_t measured = 0;
        for (int attempt = 0; attempt < 6; ++attempt) {
            if (attempt > 0 && measured == 0 && reshow)
                reshow();
            else if (attempt > 0)
                std::this_thread::sleep_for(1s);
            const std::vector<Text> texts =
                ParseTexts(Atspi({DADUZ_ATSPI_BOXES, std::to_string(program.Pid())}).value_or(""));
            const Screen screen = Shoot(shot);
            problems.clear();
            measured = 0;
            for (const Text& t : texts) {
                // A disabled control is meant to recede; the canvas and the sheet grid show
                // the label and the sheet themselves, paper and ink as they print; a
                // column's resize grip is a line, not a text.
                if (t.Window != window || !t.Enabled || t.Content == "Холст" ||
                    t.Content == "Сетка листа" ||
                    t.Content == "Изменить ширину столбца" || pictures.count(t.Content))
                    continue;
                const std::optional<Reading> r = Read(screen, t);
                if (!r)
                    continue;
                ++measured;
                const std::string what = t.Role + " \"" + t.Content + "\" at " + std::to_string(t.X) + "," +
                                         std::to_string(t.Y) + ": " + Hex(r->Ink) + " on " + Hex(r->Backdrop);
                if (r->Ratio < kLeast)
                    problems.push_back(what + " reads " + std::to_string(r->Ratio) + ":1");
                else if (Theme() == "Dark" && Luminance(r->Backdrop) > kLightBackdrop)
                    problems.push_back(what + " is a light surface in the dark theme");
            }
            if (problems.empty() && measured > 0)
                return;
        }
        std::string all;
        for (const std::string& p : problems)
            all += "  " + p + "\n";
        ADD_FAILURE() << measured << " texts measured in \"" << window << "\", " << problems.size()
                      << " unreadable (photograph " << Theme() << "-" << shot << ".png):\n"
                      << all;
    }

    // The popups of the program that AT-SPI does not list (the toolkit leaves menus that are
    // not the menu bar's out of its tree): untitled windows, so named after the program,
    // beside `main`.
    std::vector<std::string> PopupIds(const Process& program, const std::string& main) {
        // Without --all: xdotool leaves popups out of a search that must match every condition.
        const auto found = Tool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program.Pid()),
                                 "--name", "^Daduz Dorvane$"});
        std::vector<std::string> popups;
        std::istringstream ids(found.value_or(""));
        for (std::string id; std::getline(ids, id);)
            if (!id.empty() && id != main)
                popups.push_back(id);
        return popups;
    }

    // Each popup measured as one text: its surface against what it shows.
    void CheckPopups(const std::vector<std::string>& popups, const std::string& shot) {
        SCOPED_TRACE(Theme() + ": popups");
        ASSERT_FALSE(popups.empty()) << "no popup shows:\n" << Windows();
        std::vector<Text> boxes;
        for (const std::string& id : popups) {
            const std::string geometry = Tool({"xdotool", "getwindowgeometry", id}).value_or("");
            std::smatch m;
            if (!std::regex_search(geometry, m, std::regex(R"(Position: (-?\d+),(-?\d+)[^\n]*\n\s*Geometry: (\d+)x(\d+))")))
                continue;
            Text t;
            t.X = std::stoi(m[1]), t.Y = std::stoi(m[2]), t.Width = std::stoi(m[3]), t.Height = std::stoi(m[4]);
            t.Role = "popup";
            t.Content = id;
            boxes.push_back(t);
        }
        const Screen screen = Shoot(shot);
        for (const Text& t : boxes) {
            const std::optional<Reading> r = Read(screen, t);
            ASSERT_TRUE(r) << t.Content;
            EXPECT_GE(r->Ratio, kLeast) << Hex(r->Ink) << " on " << Hex(r->Backdrop) << " in " << shot;
            if (Theme() == "Dark") {
                EXPECT_LE(Luminance(r->Backdrop), kLightBackdrop) << Hex(r->Backdrop) << " in " << shot;
            }
        }
    }

    static double Luminance(uint32_t rgb) {
        return ColorContrast::Luminance(int(rgb >> 16 & 255), int(rgb >> 8 & 255), int(rgb & 255));
    }

    // Opens a window from its menu item, checks it and closes it with Escape.
    void FromMenu(Process& program, const std::string& item, const std::string& title, const std::string& shot,
                  const std::set<std::string>& pictures = {}) {
        ASSERT_TRUE(Choose(program, item)) << item;
        ASSERT_TRUE(WindowOf(program, "^" + title + "$")) << title << "\n" << Windows();
        Check(program, title, shot, pictures);
        ASSERT_TRUE(CloseByKey(program, "^" + title + "$", "Escape")) << title;
    }

    // Whether a popup (a menu, a list, a tooltip) shows an element of this role.
    bool PopupHolds(const Process& program, const std::string& role) {
        const std::vector<Text> texts =
            ParseTexts(Atspi({DADUZ_ATSPI_BOXES, std::to_string(program.Pid())}).value_or(""));
        return std::any_of(texts.begin(), texts.end(),
                           [&](const Text& t) { return t.Window == "popup" && t.Role == role; });
    }

    std::unique_ptr<Process> wm_;
    std::unique_ptr<test::PrivateCupsd> cupsd_;
    std::string artefacts_ = std::string(DADUZ_ARTEFACTS);
};

TEST_P(ContrastDisplayTest, EveryWindowReadsInTheTheme) {
    const std::string label = temp_ + "/variables.qx";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/variables.qx", label);
    const std::string goods = temp_ + "/goods.csv";
    std::ofstream(goods, std::ios::binary) << "Артикул;Цена;Название\nB-77;100;Молоко\nB-78;120;Кефир\n";
    std::vector<std::string> env;
    if (Theme() == "Gray")
        env.push_back("DADUZ_APPEARANCE_THEME=Gray");
    Process program(Program(), {label}, Output("program"), env);
    const std::string main = "Daduz Dorvane";
    ASSERT_TRUE(WindowOf(program, "^" + main + "$")) << program.Err();
    // The label takes marking codes: the data panel lists its code field.
    ASSERT_TRUE(Shows(program, "label | Код маркировки |")) << last_;

    // The editor with the label: toolbar, data panel with its variable rows, layers,
    // inspector, status line.
    Check(program, main, "editor");

    // A menu of the menu bar, opened from the keyboard.
    ASSERT_TRUE(PressOn(program, "^" + main + "$", "alt"));
    Tool({"xdotool", "key", "--delay", "150", "Down"});
    ASSERT_TRUE(Until([&] { return PopupHolds(program, "menu item"); }, 20s)) << Windows();
    Check(program, "popup", "menu");
    Tool({"xdotool", "key", "--delay", "150", "Escape", "Escape", "Escape"});
    ASSERT_TRUE(Until([&] { return !PopupHolds(program, "menu item"); }, 20s));

    // A tooltip, as the pointer rests on a toolbar button.
    const auto open = WhereOf(program, "push button", "Открыть файл");
    ASSERT_TRUE(open);
    const auto hover = [&] {
        return Until(
            [&] {
                Tool({"xdotool", "mousemove", "--sync", std::to_string(open->MidX() + 1), std::to_string(open->MidY())});
                Tool({"xdotool", "mousemove", "--sync", std::to_string(open->MidX()), std::to_string(open->MidY())});
                return Until([&] { return PopupHolds(program, "tool tip"); }, 5s);
            },
            30s);
    };
    ASSERT_TRUE(hover()) << Windows();
    Check(program, "popup", "tooltip", {}, hover);
    Tool({"xdotool", "mousemove", "--sync", "5", "990"});

    // The ready templates window from the toolbar, its cards with their pictures.
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Готовые шаблоны"); })) << last_;
    ASSERT_TRUE(WindowOf(program, "^Готовые шаблоны$")) << Windows();
    ASSERT_TRUE(Shows(program, "Товар · штрихкод сверху")) << last_;
    // The cards' stars are marks, not texts: an empty one is drawn in the muted text colour.
    Check(program, "Готовые шаблоны", "ready-templates", {"Избранное"});
    ASSERT_TRUE(CloseByKey(program, "^Готовые шаблоны$", "Escape"));

    // The printers window with a label printer's form, and the list of one of its dropdowns.
    ASSERT_TRUE(Choose(program, "Принтеры"));
    ASSERT_TRUE(WindowOf(program, "^Принтеры$")) << Windows();
    ASSERT_TRUE(Shows(program, "Этикетка в принтере")) << last_;
    Check(program, "Принтеры", "printers");
    const auto mainWindow = WindowOf(program, "^" + main + "$");
    ASSERT_TRUE(mainWindow);
    std::vector<std::string> list;
    ASSERT_TRUE(Until([&] {
        return ClickOn(program, "push button", "Низ этикетки выходит первым") &&
               Until([&] { return !(list = PopupIds(program, *mainWindow)).empty(); }, 5s);
    })) << Windows();
    CheckPopups(list, "printers-dropdown");
    ASSERT_TRUE(Until([&] {
        Tool({"xdotool", "key", "Escape"});
        return Until([&] { return PopupIds(program, *mainWindow) != list; }, 5s);
    })) << Windows();
    ASSERT_TRUE(CloseByKey(program, "^Принтеры$", "Escape"));

    FromMenu(program, "Настройки", "Настройки", "settings");
    FromMenu(program, "Сочетания клавиш", "Сочетания клавиш", "shortcuts");
    FromMenu(program, "Лицензии сторонних компонентов", "Лицензии сторонних компонентов", "notices");
    FromMenu(program, "Диагностика", "Диагностика", "diagnostics");
    FromMenu(program, "Отзывы и предложения", "Отзывы и предложения", "feedback");
    FromMenu(program, "История версий", "История версий", "history");
    FromMenu(program, "Новая направляющая", "Новая направляющая", "guide");
    FromMenu(program, "Новый макет направляющих", "Новый макет направляющих", "guide-layout");
    FromMenu(program, "Начало работы", "Начало работы", "home");
    FromMenu(program, "О Daduz Dorvane", "О программе", "about");
    FromMenu(program, "Интеграции", "Интеграции", "integrations");
    FromMenu(program, "Коды маркировки", "Коды маркировки", "honest-codes");
    // The reprint history opens from the marking-codes window.
    ASSERT_TRUE(Choose(program, "Коды маркировки"));
    ASSERT_TRUE(WindowOf(program, "^Коды маркировки$")) << Windows();
    ASSERT_TRUE(Until([&] {
        return ClickOn(program, "push button", "Повторная печать") && !Named(program, "^Повторная печать$").empty();
    }, 30s)) << Windows();
    ASSERT_TRUE(WindowOf(program, "^Повторная печать$")) << Windows();
    Check(program, "Повторная печать", "reprint");
    ASSERT_TRUE(CloseByKey(program, "^Повторная печать$", "Escape"));
    ASSERT_TRUE(CloseByKey(program, "^Коды маркировки$", "Escape"));
    FromMenu(program, "Сохранить как шаблон", "Сохранить как шаблон", "ready-save");
    FromMenu(program, "Печать по списку", "Печать", "print-screen");
    FromMenu(program, "Новая этикетка", "Новая этикетка", "new-label");
    // The catalogue's cards carry the same stars as the ready templates.
    FromMenu(program, "Шаблоны", "Шаблоны", "templates", {"Избранное"});
    // The sheet layout window; a sheet row's check box over its picture is a mark, not a
    // text.
    FromMenu(program, "Раскладка на листе", "Раскладка на листе", "sheets", {"Участвует в групповых действиях"});

    // The data panel's "+": the sources dialog; its "Выбрать файл" the open panel, then the
    // connect window with its preview of the table.
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Выбрать источники"); })) << last_;
    ASSERT_TRUE(WindowOf(program, "^Источники данных$")) << Windows();
    Check(program, "Источники данных", "data-sources");
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Выбрать файл"); })) << last_;
    const std::string panel = "Подключить таблицу: CSV или XLSX";
    ASSERT_TRUE(WindowOf(program, "^" + panel + "$")) << Windows();
    Check(program, panel, "open-panel");
    ASSERT_TRUE(TypeInto(program, "^" + panel + "$", goods));
    ASSERT_TRUE(WindowOf(program, "^Подключить таблицу$")) << Windows();
    ASSERT_TRUE(Shows(program, "Кефир")) << last_;
    Check(program, "Подключить таблицу", "connect");
    ASSERT_TRUE(CloseByKey(program, "^Подключить таблицу$", "Escape"));

    // The Google Sheets link window, from the sources dialog that came back.
    ASSERT_TRUE(WindowOf(program, "^Источники данных$")) << Windows();
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Google Таблица"); })) << last_;
    ASSERT_TRUE(WindowOf(program, "^Google Таблица$")) << Windows();
    Check(program, "Google Таблица", "google-sheet");
    ASSERT_TRUE(CloseByKey(program, "^Google Таблица$", "Escape"));
    ASSERT_TRUE(CloseByKey(program, "^Источники данных$", "Escape"));

    // The data cards of the barcodes chosen in the layer list: the marking code's tag in the
    // tag colours, the column's without a table in the error ones. The barcode check's
    // button under them is named by its label beside it and shows only its mark.
    ASSERT_TRUE(Until([&] {
        return ClickOn(program, "push button", "Код маркировки") &&
               Until([&] { return ShowsNow(program, "| Печать недоступна: нет свободных кодов для "); }, 10s);
    })) << last_;
    Check(program, main, "editor-code-card", {"Проверка пройдена"});
    ASSERT_TRUE(Until([&] {
        return ClickOn(program, "push button", "Артикул") &&
               Until([&] { return ShowsNow(program, "| Печать недоступна: нет источника с полем «Артикул»."); }, 10s);
    })) << last_;
    Check(program, main, "editor-column-card", {"Проверка пройдена"});
    // The colour popup of the barcode's inspector row.
    ASSERT_TRUE(Until([&] {
        return ClickOn(program, "push button", "Цвет штрихкода") && WindowOf(program, "^Цвет штрихкода$").has_value();
    })) << Windows();
    // Its swatches show a colour, named for a reader: no text to read.
    Check(program, "Цвет штрихкода", "colour",
          {"Чёрный", "Белый", "Серый", "Красный", "Оранжевый", "Жёлтый", "Зелёный", "Бирюзовый", "Синий",
           "Фиолетовый"});
    ASSERT_TRUE(CloseByKey(program, "^Цвет штрихкода$", "Escape"));

    // The barcode tool's kind chooser, and the QR code template it leads to; its key goes to
    // the canvas, not to the inspector's button the popup left the keyboard on.
    ASSERT_TRUE(FocusCanvas(program)) << program.Err();
    ASSERT_TRUE(PressUntil(program, "^" + main + "$", "b",
                           [&] { return !Named(program, "^Тип штрихкода$").empty(); }));
    // Read in both looks of its marked group: with the chooser active, and with the keyboard
    // back on the main window behind it.
    const auto kind = WindowOf(program, "^Тип штрихкода$");
    ASSERT_TRUE(kind && Tool({"xdotool", "windowactivate", "--sync", *kind}));
    Check(program, "Тип штрихкода", "barcode-kind");
    const auto behind = WindowOf(program, "^" + main + "$");
    ASSERT_TRUE(behind && Tool({"xdotool", "windowactivate", "--sync", *behind}));
    Check(program, "Тип штрихкода", "barcode-kind-inactive");
    ASSERT_TRUE(Tool({"xdotool", "windowactivate", "--sync", *kind}));
    ASSERT_TRUE(TypeUntil(program, "^Тип штрихкода$", "Q", [&] { return FieldHolds(program, "Q"); })) << last_;
    ASSERT_TRUE(Shows(program, "QR-код по шаблону")) << last_;
    ASSERT_TRUE(PressUntil(program, "^Тип штрихкода$", "Return",
                           [&] { return !Named(program, "^QR-код по шаблону$").empty(); }));
    Check(program, "QR-код по шаблону", "qr-template");
    ASSERT_TRUE(CloseByKey(program, "^QR-код по шаблону$", "Escape"));

    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

INSTANTIATE_TEST_SUITE_P(Themes, ContrastDisplayTest, ::testing::Values("Light", "Dark", "Gray"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace daduz::testing
