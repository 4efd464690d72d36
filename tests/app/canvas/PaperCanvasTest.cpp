#include "app/canvas/PaperCanvas.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWindowStateChangeEvent>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "app/canvas/CanvasFixture.h"
#include "canvas/CanvasRulers.h"
#include "canvas/SelectionMarks.h"
#include "core/culture/CountWords.h"
#include "render/build/SceneBuilder.h"
#include "ui/model/text/UiLanguage.h"
#include "ui/qt/QtTestSupport.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/controls/ControlsFixture.h"
#include "ui/qt/controls/ViewportRulers.h"

namespace daduz {
namespace {

using testing_canvas::Box;
using testing_canvas::Colour;
using testing_canvas::Picture;
using testing_canvas::ReadLabel;
using testing_canvas::Stage;
using testing_canvas::WithElements;
using testing_qt::Pump;

const std::string kShapes = DADUZ_TEST_DATA "/labels/shapes.qx";
const std::string kBlack = "0c1a0000-0000-4000-8000-000000000001";
const std::string kOver = "0c1a0000-0000-4000-8000-000000000002";
const std::string kPicture = "0c1a0000-0000-4000-8000-000000000003";

// shapes.qx without its guide, so that the canvas shows nothing above the layer.
JsonValue Shapes(bool guides = false) {
    JsonValue doc = ReadLabel(kShapes);
    if (!guides) {
        doc.Set("guides", JsonValue::MakeArray({}));
    }
    return doc;
}

// shapes.qx with a black 10 × 10 mm square at (20, 5) and a blue box hanging 10 mm over the
// right edge.
JsonValue Marked(bool guides = false) {
    JsonValue doc = Shapes(guides);
    std::vector<JsonValue> elements = doc.Find("elements")->Items();
    elements.push_back(Box(kBlack, 20, 5, 10, 10, Colour(0, 0, 0)));
    elements.push_back(Box(kOver, 52, 2, 18, 6, Colour(0, 0, 1)));
    return WithElements(std::move(doc), std::move(elements));
}

// The bytes of the layer drawn from nothing for the canvas's state now.
void ExpectShownIsTheLayer(Stage& stage) {
    const QImage shown = stage.Shown();
    const Bitmap reference = CanvasLayer::Draw(stage.canvas->LayerNow());
    ASSERT_EQ(shown.width(), reference.Width());
    ASSERT_EQ(shown.height(), reference.Height());
    int64_t differ = 0;
    for (int y = 0; y < shown.height(); ++y) {
        if (std::memcmp(shown.constScanLine(y), reference.Pixels() + int64_t(y) * reference.Stride(),
                        size_t(reference.Stride())) != 0) {
            ++differ;
        }
    }
    EXPECT_EQ(differ, 0) << "rows differing from the layer drawn from nothing";
}

// The canvas's kept layer equals the layer drawn from nothing.
void ExpectLayerIsFresh(Stage& stage) {
    const QImage kept = stage.canvas->LayerImage();
    const Bitmap reference = CanvasLayer::Draw(stage.canvas->LayerNow());
    ASSERT_EQ(kept.width(), reference.Width());
    ASSERT_EQ(kept.height(), reference.Height());
    EXPECT_EQ(std::memcmp(kept.constBits(), reference.Pixels(), size_t(reference.ByteCount())), 0);
}

TEST(PaperCanvas, DrawsTheLabelAsTheLayerDrawsItWithPaperShadowAndOverhang) {
    for (const std::string theme : {"Light", "Dark"}) {
        SCOPED_TRACE(theme);
        Stage stage(Marked(), 800, 600, nullptr, nullptr, theme);
        ExpectShownIsTheLayer(stage);
        const QImage shown = stage.Shown();
        const auto pixel = [&](QPoint p) { return shown.pixel(p); };
        // The black square, the white paper beside it (the label's own fill is light), the
        // overhanging box outside the label.
        EXPECT_EQ(pixel(stage.At(25, 10)), 0xFF000000u);
        EXPECT_GT(qGray(pixel(stage.At(45, 8))), 200);
        EXPECT_EQ(qAlpha(pixel(stage.At(61.5, 5))), 255);
        EXPECT_GT(qBlue(pixel(stage.At(61.5, 5))), 200);
        // The shadow 3 px below the paper's bottom edge: there in Light, not in Dark.
        const QPoint below = stage.At(30, 40) + QPoint(0, 3);
        if (theme == "Light") {
            EXPECT_GT(qAlpha(pixel(below)), 0);
        } else {
            EXPECT_EQ(qAlpha(pixel(below)), 0);
        }
        // Outside the label and the shadow: nothing drawn.
        EXPECT_EQ(qAlpha(pixel(stage.At(30, 40) + QPoint(0, 40))), 0);
        EXPECT_TRUE(stage.reports.empty());
    }
}

TEST(PaperCanvas, PicturesAreCutAtAnEllipticLabel) {
    JsonValue doc = Shapes();
    JsonValue label = *doc.Find("daduz");
    label.Set("shape", JsonValue::String("ellipse"));
    doc.Set("daduz", label);
    doc = WithElements(std::move(doc), {Picture(kPicture, 0, 0, 60, 40, 0xE01010)});
    Stage stage(doc);
    ExpectShownIsTheLayer(stage);
    const QImage shown = stage.Shown();
    const QRgb centre = shown.pixel(stage.At(30, 20));
    EXPECT_GT(qRed(centre), 200);
    EXPECT_LT(qGreen(centre), 40);
    // The picture's corner lies outside the ellipse: no picture there.
    const QRgb corner = shown.pixel(stage.At(1, 1));
    EXPECT_FALSE(qRed(corner) > 200 && qGreen(corner) < 40 && qAlpha(corner) == 255);
}

TEST(PaperCanvas, DamageRepaintsOnlyWhatChanged) {
    Stage stage(Marked());
    stage.Shown();
    const CanvasLayer& layer = stage.canvas->Layer();
    const int64_t full = layer.FullRedraws();
    const int64_t area = int64_t(stage.Viewport().width()) * stage.Viewport().height();

    // The selection alone: no layer pixel is drawn again.
    stage.editor.SelectSet({kBlack}, kBlack);
    stage.Shown();
    EXPECT_EQ(layer.RedrawnPixels(), 0);
    EXPECT_EQ(layer.FullRedraws(), full);

    // Moving one small element redraws the tiles around it, and the result is a full pass.
    stage.editor.Nudge(0.5, 0);
    stage.Shown();
    ExpectLayerIsFresh(stage);
    EXPECT_GT(layer.RedrawnPixels(), 0);
    EXPECT_LT(layer.RedrawnPixels(), area / 4);
    EXPECT_EQ(layer.FullRedraws(), full);

    // A scroll keeps what is still in view.
    stage.scroll.verticalScrollBar()->setValue(stage.scroll.verticalScrollBar()->value() + 40);
    stage.Shown();
    ExpectLayerIsFresh(stage);
    EXPECT_LT(layer.RedrawnPixels(), area / 2);
    EXPECT_EQ(layer.FullRedraws(), full);
}

// The guide lines are kept composed over the layer: after each change the frame must be what a
// canvas drawing everything anew shows (hiding the canvas drops what it kept).
TEST(PaperCanvas, KeptGuideLinesFollowTheLayerAndTheGuides) {
    Stage stage(Marked(true));
    const auto fresh = [&stage] {
        stage.canvas->hide();
        stage.canvas->show();
        return stage.Shown();
    };
    // The guide colour (over paper or over the black square) in a row beside the point.
    const auto guideAt = [&stage](const QImage& shown, double xMM, double yMM) {
        const QPoint p = stage.At(xMM, yMM);
        bool found = false;
        for (int row = p.y() - 1; row <= p.y() + 1; ++row) {
            const QRgb c = qUnpremultiply(shown.pixel(p.x(), row));
            found |= qBlue(c) > 150 && qRed(c) < 120 && qGreen(c) > 70 && qGreen(c) < 190;
        }
        return found;
    };
    stage.Shown();
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        // The black square moved under the guide at 20 mm: only its tiles are mended.
        {"element under a guide", [&] {
             stage.editor.SelectSet({kBlack}, kBlack);
             stage.editor.Nudge(0, 10);
         }},
        {"scroll", [&] {
             stage.editor.SelectSet({}, "");
             stage.scroll.verticalScrollBar()->setValue(stage.scroll.verticalScrollBar()->value() + 30);
         }},
        {"guide moved", [&] {
             stage.editor.Edit([](JsonValue& tree) {
                 JsonValue guides = *tree.Find("guides");
                 JsonValue first = guides.Items()[0];
                 first.Set("positionMM", JsonValue::Number(30));
                 tree.Set("guides", JsonValue::MakeArray({first}));
             });
         }},
        // Lines that come and go are mended in their own strips, crossing the square's tiles.
        {"guide moved while the square moves", [&] {
             stage.editor.Edit([](JsonValue& tree) {
                 std::vector<JsonValue> elements = tree.Find("elements")->Items();
                 for (JsonValue& e : elements) {
                     if (e.Find("id")->AsString() == kBlack) {
                         e.Set("yMM", JsonValue::Number(24));
                     }
                 }
                 tree.Set("elements", JsonValue::MakeArray(std::move(elements)));
                 JsonValue first = tree.Find("guides")->Items()[0];
                 JsonValue second = first;
                 first.Set("positionMM", JsonValue::Number(28.5));
                 second.Set("id", JsonValue::String("f8c3b34a-7c1e-5cc9-bab2-b3eb04e4dd31"));
                 second.Set("positionMM", JsonValue::Number(30));
                 tree.Set("guides", JsonValue::MakeArray({first, second}));
             });
         }},
        {"guide moved back", [&] {
             stage.editor.Edit([](JsonValue& tree) {
                 JsonValue first = tree.Find("guides")->Items()[1];
                 tree.Set("guides", JsonValue::MakeArray({first}));
             });
         }},
        {"guides hidden", [&] { stage.editor.Edit([](JsonValue& tree) { tree.Set("guidesVisible", JsonValue::Bool(false)); }); }},
        {"guides shown", [&] { stage.editor.Edit([](JsonValue& tree) { tree.Set("guidesVisible", JsonValue::Bool(true)); }); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        const QImage kept = stage.Shown();
        EXPECT_TRUE(kept == fresh());
        const std::string what = name;
        if (what == "element under a guide") {
            EXPECT_TRUE(guideAt(kept, 25, 20));  // the line crosses the square
        } else if (what == "guide moved" || what == "guide moved back" || what == "guides shown") {
            EXPECT_TRUE(guideAt(kept, 45, 30));
            EXPECT_FALSE(guideAt(kept, 45, 20));
        } else if (what == "guides hidden") {
            EXPECT_FALSE(guideAt(kept, 45, 30));
            ExpectShownIsTheLayer(stage);
        }
    }
}

TEST(PaperCanvas, MarksWithoutAContextAreDodgerBlueAtTheModelsPoints) {
    Stage stage(Marked(true));
    stage.editor.SelectSet({kBlack, kOver}, kBlack);
    const QImage shown = stage.Shown();
    ContextFreeParts parts;
    const SelectionMarks::Marks marks = SelectionMarks::Of(
        stage.View(), stage.editor.VisibleElements(), {kBlack, kOver}, "", parts);
    ASSERT_EQ(marks.Handles.size(), 16u);
    ASSERT_TRUE(marks.Group.has_value());
    for (const auto& h : marks.Handles) {
        const QPoint p(int(std::floor(h.At.X - stage.View().Offset().X)),
                       int(std::floor(h.At.Y - stage.View().Offset().Y)));
        if (!shown.rect().contains(p)) {
            continue;  // the box over the edge has handles out of view
        }
        EXPECT_EQ(shown.pixel(p) | 0xFF000000u, 0xFF1E90FFu) << h.At.X << ", " << h.At.Y;
    }
    // A paint of a small part (a hover, a caret) draws there what the whole paint draws: the
    // marks it reaches, cut at its edge, and none of those outside.
    const CanvasView::Point offset = stage.View().Offset();
    for (const auto& h : {marks.Handles.front(), marks.Handles[5], marks.Handles.back()}) {
        const QRect part(int(std::floor(h.At.X - offset.X)) - 7, int(std::floor(h.At.Y - offset.Y)) - 4, 11, 9);
        QImage drawn(shown.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        stage.canvas->render(&drawn, part.topLeft(),
                             QRegion(part.translated(int(offset.X), int(offset.Y))), QWidget::DrawChildren);
        const QRect inside = part.intersected(shown.rect());
        EXPECT_TRUE(drawn.copy(inside) == shown.copy(inside)) << h.At.X << ", " << h.At.Y;
    }
    // The dashed outline starts with 6 px on at its top-left corner.
    const auto& o = marks.Outlines.front();
    const QPoint corner(int(std::floor(o.Rect.X - stage.View().Offset().X)) + 2,
                        int(std::floor(o.Rect.Y - stage.View().Offset().Y)));
    int blue = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        const QRgb c = shown.pixel(corner + QPoint(0, dy));
        blue += qBlue(c) > 200 && qRed(c) < 120;
    }
    EXPECT_GT(blue, 0);

    // The document's guide at 20 mm crosses the whole canvas in its guide colour (opaque).
    const double y = stage.View().ToScreen(0, 20).Y - stage.View().Offset().Y;
    int guide = 0;
    for (int row = int(std::floor(y)) - 1; row <= int(std::floor(y)) + 1; ++row) {
        const QRgb c = qUnpremultiply(shown.pixel(5, row));
        guide += qAlpha(c) > 0 && std::abs(qRed(c) - 46) <= 3 && std::abs(qGreen(c) - 122) <= 3 &&
                 std::abs(qBlue(c) - 242) <= 3;
    }
    EXPECT_GT(guide, 0);
}

// A rotation the document allows however large (1e308 typed into the inspector, or read from
// a file or the clipboard) selected draws the marks of its part of one turn: it crashed the
// program when its handles stood at no point.
TEST(PaperCanvas, AnObjectTurnedByAHugeAngleIsMarkedAsItsPartOfATurn) {
    std::vector<QImage> shown;
    for (const double turn : {1e308, std::fmod(1e308, 360.0)}) {
        JsonValue doc = Marked();
        doc.Find("elements")->Items().back().Set("rotation", JsonValue::Number(turn));
        Stage stage(doc);
        stage.editor.Select(kOver);
        shown.push_back(stage.Shown());
    }
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0] == shown[1]);
}

// The canvas's styles binding is its own: it goes with the canvas, not with the process.
TEST(PaperCanvas, ItsStylesBindingGoesWithIt) {
    testing_controls::Controls controls("editor");
    std::weak_ptr<UiBinding> bound;
    {
        Stage stage(Marked(), 400, 300, &controls.builder, &controls.window);
        Pump();
        ASSERT_NE(stage.canvas->Binding(), nullptr);
        bound = stage.canvas->Binding()->Shared();
    }
    Pump();
    EXPECT_TRUE(bound.expired());
}

TEST(PaperCanvas, RulersAndBadgesWhereThePureModelPutsThem) {
    testing_controls::Controls controls("editor");
    controls.window.resize(820, 620);
    controls.ShowActive();
    Stage stage(Marked(), 800, 600, &controls.builder, &controls.window);
    Pump();
    ASSERT_NE(stage.canvas->Binding(), nullptr);
    EXPECT_EQ(stage.canvas->Binding()->Descriptor().Id(), "editor.canvas.selection");
    const UiDescriptor& d = stage.canvas->Binding()->Descriptor();
    const QColor backing = testing_controls::Resolved(controls.styles, d, "ruler.backing", "normal");
    ASSERT_TRUE(backing.isValid());

    const QImage screen = stage.OnScreen();
    EXPECT_EQ(QColor(screen.pixel(3, 3)), backing);  // the corner
    // Each numbered tick of the top ruler is drawn at its position, ending at the inner edge.
    const CanvasRulers::Ruler top = CanvasRulers::Top(stage.View(), 0, std::nullopt, true);
    int numbered = 0;
    for (const auto& t : top.Ticks) {
        const int x = int(std::lround(t.Position - stage.View().Offset().X));
        if (!t.Text || x < 32 || x >= screen.width() - 2) {
            continue;
        }
        ++numbered;
        bool ink = false;
        for (int dx = -1; dx <= 0; ++dx) {
            ink |= QColor(screen.pixel(x + dx, 26)) != backing;
        }
        EXPECT_TRUE(ink) << "tick at " << x;
    }
    EXPECT_GT(numbered, 1);

    // The strips beyond the viewport's edges continue the rulers; hidden rulers draw nothing.
    for (const bool shown : {true, false}) {
        stage.View().SetRulers(shown);
        for (const bool vertical : {false, true}) {
            QImage strip(vertical ? 30 : 14, vertical ? 14 : 30, QImage::Format_ARGB32_Premultiplied);
            strip.fill(Qt::transparent);
            {
                QPainter p(&strip);
                stage.canvas->RenderRulerExtension(p, vertical, strip.width(), strip.height());
            }
            const QRgb at = vertical ? strip.pixel(17, 7) : strip.pixel(7, 17);
            if (shown) {
                EXPECT_EQ(QColor(at), backing) << vertical;
            } else {
                EXPECT_EQ(qAlpha(at), 0) << vertical;
            }
        }
    }
    stage.View().SetRulers(true);

    // A data badge beside an unselected element, at the model's circle.
    stage.canvas->SetBadges({{kBlack, DataBadges::Badge{"source-honest", "Честный знак", false}}});
    const QImage badged = stage.Shown();
    const std::vector<JsonValue> elements = stage.editor.VisibleElements();
    const auto black = std::find_if(elements.begin(), elements.end(), [](const JsonValue& e) {
        return ValueRules::S(e, "id") == kBlack;
    });
    ASSERT_NE(black, elements.end());
    const MmRect frame = SelectionMarks::SelectionFrame(stage.View(), *black);
    DataBadges model;
    const CanvasView::Point c = model.BadgeCentre(frame.X, frame.Y, 8.5, 11.5);
    const QColor fill = QColor::fromRgba(DataBadges::Color(DataBadges::Role::BadgeFill, false));
    int filled = 0;
    for (int dy = -7; dy <= 7; ++dy) {
        for (int dx = -7; dx <= 7; ++dx) {
            const QPoint p(int(c.X - stage.View().Offset().X) + dx, int(c.Y - stage.View().Offset().Y) + dy);
            filled += QColor(badged.pixel(p)) == fill;
        }
    }
    EXPECT_GT(filled, 20);
}

TEST(PaperCanvas, WheelZoomScrollAndPan) {
    Stage stage(Marked());
    CanvasView& view = stage.View();
    const double z0 = view.Zoom();
    const QSize vp = stage.Viewport();
    const auto centreMM = [&] {
        return view.ToMM(view.Offset().X + vp.width() / 2.0, view.Offset().Y + vp.height() / 2.0);
    };
    const CanvasView::Point before = centreMM();
    const auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
        const QPointF at(vp.width() / 2.0, vp.height() / 2.0);
        QWheelEvent e(at, stage.scroll.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                      Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(stage.scroll.viewport(), &e);
        Pump();
    };
    wheel(120, Qt::ControlModifier);
    EXPECT_NEAR(view.Zoom(), z0 * 1.08, 1e-9);
    const CanvasView::Point after = centreMM();
    const double k = CanvasView::kPxPerMm * view.Zoom();
    EXPECT_NEAR(after.X * k, before.X * k, 1.0);
    EXPECT_NEAR(after.Y * k, before.Y * k, 1.0);
    wheel(-120, Qt::ControlModifier);
    EXPECT_NEAR(view.Zoom(), z0 * 1.08 * 0.92, 1e-9);
    ExpectShownIsTheLayer(stage);

    // Without Control the wheel scrolls and the zoom stays.
    const int y0 = stage.scroll.verticalScrollBar()->value();
    const double z1 = view.Zoom();
    wheel(-120, Qt::NoModifier);
    EXPECT_GT(stage.scroll.verticalScrollBar()->value(), y0);
    EXPECT_EQ(view.Zoom(), z1);
    EXPECT_EQ(view.Offset().Y, stage.scroll.verticalScrollBar()->value());

    // A pan past the top-left corner stops at 0.
    view.Pan.Raise(1e6, 1e6);
    EXPECT_EQ(stage.scroll.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(stage.scroll.verticalScrollBar()->value(), 0);
    EXPECT_EQ(view.Offset().X, 0);
}

TEST(PaperCanvas, ZoomRequestsOutsideTheRangeDrawWithoutAFault) {
    Stage stage(Marked());
    const int64_t faults = EventGuard::Count();
    const double z0 = stage.View().Zoom();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double Ask;
        double Want;  // < 0: the smallest zoom
    } cases[] = {{nan, z0}, {inf, z0}, {-1, -1}, {1e300, 16}, {1e-20, -1}, {1, 1}};
    for (const Case& c : cases) {
        stage.workspace->ZoomNow(c.Ask);
        const QSize vp = stage.Viewport();
        const double smallest =
            std::max(0.0001, std::min(vp.width() - 30.0, vp.height() - 30.0) / CanvasView::kZoomSpanPx);
        EXPECT_DOUBLE_EQ(stage.View().Zoom(), c.Want < 0 ? smallest : c.Want) << c.Ask;
        ExpectShownIsTheLayer(stage);
        EXPECT_FALSE(stage.workspace->ShiftPending());
    }
    EXPECT_EQ(EventGuard::Count(), faults);
}

TEST(PaperCanvas, LeavingTheWindowAndEndingPanCancelTheGesture) {
    QWidget window;
    window.resize(820, 620);
    Stage stage(Marked(), 800, 600, nullptr, &window);
    window.show();
    Pump();
    int cancelled = 0;
    stage.View().CancelGesture = [&] { ++cancelled; };
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&window, &deactivate);
    EXPECT_EQ(cancelled, 1);
    cancelled = 0;
    window.setWindowState(Qt::WindowMinimized);
    QWindowStateChangeEvent minimised(Qt::WindowNoState);
    QApplication::sendEvent(&window, &minimised);
    EXPECT_GE(cancelled, 1);

