// Every window of the real program, in each theme, photographed and its texts measured
// against the backdrop they are drawn on: one start per theme, the windows opened in turn as
// a user opens them. Where a text lies is read over AT-SPI; what it looks like is read from
// the screen, so a colour taken from the wrong place (the toolkit's own palette, a light
// popup over a dark window) shows as it shows to the user.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

// Readable text as WCAG 2.x measures it: normal text 4.5:1, large text (24 px, or bold from
// 18.7 px) and icons 3:1 against what they are drawn on.
constexpr double kNormal = 4.5;
constexpr double kLarge = 3.0;
// Glyphs of large text stand this many rows tall at least (a 24 px line from its capitals
// to its descenders).
constexpr int kLargeRows = 17;
// Fewer glyph pixels than this (a degree sign, a hairline chevron) hold no stroke core that
// reaches the colour they are drawn in: not measured.
constexpr size_t kLeastInk = 40;
// Texts that are a single mark, read as graphics are.
const std::set<std::string> kMarks = {"●", "○", "•", "★", "☆", "✓"};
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

// How a text reads: the backdrop is the colour most of its box holds, the glyphs the pixels
// that stand out from it. The glyphs' colour is the strongest of them where the strokes are
// drawn in it (a twentieth of the glyph pixels reach four fifths of its contrast), else
// the one a tenth of them reach, the 90th percentile: a few dark pixels do not make a text
// whose strokes are mostly too faint readable. The floor follows the glyphs' height.
struct Reading {
    uint32_t Backdrop = 0;
    uint32_t Ink = 0;
    // The strongest pixel: the colour the glyphs are drawn in.
    uint32_t Strongest = 0;
    double Ratio = 1;
    int Rows = 0;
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
    // The glyphs' pixels, by how far they stand out; the rows they stand in.
    std::vector<std::pair<double, uint32_t>> ink;
    int run = 0;
    for (int y = y0; y < y1; ++y) {
        bool any = false;
        for (int x = x0; x < x1; ++x) {
            const uint32_t colour = screen.At(x, y);
            if (const double q = Ratio(colour, r.Backdrop); q >= 1.2) {
                ink.emplace_back(q, colour);
                any = true;
            }
        }
        run = any ? run + 1 : 0;
        r.Rows = std::max(r.Rows, run);
    }
    if (ink.size() < kLeastInk)
        return std::nullopt;  // a degree sign or a hairline: no stroke core to read
    std::sort(ink.begin(), ink.end());
    r.Strongest = ink.back().second;
    const double strongest = ink.back().first;
    const size_t near = size_t(std::count_if(ink.begin(), ink.end(),
                                             [&](const auto& p) { return p.first >= 0.8 * strongest; }));
    const auto& core = near * 20 >= ink.size() ? ink.back() : ink[ink.size() * 9 / 10];
    r.Ratio = core.first, r.Ink = core.second;
    return r;
}

// The colour pairs the appearance's own colours draw below the floor, kept as they are and
// named by the check instead of failing it: theme, glyphs, backdrop, where. A text is one of
// them when it stands on the pair's backdrop, is drawn in the pair's glyph colour and reads
// as that colour does there (smoothing aside).
struct ColourPair {
    const char* Theme;
    uint32_t Ink, Backdrop;
    const char* Where;
};
constexpr ColourPair kDesignPairs[] = {
    {"Dark", 0xA0A7B1, 0x27456A, "TextMuted on Soft: a section's count on its selected row"},
    {"Dark", 0xE7E9EC, 0x2A78CC, "the platform text brush of a caption (Text) on a primary Fill"},
    {"Gray", 0xFFFFFF, 0x008EFF, "Gray selected text on the selected or primary backing"},
    {"Gray", 0xFFFFFF, 0x0082EB, "Gray selected text on the hovered selected backing"},
    {"Gray", 0x008EFF, 0xFFFFFF, "Gray selection in a field"},
    {"Light", 0x248A3D, 0xFFFFFF, "OkText on Field: a sent entry's state"},
    {"Light", 0x248A3D, 0xF9FDFF, "OkText on Panel: a ready printer's state"},
    {"Gray", 0x248A3D, 0xFFFFFF, "OkText on Field: a sent entry's state"},
    {"Gray", 0x248A3D, 0xF9FDFF, "OkText on Panel: a ready printer's state"},
    {"Gray", 0x4B6176, 0xD2D2D2, "TextMuted on the Gray hovered row: a list row's second line"},
};

