// PDF documents through the pipeline (path text parsed per page, capped temporary file,
// page-box update, read back) beside a bare cairo PDF surface drawing the same, already
// parsed paths into memory.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "barcode/Zint.h"
#include "render/geometry/VectorPath.h"
#include "render/output/OutputFormats.h"
#include "render/pdf/PdfPipeline.h"
#include "render/scene/Scene.h"

using namespace daduz;

namespace {

// PDF points in a millimetre; a 58 mm label is about 164.4 points wide.
constexpr double kMm = 72.0 / 25.4;
constexpr char kMarkingCode[] =
    "(01)04600000000008(21)Qw7!xY9aB3cD5(91)EE06(92)dGVzdGluZ2NyeXB0b3RhaWw=";

// Turns a corner and a size into the two corners AddRect takes. The result is SVG text because
// that is what a ScenePath carries, which leaves the parsing to whoever draws the scene.
std::string RectSvg(float x, float y, float w, float h) {
    VectorPath p;
    p.AddRect({x, y, x + w, y + h});
    return p.ToSvg();
}

// One line of text as glyph-like outlines: a bowl of cubics with a counter of quadratics.
std::string TextLine(float x, float y, float size, int glyphs) {
    VectorPath p;
    for (int i = 0; i < glyphs; ++i) {
        // The step is 0.62 of the size and a bowl is 0.55 wide, leaving a gap of 0.07. Sixteen
        // glyphs at size 11 span 15 * 6.82 + 6.05, about 108 points.
        const float gx = x + i * size * 0.62f;
        p.MoveTo(gx, y + size * 0.5f);
        p.CubicTo(gx, y, gx + size * 0.55f, y, gx + size * 0.55f, y + size * 0.5f);
        p.CubicTo(gx + size * 0.55f, y + size, gx, y + size, gx, y + size * 0.5f);
        p.Close();
        // The counter runs the opposite way round to the bowl, so it is a hole under the even-odd
        // and the winding rule alike.
        p.MoveTo(gx + size * 0.15f, y + size * 0.5f);
        p.QuadTo(gx + size * 0.27f, y + size * 0.8f, gx + size * 0.4f, y + size * 0.5f);
        p.QuadTo(gx + size * 0.27f, y + size * 0.2f, gx + size * 0.15f, y + size * 0.5f);
        p.Close();
    }
    return p.ToSvg();
}

// The engine's rectangles of a symbol as one outline, `unit` points an engine unit, at (x, y).
std::string Symbol(std::string_view kind, std::string_view value, float x, float y, float unit) {
    // The size argument is two engine units turned from points into millimetres: a unit of 0.45
    // gives about 0.3175 mm.
    const BarcodeRecord record = Zint::Encode(kind, value, false, 2 * unit / kMm, 0, 0);
    VectorPath p;
    // All rectangles go into one path, so a symbol is a single fill however many bars or cells it
    // has.
    for (const VectorRect& r : record.Rects()) {
        p.AddRect({x + r.X * unit, y + r.Y * unit, x + (r.X + r.W) * unit, y + (r.Y + r.H) * unit});
    }
    return p.ToSvg();
}

// A 58 × 40 mm marking-code label: paper, a frame, three text lines, an EAN-13 and the
// GS1 DataMatrix of a marking code.
std::vector<ScenePath> LabelPaths(float dx, float dy, bool paper) {
    const float w = float(58 * kMm), h = float(40 * kMm);
    std::vector<ScenePath> paths;
    // A label has seven paths with its paper and six without. The sheet asks for none, as it lays
    // one paper under all its labels.
    if (paper) {
        paths.push_back({"$paper", "paper", RectSvg(dx, dy, w, h), 0, "#ffffffff", false});
    }
    // The frame is the one path with a stroke width above 0, so it is outlined while the rest are
    // filled. Its inset is 3 points on each side, hence the 6 taken off width and height.
    paths.push_back(
        {"frame", "shape", RectSvg(dx + 3, dy + 3, w - 6, h - 6), 0.8f, "#ff000000", false});
    paths.push_back({"title", "text", TextLine(dx + 8, dy + 8, 11, 16), 0, std::nullopt, true});
    paths.push_back({"line1", "text", TextLine(dx + 8, dy + 22, 7, 24), 0, std::nullopt, true});
    paths.push_back({"line2", "text", TextLine(dx + 8, dy + 32, 7, 20), 0, "#ff404040", true});
    paths.push_back({"ean", "barcode", Symbol("ean13", "4601234567893", dx + 8, dy + 50, 0.45f), 0,
                     std::nullopt, false});
    paths.push_back({"dm", "barcode",
                     Symbol("gs1DataMatrix", kMarkingCode, dx + 114, dy + 50, 0.7f), 0,
                     std::nullopt, false});
    return paths;
}

// Wraps the paths in a Scene and derives the element order from them. The digest is the same
// constant for any scene made here, so it does not tell two of them apart.
Scene MakeScene(double wPt, double hPt, std::vector<ScenePath> paths) {
    Scene::Members m;
    m.WidthPt = wPt;
    m.HeightPt = hPt;
    m.Digest = "bench";
    auto order = std::make_shared<std::vector<std::string>>();
    // Folds only neighbouring repeats: ids a, a, b give a, b, but a, b, a stays as three entries,
    // so the paths of one element must stand together. This has to run before the paths are moved
    // away below.
    for (const ScenePath& p : paths) {
        if (order->empty() || order->back() != p.ElementId) {
            order->push_back(p.ElementId);
        }
    }
    m.Paths = std::make_shared<const std::vector<ScenePath>>(std::move(paths));
    m.Order = std::move(order);
    return Scene(std::move(m));
}

Scene SampleLabel() {
    return MakeScene(58 * kMm, 40 * kMm, LabelPaths(0, 0, true));
}

// An A4 sheet of 24 labels, 3 × 8 at 64 × 36 mm steps, each label's paths placed as
// composition places them (element ids made unique per cell).
Scene SheetOf24() {
    // Ends up with 1 + 24 * 6 = 145 paths.
    std::vector<ScenePath> paths;
    // Goes in first so that it lies beneath the labels.
    paths.push_back({"$sheet-paper", "paper", RectSvg(0, 0, float(210 * kMm), float(297 * kMm)), 0,
                     "#ffffffff", false});
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Taken by value because the id is changed and the path then moved into the sheet. The
            // last column starts at 9 + 2 * 64 = 137 mm and ends at 195 mm, inside the 210 mm
            // sheet.
            for (ScenePath p :
                 LabelPaths(float((9 + col * 64) * kMm), float((4.5 + row * 36) * kMm), false)) {
                // The suffix runs from 0 to 7 * 3 + 2 = 23. Without it, the same element in
                // different labels would share an id.
                p.ElementId += "-" + std::to_string(row * 3 + col);
                paths.push_back(std::move(p));
            }
        }
    }
    return MakeScene(210 * kMm, 297 * kMm, std::move(paths));
}