    cancelled = 0;
    stage.canvas->SetPanning(true);
    EXPECT_TRUE(stage.View().Panning());
    EXPECT_EQ(stage.canvas->cursor().shape(), Qt::OpenHandCursor);
    EXPECT_EQ(cancelled, 0);
    stage.canvas->SetPanning(false);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(stage.canvas->cursor().shape(), Qt::ArrowCursor);
}

// The label filled with a table row is drawn in place of the label, but while a gesture or
// typing in place changes the label the label itself is, so handles follow what moves.
TEST(PaperCanvas, TheFilledRowGivesWayToTheLabelDuringAGestureAndTyping) {
    Stage stage(Marked());
    Pump();
    JsonValue row = Marked();
    std::vector<JsonValue> elements = row.Find("elements")->Items();
    for (JsonValue& e : elements)
        if (ValueRules::S(e, "id") == kBlack)
            e = Box(kBlack, 20, 5, 10, 10, Colour(0, 1, 0));
    row = WithElements(std::move(row), std::move(elements));
    stage.canvas->SetRowScene(std::make_shared<const Scene>(SceneBuilder().Build(row, &testing_canvas::Shaper())));
    const auto pixel = [&](double xMM, double yMM) {
        const QPoint at = stage.At(xMM, yMM);
        return QColor::fromRgba(qUnpremultiply(stage.Shown().pixel(at)));
    };
    const auto point = [&](double xMM, double yMM) {
        const CanvasView::Point p = stage.View().ToScreen(xMM, yMM);
        return QPoint(int(std::lround(p.X)), int(std::lround(p.Y)));
    };
    const QColor green(0, 255, 0), black(0, 0, 0);
    Pump();
    EXPECT_TRUE(stage.canvas->ShowsRowScene());
    EXPECT_EQ(pixel(25, 10), green);

    stage.editor.Select(kBlack);
    Pump();
    QTest::mousePress(stage.canvas, Qt::LeftButton, {}, point(25, 10));
    QTest::mouseMove(stage.canvas, point(30, 12));
    QTest::mouseMove(stage.canvas, point(35, 20));
    Pump();
    EXPECT_FALSE(stage.canvas->ShowsRowScene());
    EXPECT_EQ(pixel(37, 18), black) << "the moved box is the label's own";
    QTest::mouseRelease(stage.canvas, Qt::LeftButton, {}, point(35, 20));
    Pump();
    EXPECT_TRUE(stage.canvas->ShowsRowScene());
    EXPECT_EQ(pixel(25, 10), green) << "the row is shown again once the gesture ends";

    // Where the label now holds the box, away from the row's green one.
    double x = 0, y = 0;
    for (const JsonValue& e : stage.editor.CurrentDocument().CurrentTree()->Find("elements")->Items())
        if (ValueRules::S(e, "id") == kBlack) {
            x = ValueRules::N(e, "xMM") + 7;
            y = ValueRules::N(e, "yMM") + 3;
        }
    ASSERT_GT(x, 30);
    stage.canvas->SetInlineId("0c1a0000-0000-4000-8000-0000000000ff");
    Pump();
    EXPECT_FALSE(stage.canvas->ShowsRowScene());
    EXPECT_EQ(pixel(x, y), black) << "typing in place shows the label";
    stage.canvas->SetInlineId("");
    Pump();
    EXPECT_EQ(pixel(25, 10), green);
    stage.canvas->SetRowScene(nullptr);
    Pump();
    EXPECT_FALSE(stage.canvas->ShowsRowScene());
    EXPECT_EQ(pixel(x, y), black) << "without a row the label is drawn";
}

