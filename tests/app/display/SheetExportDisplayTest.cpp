// The sheets of the real program written to files: the sheet window's "Экспорт всех листов"
// as pictures chosen with the keys, each picture read back by ZXing, then the
// editor's sheet sidebar: "Экспорт листа" as a composition file whose labels carry their
// pictures, and "Печать" opening the print window in its sheet form.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/display/ConnectedTable.h"
#include "app/display/ExportDisplay.h"

namespace daduz::testing {
namespace {

namespace fs = std::filesystem;

class SheetExportDisplayTest : public ExportDisplay {
  protected:
    std::string Label() const { return std::string(DADUZ_TEST_DATA) + "/sheets/label-58x40.qx"; }
    // Tab in the choice until "Продолжить" holds the focus, then Return until it closes.
    bool Continue(Process& program) {
        for (int attempt = 0; attempt < 6 && !FocusOn(program, "Продолжить"); ++attempt) {
            if (!PressOn(program, kChoice, "Tab"))
                return false;
            Until([&] { return FocusOn(program, "Продолжить"); }, 5s);
        }
        return FocusOn(program, "Продолжить") && CloseByKey(program, kChoice, "Return");
    }
    // The names in the output folder, sorted.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The Code 128 texts ZXing reads in a part of a picture (all of it without `crop`),
    // without its downscaled passes, which report a tall linear symbol twice.
    std::vector<std::string> Code128(const std::string& picture, const std::string& crop = "") {
        std::vector<std::string> part;
        if (!crop.empty())
            part = {"-crop", crop, "+repage"};
        return Read(picture, "Code128", part, {"-noscale"});
    }
    // Cell `index` of the default sheet (A4, 3 × 7 cells of 58 × 40 mm, margins 18 and
    // 8,5 mm) in a 300 dpi picture, as a crop geometry.
    static std::string Cell(int index) {
        const auto px = [](double mm) { return std::to_string(int(mm * 300 / 25.4 + 0.5)); };
        return px(58) + "x" + px(40) + "+" + px(18 + 58 * (index % 3)) + "+" + px(8.5 + 40 * (index / 3));
    }
    std::string Jq(const std::string& filter, const std::string& file) {
        return Trim(Tool({"jq", "-r", filter, file}).value_or("none"));
    }
    // A copy of the article label with a table of `rows` rows connected as its main source,
    // in the program's own profile: each row its article "A-n" and a GTIN of its own.
    std::string TableLabel(int rows) {
        const std::string label = temp_ + "/table.qx";
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/table-article.qx", label);
        const std::string csv = temp_ + "/rows.csv";
        {
            std::ofstream out(csv, std::ios::binary);
            out << "Артикул;Наименование;Цена;Штрихкод\n";
            for (int row = 1; row <= rows; ++row) {
                // A GTIN of its own a row: 460700 and the row, then the check digit.
                std::string gtin = std::to_string(row);
                gtin = "460700" + std::string(6 - gtin.size(), '0') + gtin;
                int sum = 0;
                for (size_t i = 0; i < gtin.size(); ++i) sum += (gtin[i] - '0') * (i % 2 ? 3 : 1);
                gtin += char('0' + (10 - sum % 10) % 10);
                out << "A-" << row << ";Товар " << row << ";" << row << ";" << gtin << "\n";
            }
        }
        return ConnectMainTable(root_, label, csv, false).empty() ? "" : label;
    }
    // The sheet window opened from the editor and, once its table is read, every row of it
    // placed, 21 cells a sheet (`rows` of a count whose word is "строк").
    bool PlaceAll(Process& program, int rows) {
        const std::string title = "^Раскладка на листе$";
        if (!PressUntil(program, "^Daduz Dorvane$", "ctrl+alt+p", [&] { return !Named(program, title).empty(); }) ||
            !Shows(program, "Лист 1 из 1") || !Shows(program, "Таблица: " + std::to_string(rows) + " строк") ||
            !Atspi({DADUZ_ATSPI_PRESS, "--button", std::to_string(program.Pid()), "Разместить все"}))
            return false;
        return Shows(program, "Лист 1 из " + std::to_string((rows + 20) / 21), 120s) &&
               ShowsNow(program, "label | " + std::to_string(rows) + " |");
    }

