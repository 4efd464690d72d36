// Pointer gestures on the canvas of the real program, each read back from the saved file as
// JSON and photographed: Shift-click selection and a move of both, a resize by a handle, the
// rotate tool, a marquee and Delete, creation with the tool keys, a guide pulled out of the
// ruler with a move snapping to it, and a whole drag taken back by one undo step. Each case
// opens its own copy of shapes.qx; photographs stay in the case's folder and are copied
// beside the build under tests/artefacts/canvas-gestures.
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "app/display/PaperOnScreen.h"
#include "app/display/PointerCursor.h"
#include "app/display/ProgramDisplay.h"

namespace daduz::testing {
namespace {

namespace fs = std::filesystem;

const std::string kMain = "^Daduz Dorvane$";

// A photograph of the screen.
struct Shot {
    std::string Path;
    QImage Image;
};

class CanvasGesturesDisplayTest : public ProgramDisplayTest {
  protected:
    // The program ends before the bus and the display it runs on.
    void TearDown() override {
        program_.reset();
        wm_.reset();
        ProgramDisplayTest::TearDown();
    }

    // The program with a copy of shapes.qx in its main window and the paper where it settles:
    // the window may still be placed and the zoom fitted after the first frame shows it.
    void Open() {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
        wm_ = WindowManager();
        ASSERT_TRUE(wm_) << "openbox did not start";
        ASSERT_TRUE(SessionBus());
        label_ = temp_ + "/shapes.qx";
        fs::copy_file(DADUZ_TEST_DATA "/labels/shapes.qx", label_);
        original_ = Parse(Read(label_));
        // The home window first: it is what reports each ended save, and a label that came
        // before it would leave it unshown. A second copy hands the label over.
        program_ = std::make_unique<Process>(Program(), std::vector<std::string>{},
                                             Output("program"));
        ASSERT_TRUE(program_->WaitFor("ready\n", 60s)) << program_->Err();
        ASSERT_TRUE(WindowOf(*program_, "^Начало работы$")) << program_->Err();
        {
            Process second(Program(), {label_}, Output("second"));
            ASSERT_TRUE(program_->WaitFor("open " + label_, 60s)) << program_->Out() << second.Err();
            EXPECT_EQ(EndWithKey(second, kMain, "Escape"), 0) << second.Err();
        }
        // The home window gives way to the label it was handed.
        ASSERT_TRUE(Gone(*program_, "^Начало работы$")) << program_->Err();
        ASSERT_NO_FATAL_FAILURE(Settle("opened"));
    }

    // Waits until two photographs in a row show the same paper, wider than 1 px a mm and
    // accepted by `fits`, and takes it as the paper.
    void Settle(const std::string& name, const std::function<bool(const Paper&)>& fits = {}) {
        Paper seen;
        const bool settled = Until([&] {
            settled_ = Photo(name).Image;
            const Paper now = FindPaper(settled_);
            const bool same = now.PxPerMm > 1 && now == seen && (!fits || fits(now));
            seen = now;
            return same;
        });
        ASSERT_TRUE(settled) << "no steady paper on the screen; last seen " << seen.Left << ","
                             << seen.Top << " to " << seen.Right << "," << seen.Bottom
                             << "\nprogram said: " << program_->Err();
        paper_ = seen;
    }

    // The screen photographed into the case's folder, a copy kept beside the build.
    Shot Photo(const std::string& name) {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        Shot shot{Output(name + ".png"), {}};
        if (!Tool({"import", "-window", "root", shot.Path}))
            return shot;
        shot.Image = QImage(QString::fromStdString(shot.Path)).convertToFormat(QImage::Format_RGB32);
        fs::create_directories(DADUZ_ARTEFACTS);
        std::error_code ec;
        fs::copy_file(shot.Path, std::string(DADUZ_ARTEFACTS) + "/" + test + "-" + name + ".png",
                      fs::copy_options::overwrite_existing, ec);
        return shot;
    }

    // The screen once two photographs in a row agree on the canvas around the paper.
    QImage Steady(const std::string& name) {
        QImage last;
        QImage now;
        Until([&] {
            now = Canvas(Photo(name).Image);
            const bool same = !last.isNull() && Differing(now, last) == 0;
            last = now;
            return same;
        });
        return now;
    }

    // The canvas once it has changed from `before` and come to rest: the program may paint
    // what it was asked a while after the request.
    QImage After(const QImage& before, const std::string& name) {
        QImage now;
        const bool changed = Until([&] {
            now = Steady(name);
            return Differing(before, now) > 0;
        });
        EXPECT_TRUE(changed) << name << ": the canvas never changed";
        return now;
    }

