// One PDF of many labels through the print road, each figure beside a floor measured in
// the same run:
//   - a 58 × 40 mm label of a text and a Code 128 over its counter printed to a PDF as
//     2,000 and 8,000 copies through the whole delivery (the count question, warnings,
//     numbering, the PDF branch and the publication of the file), beside the same labels'
//     scenes drawn by a bare cairo PDF surface into a file (the floor), both on this
//     thread; the peak memory of each over its start, so that what the 8,000-label run
//     adds can be held against what the 2,000-label one adds plus the file's own size;
//   - the print road draws such a PDF in runs of labels on the worker pool and joins the
//     runs' files in order with its own object writer; beside it, the same scenes drawn on
//     every core, a cairo PDF surface and a shaper a core over a contiguous run of labels,
//     the part files joined in order once by qpdf and once by that writer (PdfJoin), each
//     step timed, each joined file checked by qpdf and pdfinfo: what the two ways of
//     joining cost against the drawing;
//   - the print window's refresh after the copies go from 1 to 10,000 (labels prepared,
//     one preview drawn), beside preparing the 10,000 labels alone.
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "BenchMeasures.h"
#include "OutputBenchHost.h"
#include "core/document/CompleteValues.h"
#include "core/document/DocumentFields.h"
#include "core/document/Program.h"
#include "core/json/StrictJson.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "data/TableReader.h"
#include "data/TableRefresh.h"
#include "output/OutputRows.h"
#include "queue/PrintChoices.h"
#include "queue/TableRowsPlan.h"
#include "queue/TableRowsPrint.h"
#include "editor/DocumentSession.h"
#include "output/OutputPreviews.h"
#include "output/PrintGroups.h"
#include "output/PrintRun.h"
#include "output/PrintWindowModel.h"
#include "output/ScriptedDialogs.h"
#include "output/TestOutputOwner.h"
#include "print/ManualPrintTimer.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "render/draw/SceneDrawing.h"
#include "render/pdf/PdfCappedStream.h"
#include "render/pdf/PdfJoin.h"
#include "render/raster/CairoContext.h"
#include "render/raster/Canvas.h"
#include "render/text/TextShaper.h"
#include "ui/model/windows/AdditionalWindows.h"

using namespace daduz;
using namespace daduz::testing;
namespace fs = std::filesystem;

namespace {

cairo_status_t ToFile(void* closure, const unsigned char* data, unsigned int length) {
    return std::fwrite(data, 1, length, static_cast<std::FILE*>(closure)) == length
               ? CAIRO_STATUS_SUCCESS
               : CAIRO_STATUS_WRITE_ERROR;
}

std::string CounterOf(const JsonValue& label) {
    for (const JsonValue& v : label.Find("variables")->Items())
        if (v.Find("kind")->AsString() == "counter")
            return v.Find("id")->AsString();
    return "";
}

// `count` scenes drawn by cairo's PDF surface straight into a file, each disposed after its
// page.
void DrawScenes(const std::string& path, int32_t count, const std::function<Scene(int32_t)>& sceneOf) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(&ToFile, file, 1, 1);
    for (int32_t i = 0; i < count; ++i) {
        Scene scene = sceneOf(i);
        cairo_pdf_surface_set_size(surface, scene.WidthPt(), scene.HeightPt());
        cairo_t* cr = cairo_create(surface);
        {
            Canvas canvas{CairoContext(cr)};
            SceneDrawing::Draw(canvas, scene, false);
        }
        cairo_show_page(cr);
        cairo_destroy(cr);
        scene.Dispose();
    }
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    std::fclose(file);
}

// Labels `from` to `to` (from 0), each scene built with its own counter value and drawn by
// cairo's PDF surface straight into a file.
void DrawLabels(const JsonValue& label, int32_t from, int32_t to, TextShaper& shaper,
                const DocumentSession::OffThreadBuilder& build, const std::string& path) {
    const std::string counter = CounterOf(label);
    DrawScenes(path, to - from, [&](int32_t k) {
        const JsonValue filled =
            DocumentFields::FixCounters(label, {{counter, int64_t{from + k + 1}}}).value_or(label);
        return build(filled, shaper);
    });
}

