// The page-box update of a finished cairo PDF (label-sized pages with a few shapes each),
// beside cairo writing the same pages in the same run: the update should cost a small part
// of the writing it corrects.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "render/pdf/ControlledPdfFile.h"

namespace {

constexpr double kPt = 72 / 25.4;

// Called by cairo with each piece of output. The bytes are not null-terminated, so the length
// decides how much is appended.
cairo_status_t Collect(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string WritePages(int pages) {
    std::string pdf;
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(Collect, &pdf, 58 * kPt, 40 * kPt);
    cairo_t* cr = cairo_create(surface);
    for (int p = 0; p < pages; ++p) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        // Bar widths cycle through 0.3, 0.6 and 0.9 mm. The last bar starts at 5 + 29 * 1.5 = 48.5
        // mm and ends at 49.4, within the 58 mm page.
        for (int bar = 0; bar < 30; ++bar) {
            cairo_rectangle(cr, (5 + bar * 1.5) * kPt, 10 * kPt, (0.3 + (bar % 3) * 0.3) * kPt,
                            20 * kPt);
        }
        cairo_fill(cr);
        cairo_rectangle(cr, 1 * kPt, 1 * kPt, 56 * kPt, 38 * kPt);
        cairo_stroke(cr);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Makes cairo write the rest of the file through Collect; before this the string is not a
    // complete PDF.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return pdf;
}

void BM_CairoWritesPages(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(WritePages(pages));
    }
    state.SetItemsProcessed(state.iterations() * pages);
}

void BM_UpdatePageBoxes(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    const std::string pdf = WritePages(pages);
    // One size for each page, equal to the size the surface was made with.
    const std::vector<daduz::PdfPageSize> sizes(static_cast<size_t>(pages), {58 * kPt, 40 * kPt});
    // A file in memory, so no disk time enters the result.
    int fd = ::memfd_create("update", MFD_CLOEXEC);
    for (auto _ : state) {
        state.PauseTiming();
        // Cuts off the update left by the iteration before, so each Append starts from the same
        // finished PDF; writing alone would replace only the beginning.
        if (::ftruncate(fd, 0) != 0 ||
            ::pwrite(fd, pdf.data(), pdf.size(), 0) != static_cast<ssize_t>(pdf.size())) {
            state.SkipWithError("memfd write failed");
            break;
        }
        state.ResumeTiming();
        daduz::ControlledPdfFile::Append(fd, sizes);
    }
    state.counters["file_bytes"] = static_cast<double>(pdf.size());
    // The file still holds the last update, so its end minus the original size is what one Append
    // added.
    state.counters["update_bytes"] = static_cast<double>(::lseek(fd, 0, SEEK_END)) - pdf.size();
    ::close(fd);
    state.SetItemsProcessed(state.iterations() * pages);
}

BENCHMARK(BM_CairoWritesPages)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdatePageBoxes)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
