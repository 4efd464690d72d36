// The paper canvas's label layer at 1920 × 1080: a full redraw, a drag frame (one text moved
// by 0.5 mm), a selection-only frame and a 40 px scroll, each with the blit of the layer,
// beside the bare blit of a 1920 × 1080 premultiplied image onto a QImage of the backing
// store's format (the floor), raw cairo and QPainter drawing the same outlines from paths
// made once, and the same frames painted by the canvas widget itself offscreen (layer,
// blit and editing marks).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <chrono>

#include "app/canvas/CanvasWorkspace.h"
#include "app/canvas/PaperCanvas.h"
#include "CanvasBenchLabel.h"
#include "canvas/CanvasLayer.h"
#include "core/base/Base64.h"
#include "core/base/Guid.h"
#include "core/document/Program.h"
#include "core/json/ValueRules.h"
#include "editor/StageEditor.h"
#include "render/text/TextShaper.h"
#include "render/budget/OperationBudget.h"
#include "render/raster/ImageEncoder.h"
#include "render/raster/RasterAsset.h"
#include "render/scene/Scene.h"

using namespace daduz;
using bench_canvas::Document;
using bench_canvas::Shaper;

namespace {

// This is 72 points over 25.4 mm. The scene is laid out in points, so millimetre sizes below are
// multiplied by it: the label's 100 mm become about 283.5 pt.
constexpr double kPt = 2.834645669291339;  // points per mm
constexpr int kW = 1920, kH = 1080;

// Draws `count` ring-shaped letters as curves, without a font. Each is 0.55 s wide and the pen
// advances 0.62 s, so letters of size 10 mm are 5.5 mm wide and 0.7 mm apart.
VectorPath Glyphs(float x, float y, float s, int count) {
    VectorPath p;
    for (int i = 0; i < count; ++i, x += s * 0.62f) {
        p.MoveTo(x, y + s * 0.5f);
        p.CubicTo(x, y, x + s * 0.55f, y, x + s * 0.55f, y + s * 0.5f);
        p.CubicTo(x + s * 0.55f, y + s, x, y + s, x, y + s * 0.5f);
        p.Close();
        // The inner contour passes through the bottom first, against the outer one, which passes
        // through the top first. A nonzero winding fill therefore leaves it as a hole; run the
        // same way it would be filled solid.
        p.MoveTo(x + s * 0.15f, y + s * 0.5f);
        p.QuadTo(x + s * 0.28f, y + s * 0.8f, x + s * 0.4f, y + s * 0.5f);
        p.QuadTo(x + s * 0.28f, y + s * 0.2f, x + s * 0.15f, y + s * 0.5f);
        p.Close();
    }
    return p;
}

// Alternates dark and light runs of 1 to 4 modules, starting dark. The loop stops once `modules`
// is reached or passed: with 94 of 95 used, a run of 4 ends at 98.
VectorPath Bars(float x, float y, float module, float h, int modules, uint32_t seed) {
    std::mt19937 rng(seed);
    VectorPath p;
    bool dark = true;
    for (int used = 0; used < modules;) {
        const int w = 1 + int(rng() % 4);
        if (dark) {
            p.AddRect({x, y, x + w * module, y + h});
        }
        x += w * module;
        used += w;
        dark = !dark;
    }
    return p;
}

// Adds one rectangle per dark module, with the left column and bottom row solid. For n = 26 that
// is 51 certain rectangles and about half of the other 625 cells, which makes this the heaviest
// outline in the scene.
VectorPath Matrix(float x, float y, float module, int n, uint32_t seed) {
    std::mt19937 rng(seed);
    VectorPath p;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            // Border cells end the test early and draw no random number, so changing the border
            // rule changes the whole pattern for a seed.
            if (r == n - 1 || c == 0 || rng() % 2) {
                p.AddRect({x + c * module, y + r * module, x + (c + 1) * module, y + (r + 1) * module});
            }
        }
    }
    return p;
}

