// A PDF page put into a label as the main window does it: the file read once with its
// digest, the page count and the 2048-pixel page drawn from those bytes on the PDF workers,
// the file read and digested again, the picture added to the label. Beside it, in the same
// run, the page drawn alone from the file (the floor); the part that runs on the interface
// thread (reads, digests, adding the picture) is reported on its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "authoring/PictureRules.h"
#include "core/base/Errors.h"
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

std::string Read(const std::string& path) {
    const auto failure = [] { return std::make_exception_ptr(InvalidDataError("read")); };
    return *Paths::ReadBounded(path, PictureRules::kMaxPdfBytes, failure, failure, nullptr, false);
}

void BM_PdfPageInsert(benchmark::State& state) {
    Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    TextShaper shaper;
    StageEditor editor(shaper);
    editor.New(58, 40);
    const Paths::Selection file = Paths::Selection::Make(kPdf, false);
    double ours = 0, floor = 0, ui = 0, add = 0, inspect = 0;
    for (auto _ : state) {
        floor += Seconds([&] {
            benchmark::DoNotOptimize(PopplerPdfPages::Render(file, 1, PictureRules::kPageLongest));
        });
        ours += Seconds([&] {
            PictureRules::PdfRead first;
            PdfPages::Bytes bytes;
            ui += Seconds([&] {
                const std::string read = Read(file.Path);
                first = PictureRules::PdfRead::Of(read);
                bytes = std::make_shared<const std::vector<uint8_t>>(read.begin(), read.end());
            });
            int count = 0;
            inspect += Seconds([&] { count = PdfPages::InspectBytes(bytes, 1).get().Count; });
            const PdfPages::PageImage image =
                PdfPages::RenderBytes(bytes, count >= 1 ? 1 : 0, PictureRules::kPageLongest).get();
            ui += Seconds([&] {
                if (PictureRules::PdfRead::Of(Read(file.Path)) != first)
                    state.SkipWithError("the file changed");
                add += Seconds([&] {
                    editor.ImportBytes(*image.Png, "image/png",
                                       PictureRules::PageName("a4.pdf", 1), false, std::nullopt);
                });
            });
        });
        state.PauseTiming();
        editor.CurrentDocument().Undo();
        state.ResumeTiming();
    }
    state.counters["ratio_to_floor"] = ours / floor;
    const double n = static_cast<double>(state.iterations());
    state.counters["ui_thread_ms"] = 1000 * ui / n;
    state.counters["adding_ms"] = 1000 * add / n;
    state.counters["page_count_ms"] = 1000 * inspect / n;
}
BENCHMARK(BM_PdfPageInsert)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace daduz

BENCHMARK_MAIN();