    // The paper and 40 px around it: what a gesture changes, without the panels beside.
    QImage Canvas(const QImage& screen) const {
        const QRect around(paper_.Left - 40, paper_.Top - 40, paper_.Right - paper_.Left + 81,
                           paper_.Bottom - paper_.Top + 81);
        return screen.copy(around.intersected(screen.rect()));
    }

    // The share of pixels that differ between two photographs by more than antialiasing does.
    static double Differing(const QImage& a, const QImage& b) {
        if (a.size() != b.size() || a.isNull())
            return 1;
        int64_t off = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                off += std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 ||
                       std::abs(qBlue(p) - qBlue(q)) > 24;
            }
        return double(off) / double(int64_t(a.width()) * a.height());
    }

    // Screen pixels of a label point, and back.
    int Px(double mm) const { return int(std::lround(paper_.Left + mm * paper_.PxPerMm)); }
    int Py(double mm) const { return int(std::lround(paper_.Top + mm * paper_.PxPerMm)); }
    double Mx(int px) const { return (px - paper_.Left) / paper_.PxPerMm; }
    double My(int px) const { return (px - paper_.Top) / paper_.PxPerMm; }
    static std::string S(int v) { return std::to_string(v); }

    // xdotool with the arguments; a failure says which.
    void Xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        std::string line;
        for (const std::string& a : args)
            line += a + " ";
        EXPECT_TRUE(Tool(args)) << line;
    }
    void Click(double x, double y, bool shift = false) {
        if (shift)
            Xdo({"mousemove", S(Px(x)), S(Py(y)), "keydown", "shift", "click", "1", "keyup", "shift"});
        else
            Xdo({"mousemove", S(Px(x)), S(Py(y)), "click", "1"});
    }
    // A press, moves through `points` (screen pixels) and a release, as a hand drags; with
    // Shift held from before the press to after the release.
    void DragThrough(const std::vector<std::pair<int, int>>& points, bool shift = false) {
        std::vector<std::string> args{"mousemove", S(points.front().first), S(points.front().second)};
        if (shift)
            args.insert(args.end(), {"keydown", "shift"});
        args.insert(args.end(), {"mousedown", "1"});
        for (size_t i = 1; i < points.size(); ++i)
            args.insert(args.end(), {"mousemove", S(points[i].first), S(points[i].second)});
        args.insert(args.end(), {"mouseup", "1"});
        if (shift)
            args.insert(args.end(), {"keyup", "shift"});
        Xdo(args);
    }
    // A straight drag in ten steps from a label point by (dx, dy) mm.
    void Drag(double x, double y, double dx, double dy, bool shift = false) {
        std::vector<std::pair<int, int>> points;
        for (int i = 0; i <= 10; ++i)
            points.emplace_back(Px(x + dx * i / 10), Py(y + dy * i / 10));
        DragThrough(points, shift);
    }

    // Control+S, then the saved label once the program says the save has ended (the file is
    // in place a moment before the program is done with it). A save the loaded server lost
    // the key of is pressed again.
    QJsonObject Save() {
        const std::string line = "saved " + label_ + "\n";
        const size_t ended = Count(program_->Out(), line);
        const bool done = PressUntil(*program_, kMain, "ctrl+s",
                                     [&] { return Count(program_->Out(), line) > ended; }, 15s);
        EXPECT_TRUE(done) << "the save did not end; program said: " << program_->Err();
        return Parse(Read(label_));
    }

