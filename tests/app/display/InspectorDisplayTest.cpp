// The inspector of the real program on an open label: typed values and layer drags end in
// the saved file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "app/display/ProgramDisplay.h"

namespace daduz::testing {
namespace {

class InspectorDisplayTest : public ProgramDisplayTest {
  protected:
    // The middle of an element found by role and name over AT-SPI, in screen pixels.
    std::optional<std::pair<int, int>> Where(Process& program, const std::string& role,
                                             const std::string& name,
                                             const std::string& inner = "") {
        const auto box = WhereOf(program, role, name, inner);
        if (!box)
            return std::nullopt;
        return std::make_pair(box->MidX(), box->MidY());
    }
    bool Xdo(const std::vector<std::string>& args) {
        std::vector<std::string> all{"xdotool"};
        all.insert(all.end(), args.begin(), args.end());
        return Tool(all).has_value();
    }
    bool ClickAt(const std::pair<int, int>& at) {
        return Xdo({"mousemove", "--sync", std::to_string(at.first), std::to_string(at.second),
                    "click", "1"});
    }
    // One jq answer over a file, compact.
    std::string Jq(const std::string& filter, const std::string& file) {
        return Trim(Tool({"jq", "-c", filter, file}).value_or("none"));
    }
    // Where a window lies on the screen: "x y width height", none when not read.
    std::optional<Box> WindowBox(const std::string& window) {
        const std::string geometry = Tool({"xdotool", "getwindowgeometry", window}).value_or("");
        std::smatch m;
        if (!std::regex_search(geometry, m,
                               std::regex("Position: (-?[0-9]+),(-?[0-9]+).*\\n.*Geometry: "
                                          "([0-9]+)x([0-9]+)")))
            return std::nullopt;
        return Box{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
    }
    // A label of the test data copied in as the label the program opens.
    void UseLabel(const std::string& name) {
        label_ = temp_ + "/" + name;
        std::filesystem::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/" + name, label_);
    }
    // shapes.qx copied in as the label, and beside it as it was; the second copy's path.
    std::string CopyLabel() {
        UseLabel("shapes.qx");
        const std::string original = temp_ + "/original.qx";
        std::filesystem::copy_file(label_, original);
        return original;
    }
    // How many colours a photograph holds in the patch of `width` × `height` at (x, y);
    // none when it was not read.
    std::optional<int> Colours(const std::string& shot, int x, int y, int width, int height) {
        const std::string patch = std::to_string(width) + "x" + std::to_string(height) + "+" +
                                  std::to_string(x) + "+" + std::to_string(y);
        const auto counted =
            Tool({"/usr/bin/convert", shot, "-crop", patch, "+repage", "-format", "%k", "info:"});
        if (!counted || Trim(*counted).empty())
            return std::nullopt;
        return std::stoi(Trim(*counted));
    }
    // The rectangle "Плашка" selected from its layer row: the middle of its width field in
    // the inspector, none when either did not show.
    std::optional<std::pair<int, int>> SelectPlate(Process& program) {
        const auto row = Where(program, "push button", "Плашка");
        if (!row || !ClickAt(*row))
            return std::nullopt;
        std::optional<std::pair<int, int>> width;
        for (int i = 0; i < 50 && !width; ++i)
            width = Where(program, "filler", "Ширина", "text");
        return width;
    }
    std::string label_;
};

TEST_F(InspectorDisplayTest, ATypedWidthAndALayerDragEndInTheSavedFile) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    const std::string original = CopyLabel();
    Process program(Program(), {}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    ASSERT_TRUE(CloseByKey(program, "^Начало работы$", "alt+F4")) << program.Err();
    // The label is opened as a user opens one with the program running: the second copy
    // hands it over, says that the program is open and ends.
    Process second(Program(), {label_}, Output("second"));
    EXPECT_EQ(EndWithKey(second, "^Daduz Dorvane$", "Escape"), 0) << second.Err();
    const auto main = WindowOf(program, "^Daduz Dorvane$");
    ASSERT_TRUE(main);
    // The window in front with the input focus, for the keys typed into its fields.
    ASSERT_TRUE(PressOn(program, "^Daduz Dorvane$", "shift"));

    // The rectangle "Плашка" selected from its layer row; its width typed into the inspector.
    const auto width = SelectPlate(program);
    ASSERT_TRUE(width) << program.Err();
    Tool({"import", "-window", *main, Output("before.png")});
    const auto save = Where(program, "push button", "Сохранить");
    ASSERT_TRUE(save);
    // Typed and saved again while the file does not hold it: a loaded server can lose a
    // letter or a key, and typing the whole value again over its selected text is the same
    // edit.
    const std::string plate = R"(.elements[] | select(.name == "Плашка") | .widthMM)";
    std::string saved;
    for (int i = 0; i < 4 && saved != "25.5"; ++i) {
        ASSERT_TRUE(ClickAt(*width));
        ASSERT_TRUE(Xdo({"key", "--delay", "50", "ctrl+a"}));
        ASSERT_TRUE(Xdo({"type", "--delay", "50", "25,5"}));
        ASSERT_TRUE(Xdo({"key", "Return"}));
        ASSERT_TRUE(ClickAt(*save));
        Until([&] { return (saved = Jq(plate, label_)) == "25.5"; }, 15s);
    }
    Tool({"import", "-window", *main, Output("typed.png")});
    EXPECT_EQ(saved, "25.5") << program.Err();
    // Nothing else of the label changed.
    EXPECT_EQ(Jq(R"(.elements | map(if .name == "Плашка" then .widthMM = 25.5 else . end))",
                 original),
              Jq(".elements", label_));
    EXPECT_EQ(Jq(".daduz", original), Jq(".daduz", label_));

    // Its layer row dropped on the upper half of the top row brings it to the front: last
    // in the saved elements.
    const auto from = Where(program, "push button", "Плашка");
    const auto top = Where(program, "push button", "Фон этикетки");
    ASSERT_TRUE(from && top);
    const std::string x = std::to_string(from->first);
    ASSERT_TRUE(Xdo({"mousemove", "--sync", x, std::to_string(from->second), "mousedown", "1"}));
    for (int y = from->second; y > top->second - 8; y -= 6)
        ASSERT_TRUE(Xdo({"mousemove", "--sync", x, std::to_string(y)}));
    ASSERT_TRUE(Xdo({"mousemove", "--sync", x, std::to_string(top->second - 8), "mouseup", "1"}));
    // Saved again while the file does not show the drop: a click is the same save.
    std::string last;
    for (int i = 0; i < 4 && last != "\"Плашка\""; ++i) {
        ASSERT_TRUE(ClickAt(*save));
        Until([&] { return (last = Jq(".elements[-1].name", label_)) == "\"Плашка\""; }, 15s);
    }
    Tool({"import", "-window", *main, Output("dragged.png")});
    EXPECT_EQ(last, "\"Плашка\"") << program.Err();
    EXPECT_EQ(Jq(".elements | length", label_), "6");

    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// The inspector's rows end left of the right panel's scroll lane (its 1-pixel line and
// 14-pixel bar at the window's right edge), at the size the window opens with and at a
// narrow one: on the photograph the panel's own backing lies between the width field and
// the lane.
TEST_F(InspectorDisplayTest, TheFieldsEndInsideTheWindowAtItsOpeningAndANarrowWidth) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    UseLabel("shapes.qx");
    Process program(Program(), {label_}, Output("program"));
    const auto main = WindowOf(program, "^Daduz Dorvane$");
    ASSERT_TRUE(main) << program.Err();
    const auto row = Where(program, "push button", "Плашка");
    ASSERT_TRUE(row) << program.Err();
    ASSERT_TRUE(ClickAt(*row));
    constexpr int kLane = 15;
    for (const int narrow : {0, 1024}) {
        if (narrow) {
            ASSERT_TRUE(Until([&] {
                Xdo({"windowsize", *main, std::to_string(narrow), "768"});
                const auto now = WindowBox(*main);
                return now && now->Width == narrow;
            })) << "the window stays " << WindowBox(*main).value_or(Box{}).Width << " wide";
        }
        const auto window = WindowBox(*main);
        ASSERT_TRUE(window);
        const int laneX = window->Width - kLane;
        // The field's place is read again until the layout of a resize has settled.
        std::optional<Box> field;
        const bool inside = Until([&] {
            field = WhereOf(program, "filler", "Ширина");
            return field && field->X - window->X + field->Width + 2 < laneX;
        }, 30s);
        const std::string shot = Output("inspector-" + std::to_string(window->Width) + ".png");
        ASSERT_TRUE(Tool({"import", "-window", *main, shot}));
        ASSERT_TRUE(field) << program.Err();
        const int right = field->X - window->X + field->Width;
        EXPECT_TRUE(inside) << "the field ends at " << right << ", the lane begins at " << laneX
                            << " of " << window->Width;
        if (!inside)
            continue;
        // Between the field and the lane one colour: the backing, no cut field. The strip
        // leaves out the two columns the field's rounded edge may tint.
        ASSERT_GT(laneX - right, 2);
        EXPECT_EQ(Colours(shot, right + 2, field->Y - window->Y, laneX - right - 2, field->Height),
                  std::optional<int>(1))
            << "right of " << right << " at width " << window->Width;
    }
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// With a value typed into the inspector and not yet applied, deleting the selected object
// asks once what becomes of the value: "Отмена" keeps the object and the typed value,
// "Отменить ввод" drops the value and the object goes, with no second question.
TEST_F(InspectorDisplayTest, DeletingWithATypedValueAsksFirst) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    const std::string original = CopyLabel();
    Process program(Program(), {label_}, Output("program"));
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    const auto width = SelectPlate(program);
    ASSERT_TRUE(width) << program.Err();
    // Typed, not applied: the draft bar offers to apply it. Then the keyboard on to the
    // proportions switch, a control of the inspector that is no text field (a field takes
    // the menu's delete as its own), and Правка → Удалить. A Tab the loaded server lost
    // leaves the menu's delete to the field: the value is typed again and the walk made
    // again.
    const auto typed = [&] {
        for (int i = 0; i < 4 && !FieldHolds(program, "31,5"); ++i) {
            if (!ClickAt(*width) || !Xdo({"key", "--delay", "50", "ctrl+a"}) ||
                !Xdo({"type", "--delay", "50", "31,5"}))
                return false;
        }
        return FieldHolds(program, "31,5");
    };
    const char* question = "^Введённые свойства$";
    const auto askDelete = [&] {
        return Choose(program, "Удалить*") &&
               Until([&] { return !Named(program, question).empty(); }, 10s);
    };
    bool asked = false;
    for (int i = 0; i < 4 && !asked; ++i) {
        ASSERT_TRUE(typed()) << last_;
        ASSERT_TRUE(Shows(program, "push button | Применить |")) << last_;
        ASSERT_TRUE(Xdo({"key", "--delay", "200", "Tab", "Tab", "Tab"}));
        asked = askDelete();
    }
    ASSERT_TRUE(asked) << Windows() << program.Err();
    ASSERT_TRUE(Shows(program, "Применить введённые свойства?")) << last_;
    // Declined: the object and the typed value stay.
    ASSERT_TRUE(CloseByKey(program, question, "Escape"));
    EXPECT_TRUE(FieldHolds(program, "31,5")) << last_;
    EXPECT_TRUE(Shows(program, "push button | Плашка |")) << last_;
    // The typed value dropped: the object goes, and the deletion asks nothing more.
    ASSERT_TRUE(askDelete()) << Windows() << program.Err();
    // The question's own "Отменить ввод", beside its "Отмена" (the draft bar has one too).
    ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, "--button", "--beside", "Отмена",
                       std::to_string(program.Pid()), "Отменить ввод"}))
        << program.Err();
    ASSERT_TRUE(Gone(program, question, 15s));
    ASSERT_TRUE(Until([&] { return !ShowsNow(program, "push button | Плашка |"); }, 15s)) << last_;
    EXPECT_TRUE(Named(program, "^Удаление$").empty()) << Windows();
    SaveInPlace(program, label_);
    EXPECT_EQ(Jq(R"([.elements[] | select(.name != "Плашка")])", original),
              Jq(".elements", label_));
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// The text alignment segments show their icons, unchosen and chosen, and a click on one ends
// in the saved file: each segment's patch on the photograph holds more than its backing.
TEST_F(InspectorDisplayTest, TheAlignmentSegmentsShowTheirIconsAndAClickEndsInTheFile) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    UseLabel("text.qx");
    Process program(Program(), {label_}, Output("program"));
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    const auto row = Where(program, "push button", "Состав");
    ASSERT_TRUE(row) << program.Err();
    ASSERT_TRUE(ClickAt(*row));
    std::optional<Box> justify;
    ASSERT_TRUE(Until([&] { return (justify = WhereOf(program, "push button", "По ширине")).has_value(); }, 30s))
        << program.Err();
    std::vector<Box> segments{*justify};
    for (const char* name : {"По центру", "Посередине"}) {
        const auto box = WhereOf(program, "push button", name);
        ASSERT_TRUE(box) << name;
        segments.push_back(*box);
    }
    const std::string shot = Output("segments.png");
    ASSERT_TRUE(Tool({"import", "-window", "root", shot}));
    for (const Box& b : segments) {
        ASSERT_GT(b.Width, 4);
        ASSERT_GT(b.Height, 4);
        const std::optional<int> colours = Colours(shot, b.X + 2, b.Y + 2, b.Width - 4, b.Height - 4);
        ASSERT_TRUE(colours) << b.X << "," << b.Y;
        EXPECT_GT(*colours, 2) << b.X << "," << b.Y;
    }
    ASSERT_TRUE(ClickAt({justify->MidX(), justify->MidY()}));
    const std::string composition = R"(.elements[] | select(.name == "Состав") | .horizontalAlignment)";
    std::string saved;
    for (int i = 0; i < 4 && saved != "\"justify\""; ++i) {
        SaveInPlace(program, label_);
        saved = Jq(composition, label_);
    }
    EXPECT_EQ(saved, "\"justify\"") << program.Err();
    EXPECT_EQ(Jq(R"(.elements[] | select(.name == "Наименование") | .horizontalAlignment)", label_),
              "\"center\"");
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
