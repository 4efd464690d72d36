// The paper canvas on an X server of the test's own with openbox: the label photographed on
// screen equals the print drawing of the same view, Control with the wheel zooms by 8 % a
// notch about the viewport's centre, and the plain wheel scrolls. Photographs are kept under
// tests/artefacts/canvas.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ui/gallery/DisplaySession.h"

namespace daduz {
namespace {

using namespace testing_display;

struct Frame {
    int Number = 0;
    std::string Reference;
    double Zoom = 0;
    double X = 0, Y = 0, Width = 0, Height = 0;  // the paper in the viewport
    int ScreenX = 0, ScreenY = 0;                 // the viewport on the screen
};

// The rest of each line of the harness's output that begins with `word`.
std::vector<std::string> Lines(const std::string& out, const std::string& word) {
    std::vector<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(word + " ", 0) == 0) {
            found.push_back(line.substr(word.size() + 1));
        }
    }
    return found;
}

std::vector<Frame> Frames(const std::string& out) {
    std::vector<Frame> frames;
    for (const std::string& line : Lines(out, "frame")) {
        std::istringstream in(line);
        Frame f;
        if (in >> f.Number >> f.Reference >> f.Zoom >> f.X >> f.Y >> f.Width >> f.Height >>
            f.ScreenX >> f.ScreenY) {
            frames.push_back(f);
        }
    }
    return frames;
}

// The rows of the horizontal guides drawn.
std::vector<int> Guides(const std::string& out) {
    std::vector<int> rows;
    for (const std::string& line : Lines(out, "guide")) {
        std::istringstream in(line);
        int vertical = 0;
        double at = 0;
        if (in >> vertical >> at && !vertical) {
            rows.push_back(int(std::floor(at)));
        }
    }
    return rows;
}

bool Bright(QRgb c) {
    return qGray(c) > 200;
}

class CanvasOnDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        session_ = std::make_unique<DisplaySession>(folder_.path().toStdString());
        ASSERT_TRUE(session_->Ready()) << "Xvfb and openbox did not start: " << session_->Failures();
        std::vector<std::string> env = session_->Env();
        const std::string home = folder_.path().toStdString();
        env.push_back("HOME=" + home);
        env.push_back("XDG_DATA_HOME=" + home + "/data");
        env.push_back("XDG_RUNTIME_DIR=" + home);
        env.push_back("FONTCONFIG_FILE=" DADUZ_TEST_FONTS_CONF);
        QDir().mkpath(QString::fromStdString(home + "/frames"));
        harness_ = std::make_unique<Child>(
            DADUZ_CANVAS_HARNESS,
            std::vector<std::string>{DADUZ_TEST_DATA "/labels/shapes.qx", home + "/frames"},
            home + "/harness", env);
        ASSERT_TRUE(harness_->Started());
        ASSERT_TRUE(harness_->WaitFor("ready ", std::chrono::seconds(60))) << harness_->Err();
        std::istringstream in(harness_->Out().substr(harness_->Out().find("ready ")));
        std::string word;
        int x = 0, y = 0;
        in >> word >> x >> y >> vw_ >> vh_;
    }

    // The last frame once it holds what the check waits for and is painted.
    Frame Until(const std::function<bool(const Frame&)>& want) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < until) {
            const std::string out = harness_->Out();
            const std::vector<Frame> frames = Frames(out);
            // Placed by the window manager (below its title bar) and painted.
            if (!frames.empty() && frames.back().ScreenY > 0 && want(frames.back()) &&
                out.find("painted " + std::to_string(frames.back().Number) + "\n") != std::string::npos) {
                vx_ = frames.back().ScreenX;
                vy_ = frames.back().ScreenY;
                return frames.back();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "no such painted frame:\n" << harness_->Out() << harness_->Err();
        return {};
    }

    // The viewport as photographed, kept beside the build.
    QImage Photo(const std::string& name) {
        const std::string path = folder_.path().toStdString() + "/" + name + ".png";
        EXPECT_TRUE(session_->Tool({"import", "-window", "root", path}));
        QDir().mkpath(DADUZ_ARTEFACTS);
        const QString kept = QString(DADUZ_ARTEFACTS) + "/" + QString::fromStdString(name) + ".png";
        QFile::remove(kept);
        QFile::copy(QString::fromStdString(path), kept);
        return QImage(QString::fromStdString(path)).copy(vx_, vy_, vw_, vh_).convertToFormat(QImage::Format_RGB32);
    }

    // Pixels over the paper (beside the rulers, off the guide lines) that differ from the
    // reference by more than antialiasing does, as a share of them.
    double Differing(const QImage& shot, const Frame& f) {
        const QImage reference = QImage(QString::fromStdString(f.Reference)).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(reference.size(), shot.size());
        const std::vector<int> guides = Guides(harness_->Out());
        int64_t total = 0, off = 0;
        const int x0 = std::max(31, int(std::ceil(f.X))), x1 = std::min(vw_, int(f.X + f.Width));
        const int y0 = std::max(31, int(std::ceil(f.Y))), y1 = std::min(vh_, int(f.Y + f.Height));
        for (int y = y0; y < y1; ++y) {
            bool onGuide = false;
            for (int g : guides) {
                onGuide |= std::abs(y - g) <= 1;
            }
            if (onGuide) {
                continue;
            }
            for (int x = x0; x < x1; ++x) {
                const QRgb a = shot.pixel(x, y), b = reference.pixel(x, y);
                ++total;
                off += std::abs(qRed(a) - qRed(b)) > 24 || std::abs(qGreen(a) - qGreen(b)) > 24 ||
                       std::abs(qBlue(a) - qBlue(b)) > 24;
            }
        }
        EXPECT_GT(total, 10000);
        return total ? double(off) / double(total) : 1;
    }

    // The viewport photographed until it shows the frame (a loaded machine may put the
    // painted frame on the screen late), within a generous limit.
    QImage Matching(const std::string& name, const Frame& f) {
        QImage shot;
        double off = 1;
        for (int i = 0; i < 60 && off >= 0.005; ++i) {
            if (i > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            shot = Photo(name);
            off = Differing(shot, f);
        }
        EXPECT_LT(off, 0.005) << name;
        return shot;
    }

    // The first and last bright pixels along a row or a column through the paper.
    static std::pair<int, int> Extent(const QImage& shot, bool row, int at) {
        int first = -1, last = -1;
        const int n = row ? shot.width() : shot.height();
        for (int i = 31; i < n; ++i) {
            if (Bright(row ? shot.pixel(i, at) : shot.pixel(at, i))) {
                first = first < 0 ? i : first;
                last = i;
            }
        }
        return {first, last};
    }

    void Xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        EXPECT_TRUE(session_->Tool(args));
    }

    QTemporaryDir folder_;
    std::unique_ptr<DisplaySession> session_;
    std::unique_ptr<Child> harness_;
    int vx_ = 0, vy_ = 0, vw_ = 0, vh_ = 0;
};

