// A PDF page put into a label as the main window does it: on the workers the file is read
// once with its digest, the page count and the 2048-pixel page (its pixels kept as they
// were encoded) come from those bytes, then the file is read and digested again and the
// page's picture checked; the interface thread only places the checked picture. Beside it, in the same run, the page drawn alone from
// the file on the PDF workers, where the program draws it (the floor), and on the calling
// thread. Reported on their own: the interface thread's part, the check, the page count
// and the page drawn from the bytes on the PDF workers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "authoring/PdfPageSource.h"
#include "authoring/PictureRules.h"
#include "core/document/Program.h"
#include "core/storage/Paths.h"
#include "editor/StageEditor.h"
#include "render/pdf/PdfPages.h"
#include "render/pdf/PopplerPdfPages.h"
#include "render/text/TextShaper.h"

namespace daduz {
namespace {

const std::string kPdf = std::string(DADUZ_TEST_DATA) + "/pdf/a4.pdf";

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PdfPageInsert(benchmark::State& state) {
    Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    TextShaper shaper;
    StageEditor editor(shaper);
    editor.New(58, 40);
    const Paths::Selection file = Paths::Selection::Make(kPdf, false);
    double ours = 0, floor = 0, direct = 0, ui = 0, check = 0, inspect = 0, render = 0;
    for (auto _ : state) {
        floor += Seconds([&] {
            benchmark::DoNotOptimize(PdfPages::Render(file, 1, PictureRules::kPageLongest).get());
        });
        direct += Seconds([&] {
            benchmark::DoNotOptimize(PopplerPdfPages::Render(file, 1, PictureRules::kPageLongest));
        });
        ours += Seconds([&] {
            const PdfPageSource source = PdfPageSource::Of(file);
            int count = 0;
            inspect += Seconds([&] { count = PdfPages::InspectBytes(source.Bytes, 1).get().Count; });
            std::optional<PdfPages::PageImage> image;
            render += Seconds([&] {
                image = PdfPages::RenderPicture(source.Bytes, count >= 1 ? 1 : 0,
                                                PictureRules::kPageLongest)
                            .get();
            });
            std::optional<CheckedPicture> picture;
            check += Seconds([&] { picture.emplace(source.Confirm(file, *image)); });
            ui += Seconds([&] {
                editor.ImportChecked(*picture, PictureRules::PageName("a4.pdf", 1), false,
                                     std::nullopt);
            });
        });
        state.PauseTiming();
        editor.CurrentDocument().Undo();
        state.ResumeTiming();
    }
    state.counters["ratio_to_floor"] = ours / floor;
    state.counters["ratio_to_direct_render"] = ours / direct;
    const double n = static_cast<double>(state.iterations());
    state.counters["ui_thread_ms"] = 1000 * ui / n;
    state.counters["check_ms"] = 1000 * check / n;
    state.counters["page_count_ms"] = 1000 * inspect / n;
    state.counters["floor_ms"] = 1000 * floor / n;
    state.counters["render_ms"] = 1000 * render / n;
}
BENCHMARK(BM_PdfPageInsert)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace daduz

BENCHMARK_MAIN();