TEST(PaperCanvas, TheCanvasOrItsViewerCanGoFirst) {
    StageEditor editor(testing_canvas::Shaper());
    editor.CurrentDocument().New(Marked(), false);
    auto* scroll = new QScrollArea;
    auto* canvas = new PaperCanvas(&editor, nullptr, nullptr);
    auto* workspace = new CanvasWorkspace(*scroll, *canvas);  // a child of the viewer, as in the window
    scroll->resize(400, 300);
    scroll->show();
    Pump();
    ViewportRulers* rulers = workspace->Rulers();
    ASSERT_NE(rulers, nullptr);
    EXPECT_TRUE(rulers->isVisible());
    // The canvas alone: the rulers over it let go of it and draw no more.
    delete canvas;
    EXPECT_FALSE(rulers->isVisible());
    scroll->viewport()->update();
    Pump();
    editor.Nudge(0, 0);  // the engine outlives the canvas and tells nobody
    delete scroll;
    // The viewer with everything inside it.
    scroll = new QScrollArea;
    new CanvasWorkspace(*scroll, *new PaperCanvas(&editor, nullptr, nullptr));
    scroll->show();
    Pump();
    delete scroll;
    editor.Nudge(0, 0);
}

TEST(PaperCanvas, FitCentresTheLabelBesideTheRulers) {
    Stage stage(Marked(), 900, 700);
    const QSize vp = stage.Viewport();
    const CanvasView::Point mid = stage.View().ToScreen(30, 20);
    EXPECT_NEAR(mid.X - stage.View().Offset().X, (vp.width() + 30) / 2.0, 1.0);
    EXPECT_NEAR(mid.Y - stage.View().Offset().Y, (vp.height() + 30) / 2.0, 1.0);
    EXPECT_EQ(stage.canvas->size(), stage.canvas->sizeHint());
}