// Encodes opaque noise as PNG and base64 and decodes it again, so the asset is made from the same
// two fields an image element carries.
std::shared_ptr<RasterAsset> Picture(uint32_t seed) {
    Bitmap bmp(256, 256, true);
    std::mt19937 random(seed);
    for (int64_t i = 0; i < bmp.ByteCount(); i += 4) {
        const uint32_t r = random();
        // One random number supplies the three colour bytes. Alpha is 255, so premultiplying would
        // leave those bytes as they are.
        bmp.Pixels()[i] = uint8_t(r), bmp.Pixels()[i + 1] = uint8_t(r >> 8);
        bmp.Pixels()[i + 2] = uint8_t(r >> 16), bmp.Pixels()[i + 3] = 255;
    }
    JsonValue e = JsonValue::MakeObject();
    e.Set("imageBase64", JsonValue::String(Base64::Encode(ImageEncoder::Png(bmp.View(), true))));
    e.Set("imageMime", JsonValue::String("image/png"));
    OperationBudget budget;
    return RasterAsset::Decode(e, budget);
}

// A 100 × 150 mm label of 200 elements: 120 texts, 40 barcodes (10 two-dimensional), 30
// shapes and 10 pictures of 256²; `moveMm` shifts the first text (20 × 10 mm) right.
struct Fixture {
    // Decoded once, with seeds 1 to 10 so that the pictures differ. Make shares them through
    // Retain, and building a second scene decodes nothing.
    std::vector<std::shared_ptr<RasterAsset>> pictures;

    Fixture() {
        for (uint32_t i = 0; i < 10; ++i) {
            pictures.push_back(Picture(i + 1));
        }
    }

    // Each call gives the same scene but for the first text. The generator is seeded anew here and
    // element 0 draws no number from it, so `moveMm` cannot shift the others. BM_DragFrame relies
    // on Make(0) and Make(0.5) differing in that one text.
    Scene Make(double moveMm) const {
        Scene::Members m;
        m.WidthPt = 100 * kPt;
        m.HeightPt = 150 * kPt;
        m.Digest = "bench";
        auto paths = std::make_shared<std::vector<ScenePath>>();
        VectorPath paper;
        paper.AddRect({0, 0, float(m.WidthPt), float(m.HeightPt)});
        // The paper comes first because the drawing loops below follow the list order; placed
        // later it would cover the elements before it.
        paths->push_back({"$paper", "paper", SvgPathData(paper), 0, "#ffffffff", false});
        std::vector<SceneImage> images;
        std::mt19937 rng(5);
        // Gives steps of a thousandth of the span, from 0 to 0.999 of it: at(80 * kPt) lies
        // between 0 and 79.92 mm.
        const auto at = [&](double span) { return float(rng() % 1000 / 1000.0 * span); };
        for (int i = 0; i < 120; ++i) {
            const float x = i == 0 ? float((40 + moveMm) * kPt) : at(80 * kPt);
            const float y = i == 0 ? float(70 * kPt) : at(145 * kPt);
            // The other texts have letters of 2 to 5 mm and 4 to 13 of them.
            const float size = i == 0 ? float(10 * kPt) : float((2 + rng() % 4) * kPt);
            const int count = i == 0 ? 5 : 4 + int(rng() % 10);
            paths->push_back({"t" + std::to_string(i), "text", SvgPathData(Glyphs(x, y, size, count)),
                              0, "#ff000000", false});
        }
        for (int i = 0; i < 40; ++i) {
            const float x = at(60 * kPt), y = at(130 * kPt);
            // The matrix is 26 × 0.5 = 13 mm square; the bars are 95 × 0.33 = 31.35 mm wide or up
            // to three modules more.
            VectorPath p = i < 10 ? Matrix(x, y, float(0.5 * kPt), 26, uint32_t(i))
                                  : Bars(x, y, float(0.33 * kPt), float(15 * kPt), 95, uint32_t(i));
            paths->push_back({"b" + std::to_string(i), i < 10 ? "dataMatrix" : "ean13",
                              SvgPathData(std::move(p)), 0, "#ff000000", false});
        }
        for (int i = 0; i < 30; ++i) {
            VectorPath p;
            const float x = at(90 * kPt), y = at(140 * kPt);
            p.AddRect({x, y, x + float(10 * kPt), y + float(6 * kPt)});
            // Odd shapes are filled and even ones stroked 1 pt wide, while every third has alpha
            // 0x80. Opaque and blended colours thus both occur in fills and in strokes.
            paths->push_back({"s" + std::to_string(i), "rectangle", SvgPathData(std::move(p)),
                              i % 2 ? 0.0f : 1.0f, i % 3 ? "#ff203040" : "#80c04020", false});
        }
        for (int i = 0; i < 10; ++i) {
            SceneImage img;
            img.ElementId = "p" + std::to_string(i);
            img.Asset = pictures[size_t(i)]->Retain();
            img.X = at(80 * kPt), img.Y = at(130 * kPt);
            img.W = float(20 * kPt), img.H = float(20 * kPt);
            images.push_back(std::move(img));
        }
        m.Paths = paths;
        m.Images = std::move(images);
        return Scene(std::move(m));
    }
};