TEST_F(CanvasOnDisplay, ShowsThePrintDrawingZoomsWithControlWheelAndScrolls) {
    const Frame fit = Until([](const Frame& f) { return f.Zoom > 1.5; });
    // Fit centres the label beside the rulers.
    EXPECT_NEAR(fit.X + fit.Width / 2, (vw_ + 30) / 2.0, 1.5);
    EXPECT_NEAR(fit.Y + fit.Height / 2, (vh_ + 30) / 2.0, 1.5);
    const QImage a = Matching("canvas-fit", fit);
    EXPECT_NE(harness_->Out().find("status 60 × 40 мм · "), std::string::npos);

    // The paper's extent on a row through it (off the guide along its middle) scales with
    // the zoom, about the viewport's centre.
    const int row = int(fit.Y + fit.Height * 0.3 + 0.5);
    const auto before = Extent(a, true, row);
    const std::string cx = std::to_string(vx_ + vw_ / 2), cy = std::to_string(vy_ + vh_ / 2);
    const double down = std::pow(0.92, 3), up = std::pow(1.08, 3);
    // Three notches of the wheel (button 4 up, 5 down) with Control held, photographed once
    // the zoom is `factor` times `from`'s and painted.
    const auto zoom = [&](const char* button, const Frame& from, double factor, const std::string& name,
                          QImage& photo) {
        Xdotool({"mousemove", cx, cy, "keydown", "ctrl", "click", button, "click", button, "click",
                 button, "keyup", "ctrl"});
        const Frame now = Until([&](const Frame& f) { return std::abs(f.Zoom / from.Zoom - factor) < 1e-6; });
        photo = Matching(name, now);
        return now;
    };
    QImage b, c;
    const Frame out = zoom("5", fit, down, "canvas-zoomed-out", b);
    const auto smaller = Extent(b, true, row);
    const auto centre = [](std::pair<int, int> e) { return (e.first + e.second) / 2.0; };
    EXPECT_NEAR(smaller.second - smaller.first, (before.second - before.first) * down, 2.5);
    EXPECT_NEAR(centre(smaller), vw_ / 2.0 + (centre(before) - vw_ / 2.0) * down, 2.5);

    // The wheel without Control scrolls: the paper moves up and keeps its height.
    const int column = int(out.X + out.Width * 0.75);
    const auto top = Extent(b, false, column);
    Xdotool({"mousemove", cx, cy, "click", "5"});
    const Frame scrolled = Until([&](const Frame& f) { return f.Y < out.Y - 1; });
    EXPECT_EQ(scrolled.Zoom, out.Zoom);
    const QImage d = Matching("canvas-scrolled", scrolled);
    const auto moved = Extent(d, false, column);
    EXPECT_NEAR(moved.first - top.first, scrolled.Y - out.Y, 1.5);
    EXPECT_NEAR(moved.second - moved.first, top.second - top.first, 1.5);

    zoom("4", scrolled, up, "canvas-zoomed-in", c);
    const auto larger = Extent(c, true, row);
    EXPECT_NEAR(larger.second - larger.first, (smaller.second - smaller.first) * up, 2.5);
    EXPECT_EQ(harness_->Out().find("error "), std::string::npos) << harness_->Out();
}

}  // namespace
}  // namespace daduz

