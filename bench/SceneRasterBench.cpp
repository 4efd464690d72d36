// Print rasters of label scenes through the drawing layer (SVG path text parsed per draw,
// element order, clips, DIB record) beside the same geometry drawn with raw cairo calls.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "render/draw/DibRaster.h"
#include "render/scene/Scene.h"

using namespace daduz;

namespace {

// Points per millimetre, 72 / 25.4. A 58 mm width becomes about 164.41 pt.
constexpr double kMm = 2.834645669291339;

// A glyph-like outline: an outer bowl of cubics and a counter, the load of shaped text.
std::string Glyph(float x, float y, float s) {
    VectorPath p;
    p.MoveTo(x, y + s * 0.5f);
    p.CubicTo(x, y, x + s * 0.6f, y, x + s * 0.6f, y + s * 0.5f);
    p.CubicTo(x + s * 0.6f, y + s, x, y + s, x, y + s * 0.5f);
    p.Close();
    // The counter runs the opposite way round to the bowl: the bowl goes left to right over the
    // top, this contour along the bottom. Under the nonzero winding rule, cairo's default, the two
    // cancel and the middle stays a hole. Reversing either one would fill it.
    p.MoveTo(x + s * 0.15f, y + s * 0.5f);
    p.QuadTo(x + s * 0.3f, y + s * 0.8f, x + s * 0.45f, y + s * 0.5f);
    p.QuadTo(x + s * 0.3f, y + s * 0.2f, x + s * 0.15f, y + s * 0.5f);
    p.Close();
    return p.ToSvg();
}

// Bars of a linear code: fixed pseudo-random module widths, one outline of rectangles.
std::string Bars(float x, float y, float module, float height, int modules) {
    // The fixed seed gives the same bars in every run, so timings compare like with like.
    std::mt19937 rng(128);
    VectorPath p;
    float at = x;
    bool dark = true;
    // Dark and light runs alternate, starting dark, each 1 to 4 modules wide. The limit is tested
    // before a run is added, so the last may pass it by up to three: from 89 of 90, a run of 4
    // ends at 93.
    for (int used = 0; used < modules;) {
        const int w = 1 + int(rng() % 4);
        if (dark) {
            p.AddRect({at, y, at + w * module, y + height});
        }
        at += w * module;
        used += w;
        dark = !dark;
    }
    return p.ToSvg();
}

// A square matrix code: n × n modules, about half dark.
std::string Matrix(float x, float y, float module, int n) {
    std::mt19937 rng(71);
    VectorPath p;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            // The bottom row and left column are solid. The generator is not called for them, so
            // reordering these conditions would change the whole pattern. For n = 20 that is 39
            // solid modules and 361 drawn by chance.
            if (r == n - 1 || c == 0 || rng() % 2) {
                p.AddRect(
                    {x + c * module, y + r * module, x + (c + 1) * module, y + (r + 1) * module});
            }
        }
    }
    return p.ToSvg();
}

Scene::Members Label(double wMm, double hMm, int textLines, int glyphsPerLine, float glyphPt,
                     int barModules, int matrixModules) {
    Scene::Members m;
    m.WidthPt = wMm * kMm;
    m.HeightPt = hMm * kMm;
    m.Digest = "bench";
    auto paths = std::make_shared<std::vector<ScenePath>>();
    VectorPath paper;
    paper.AddRect({0, 0, float(m.WidthPt), float(m.HeightPt)});
    m.ClipSvg = paper.ToSvg();
    paths->push_back({"$paper", "paper", paper.ToSvg(), 0, "#ffffffff", false});
    // Holds an id once, while the glyphs of a line share their line's id across many paths. The
    // small label has 7 entries here for 58 paths: the paper, 54 glyphs, two symbols and the
    // frame.
    std::vector<std::string> order{"$paper"};
    for (int line = 0; line < textLines; ++line) {
        const std::string id = "text" + std::to_string(line);
        order.push_back(id);
        for (int g = 0; g < glyphsPerLine; ++g) {
            // Glyphs are 0.6 of their size wide and step by 0.7, so neighbours don't touch.
            paths->push_back({id, "text",
                              Glyph(6 + g * glyphPt * 0.7f, 6 + line * glyphPt * 1.3f, glyphPt), 0,
                              std::nullopt, false});
        }
    }
    const float module = float(0.33 * kMm);
    const float barsTop = float(m.HeightPt * 0.55);
    paths->push_back({"code128", "code128",
                      Bars(8, barsTop, module, float(m.HeightPt * 0.3), barModules), 0,
                      std::nullopt, false});
    // Modules are 1.5 times those of the bars, and x is worked back from the right edge to leave 8
    // pt. On the small label, 20 modules take about 28.06 pt, so x is about 128.35.
    paths->push_back({"dm", "datamatrix",
                      Matrix(float(m.WidthPt - 8 - matrixModules * module * 1.5f), barsTop,
                             module * 1.5f, matrixModules),
                      0, std::nullopt, false});
    paths->push_back(
        {"frame", "rectangle",
         "M3 3H" + std::to_string(m.WidthPt - 3) + "V" + std::to_string(m.HeightPt - 3) + "H3Z", 1,
         std::nullopt, false});
    // Appended in the same sequence as the paths, so drawing by this order and walking the path
    // list, as the raw cairo loop does, layer the label alike.
    order.insert(order.end(), {"code128", "dm", "frame"});
    m.Paths = paths;
    m.Order = std::make_shared<const std::vector<std::string>>(order);
    return m;
}

