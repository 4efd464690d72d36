// The symbol window "Знаки и символы" of the real program on a label: a symbol found by its
// name and put on the label, files imported into the personal library with a page of a PDF,
// categories made, used and deleted, another copy writing the same library, and the label
// closed under the window. What the program keeps is read back from the files it wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/display/ProgramDisplay.h"
#include "core/json/Json.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"

namespace daduz::testing {
namespace {

constexpr const char* kMain = "^Daduz Dorvane$";
constexpr const char* kSymbols = "^Знаки и символы$";
constexpr const char* kOriginGone = "Исходная этикетка закрыта или заменена.";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SymbolsDisplayTest : public ProgramDisplayTest {
  protected:
    void SetUp() override {
        ProgramDisplayTest::SetUp();
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
        wm_ = WindowManager();
        ASSERT_TRUE(wm_) << "openbox did not start";
        ASSERT_TRUE(SessionBus());
        library_ = root_ + "/runtime/profile/Symbols/v1";
    }

    // A copy of a test label in the test's folder.
    std::string Label(const std::string& fixture, const std::string& name) {
        const std::string path = temp_ + "/" + name;
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/" + fixture, path);
        return path;
    }
    // The tool over the same data root: the second writer of the library.
    std::optional<std::string> Templates(const std::vector<std::string>& args) {
        std::vector<std::string> all{std::string(DADUZ_BUILD_DIR) + "/examples/daduz-templates",
                                     "symbols"};
        all.insert(all.end(), args.begin(), args.end());
        return Tool(all);
    }
    // The tool button opens the window (over AT-SPI: a press of the button itself).
    bool OpenSymbols(Process& program) {
        for (int i = 0; i < 3; ++i) {
            if (!Atspi({DADUZ_ATSPI_PRESS, "--button", std::to_string(program.Pid()), "Знаки и символы"}))
                return false;
            if (Until([&] { return !Named(program, kSymbols).empty(); }, 15s))
                return true;
        }
        return false;
    }
    bool PressButton(Process& program, const std::string& name) {
        return Atspi({DADUZ_ATSPI_PRESS, "--button", std::to_string(program.Pid()), name}).has_value();
    }
    std::string States(const Process& program) {
        return Atspi({DADUZ_ATSPI_TEXTS, "--states", std::to_string(program.Pid())}).value_or("");
    }
    // Whether the push button `name` shows as `state` ("enabled" or "disabled").
    bool ButtonIs(const Process& program, const std::string& name, const std::string& state) {
        return Until([&] {
            return States(program).find("push button | " + name + " | " + state) != std::string::npos;
        }, 30s);
    }
    // Replaces the focused field's text with `text`, typed slowly: xdotool maps each letter
    // outside the keyboard's layout onto a spare key in turn, and a quick next letter can
    // take the key back before the program has read it.
    bool TypeSlowly(Process& program, const std::string& title, const std::string& text) {
        for (int i = 0; i < 4; ++i) {
            if (!PressOn(program, title, "ctrl+a") ||
                !Tool({"xdotool", "type", "--delay", "250", text}))
                return false;
            if (Until([&] { return FieldHolds(program, text); }, 10s))
                return true;
        }
        return false;
    }
    std::string Index() const { return ReadFile(library_ + "/index.json"); }
    std::string Previous() const { return ReadFile(library_ + "/previous-index.json"); }
    // The library's index, read by jq as a user checks it.
    std::string Jq(const std::string& filter) {
        return Trim(Tool({"jq", "-r", filter, library_ + "/index.json"}).value_or("?"));
    }
    std::string Sha256Of(const std::string& path) {
        const std::string out = Tool({"sha256sum", path}).value_or("");
        return out.substr(0, out.find(' '));
    }
    // Waits until "index.json" is no longer `before`; the new text.
    std::string IndexAfter(const std::string& before) {
        std::string now = Index();
        Until([&] {
            now = Index();
            return now != before && !now.empty();
        }, 60s);
        return now;
    }
    // Control+S until the saved label holds `expected` elements; its elements.
    JsonValue Save(Process& program, const std::string& label, size_t expected) {
        std::string now = ReadFile(label);
        const auto count = [&] {
            try {
                const JsonValue document = StrictJson::ParseDocument(now);
                const JsonValue* elements = document.Find("elements");
                return elements && elements->IsArray() ? elements->Items().size() : size_t(0);
            } catch (...) {
                return size_t(0);
            }
        };
        for (int attempt = 0; attempt < 15 && count() != expected; ++attempt) {
            EXPECT_TRUE(PressOn(program, kMain, "ctrl+s"));
            for (int i = 0; i < 40 && count() != expected; ++i) {
                std::this_thread::sleep_for(50ms);
                now = ReadFile(label);
            }
        }
        return *StrictJson::ParseDocument(now).Find("elements");
    }
    static size_t Elements(const std::string& label) {
        return StrictJson::ParseDocument(ReadFile(label)).Find("elements")->Items().size();
    }

    std::unique_ptr<Process> wm_;
    std::string library_;
};

TEST_F(SymbolsDisplayTest, InsertARubleFoundByNameAsItsPreparedPicture) {
    const std::string label = Label("sample-label.qx", "label.qx");
    const size_t count = Elements(label);
    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(WindowOf(program, kMain)) << program.Err();

    ASSERT_TRUE(OpenSymbols(program)) << program.Err() << Windows();
    ASSERT_TRUE(Shows(program, "push button | Российский рубль")) << last_;
    // The command again: the same window comes forward, no second one.
    ASSERT_TRUE(PressButton(program, "Знаки и символы"));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(Named(program, kSymbols).size(), 1u) << Windows();

    // The search field has the keyboard when the window opens.
    ASSERT_TRUE(TypeSlowly(program, kSymbols, "рубль")) << last_;
    ASSERT_TRUE(Until([&] { return !ShowsNow(program, "Доллар США"); }, 30s)) << last_;
    ASSERT_TRUE(ClickOn(program, "push button", "Российский рубль"));
    ASSERT_TRUE(ButtonIs(program, "Добавить", "enabled"));
    // The search key takes the keyboard back to the field; Return there adds the chosen one.
    ASSERT_TRUE(PressUntil(program, kSymbols, "ctrl+f", [&] {
        return States(program).find("text |  | enabled focused") != std::string::npos;
    })) << States(program);
    ASSERT_TRUE(CloseByKey(program, kSymbols, "Return")) << program.Err();

    // The canvas has the keyboard again, with the new picture selected.
    EXPECT_TRUE(Until([&] { return States(program).find("filler | Холст | enabled focused") != std::string::npos; },
                      30s))
        << States(program);
    const JsonValue elements = Save(program, label, count + 1);
    ASSERT_EQ(elements.Items().size(), count + 1) << program.Err();
    const JsonValue& picture = elements.Items().back();
    EXPECT_EQ(ValueRules::S(picture, "kind"), "image");
    EXPECT_EQ(ValueRules::S(picture, "name"), "Российский рубль");
    EXPECT_EQ(ValueRules::S(picture, "imageMime"), "image/png");
    // Read back as a user would: the saved picture is the prepared file byte for byte.
    const std::string decoded = temp_ + "/inserted.png";
    std::ofstream(temp_ + "/inserted.b64") << ValueRules::S(picture, "imageBase64");
    ASSERT_TRUE(Tool({"sh", "-c", "base64 -d '" + temp_ + "/inserted.b64' > '" + decoded + "'"}));
    EXPECT_EQ(Sha256Of(decoded),
              Sha256Of(std::string(DADUZ_BUILD_DIR) + "/Resources/Symbols/Prepared/rub.png"));
}

TEST_F(SymbolsDisplayTest, ImportAPictureAndTheSecondPageOfAPdf) {
    const std::string label = Label("sample-label.qx", "label.qx");
    const std::string png = temp_ + "/picked/знак.png";
    const std::string pdf = temp_ + "/picked/labels.pdf";
    fs::create_directories(temp_ + "/picked");
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/images/rgba.png", png);
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/pdf/libreoffice/labels-150x100.pdf", pdf);
    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(WindowOf(program, kMain)) << program.Err();
    ASSERT_TRUE(OpenSymbols(program)) << program.Err();
    ASSERT_TRUE(ButtonIs(program, "Загрузить файл", "enabled"));

    const std::string panel = "^Личные символы: PNG, JPEG или PDF$";
    ASSERT_TRUE(PressButton(program, "Загрузить файл"));
    ASSERT_TRUE(TypeInto(program, panel, "\"" + png + "\" \"" + pdf + "\"")) << Windows();
    // Three pages: the page window asks which one.
    const std::string pages = "^Выберите страницу — labels.pdf$";
    ASSERT_TRUE(WindowOf(program, pages)) << program.Err() << Windows();
    ASSERT_TRUE(PressButton(program, "Страница 2"));
    ASSERT_TRUE(PressButton(program, "Импортировать"));
    ASSERT_TRUE(Until([&] { return Jq(".images | length") == "2"; })) << program.Err() << Index();

    EXPECT_EQ(Jq(".images[0].mime"), "image/png");
    EXPECT_EQ(Jq(".images[0].name"), "знак");
    EXPECT_EQ(Jq(".images[0].page"), "1");
    EXPECT_EQ(Jq(".images[1].mime"), "application/pdf");
    EXPECT_EQ(Jq(".images[1].page"), "2");
    EXPECT_EQ(Jq(".images[0].builtinCategoryID"), "null");  // "Все" imports into "Без категории"
    // The files in the generation folder are the picked files byte for byte.
    const std::string folder = library_ + "/Assets/" + Jq(".generation");
    EXPECT_EQ(Sha256Of(folder + "/" + Jq(".images[0].fileName")), Sha256Of(png));
    EXPECT_EQ(Sha256Of(folder + "/" + Jq(".images[1].fileName")), Sha256Of(pdf));
    EXPECT_EQ(Jq(".images[1].hash"), Sha256Of(pdf));
    // The window shows them: the last one chosen.
    EXPECT_TRUE(Shows(program, "push button | labels")) << last_;
}

TEST_F(SymbolsDisplayTest, CategoriesMadeUsedAndDeletedAreEachANewGeneration) {
    ASSERT_TRUE(Templates({"import", std::string(DADUZ_TEST_DATA) + "/images/rgba.png"}));
    const std::string label = Label("sample-label.qx", "label.qx");
    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(WindowOf(program, kMain)) << program.Err();
    ASSERT_TRUE(OpenSymbols(program)) << program.Err();
    ASSERT_TRUE(ButtonIs(program, "Новая категория", "enabled"));

    // A category made: the name form, then a new index with the old one kept.
    const std::string first = Index();
    ASSERT_TRUE(PressButton(program, "Новая категория"));
    ASSERT_TRUE(WindowOf(program, "^Новая категория$")) << Windows();
    ASSERT_TRUE(TypeUntil(program, "^Новая категория$", "Boxes", [&] { return FieldHolds(program, "Boxes"); }));
    ASSERT_TRUE(CloseByKey(program, "^Новая категория$", "Return"));
    const std::string second = IndexAfter(first);
    EXPECT_EQ(Jq(".categories[0].name"), "Boxes");
    EXPECT_EQ(Previous(), first);
    const std::string category = Jq(".categories[0].id");
    const std::string generations[] = {Trim(Tool({"jq", "-r", ".generation", library_ + "/previous-index.json"})
                                                .value_or("")),
                                       Jq(".generation")};
    EXPECT_NE(generations[0], generations[1]);

    // The symbol moved into it from "Без категории", by its menu.
    ASSERT_TRUE(PressButton(program, "Без категории"));
    ASSERT_TRUE(Until([&] { return !ShowsNow(program, "Российский рубль"); }, 30s)) << last_;
    const auto tile = WhereOf(program, "push button", "rgba");
    ASSERT_TRUE(tile);
    // The menu's first row from the keys once the popup is on the screen; a walk a loaded
    // server lost a key of is made again.
    const std::string move = "^Переместить в категорию$";
    for (int i = 0; i < 4 && Named(program, move).empty(); ++i) {
        ASSERT_TRUE(Until([&] {
            Tool({"xdotool", "mousemove", "--sync", std::to_string(tile->MidX()),
                  std::to_string(tile->MidY()), "click", "3"});
            return Until([&] { return PopupShows(program); }, 10s);
        })) << Windows();
        ASSERT_TRUE(Tool({"xdotool", "key", "--delay", "100", "Down", "Return"}));
        if (!Until([&] { return !Named(program, move).empty(); }, 10s) && PopupShows(program))
            Tool({"xdotool", "key", "Escape"});
    }
    ASSERT_TRUE(WindowOf(program, move)) << Windows();
    ASSERT_TRUE(PressButton(program, "Переместить"));
    const std::string third = IndexAfter(second);
    EXPECT_EQ(Jq(".images[0].categoryID"), category);
    EXPECT_EQ(Previous(), second);
    EXPECT_NE(Jq(".generation"), generations[1]);

    // The category deleted with its copy of the symbol, after the question.
    ASSERT_TRUE(PressButton(program, "Boxes"));
    ASSERT_TRUE(ButtonIs(program, "Удалить категорию", "enabled"));
    ASSERT_TRUE(PressButton(program, "Удалить категорию"));
    ASSERT_TRUE(Shows(program, "Вместе с её копиями символов: 1.")) << last_;
    ASSERT_TRUE(PressButton(program, "Удалить"));
    IndexAfter(third);
    EXPECT_EQ(Jq(".categories | length"), "0");
    EXPECT_EQ(Jq(".images | length"), "0");
    EXPECT_EQ(Previous(), third);
}

TEST_F(SymbolsDisplayTest, SecondWriterMeanwhileIsNeverOverwritten) {
    const std::string label = Label("sample-label.qx", "label.qx");
    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(WindowOf(program, kMain)) << program.Err();
    ASSERT_TRUE(OpenSymbols(program)) << program.Err();
    ASSERT_TRUE(ButtonIs(program, "Новая категория", "enabled"));
    // Another copy writes the library the window has open.
    ASSERT_TRUE(Templates({"import", std::string(DADUZ_TEST_DATA) + "/images/rgba.png"}));
    const std::string theirs = Index();
    ASSERT_FALSE(theirs.empty());

    ASSERT_TRUE(PressButton(program, "Новая категория"));
    ASSERT_TRUE(WindowOf(program, "^Новая категория$")) << Windows();
    ASSERT_TRUE(TypeUntil(program, "^Новая категория$", "Boxes", [&] { return FieldHolds(program, "Boxes"); }));
    ASSERT_TRUE(CloseByKey(program, "^Новая категория$", "Return"));
    EXPECT_TRUE(Shows(program, "Индекс изменён снаружи.")) << last_;
    EXPECT_EQ(Index(), theirs);
    EXPECT_FALSE(fs::exists(library_ + "/previous-index.json"));
}

TEST_F(SymbolsDisplayTest, ClosedLabelClosesTheWindowAndADamagedLibraryIsShownNotTouched) {
    const std::string first = Label("sample-label.qx", "first.qx");
    const std::string other = Label("labels/shapes.qx", "other.qx");
    const std::string otherBytes = ReadFile(other);
    Process program(Program(), {first, other}, Output("program"));
    ASSERT_TRUE(WindowOf(program, kMain)) << program.Err();
    ASSERT_TRUE(Shows(program, "push button | Фигуры")) << last_;
    // The first label's tab is the current one when the window opens.
    ASSERT_TRUE(PressButton(program, "Сыр «Российский» 200 г"));
    ASSERT_TRUE(Until([&] { return FieldHolds(program, "58 × 40 мм"); })) << last_;
    ASSERT_TRUE(OpenSymbols(program)) << program.Err();

    ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, "--button", "--beside", "Сыр*", std::to_string(program.Pid()), "Закрыть"}));
    EXPECT_TRUE(Gone(program, kSymbols, 30s)) << Windows();
    EXPECT_TRUE(Until([&] { return FieldHolds(program, "60 × 40 мм"); })) << last_;
    EXPECT_FALSE(ShowsNow(program, kOriginGone)) << last_;
    EXPECT_EQ(ReadFile(other), otherBytes);

    // A damaged index: the window opens over it with why, upload off, the file as it was.
    fs::create_directories(library_);
    const std::string damaged = "{\"version\": 1, \"categories\": [], \"images\": [], \"images\": []}";
    std::ofstream(library_ + "/index.json", std::ios::binary) << damaged;
    ASSERT_TRUE(OpenSymbols(program)) << program.Err();
    EXPECT_TRUE(Shows(program, "Не удалось открыть личную библиотеку. Данные сохранены: "
                               "Повторное поле индекса символов.")) << last_;
    EXPECT_TRUE(ButtonIs(program, "Загрузить файл", "disabled"));
    EXPECT_EQ(Index(), damaged);
}

}  // namespace
}  // namespace daduz::testing