// The floor: the labels drawn one after another on this thread.
double BareCairo(const JsonValue& label, int32_t count, TextShaper& shaper,
                 const DocumentSession::OffThreadBuilder& build, const std::string& path) {
    return bench::Ms([&] { DrawLabels(label, 0, count, shaper, build, path); });
}

// The same labels on every core: one part file a core, each drawn with a shaper of its own,
// then the parts joined in order into one PDF by qpdf. The time of each step.
struct Parallel {
    int cores = 0;
    double draw = 0, join = 0, ownJoin = 0;
    bool valid = false, ownValid = false;
};

bool ValidPdf(const std::string& path, int32_t pages) {
    return bench::Sh("qpdf --check " + bench::Quote(path) + " >/dev/null") == 0 &&
           bench::Sh("pdfinfo " + bench::Quote(path) + " | grep -q '^Pages: *" + std::to_string(pages) + "$'") == 0;
}

// The part files joined in order by the print road's object writer, each read whole.
void OwnJoin(const std::vector<std::string>& parts, const std::string& path) {
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    PdfCappedStream stream(fd);
    PdfJoin join(stream);
    for (const std::string& part : parts)
        join.Add(bench::ReadText(part));
    join.Finish();
    stream.Flush();
    ::close(fd);
}
Parallel BareCairoOnAllCores(const JsonValue& label, int32_t count,
                             const DocumentSession::OffThreadBuilder& build,
                             const std::string& folder, const std::string& path) {
    Parallel p;
    p.cores = int(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::string> parts;
    for (int k = 0; k < p.cores; ++k)
        parts.push_back(folder + "/part-" + std::to_string(k) + ".pdf");
    // Shapers are made before the clock starts: the print road would lease warm ones.
    std::vector<std::unique_ptr<TextShaper>> shapers;
    for (int k = 0; k < p.cores; ++k)
        shapers.push_back(std::make_unique<TextShaper>());
    p.draw = bench::Ms([&] {
        std::vector<std::thread> workers;
        for (int k = 0; k < p.cores; ++k) {
            const int32_t from = int32_t(int64_t(count) * k / p.cores);
            const int32_t to = int32_t(int64_t(count) * (k + 1) / p.cores);
            workers.emplace_back([&, k, from, to] { DrawLabels(label, from, to, *shapers[size_t(k)], build, parts[size_t(k)]); });
        }
        for (std::thread& w : workers)
            w.join();
    });
    std::string command = "qpdf --empty --pages";
    for (const std::string& part : parts)
        command += " " + bench::Quote(part);
    command += " -- " + bench::Quote(path);
    p.join = bench::Ms([&] { bench::Sh(command); });
    p.valid = ValidPdf(path, count);
    const std::string own = folder + "/own-join.pdf";
    p.ownJoin = bench::Ms([&] { OwnJoin(parts, own); });
    p.ownValid = ValidPdf(own, count);
    return p;
}


// Runs a delivery to its end on the bench's queue: whether it printed, else its failure.
bool Delivered(bench::TimedQueue& ui, const std::function<Task<bool>()>& deliver, std::string& failure) {
    bool done = false, printed = false;
    const auto going = [&]() -> Task<void> {
        try {
            Task<bool> delivering = deliver();
            printed = co_await std::move(delivering);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        done = true;
    };
    Start(going(), ui);
    ui.RunUntil([&] { return done; });
    return printed;
}

// The table-merge label: a Cyrillic full name over a 13-digit Code 128 with its caption,
// both from the row.
JsonValue MergeLabel() {
    JsonValue label = StrictJson::ParseDocument(
        bench::ReadText(std::string(DADUZ_TEST_DATA) + "/labels/table-article.qx"));
    auto& elements = label.Find("elements")->Items();
    elements[0].Set("text", JsonValue::String("{ФИО}"));
    elements[1].Set("barcodeValue", JsonValue::String("{Код}"));
    elements[1].Set("showHumanReadable", JsonValue::Bool(true));
    auto& variables = label.Find("variables")->Items();
    for (auto& [name, column, sample] : {std::tuple{0, "ФИО", "Иванов Иван Иванович"}, std::tuple{1, "Код", "4600000000001"}}) {
        variables[size_t(name)].Set("name", JsonValue::String(column));
        variables[size_t(name)].Set("column", JsonValue::String(column));
        variables[size_t(name)].Set("sample", JsonValue::String(sample));
    }
    return label;
}

std::string MergeName(int32_t i) {
    static const char* const kFirst[] = {"Иванов", "Смирнова", "Кузнецов", "Попова", "Васильев", "Петрова", "Соколов", "Михайлова"};
    static const char* const kSecond[] = {"Александр", "Екатерина", "Дмитрий", "Ольга", "Сергей", "Наталья", "Андрей", "Юлия"};
    static const char* const kThird[] = {"Петрович", "Игоревна", "Николаевич", "Сергеевна", "Юрьевич", "Андреевна"};
    return std::string(kFirst[i % 8]) + " " + kSecond[(i / 8) % 8] + " " + kThird[(i / 64) % 6] + " №" + std::to_string(i + 1);
}

std::string MergeCode(int32_t i) {
    const std::string n = std::to_string(4600000000000LL + i * 7919LL);
    return n.substr(0, 13);
}

// The merge of `rows` table rows to one PDF through the print window's road (the rows'
// input, its delivery, the print run's PDF branch); the milliseconds, or -1 on failure.
struct Merge {
    double ms = -1, peakMb = 0, fileKbPage = 0;
    double longestItemMs = 0, inputMs = 0;  // of the interface thread's queue; the input's making
};

Merge MergeRun(bench::OutputBenchHost& host, bench::TimedQueue& ui, PrintState& state, DirectPrintProgress::Ui printUi,
               const std::string& folder, int32_t rows) {
    std::string csv = "ФИО;Код\n";
    for (int32_t i = 0; i < rows; ++i) csv += MergeName(i) + ";" + MergeCode(i) + "\n";
    const std::string table_path = folder + "/out/merge-" + std::to_string(rows) + ".csv";
    {
        std::FILE* f = std::fopen(table_path.c_str(), "wb");
        std::fwrite(csv.data(), 1, csv.size(), f);
        std::fclose(f);
    }
    const JsonValue label = MergeLabel();
    host.owner.label = label;
    const TableData read = TableReader::CSV(csv, std::nullopt, "auto", true, {}, nullptr, 1);
    const std::string id = TableRefresh::StoreConnectedTable(host.owner.State(), read, table_path, "Люди",
                                                             std::set<int32_t>{0, 1}, false, false);
    host.owner.SourcesFile().SetDaduzSources(label.Find("id")->AsString(), id, {}, {});
    std::shared_ptr<const JsonValue> source;
    for (const JsonValue& record : host.owner.Data().Library())
        if (record.Find("id")->AsString() == id) source = std::make_shared<const JsonValue>(record);
    auto table = std::make_shared<const TableData>(*host.owner.Data().ReadTable(*source, label));
    auto choices = PrintTable::NewTableChoices(label, *source, *table);
    const std::string pdf = folder + "/out/merge-" + std::to_string(rows) + ".pdf";
    Merge m;
    bool printed = false;
    std::string failure;
    bench::ResetPeak();
    ui.Reset();
    const double ms = bench::Ms([&] {
        // The window's input is made on the interface thread as well.
        std::optional<PrintWindowInput> made;
        m.inputMs = bench::Ms([&] {
            const TableInputRows inputRows = TableRowsPlan::InputRows(*choices, *table);
            PrintRun::Context context{host.owner, state, printUi};
            made.emplace(TableRowsPrint::TableInput(context, std::make_shared<const JsonValue>(label), source, table,
                                                    choices, inputRows));
        });
        const PrintWindowInput& input = *made;
        PrintWindowJob job;
        std::optional<std::string> tooMany;
        PrintGroupList groups = PrintGroups::JobSheets(input.DaduzRows, input.SelectedRows, job, false, tooMany);
        printed = Delivered(ui, [&] { return input.Deliver(job, std::nullopt, std::move(groups), Paths::Selection::Make(pdf, true)); },
                            failure);
    });
    if (!printed) {
        std::fprintf(stderr, "the merge of %d rows failed: %s\n", rows, failure.c_str());
        return m;
    }
    m.ms = ms;
    m.longestItemMs = ui.longest;
    m.peakMb = bench::PeakMb();
    m.fileKbPage = double(fs::file_size(pdf)) / 1024.0 / rows;
    if (!ValidPdf(pdf, rows)) std::fprintf(stderr, "the merge of %d rows is NOT one valid PDF\n", rows);
    if (const char* keep = std::getenv("DADUZ_BENCH_KEEP")) fs::copy_file(pdf, std::string(keep) + "/merge-" + std::to_string(rows) + ".pdf", fs::copy_options::overwrite_existing);
    return m;
}

// The floor: the same rows' labels built and drawn by a bare cairo PDF surface on this thread.
double MergeFloor(const JsonValue& label, int32_t rows, TextShaper& shaper,
                  const DocumentSession::OffThreadBuilder& build, const std::string& path) {
    std::string csv = "ФИО;Код\n";
    for (int32_t i = 0; i < rows; ++i) csv += MergeName(i) + ";" + MergeCode(i) + "\n";
    const TableData table = TableReader::CSV(csv, std::nullopt, "auto", true, {}, nullptr, 1);
    return bench::Ms([&] {
        DrawScenes(path, rows, [&](int32_t i) { return build(OutputRows::OutputRow(label, table, i), shaper); });
    });
}

}  // namespace

int main() {
    // Figures on all cores mean little when other work holds them: the load is shown.
    double load[1] = {0};
    if (::getloadavg(load, 1) == 1)
        std::printf("load average %.1f on %u cores at the start\n", load[0], std::thread::hardware_concurrency());
    bench::OutputBenchRoot root("output-pdf-bench");
    const std::string& folder = root.folder;
    bench::TimedQueue ui;
    Executor::Scope scope(ui);
    bench::OutputBenchHost host(root);
    host.dialogs.answers["print-large"] = "yes";
    host.dialogs.answers["text-fit"] = "yes";
    TextShaper& shaper = host.shaper;
    TestOwner& owner = host.owner;
    UiWindow& window = host.window;
    const JsonValue label = StrictJson::ParseDocument(
        bench::ReadText(std::string(DADUZ_TEST_DATA) + "/labels/counter-barcode.qx"));
    owner.label = label;
    const DocumentSession::OffThreadBuilder build = DocumentSession(shaper).OffThread();
    HeadlessPrintDialogs printDialogs;
    test::ManualPrintTimer timer;
    PrintState state;

    // The whole delivery of `count` copies into one PDF.
    const auto deliver = [&](int32_t count, const std::string& path) {
        PrintWindowJob job;
        job.Copies = count;
        std::optional<std::string> tooMany;
        std::vector<std::vector<int32_t>> groups =
            PrintGroups::JobSheets({-1}, {}, job, false, tooMany);
        auto document = std::make_shared<const JsonValue>(*owner.label);
        DirectPrintProgress::Ui printUi;
        printUi.Dialogs = &printDialogs;
        printUi.Owner = &window;
        printUi.Timer = &timer;
        PrintRun::Context run{owner, state, printUi};
        std::string failure;
        const bool printed = Delivered(
            ui,
            [&] {
                return PrintRun::DeliverJob(run, {{document, "daduz", 1}}, job, std::nullopt, groups,
                                            Paths::Selection::Make(path, true), {}, [] { return true; }, document);
            },
            failure);
        if (!printed) {
            std::fprintf(stderr, "the PDF of %d labels failed: %s\n", count, failure.c_str());
            std::exit(1);
        }
    };

    deliver(10, folder + "/out/warm.pdf");  // fonts, engine, caches

    // The table merge through the print window's road, beside the bare cairo floor.
    {
        DirectPrintProgress::Ui printUi;
        printUi.Dialogs = &printDialogs;
        printUi.Owner = &window;
        printUi.Timer = &timer;
        (void)MergeRun(host, ui, state, printUi, folder, 50);  // warm
        std::map<int32_t, Merge> merges;
        std::vector<int32_t> sizes{2000, 10000, 20000};
        if (const char* only = std::getenv("DADUZ_BENCH_MERGE_ROWS")) sizes = {std::atoi(only)};
        for (const int32_t rows : sizes) {
            merges[rows] = MergeRun(host, ui, state, printUi, folder, rows);
            // A failed merge has no figures to set beside the others.
            if (merges[rows].ms < 0) return 1;
            std::printf("table merge of %d rows: the interface thread's longest item %.1f ms, the input's making %.1f ms "
                        "(goal: each <= 16 ms)\n",
                        rows, merges[rows].longestItemMs, merges[rows].inputMs);
        }
        // One size asked alone has nothing to compare with.
        if (sizes.size() == 1) {
            std::printf("table merge of %d rows: %.0f ms, peak %.0f MiB, %.2f KB a page\n", sizes[0],
                        merges[sizes[0]].ms, merges[sizes[0]].peakMb, merges[sizes[0]].fileKbPage);
            return 0;
        }
        const double floor = MergeFloor(MergeLabel(), 2000, shaper, build, folder + "/out/merge-floor.pdf");
        std::printf("table merge of 2,000 rows to one PDF on %zu pool threads: %.0f ms, peak %.0f MiB, %.2f KB a page; "
                    "the bare cairo floor of the same pages on this thread %.0f ms: %.2fx faster than the floor\n",
                    Executor::PoolThreads(), merges[2000].ms, merges[2000].peakMb, merges[2000].fileKbPage, floor,
                    floor / merges[2000].ms);
        std::printf("table merge of 10,000 rows: %.0f ms (%.2fx the 2,000-row time, goal <= 5.5x), peak %.0f MiB, %.2f KB a page\n",
                    merges[10000].ms, merges[10000].ms / merges[2000].ms, merges[10000].peakMb, merges[10000].fileKbPage);
        std::printf("table merge of 20,000 rows: %.0f ms, peak %.0f MiB (goal <= the 2,000-row peak %.0f MiB + 64 MiB), %.2f KB a page\n",
                    merges[20000].ms, merges[20000].peakMb, merges[2000].peakMb, merges[20000].fileKbPage);
        std::fflush(stdout);
        if (std::getenv("DADUZ_BENCH_MERGE_ONLY")) return 0;
    }
    struct Figures {
        double flow = 0, floor = 0, flowPeak = 0, floorPeak = 0, fileMb = 0;
        double flowBase = 0;  // resident before the run: what the earlier floors left
    };
    std::map<int32_t, Figures> figures;
    for (const int32_t count : {2000, 8000}) {
        Figures& f = figures[count];
        const std::string path = folder + "/out/labels-" + std::to_string(count) + ".pdf";
        f.flowBase = bench::ResetPeak();
        f.flow = bench::Ms([&] { deliver(count, path); });
        f.flowPeak = bench::PeakMb();
        f.fileMb = double(fs::file_size(path)) / (1024.0 * 1024.0);
        bench::ResetPeak();
        f.floor = BareCairo(label, count, shaper, build, folder + "/out/floor.pdf");
        f.floorPeak = bench::PeakMb();
        const Parallel all = BareCairoOnAllCores(label, count, build, folder + "/out", folder + "/out/joined.pdf");
        std::printf(
            "the same scenes on %d cores, a cairo PDF surface each: drawn in %.0f ms, joined by "
            "qpdf in %.0f ms, %.0f ms in all: %.2fx the one-core floor (%s); joined by our own "
            "writer in %.0f ms, %.0f ms in all: %.2fx the floor (%s)\n",
            all.cores, all.draw, all.join, all.draw + all.join, (all.draw + all.join) / f.floor,
            all.valid ? "one valid PDF of every page" : "NOT a valid PDF of every page",
            all.ownJoin, all.draw + all.ownJoin, (all.draw + all.ownJoin) / f.floor,
            all.ownValid ? "valid" : "NOT valid");
        std::printf(
            "a PDF of %d labels through the print road, drawn in runs on the worker pool of %zu "
            "threads: %.0f ms (%.0f labels/s), peak %.0f MiB, file %.1f MiB; the same scenes by "
            "a bare cairo PDF surface on one core %.0f ms, peak %.0f MiB: %.2fx the floor (was "
            "2.15x page by page on one core)\n",
            count, Executor::PoolThreads(), f.flow, count * 1000.0 / f.flow, f.flowPeak, f.fileMb,
            f.floor, f.floorPeak, f.flow / f.floor);
    }
    // Each run starts from what the allocator kept of the floors before it (more before the
    // 8,000 labels, whose floors come after the 2,000-label ones): what flat memory is held
    // by is what each run added over its start.
    std::printf(
        "memory flat in labels: the 8,000-label run's peak over its start %.0f MiB (%.0f to "
        "%.0f) against the 2,000-label run's %.0f MiB (%.0f to %.0f) plus the file %.0f MiB "
        "(goal: at most)\n",
        figures[8000].flowPeak - figures[8000].flowBase, figures[8000].flowBase,
        figures[8000].flowPeak, figures[2000].flowPeak - figures[2000].flowBase,
        figures[2000].flowBase, figures[2000].flowPeak,
        figures[2000].flowPeak - figures[2000].flowBase + figures[8000].fileMb);

    // The print window's refresh after the copies go from 1 to 10,000.
    {
        PrintWindowInput input;
        input.Doc = std::make_shared<const JsonValue>(label);
        input.DaduzRows = {-1};
        PrintWindowHost host;
        PrintWindowModel::Prepare prepare = [](const std::vector<const JsonValue*>& documents) {
            return PrintRun::PrepareLabels(documents);
        };
        PrintWindowModel model(input, false, host, {}, std::nullopt, JsonValue::MakeObject(), prepare);
        PrintWindowModel::Drawing drawing;
        drawing.Render = [&](const JsonValue& one) {
            return OutputPreviews::RenderPreview(one, 0, shaper, build);
        };
        (void)model.Update();
        bool changed = false;
        (void)model.Picture(changed, drawing);
        double update = 1e18, alone = 1e18;
        for (int i = 0; i < 5; ++i) {
            model.Job().Copies = 1;
            model.Forget();
            (void)model.Update();
            (void)model.Picture(changed, drawing);
            model.Job().Copies = 10000;
            update = std::min(update, bench::Ms([&] {
                (void)model.Update();
                (void)model.Picture(changed, drawing);
            }));
            std::vector<const JsonValue*> documents(10000, &label);
            alone = std::min(alone, bench::Ms([&] { (void)PrintRun::PrepareLabels(documents); }));
        }
        std::printf(
            "the print window's refresh after copies 1 -> 10,000: %.1f ms (goal 50 ms); "
            "preparing the 10,000 labels alone %.1f ms: %.2fx\n",
            update, alone, update / alone);
    }
    return 0;
}
