// Sheet compositions (.qxsheet) from the command line; sheets are counted from 0.
//
//   daduz-sheets check FILE                 read and check it: its sheets, placements and
//                                           sources, or the first rule it breaks
//   daduz-sheets format FILE [--sheet N]    the file of that sheet's format alone, on
//                                           standard output
//   daduz-sheets auto FILE --quantity [ID=]N ... [--existing-only] [--reduce] --out FILE
//                                           lay the wanted copies out (a bare N is for every
//                                           source); a label that would have to shrink
//                                           without --reduce prints why and ends with 3
//   daduz-sheets render FILE --sheet N [--dpi D] OUT.png|OUT.pdf
//                                           draw one sheet on its paper (300 dpi unless told)
//
// Outputs are written atomically, never through a link. A refusal prints its message (a
// coded one "CODE: field") and ends with 1; a bad command line ends with 2.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "StandardOutput.h"
#include "OutputFile.h"
#include "codes/FieldNumbering.h"
#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/Task.h"
#include "core/culture/R.h"
#include "core/document/Program.h"
#include "core/json/ValueRules.h"
#include "print/sheets/SheetRendering.h"
#include "render/draw/SceneExport.h"
#include "render/output/OutputFormats.h"
#include "render/text/TextShaper.h"
#include "sheets/Composition.h"
#include "sheets/CompositionSchema.h"
#include "sheets/PraloComposition.h"

using namespace daduz;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: daduz-sheets check FILE | format FILE [--sheet N] | "
                 "auto FILE --quantity [ID=]N ... [--existing-only] [--reduce] --out FILE | "
                 "render FILE --sheet N [--dpi D] OUT.png|OUT.pdf\n");
    return 2;
}

std::optional<int32_t> Whole(std::string_view text) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

struct Options {
    std::string command;
    std::filesystem::path file;
    std::optional<int32_t> sheet;
    int32_t dpi = 300;
    // Source id (empty: every source) → copies, in the order given.
    std::vector<std::pair<std::string, int32_t>> quantities;
    bool existingOnly = false;
    bool reduce = false;
    std::filesystem::path out;
};

std::optional<Options> Parse(int argc, char** argv) {
    if (argc < 3) {
        return std::nullopt;
    }
    Options o;
    o.command = argv[1];
    o.file = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool valued =
            arg == "--sheet" || arg == "--dpi" || arg == "--quantity" || arg == "--out";
        if (valued && i + 1 == argc) {
            return std::nullopt;
        }
        if (arg == "--sheet" || arg == "--dpi") {
            const auto n = Whole(argv[++i]);
            if (!n) {
                return std::nullopt;
            }
            if (arg == "--sheet") {
                o.sheet = *n;
            } else {
                o.dpi = *n;
            }
        } else if (arg == "--quantity") {
            const std::string_view v = argv[++i];
            const size_t eq = v.find('=');
            const auto n = Whole(eq == std::string_view::npos ? v : v.substr(eq + 1));
            if (!n) {
                return std::nullopt;
            }
            o.quantities.emplace_back(
                eq == std::string_view::npos ? "" : std::string(v.substr(0, eq)), *n);
        } else if (arg == "--existing-only") {
            o.existingOnly = true;
        } else if (arg == "--reduce") {
            o.reduce = true;
        } else if (arg == "--out") {
            o.out = argv[++i];
        } else if (!arg.starts_with("--") && o.command == "render" && o.out.empty()) {
            o.out = arg;
        } else {
            return std::nullopt;
        }
    }
    const bool fits = (o.command == "check" && !o.sheet && o.out.empty()) ||
                      (o.command == "format" && o.out.empty()) ||
                      (o.command == "auto" && !o.quantities.empty() && !o.out.empty()) ||
                      (o.command == "render" && o.sheet && !o.out.empty());
    return fits ? std::optional(o) : std::nullopt;
}

JsonValue Read(const std::filesystem::path& file) {
    return PraloComposition::Decode(FileBytes::ReadAll(file, CompositionSchema::kMaxBytes + 1));
}

size_t Placements(const JsonValue& tree) {
    size_t n = 0;
    for (const JsonValue& sheet : tree.Find("sheets")->Items()) {
        n += sheet.Find("placements")->Size();
    }
    return n;
}

