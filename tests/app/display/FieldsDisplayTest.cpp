// Fields on the real program: after a numbered export took numbers, the label shows the
// number the next label gets, read back from the screen by an independent decoder; a new
// counter inserted from the inspector's field row lands in the saved file and goes with
// one undo; a counter set back through its dialog.
#include "app/display/ProgramDisplay.h"

#include <QImage>

#include <filesystem>

#include "app/display/PaperOnScreen.h"
#include "print/PrivateCupsd.h"
#include "print/SheetCaptures.h"

namespace daduz::testing {
namespace {

namespace fs = std::filesystem;

class FieldsDisplayTest : public ProgramDisplayTest {
  protected:
    static std::string Codes() { return std::string(DADUZ_BUILD_DIR) + "/examples/daduz-codes"; }
    // The label (58 mm wide, on cream or white paper) on a photograph of the main window,
    // once it is drawn.
    std::optional<Paper> PaperOf(const std::string& window) {
        const std::string shot = Output("paper.png");
        Paper p;
        const bool found = Until([&] {
            if (!Tool({"import", "-window", window, shot}))
                return false;
            const QImage image(QString::fromStdString(shot));
            p = FindPaper(image);
            if (p.Left < 0 || p.Right - p.Left <= 100)
                p = FindWhitePaper(image);
            return p.Left >= 0 && p.Right - p.Left > 100;
        });
        if (!found)
            return std::nullopt;
        p.PxPerMm = (p.Right - p.Left + 1) / 58.0;
        return p;
    }
    static std::string At(const Paper& p, double mm, bool across) {
        return std::to_string(int((across ? p.Left : p.Top) + mm * p.PxPerMm));
    }
    // A click at (x, y) mm on the label, until the program's screen shows `shown`.
    bool SelectAt(const Process& program, const Paper& paper, double x, double y, const std::string& shown) {
        return Until([&] {
            return Tool({"xdotool", "mousemove", "--sync", At(paper, x, true), At(paper, y, false), "click", "1"}) &&
                   ShowsNow(program, shown);
        });
    }
    // The display, openbox and a session bus, and a copy of tests/data/labels/`file` in
    // the test's folder as `label`.
    void Prepare(const std::string& file, std::string& label) {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
        wm_ = WindowManager();
        ASSERT_TRUE(wm_) << "openbox did not start";
        ASSERT_TRUE(SessionBus());
        label = temp_ + "/" + file;
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/" + file, label);
    }
    std::string Counters() const { return FileText(root_ + "/runtime/profile/field-counters.json"); }
    std::unique_ptr<Process> wm_;
    std::string Jq(const std::string& filter, const std::string& file) {
        return Trim(Tool({"jq", "-cS", filter, file}).value_or("none"));
    }
#ifdef DADUZ_ATSPI_PRESS
    bool PressItem(const Process& program, const std::vector<std::string>& args) {
        std::vector<std::string> all{DADUZ_ATSPI_PRESS};
        all.insert(all.end(), args.begin(), args.end());
        return Atspi(all).has_value();
    }
    // The enabled "Вставить" of the selection's field row pressed, then the item `downs`
    // rows down its menu taken with Return, until the window titled `title` shows. Popup
    // menus are left out of the accessibility tree, so the menu is walked with the
    // keyboard; a walk the server lost a key of is left with Escape and made again.
    bool FromFieldMenu(Process& program, int downs, const std::string& title) {
        return Until([&] {
            if (!PressItem(program, {"--button", "--beside", "Поле", std::to_string(program.Pid()), "Вставить"}))
                return false;
            if (!Until([&] { return PopupShows(program); }, 10s))
                return false;
            std::vector<std::string> walk{"xdotool", "key", "--delay", "150"};
            for (int n = 0; n < downs; ++n)
                walk.push_back("Down");
            walk.push_back("Return");
            Tool(walk);
            if (Until([&] { return !Named(program, title).empty(); }, 10s))
                return true;
            if (PopupShows(program))
                Tool({"xdotool", "key", "Escape"});
            return false;
        }, 60s);
    }
#endif
};

TEST_F(FieldsDisplayTest, CanvasDrawsTheCounterAtItsNextNumber) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    const std::string label = temp_ + "/counter-barcode.qx";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/counter-barcode.qx", label);
    // 41 labels numbered 1 to 41 through the landed export: the store keeps 42 next.
    ASSERT_TRUE(Tool({Codes(), "export-label", label, temp_ + "/x.pdf", "--count", "41"}));
    const std::string store = FileText(root_ + "/runtime/profile/field-counters.json");
    ASSERT_NE(store.find(":42"), std::string::npos) << store;

