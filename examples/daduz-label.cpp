// Reads a label file strictly, prints the digest of its tree, draws it as it will print
// (print date now, counters at their next numbers) to PNG and SVG, and lists the print
// problems of its barcodes. With --job it also writes the raw TSPL or ZPL job a label
// printer takes; a job is only written for a label that prints whole: a barcode refused
// (an "error" problem), or a profile of another size than the label or of another command
// language than the job's, writes no file at all and exits 1, naming the element or the
// refusal; a label with a marking code writes no job either (its sample code would print).
// Without --profile the job is for an XP-420B at the label's size. Outputs are written atomically, never through a link. A
// refused file or profile prints "CODE: field", or the code and its Russian reason when it
// names no field.
#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "StandardOutput.h"
#include "LabelRead.h"
#include "OutputFile.h"
#include "PrinterProfileFile.h"
#include "codes/FieldCounterNumbers.h"
#include "codes/FieldNumbering.h"
#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/LinkCheck.h"
#include "core/culture/PrintClock.h"
#include "core/culture/R.h"
#include "core/document/DocumentFields.h"
#include "core/document/Program.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "print/jobs/DaduzPrinterJob.h"
#include "print/jobs/KnownPrinterModels.h"
#include "print/runs/PrinterSettingsStore.h"
#include "render/build/BarcodeVisibleContent.h"
#include "render/build/SceneBuilder.h"
#include "render/build/SceneQuality.h"
#include "render/draw/SceneExport.h"
#include "render/geometry/RasterGeometry.h"
#include "render/text/TextShaper.h"

namespace {

using daduz::examples::MakeFolder;

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    daduz::examples::WriteOutput(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

struct Options {
    std::filesystem::path label;
    std::filesystem::path folder = "out";
    std::optional<daduz::PrinterLanguage> job;
    std::optional<std::filesystem::path> profile;
    int32_t copies = 1;
};

// None with `refusal` empty: the usage line is due; with it set, that text instead.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& refusal) {
    Options o;
    int positional = 0;
    bool copiesGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool valued = arg == "--job" || arg == "--profile" || arg == "--copies";
        if (valued && i + 1 == argc) {
            return std::nullopt;
        }
        if (arg == "--job") {
            const std::string_view v = argv[++i];
            if (v != "tspl" && v != "zpl") {
                return std::nullopt;
            }
            o.job = v == "tspl" ? daduz::PrinterLanguage::Tspl : daduz::PrinterLanguage::Zpl;
        } else if (arg == "--profile") {
            o.profile = argv[++i];
        } else if (arg == "--copies") {
            const std::string_view v = argv[++i];
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), o.copies);
            if (ec != std::errc() || end != v.data() + v.size()) {
                return std::nullopt;
            }
            copiesGiven = true;
        } else if (arg.starts_with("--") || positional == 2) {
            return std::nullopt;
        } else {
            (positional++ == 0 ? o.label : o.folder) = arg;
        }
    }
    if (positional == 0 || (!o.job && (o.profile || copiesGiven))) {
        return std::nullopt;
    }
    // Refused here, before any output is written, with the range the job's language takes.
    const int32_t most = o.job == daduz::PrinterLanguage::Tspl ? 9999 : 99999999;
    if (o.copies < 1 || o.copies > most) {
        refusal = "Число копий должно быть от 1 до " + std::to_string(most) + ".";
        return std::nullopt;
    }
    return o;
}

}  // namespace