    static constexpr const char* kChoice = "^Экспорт листов$";
    static constexpr const char* kCode = "4601234567893";
};

TEST_F(SheetExportDisplayTest, AllSheetsBecomePicturesAndTheSidebarExportsAndPrintsItsSheet) {
    Process program(Program(), {Label()}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    const std::string pid = std::to_string(program.Pid());
    const std::string title = "^Раскладка на листе$";
    ASSERT_TRUE(PressUntil(program, "^Daduz Dorvane$", "ctrl+alt+p",
                           [&] { return !Named(program, title).empty(); }))
        << ScreenTexts(program);
    ASSERT_TRUE(Shows(program, "Лист 1 из 1")) << last_ << Windows();
    // 30 labels of the open tab: a full sheet of 21 and one of 9.
    ASSERT_TRUE(ClickOn(program, "any", "Количество")) << ScreenTexts(program);
    ASSERT_TRUE(TypeUntil(program, title, "30", [&] { return FieldHolds(program, "30"); })) << last_;
    // Clicked as a user clicks it: the button takes the keyboard from the count, where the
    // window's commands do not reach (a text field keeps its keys). A press through the
    // accessibility bus leaves the focus where it was.
    ASSERT_TRUE(ClickOn(program, "push button", "Разместить все")) << ScreenTexts(program);
    // A click the loaded server lost: the layout through the bus, the focus the count's.
    if (!Shows(program, "Лист 1 из 2"))
        ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, "--button", pid, "Разместить все"}));
    ASSERT_TRUE(Shows(program, "Лист 1 из 2")) << last_;
    ASSERT_TRUE(Shows(program, "Размещено: 30")) << last_;

    // "Экспорт всех листов" by its keys takes every sheet without the count question: PNG
    // at 300 dpi into a folder typed into its panel.
    ASSERT_TRUE(PressUntil(program, title, "ctrl+shift+e", [&] { return !Named(program, kChoice).empty(); }))
        << Windows() << program.Err();
    ASSERT_TRUE(Shows(program, "push button | PDF (.pdf) |")) << last_;
    ASSERT_TRUE(PickWithKeys(program, kChoice, "PDF (.pdf)", 2, "PNG (.png)")) << last_;
    ASSERT_TRUE(ShowsNow(program, "push button | 300 dpi |")) << last_;
    ASSERT_TRUE(Continue(program)) << program.Err();
    ASSERT_TRUE(TypeInto(program, "^Папка для листов$", out_)) << Windows() << program.Err();
    ASSERT_TRUE(Shows(program, "Экспорт завершён: 2 файла")) << last_;
    EXPECT_EQ(Files(), (std::vector<std::string>{"Лист 1.png", "Лист 2.png"}));
    // A4 at 300 dpi; every label read back at its cell, the cells after the last empty.
    const struct {
        const char* name;
        int labels;
    } pictures[] = {{"Лист 1.png", 21}, {"Лист 2.png", 9}};
    for (const auto& picture : pictures) {
        const std::string path = out_ + "/" + picture.name;
        EXPECT_EQ(Tool({"identify", "-format", "%m %wx%h", path}).value_or(""), "PNG 2481x3508") << picture.name;
        for (int cell = 0; cell < 21; ++cell) {
            EXPECT_EQ(Code128(path, Cell(cell)),
                      cell < picture.labels ? std::vector<std::string>{kCode} : std::vector<std::string>{})
                << picture.name << " cell " << cell;
        }
    }
    ASSERT_TRUE(PressUntil(program, title, "Escape", [&] { return Named(program, title).empty(); }))
        << Windows();