// Built on the first call and kept until the process ends. The benchmarks call it before their
// timed loops, so decoding the pictures is not measured.
const Fixture& Shared() {
    static const Fixture f;
    return f;
}

// A label point lands on screen at origin - offset + point × k. The state keeps a pointer to
// `scene`, which must outlive it.
LayerState View(const Scene& scene, double zoom) {
    LayerState s;
    s.Label = &scene;
    s.Zoom = zoom;
    s.Width = kW, s.Height = kH;
    // The fractions of the origin survive because the offsets are rounded to whole pixels. The
    // label therefore sits between pixels, yet a change of offset by 40 shifts it by exactly 40
    // px.
    s.OriginX = kW + 0.37, s.OriginY = kH + 0.61;
    // Screen pixels per point at 96 px per inch. Zoom 4 gives 5.33, so the 150 mm label is about
    // 2268 px high and runs past the window.
    const double k = zoom * 96 / 72;
    // The label's centre at the centre beside the rulers, as fit leaves it.
    s.OffsetX = std::round(s.OriginX + scene.WidthPt() * k / 2 - (kW + 30) / 2.0);
    // With 30 px taken off for the rulers, the label's centre lands within half a pixel of (975,
    // 555).
    s.OffsetY = std::round(s.OriginY + scene.HeightPt() * k / 2 - (kH + 30) / 2.0);
    return s;
}

// The largest zoom that leaves 100 px free on both axes. The width would allow about 4.82 and the
// height about 1.73, so the height decides and the label is 980 px high.
double FitZoom() {
    return std::min((kW - 100) / (100 * kPt * 96 / 72), (kH - 100) / (150 * kPt * 96 / 72));
}

// The backing store: the layer painted over an opaque frame with QPainter, as the
// widget's paint does.
struct Backing {
    // Kept between blits so that its allocation is not timed. What it held before does not matter,
    // as fillRect covers all of it.
    QImage frame{kW, kH, QImage::Format_ARGB32_Premultiplied};
    void Blit(const Bitmap& layer) {
        QPainter p(&frame);
        // The layer is blended over the frame, so without this fill the previous frame would show
        // through its transparent pixels.
        p.fillRect(frame.rect(), QColor(0xED, 0xF0, 0xF2));
        // This QImage wraps the layer's memory without copying it, so the layer must stay
        // unchanged until drawImage returns.
        p.drawImage(0, 0, QImage(layer.Pixels(), layer.Width(), layer.Height(), layer.Stride(),
                                 QImage::Format_ARGB32_Premultiplied));
    }
};

// Argument 0 means the fit zoom and any other value 400 %. Each benchmark here is registered with
// 0 and 1.
double ZoomArg(const benchmark::State& state) {
    return state.range(0) == 0 ? FitZoom() : 4.0;
}

// The floor: the blit alone, of the same layer's pixels.
void BM_BareBlit(benchmark::State& state) {
    const Scene scene = Shared().Make(0);
    CanvasLayer layer;
    // Drawn before the loop, so that no layer work is timed.
    layer.Update(View(scene, ZoomArg(state)));
    Backing backing;
    for (auto _ : state) {
        backing.Blit(*layer.Pixels());
    }
}

