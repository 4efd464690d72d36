// daduz-codes export-label <label.qx> <out.pdf|png|jpg|svg> [--count N]
//     number the label N times (one page each; pictures take one label) and publish the file
//     through the export writer: its codes are reserved before the file takes its name and
//     printed once it has it
// daduz-codes print-label <label.qx> --queue Q --count N [--server FOLDER]
//     number the label N times and print the labels on the label printer set up for queue
//     Q, in jobs of up to 500; the attempt of each job is recorded before it goes, so a run
//     cut short is settled by it at the next start. A store that works with the shared pool
//     takes the codes it is short of from the pool first, and reports what it printed after
// daduz-codes recover
//     settle the exports an earlier run left between reservation and publication, and the
//     codes of label printer runs that ended without settling them, and the printer
//     jobs a killed print-label left without their labels
// daduz-codes maintain
//     apply retention now: texts of codes printed over seven days ago leave the store
#include "LabelRead.h"
#include "NumberedOutputCommands.h"

#include "PoolCommands.h"
#include "StandardOutput.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "codes/FieldCounterNumbers.h"
#include "codes/FieldCounterStore.h"
#include "codes/FieldNumbering.h"
#include "codes/HonestCodeStore.h"
#include "codes/PrintJobStore.h"
#include "core/base/Errors.h"
#include "core/base/ParallelFor.h"
#include "core/base/FileBytes.h"
#include "core/base/Task.h"
#include "core/base/TextForms.h"
#include "core/culture/PrintClock.h"
#include "core/document/CompleteValues.h"
#include "core/document/DocumentFields.h"
#include "core/document/Program.h"
#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"
#include "core/json/ValueRules.h"
#include "editor/BarcodePreflight.h"
#include "export/DaduzFileExport.h"
#include "marking/HonestPool.h"
#include "output/OutputPreflight.h"
#include "output/PrintJobResume.h"
#include "output/OutputScene.h"
#include "print/runs/DaduzPrinterRoute.h"
#include "render/pdf/PdfCappedStream.h"
#include "print/runs/DirectPrintProgress.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "print/runs/PrinterSettingsStore.h"
#include "print/transport/CupsRawTransport.h"
#include "print/transport/PrinterCatalog.h"
#include "render/output/OutputFormats.h"
#include "render/text/TextShaperPool.h"
#include "render/text/TextShaper.h"

using namespace daduz;

