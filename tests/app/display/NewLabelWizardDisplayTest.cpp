// The new-label wizard of the real program over a private CUPS scheduler: the home window's
// tile opens the direct form with the scheduler's queues, a typed size becomes a new label
// that remembers its printer; the catalogue form makes a sheet label, keeps a star in the
// favourites file, keeps a named custom sheet in "Мои шаблоны" that its menu renames and
// deletes, and opens with "Без принтера" only while the scheduler does not answer.
// What the program keeps is read back from the files it wrote.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>

#include "app/display/ProgramDisplay.h"
#include "print/PrivateCupsd.h"

namespace daduz::testing {
namespace {

constexpr const char* kMain = "^Daduz Dorvane$";
constexpr const char* kHome = "^Начало работы$";
constexpr const char* kDirect = "^Новая этикетка$";
constexpr const char* kCatalogue = "^Шаблоны$";

class NewLabelWizardDisplayTest : public ProgramDisplayTest {
  protected:
    void SetUp() override {
        ProgramDisplayTest::SetUp();
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
        wm_ = WindowManager();
        ASSERT_TRUE(wm_) << "openbox did not start";
        const std::string ppd = std::string(DADUZ_TEST_DATA) + "/print/ppd/";
        cupsd_.AddQueue("Label", cupsd_.CaptureUri(), ppd + "tspl.ppd");
        cupsd_.AddQueue("Office", cupsd_.CaptureUri(), ppd + "office.ppd");
        ASSERT_TRUE(SessionBus());
        profile_ = root_ + "/runtime/profile";
    }
    bool Press(Process& program, const std::string& name) {
        return Atspi({DADUZ_ATSPI_PRESS, "--button", std::to_string(program.Pid()), name}).has_value();
    }
    bool MenuItem(Process& program, const std::string& name) {
        return Atspi({DADUZ_ATSPI_PRESS, std::to_string(program.Pid()), name}).has_value();
    }
    // Presses the button (or the menu item) until the window titled `title` shows.
    bool OpenBy(Process& program, const std::string& name, const std::string& title, bool menu = false) {
        for (int i = 0; i < 3; ++i) {
            if (!(menu ? MenuItem(program, name) : Press(program, name)))
                return false;
            if (Until([&] { return !Named(program, title).empty(); }, 15s))
                return true;
        }
        return false;
    }
    // A click into the numeric field named `name`, then `text` typed over what it holds,
    // until the screen shows the field holding it.
    bool TypeField(Process& program, const std::string& title, const std::string& name,
                   const std::string& text) {
        for (int i = 0; i < 4; ++i) {
            if (!ClickOn(program, "filler", name) || !PressOn(program, title, "ctrl+a") ||
                !Tool({"xdotool", "type", "--delay", "150", text}))
                return false;
            if (Until([&] { return FieldHolds(program, text); }, 10s))
                return true;
        }
        return false;
    }
    // Creates with "Создать" and saves the new label under a typed path; the path.
    std::string CreateAndSave(Process& program, const std::string& title, const std::string& name) {
        for (int i = 0; i < 3 && !Named(program, title).empty(); ++i) {
            if (!Press(program, "Создать"))
                return {};
            Until([&] { return Named(program, title).empty(); }, 15s);
        }
        if (!Gone(program, title, 15s) || !WindowOf(program, kMain))
            return {};
        const std::string panel = "^Сохранить этикетку .qx$";
        if (!PressUntil(program, kMain, "ctrl+s", [&] { return !Named(program, panel).empty(); }))
            return {};
        const std::string saved = temp_ + "/" + name + ".qx";
        if (!TypeInto(program, panel, saved))
            return {};
        if (!Until([&] { return fs::exists(saved) && fs::file_size(saved) > 0; }, 30s))
            return {};
        return saved;
    }
    std::string Jq(const std::string& filter, const std::string& file) {
        return Trim(Tool({"jq", "-r", filter, file}).value_or("?"));
    }