TEST(PaperCanvas, StatusLineFollowsTheLabelAndTheZoom) {
    const JsonValue shapes = Shapes();
    const std::vector<JsonValue> all = shapes.Find("elements")->Items();
    struct Case {
        size_t Elements;
        double WidthMM;
        double Unit;
        const char* Text;
    } cases[] = {
        {1, 60, 1, "60 × 40 мм · 150% · 1 объект"},
        {3, 58, 1, "58 × 40 мм · 150% · 3 объекта"},
        {5, 60, 1, "60 × 40 мм · 150% · 5 объектов"},
        {1, 25.4, 25.4, "1 × 1,5748 дюйм · 150% · 1 объект"},
    };
    for (const Case& c : cases) {
        JsonValue doc = shapes;
        JsonValue label = *doc.Find("daduz");
        label.Set("widthMM", JsonValue::Number(c.WidthMM));
        doc.Set("daduz", label);
        doc = WithElements(doc, std::vector<JsonValue>(all.begin(), all.begin() + long(c.Elements)));
        Stage stage(doc);
        std::string written;
        stage.workspace->StatusChanged = [&](const std::string& s) { written = s; };
        stage.View().SetUnitFactor(c.Unit);
        stage.workspace->ZoomNow(1.5);
        EXPECT_EQ(written, c.Text);
    }
    QScrollArea scroll;
    CanvasWorkspace workspace(scroll, *new PaperCanvas(nullptr, nullptr, nullptr));
    EXPECT_EQ(workspace.StatusText(), "Нет открытого документа");
}

