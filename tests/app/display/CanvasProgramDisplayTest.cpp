// The canvas in the real program: a label handed over by a second copy opens in a tab, the
// rectangle tool (its key R) draws a rectangle, a drag moves it, the editing keys undo,
// redo, delete, duplicate and select, and each step reaches the saved file.
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/display/PaperOnScreen.h"
#include "app/display/PointerCursor.h"
#include "app/display/ProgramDisplay.h"

namespace daduz::testing {
namespace {

class CanvasProgramDisplayTest : public ProgramDisplayTest {
  protected:
    // The paper on the screen now, and the zoom from its width.
    Paper Find(const std::string& name) {
        const std::string shot = Output(name + ".png");
        if (!Tool({"import", "-window", "root", shot}))
            return {};
        // Kept beside the build, as the photographs of the other display tests are.
        Keep(name);
        return FindPaper(QImage(QString::fromStdString(shot)));
    }
    std::string X(const Paper& p, double mm) { return std::to_string(int(std::lround(p.Left + mm * p.PxPerMm))); }
    std::string Y(const Paper& p, double mm) { return std::to_string(int(std::lround(p.Top + mm * p.PxPerMm))); }
    void Drag(const Paper& p, double x, double y, double dx, double dy) {
        std::vector<std::string> args{"xdotool", "mousemove", X(p, x), Y(p, y), "mousedown", "1"};
        for (int i = 1; i <= 10; ++i)
            args.insert(args.end(), {"mousemove", X(p, x + dx * i / 10), Y(p, y + dy * i / 10)});
        args.insert(args.end(), {"mouseup", "1"});
        EXPECT_TRUE(Tool(args));
    }
    // Control+S on the main window, then the elements of the file once it changed and the
    // program says the save has ended (the file is in place a moment before the program is
    // done with it, and a key pressed meanwhile finds the save still running). A file that
    // does not change within a minute is a failure that says what the program wrote and
    // what was on the screen.
    // With `unchanged`, a save that ended with the label's elements as they were sets it
    // instead of failing.
    QJsonArray Save(Process& program, const std::string& label, const std::string& before,
                    bool* unchanged = nullptr) {
        const size_t ended = Count(program.Out(), "saved " + label + "\n");
        // A save the loaded server lost the key of is pressed again.
        EXPECT_TRUE(PressUntil(program, "^Daduz Dorvane$", "ctrl+s", [&] {
            return Count(program.Out(), "saved " + label + "\n") > ended;
        }, 15s)) << program.Err();
        std::string now;
        QJsonDocument read;
        const bool changed = Until([&] {
            if (Count(program.Out(), "saved " + label + "\n") <= ended)
                return false;
            std::ifstream in(label, std::ios::binary);
            now.assign(std::istreambuf_iterator<char>(in), {});
            read = QJsonDocument::fromJson(QByteArray::fromStdString(now));
            return now != before && read.isObject();
        }, unchanged ? 3s : 60s);
        // Unchanged: the elements as they were (the save itself may stamp the file anew).
        const QJsonValue was =
            QJsonDocument::fromJson(QByteArray::fromStdString(before)).object()["elements"];
        if (unchanged && Count(program.Out(), "saved " + label + "\n") > ended &&
            (!changed || read.object()["elements"] == was)) {
            *unchanged = true;
            if (changed)
                last_ = now;
            return {};
        }
        ++saves_;
        if (!changed) {
            Find("unsaved" + std::to_string(saves_));
            ADD_FAILURE() << "save " << saves_ << " left the file as it was; elements: "
                          << Frames(read.object()["elements"].toArray())
                          << "\nprogram said: " << program.Err();
        }
        last_ = now;
        return read.object()["elements"].toArray();
    }
    // A key of the command table on the main window, then the save that shows what it did.
    // The window takes its keys in order and one command at a time, so a save that ended
    // with the file as it was means the key was lost or turned away: it is pressed again
    // (three times in all).
    QJsonArray KeyThenSave(Process& program, const std::string& key, const std::string& label) {
        for (int i = 0; i < 2; ++i) {
            bool unchanged = false;
            if (!PressOn(program, "^Daduz Dorvane$", key))
                break;
            const QJsonArray saved = Save(program, label, last_, &unchanged);
            if (!unchanged)
                return saved;
        }
        EXPECT_TRUE(PressOn(program, "^Daduz Dorvane$", key)) << key;
        return Save(program, label, last_);
    }
    // Chooses a tool by its key with the pointer at (x, y) mm and waits until the canvas
    // shows the tool's cursor there: a drag begun before the key is handled would select
    // instead of draw. Empty when it did; else what went wrong.
    std::string ChooseTool(Process& program, const std::string& key, const Paper& p, double x,
                           double y) {
        if (!Tool({"xdotool", "mousemove", "--sync", X(p, x), Y(p, y)}))
            return "the pointer did not move";
        const std::vector<uint32_t> before = PointerCursor();
        if (before.empty())
            return "no cursor to read";
        if (!PressOn(program, "^Daduz Dorvane$", key))
            return "the key " + key + " did not reach the window";
        // The canvas sets its cursor as the pointer moves over it.
        int nudge = 0;
        const bool shown = Until([&] {
            nudge = 1 - nudge;
            Tool({"xdotool", "mousemove", "--sync", X(p, x + nudge / p.PxPerMm), Y(p, y)});
            const std::vector<uint32_t> now = PointerCursor();
            return !now.empty() && now != before;
        });
        return shown ? "" : "the cursor never changed for the tool " + key;
    }
    // A photograph of the screen, kept beside the build.
    void Keep(const std::string& name) {
        std::filesystem::create_directories(DADUZ_ARTEFACTS);
        std::filesystem::copy_file(Output(name + ".png"),
                                   std::string(DADUZ_ARTEFACTS) + "/" + name + ".png",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    static size_t Count(const std::string& text, const std::string& line) {
        size_t n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    }
    static QJsonObject Last(const QJsonArray& elements) { return elements.last().toObject(); }
    // The members in which two elements differ, as "key: a | b".
    static std::string Diff(const QJsonObject& a, const QJsonObject& b) {
        std::string out;
        for (const QString& k : a.keys() + b.keys())
            if (a.value(k) != b.value(k))
                out += k.toStdString() + ": " + QJsonDocument(QJsonArray{a.value(k)}).toJson(QJsonDocument::Compact).toStdString() +
                       " | " + QJsonDocument(QJsonArray{b.value(k)}).toJson(QJsonDocument::Compact).toStdString() + "; ";
        return out;
    }
    static std::string Text(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); }
    // Kind and frame of each element: short enough to read in a failure.
    static std::string Frames(const QJsonArray& a) {
        std::string out;
        for (const QJsonValue& v : a) {
            const QJsonObject o = v.toObject();
            out += o["kind"].toString().toStdString() + " ";
            for (const char* k : {"xMM", "yMM", "widthMM", "heightMM"})
                out += QString::number(o[k].toDouble()).toStdString() + " ";
            out += "; ";
        }
        return out;
    }
    static std::string Text(const QJsonArray& a) { return QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString(); }
    std::string last_;
    int saves_ = 0;
};

TEST_F(CanvasProgramDisplayTest, TheRectangleToolDrawsAndADragMovesItInTheSavedFile) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    Process first(Program(), {}, Output("first"));
    ASSERT_TRUE(first.WaitFor("ready\n", 60s)) << first.Err();
    // The home window first: a label that came before it would leave it unshown.
    ASSERT_TRUE(WindowOf(first, "^Начало работы$")) << first.Err();
    const std::string label = temp_ + "/shapes.qx";
    std::filesystem::copy_file(DADUZ_TEST_DATA "/labels/shapes.qx", label);
    {
        Process second(Program(), {label}, Output("second"));
        ASSERT_TRUE(WindowOf(second, "^Daduz Dorvane$")) << second.Err();
        ASSERT_TRUE(first.WaitFor("open " + label, 60s)) << first.Out();
        EXPECT_EQ(EndWithKey(second, "^Daduz Dorvane$", "Escape"), 0) << second.Err();
    }
    ASSERT_TRUE(CloseByKey(first, "^Начало работы$", "alt+F4")) << first.Err();
    ASSERT_TRUE(Gone(first, "^Начало работы$")) << first.Err();
    // The paper where it settles: the window may still be placed and the zoom fitted after
    // the first frame that shows it.
    Paper paper, seen;
    const bool settled = Until([&] {
        const Paper now = Find("before");
        const bool same = now.PxPerMm > 1 && now.Left == seen.Left && now.Top == seen.Top &&
                          now.Right == seen.Right && now.Bottom == seen.Bottom;
        seen = now;
        if (same)
            paper = now;
        return same;
    });
    ASSERT_TRUE(settled) << "no steady paper on the screen; last seen " << seen.Left << ","
                         << seen.Top << " to " << seen.Right << "," << seen.Bottom << "\n"
                         << first.Err();
    std::string before;
    {
        std::ifstream in(label, std::ios::binary);
        before.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t count = QJsonDocument::fromJson(QByteArray::fromStdString(before))
                             .object()["elements"].toArray().size();

    // The rectangle tool by its key, then a box drawn from (36, 4) to (50, 14) mm, where
    // nothing is near to snap to.
    ASSERT_EQ(ChooseTool(first, "r", paper, 36, 4), "") << first.Err();
    Find("tool");
    Drag(paper, 36, 4, 14, 10);
    const QJsonArray drawn = Save(first, label, before);
    Find("drawn");
    ASSERT_EQ(size_t(drawn.size()), count + 1) << first.Err();
    const QJsonObject made = Last(drawn);
    EXPECT_EQ(made["kind"].toString(), "rectangle");
    EXPECT_DOUBLE_EQ(made["xMM"].toDouble(), 36);
    EXPECT_DOUBLE_EQ(made["yMM"].toDouble(), 4);
    EXPECT_DOUBLE_EQ(made["widthMM"].toDouble(), 14);
    EXPECT_DOUBLE_EQ(made["heightMM"].toDouble(), 10);

    // Dragged by its centre 5 mm right and 3 mm down: it lands on whole millimetres.
    Drag(paper, 43, 9, 5, 3);
    const QJsonArray moved = Save(first, label, last_);
    Find("moved");
    QJsonObject want = made;
    want["xMM"] = 41;
    want["yMM"] = 7;
    EXPECT_EQ(Diff(Last(moved), want), "");
    for (int i = 0; i < drawn.size() - 1; ++i)
        EXPECT_EQ(Text(moved[i].toObject()), Text(drawn[i].toObject())) << i;

    // The rectangle tool taken up and put down again with Escape: the pointer is the
    // arrow again, and a click where the tool would have drawn adds nothing.
    ASSERT_TRUE(Tool({"xdotool", "mousemove", "--sync", X(paper, 20), Y(paper, 36)}));
    const std::vector<uint32_t> arrow = PointerCursor();
    ASSERT_EQ(ChooseTool(first, "r", paper, 20, 36), "") << first.Err();
    ASSERT_TRUE(PressUntil(first, "^Daduz Dorvane$", "Escape", [&] {
        Tool({"xdotool", "mousemove", "--sync", X(paper, 20.3), Y(paper, 36)});
        Tool({"xdotool", "mousemove", "--sync", X(paper, 20), Y(paper, 36)});
        return PointerCursor() == arrow;
    })) << "Escape left the rectangle tool armed";
    EXPECT_TRUE(Tool({"xdotool", "click", "1"}));
    bool unchanged = false;
    Save(first, label, last_, &unchanged);
    EXPECT_TRUE(unchanged) << "a click after Escape drew: "
                           << Frames(QJsonDocument::fromJson(QByteArray::fromStdString(last_))
                                         .object()["elements"]
                                         .toArray());

    // The editing keys of the command table act on the label the canvas shows.
    const std::string title = "^Daduz Dorvane$";
    EXPECT_EQ(Frames(KeyThenSave(first, "ctrl+z", label)), Frames(drawn))
        << "Control+Z did not undo the drag";
    EXPECT_EQ(Frames(KeyThenSave(first, "ctrl+shift+z", label)), Frames(moved))
        << "Control+Shift+Z did not redo it";
    KeyThenSave(first, "ctrl+z", label);
    EXPECT_EQ(Frames(KeyThenSave(first, "ctrl+y", label)), Frames(moved))
        << "Control+Y did not redo it";

    // The moved rectangle chosen by a click, then taken away and brought back.
    EXPECT_TRUE(Tool({"xdotool", "mousemove", X(paper, 48), Y(paper, 12), "click", "1"}));
    const QJsonArray deleted = KeyThenSave(first, "Delete", label);
    QJsonArray kept = moved;
    kept.removeLast();
    EXPECT_EQ(Frames(deleted), Frames(kept)) << "Delete";
    EXPECT_EQ(Frames(KeyThenSave(first, "ctrl+z", label)), Frames(moved))
        << "Control+Z after Delete";

    // Duplicated: one more rectangle of the same size beside it.
    EXPECT_TRUE(Tool({"xdotool", "mousemove", X(paper, 48), Y(paper, 12), "click", "1"}));
    const QJsonArray doubled = KeyThenSave(first, "ctrl+d", label);
    ASSERT_EQ(doubled.size(), moved.size() + 1) << "Control+D did not duplicate";
    EXPECT_EQ(Last(doubled)["kind"].toString(), "rectangle");
    EXPECT_EQ(Last(doubled)["widthMM"], Last(moved)["widthMM"]);

    // Everything selected and deleted, then all of it back at once.
    ASSERT_TRUE(PressOn(first, title, "ctrl+a"));
    EXPECT_EQ(KeyThenSave(first, "Delete", label).size(), 0) << "Control+A then Delete";
    EXPECT_EQ(Frames(KeyThenSave(first, "ctrl+z", label)), Frames(doubled))
        << "Control+Z after deleting all";
}

}  // namespace
}  // namespace daduz::testing
