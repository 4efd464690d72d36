#include "app/canvas/PaperCanvas.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cmath>
#include <optional>
#include <vector>

#include "app/canvas/CanvasFixture.h"
#include "authoring/CanvasTextProblems.h"
#include "canvas/DataBadges.h"
#include "canvas/SelectionMarks.h"
#include "core/document/AuthoringValues.h"
#include "core/document/EditorGeometry.h"
#include "core/json/ValueRules.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/qt/QtTestSupport.h"
#include "ui/qt/controls/ControlsFixture.h"

namespace daduz {
namespace {

using testing_canvas::Box;
using testing_canvas::Colour;
using testing_canvas::Element;
using testing_canvas::ReadLabel;
using testing_canvas::Stage;
using testing_canvas::WithElements;
using testing_qt::Pump;

const std::string kBox = "0c1a0000-0000-4000-8000-0000000000e1";
const std::string kText = "0c1a0000-0000-4000-8000-0000000000e2";

// shapes.qx holding only `elements`, without guides: white paper wherever they are not.
JsonValue Label(std::vector<JsonValue> elements = {}) {
    JsonValue doc = ReadLabel(DADUZ_TEST_DATA "/labels/shapes.qx");
    doc.Set("guides", JsonValue::MakeArray({}));
    return WithElements(std::move(doc), std::move(elements));
}

JsonValue Text(const std::string& text, double x, double y, double w, double h) {
    testing_canvas::Shaper();  // the document policy the element is made from
    JsonValue e = Element(kText, "text", x, y, w, h);
    e.Set("text", JsonValue::String(text));
    e.Set("fontSizePt", JsonValue::Number(10));
    e.Set("wraps", JsonValue::Bool(false));
    return e;
}

// The canvas point of a label millimetre point.
QPoint P(Stage& s, double xMM, double yMM) {
    const CanvasView::Point p = s.View().ToScreen(xMM, yMM);
    return {int(std::lround(p.X)), int(std::lround(p.Y))};
}

// The pixel of a canvas point in what the viewport shows.
QColor At(Stage& s, const QImage& shown, double x, double y) {
    return QColor::fromRgba(qUnpremultiply(shown.pixel(int(std::floor(x - s.View().Offset().X)),
                                                       int(std::floor(y - s.View().Offset().Y)))));
}

// How much of a colour over white paper a pixel holds (0 paper, 1 the colour), by red.
double Ink(const QColor& pixel, const QColor& ink) {
    return (255.0 - pixel.red()) / (255.0 - ink.red());
}

// Along a horizontal edge drawn over white paper: the pen's width (its ink summed across
// the rows at each column, the median) and the x of each dash's start, canvas pixels.
struct Edge {
    double Width = 0;
    std::vector<int> Starts;
};
Edge Dashes(Stage& s, const QImage& shown, double y, double fromX, double toX, const QColor& ink) {
    Edge edge;
    std::vector<double> widths;
    bool on = true;  // a dash cut by the start of the scan is not counted
    for (int x = int(std::ceil(fromX)); x < int(toX); ++x) {
        double sum = 0;
        for (int dy = -3; dy <= 3; ++dy) {
            sum += std::max(0.0, Ink(At(s, shown, x, y + dy), ink));
        }
        const bool now = sum > 0.5;
        if (now && !on) {
            edge.Starts.push_back(x);
        }
        if (now) {
            widths.push_back(sum);
        }
        on = now;
    }
    if (!widths.empty()) {
        std::nth_element(widths.begin(), widths.begin() + long(widths.size() / 2), widths.end());
        edge.Width = widths[widths.size() / 2];
    }
    return edge;
}

void ExpectDashes(const Edge& edge, double width, int period, const char* what) {
    EXPECT_NEAR(edge.Width, width, 0.25) << what;
    ASSERT_GE(edge.Starts.size(), 4u) << what;
    for (size_t i = 1; i < edge.Starts.size(); ++i) {
        EXPECT_NEAR(edge.Starts[i] - edge.Starts[i - 1], period, 1) << what << " dash " << i;
    }
}

TEST(EditingMarks, TheBoxBeingDrawnIsOutlinedOneAndAHalfPixelsDashedFiveOnThreeOff) {
    Stage s(Label(), 900, 700);
    s.canvas->Gesture().ChooseCreation(std::string("rectangle"));
    QTest::mousePress(s.canvas, Qt::LeftButton, {}, P(s, 5, 5));
    QTest::mouseMove(s.canvas, P(s, 50, 35));
    Pump();
    const std::optional<MmRect> box = s.canvas->Gesture().CreationFrame();
    ASSERT_TRUE(box);
    const QImage shown = s.Shown();
    const Edge top = Dashes(s, shown, box->Y, box->X + 3, box->X + box->Width - 3,
                            QColor::fromRgba(ServiceParts::kMarkColor));
    ExpectDashes(top, 1.5, 8, "creation outline");
    QTest::mouseRelease(s.canvas, Qt::LeftButton, {}, P(s, 50, 35));
}

TEST(EditingMarks, TheMarqueeIsFilledAndStrokedWithItsOwnParts) {
    testing_controls::Controls controls("editor");
    controls.window.resize(920, 720);
    controls.ShowActive();
    Stage s(Label(), 900, 700, &controls.builder, &controls.window);
    Pump();
    const QColor stroke(0, 128, 0);
    const std::string part = controls.styles.Theme() + "|editor.canvas.selection|";
    auto& values = controls.styles.EditDraft().Values();
    values.Set(part + "marquee.fill|normal|color", PaintValue::Color(1, 0, 0, 0.5));
    values.Set(part + "marquee.fill|normal|visible", PaintValue::Bool(true));
    values.Set(part + "marquee.stroke|normal|color", PaintValue::Color(0, 128 / 255.0, 0, 1));
    values.Set(part + "outline|normal|color", PaintValue::Color(0, 0, 1, 1));
    controls.styles.SetDraftPreview(true);

    QTest::mousePress(s.canvas, Qt::LeftButton, {}, P(s, 5, 5));
    QTest::mouseMove(s.canvas, P(s, 50, 35));
    Pump();
    const std::optional<MmRect> m = s.canvas->Gesture().MarqueeFrame();
    ASSERT_TRUE(m);
    QImage shown = s.Shown();
    // Inside: half of the fill over the paper.
    const QColor inside = At(s, shown, m->X + m->Width / 2, m->Y + m->Height / 2);
    EXPECT_NEAR(inside.red(), 255, 3);
    EXPECT_NEAR(inside.green(), 128, 3);
    EXPECT_NEAR(inside.blue(), 128, 3);
    // Its edge in the stroke's colour (not the outline's), dashed as the box of a new element.
    bool green = false, blue = false;
    for (int dy = -1; dy <= 1; ++dy) {
        const QColor c = At(s, shown, m->X + 2, m->Y + dy);
        green = green || (c.green() > c.red() + 40 && c.green() > c.blue() + 40);
        blue = blue || (c.blue() > c.red() + 60 && c.blue() > c.green() + 60);
    }
    EXPECT_TRUE(green);
    EXPECT_FALSE(blue);
    // Read by red: the paper and the red fill hold all of it, the green stroke none.
    ExpectDashes(Dashes(s, shown, m->Y, m->X + 3, m->X + m->Width - 3, stroke), 1.5, 8,
                 "marquee stroke");

    // A fill the profile hides leaves the paper white inside.
    values.Set(part + "marquee.fill|normal|visible", PaintValue::Bool(false));
    shown = s.Shown();
    EXPECT_EQ(At(s, shown, m->X + m->Width / 2, m->Y + m->Height / 2), QColor(Qt::white));
    QTest::mouseRelease(s.canvas, Qt::LeftButton, {}, P(s, 50, 35));
}

TEST(EditingMarks, TurningTheSelectionDrawsTheGuideFromItsCentreToThePointer) {
    Stage s(Label({Box(kBox, 20, 5, 10, 10, Colour(0, 0, 0))}), 900, 700);
    s.editor.Select(kBox);
    s.editor.RotateMode = true;
    const QPoint from = P(s, 45, 30), to = P(s, 52, 36);
    QTest::mousePress(s.canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(s.canvas, to);
    Pump();
    const auto guide = s.canvas->Gesture().RotationGuide();
    ASSERT_TRUE(guide);
    const CanvasView::Point centre = s.View().ToScreen(25, 10);
    EXPECT_NEAR(guide->first.X, centre.X, 1e-6);
    EXPECT_NEAR(guide->first.Y, centre.Y, 1e-6);
    const QImage shown = s.Shown();
    // Three quarters of the way to the pointer, well off the turned box.
    const double x = centre.X + (to.x() - centre.X) * 0.75,
                 y = centre.Y + (to.y() - centre.Y) * 0.75;
    double ink = 0;
    for (int dy = -2; dy <= 2; ++dy) {
        ink +=
            std::max(0.0, Ink(At(s, shown, x, y + dy), QColor::fromRgba(ServiceParts::kMarkColor)));
    }
    EXPECT_GT(ink, 1.0);  // a solid line of 1.5 px
    QTest::mouseRelease(s.canvas, Qt::LeftButton, {}, to);
    EXPECT_FALSE(s.canvas->Gesture().RotationGuide());
    const QImage after = s.Shown();
    EXPECT_EQ(At(s, after, x, y), QColor(Qt::white));
}

// The frame chip of a selected text and the overflow marker of a text that does not fit.
struct TextStage : Stage {
    explicit TextStage(const JsonValue& text) : Stage(Label({text}), 900, 700) {
        canvas->FrameMode = [](const JsonValue& e) -> std::optional<bool> {
            if (ValueRules::S(e, "kind") != "text") {
                return std::nullopt;
            }
            return AuthoringValues::Flag(e, "frameAuto", false);
        };
        Pump();
    }
    // The text's selection frame on the canvas, and its frame itself.
    MmRect Frame() {
        const std::vector<JsonValue> shown = editor.VisibleElements();
        return SelectionMarks::SelectionFrame(View(), shown.front());
    }
    MmRect OnScreen() {
        const MmRect f = EditorGeometry::Frame(editor.VisibleElements().front());
        return View().ScreenFrame(f.X, f.Y, f.Width, f.Height);
    }
    QColor Colour(DataBadges::Role role) {
        return QColor::fromRgba(DataBadges::Color(role, false));
    }
};

TEST(EditingMarks, ASelectedTextShowsWhetherItsFrameIsFixedOrFollowsTheText) {
    for (const bool automatic : {false, true}) {
        JsonValue text = Text("Цена", 10, 20, 30, 8);
        if (automatic) {
            text.Set("frameAuto", JsonValue::Bool(true));
        }
        TextStage s(text);
        const MmRect frame = s.Frame();
        const auto fill = automatic ? DataBadges::Role::AutoFill : DataBadges::Role::FixedFill;
        // Right-aligned with the frame, 18 px above it: its left part is plain fill.
        const double chipY = frame.Y - 18 + 7.5, chipRight = frame.X + frame.Width;
        EXPECT_NE(At(s, s.Shown(), chipRight - 3, chipY), s.Colour(fill)) << "not selected";
        s.editor.Select(kText);
        Pump();
        EXPECT_EQ(At(s, s.Shown(), chipRight - 3, chipY), s.Colour(fill)) << automatic;
        s.canvas->SetHints(false);
        EXPECT_NE(At(s, s.Shown(), chipRight - 3, chipY), s.Colour(fill)) << "hints off";
    }
}

TEST(EditingMarks, ATextThatDoesNotFitGetsTheMarkAndItsTip) {
    struct Case {
        const char* name;
        JsonValue text;
        std::optional<std::string> problem;  // what the owner says of it
        bool marked;
    };
    JsonValue turned = Text("Слишком длинный текст для этой рамки", 10, 20, 12, 6);
    turned.Set("rotation", JsonValue::Number(30));
    JsonValue automatic = Text("Довольно длинный", 10, 20, 12, 6);
    automatic.Set("frameAuto", JsonValue::Bool(true));
    const Case cases[] = {
        // Told by the label's own fitting: the drawing cuts the text at its frame.
        {"fixed and too long", Text("Слишком длинный текст для этой рамки", 10, 20, 12, 6),
         std::nullopt, true},
        {"fits", Text("Да", 10, 20, 12, 6), std::nullopt, false},
        {"an automatic frame grows to its text", automatic, std::nullopt, false},
        {"the owner's reason", Text("Да", 10, 20, 12, 6),
         std::string("Текст выходит за край этикетки — часть не напечатается"), true},
        {"turned", turned, std::string("причина"), false},
    };
    for (const Case& c : cases) {
        TextStage s(c.text);
        CanvasTextProblems fitting;
        s.canvas->TextProblem = [&](const std::string& id) -> std::optional<std::string> {
            if (c.problem)
                return c.problem;
            const std::optional<std::string_view> found =
                fitting.For(s.editor.CurrentDocument().CurrentTree(), id, s.editor.Shaper());
            return found ? std::optional<std::string>(*found) : std::nullopt;
        };
        s.canvas->SetHints(false);  // the marker is no hint: it stays
        const MmRect frame = s.OnScreen();
        const CanvasView::Point centre{frame.X + frame.Width + 9, frame.Y + 1};
        const QColor bad = s.Colour(DataBadges::Role::BadFill);
        EXPECT_EQ(At(s, s.Shown(), centre.X + 4, centre.Y) == bad, c.marked) << c.name;
        // Hovering the marker shows its text in the bad tip beside it.
        QTest::mouseMove(s.canvas, QPoint(1, 1));
        QTest::mouseMove(s.canvas, QPoint(int(centre.X), int(centre.Y)));
        Pump();
        const QImage hovered = s.Shown();
        EXPECT_EQ(At(s, hovered, centre.X + 7 + 4 + 3, centre.Y) == bad, c.marked) << c.name;
    }
}

}  // namespace
}  // namespace daduz