    // Chooses a tool by its key with the pointer at (x, y) mm and waits until the canvas shows
    // the tool's cursor there: a drag begun before the key is handled would not use the tool.
    // Empty when it did; else what went wrong.
    std::string ChooseTool(const std::string& key, double x, double y) {
        if (!Tool({"xdotool", "mousemove", "--sync", S(Px(x)), S(Py(y))}))
            return "the pointer did not move";
        const std::vector<uint32_t> before = PointerCursor();
        if (before.empty())
            return "no cursor to read";
        if (!PressOn(*program_, kMain, key))
            return "the key " + key + " did not reach the window";
        // The canvas sets its cursor as the pointer moves over it.
        int nudge = 0;
        const bool shown = Until([&] {
            nudge = 1 - nudge;
            Tool({"xdotool", "mousemove", "--sync", S(Px(x) + nudge), S(Py(y))});
            const std::vector<uint32_t> now = PointerCursor();
            return !now.empty() && now != before;
        });
        Tool({"xdotool", "mousemove", "--sync", S(Px(x)), S(Py(y))});
        return shown ? "" : "the cursor never changed for the tool " + key;
    }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static QJsonObject Parse(const std::string& text) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
    }
    static size_t Count(const std::string& text, const std::string& line) {
        size_t n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    }
    static std::string Json(const QJsonValue& v) {
        return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
    }
    // The element of a label with the name, or an empty object.
    static QJsonObject Named(const QJsonObject& label, const QString& name) {
        for (const QJsonValue& e : label["elements"].toArray())
            if (e.toObject()["name"].toString() == name)
                return e.toObject();
        return {};
    }
    // The elements of `after` that `before` lacks.
    static std::vector<QJsonObject> Added(const QJsonObject& before, const QJsonObject& after) {
        std::set<QString> old;
        for (const QJsonValue& e : before["elements"].toArray())
            old.insert(e.toObject()["id"].toString());
        std::vector<QJsonObject> added;
        for (const QJsonValue& e : after["elements"].toArray())
            if (!old.count(e.toObject()["id"].toString()))
                added.push_back(e.toObject());
        return added;
    }
    // How `after` differs from `before` beyond the members named for each element (by
    // name), as "name.member: before | after" lines; empty when it does not. Elements
    // gone or added count too.
    static std::string Changed(const QJsonObject& before, const QJsonObject& after,
                               const std::map<QString, std::set<QString>>& allowed) {
        std::string out;
        const QJsonArray a = before["elements"].toArray();
        for (const QJsonValue& v : a) {
            const QJsonObject was = v.toObject();
            const QString name = was["name"].toString();
            const QJsonObject now = Named(after, name);
            if (now.isEmpty()) {
                out += name.toStdString() + " is gone\n";
                continue;
            }
            const auto free = allowed.find(name);
            for (const QString& k : was.keys() + now.keys()) {
                if (free != allowed.end() && free->second.count(k))
                    continue;
                if (was.value(k) != now.value(k))
                    out += name.toStdString() + "." + k.toStdString() + ": " + Json(was.value(k)) +
                           " | " + Json(now.value(k)) + "\n";
            }
        }
        if (after["elements"].toArray().size() != a.size())
            out += "elements " + std::to_string(a.size()) + " | " +
                   std::to_string(after["elements"].toArray().size()) + "\n";
        if (before["guides"] != after["guides"])
            out += "guides: " + Json(before["guides"]) + " | " + Json(after["guides"]) + "\n";
        return out;
    }

    std::unique_ptr<Process> wm_;
    std::unique_ptr<Process> program_;
    std::string label_;
    QJsonObject original_;
    Paper paper_;
    QImage settled_;  // the screen as the paper was last found
};

// The oval clicked and the rectangle Shift-clicked: a drag of the rectangle takes both, each
// by the dragged pixels ÷ the pixels a millimetre, landing on whole millimetres (nothing to
// snap to within reach there); a Shift-click on a chosen element takes it out again.
TEST_F(CanvasGesturesDisplayTest, AShiftClickAddsAnElementAndADragMovesBoth) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Click(12, 10);
    Click(42, 29, true);
    Steady("two-chosen");
    // 3 mm right and 2 mm up, in whole pixels.
    const int dxPx = int(std::lround(3 * paper_.PxPerMm)), dyPx = int(std::lround(-2 * paper_.PxPerMm));
    std::vector<std::pair<int, int>> path;
    for (int i = 0; i <= 10; ++i)
        path.emplace_back(Px(42) + dxPx * i / 10, Py(29) + dyPx * i / 10);
    DragThrough(path);
    const QJsonObject moved = Save();
    Photo("both-moved");
    const QJsonObject oval = Named(moved, "Круг"), rect = Named(moved, "Плашка");
    EXPECT_NEAR(oval["xMM"].toDouble() - 6, dxPx / paper_.PxPerMm, 0.1);
    EXPECT_NEAR(oval["yMM"].toDouble() - 4, dyPx / paper_.PxPerMm, 0.1);
    EXPECT_EQ(oval["xMM"].toDouble(), 9);
    EXPECT_EQ(oval["yMM"].toDouble(), 2);
    EXPECT_EQ(rect["xMM"].toDouble(), 33);
    EXPECT_EQ(rect["yMM"].toDouble(), 22);
    EXPECT_EQ(Changed(original_, moved, {{"Круг", {"xMM", "yMM"}}, {"Плашка", {"xMM", "yMM"}}}), "");

    // The oval Shift-clicked again leaves the choice; the next drag moves the rectangle alone.
    Click(9 + 6, 2 + 6, true);
    Steady("one-chosen");
    Drag(33 + 12, 22 + 5, 0, 3);
    const QJsonObject alone = Save();
    Photo("one-moved");
    EXPECT_EQ(Named(alone, "Плашка")["yMM"].toDouble(), 25);
    EXPECT_EQ(Changed(moved, alone, {{"Плашка", {"yMM"}}}), "");
}

