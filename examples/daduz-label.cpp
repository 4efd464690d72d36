// Reads a label file strictly, prints the digest of its tree, draws it as it will print
// (print date now, counters at their next numbers) to PNG and SVG, and lists the print
// problems of its barcodes. Outputs are written atomically, never through a link. A refusal
// prints "CODE: field", or the code and its Russian reason when it names no field.
#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "codes/FieldCounterNumbers.h"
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
#include "render/build/BarcodeVisibleContent.h"
#include "render/build/SceneBuilder.h"
#include "render/build/SceneQuality.h"
#include "render/draw/SceneExport.h"
#include "render/text/TextShaper.h"

namespace {

constexpr size_t kOutputLimit = 1u << 30;

// Through the atomic write: never through a link, never a FIFO or device at the name, and
// readers see the old file or the new one. A refusal names the path.
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    const std::string shown = daduz::LinkCheck::Absolute(path.string());
    const mode_t mask = ::umask(0);
    ::umask(mask);
    try {
        daduz::Paths::Atomic(shown,
                             [&](daduz::StagingStream& stream) {
                                 stream.SetMode(0666 & ~mask);
                                 stream.Write(std::string_view(
                                     reinterpret_cast<const char*>(bytes.data()), bytes.size()));
                             },
                             {}, {}, {});
    } catch (const daduz::PraloError& e) {
        throw daduz::IoError("Не удалось записать файл: " + shown + " (" + e.Code() + ": " +
                                 daduz::R::Error(&e) + ")",
                             std::current_exception());
    }
}

// "CODE: field", or the code with its Russian reason when the refusal names no field.
std::string Refusal(const daduz::PraloError& e) {
    if (!e.Field().empty()) {
        return e.what();
    }
    return e.Code() + ": " + daduz::R::Error(&e);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace daduz;
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s LABEL.qx [OUTPUT-FOLDER]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path label = argv[1];
    const std::filesystem::path folder = argc == 3 ? argv[2] : "out";
    try {
        Program::LoadCoreDefinitions();
        const JsonValue document =
            StrictJson::ParseDocument(FileBytes::ReadAll(label, StrictJson::kDefaultLimit + 1));
        std::printf("%s  %s\n", ValueRules::Digest(document).c_str(), label.c_str());

        TextShaper shaper;
        const Scene scene = FieldCounterNumbers::Builder().Build(document, &shaper);
        SafeFiles::CreateFolders(LinkCheck::Absolute(folder.string()), 0777);
        const std::string stem = label.stem().string();
        WriteFile(folder / (stem + ".png"), SceneExport::Raster(scene, 300, false));
        WriteFile(folder / (stem + ".svg"), SceneExport::SVG(scene));
        std::printf("written: %s, %s\n", (folder / (stem + ".png")).c_str(),
                    (folder / (stem + ".svg")).c_str());

        // Barcode checks look at the values as they will print.
        const auto resolved =
            DocumentFields::Resolve(document, PrintClock::Now(), FieldCounterNumbers::Shown());
        const JsonValue& printed = resolved ? *resolved : document;
        BarcodeVisibleContent ink(printed, &shaper);
        const auto issues = SceneQuality::Issues(
            printed, 203, shaper.Engine(), &ink,
            [](std::string_view kind) { return std::string(kind); }, SceneBuilder::NewBudget);
        ink.Dispose();
        if (issues.empty()) {
            std::printf("barcodes: no problems at 203 dpi\n");
        }
        for (const auto& issue : issues) {
            std::printf("%s %s: %s\n", issue.Level.c_str(), issue.ElementId.c_str(),
                        issue.Message.c_str());
        }
        return 0;
    } catch (const PraloError& e) {
        std::fprintf(stderr, "%s\n", Refusal(e).c_str());
    } catch (const InvalidDataError& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (const IoError& e) {
        // Its text already names the file and the reason.
        std::fprintf(stderr, "%s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s (%s)\n", R::Error(&e).c_str(), e.what());
    }
    return 1;
}
