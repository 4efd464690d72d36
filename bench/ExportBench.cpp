// Export of a label to a file, each figure beside a floor measured in the same run:
//   - the sample label (its counter numbered) exported through the whole flow without its
//     dialogs (the format, the numbers question and the save panel answer at once) to PDF,
//     PNG at 300 dpi and SVG, beside building the same label's scene, its bytes
//     (OutputFormats::Bytes) and their atomic write (Paths::Atomic) alone;
//   - the same with the label's number written in, so that no number is reserved: what the
//     flow itself adds, without the numbering's two durable writes of the counter store;
//   - the interface thread's share of one such export: the flow runs on a stand-in
//     interface queue whose every item is timed, the scene, the bytes and the publication
//     going to the worker pool; the sum and the longest item (goal: at most 16 ms).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "BenchMeasures.h"
#include "OutputBenchHost.h"
#include "core/document/CompleteValues.h"
#include "core/document/DocumentFields.h"
#include "core/document/Program.h"
#include "core/json/StrictJson.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "editor/DocumentSession.h"
#include "output/LabelExport.h"
#include "output/ScriptedDialogs.h"
#include "output/TestOutputOwner.h"
#include "render/output/OutputFormats.h"
#include "render/text/TextShaper.h"
#include "ui/model/windows/AdditionalWindows.h"

using namespace daduz;
using namespace daduz::testing;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Outcome {
    bool done = false;
    int answer = 0;
    std::string failure;
};

Task<void> Exporting(IOutputOwner* owner, Outcome* out) {
    try {
        Task<int> exporting = LabelExport::ExportDaduz(*owner, false);
        out->answer = co_await std::move(exporting);
    } catch (const std::exception& e) {
        out->failure = e.what();
    }
    out->done = true;
}

}  // namespace

int main() {
    bench::OutputBenchRoot root("export-bench");
    const std::string& folder = root.folder;
    bench::TimedQueue ui;
    Executor::Scope scope(ui);
    bench::OutputBenchHost host(root);
    TextShaper& shaper = host.shaper;
    TestOwner& owner = host.owner;
    const JsonValue label =
        StrictJson::ParseDocument(bench::ReadText(std::string(DADUZ_TEST_DATA) + "/sample-label.qx"));
    owner.label = label;
    const DocumentSession::OffThreadBuilder build = DocumentSession(shaper).OffThread();

    // One export through the flow, timed on the wall clock and on the interface queue.
    const auto exportOnce = [&](const std::string& format, int32_t dpi, const std::string& target,
                                double& busy, double& longest) {
        owner.choice = ExportChoice::Result{format, dpi};
        owner.target = target;
        ui.busy = ui.longest = 0;
        Outcome out;
        const auto start = Clock::now();
        // The start runs on this thread up to the first suspension: it counts as the
        // interface thread's too.
        Start(Exporting(&owner, &out), ui);
        const double first = Ms(start, Clock::now());
        ui.RunUntil([&] { return out.done; });
        const double wall = Ms(start, Clock::now());
        busy = ui.busy + first;
        longest = std::max(ui.longest, first);
        if (out.answer != 1) {
            std::fprintf(stderr, "export to %s failed: %d %s\n", format.c_str(), out.answer,
                         out.failure.c_str());
            std::exit(1);
        }
        return wall;
    };

    struct Format {
        const char* word;
        const char* name;
        int32_t dpi;
    } formats[] = {{"pdf", "PDF", 300}, {"png", "PNG 300 dpi", 300}, {"svg", "SVG", 300}};
    double worstBusy = 0;
    double worstLongest = 0;
    const JsonValue unnumbered = DocumentFields::FixCounters(label, {}).value_or(label);
    for (const bool numbered : {true, false}) {
        owner.label = numbered ? label : unnumbered;
        for (const Format& f : formats) {
            const std::string target = folder + "/out/label." + f.word;
            double busy = 0;
            double longest = 0;
            exportOnce(f.word, f.dpi, target, busy, longest);  // warm: fonts, engine, caches
            double flow = 1e18;
            for (int i = 0; i < 7; ++i) {
                double b = 0;
                double l = 0;
                flow = std::min(flow, exportOnce(f.word, f.dpi, target, b, l));
                worstBusy = std::max(worstBusy, b);
                worstLongest = std::max(worstLongest, l);
            }
            // The floor: the same label's scene, its bytes and their atomic write.
            double floor = 1e18;
            for (int i = 0; i < 7; ++i) {
                const auto start = Clock::now();
                Scene scene = build(*owner.label, shaper);
                const std::vector<uint8_t> bytes = OutputFormats::Bytes(scene, f.word, f.dpi);
                Paths::Atomic(
                    folder + "/out/floor." + std::string(f.word),
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                    67'108'864);
                floor = std::min(floor, Ms(start, Clock::now()));
            }
            std::printf(
                "export of the sample label%s to %s through the flow: %.1f ms, its scene, "
                "bytes and atomic write alone %.1f ms: %.2fx%s\n",
                numbered ? " (its counter numbered)" : " with its number written in", f.name, flow,
                floor, flow / floor, numbered ? " (goal 1.2x)" : "");
        }
    }
    std::printf(
        "interface thread's share of one export: %.2f ms in all, longest item %.2f ms "
        "(goal 16 ms)\n",
        worstBusy, worstLongest);
    return 0;
}
