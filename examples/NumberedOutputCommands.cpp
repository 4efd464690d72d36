// daduz-codes export-label <label.qx> <out.pdf|png|jpg|svg> [--count N]
//     number the label N times (one page each; pictures take one label) and publish the file
//     through the export writer: its codes are reserved before the file takes its name and
//     printed once it has it
// daduz-codes recover
//     settle the exports an earlier run left between reservation and publication
// daduz-codes maintain
//     apply retention now: texts of codes printed over seven days ago leave the store
#include "NumberedOutputCommands.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "codes/FieldCounterNumbers.h"
#include "codes/FieldCounterStore.h"
#include "codes/FieldNumbering.h"
#include "codes/HonestCodeStore.h"
#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/TextForms.h"
#include "core/document/Program.h"
#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"
#include "export/DaduzFileExport.h"
#include "render/output/OutputFormats.h"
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
    const Paths::Selection source = Paths::Selection::Make(Absolute(label), false);
    const JsonValue document =
        StrictJson::ParseDocument(FileBytes::ReadAll(source.Path, StrictJson::kDefaultLimit + 1));
    FieldNumbering run(FieldCounterStore::Default(), HonestCodeStore());
    TextShaper shaper;
    const SceneBuilder builder = FieldCounterNumbers::Builder();
    std::vector<Scene> scenes;
    for (int32_t i = 0; i < count; ++i) {
        const JsonValue page =
            DaduzFileExport::Prepare(document, std::nullopt, run, &shaper).value_or(document);
        scenes.push_back(builder.Build(page, &shaper));
    }
    if (!run.Shortage().empty()) {
        throw InvalidDataError(run.Summary() + " (" + run.ShortageProduct() + ")");
    }
    const std::vector<uint8_t> bytes =
        format == "pdf" ? OutputFormats::PDF(scenes) : OutputFormats::Bytes(scenes[0], format, 300);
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

int Recover() {
    const HonestCodeStore store;
    std::vector<std::string> problems;
    const auto undecided = store.RecoverExports(&problems);
    // What neither file tells counts as used: a code is never handed out twice.
    int32_t finished = 0;
    for (const auto& record : undecided) {
        finished += store.FinishExport(record.History.Id) ? 1 : 0;
    }
    FieldCounterStore::Default().Read();  // the counters' own interrupted exports
    for (const std::string& line : problems) {
        Out(line);
    }
    Out("неясных экспортов засчитано: " + std::to_string(finished) + ", ошибок: " +
        std::to_string(problems.size()));
    return problems.empty() ? 0 : 1;
}

}  // namespace

int NumberedOutputCommand(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
    if (command == "export-label" && (args.size() == 2 || (args.size() == 4 && args[2] == "--count"))) {
        int32_t count = 1;
        if (args.size() == 4) {
            size_t used = 0;
            try {
                count = static_cast<int32_t>(std::stoi(args[3], &used));
            } catch (const std::logic_error&) {
                used = 0;
            }
            if (used == 0 || used != args[3].size()) {
                throw InvalidDataError("Неверное число: " + args[3]);
            }
        }
        return ExportLabel(args[0], args[1], count);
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