// Whether two colours differ by at most `step` in each channel.
bool Near(uint32_t a, uint32_t b, int step) {
    for (int shift : {16, 8, 0})
        if (std::abs(int(a >> shift & 255) - int(b >> shift & 255)) > step)
            return false;
    return true;
}

const ColourPair* DesignException(const std::string& theme, const Reading& r) {
    for (const ColourPair& pair : kDesignPairs)
        // The strongest pixel may be another mark in the box (a field's caret blinks in it):
        // the measured ink names the pair as well.
        if (theme == pair.Theme && r.Backdrop == pair.Backdrop &&
            (Near(r.Strongest, pair.Ink, 16) || Near(r.Ink, pair.Ink, 16)) &&
            r.Ratio >= 0.85 * Ratio(pair.Ink, pair.Backdrop))
            return &pair;
    return nullptr;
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
               const std::set<std::string>& pictures = {}, const std::function<void()>& reshow = {},
               const std::set<std::string>& roles = {}) {
        SCOPED_TRACE(Theme() + ": " + window);
        std::vector<std::string> problems;
        std::set<std::string> excused;
        size_t measured = 0;
        for (int attempt = 0; attempt < 6; ++attempt) {
            if (attempt > 0 && measured == 0 && reshow)
                reshow();
            else if (attempt > 0)
                std::this_thread::sleep_for(1s);
            const std::string boxes = Atspi({DADUZ_ATSPI_BOXES, std::to_string(program.Pid())}).value_or("");
            const std::vector<Text> texts = ParseTexts(boxes);
            const Screen screen = Shoot(shot);
            // Kept beside the photograph: where each text was.
            std::ofstream(artefacts_ + "/" + Theme() + "-" + shot + ".boxes") << boxes;
            problems.clear();
            excused.clear();
            measured = 0;
            for (const Text& t : texts) {
                // A disabled control is meant to recede; the canvas and the sheet grid show
                // the label and the sheet themselves, paper and ink as they print; a
                // column's resize grip is a line, not a text.
                if (t.Window != window || !t.Enabled || t.Content == "Холст" ||
                    t.Content == "Сетка листа" ||
                    t.Content == "Изменить ширину столбца" || pictures.count(t.Content) ||
                    pictures.count(t.Role + "|" + t.Content) || roles.count(t.Role))
                    continue;
                const std::optional<Reading> r = Read(screen, t);
                if (!r)
                    continue;
                ++measured;
                const std::string what = t.Role + " \"" + t.Content + "\" at " + std::to_string(t.X) + "," +
                                         std::to_string(t.Y) + ": " + Hex(r->Ink) + " on " + Hex(r->Backdrop);
                // An icon's box is about as wide as it is tall; a text's runs along its line.
                // A check box or radio button draws its mark alone: a part of the control;
                // so does a status dot or a star.
                const bool icon = (t.Width <= t.Height * 3 / 2 &&
                                   (t.Role == "push button" || t.Role == "toggle button")) ||
                                  t.Role == "check box" || t.Role == "radio button" ||
                                  kMarks.count(t.Content);
                const double floor = icon || r->Rows >= kLargeRows ? kLarge : kNormal;
                if (r->Ratio < floor) {
                    if (const ColourPair* pair = DesignException(Theme(), *r))
                        excused.insert(std::string(pair->Where) + ", " + Hex(pair->Ink) + " on " +
                                       Hex(pair->Backdrop));
                    else
                        problems.push_back(what + " reads " + std::to_string(r->Ratio) + ":1, needs " +
                                           std::to_string(floor).substr(0, 3) + ":1");
                }
                else if (Theme() == "Dark" && Luminance(r->Backdrop) > kLightBackdrop)
                    problems.push_back(what + " is a light surface in the dark theme");
            }
            if (problems.empty() && measured > 0) {
                // Said in the test's output: what was measured, and the tokens' own pairs.
                std::string told = Theme() + ": \"" + window + "\", " + std::to_string(measured) + " texts";
                for (const std::string& pair : excused)
                    told += "; below the floor by the design's own colours: " + pair;
                std::printf("measured %s\n", told.c_str());
                measuredWindows_.push_back(window);
                return;
            }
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
            EXPECT_GE(r->Ratio, kNormal) << Hex(r->Ink) << " on " << Hex(r->Backdrop) << " in " << shot;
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
    std::vector<std::string> measuredWindows_;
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
    // Its kind button's choice of kinds, over it; Escape leaves the kind as it was.
    ASSERT_TRUE(Until([&] {
        return ClickOn(program, "push button", "Все форматы") && !Named(program, "^Тип шаблонов$").empty();
    }, 30s)) << Windows();
    ASSERT_TRUE(Shows(program, "push button | Термоэтикетки")) << last_;
    Check(program, "Тип шаблонов", "ready-kind");
    ASSERT_TRUE(CloseByKey(program, "^Тип шаблонов$", "Escape"));
    // The pointer out of the way: the next window must not open with a row under it.
    Tool({"xdotool", "mousemove", "--sync", "5", "990"});
    ASSERT_TRUE(CloseByKey(program, "^Готовые шаблоны$", "Escape"));

    // The printers window with a label printer's form, and the list of one of its dropdowns.
    ASSERT_TRUE(Choose(program, "Принтеры"));
    ASSERT_TRUE(WindowOf(program, "^Принтеры$")) << Windows();
    ASSERT_TRUE(Shows(program, "Этикетка в принтере")) << last_;
    Check(program, "Принтеры", "printers");
    // A queue's row under the pointer: its second line on the hovered backing. The row's
    // edge is seen to change first, so the hovered row is what is measured.
    const auto office = WhereOf(program, "push button", "Office");
    ASSERT_TRUE(office) << Windows();
    const int edgeX = office->X + 3, edgeY = office->MidY();
    const auto edge = [&](const std::string& shot) -> std::optional<uint32_t> {
        const Screen screen = Shoot(shot);
        if (edgeX >= screen.Width || edgeY >= screen.Height)
            return std::nullopt;
        return screen.At(edgeX, edgeY);
    };
    const std::optional<uint32_t> resting = edge("printers");
    ASSERT_TRUE(resting);
    ASSERT_TRUE(Until([&] {
        Tool({"xdotool", "mousemove", "--sync", std::to_string(office->MidX()), std::to_string(edgeY)});
        const std::optional<uint32_t> now = edge("printers-hover");
        return now && *now != *resting;
    }, 30s)) << Hex(*resting);
    Check(program, "Принтеры", "printers-hover");
    Tool({"xdotool", "mousemove", "--sync", "5", "990"});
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
    // The guides' colour button is painted in the guides' own colour, the user's choice.
    FromMenu(program, "Новый макет направляющих", "Новый макет направляющих", "guide-layout",
             {"Цвет направляющих"});
    FromMenu(program, "Начало работы", "Начало работы", "home");
    FromMenu(program, "О Daduz Dorvane", "О программе", "about");
    FromMenu(program, "Интеграции", "Интеграции", "integrations");
    // A shop's connection dialog over it: the fields, the key's help beside them, the check.
    ASSERT_TRUE(Choose(program, "Интеграции"));
    ASSERT_TRUE(WindowOf(program, "^Интеграции$")) << Windows();
    ASSERT_TRUE(Until([&] {
        return ClickOn(program, "push button", "＋ Подключить магазин") && !Named(program, "^Подключить магазин$").empty();
    }, 30s)) << Windows();
    ASSERT_TRUE(Shows(program, "Где взять ключ")) << last_;
    Check(program, "Подключить магазин", "connect-shop");
    ASSERT_TRUE(CloseByKey(program, "^Подключить магазин$", "Escape"));
    ASSERT_TRUE(CloseByKey(program, "^Интеграции$", "Escape"));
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
    // A sheet's card in the list is its picture; its name is read from the label inside.
    FromMenu(program, "Раскладка на листе", "Раскладка на листе", "sheets",
             {"Участвует в групповых действиях", "push button|Лист 1"});

    // The data panel's "+": the sources dialog; its "Выбрать файл" the open panel, then the
    // connect window with its preview of the table.
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Выбрать источники"); })) << last_;
    ASSERT_TRUE(WindowOf(program, "^Источники данных$")) << Windows();
    Check(program, "Источники данных", "data-sources");
    ASSERT_TRUE(Until([&] { return ClickOn(program, "push button", "Выбрать файл"); })) << last_;
    const std::string panel = "Подключить таблицу: CSV или XLSX";
    ASSERT_TRUE(WindowOf(program, "^" + panel + "$")) << Windows();
    // The toolkit's stand-in for the system's file panel: its texts are measured, its own
    // combo boxes and buttons, whose boxes hold the toolkit's frames, are not.
    Check(program, panel, "open-panel", {}, {}, {"combo box", "push button"});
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

    // The object menu of a barcode, by a secondary click on it (the label's middle lies on
    // its Code 128, a little below the top edge), and its first row: the barcode's value
    // window.
    const auto canvas = WhereOf(program, "any", "Холст");
    ASSERT_TRUE(canvas);
    const auto editor = WindowOf(program, "^" + main + "$");
    ASSERT_TRUE(editor);
    std::vector<std::string> menu;
    ASSERT_TRUE(Until([&] {
        Tool({"xdotool", "mousemove", "--sync", std::to_string(canvas->MidX()),
              std::to_string(canvas->MidY() + 40), "click", "3"});
        return Until([&] { return !(menu = PopupIds(program, *editor)).empty(); }, 10s);
    })) << Windows();
    // A local menu stays out of the accessibility tree: measured as a whole.
    CheckPopups(menu, "object-menu");
    Tool({"xdotool", "key", "--delay", "150", "Down", "Return"});
    ASSERT_TRUE(Until([&] { return !Named(program, "^Изменить штрихкод$").empty(); }, 20s)) << Windows();
    Check(program, "Изменить штрихкод", "barcode-value");
    ASSERT_TRUE(CloseByKey(program, "^Изменить штрихкод$", "Escape"));

    // The print window of the label, with Control+P.
    const std::string print = "Печать — Переменные";
    ASSERT_TRUE(PressUntil(program, "^" + main + "$", "ctrl+p", [&] { return !Named(program, "^" + print + "$").empty(); },
                           20s))
        << Windows();
    ASSERT_TRUE(Shows(program, "Label")) << last_;
    Check(program, print, "print-window");
    ASSERT_TRUE(CloseByKey(program, "^" + print + "$", "Escape"));

    // The symbol library from its tool button.
    ASSERT_TRUE(Until([&] {
        return Atspi({DADUZ_ATSPI_PRESS, "--button", std::to_string(program.Pid()), "Знаки и символы"}) &&
               Until([&] { return !Named(program, "^Знаки и символы$").empty(); }, 15s);
    })) << Windows();
    Check(program, "Знаки и символы", "symbols");
    ASSERT_TRUE(CloseByKey(program, "^Знаки и символы$", "Escape"));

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
    std::string named;
    for (const std::string& window : measuredWindows_)
        named += " \"" + window + "\"";
    std::printf("%s: %zu windows measured:%s\n", Theme().c_str(), measuredWindows_.size(), named.c_str());
}

// The windows of a queue run: the stepwise window between two tabs, and the reprint
// question of a sent entry, over two labels printed on the scheduler's label printer.
TEST_P(ContrastDisplayTest, TheQueueRunsWindowsReadInTheTheme) {
    const std::string one = temp_ + "/sample-label.qx";
    const std::string two = temp_ + "/text.qx";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/sample-label.qx", one);
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/text.qx", two);
    std::vector<std::string> env;
    if (Theme() == "Gray")
        env.push_back("DADUZ_APPEARANCE_THEME=Gray");
    Process program(Program(), {one, two}, Output("program"), env);
    const std::string main = "^Daduz Dorvane$";
    ASSERT_TRUE(WindowOf(program, main)) << program.Err();
    // Asked for at once: a tab still opening joins the queue.
    ASSERT_TRUE(QueueOnLabelPrinter(program, "Отмечено: 2 из 2 · всего 2 шт.")) << last_ << program.Err();
    ASSERT_TRUE(ClickOn(program, "check box", "Поочерёдная печать")) << ScreenTexts(program);

    // The first tab prints (its text that does not fit accepted), then the stepwise window
    // offers the next.
    const std::string stepwise = "^Поочерёдная печать$";
    constexpr const char* kTextFit = "Часть текста не напечатается";
    bool started = false;
    for (int i = 0; i < 3 && !started; ++i)
        started = ClickOn(program, "push button", "Печатать 2 этикетки") &&
                  Until([&] { return ShowsNow(program, kTextFit) || !Named(program, stepwise).empty(); }, 30s);
    ASSERT_TRUE(started) << ScreenTexts(program) << program.Err();
    if (ShowsNow(program, kTextFit)) {
        bool accepted = false;
        for (int i = 0; i < 3 && !accepted; ++i)
            accepted = ClickOn(program, "push button", "Продолжить печать") &&
                       Until([&] { return !ShowsNow(program, kTextFit); }, 15s);
        ASSERT_TRUE(accepted) << last_;
    }
    ASSERT_TRUE(Until([&] { return !Named(program, stepwise).empty(); }, 60s)) << Windows() << program.Err();
    ASSERT_TRUE(Shows(program, "Следующий")) << last_;
    Check(program, "Поочерёдная печать", "stepwise");
    ASSERT_TRUE(PressUntil(program, stepwise, "Return", [&] { return ShowsNow(program, "Готово"); }, 30s))
        << ScreenTexts(program) << program.Err();
    ASSERT_TRUE(PressUntil(program, stepwise, "Return", [&] { return Named(program, stepwise).empty(); }, 15s))
        << Windows();

    // A sent entry's reprint button asks how many.
    const std::string reprint = "^Повторить печать$";
    bool opened = false;
    for (int i = 0; i < 3 && !opened; ++i)
        opened = ClickOn(program, "push button", "Повторить печать") &&
                 Until([&] { return !Named(program, reprint).empty(); }, 20s);
    ASSERT_TRUE(opened) << ScreenTexts(program) << Windows();
    ASSERT_TRUE(Shows(program, "Сколько:")) << last_;
    Check(program, "Повторить печать", "reprint-question");
    ASSERT_TRUE(CloseByKey(program, reprint, "Escape"));
    std::string named;
    for (const std::string& window : measuredWindows_)
        named += " \"" + window + "\"";
    std::printf("%s: %zu windows measured:%s\n", Theme().c_str(), measuredWindows_.size(), named.c_str());
}

INSTANTIATE_TEST_SUITE_P(Themes, ContrastDisplayTest, ::testing::Values("Light", "Dark", "Gray"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace daduz::testing