Scene::Members SmallLabel() {
    return Label(58, 40, 3, 18, 7, 90, 20);
}
Scene::Members ShippingLabel() {
    // Fourteen lines of 30 glyphs make 420 glyph paths against the small label's 54, with a 40 ×
    // 40 matrix in place of 20 × 20.
    return Label(100, 150, 14, 30, 10, 160, 40);
}

void BM_DrawingLayer(benchmark::State& state, Scene::Members (*make)(), double dpi) {
    // Made once before timing, so generating the outlines is not measured.
    Scene scene(make());
    for (auto _ : state) {
        auto r = DibRaster::Bgra(scene, false, dpi, dpi);
        benchmark::DoNotOptimize(r.Bytes->data());
    }
    // One item is one label, so the items rate reads as labels per second.
    state.SetItemsProcessed(state.iterations());
}

// The reference: the same outlines, parsed once in advance, drawn with cairo directly.
void BM_RawCairo(benchmark::State& state, Scene::Members (*make)(), double dpi) {
    Scene scene(make());
    // The pointers refer to the scene's own paths, so the scene must outlive this list.
    std::vector<std::pair<VectorPath, const ScenePath*>> parsed;
    for (const ScenePath& p : scene.Paths()) {
        parsed.emplace_back(p.Parse(), &p);
    }
    // Points to pixels at 72 to the inch, rounded up so a partial pixel at the edge is kept. At
    // 203 dpi, 58 × 40 mm gives 463.54 × 319.69, hence 464 × 320.
    const int w = int(std::ceil(scene.WidthPt() * dpi / 72)),
              h = int(std::ceil(scene.HeightPt() * dpi / 72));
    for (auto _ : state) {
        // Allocated and zeroed inside the loop, so the cost of a new raster counts here. The
        // surface borrows this memory and has to be destroyed before the vector goes.
        std::vector<uint8_t> pixels(size_t(w) * h * 4);
        cairo_surface_t* s =
            cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, w, h, w * 4);
        cairo_t* cr = cairo_create(s);
        // White goes on before the scale and the clip, so it also covers the part of the edge
        // pixels that lies beyond the label.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_scale(cr, dpi / 72, dpi / 72);
        cairo_rectangle(cr, 0, 0, scene.WidthPt(), scene.HeightPt());
        cairo_clip(cr);
        for (const auto& [path, sp] : parsed) {
            const auto& pts = path.Points();
            // Index of the next unread point. Move and Line take one, Quad two, Cubic three and
            // Close none; a wrong step would shift the rest of the outline.
            size_t i = 0;
            // The pen position, kept because a quadratic needs its start point to be turned into a
            // cubic.
            PointF cur{};
            for (PathVerb v : path.Verbs()) {
                switch (v) {
                    case PathVerb::Move:
                        cur = pts[i++];
                        cairo_move_to(cr, cur.X, cur.Y);
                        break;
                    case PathVerb::Line:
                        cur = pts[i++];
                        cairo_line_to(cr, cur.X, cur.Y);
                        break;
                    case PathVerb::Quad: {
                        const PointF q = pts[i], e = pts[i + 1];
                        i += 2;
                        // Cairo has no quadratic call, so the curve is raised to an equal cubic,
                        // with control points two thirds of the way from either end to the
                        // quadratic's. With start 0, control 3 and end 6 they fall at 2 and 4.
                        cairo_curve_to(cr, cur.X + 2.0 / 3 * (q.X - cur.X),
                                       cur.Y + 2.0 / 3 * (q.Y - cur.Y), e.X + 2.0 / 3 * (q.X - e.X),
                                       e.Y + 2.0 / 3 * (q.Y - e.Y), e.X, e.Y);
                        cur = e;
                        break;
                    }
                    case PathVerb::Cubic:
                        cairo_curve_to(cr, pts[i].X, pts[i].Y, pts[i + 1].X, pts[i + 1].Y,
                                       pts[i + 2].X, pts[i + 2].Y);
                        cur = pts[i + 2];
                        i += 3;
                        break;
                    case PathVerb::Close:
                        cairo_close_path(cr);
                        break;
                }
            }
            const uint32_t c = sp->Argb();
            // Cairo takes channels from 0 to 1, with alpha in the top byte of the packed colour:
            // 0xFF000000 becomes 0, 0, 0, 1.
            cairo_set_source_rgba(cr, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0,
                                  (c & 255) / 255.0, (c >> 24) / 255.0);
            // A positive width means an outline, measured in points because of the scale above;
            // otherwise the shape is filled. Both calls also clear cairo's current path, so the
            // next shape starts empty.
            if (sp->StrokeWidth > 0) {
                cairo_set_line_width(cr, sp->StrokeWidth);
                cairo_stroke(cr);
            } else {
                cairo_fill(cr);
            }
        }
        cairo_destroy(cr);
        // Flushing completes pending drawing, so the pixels are final before the buffer is handed
        // on.
        cairo_surface_flush(s);
        cairo_surface_destroy(s);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// The arguments after the name go to the benchmark function, so both methods run on the same label
// at the same resolution.
BENCHMARK_CAPTURE(BM_DrawingLayer, label58x40_203dpi, SmallLabel, 203.0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RawCairo, label58x40_203dpi, SmallLabel, 203.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrawingLayer, label58x40_300dpi, SmallLabel, 300.0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RawCairo, label58x40_300dpi, SmallLabel, 300.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrawingLayer, shipping100x150_203dpi, ShippingLabel, 203.0)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RawCairo, shipping100x150_203dpi, ShippingLabel, 203.0)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