namespace {

void Out(const std::string& line) { std::printf("%s\n", line.c_str()); }

std::string Absolute(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

// "pdf", "png", "jpeg" or "svg" from the file's extension; empty for anything else.
std::string FormatOf(const std::string& path) {
    const std::string ext = TextForms::LowerAscii(std::filesystem::path(path).extension().string());
    if (ext == ".pdf" || ext == ".png" || ext == ".svg") {
        return ext.substr(1);
    }
    if (ext == ".jpg" || ext == ".jpeg") {
        return "jpeg";
    }
    return "";
}

// The label read and checked as the program checks a label before output.
JsonValue ReadLabel(const std::string& label) {
    const Paths::Selection source = Paths::Selection::Make(Absolute(label), false);
    return examples::ReadLabelFile(source.Path);
}

// The numbered labels' barcodes at the output's resolution, on every core: an error stops the
// output before anything is drawn, written or sent (the numbers taken go back with the run);
// warnings are said and the output goes on, as no one is there to be asked.
void CheckBarcodes(size_t count, const std::function<JsonValue(size_t)>& pageOf, int32_t dpi,
                   TextShaperPool& shapers) {
    // Issues only: a page is made again for the lines of the few that have any.
    std::vector<std::vector<BarcodeIssue>> issues(count);
    ParallelFor(count, [&](size_t i) {
        const JsonValue page = pageOf(i);
        const TextShaperPool::Lease shaper = shapers.Take();
        issues[i] = BarcodePreflight::Issues(page, dpi, shaper.get());
    });
    OutputPreflight::Lines lines(count > 1);
    // Every label is counted, so a refusal names the label it is about.
    for (size_t i = 0; i < count; ++i) {
        if (!lines.Add(issues[i].empty() ? JsonValue() : pageOf(i), issues[i])) {
            break;
        }
    }
    if (!lines.Errors().empty()) {
        std::string text = OutputPreflight::kStopped;
        for (const std::string& line : lines.Errors()) {
            text += "\n" + line;
        }
        throw InvalidDataError(text);
    }
    for (const std::string& line : lines.Warnings()) {
        Out("замечание: " + line);
    }
}

// The editor's scene of a page for output: barcodes fitted to the printer's dots when it has
// any, and refused when one the label shows was not drawn.
Scene OutputSceneOf(const SceneBuilder& builder, const JsonValue& page, int32_t dots, TextShaper& shaper) {
    return OutputScene::Build(page, dots, shaper, [&builder](const JsonValue& drawn, TextShaper& with) {
        return builder.Build(drawn, &with);
    });
}

int ExportLabel(const std::string& label, const std::string& out, int32_t count) {
    const std::string format = FormatOf(out);
    if (format.empty()) {
        throw InvalidDataError("Файл экспорта должен быть PDF, PNG, JPEG или SVG: " + out);
    }
    if (count < 1 || count > 10'000 || (count > 1 && format != "pdf")) {
        throw InvalidDataError("Число этикеток должно быть от 1 до 10000, в картинке — одна");
    }
    // Checked before anything is numbered: a link, a FIFO or a missing folder is refused here.
    // A path named on the command line is taken as it stands: a link there is refused, not
    // followed to a file the user never named.
    Paths::NoLinks(Absolute(out));
    const Paths::Selection target = Paths::Selection::Make(Absolute(out), true);
    Program::LoadCoreDefinitions();
    const JsonValue document = ReadLabel(label);
    FieldNumbering run(FieldCounterStore::Default(), HonestCodeStore());
    // The labels are numbered here in order; their pages are drawn on every core.
    auto shapers = std::make_shared<TextShaperPool>();
    const SceneBuilder builder = FieldCounterNumbers::Builder();
    auto pages = std::make_shared<std::vector<JsonValue>>();
    pages->reserve(size_t(count));
    {
        const TextShaperPool::Lease shaper = shapers->Take();
        for (int32_t i = 0; i < count; ++i) {
            pages->push_back(
                DaduzFileExport::Prepare(document, std::nullopt, run, shaper.get()).value_or(document));
        }
    }
    if (!run.Shortage().empty()) {
        throw InvalidDataError(run.Summary() + " (" + run.ShortageProduct() + ")");
    }
    // Files are checked at the resolution pictures are drawn at.
    CheckBarcodes(pages->size(), [&](size_t i) { return (*pages)[i]; }, 300, *shapers);
    const auto sceneOf = [pages, shapers, builder](int32_t i) {
        const TextShaperPool::Lease shaper = shapers->Take();
        return OutputSceneOf(builder, (*pages)[size_t(i)], 0, *shaper.get());
    };
    std::vector<uint8_t> bytes;
    if (format == "pdf") {
        try {
            bytes = OutputFormats::PDFPagesOnPool(count, sceneOf, {}).get();
        } catch (const IoError& e) {
            // The PDF is made in a temporary file first: the user named this one.
            const int err = PdfCappedStream::SystemErrorOf(e);
            if (err == 0) throw;
            throw IoError("Не удалось записать файл " + target.Path + ": " + PdfCappedStream::Reason(err),
                          e.Cause());
        }
    } else {
        Scene scene = sceneOf(0);
        bytes = OutputFormats::Bytes(scene, format, 300);
    }
    const int written = DaduzFileExport::WritePrepared(
        run, target,
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    Out("записано: " + target.Path + ", этикеток " + std::to_string(count) +
        (run.CarriesMarks() ? ", марок " + std::to_string(run.AllCodes().size()) : ""));
    if (written == DaduzFileExport::kUnsettled) {
        Out("учёт экспорта не завершён: запустите daduz-codes recover");
        return 1;
    }
    return 0;
}

// Codes that label printer runs left reserved when they ended without settling (killed,
// the machine off): by the attempt each recorded, all printed without one; as the program's
// start settles them. A run another copy is printing right now holds its lock and is left
// alone.
int32_t SettleInterruptedPrints() {
    PrintJobResume::Context context;
    context.CodeStore = HonestCodeStore().Path();
    PrintJobResume::Start start;
    start.Jobs = context.Jobs.Offer().Jobs;
    return PrintJobResume::SettleOrphans(context, start);
}

int PrintLabel(const std::string& label, const std::string& queue, int32_t count,
               const std::optional<std::string>& server) {
    if (count < 1 || count > 10'000) {
        throw InvalidDataError("Число этикеток должно быть от 1 до 10000");
    }
    bool pooled = false;
    if (ConfigurePool(server)) {
        // The pass the program makes at its start: the store joins the pool (or stays local).
        try {
            HonestPool::Default()->Synchronize(false, {});
        } catch (const WorkspaceFailure& failure) {
            if (failure.Code() != "AUTH_REQUIRED") {
                Out(std::string("пул: ") + failure.what() + " (" + failure.Code() + ")");
            }
        } catch (const std::exception& failure) {
            Out(std::string("пул: ") + failure.what());
        }
        pooled = HonestCodeStore().Pooled();
    }
    Program::LoadCoreDefinitions();
    const int32_t settled = SettleInterruptedPrints();
    if (settled > 0) {
        Out("прерванная печать завершена, кодов: " + std::to_string(settled));
    }
    // Dated once, at the run's moment, as the program's print dates its labels: numbering
    // fills in counters and codes only, and a barcode of a date field was refused as the
    // field's own text.
    const JsonValue document = [&] {
        JsonValue read = ReadLabel(label);
        std::optional<JsonValue> dated = DocumentFields::FixDates(read, PrintClock::Now());
        return dated ? std::move(*dated) : std::move(read);
    }();
    const JsonValue* size = document.Find("daduz");
    const double width = size != nullptr ? ValueRules::N(*size, "widthMM") : 0;
    const double height = size != nullptr ? ValueRules::N(*size, "heightMM") : 0;
    const PrinterSettings settings = PrinterSettingsStore::InProfile().Read();
    const std::optional<DaduzPrinterRoute> route =
        DaduzPrinterRoute::For(queue, {{width, height}}, settings, PrinterCatalog::List());
    if (!route) {
        throw InvalidDataError("Принтер этикеток «" + queue + "» не настроен для этикетки " +
                               DaduzPrinterRoute::Millimetres(width) + " × " +
                               DaduzPrinterRoute::Millimetres(height) + " мм");
    }

    FieldNumbering run(FieldCounterStore::Default(), HonestCodeStore());
    run.SetPhysical(true);
    run.SetPrinter(route->DisplayName);
    // Apply finds a label's template by the identity of its numbers: they stay in place.
    std::deque<std::map<std::string, int64_t>> numbers;
    // With the pool, the pages are kept: codes that arrive from it take the place of the
    // samples the labels were numbered with.
    std::vector<std::shared_ptr<JsonValue>> pages;
    for (int32_t i = 0; i < count; ++i) {
        numbers.push_back(run.Take(document));
        if (pooled) {
            pages.push_back(run.ApplyKept(document, numbers.back()));
        }
    }
    if (pooled && !run.Shortage().empty()) {
        WorkQueue queue;
        try {
            RunToEnd(queue, run.CoverFromPool(nullptr, {}));
        } catch (const WorkspaceFailure& failure) {
            // Local codes only, as a print run does: the shortage below says what is missing.
            Out(std::string("пул: ") + failure.what() + " (" + failure.Code() + ")");
        }
    }
    if (!run.Shortage().empty()) {
        throw InvalidDataError(run.Summary() + " (" + run.ShortageProduct() + ")");
    }
    const auto pageOf = [&](size_t index) {
        return pooled ? *pages[index] : run.Apply(document, numbers[index]);
    };
    {
        TextShaperPool shapers;
        CheckBarcodes(size_t(count), pageOf, route->Profile.Dpi, shapers);
    }
    const PrintJobStore jobs = PrintJobStore::Default();
    const FileLock hold = jobs.HoldPhysical(run.JobId());
    run.Reserve();

    TextShaper shaper;
    const SceneBuilder builder = FieldCounterNumbers::Builder();
    DirectPrintProgress::Job job;
    job.Route = *route;
    job.Count = count;
    job.Quiet = true;
    job.Label = [&](int32_t index, bool first) {
        return DaduzPrinterRoute::Commands(
            *route, OutputSceneOf(builder, pageOf(size_t(index)), route->Profile.Dpi, shaper), first, 1);
    };
    // Before a job goes: its labels may reach the printer from now on.
    job.BatchNotice = [&](int64_t, int64_t last) { run.Attempt(static_cast<int32_t>(last)); };
    HeadlessPrintDialogs dialogs;
    WorkQueue loop;
    DirectPrintProgress::Result result;
    try {
        result = RunToEnd(loop, DirectPrintProgress::RunCommands({&dialogs, nullptr, nullptr}, job));
    } catch (...) {
        // Whatever the last attempt let go may have printed; the rest goes back.
        HonestCodeStore().FinishAttempt(run.JobId(), run.LastAttempt());
        throw;
    }
    // A job the printer never took ("не отправлено": a refused connection) sent nothing: only
    // a hand-over that may have reached it counts its attempt as printed.
    const bool uncertain = result.Problem && !result.Problem->starts_with("не отправлено: ");
    const int32_t reached = uncertain ? run.LastAttempt() : result.Handed;
    HonestCodeStore().FinishAttempt(run.JobId(), reached);
    // Counters keep the numbers of the labels that may have printed.
    run.Release([reached](const std::string&) { return int64_t{reached}; });
    // The marks of the labels counted printed: the rest went back to the store.
    Out(examples::HandedLine(result.Handed, reached, count) +
        (run.CarriesMarks() ? ", марок " + std::to_string(run.CodesOfFirst(reached)) : ""));
    if (pooled) {
        // No pass of the program runs here: what printed is reported now, or by the next sync.
        try {
            HonestPool::Default()->Synchronize(false, {});
            Out("пул: напечатанные коды переданы");
        } catch (const IoError& failure) {
            Out(std::string("пул: отчёт отложен до следующей синхронизации: ") + failure.what());
        }
    }
    if (result.Problem) {
        Out("печать остановилась: " + *result.Problem + "; засчитано напечатанными: " +
            std::to_string(reached));
        return 1;
    }
    return 0;
}

int Recover() {
    const int32_t settled = SettleInterruptedPrints();
    const HonestCodeStore store;
    std::vector<std::string> problems;
    const auto undecided = store.RecoverExports(&problems);
    // What neither file tells counts as used: a code is never handed out twice.
    int32_t finished = 0;
    for (const auto& record : undecided) {
        finished += store.FinishExport(record.History.Id) ? 1 : 0;
    }
    FieldCounterStore::Default().Read();  // the counters' own interrupted exports
    // Jobs a killed print-label left at CUPS without their labels: withdrawn, so a queue
    // never holds them; a send still under way is younger than its hand-over limit.
    const auto handOver = std::chrono::ceil<std::chrono::seconds>(CupsRawTransport::Limits{}.HandOver);
    if (const std::optional<int> withdrawn = CupsRawTransport().WithdrawAbandoned(handOver);
        withdrawn && *withdrawn > 0) {
        Out("снято незавершённых заданий принтера: " + std::to_string(*withdrawn));
    }
    for (const std::string& line : problems) {
        Out(line);
    }
    Out("неясных экспортов засчитано: " + std::to_string(finished) + ", ошибок: " +
        std::to_string(problems.size()) + ", кодов прерванной печати: " + std::to_string(settled));
    return problems.empty() ? 0 : 1;
}

int32_t Count(const std::string& text) {
    size_t used = 0;
    int32_t count = 0;
    try {
        count = static_cast<int32_t>(std::stoi(text, &used));
    } catch (const std::logic_error&) {
        used = 0;
    }
    if (used == 0 || used != text.size()) {
        throw InvalidDataError("Неверное число: " + text);
    }
    return count;
}

}  // namespace

int NumberedOutputCommand(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
    if (command == "export-label" && (args.size() == 2 || (args.size() == 4 && args[2] == "--count"))) {
        return ExportLabel(args[0], args[1], args.size() == 4 ? Count(args[3]) : 1);
    }
    if (command == "print-label" && (args.size() == 5 || (args.size() == 7 && args[5] == "--server")) &&
        args[1] == "--queue" && args[3] == "--count") {
        return PrintLabel(args[0], args[2], Count(args[4]),
                          args.size() == 7 ? std::optional(args[6]) : std::nullopt);
    }
    if (command == "recover" && args.empty()) {
        return Recover();
    }
    if (command == "maintain" && args.empty()) {
        HonestCodeStore().MaintainRetention();
        Out("хранилище кодов проверено");
        return 0;
    }
    return -1;
}
