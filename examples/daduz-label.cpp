// Reads a label file strictly, prints the digest of its tree, draws it as it will print
// (print date now, counters at their next numbers) to PNG and SVG, and lists the print
// problems of its barcodes. A refused file prints "CODE: field" or its Russian reason.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "codes/FieldCounterNumbers.h"
#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/culture/PrintClock.h"
#include "core/culture/R.h"
#include "core/document/DocumentFields.h"
#include "core/document/Program.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"
#include "render/build/BarcodeVisibleContent.h"
#include "render/build/SceneBuilder.h"
#include "render/build/SceneQuality.h"
#include "render/draw/SceneExport.h"
#include "render/text/TextShaper.h"

namespace {

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw daduz::IoError("Не удалось записать файл: " + path.string());
    }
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
        const JsonValue document = StrictJson::ParseDocument(
            FileBytes::ReadAll(label, StrictJson::kDefaultLimit + 1));
        std::printf("%s  %s\n", ValueRules::Digest(document).c_str(), label.c_str());

        TextShaper shaper;
        const Scene scene = FieldCounterNumbers::Builder().Build(document, &shaper);
        std::filesystem::create_directories(folder);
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
            printed, 203, shaper.Engine(), &ink, [](std::string_view kind) { return std::string(kind); },
            SceneBuilder::NewBudget);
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
        std::fprintf(stderr, "%s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s (%s)\n", R::Error(&e).c_str(), e.what());
    }
    return 1;
}