// The right-middle handle of the rectangle (30, 24, 24 × 10) dragged 6 mm left leaves it
// 18 mm wide; dragged 30 mm further, past its left edge, it stops at 1 mm wide.
TEST_F(CanvasGesturesDisplayTest, TheRightMiddleHandleResizesTheWidth) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Click(42, 29);
    Steady("chosen");
    Drag(54, 29, -6, 0);
    const QJsonObject narrower = Save();
    Photo("narrower");
    EXPECT_EQ(Named(narrower, "Плашка")["widthMM"].toDouble(), 18);
    EXPECT_EQ(Changed(original_, narrower, {{"Плашка", {"widthMM"}}}), "");

    Drag(48, 29, -30, 0);
    const QJsonObject thinnest = Save();
    Photo("thinnest");
    EXPECT_EQ(Named(thinnest, "Плашка")["widthMM"].toDouble(), 1);
    EXPECT_EQ(Changed(original_, thinnest, {{"Плашка", {"widthMM"}}}), "");
}

// The rotate tool (its key Q) turns the chosen rectangle about its centre (42, 29) by the
// angle the pointer sweeps; with Shift the rotation lands on a multiple of 15°.
TEST_F(CanvasGesturesDisplayTest, TheRotateToolTurnsTheChoiceAndShiftStepsBy15Degrees) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Click(42, 29);
    Steady("chosen");
    ASSERT_EQ(ChooseTool("q", 52, 29), "") << program_->Err();
    // An arc of radius 10 mm from 0° to `to` degrees (clockwise on the screen); the angle
    // the pointer really swept, from its whole pixels.
    const auto arc = [&](double to, bool shift) {
        std::vector<std::pair<int, int>> points;
        for (int i = 0; i <= 10; ++i) {
            const double a = to * i / 10 * std::numbers::pi / 180;
            points.emplace_back(Px(42 + 10 * std::cos(a)), Py(29 + 10 * std::sin(a)));
        }
        DragThrough(points, shift);
        const auto angle = [&](std::pair<int, int> p) {
            return std::atan2(My(p.second) - 29, Mx(p.first) - 42) * 180 / std::numbers::pi;
        };
        return angle(points.back()) - angle(points.front());
    };
    // Turned from 0° its drawn bounds are its frame, so the centre is known exactly.
    const double swept = arc(12, false);
    ASSERT_NEAR(swept, 12, 1);
    const QJsonObject turned = Save();
    Photo("turned");
    EXPECT_NEAR(Named(turned, "Плашка")["rotation"].toDouble(), swept, 1);
    EXPECT_EQ(Changed(original_, turned, {{"Плашка", {"rotation"}}}), "");

    // About 32° with Shift: 30°.
    arc(20, true);
    const QJsonObject stepped = Save();
    Photo("shift-turned");
    EXPECT_EQ(Named(stepped, "Плашка")["rotation"].toDouble(), 30);
    EXPECT_EQ(Changed(original_, stepped, {{"Плашка", {"rotation"}}}), "");
}

// A marquee from below the paper to (40, 26) meets the frames of the border, the red
// rectangle and the label's background; Delete takes those three and leaves the rest as
// it was.
TEST_F(CanvasGesturesDisplayTest, AMarqueeChoosesWhatItMeetsAndDeleteTakesThat) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Drag(45, 44, -5, -18);
    Steady("marquee");
    ASSERT_TRUE(PressOn(*program_, kMain, "Delete"));
    const QJsonObject left = Save();
    Photo("deleted");
    std::vector<std::string> names;
    for (const QJsonValue& e : left["elements"].toArray())
        names.push_back(e.toObject()["name"].toString().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"Линия", "Круг", "Вертикаль"}));
    for (const char* name : {"Линия", "Круг", "Вертикаль"})
        EXPECT_EQ(Named(left, name), Named(original_, name)) << name;
}