int ToolMain(int argc, char** argv) {
    using namespace daduz;
    std::string refusal;
    const auto options = ParseOptions(argc, argv, refusal);
    if (!options && !refusal.empty()) {
        std::fprintf(stderr, "%s\n", refusal.c_str());
        return 2;
    }
    if (!options) {
        std::fprintf(stderr,
                     "usage: %s LABEL.qx [OUTPUT-FOLDER] [--job tspl|zpl [--profile P.json] "
                     "[--copies N]]\n",
                     argv[0]);
        return 2;
    }
    const std::filesystem::path& label = options->label;
    const std::filesystem::path& folder = options->folder;
    try {
        // A refused profile stops the run before anything is written.
        std::optional<DaduzPrinterProfile> profile;
        if (options->job && options->profile) {
            profile = daduz::examples::ReadProfile(*options->profile);
        }
        Program::LoadCoreDefinitions();
        const JsonValue document = daduz::examples::ReadLabelFile(label);
        std::printf("%s  %s\n", ValueRules::Digest(document).c_str(), label.c_str());

        TextShaper shaper;
        const Scene scene = FieldCounterNumbers::Builder().Build(document, &shaper);

        // Barcode checks look at the values as they will print.
        const auto resolved =
            DocumentFields::Resolve(document, PrintClock::Now(), FieldCounterNumbers::Shown());
        const JsonValue& printed = resolved ? *resolved : document;
        BarcodeVisibleContent ink(printed, &shaper);
        const auto issues = SceneQuality::Issues(
            printed, 203, shaper.Engine(), &ink,
            [](std::string_view kind) { return std::string(kind); }, SceneBuilder::NewBudget);
        ink.Dispose();

        if (options->job) {
            // A marking code field draws its sample code, which scans as a real one: such a
            // label prints only with codes from the store, which accounts them.
            if (FieldNumbering::HasMarks(document)) {
                std::fprintf(stderr,
                             "В этикетке есть код маркировки: задание напечатало бы образец кода "
                             "вместо настоящего. Печатайте её командой daduz-codes print-label, "
                             "она берёт коды из хранилища\n");
                return 1;
            }
            // A refused barcode would print as a blank: no job, and nothing else written.
            bool refused = false;
            for (const auto& issue : issues) {
                if (issue.Level == "error") {
                    std::fprintf(stderr, "%s %s: %s\n", issue.Level.c_str(),
                                 issue.ElementId.c_str(), issue.Message.c_str());
                    refused = true;
                }
            }
            if (refused) {
                return 1;
            }
            if (!profile) {
                PrinterDescription xp;
                xp.Queue = xp.DisplayName = "Xprinter XP-420B";
                xp.MakeModel = "Xprinter XP-420B";
                profile = KnownPrinterModels::DefaultProfile(xp, scene.WidthPt() / RasterGeometry::kPointsPerMm,
                                                             scene.HeightPt() / RasterGeometry::kPointsPerMm);
                profile->Language = *options->job;
            }
            DaduzPrinterJob::CheckScene(scene, *profile);
        }

        // Every output is made before the first is written: a job its encoder refuses (a
        // profile of another language) leaves no picture behind either.
        const std::vector<uint8_t> png = SceneExport::Raster(scene, 300, false);
        const std::vector<uint8_t> svg = SceneExport::SVG(scene);
        std::optional<MonoRaster> raster;
        std::vector<uint8_t> job;
        const bool tspl = options->job && *options->job == PrinterLanguage::Tspl;
        if (profile) {
            raster = DaduzPrinterJob::Raster(scene, *profile);
            job = tspl ? DaduzPrinterJob::Tspl(*profile, *raster, options->copies, true)
                       : DaduzPrinterJob::ZplRaster(*profile, *raster, options->copies);
        }

        MakeFolder(folder);
        const std::string stem = label.stem().string();
        // Every name is checked before the first is written: a refused one leaves no other
        // output beside it.
        daduz::examples::CheckOutput(folder / (stem + ".png"));
        daduz::examples::CheckOutput(folder / (stem + ".svg"));
        if (profile) {
            daduz::examples::CheckOutput(folder / (stem + (tspl ? ".tspl" : ".zpl")));
        }
        WriteFile(folder / (stem + ".png"), png);
        WriteFile(folder / (stem + ".svg"), svg);
        std::printf("записано: %s, %s\n", (folder / (stem + ".png")).c_str(),
                    (folder / (stem + ".svg")).c_str());
        if (profile) {
            const auto file = folder / (stem + (tspl ? ".tspl" : ".zpl"));
            WriteFile(file, job);
            std::printf("job: %s, %zu bytes (%s, %d dpi, %d × %d dots, copies %d)\n", file.c_str(),
                        job.size(), std::string(Name(profile->Language)).c_str(), profile->Dpi,
                        raster->Width(), raster->Height(), options->copies);
        }

        if (issues.empty()) {
            std::printf("barcodes: no problems at 203 dpi\n");
        }
        for (const auto& issue : issues) {
            std::printf("%s %s: %s\n", issue.Level.c_str(), issue.ElementId.c_str(),
                        issue.Message.c_str());
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", R::Line(e).c_str());
    }
    return 1;
}

int main(int argc, char** argv) { return daduz::examples::Flushed(ToolMain(argc, argv)); }
