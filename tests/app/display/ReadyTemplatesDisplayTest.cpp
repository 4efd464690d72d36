// The ready templates window "Готовые шаблоны" of the real program: opened from the home
// window and the toolbar, a built-in opened as a new label and saved, the label saved as an
// own ready template and replaced under the same name, a category made and used, the kind of
// templates chosen in its dialog, and the pictures made ahead. What the program keeps is
// read back from the files it wrote.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/display/ProgramDisplay.h"

namespace daduz::testing {
namespace {

constexpr const char* kMain = "^Daduz Dorvane$";
constexpr const char* kHome = "^Начало работы$";
constexpr const char* kReady = "^Готовые шаблоны$";
constexpr const char* kSave = "^Сохранить как шаблон$";

class ReadyTemplatesDisplayTest : public ProgramDisplayTest {
  protected:
    void SetUp() override {
        ProgramDisplayTest::SetUp();
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
        wm_ = WindowManager();
        ASSERT_TRUE(wm_) << "openbox did not start";
        ASSERT_TRUE(SessionBus());
        profile_ = root_ + "/runtime/profile";
    }
    bool Press(Process& program, const std::string& name) {
        return Atspi({DADUZ_ATSPI_PRESS, "--button", std::to_string(program.Pid()), name}).has_value();
    }
    bool MenuItem(Process& program, const std::string& name) {
        return Atspi({DADUZ_ATSPI_PRESS, std::to_string(program.Pid()), name}).has_value();
    }
    // Presses the button until the window titled `title` shows.
    bool OpenBy(Process& program, const std::string& button, const std::string& title) {
        for (int i = 0; i < 3; ++i) {
            if (!Press(program, button))
                return false;
            if (Until([&] { return !Named(program, title).empty(); }, 15s))
                return true;
        }
        return false;
    }
    // Finds the card by its name through the search field and double-clicks it.
    bool OpenCard(Process& program, const std::string& name) {
        if (!TypeName(program, kReady, name))
            return false;
        if (!Until([&] { return !ShowsNow(program, "Товар · крупный"); }, 15s))
            return false;
        return DoubleClick(program, name);
    }
    bool DoubleClick(const Process& program, const std::string& name) {
        const auto box = WhereOf(program, "filler", name);
        return box && Tool({"xdotool", "mousemove", "--sync", std::to_string(box->MidX()),
                            std::to_string(box->MidY()), "click", "--repeat", "2", "--delay",
                            "80", "1"});
    }
    std::string Jq(const std::string& filter, const std::string& file) {
        return Trim(Tool({"jq", "-r", filter, file}).value_or("?"));
    }
    std::string Index() const { return profile_ + "/templates/index.json"; }
    // Types `text` into the focused field of `title` over what it holds.
    bool TypeName(Process& program, const std::string& title, const std::string& text) {
        for (int i = 0; i < 4; ++i) {
            if (!PressOn(program, title, "ctrl+a") ||
                !Tool({"xdotool", "type", "--delay", "200", text}))
                return false;
            if (Until([&] { return FieldHolds(program, text); }, 10s))
                return true;
        }
        return false;
    }
    // Saves the open label as an own ready template named `name` through "Файл".
    bool SaveAsTemplate(Process& program, const std::string& name, const std::string& button) {
        if (!MenuItem(program, "Сохранить как шаблон") || !WindowOf(program, kSave))
            return false;
        if (!TypeName(program, kSave, name))
            return false;
        if (!Shows(program, "push button | " + button))
            return false;
        // The toolbar has a "Сохранить" of its own: Return presses the dialog's default button.
        return CloseByKey(program, kSave, "Return");
    }