// The rectangle tool's key R and a click at (12.4, 7.6) mm make a 20 × 20 mm rectangle at
// (12, 8); the line tool's key W and a level drag make a line 30 mm long and 0 high; the
// text tool's key T, a drag and typing make a text committed with Control+Return.
TEST_F(CanvasGesturesDisplayTest, ToolKeysCreateWithAClickADragAndTyping) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(ChooseTool("r", 12.4, 7.6), "") << program_->Err();
    Xdo({"click", "1"});
    const QJsonObject clicked = Save();
    Photo("rectangle");
    const std::vector<QJsonObject> rectangle = Added(original_, clicked);
    ASSERT_EQ(rectangle.size(), 1u) << Json(clicked["elements"]);
    EXPECT_EQ(rectangle[0]["kind"].toString(), "rectangle");
    EXPECT_EQ(rectangle[0]["xMM"].toDouble(), 12);
    EXPECT_EQ(rectangle[0]["yMM"].toDouble(), 8);
    EXPECT_EQ(rectangle[0]["widthMM"].toDouble(), 20);
    EXPECT_EQ(rectangle[0]["heightMM"].toDouble(), 20);

    ASSERT_EQ(ChooseTool("w", 10, 33), "") << program_->Err();
    Drag(10, 33, 30, 0);
    const QJsonObject drawn = Save();
    Photo("line");
    const std::vector<QJsonObject> line = Added(clicked, drawn);
    ASSERT_EQ(line.size(), 1u) << Json(drawn["elements"]);
    EXPECT_EQ(line[0]["kind"].toString(), "line");
    EXPECT_EQ(line[0]["xMM"].toDouble(), 10);
    EXPECT_EQ(line[0]["yMM"].toDouble(), 33);
    EXPECT_EQ(line[0]["widthMM"].toDouble(), 30);
    EXPECT_EQ(line[0]["heightMM"].toDouble(), 0);

    ASSERT_EQ(ChooseTool("t", 36, 3), "") << program_->Err();
    const QImage untyped = Canvas(Photo("text-tool").Image);
    Drag(36, 3, 20, 6);
    // The editor is over the canvas before anything is typed into it.
    After(untyped, "text-frame");
    Xdo({"type", "--delay", "40", "Hello 42"});
    ASSERT_TRUE(PressOn(*program_, kMain, "ctrl+Return"));
    const QJsonObject typed = Save();
    Photo("text");
    const std::vector<QJsonObject> text = Added(drawn, typed);
    ASSERT_EQ(text.size(), 1u) << Json(typed["elements"]);
    EXPECT_EQ(text[0]["kind"].toString(), "text");
    EXPECT_EQ(text[0]["text"].toString(), "Hello 42");
    EXPECT_EQ(Changed(original_, typed, {}), "elements 6 | 9\n");
}