// A new layer in each pass has nothing kept from the last one, so Update has the whole view to
// draw. No blit is timed here; add BM_BareBlit to compare it with the rows that have one.
void BM_FullLayer(benchmark::State& state) {
    const Scene scene = Shared().Make(0);
    const LayerState view = View(scene, ZoomArg(state));
    for (auto _ : state) {
        CanvasLayer layer;
        layer.Update(view);
        // Nothing else reads the pixels, so this keeps the compiler from treating the result as
        // unused.
        benchmark::DoNotOptimize(layer.Pixels());
    }
}
BENCHMARK(BM_BareBlit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same outlines and pictures drawn by cairo straight onto one surface, paths made once.
void BM_RawCairo(benchmark::State& state) {
    const Scene scene = Shared().Make(0);
    const LayerState view = View(scene, ZoomArg(state));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_t* cr = cairo_create(surface);
    const double k = view.Zoom * 96 / 72;
    // The transform is set before the paths are made and is the same when they are drawn.
    // cairo_copy_path returns user-space coordinates, which cairo_append_path puts through the
    // matrix current at that time.
    cairo_translate(cr, view.OriginX - view.OffsetX, view.OriginY - view.OffsetY);
    cairo_scale(cr, k, k);
    std::vector<cairo_path_t*> made;
    for (const ScenePath& p : scene.Paths()) {
        cairo_new_path(cr);
        const VectorPath& path = *p.Outline();
        const auto& pts = path.Points();
        size_t i = 0;
        PointF cur{};
        // Move and Line take one point, Quad two, Cubic three and Close none. `i` must advance by
        // just that many, or the verbs after it read the wrong points.
        for (PathVerb verb : path.Verbs()) {
            switch (verb) {
                case PathVerb::Move: cur = pts[i++]; cairo_move_to(cr, cur.X, cur.Y); break;
                case PathVerb::Line: cur = pts[i++]; cairo_line_to(cr, cur.X, cur.Y); break;
                case PathVerb::Quad:
                    cairo_curve_to(cr, cur.X, cur.Y, pts[i].X, pts[i].Y, pts[i + 1].X, pts[i + 1].Y);
                    cur = pts[i + 1];
                    i += 2;
                    break;
                case PathVerb::Cubic:
                    cairo_curve_to(cr, pts[i].X, pts[i].Y, pts[i + 1].X, pts[i + 1].Y, pts[i + 2].X,
                                   pts[i + 2].Y);
                    cur = pts[i + 2];
                    i += 3;
                    break;
                case PathVerb::Close: cairo_close_path(cr); break;
            }
        }
        // The copy keeps its curves, so flattening them stays in the timed part. There is one
        // entry per scene path in the same order, which is why made[n] goes with Paths()[n].
        made.push_back(cairo_copy_path(cr));
    }
    for (auto _ : state) {
        // Wipes the surface to transparent. The restore brings back the label's transform and the
        // normal operator; without it the drawing below would erase instead of paint.
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_restore(cr);
        for (size_t n = 0; n < made.size(); ++n) {
            const ScenePath& p = scene.Paths()[n];
            const uint32_t c = p.Argb();
            // Alpha is the top byte, and cairo takes colours that are not premultiplied:
            // 0x80c04020 gives alpha 0.502 and red 0.753.
            cairo_set_source_rgba(cr, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0,
                                  (c & 255) / 255.0, (c >> 24) / 255.0);
            // cairo_copy_path leaves the current path in place, so without this the first pass
            // would draw the last outline made together with the first.
            cairo_new_path(cr);
            cairo_append_path(cr, made[n]);
            if (p.StrokeWidth > 0) {
                // The width is in user units and grows with the zoom: 1 pt is about 2.3 px at fit
                // and 5.3 px at zoom 4.
                cairo_set_line_width(cr, p.StrokeWidth);
                cairo_stroke(cr);
            } else {
                cairo_fill(cr);
            }
        }
        for (const SceneImage& img : *scene.Images()) {
            const ImageView px = PixelsOf(*img.Asset);
            // Wraps the asset's pixels without copying. The cast satisfies cairo's signature; the
            // surface serves as a source and is not drawn on.
            cairo_surface_t* src = cairo_image_surface_create_for_data(
                const_cast<uint8_t*>(px.Pixels), CAIRO_FORMAT_ARGB32, px.Width, px.Height, px.Stride);
            cairo_save(cr);
            cairo_translate(cr, img.X, img.Y);
            // Maps the 256 px onto 20 mm, which is about 131 px at fit and 302 px at zoom 4.
            // Pictures are thus shrunk to half in one run and slightly enlarged in the other.
            cairo_scale(cr, img.W / px.Width, img.H / px.Height);
            cairo_set_source_surface(cr, src, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_surface_destroy(src);
        }
        cairo_surface_flush(surface);
    }
    // Copied paths belong to the caller and are freed one by one.
    for (cairo_path_t* p : made) {
        cairo_path_destroy(p);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_RawCairo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same outlines and pictures drawn by QPainter from painter paths made once (the
// rasteriser the canvas does not use for the label, for comparison).
void BM_QPainterRedraw(benchmark::State& state) {
    const Scene scene = Shared().Make(0);
    const LayerState view = View(scene, ZoomArg(state));
    QImage surface(kW, kH, QImage::Format_ARGB32_Premultiplied);
    const double k = view.Zoom * 96 / 72;
    std::vector<QPainterPath> made;
    for (const ScenePath& p : scene.Paths()) {
        const VectorPath& path = *p.Outline();
        QPainterPath q;
        const auto& pts = path.Points();
        size_t i = 0;
        for (PathVerb verb : path.Verbs()) {
            switch (verb) {
                case PathVerb::Move: q.moveTo(pts[i].X, pts[i].Y); ++i; break;
                case PathVerb::Line: q.lineTo(pts[i].X, pts[i].Y); ++i; break;
                case PathVerb::Quad: q.quadTo(pts[i].X, pts[i].Y, pts[i + 1].X, pts[i + 1].Y); i += 2; break;
                case PathVerb::Cubic:
                    q.cubicTo(pts[i].X, pts[i].Y, pts[i + 1].X, pts[i + 1].Y, pts[i + 2].X, pts[i + 2].Y);
                    i += 3;
                    break;
                case PathVerb::Close: q.closeSubpath(); break;
            }
        }
        // QPainterPath starts with the odd-even rule, so the path's own rule has to be set on
        // each.
        q.setFillRule(p.EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
        made.push_back(std::move(q));
    }
    // These images wrap pixels that the scene's assets hold. They follow the order of Images(), so
    // the running n++ below pairs each with its rectangle.
    std::vector<QImage> pictures;
    for (const SceneImage& img : *scene.Images()) {
        const ImageView px = PixelsOf(*img.Asset);
        pictures.emplace_back(px.Pixels, px.Width, px.Height, px.Stride, QImage::Format_ARGB32_Premultiplied);
    }
    for (auto _ : state) {
        surface.fill(Qt::transparent);
        QPainter painter(&surface);
        painter.setRenderHint(QPainter::Antialiasing);
        // Scaled pictures are filtered smoothly instead of taking the nearest pixel.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(view.OriginX - view.OffsetX, view.OriginY - view.OffsetY);
        painter.scale(k, k);
        for (size_t n = 0; n < made.size(); ++n) {
            const ScenePath& p = scene.Paths()[n];
            // fromRgba keeps the alpha byte; QColor's constructor from a QRgb would make the
            // translucent shapes opaque.
            const QColor c = QColor::fromRgba(p.Argb());
            if (p.StrokeWidth > 0) {
                // Flat caps and miter joins match cairo's defaults, so both rows stroke the same
                // shapes. Qt's own defaults are square caps and bevel joins.
                painter.strokePath(made[n], QPen(c, p.StrokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            } else {
                painter.fillPath(made[n], c);
            }
        }
        size_t n = 0;
        for (const SceneImage& img : *scene.Images()) {
            painter.drawImage(QRectF(img.X, img.Y, img.W, img.H), pictures[n++]);
        }
    }
}
BENCHMARK(BM_QPainterRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A drag frame: the preview's new scene (the text 0.5 mm further, made beforehand) brought
// into the layer, then the blit.
void BM_DragFrame(benchmark::State& state) {
    // Both scenes live through the loop because the states passed to the layer point at them.
    const Scene a = Shared().Make(0);
    const Scene b = Shared().Make(0.5);
    CanvasLayer layer;
    layer.Update(View(a, ZoomArg(state)));
    Backing backing;
    bool flip = false;
    int64_t pixels = 0;
    for (auto _ : state) {
        // The layer starts with `a`, so the first pass brings `b` and each pass changes the scene.
        // The 0.5 mm are about 3.3 px at fit and 7.6 px at zoom 4.
        flip = !flip;
        layer.Update(View(flip ? b : a, ZoomArg(state)));
        pixels += layer.RedrawnPixels();
        backing.Blit(*layer.Pixels());
    }
    // The mean over all frames, without the first full drawing.
    state.counters["redrawn_px"] = double(pixels) / double(state.iterations());
}
BENCHMARK(BM_DragFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Passes an unchanged state each time, so the time above BM_BareBlit is what Update costs when
// there is nothing new.
void BM_SelectionOnlyFrame(benchmark::State& state) {
    const Scene a = Shared().Make(0);
    CanvasLayer layer;
    const LayerState view = View(a, ZoomArg(state));
    layer.Update(view);
    Backing backing;
    for (auto _ : state) {
        layer.Update(view);
        backing.Blit(*layer.Pixels());
    }
}
BENCHMARK(BM_SelectionOnlyFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Scroll40(benchmark::State& state) {
    const Scene a = Shared().Make(0);
    CanvasLayer layer;
    LayerState view = View(a, ZoomArg(state));
    layer.Update(view);
    Backing backing;
    // Frames 0 to 19 add 40 px each and frames 20 to 39 take them back, so the view stays within
    // 800 px of its start however many iterations run.
    int64_t step = 0;
    for (auto _ : state) {
        // Down the label and back, 40 px a frame.
        view.OffsetY += (step++ / 20) % 2 ? -40 : 40;
        layer.Update(view);
        backing.Blit(*layer.Pixels());
    }
}
BENCHMARK(BM_Scroll40)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The engine's drag preview of the text by 0.5 mm (its scene build, counted apart), then the
// canvas part: the new scene into the layer and the blit.
void BM_EngineDragFrame(benchmark::State& state) {
    StageEditor editor(Shaper());
    const JsonValue doc = Document();
    editor.CurrentDocument().New(doc, false);
    // Ids are new in each Document() call, so the id is read from the document that was loaded.
    // Element 0 is the text to drag.
    const std::string id = doc.Find("elements")->Items()[0].Find("id")->AsString();
    editor.SelectSet({id}, id);
    const int64_t gesture = editor.BeginGesture();
    CanvasLayer layer;
    layer.Update(View(*editor.VisibleScene(), ZoomArg(state)));
    Backing backing;
    double build = 0, canvas = 0;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        const auto t0 = std::chrono::steady_clock::now();
        // The clock is read on both sides of this call, so the preview and the canvas work are
        // summed apart within the same frame.
        editor.PreviewMove(gesture, flip ? 0.5 : 0, 0);
        const auto t1 = std::chrono::steady_clock::now();
        layer.Update(View(*editor.VisibleScene(), ZoomArg(state)));
        backing.Blit(*layer.Pixels());
        const auto t2 = std::chrono::steady_clock::now();
        build += std::chrono::duration<double>(t1 - t0).count();
        canvas += std::chrono::duration<double>(t2 - t1).count();
    }
    // Turns summed seconds into milliseconds per frame: 0.5 s over 100 iterations gives 5.
    state.counters["scene_build_ms"] = build / double(state.iterations()) * 1e3;
    state.counters["canvas_ms"] = canvas / double(state.iterations()) * 1e3;
    // This is the last frame's count, not a mean as in BM_DragFrame.
    state.counters["redrawn_px"] = double(layer.RedrawnPixels());
}
BENCHMARK(BM_EngineDragFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The canvas widget on the offscreen platform in a 1920 × 1080 viewer: each frame is its
// paint of the viewport (layer update, blit, editing marks) into a backing image.
struct Widget {
    // Declared first and so destroyed last, because the canvas is given its address.
    StageEditor editor{Shaper()};
    QScrollArea scroll;
    PaperCanvas* canvas = nullptr;
    std::unique_ptr<CanvasWorkspace> workspace;
    QImage frame{kW, kH, QImage::Format_ARGB32_Premultiplied};
    std::string dragged;

    explicit Widget(double zoom) {
        const JsonValue doc = Document();
        editor.CurrentDocument().New(doc, false);
        dragged = doc.Find("elements")->Items()[0].Find("id")->AsString();
        canvas = new PaperCanvas(&editor, nullptr, nullptr);
        workspace = std::make_unique<CanvasWorkspace>(scroll, *canvas);
        scroll.setFrameShape(QFrame::NoFrame);
        // Without bars or a frame the viewport has the full 1920 × 1080, the area the layer
        // benchmarks use. The hidden bar still holds a value, which BM_WidgetScroll40 changes.
        scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll.resize(kW, kH);
        scroll.show();
        // Delivers the pending show and resize events before the document is fitted to the
        // viewport.
        QApplication::processEvents();
        workspace->FitEditorDocument();
        // A zoom of 0 keeps the fit made just above.
        if (zoom > 0) {
            workspace->ZoomNow(zoom);
        }
        editor.SelectSet({dragged}, dragged);
        // Paints once here, so the first drawing stays out of the timed loops.
        Paint();
    }
    // The workspace was made with references to the scroll area and the canvas, so it goes while
    // both still exist.
    ~Widget() { workspace.reset(); }
    void Paint() {
        const CanvasView::Point o = canvas->View().Offset();
        // DrawChildren alone leaves out the widget's window background, so the frame is filled
        // first.
        frame.fill(QColor(0xED, 0xF0, 0xF2));
        // The region starts at the view's offset and thus picks the visible part of the canvas;
        // render maps its top left corner to (0, 0) of the frame.
        canvas->render(&frame, QPoint(), QRegion(int(o.X), int(o.Y), kW, kH), QWidget::DrawChildren);
    }
};

void BM_WidgetDragFrame(benchmark::State& state) {
    Widget w(state.range(0) == 0 ? 0 : 4.0);
    const int64_t gesture = w.editor.BeginGesture();
    double build = 0, canvas = 0;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        const auto t0 = std::chrono::steady_clock::now();
        w.editor.PreviewMove(gesture, flip ? 0.5 : 0, 0);
        const auto t1 = std::chrono::steady_clock::now();
        // Painting is called directly instead of waiting for a paint event, so the canvas time
        // falls between these two clock readings.
        w.Paint();
        const auto t2 = std::chrono::steady_clock::now();
        build += std::chrono::duration<double>(t1 - t0).count();
        canvas += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["scene_build_ms"] = build / double(state.iterations()) * 1e3;
    state.counters["canvas_ms"] = canvas / double(state.iterations()) * 1e3;
}
BENCHMARK(BM_WidgetDragFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A click that selects another element: the same scene, other marks.
void BM_WidgetSelectionFrame(benchmark::State& state) {
    Widget w(state.range(0) == 0 ? 0 : 4.0);
    const std::vector<JsonValue> elements = w.editor.Elements();
    const std::string other = ValueRules::S(elements[1], "id");
    bool flip = false;
    for (auto _ : state) {
        // The constructor left the dragged text selected, so the first pass picks the other one
        // and the selection changes in each frame.
        flip = !flip;
        const std::string& id = flip ? other : w.dragged;
        w.editor.SelectSet({id}, id);
        w.Paint();
    }
}
BENCHMARK(BM_WidgetSelectionFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WidgetScroll40(benchmark::State& state) {
    Widget w(state.range(0) == 0 ? 0 : 4.0);
    QScrollBar* bar = w.scroll.verticalScrollBar();
    int64_t step = 0;
    for (auto _ : state) {
        // Goes 20 steps down and 20 back. QScrollBar clamps the value to its range, so at an end a
        // step may be shorter than 40 px or nothing.
        bar->setValue(bar->value() + ((step++ / 20) % 2 ? -40 : 40));
        w.Paint();
    }
}
BENCHMARK(BM_WidgetScroll40)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor once more at the end, warmed like the rows it is compared with.
BENCHMARK(BM_BareBlit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The platform is set before QApplication, which reads it when constructed, and an existing value
// is kept. QApplication takes its own options out of argv before the benchmark library parses the
// rest.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