    std::unique_ptr<Process> wm_;
    std::string profile_;
};

TEST_F(ReadyTemplatesDisplayTest, TheHomeTileOpensTheBuiltinsAndAPriceTagBecomesANewLabel) {
    Process program(Program(), {}, Output("program"));
    ASSERT_TRUE(WindowOf(program, kHome)) << program.Err();
    ASSERT_TRUE(OpenBy(program, "Выбрать шаблон", kReady)) << program.Err() << Windows();
    for (const char* name : {"Товар · штрихкод сверху", "Товар и «Честный знак»", "Только штрихкод",
                             "Товар · крупный", "Ценник"})
        ASSERT_TRUE(Shows(program, name)) << last_;
    ASSERT_TRUE(Shows(program, "75 × 120 мм")) << last_;

    ASSERT_TRUE(OpenCard(program, "Ценник")) << last_;
    ASSERT_TRUE(Gone(program, kReady, 15s)) << Windows();
    ASSERT_TRUE(WindowOf(program, kMain)) << program.Err();
    // The tab carries the template's name and is marked unsaved.
    ASSERT_TRUE(Shows(program, "Ценник")) << last_;
    ASSERT_TRUE(Shows(program, "58 × 30 мм")) << last_;

    const std::string panel = "^Сохранить этикетку .qx$";
    ASSERT_TRUE(PressUntil(program, kMain, "ctrl+s", [&] { return !Named(program, panel).empty(); }))
        << program.Err();
    // Latin letters: a loaded X server garbles remapped keys more often.
    const std::string saved = temp_ + "/price-tag.qx";
    ASSERT_TRUE(TypeInto(program, panel, saved)) << last_;
    ASSERT_TRUE(Until([&] { return fs::exists(saved) && fs::file_size(saved) > 0; }, 30s));
    EXPECT_EQ(Jq(".daduz.widthMM, .daduz.heightMM", saved), "58\n30");
    EXPECT_EQ(Jq(".title", saved), "Ценник");
}

TEST_F(ReadyTemplatesDisplayTest, ASavedTemplateIsReplacedUnderTheSameNameAndSortedIntoACategory) {
    Process program(Program(), {}, Output("program"));
    ASSERT_TRUE(WindowOf(program, kHome)) << program.Err();
    ASSERT_TRUE(OpenBy(program, "Выбрать шаблон", kReady)) << program.Err();
    ASSERT_TRUE(OpenCard(program, "Ценник")) << last_;
    ASSERT_TRUE(Gone(program, kReady, 15s));
    ASSERT_TRUE(WindowOf(program, kMain));

    ASSERT_TRUE(SaveAsTemplate(program, "Мой ценник", "Сохранить")) << last_ << program.Err();
    ASSERT_TRUE(Until([&] { return Jq("[.items[]? // .[]? | select(.kind == \"document\")] | length", Index()) == "1"; }, 30s))
        << Tool({"cat", Index()}).value_or("");
    const std::string id = Jq("[.items[]? // .[]? | select(.kind == \"document\")][0].id", Index());
    ASSERT_EQ(id.size(), 36u) << id;

    // The same name in other letters replaces it, keeping its id.
    ASSERT_TRUE(MenuItem(program, "Сохранить как шаблон"));
    ASSERT_TRUE(WindowOf(program, kSave));
    ASSERT_TRUE(TypeName(program, kSave, "мой ценник"));
    ASSERT_TRUE(Shows(program, "Заменить шаблон «Мой ценник · " + id + "»?")) << last_;
    ASSERT_TRUE(Press(program, "Заменить"));
    ASSERT_TRUE(Gone(program, kSave, 15s));
    ASSERT_TRUE(Until([&] {
        return Jq("[.items[]? // .[]? | select(.kind == \"document\")][0].name", Index()) == "мой ценник";
    }, 30s));
    EXPECT_EQ(Jq("[.items[]? // .[]? | select(.kind == \"document\")] | length", Index()), "1");
    EXPECT_EQ(Jq("[.items[]? // .[]? | select(.kind == \"document\")][0].id", Index()), id);

    // The toolbar opens the window again: the own template comes first, under "Мои шаблоны".
    ASSERT_TRUE(OpenBy(program, "Готовые шаблоны", kReady)) << Windows();
    ASSERT_TRUE(Shows(program, "мой ценник")) << last_;
    const auto own = WhereOf(program, "filler", "мой ценник");
    const auto builtin = WhereOf(program, "filler", "Товар · штрихкод сверху");
    ASSERT_TRUE(own && builtin);
    EXPECT_LT(own->X + own->Y * 10, builtin->X + builtin->Y * 10);

    // A category made with the header button, and the template put into it from its menu.
    ASSERT_TRUE(Press(program, "Новая категория"));
    ASSERT_TRUE(WindowOf(program, "^Новая категория$")) << Windows();
    ASSERT_TRUE(TypeName(program, "^Новая категория$", "Чай"));
    ASSERT_TRUE(PressOn(program, "^Новая категория$", "Return"));
    const std::string categories = profile_ + "/ready-template-categories.json";
    ASSERT_TRUE(Until([&] { return Jq(".items[0].name", categories) == "Чай"; }, 30s));
    const std::string category = Jq(".items[0].id", categories);
    EXPECT_EQ(Jq(".version", categories), "1");
    // The new category is the section now, still empty; the own template is in "Мои шаблоны".
    ASSERT_TRUE(ClickOn(program, "filler", "Мои шаблоны"));
    ASSERT_TRUE(Shows(program, "push button | Ещё")) << last_;
    const auto card = WhereOf(program, "filler", "мой ценник");
    ASSERT_TRUE(card);
    ASSERT_TRUE(Tool({"xdotool", "mousemove", "--sync", std::to_string(card->MidX()),
                      std::to_string(card->MidY()), "click", "3"}));
    // Popup menus stay out of the accessibility tree: the keyboard goes up from nothing to
    // the last row, the one category.
    ASSERT_TRUE(PopupShows(program) || Until([&] { return PopupShows(program); }, 10s));
    ASSERT_TRUE(Tool({"xdotool", "key", "--delay", "300", "Up", "Return"}));
    ASSERT_TRUE(Until([&] {
        return Jq("[.items[]? // .[]? | select(.kind == \"document\")][0].categoryIDs[0]", Index()) == category;
    }, 30s)) << Tool({"cat", Index()}).value_or("");

    // Deleting the category, as the current section, asks and leaves the template.
    ASSERT_TRUE(ClickOn(program, "filler", "Чай"));
    ASSERT_TRUE(Until([&] {
        return Atspi({DADUZ_ATSPI_TEXTS, "--states", std::to_string(program.Pid())})
                   .value_or("")
                   .find("push button | Удалить категорию | enabled") != std::string::npos;
    }, 30s));
    ASSERT_TRUE(Press(program, "Удалить категорию"));
    ASSERT_TRUE(Shows(program, "В ней 1 шаблон. Шаблоны останутся в «Мои шаблоны».")) << last_;
    ASSERT_TRUE(Press(program, "Удалить"));
    ASSERT_TRUE(Until([&] { return Jq(".items | length", categories) == "0"; }, 30s));
    EXPECT_EQ(Jq("[.items[]? // .[]? | select(.kind == \"document\")] | length", Index()), "1");
    EXPECT_EQ(Jq("[.items[]? // .[]? | select(.kind == \"document\")][0].categoryIDs | length", Index()), "0");
}

TEST_F(ReadyTemplatesDisplayTest, TheKindChosenInItsDialogLeavesOnlySheetLabels) {
    // Two own templates beside the built-ins: a roll label and one laid 3 × 7 to a sheet.
    const std::string sample = std::string(DADUZ_TEST_DATA) + "/sample-label.qx";
    const auto put = [&](const std::string& id, const std::string& name, const std::string& edit) {
        const std::string file = temp_ + "/" + id + ".json";
        const auto made = Tool({"jq", "-c", "--arg", "id", id, "--arg", "name", name,
                                "{id: $id, name: $name, type: \"thermal\", kind: \"document\", "
                                "builtin: false, document: (. | " + edit + ")}",
                                sample});
        if (!made)
            return false;
        std::ofstream(file) << *made;
        return Tool({std::string(DADUZ_BUILD_DIR) + "/examples/daduz-templates", "put", file})
            .has_value();
    };
    ASSERT_TRUE(put("0f6b8a4e-3c2d-4e5f-9a1b-2c3d4e5f6b01", "Свой рулон", "."));
    ASSERT_TRUE(put("0f6b8a4e-3c2d-4e5f-9a1b-2c3d4e5f6b02", "Свой лист",
                    ".daduz.columns = 3 | .daduz.rows = 7 | .daduz.widthMM = 63.5 | "
                    ".daduz.heightMM = 38.1 | .daduz.marginTopMM = 15.15 | "
                    ".daduz.marginLeftMM = 9.75"));

    Process program(Program(), {}, Output("program"));
    ASSERT_TRUE(WindowOf(program, kHome)) << program.Err();
    ASSERT_TRUE(OpenBy(program, "Выбрать шаблон", kReady)) << program.Err() << Windows();
    for (const char* name : {"Свой рулон", "Свой лист", "Ценник"})
        ASSERT_TRUE(Shows(program, name)) << last_;

    // The kind button shows its kind; the dialog is walked with the keyboard: End to
    // "Отмена", Up to "Листы", Return. A dropped key leaves the kind as it was: again.
    const std::string dialog = "^Тип шаблонов$";
    bool chosen = false;
    for (int i = 0; i < 3 && !chosen; ++i) {
        ASSERT_TRUE(Press(program, "Все форматы")) << last_;
        ASSERT_TRUE(WindowOf(program, dialog)) << Windows();
        ASSERT_TRUE(Shows(program, "push button | Термоэтикетки")) << last_;
        for (const char* key : {"End", "Up", "Return"})
            ASSERT_TRUE(PressOn(program, dialog, key));
        ASSERT_TRUE(Gone(program, dialog, 15s)) << Windows();
        chosen = Until([&] { return ShowsNow(program, "push button | Листы"); }, 10s);
    }
    ASSERT_TRUE(chosen) << last_;
    ASSERT_TRUE(Shows(program, "Свой лист")) << last_;
    for (const char* gone : {"Свой рулон", "Товар · штрихкод сверху", "Товар · крупный"})
        EXPECT_FALSE(ShowsNow(program, gone)) << gone << "\n" << last_;
    ASSERT_TRUE(Shows(program, "63,5 × 38,1 мм")) << last_;

    // The one card left opens as a new label with its layout.
    ASSERT_TRUE(DoubleClick(program, "Свой лист")) << last_;
    ASSERT_TRUE(Gone(program, kReady, 15s)) << Windows();
    ASSERT_TRUE(WindowOf(program, kMain)) << program.Err();
    ASSERT_TRUE(Shows(program, "Свой лист")) << last_;
}

TEST_F(ReadyTemplatesDisplayTest, PicturesMadeAheadAreThereWhenTheWindowFirstShows) {
    // Twenty own templates in the store, put there through the template library's tool.
    std::ifstream in(std::string(DADUZ_TEST_DATA) + "/sample-label.qx", std::ios::binary);
    std::stringstream label;
    label << in.rdbuf();
    for (int i = 0; i < 20; ++i) {
        char id[40];
        std::snprintf(id, sizeof id, "0f6b8a4e-3c2d-4e5f-9a1b-2c3d4e5f%04d", i);
        const std::string file = temp_ + "/own-" + std::to_string(i) + ".json";
        std::ofstream(file) << "{\"id\":\"" << id << "\",\"name\":\"Свой " << i
                            << "\",\"type\":\"thermal\",\"kind\":\"document\",\"builtin\":false,"
                            << "\"document\":" << label.str() << "}";
        ASSERT_TRUE(Tool({std::string(DADUZ_BUILD_DIR) + "/examples/daduz-templates", "put", file}))
            << file;
    }
    Process program(Program(), {std::string(DADUZ_TEST_DATA) + "/sample-label.qx"}, Output("program"));
    ASSERT_TRUE(WindowOf(program, kMain)) << program.Err();
    std::this_thread::sleep_for(8s);
    ASSERT_TRUE(Press(program, "Готовые шаблоны"));
    ASSERT_TRUE(WindowOf(program, kReady)) << Windows();
    ASSERT_TRUE(Shows(program, "Свой 19")) << last_;
    const auto first = WhereOf(program, "filler", "Свой 19");
    const auto second = WhereOf(program, "filler", "Свой 18");
    ASSERT_TRUE(first && second);
    const std::string shot = Output("first.png");
    ASSERT_TRUE(Tool({"import", "-window", "root", shot}));
    const auto pixel = [&](int x, int y) {
        return Trim(Tool({"/usr/bin/convert", shot, "-format",
                          "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]", "info:"})
                        .value_or("?"));
    };
    for (const auto& card : {*first, *second}) {
        // The picture box's corner is the empty box's colour; the label's card in the middle
        // of the picture is not.
        const std::string empty = pixel(card.X + 12 + 3, card.Y + 12 + 3);
        const std::string middle = pixel(card.MidX(), card.Y + 12 + 81);
        EXPECT_NE(middle, empty) << "card at " << card.X << "," << card.Y << " in " << shot;
    }
}

}  // namespace
}  // namespace daduz::testing