// Times whole documents in which every page is the same scene. The scene is built once before the
// loop, so encoding the barcodes is not measured.
void Pipeline(benchmark::State& state, Scene (*make)()) {
    const Scene scene = make();
    const int32_t pages = int32_t(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        // Built anew in each iteration because the call below moves it away. The page callback
        // refers to the local scene, and get() waits for the result while that scene is still
        // alive.
        PdfPipeline::Request request;
        request.PageCount = pages;
        request.Pages = [&](int32_t) { return scene.Retain(); };
        request.Environments = OutputFormats::Environments();
        bytes = PdfPipeline::PdfFile(std::move(request)).get().size();
        benchmark::DoNotOptimize(bytes);
    }
    // Pages of all iterations over the measured time: 5 iterations of 1000 pages count as 5000.
    state.counters["pages/s"] =
        benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["file_KiB"] = double(bytes) / 1024;
    state.counters["charge_per_page"] = double(PdfPipeline::PageCharge(scene));
}

// Cairo hands over the document in pieces as it produces them, so this appends. The closure is the
// string given to cairo_pdf_surface_create_for_stream, which must live until the surface is
// finished.
cairo_status_t ToMemory(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The same geometry handed to cairo directly: paths parsed once, no budget, no file.
void BareCairo(benchmark::State& state, Scene (*make)()) {
    const Scene scene = make();
    // Holds what drawing needs, already parsed, so that no path text is read in the timed loop.
    struct Shape {
        VectorPath path;
        uint32_t argb;
        float stroke;
    };
    std::vector<Shape> shapes;
    for (const ScenePath& p : scene.Paths()) {
        shapes.push_back({*VectorPath::FromSvg(p.Svg, p.EvenOdd), p.Argb(), p.StrokeWidth});
    }
    const int32_t pages = int32_t(state.range(0));
    std::string out;
    for (auto _ : state) {
        // Emptied for each document, so the size reported at the end is that of one file.
        out.clear();
        // The 1 by 1 size is a placeholder; each page sets its own below, which cairo allows only
        // before anything is drawn on that page.
        cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(&ToMemory, &out, 1, 1);
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Daduz Dorvane");
        for (int32_t i = 0; i < pages; ++i) {
            cairo_pdf_surface_set_size(surface, float(scene.WidthPt()), float(scene.HeightPt()));
            // A fresh context per page starts from cairo's default state, with no colour or line
            // width left from the page before.
            cairo_t* cr = cairo_create(surface);
            for (const Shape& s : shapes) {
                cairo_new_path(cr);
                const auto& pts = s.path.Points();
                // Index of the next unread point. Move and Line use one, Quad two, Cubic three and
                // Close none, so Move, Cubic, Cubic, Close takes seven; a wrong step would shift
                // every later point.
                size_t k = 0;
                for (PathVerb verb : s.path.Verbs()) {
                    switch (verb) {
                        case PathVerb::Move:
                            cairo_move_to(cr, pts[k].X, pts[k].Y), ++k;
                            break;
                        case PathVerb::Line:
                            cairo_line_to(cr, pts[k].X, pts[k].Y), ++k;
                            break;
                        // Cairo has no quadratic curves, so the same curve is drawn as a cubic
                        // whose controls lie two thirds of the way from each end to the
                        // quadratic's control. From (0, 0) by (3, 6) to (6, 0), they are (2, 4)
                        // and (4, 4). The start is not among the verb's points and comes from
                        // cairo's current point.
                        case PathVerb::Quad: {
                            double x0, y0;
                            cairo_get_current_point(cr, &x0, &y0);
                            const auto q = pts[k], e = pts[k + 1];
                            cairo_curve_to(cr, x0 + 2.0 / 3 * (q.X - x0), y0 + 2.0 / 3 * (q.Y - y0),
                                           e.X + 2.0 / 3 * (q.X - e.X), e.Y + 2.0 / 3 * (q.Y - e.Y),
                                           e.X, e.Y);
                            k += 2;
                            break;
                        }
                        case PathVerb::Cubic:
                            cairo_curve_to(cr, pts[k].X, pts[k].Y, pts[k + 1].X, pts[k + 1].Y,
                                           pts[k + 2].X, pts[k + 2].Y);
                            k += 3;
                            break;
                        case PathVerb::Close:
                            cairo_close_path(cr);
                            break;
                    }
                }
                // Alpha is the top byte, then red, green and blue: 0xFF404040 is opaque with 64 /
                // 255, about 0.25, in each channel.
                cairo_set_source_rgba(cr, ((s.argb >> 16) & 0xFF) / 255.0,
                                      ((s.argb >> 8) & 0xFF) / 255.0, (s.argb & 0xFF) / 255.0,
                                      (s.argb >> 24) / 255.0);
                if (s.stroke > 0) {
                    cairo_set_line_width(cr, s.stroke);
                    cairo_stroke(cr);
                } else {
                    // Set for each filled shape because the rule stays in the context and would
                    // otherwise carry over to the next one.
                    cairo_set_fill_rule(
                        cr, s.path.EvenOdd() ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
                    cairo_fill(cr);
                }
            }
            cairo_show_page(cr);
            cairo_destroy(cr);
        }
        // Finishing sends the rest of the document through ToMemory, so out is complete only from
        // here on.
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["pages/s"] =
        benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["file_KiB"] = double(out.size()) / 1024;
}

// The argument is the number of pages. Each pair draws the same scene the same number of times, so
// its figures compare directly; the one-page run at the end shows what a document costs when there
// are no further pages to spread it over.
BENCHMARK_CAPTURE(Pipeline, label, &SampleLabel)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BareCairo, label, &SampleLabel)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pipeline, a4_24, &SheetOf24)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BareCairo, a4_24, &SheetOf24)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pipeline, label_one_page, &SampleLabel)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

// The temporary files go to a data root of the run's own.
int main(int argc, char** argv) {
    // An array and not a pointer to a literal, since mkdtemp writes the final name into it.
    char folder[] = "/tmp/daduz-pdf-bench-XXXXXX";
    if (!::mkdtemp(folder)) {
        return 1;
    }
    ::setenv("HOME", folder, 1);
    ::setenv("XDG_DATA_HOME", (std::string(folder) + "/share").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    return 0;
}