TEST(PaperCanvas, StatusLineGoesThroughTheTranslationTableAndFollowsALanguageChange) {
    const std::string folder = ::testing::TempDir() + "/status-language";
    std::filesystem::create_directories(folder);
    const std::string table = folder + "/Interface translations.json";
    {
        std::ofstream out(table, std::ios::binary | std::ios::trunc);
        out << R"({"ru":{"{0} × {1} {2} · {3}% · {4} объектов":"{0} на {1} {2}: {4} объектов, {3}%",)"
            << R"("мм":"миллиметров"}})";
    }
    UiLanguage::ResetForTesting();
    UiLanguage::Load(table);
    {
        Stage stage(Shapes());
        std::vector<std::string> written;
        stage.workspace->StatusChanged = [&](const std::string& s) { written.push_back(s); };
        stage.workspace->ZoomNow(1.5);
        ASSERT_EQ(written.size(), 1u);
        const size_t count = Shapes().Find("elements")->Items().size();
        EXPECT_EQ(written.back(), "60 на 40 миллиметров: " + std::to_string(count) + " " +
                                      std::string(CountWords::Word(int64_t(count), "объект",
                                                                   "объекта", "объектов")) +
                                      ", 150%");
        UiLanguage::Set("en");
        EXPECT_EQ(written.size(), 2u);  // written again for the new language
    }
    // Gone with its workspace: a later change reaches nothing.
    UiLanguage::Set("ru");
    UiLanguage::ResetForTesting();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace daduz