    // The sidebar's "Экспорт листа" takes the current sheet; as a composition file it is
    // written as it stands, each label with a picture of its own.
    ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, "--button", pid, "Экспорт листа"})) << ScreenTexts(program);
    ASSERT_TRUE(WindowOf(program, kChoice)) << Windows() << program.Err();
    ASSERT_TRUE(PickWithKeys(program, kChoice, "PDF (.pdf)", 4, "Компоновка листов (.qxsheet)")) << last_;
    ASSERT_TRUE(Continue(program)) << program.Err();
    const std::string file = out_ + "/sheet.qxsheet";
    ASSERT_TRUE(TypeInto(program, "^Экспорт компоновки$", file)) << Windows() << program.Err();
    ASSERT_TRUE(Until([&] { return fs::exists(file); }, 30s)) << program.Err();
    EXPECT_EQ(Jq(".sheets | length", file), "1");
    EXPECT_EQ(Jq(".sheets[0].placements | length", file), "21");
    EXPECT_EQ(Jq("[.sheets[0].placements[].previewPNGBase64 | length > 0] | all", file), "true");
    const std::string preview = out_ + "/preview.png";
    ASSERT_TRUE(Tool({"sh", "-c", "jq -r '.sheets[0].placements[\"0\"].previewPNGBase64' \"$0\" | base64 -d > \"$1\"",
                      file, preview}));
    EXPECT_EQ(Tool({"identify", "-format", "%m %wx%h", preview}).value_or(""), "PNG 1024x706");
    EXPECT_EQ(Code128(preview), std::vector<std::string>{kCode});

    // Its "Печать" opens the print window over the main window in its sheet form.
    const std::string print = "^Печать — Раскладка на листе$";
    ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, "--button", "--beside", "Экспорт листа", pid, "Печать"}));
    ASSERT_TRUE(Until([&] { return !Named(program, print).empty(); }, 30s)) << Windows() << program.Err();
    EXPECT_TRUE(Shows(program, "Тираж: 1 лист")) << last_;
    ASSERT_TRUE(PressUntil(program, print, "Escape", [&] { return Named(program, print).empty(); }))
        << Windows();
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// The labels of a 2,000-row table laid out on sheets: drawn as pictures, an Escape during
// the draw stops it; exported as one PDF, a valid file of every sheet whose first, middle
// and last labels read their rows' articles. That PDF is drawn in about the time of one
// key: whether the sheet window's keys landed while it was drawn is logged, not asserted.
TEST_F(SheetExportDisplayTest, TwoThousandTableRowsOnSheetsAreOnePdf) {
    constexpr int kRows = 2000;
    const std::string label = TableLabel(kRows);
    ASSERT_FALSE(label.empty());
    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    const std::string title = "^Раскладка на листе$";
    const int sheets = (kRows + 20) / 21;
    ASSERT_TRUE(PlaceAll(program, kRows)) << last_ << Windows();
    const std::string pid = std::to_string(program.Pid());

    // Drawn as pictures at 300 dpi, the sheets take long enough for a key: their progress,
    // which the dialogs open modally over the sheet window and which holds the keyboard
    // meanwhile, takes an Escape during the draw and stops it. The pictures written up to
    // then stay, and the window names them.
    ASSERT_TRUE(PressUntil(program, title, "ctrl+shift+e", [&] { return !Named(program, kChoice).empty(); }))
        << Windows() << ScreenTexts(program);
    ASSERT_TRUE(Shows(program, "push button | PDF (.pdf) |")) << last_;
    ASSERT_TRUE(PickWithKeys(program, kChoice, "PDF (.pdf)", 2, "PNG (.png)")) << last_;
    ASSERT_TRUE(ShowsNow(program, "push button | 300 dpi |")) << last_;
    ASSERT_TRUE(Continue(program)) << program.Err();
    const std::string pictures = out_ + "/pictures";
    fs::create_directory(pictures);
    // Started while the folder panel is up: the first window of the choice's title after it
    // is the progress, and Escape is pressed once it holds the focus, timed until it is gone.
    Process escape("/usr/bin/python3", {DADUZ_ATSPI_KEYS, "--close", "Экспорт листов", pid, "shown"},
                   Output("escape"));
    ASSERT_TRUE(escape.WaitFor("waiting\n", 30s)) << escape.Err();
    ASSERT_TRUE(TypeInto(program, "^Папка для листов$", pictures)) << Windows() << program.Err();
    ASSERT_EQ(escape.Wait(120s), 0) << escape.Err() << escape.Out() << Windows();
    ASSERT_TRUE(Shows(program, "Отменено; записано ")) << last_;
    size_t written = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(pictures)) ++written;
    const std::string out = escape.Out();
    std::printf("Escape on the progress of %d sheets, %zu written: %s", sheets, written,
                out.substr(out.find("closed")).c_str());
    RecordProperty("escape", out.substr(out.find("closed")));
    EXPECT_LT(written, size_t(sheets));
    EXPECT_TRUE(ShowsNow(program, "Отменено; записано " + std::to_string(written) + " из " + std::to_string(sheets) +
                                      " файлов:"))
        << last_;

    ASSERT_TRUE(PressUntil(program, title, "ctrl+shift+e", [&] { return !Named(program, kChoice).empty(); }))
        << Windows() << program.Err();
    ASSERT_TRUE(Shows(program, "push button | PDF (.pdf) |")) << last_;
    ASSERT_TRUE(Continue(program)) << program.Err();
    const std::string pdf = out_ + "/rows.pdf";
    ASSERT_TRUE(TypeInto(program, "^Экспорт листов PDF$", pdf)) << Windows() << program.Err();
    // The sheet window takes a new count from the keys, perhaps while the sheets are drawn.
    ASSERT_TRUE(ClickOn(program, "any", "Количество")) << ScreenTexts(program);
    const bool drawing = !fs::exists(pdf);
    ASSERT_TRUE(TypeUntil(program, title, "7", [&] { return FieldHolds(program, "7"); })) << last_;
    const char* during = drawing && !fs::exists(pdf) ? "yes" : "no";
    RecordProperty("answered_while_drawing", during);
    std::printf("the sheet window answered while the PDF was drawn: %s\n", during);
    ASSERT_TRUE(Until([&] { return fs::exists(pdf); }, 240s)) << program.Err() << ScreenTexts(program);
    EXPECT_NE(Tool({"pdfinfo", pdf}).value_or("").find("Pages:           " + std::to_string(sheets)),
              std::string::npos);
    EXPECT_TRUE(Tool({"qpdf", "--check", pdf}).has_value());
    // The first, a middle and the last label, each in its sheet's cell.
    for (const int row : {1, kRows / 2, kRows}) {
        const int sheet = (row - 1) / 21 + 1, cell = (row - 1) % 21;
        const std::string page = out_ + "/rows-" + std::to_string(row);
        Tool({"pdftoppm", "-r", "300", "-png", "-singlefile", "-f", std::to_string(sheet), "-l",
              std::to_string(sheet), pdf, page});
        EXPECT_EQ(Code128(page + ".png", Cell(cell)), std::vector<std::string>{"A-" + std::to_string(row)})
            << "row " << row;
    }
    ASSERT_TRUE(PressUntil(program, title, "Escape", [&] { return Named(program, title).empty(); }))
        << Windows();
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
