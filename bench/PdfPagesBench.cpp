// Page 1 of an A4 PDF drawn as a 2048-pixel picture: our reader (file to PNG) beside poppler's
// own tools run as processes on the same file (pdftoppm with Splash, pdftocairo with cairo),
// and beside a bare poppler-glib draw onto cairo with no limits, no PNG.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <poppler/glib/poppler.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/storage/Paths.h"
#include "render/pdf/PopplerPdfPages.h"

namespace {

namespace fs = std::filesystem;

// Empty until main makes the run's folder, so Page and RunTool may be called only after that. It
// holds dense.pdf and the out.png that both command-line tools overwrite.
fs::path g_dir;

// Copies the whole stream buffer in one go. A file that cannot be opened comes back as an empty
// vector, not as an error.
std::vector<uint8_t> Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    std::string s = out.str();
    return {s.begin(), s.end()};
}

// A dense A4 page as cairo writes it: text lines, a grid of shapes, and a photo-like image.
void WriteDensePage(const fs::path& path) {
    // A4 in points: 210 / 25.4 * 72 and 297 / 25.4 * 72.
    const double w = 595.2755905511812;
    const double h = 841.8897637795277;
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 9);
    // Baselines run from 40 to 40 + 39 * 11 = 469, which keeps the text above the circles, whose
    // first row is centred at 500.
    for (int line = 0; line < 40; ++line) {
        cairo_move_to(cr, 36, 40 + line * 11);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_show_text(cr, "Lorem ipsum dolor sit amet, consectetur adipiscing elit 0123456789");
    }
    // Twenty rows of twenty circles. The fill clears the current path, so a circle never joins the
    // one before it; the alpha of 0.8 puts transparency into the page.
    for (int i = 0; i < 400; ++i) {
        cairo_set_source_rgba(cr, (i % 7) / 7.0, (i % 5) / 5.0, (i % 3) / 3.0, 0.8);
        cairo_arc(cr, 40 + (i % 20) * 26, 500 + (i / 20) * 14, 6, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 300);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image));
    // Cairo gives the stride in bytes, while the loop indexes 32-bit pixels, hence the division by
    // 4.
    int stride = cairo_image_surface_get_stride(image) / 4;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) {
            uint32_t r = (x * 255) / 400;
            uint32_t g = (y * 255) / 300;
            // Stays within 1 to 255, so blue cannot spill into the green bits when the channels
            // are packed.
            uint32_t b = static_cast<uint32_t>(128 + 127 * std::sin(x * 0.05) * std::cos(y * 0.07));
            data[y * stride + x] = (r << 16) | (g << 8) | b;
        }
    }
    // Cairo must be told about pixels written behind its back before the surface is used as a
    // source.
    cairo_surface_mark_dirty(image);
    cairo_save(cr);
    // The 400 by 300 image covers 240 by 180 points from (300, 60), over the right part of the
    // text. The save and restore around it keep the scaling off whatever is drawn later.
    cairo_translate(cr, 300, 60);
    cairo_scale(cr, 0.6, 0.6);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
    cairo_show_page(cr);
    // The context holds a reference to the surface, so both must go before the PDF is finished and
    // its closing part is on disk.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// The benchmark argument picks the file: 0 is the simple test page, anything else the page
// WriteDensePage made. Label tests the same argument and has to stay in step.
fs::path Page(int which) {
    return which == 0 ? fs::path(DADUZ_TEST_DATA) / "pdf" / "a4.pdf" : g_dir / "dense.pdf";
}

void Label(benchmark::State& state) {
    state.SetLabel(state.range(0) == 0 ? "simple A4 (4 shapes)"
                                       : "dense A4 (text, 400 shapes, image)");
}

void BM_OurRenderToPng(benchmark::State& state) {
    const auto selection =
        daduz::Paths::Selection::Make(Page(static_cast<int>(state.range(0))).string(), false);
    size_t png = 0;
    for (auto _ : state) {
        auto image = daduz::PopplerPdfPages::Render(selection, 1, 2048);
        png = image.Png->size();
        benchmark::DoNotOptimize(image);
    }
    state.counters["png_bytes"] = static_cast<double>(png);
    Label(state);
}

// The drawing alone: poppler-glib onto a transparent cairo surface of the same size.
void BM_BarePopplerGlibDraw(benchmark::State& state) {
    // Read before the timed loop, so the figure covers parsing and drawing but no file access.
    std::vector<uint8_t> bytes = Bytes(Page(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        // Wraps the vector without copying it, so bytes has to outlive the document.
        GBytes* data = g_bytes_new_static(bytes.data(), bytes.size());
        PopplerDocument* document = poppler_document_new_from_bytes(data, nullptr, nullptr);
        // poppler-glib counts pages from 0, while the other three benchmarks ask for page 1.
        PopplerPage* page = poppler_document_get_page(document, 0);
        double w = 0;
        double h = 0;
        poppler_page_get_size(page, &w, &h);
        // The longer side becomes 2048: for 595.28 by 841.89 points the scale is about 2.43 and
        // the width 1448. The surface height is fixed at 2048, so this fits portrait pages only.
        double scale = 2048 / std::max(w, h);
        cairo_surface_t* surface = cairo_image_surface_create(
            CAIRO_FORMAT_ARGB32, static_cast<int>(std::lround(w * scale)), 2048);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        poppler_page_render(page, cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        g_object_unref(page);
        g_object_unref(document);
        g_bytes_unref(data);
    }
    Label(state);
}

// With -singlefile the tool adds no page number to the output name, so the result is out.png. The
// command goes through a shell, and the time includes starting it and the tool.
void RunTool(benchmark::State& state, const std::string& tool) {
    const std::string command = tool + " -png -singlefile -f 1 -l 1 -scale-to 2048 '" +
                                Page(static_cast<int>(state.range(0))).string() + "' '" +
                                (g_dir / "out").string() + "' >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError((tool + " failed").c_str());
            // SkipWithError does not leave the loop by itself.
            break;
        }
    }
    state.counters["png_bytes"] = static_cast<double>(fs::file_size(g_dir / "out.png"));
    Label(state);
}

void BM_PdftoppmProcess(benchmark::State& state) {
    RunTool(state, "pdftoppm");
}

void BM_PdftocairoProcess(benchmark::State& state) {
    RunTool(state, "pdftocairo");
}

BENCHMARK(BM_OurRenderToPng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePopplerGlibDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdftoppmProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdftocairoProcess)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of BENCHMARK_MAIN because the folder and dense.pdf must exist before the
// first benchmark runs. mkdtemp replaces the X's in place, so pattern then holds the real name.
int main(int argc, char** argv) {
    std::string pattern = (fs::temp_directory_path() / "daduz-pdf-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        return 1;
    }
    g_dir = pattern;
    WriteDensePage(g_dir / "dense.pdf");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(g_dir);
    return 0;
}