void Summary(const JsonValue& tree) {
    const JsonValue* imported = tree.Find("imported");
    std::printf("листов: %zu, размещений: %zu, источников: %zu\n", tree.Find("sheets")->Size(),
                Placements(tree), imported != nullptr ? imported->Size() : 0);
}

const JsonValue& SheetAt(const JsonValue& tree, int32_t index) {
    const JsonValue::Array& sheets = tree.Find("sheets")->Items();
    if (index < 0 || static_cast<size_t>(index) >= sheets.size()) {
        // Counted from 0: "листов 1" beside "нет листа 1" reads as a fault without it.
        throw InvalidDataError("Нет листа " + std::to_string(index) + ": в компоновке листов " +
                               std::to_string(sheets.size()) + ", они считаются от 0");
    }
    return sheets[static_cast<size_t>(index)];
}

int Auto(const Options& o) {
    Composition composition = PraloComposition::FromTree(Read(o.file));
    for (const auto& [id, copies] : o.quantities) {
        bool found = id.empty();
        for (const JsonValue* source : composition.CurrentSources()) {
            const std::string& sourceId = ValueRules::S(*source, "id");
            if (id.empty() || sourceId == id) {
                composition.Quantities()[sourceId] = copies;
                found = true;
            }
        }
        if (!found) {
            throw InvalidDataError("Нет источника " + id);
        }
    }
    WorkQueue queue;
    try {
        RunToEnd(queue, composition.Automatic(o.existingOnly, {}, nullptr, o.reduce));
    } catch (const PraloError& e) {
        if (e.Code() != "REDUCTION_REQUIRED") {
            throw;
        }
        std::fprintf(stderr, "REDUCTION_REQUIRED: %s\n", e.Field().c_str());
        return 3;
    }
    examples::WriteOutput(o.out, PraloComposition::Encode(composition.Tree()));
    Summary(composition.Tree());
    return 0;
}

// A label with a marking code draws its sample code, which scans as a real one: such a
// sheet is printed from the program, which takes its codes from the store and accounts them.
void RefuseMarks(const JsonValue& sheet) {
    const JsonValue* placements = sheet.Find("placements");
    if (placements == nullptr || !placements->IsObject())
        return;
    for (const auto& [key, placement] : placements->Members()) {
        const JsonValue* document = placement.IsObject() ? placement.Find("document") : nullptr;
        if (document != nullptr && FieldNumbering::HasMarks(*document))
            throw InvalidDataError(
                "На листе есть этикетка с кодом маркировки (ячейка " + *key +
                "): рисунок показал бы образец кода вместо настоящего. Печатайте такой лист из "
                "программы, она берёт коды из хранилища");
    }
}

int Render(const Options& o) {
    const JsonValue tree = Read(o.file);
    const JsonValue& sheet = SheetAt(tree, *o.sheet);
    // "Лист.PDF" is the same kind of file as "лист.pdf".
    std::string ext = o.out.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext != ".png" && ext != ".pdf") {
        throw InvalidDataError("Файл рисунка листа: .png или .pdf");
    }
    RefuseMarks(sheet);
    TextShaper shaper;
    Scene scene = SheetRendering::Build(sheet, &shaper, true);
    std::vector<uint8_t> bytes;
    if (ext == ".png") {
        bytes = SceneExport::Raster(scene, o.dpi, false);
    } else {
        bytes = OutputFormats::PDF(std::span<const Scene>(&scene, 1));
    }
    scene.Dispose();
    examples::WriteOutput(o.out, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    std::printf("записано: %s\n", o.out.c_str());
    return 0;
}

}  // namespace

int ToolMain(int argc, char** argv) {
    const std::optional<Options> o = Parse(argc, argv);
    if (!o) {
        return Usage();
    }
    try {
        Program::LoadCoreDefinitions();
        if (o->command == "check") {
            Summary(Read(o->file));
            return 0;
        }
        if (o->command == "format") {
            const JsonValue tree = Read(o->file);
            // A sheet that is not there is refused, not taken as the nearest one.
            SheetAt(tree, o->sheet.value_or(0));
            const std::string bytes =
                PraloComposition::Encode(Composition::FormatOnly(tree, o->sheet.value_or(0)));
            std::fwrite(bytes.data(), 1, bytes.size(), stdout);
            return 0;
        }
        return o->command == "auto" ? Auto(*o) : Render(*o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", R::Line(e).c_str());
    }
    return 1;
}

int main(int argc, char** argv) { return daduz::examples::Flushed(ToolMain(argc, argv)); }