// At a zoom where 0.5 mm is under the 6 px snap reach: a vertical guide pulled out of the
// left ruler with Shift lands on a whole 45 mm and, moved 3 px without Shift, off whole
// millimetres; the rectangle dragged so its right edge ends 0.5 mm short of it sits on the
// guide's exact position; the guide dragged back onto the ruler is gone.
TEST_F(CanvasGesturesDisplayTest, AGuideFromTheRulerCatchesADragEndingHalfAMillimetreAway) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const double fitted = paper_.PxPerMm;
    const std::string cx = S((paper_.Left + paper_.Right) / 2), cy = S((paper_.Top + paper_.Bottom) / 2);
    Xdo({"mousemove", cx, cy, "keydown", "ctrl", "click", "5", "click", "5", "click", "5",
         "click", "5", "keyup", "ctrl"});
    ASSERT_NO_FATAL_FAILURE(Settle("zoomed-out", [&](const Paper& p) { return p.PxPerMm < fitted * 0.8; }));
    const double reach = 6 / paper_.PxPerMm;
    ASSERT_GT(reach, 0.5 + 1 / paper_.PxPerMm) << paper_.PxPerMm << " px a mm";

    // The left ruler: the first column left of the paper, along a row off the guide at 20 mm,
    // that is not the canvas's backing.
    const QImage screen = Photo("ruler").Image;
    const int row = Py(30);
    const QRgb backing = screen.pixel(paper_.Left - 3, row);
    int edge = paper_.Left - 3;
    const auto same = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
               std::abs(qBlue(a) - qBlue(b)) <= 2;
    };
    while (edge > 0 && same(screen.pixel(edge, row), backing))
        --edge;
    ASSERT_GT(edge, 30) << "no ruler left of the paper";
    const int ruler = edge - 14;

    std::vector<std::pair<int, int>> pull;
    for (int i = 0; i <= 10; ++i)
        pull.emplace_back(i < 2 ? ruler : ruler + (Px(45.3) - ruler) * i / 10, row);
    DragThrough(pull, true);
    const QJsonObject guided = Save();
    Photo("guide");
    const QJsonArray guides = guided["guides"].toArray();
    ASSERT_EQ(guides.size(), original_["guides"].toArray().size() + 1) << Json(guides);
    const QJsonObject guide = guides.last().toObject();
    EXPECT_EQ(guide["orientation"].toString(), "vertical");
    EXPECT_EQ(guide["positionMM"].toDouble(), 45);
    EXPECT_EQ(guide["id"].toString().size(), 36);

    // The guide taken at 10 mm down and moved 3 px right without Shift: off whole
    // millimetres, where only a snap can put an edge.
    DragThrough({{Px(45), Py(10)}, {Px(45) + 1, Py(10)}, {Px(45) + 2, Py(10)}, {Px(45) + 3, Py(10)}});
    const QJsonObject shifted = Save();
    Photo("guide-moved");
    const double at = shifted["guides"].toArray().last().toObject()["positionMM"].toDouble();
    EXPECT_NEAR(at, 45 + 3 / paper_.PxPerMm, 0.02);
    ASSERT_GT(std::abs(at - std::round(at)), 0.1) << at;
    EXPECT_EQ(Changed(guided, shifted, {}), "guides: " + Json(guided["guides"]) + " | " +
                                                Json(shifted["guides"]) + "\n");

    // The rectangle dragged so its right edge (54 mm) ends 0.5 mm short of the guide: it
    // sits on the guide's position, to the hundredth of a millimetre a move keeps.
    const int from = Px(42), to = Px(42 + at - 0.5 - 54);
    ASSERT_LT(std::abs(at - (54 + Mx(to) - Mx(from))), reach);
    std::vector<std::pair<int, int>> move;
    for (int i = 0; i <= 10; ++i)
        move.emplace_back(from + (to - from) * i / 10, Py(29));
    DragThrough(move);
    const QJsonObject snapped = Save();
    Photo("snapped");
    const QJsonObject rect = Named(snapped, "Плашка");
    EXPECT_NEAR(rect["xMM"].toDouble(), std::round((at - 24) * 100) / 100, 1e-9) << "guide at " << at;
    EXPECT_EQ(Changed(shifted, snapped, {{"Плашка", {"xMM"}}}), "");

    // Dropped on its ruler, the guide is gone.
    std::vector<std::pair<int, int>> drop;
    for (int i = 0; i <= 10; ++i)
        drop.emplace_back(Px(at) + (ruler - Px(at)) * i / 10, Py(10));
    DragThrough(drop);
    const QJsonObject dropped = Save();
    Photo("guide-dropped");
    EXPECT_EQ(dropped["guides"], original_["guides"]);
    EXPECT_EQ(Changed(snapped, dropped, {}), "guides: " + Json(snapped["guides"]) + " | " +
                                                 Json(original_["guides"]) + "\n");
}

// As a user checks it by hand: the rectangle chosen (photograph a), dragged by a press and
// three moves (b), then Control+Z (c): b differs from a, c shows a again, and the saved
// label is the one opened.
TEST_F(CanvasGesturesDisplayTest, OneUndoStepTakesAWholeDragBack) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Click(42, 29);
    // Chosen: its frame and handles are drawn.
    const QImage a = After(Canvas(settled_), "a");
    const int x = Px(42), y = Py(29);
    Xdo({"mousemove", S(x), S(y), "mousedown", "1", "mousemove", S(x + 30), S(y), "mousemove",
         S(x + 60), S(y + 20), "mouseup", "1"});
    QImage b;
    const bool moved = Until([&] {
        b = Steady("b");
        return Differing(a, b) > 0.005;
    });
    EXPECT_TRUE(moved) << "the drag changed " << Differing(a, b) << " of the canvas";
    ASSERT_TRUE(PressOn(*program_, kMain, "ctrl+z"));
    QImage c;
    const bool back = Until([&] {
        c = Steady("c");
        return Differing(a, c) < 0.001;
    });
    EXPECT_TRUE(back) << "after one undo " << Differing(a, c) << " of the canvas differs from before the drag";
    EXPECT_EQ(Changed(original_, Save(), {}), "");
}

}  // namespace
}  // namespace daduz::testing