    test::PrivateCupsd cupsd_;
    std::unique_ptr<Process> wm_;
    std::string profile_;
};

TEST_F(NewLabelWizardDisplayTest, TheHomeTileMakesALabelOfTheTypedSizeForTheLabelPrinter) {
    Process program(Program(), {}, Output("program"));
    ASSERT_TRUE(WindowOf(program, kHome)) << program.Err();
    ASSERT_TRUE(OpenBy(program, "Новая этикетка", kDirect)) << program.Err() << Windows();
    // The label printer comes first and is chosen; its list holds the office queue and
    // "Без принтера".
    ASSERT_TRUE(Shows(program, "push button | Label")) << last_;
    Process reader("/usr/bin/python3", {DADUZ_ATSPI_MENU, std::to_string(program.Pid())},
                   Output("printer-rows"));
    ASSERT_TRUE(reader.WaitFor("ready", 30s)) << reader.Err();
    ASSERT_TRUE(Until([&] {
        ClickOn(program, "push button", "Label");
        return Until([&] { return PopupShows(program); }, 10s);
    })) << Windows();
    ASSERT_TRUE(Tool({"xdotool", "key", "Down"}));
    ASSERT_EQ(reader.Wait(40s), std::optional<int>(0)) << reader.Err();
    const std::string rows = reader.Out();
    for (const char* row : {"| Label |", "| Office |", "| Без принтера |"})
        EXPECT_NE(rows.find(row), std::string::npos) << row << "\n" << rows;
    // Return keeps the highlighted label printer and closes the list.
    ASSERT_TRUE(Tool({"xdotool", "key", "Return"}));
    ASSERT_FALSE(Named(program, kDirect).empty()) << Windows();

    ASSERT_TRUE(TypeField(program, kDirect, "Ширина", "100")) << last_;
    ASSERT_TRUE(TypeField(program, kDirect, "Высота", "150")) << last_;
    ASSERT_TRUE(Shows(program, "label | 100 × 150 мм")) << last_;
    const std::string saved = CreateAndSave(program, kDirect, "wizard-direct");
    ASSERT_FALSE(saved.empty()) << program.Err() << Windows();
    EXPECT_EQ(Jq(".daduz.widthMM, .daduz.heightMM, .preferredPrinter", saved), "100\n150\nLabel");
    EXPECT_EQ(Jq(".featureNames.preferredPrinter", saved), "Принтер этикетки");
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// Opened by its key with no field chosen, the form's first focus is "Создать": Enter makes
// the label at once.
TEST_F(NewLabelWizardDisplayTest, CtrlNThenEnterCreatesTheLabel) {
    Process program(Program(), {}, Output("program"));
    ASSERT_TRUE(WindowOf(program, kHome)) << program.Err();
    ASSERT_TRUE(CloseByKey(program, kHome, "alt+F4")) << program.Err();
    ASSERT_TRUE(PressUntil(program, kMain, "ctrl+n", [&] { return !Named(program, kDirect).empty(); }))
        << program.Err() << Windows();
    ASSERT_TRUE(Shows(program, "label | 58 × 40 мм")) << last_;
    ASSERT_TRUE(PressOn(program, kDirect, "Return")) << Windows();
    ASSERT_TRUE(Gone(program, kDirect, 15s)) << Windows();
    const std::string panel = "^Сохранить этикетку .qx$";
    ASSERT_TRUE(PressUntil(program, kMain, "ctrl+s", [&] { return !Named(program, panel).empty(); }))
        << Windows();
    const std::string saved = temp_ + "/wizard-enter.qx";
    ASSERT_TRUE(TypeInto(program, panel, saved));
    ASSERT_TRUE(Until([&] { return fs::exists(saved) && fs::file_size(saved) > 0; }, 30s));
    EXPECT_EQ(Jq(".daduz.widthMM, .daduz.heightMM", saved), "58\n40");
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

TEST_F(NewLabelWizardDisplayTest, TheCatalogueMakesASheetLabelAndKeepsAStar) {
    Process program(Program(), {}, Output("program"));
    ASSERT_TRUE(WindowOf(program, kHome)) << program.Err();
    // Файл → "Шаблоны" of the editor behind the home window.
    ASSERT_TRUE(OpenBy(program, "Шаблоны\tCtrl+Shift+T", kCatalogue, true)) << program.Err() << Windows();
    // Neither queue is a label printer (no known model, no saved profile): the form opens on
    // sheets with the 58 × 40 labels three by seven.
    ASSERT_TRUE(Shows(program, "label | этикетки 3 × 7")) << last_;
    ASSERT_TRUE(Shows(program, "58 × 40 мм · 3 × 7")) << last_;

    // The star of the half-sheet labels goes into the favourites file at once.
    const std::string pid = std::to_string(program.Pid());
    const auto star = Atspi({DADUZ_ATSPI_WHERE, "--in", "210 × 148,5 мм · 1 × 2", pid, "any", "Избранное"});
    ASSERT_TRUE(star) << ScreenTexts(program);
    Box box;
    std::istringstream(*star) >> box.X >> box.Y >> box.Width >> box.Height;
    const std::string favorites = profile_ + "/size-favorites.json";
    ASSERT_TRUE(Until([&] {
        if (Jq(".keys | join(\",\")", favorites) != "sheet|sheet:generic-210x148.5")
            Tool({"xdotool", "mousemove", "--sync", std::to_string(box.MidX()),
                  std::to_string(box.MidY()), "click", "1"});
        return Until([&] { return Jq(".keys | join(\",\")", favorites) == "sheet|sheet:generic-210x148.5"; }, 10s);
    }, 40s)) << FileText(favorites);
    // The chosen size stays chosen.
    ASSERT_TRUE(Shows(program, "label | этикетки 3 × 7")) << last_;
    const std::string saved = CreateAndSave(program, kCatalogue, "wizard-sheet");
    ASSERT_FALSE(saved.empty()) << program.Err() << Windows();
    EXPECT_EQ(Jq(".daduz.columns, .daduz.rows, .daduz.widthMM, .daduz.heightMM", saved), "3\n7\n58\n40");
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

TEST_F(NewLabelWizardDisplayTest, ApplyResizesTheOpenLabelInOneUndoStep) {
    Process program(Program(), {}, Output("program"));
    ASSERT_TRUE(WindowOf(program, kHome)) << program.Err();
    ASSERT_TRUE(OpenBy(program, "Новая этикетка", kDirect)) << program.Err() << Windows();
    ASSERT_TRUE(Shows(program, "label | 58 × 40 мм")) << last_;
    const std::string saved = CreateAndSave(program, kDirect, "wizard-apply");
    ASSERT_FALSE(saved.empty()) << program.Err() << Windows();
    ASSERT_EQ(Jq(".daduz.widthMM, .daduz.heightMM", saved), "58\n40");

    ASSERT_TRUE(OpenBy(program, "Шаблоны\tCtrl+Shift+T", kCatalogue, true)) << program.Err() << Windows();
    ASSERT_TRUE(Shows(program, "105 × 99 мм · 2 × 3")) << last_;
    ASSERT_TRUE(Until([&] {
        ClickOn(program, "filler", "105 × 99 мм · 2 × 3");
        return Until([&] { return ShowsNow(program, "label | этикетки 2 × 3 | "); }, 10s);
    }, 40s)) << last_;
    for (int i = 0; i < 3 && !Named(program, kCatalogue).empty(); ++i) {
        ASSERT_TRUE(ClickOn(program, "push button", "Применить"));
        Until([&] { return Named(program, kCatalogue).empty(); }, 15s);
    }
    ASSERT_TRUE(Gone(program, kCatalogue, 15s)) << Windows();
    std::string text = SaveInPlace(program, saved);
    EXPECT_EQ(Jq(".daduz.widthMM, .daduz.heightMM, .daduz.columns, .daduz.rows", saved), "105\n99\n2\n3") << text;
    // One undo step brings the earlier size back.
    ASSERT_TRUE(PressOn(program, kMain, "ctrl+z"));
    ASSERT_TRUE(Until([&] {
        SaveInPlace(program, saved);
        return Jq(".daduz.widthMM, .daduz.heightMM", saved) == "58\n40";
    }, 60s)) << FileText(saved);
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

TEST_F(NewLabelWizardDisplayTest, ANamedCustomSheetIsSavedRenamedAndDeletedInMyTemplates) {
    Process program(Program(), {}, Output("program"));
    ASSERT_TRUE(WindowOf(program, kHome)) << program.Err();
    ASSERT_TRUE(OpenBy(program, "Шаблоны\tCtrl+Shift+T", kCatalogue, true)) << program.Err() << Windows();
    ASSERT_TRUE(Until([&] {
        ClickOn(program, "filler", "Новый шаблон");
        return Until([&] { return ShowsNow(program, "label | Ширина листа"); }, 10s);
    }, 40s)) << last_;
    // The name field lies below the fold of the sheet form: the wheel brings it up.
    const auto form = WhereOf(program, "filler", "Ширина листа");
    ASSERT_TRUE(form);
    ASSERT_TRUE(Tool({"xdotool", "mousemove", "--sync", std::to_string(form->MidX()),
                      std::to_string(form->MidY()), "click", "--repeat", "15", "--delay", "50", "5"}));
    ASSERT_TRUE(TypeField(program, kCatalogue, "Название", "Mini")) << last_;
    const std::string saved = CreateAndSave(program, kCatalogue, "wizard-mine");
    ASSERT_FALSE(saved.empty()) << program.Err() << Windows();
    const std::string index = profile_ + "/templates/index.json";
    EXPECT_EQ(Jq("[.items[]? // .[]? | select(.kind == \"format\") | .name] | join(\",\")", index), "Mini")
        << FileText(index);
    EXPECT_EQ(Jq(".daduz.columns, .daduz.rows, .daduz.widthMM", saved), "3\n7\n63.5");

    // "Мои шаблоны" lists it under its name; its star goes into the favourites file.
    ASSERT_TRUE(OpenBy(program, "Шаблоны\tCtrl+Shift+T", kCatalogue, true)) << program.Err() << Windows();
    ASSERT_TRUE(Until([&] {
        ClickOn(program, "filler", "Мои шаблоны");
        return Until([&] { return ShowsNow(program, "label | Mini"); }, 10s);
    }, 40s)) << last_;
    const std::string row = "63,5 × 38,1 мм";
    const std::string id = Jq(".items[] | select(.kind == \"format\") | .id", index);
    const std::string key = "sheet|own:" + id;
    const std::string favorites = profile_ + "/size-favorites.json";
    const std::string pid = std::to_string(program.Pid());
    const auto star = Atspi({DADUZ_ATSPI_WHERE, "--in", row, pid, "any", "Избранное"});
    ASSERT_TRUE(star) << ScreenTexts(program);
    Box box;
    std::istringstream(*star) >> box.X >> box.Y >> box.Width >> box.Height;
    ASSERT_TRUE(Until([&] {
        if (Jq(".keys | join(\",\")", favorites) != key)
            Tool({"xdotool", "mousemove", "--sync", std::to_string(box.MidX()),
                  std::to_string(box.MidY()), "click", "1"});
        return Until([&] { return Jq(".keys | join(\",\")", favorites) == key; }, 10s);
    }, 40s)) << FileText(favorites);

    // The row's menu from a right click: its rows counted from the top ("Изменить",
    // "Переименовать", "Удалить"), a walk a loaded server lost a key of made again.
    const auto fromMenu = [&](int downs, const std::function<bool()>& opened) {
        for (int i = 0; i < 4; ++i) {
            const auto where = WhereOf(program, "filler", row);
            if (!where)
                return false;
            if (!Until([&] {
                    Tool({"xdotool", "mousemove", "--sync", std::to_string(where->MidX()),
                          std::to_string(where->MidY()), "click", "3"});
                    return Until([&] { return PopupShows(program); }, 10s);
                }, 40s))
                return false;
            std::vector<std::string> walk{"xdotool", "key", "--delay", "100"};
            for (int n = 0; n < downs; ++n)
                walk.push_back("Down");
            walk.push_back("Return");
            Tool(walk);
            if (Until(opened, 10s))
                return true;
            if (PopupShows(program))
                Tool({"xdotool", "key", "Escape"});
        }
        return false;
    };
    const std::string rename = "^Переименовать шаблон$";
    ASSERT_TRUE(fromMenu(2, [&] { return !Named(program, rename).empty(); })) << Windows();
    ASSERT_TRUE(Shows(program, "| Mini")) << last_;
    ASSERT_TRUE(TypeUntil(program, rename, "Mini 2", [&] { return FieldHolds(program, "Mini 2"); })) << last_;
    ASSERT_TRUE(CloseByKey(program, rename, "Return")) << program.Err();
    ASSERT_TRUE(Until([&] {
        return Jq("[.items[]? // .[]? | select(.kind == \"format\") | .name] | join(\",\")", index) == "Mini 2";
    }, 30s)) << FileText(index);
    EXPECT_TRUE(Shows(program, "label | Mini 2")) << last_;

    // "Удалить" asks first; confirmed, the size and its favourite key are gone.
    ASSERT_TRUE(fromMenu(3, [&] { return ShowsNow(program, "Удалить шаблон «Mini 2»?"); })) << last_;
    ASSERT_TRUE(Until([&] {
        if (ShowsNow(program, "Удалить шаблон «Mini 2»?"))
            ClickOn(program, "push button", "Удалить");
        return Until([&] { return ShowsNow(program, "Нет своих шаблонов"); }, 10s);
    }, 40s)) << last_;
    EXPECT_EQ(Jq("[.items[] | select(.kind == \"format\")] | length", index), "0") << FileText(index);
    EXPECT_EQ(Jq(".keys | length", favorites), "0") << FileText(favorites);
    ASSERT_TRUE(CloseByKey(program, kCatalogue, "Escape")) << Windows();
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

TEST_F(NewLabelWizardDisplayTest, AStoppedSchedulerLeavesOnlyTheNoPrinterEntry) {
    ASSERT_EQ(::kill(cupsd_.Pid(), SIGSTOP), 0);
    Process program(Program(), {}, Output("program"));
    ASSERT_TRUE(WindowOf(program, kHome)) << program.Err();
    // The interface keeps answering while the catalogue waits; the form then opens with
    // the no-printer entry alone.
    ASSERT_TRUE(OpenBy(program, "Новая этикетка", kDirect)) << program.Err() << Windows();
    ASSERT_TRUE(Shows(program, "push button | Без принтера")) << last_;
    EXPECT_EQ(ScreenTexts(program).find("push button | Label"), std::string::npos);
    ::kill(cupsd_.Pid(), SIGCONT);
    ASSERT_TRUE(CloseByKey(program, kDirect, "Escape")) << Windows();
    // The home window stands over the editor: closed first, so the main window takes the keys.
    ASSERT_TRUE(CloseByKey(program, kHome, "alt+F4")) << Windows();
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