    Process program(Program(), {label}, Output("program"));
    const auto main = WindowOf(program, "^Daduz Dorvane$");
    ASSERT_TRUE(main) << program.Err();
    const std::string shot = Output("canvas.png");
    std::string read;
    EXPECT_TRUE(Until([&] {
        if (!Tool({"import", "-window", *main, shot}))
            return false;
        read = Tool({"/usr/bin/ZXingReader", "-format", "Code128", "-noscale", shot}).value_or("");
        return read.find("\"000042\"") != std::string::npos;
    })) << read;
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

#ifdef DADUZ_ATSPI_PRESS
TEST_F(FieldsDisplayTest, DoubleClickedCounterIsSetBackThroughItsDialog) {
    std::string label;
    ASSERT_NO_FATAL_FAILURE(Prepare("counter-barcode.qx", label));
    // Nine labels through the landed export: 10 is next.
    ASSERT_TRUE(Tool({Codes(), "export-label", label, temp_ + "/x.pdf", "--count", "9"}));
    ASSERT_NE(Counters().find(":10}"), std::string::npos) << Counters();

    Process program(Program(), {label}, Output("program"), {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
    const auto main = WindowOf(program, "^Daduz Dorvane$");
    ASSERT_TRUE(main) << program.Err();
    const std::optional<Paper> paper = PaperOf(*main);
    ASSERT_TRUE(paper);
    // "№ {Номер}" holds a field and text: the menu offers the field and the value. The menu
    // takes the keyboard: its first row is the field. A loaded machine can split the double
    // click in two or take it before the canvas is drawn: without a menu, the gesture is
    // made again; with one, its first row is chosen.
    const auto fieldDialog = [&] { return !Named(program, "^Поле «Номер»$").empty(); };
    ASSERT_TRUE(Until([&] {
        if (!PopupShows(program)) {
            Tool({"xdotool", "mousemove", "--sync", At(*paper, 12, true), At(*paper, 32.5, false),
                  "click", "--repeat", "2", "--delay", "80", "1"});
            if (!Until([&] { return PopupShows(program) || fieldDialog(); }, 10s)) return false;
            if (fieldDialog()) return true;
        }
        Tool({"xdotool", "key", "--delay", "150", "Down", "Return"});
        return Until(fieldDialog, 10s);
    }, 120s)) << Windows();
    const std::optional<std::string> dialog = WindowOf(program, "^Поле «Номер»$");
    ASSERT_TRUE(dialog) << program.Err();
    ASSERT_TRUE(Shows(program, "| 10")) << last_;
    // 9 typed into "Следующий номер": the question before numbers are given again.
    ASSERT_TRUE(PressItem(program, {"--button", std::to_string(program.Pid()), "Начать заново"}));
    ASSERT_TRUE(Shows(program, "| 1")) << last_;
    EXPECT_TRUE(PressOn(program, "^Поле «Номер»$", "Tab"));
    ASSERT_TRUE(PressItem(program, {"--button", std::to_string(program.Pid()), "Готово"}));
    ASSERT_TRUE(Shows(program, "уже могли быть на напечатанных этикетках")) << last_;
    ASSERT_TRUE(PressItem(program, {"--button", std::to_string(program.Pid()), "Уменьшить номер"}));
    EXPECT_TRUE(Until([&] { return Counters().find(":1}") != std::string::npos; })) << Counters();
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}
#endif

#ifdef DADUZ_ATSPI_PRESS
// "Повторить печать номеров" of the counter dialog: the last printed number again on the
// saved label printer, the counter untouched.
TEST_F(FieldsDisplayTest, TheCounterDialogReprintsTheLastPrintedNumber) {
    test::PrivateCupsd cupsd;
    const std::string capture =
        cupsd.AddCaptureQueue("Label", std::string(DADUZ_TEST_DATA) + "/print/ppd/tspl.ppd");
    fs::create_directories(root_ + "/runtime/profile");
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/print/settings-label-58x40.json",
                  root_ + "/runtime/profile/printer-settings.json");
    std::string label;
    ASSERT_NO_FATAL_FAILURE(Prepare("counter-barcode.qx", label));
    ASSERT_TRUE(Tool({Codes(), "export-label", label, temp_ + "/x.pdf", "--count", "9"}));
    ASSERT_NE(Counters().find(":10}"), std::string::npos) << Counters();

    Process program(Program(), {label}, Output("program"), {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
    const auto main = WindowOf(program, "^Daduz Dorvane$");
    ASSERT_TRUE(main) << program.Err();
    const std::optional<Paper> paper = PaperOf(*main);
    ASSERT_TRUE(paper);
    ASSERT_TRUE(Tool({"xdotool", "mousemove", "--sync", At(*paper, 12, true), At(*paper, 32.5, false),
                      "click", "--repeat", "2", "--delay", "80", "1"}));
    ASSERT_TRUE(Until([&] {
        Tool({"xdotool", "key", "--delay", "150", "Down", "Return"});
        return !Named(program, "^Поле «Номер»$").empty();
    }, 20s)) << Windows();
    ASSERT_TRUE(PressItem(program, {"--button", std::to_string(program.Pid()), "Повторить печать номеров"}));
    // The form suggests the last printed number for both ends.
    ASSERT_TRUE(WindowOf(program, "^Повторить печать номеров «Номер»$")) << Windows();
    ASSERT_TRUE(Shows(program, "| 9")) << last_;
    ASSERT_TRUE(CloseByKey(program, "^Повторить печать номеров «Номер»$", "Return")) << last_;
    ASSERT_TRUE(Shows(program, "Напечатать ещё раз 1 шт., номер 000009?")) << last_;
    ASSERT_TRUE(PressItem(program, {"--button", std::to_string(program.Pid()), "Напечатать"}));
    const auto jobs = test::JobsInOrder(capture, 1, 60s);
    ASSERT_EQ(jobs.size(), 1u);
    size_t labels = 0;
    for (size_t at = 0; (at = jobs[0].first.find("\nPRINT", at)) != std::string::npos; ++at) ++labels;
    EXPECT_EQ(labels, 1u);
    EXPECT_NE(Counters().find(":10}"), std::string::npos) << Counters();
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}
#endif

#ifdef DADUZ_ATSPI_PRESS
TEST_F(FieldsDisplayTest, ANewCounterIsInsertedFromTheFieldRowAndGoesWithOneUndo) {
    std::string label;
    ASSERT_NO_FATAL_FAILURE(Prepare("variables.qx", label));

    Process program(Program(), {label}, Output("program"), {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
    const auto main = WindowOf(program, "^Daduz Dorvane$");
    ASSERT_TRUE(main) << program.Err();
    // The label as the program writes it, before anything changed.
    SaveInPlace(program, label);
    // The save's own stamp and the preview picture (it shows the print time) aside.
    const std::string before = Jq("del(.modifiedAt, .previewPNGBase64)", label);
    ASSERT_NE(before, "none");
    const std::optional<Paper> paper = PaperOf(*main);
    ASSERT_TRUE(paper);
    // "№ {Номер}" selected where it stands on the canvas: the text's field row shows.
    ASSERT_TRUE(SelectAt(program, *paper, 12, 15.5, "label | Поле | \n")) << last_;
    // "Вставить" of the field row opens its menu: the label's six fields, then the new kinds
    // ("Ещё одно поле «Годен до»", "Ещё один счётчик", ...); the keyboard walks it.
    ASSERT_TRUE(FromFieldMenu(program, 8, "^Новый счётчик$")) << Windows();
    ASSERT_TRUE(WindowOf(program, "^Новый счётчик$"));
    // The start typed: the next number and the preview follow it.
    ASSERT_TRUE(PressOn(program, "^Новый счётчик$", "Tab"));
    ASSERT_TRUE(TypeUntil(program, "^Новый счётчик$", "50",
                          [&] { return ShowsNow(program, "0050, 0051, 0052"); }))
        << last_;
    EXPECT_TRUE(FieldHolds(program, "50")) << last_;
    ASSERT_TRUE(PressItem(program, {"--button", "--beside", "Отмена", std::to_string(program.Pid()), "Вставить"}));
    ASSERT_TRUE(Gone(program, "^Новый счётчик$"));

    SaveInPlace(program, label);
    EXPECT_EQ(Jq(R"([.variables[] | select(.name == "Номер 2") | {kind, start}])", label),
              R"([{"kind":"counter","start":50}])");
    EXPECT_EQ(Jq(R"([.elements[] | select(.kind == "text") | .text][1])", label), R"("№ {Номер} {Номер 2}")");
    // One undo takes the field and its token back together.
    ASSERT_TRUE(PressOn(program, "^Daduz Dorvane$", "ctrl+z"));
    SaveInPlace(program, label);
    EXPECT_EQ(Jq("del(.modifiedAt, .previewPNGBase64)", label), before);
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

TEST_F(FieldsDisplayTest, AMarkingCodeFieldIsInsertedFromTheBarcodesFieldRow) {
    std::string label;
    ASSERT_NO_FATAL_FAILURE(Prepare("variables.qx", label));
    // Three codes of one product on this computer.
    const std::optional<std::string> codes =
        Tool({"/usr/bin/python3", std::string(DADUZ_TEST_DATA) + "/codes/make_codes.py", "--gtin",
              "04600000000008", "--seed", "1", "3"});
    ASSERT_TRUE(codes);
    std::ofstream(temp_ + "/codes.txt", std::ios::binary) << *codes;
    ASSERT_TRUE(Tool({Codes(), "import", temp_ + "/codes.txt"}));

    Process program(Program(), {label}, Output("program"), {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"});
    const auto main = WindowOf(program, "^Daduz Dorvane$");
    ASSERT_TRUE(main) << program.Err();
    const std::optional<Paper> paper = PaperOf(*main);
    ASSERT_TRUE(paper);
    // The code128 selected: the barcode's section with its own field row.
    ASSERT_TRUE(SelectAt(program, *paper, 19, 25, "push button | Code 128 |")) << last_;
    // The barcode's menu: the six fields, then "Ещё одно поле «Годен до»", "Ещё один
    // счётчик", "Столбец таблицы" and, for a barcode only, "Ещё один код «Честного знака»".
    const std::string title = "^Новое поле «Код Честного знака»$";
    ASSERT_TRUE(FromFieldMenu(program, 10, title)) << Windows();
    ASSERT_TRUE(WindowOf(program, title));
    // The store's one product, picked at once, with its free codes.
    ASSERT_TRUE(Shows(program, "04600000000008 · свободно 3")) << last_;
    ASSERT_TRUE(PressItem(program, {"--button", "--beside", "Отмена", std::to_string(program.Pid()), "Вставить"}));
    ASSERT_TRUE(Gone(program, title));

    SaveInPlace(program, label);
    EXPECT_EQ(Jq(R"([.variables[] | select(.kind == "honestSign") | .gtin])", label),
              R"(["04600000000008","04600000000008"])");
    const std::string added = Trim(Tool({"jq", "-r", R"([.variables[] | select(.kind == "honestSign")][1].name)",
                                         label}).value_or(""));
    ASSERT_FALSE(added.empty());
    EXPECT_EQ(Jq(R"([.elements[] | select(.kind == "code128") | .barcodeValue | contains("{)" + added + R"(}")])", label),
              "[true]");
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}
#endif

}  // namespace
}  // namespace daduz::testing