namespace daduz {
namespace {

// The label as saved by the harness, its elements by id.
struct Saved {
    QJsonObject Root;
    std::map<QString, QJsonObject> ById;
};

Saved Read(const std::string& path) {
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    Saved s;
    s.Root = QJsonDocument::fromJson(f.readAll()).object();
    for (const QJsonValue& e : s.Root["elements"].toArray()) {
        s.ById[e.toObject()["id"].toString()] = e.toObject();
    }
    return s;
}

class CanvasEditingOnDisplay : public CanvasOnDisplay {
  protected:
    // The screen point of a label millimetre point in the frame.
    std::pair<std::string, std::string> At(const Frame& f, double xMM, double yMM) const {
        const double k = 3.7795275590551185 * f.Zoom;
        return {std::to_string(int(std::lround(vx_ + f.X + xMM * k))),
                std::to_string(int(std::lround(vy_ + f.Y + yMM * k)))};
    }
    // A press, ten moves and a release, as a hand drags.
    void Drag(const Frame& f, double x, double y, double dxMM, double dyMM) {
        const auto from = At(f, x, y);
        std::vector<std::string> args{"mousemove", from.first, from.second, "mousedown", "1"};
        for (int i = 1; i <= 10; ++i) {
            const auto p = At(f, x + dxMM * i / 10, y + dyMM * i / 10);
            args.insert(args.end(), {"mousemove", p.first, p.second});
        }
        args.insert(args.end(), {"mouseup", "1"});
        Xdotool(args);
    }
    // Control+S, and the file it wrote.
    Saved Save(int n) {
        Xdotool({"key", "ctrl+s"});
        EXPECT_TRUE(harness_->WaitFor("saved " + std::to_string(n) + " ", std::chrono::seconds(60)))
            << harness_->Out();
        const std::string out = harness_->Out();
        const size_t at = out.find("saved " + std::to_string(n) + " ");
        std::istringstream in(out.substr(at));
        std::string word, path;
        int number = 0;
        in >> word >> number >> path;
        return Read(path);
    }
    // Everything but the members named is as in `before`.
    static void SameBut(const Saved& before, const Saved& after, const QString& id,
                        const std::set<QString>& members) {
        for (const auto& [key, element] : before.ById) {
            ASSERT_TRUE(after.ById.count(key)) << key.toStdString();
            QJsonObject a = element, b = after.ById.at(key);
            if (key == id) {
                for (const QString& m : members) {
                    a.remove(m);
                    b.remove(m);
                }
            }
            EXPECT_EQ(a, b) << key.toStdString();
        }
    }
};

const QString kRectangle = "304bb867";

QString Full(const Saved& s, const QString& prefix) {
    for (const auto& [id, e] : s.ById) {
        if (id.startsWith(prefix)) {
            return id;
        }
    }
    return {};
}

TEST_F(CanvasEditingOnDisplay, DragsSnapToGuidesUndoInOneStepAndTheTextToolTypes) {
    const Frame fit = Until([](const Frame& f) { return f.Zoom > 1.5; });
    const Saved original = Read(DADUZ_TEST_DATA "/labels/shapes.qx");
    const QString rect = Full(original, kRectangle);
    ASSERT_FALSE(rect.isEmpty());
    Photo("edit-before");

    // The rectangle (30, 24, 24 × 10) dragged by 7 × 3 mm: its frame lands on whole mm.
    Drag(fit, 42, 29, 7, 3);
    const Saved moved = Save(1);
    Photo("edit-moved");
    EXPECT_DOUBLE_EQ(moved.ById.at(rect)["xMM"].toDouble(), 37);
    EXPECT_DOUBLE_EQ(moved.ById.at(rect)["yMM"].toDouble(), 27);
    SameBut(original, moved, rect, {"xMM", "yMM"});

    // One undo step takes the whole drag back.
    Xdotool({"key", "ctrl+z"});
    const Saved undone = Save(2);
    Photo("edit-undone");
    SameBut(original, undone, rect, {});

    // A vertical guide pulled out of the left ruler with Shift lands on a whole 15 mm.
    const auto ruler = At(fit, 0, 30);
    const std::string left = std::to_string(vx_ + 15);
    std::vector<std::string> pull{"mousemove", left, ruler.second, "keydown", "shift", "mousedown", "1"};
    for (int i = 1; i <= 10; ++i) {
        const auto p = At(fit, 15.0 * i / 10, 30);
        pull.insert(pull.end(), {"mousemove", i < 3 ? left : p.first, p.second});
    }
    pull.insert(pull.end(), {"mouseup", "1", "keyup", "shift"});
    Xdotool(pull);
    const Saved guided = Save(3);
    Photo("edit-guide");
    const QJsonArray guides = guided.Root["guides"].toArray();
    ASSERT_EQ(guides.size(), original.Root["guides"].toArray().size() + 1);
    EXPECT_EQ(guides.last().toObject()["orientation"].toString(), "vertical");
    EXPECT_DOUBLE_EQ(guides.last().toObject()["positionMM"].toDouble(), 15);

    // The rectangle dropped with its left edge 0.2 mm past the guide sits on it exactly.
    Drag(fit, 42, 29, -14.8, 0);
    const Saved snapped = Save(4);
    Photo("edit-snapped");
    EXPECT_DOUBLE_EQ(snapped.ById.at(rect)["xMM"].toDouble(), 15);
    SameBut(original, snapped, rect, {"xMM"});

    // The text tool: a box drawn, typed into, committed with Control+Return.
    Xdotool({"key", "t"});
    Drag(fit, 6, 30, 20, 6);
    Xdotool({"type", "--delay", "40", "Hello 42"});
    Xdotool({"key", "ctrl+Return"});
    const Saved typed = Save(5);
    Photo("edit-typed");
    ASSERT_EQ(typed.ById.size(), original.ById.size() + 1);
    QString text;
    for (const auto& [id, e] : typed.ById) {
        if (!original.ById.count(id)) {
            text = e["text"].toString();
            EXPECT_EQ(e["kind"].toString(), "text");
        }
    }
    EXPECT_EQ(text, "Hello 42");
    EXPECT_EQ(harness_->Out().find("error "), std::string::npos) << harness_->Out();
}

}  // namespace
}  // namespace daduz
