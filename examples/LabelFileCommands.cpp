// daduz-integrations print-file FILE --queue Q [--profile P.json] [--title T]
//     a marketplace label file (PDF, PNG or a ZIP of PNGs) printed on the label printer of
//     queue Q, one raster label per page scaled to its roll, the codes on the pages checked
//     and recorded with a "market-" reprint job
// daduz-integrations save-file FILE --out TARGET [--title T]
//     the file saved byte for byte, its codes accounted as an export of the saved file
#include "LabelFileCommands.h"

#include "PrinterProfileFile.h"
#include "StandardOutput.h"

#include <zip.h>

#include <cstdio>
#include <memory>

#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/Task.h"
#include "core/document/Program.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "integrations/print/IntegrationDaduzPrint.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "print/runs/PrinterSettingsStore.h"

namespace daduz::examples {

namespace {

// 64 MiB (64 × 1024 × 1024). It bounds the label file itself and, separately, the summed unpacked
// size of the pictures in a ZIP.
constexpr size_t kMaxLabelFile = 67'108'864;
constexpr zip_uint64_t kMaxEntries = 1001;

void Out(const std::string& line) { std::printf("%s\n", line.c_str()); }

// The size test comes first because the subtraction is unsigned: for a text shorter than the
// ending it would wrap and compare would throw.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Only ASCII letters change; other bytes, such as those of Cyrillic names in UTF-8, pass through
// untouched.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return text;
}

// The PNG entries of a ZIP file in entry order; each read within the file's own limit.
std::vector<std::shared_ptr<const std::string>> ZipPictures(const std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads straight from bytes, so they must
    // outlive the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        throw InvalidDataError("Файл этикеток не читается как ZIP.");
    }
    // An opened archive owns the source and zip_discard releases both without writing anything. A
    // failed open leaves the source with the caller, hence the explicit free in the branch below.
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(
        zip_open_from_source(source, ZIP_RDONLY, &error), &zip_discard);
    if (!archive) {
        zip_source_free(source);
        throw InvalidDataError("Файл этикеток не читается как ZIP.");
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // The test for less than 1 runs before the cast, so a negative count never turns into a huge
    // unsigned one.
    if (count < 1 || zip_uint64_t(count) > kMaxEntries) {
        throw InvalidDataError("В ZIP-файле должно быть от 1 до 1000 картинок.");
    }
    std::vector<std::shared_ptr<const std::string>> parts;
    size_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        // The order matters: the name and size are used only once their valid bits are known to be
        // set. The total never exceeds the limit, so the subtraction cannot wrap: with 60,000,000
        // bytes taken, 7,108,864 remain and an entry of 8,000,000 is refused before memory is set
        // aside for it. A folder entry ends in a slash and is refused by its name.
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_NAME) ||
            !EndsWith(Lower(stat.name), ".png") || stat.size > kMaxLabelFile - total) {
            throw InvalidDataError("В ZIP-файле должны быть только картинки PNG.");
        }
        total += size_t(stat.size);
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> entry(
            zip_fopen_index(archive.get(), zip_uint64_t(i), 0), &zip_fclose);
        std::string part(size_t(stat.size), '\0');
        // A failed read gives -1 and a truncated entry gives fewer bytes; both differ from the
        // declared size.
        if (!entry || zip_fread(entry.get(), part.data(), stat.size) != zip_int64_t(stat.size)) {
            throw InvalidDataError("Файл этикеток не читается как ZIP.");
        }
        parts.push_back(std::make_shared<const std::string>(std::move(part)));
    }
    return parts;
}

// A profile file takes precedence, and the saved settings are then not read at all.
DaduzPrinterProfile ProfileOf(const std::string& queue, const std::optional<std::string>& file) {
    if (!file) {
        const PrinterSettings settings = PrinterSettingsStore::InProfile().Read();
        if (const DaduzPrinterProfile* saved = settings.Find(queue)) {
            // Returned as a copy, since the pointer leads into the local settings.
            return *saved;
        }
        throw InvalidDataError("Принтер этикеток «" + queue + "» не настроен.");
    }
    // Refused here, before a page is read or a code reserved.
    return ReadProfile(Paths::Selection::Make(*file, false).Path);
}

}  // namespace

IntegrationDaduzFile ReadLabelFile(const std::string& path) {
    const Paths::Selection chosen = Paths::Selection::Make(path, false);
    // One byte past the limit tells a file of exactly 67,108,864 bytes, which is accepted, from a
    // longer one.
    std::string bytes = FileBytes::ReadAll(chosen.Path, kMaxLabelFile + 1);
    if (bytes.size() > kMaxLabelFile) {
        throw InvalidDataError("Файл этикеток больше 64 МБ.");
    }
    // The kind is chosen by the extension alone, in any letter case, so "LABELS.PDF" is taken as a
    // PDF.
    const std::string name = Lower(chosen.Path);
    if (EndsWith(name, ".pdf")) {
        return IntegrationDaduzFile::Single(std::move(bytes), "pdf");
    }
    if (EndsWith(name, ".png")) {
        return IntegrationDaduzFile::Single(std::move(bytes), "png");
    }
    if (EndsWith(name, ".zip")) {
        auto parts = ZipPictures(bytes);
        // An archive with one picture is labelled "png" and one with several "zip"; the pictures
        // are held as parts either way.
        const std::string extension = parts.size() == 1 ? "png" : "zip";
        return IntegrationDaduzFile(std::nullopt, extension,
                                    std::make_shared<MemoryDaduzParts>(std::move(parts)), "png");
    }
    throw InvalidDataError("Файл этикеток должен быть PDF, PNG или ZIP.");
}

int PrintLabelFile(const IntegrationDaduzFile& file, const std::string& queue,
                   const std::optional<std::string>& profile, const std::string& title) {
    Program::LoadCoreDefinitions();
    DaduzPrinterRoute route{queue, queue, ProfileOf(queue, profile), false};
    const IntegrationDaduzPrint::Pages pages = IntegrationDaduzPrint::CapturePagesNow(file, title, {});
    // The warning the print window shows before a page bigger than the roll.
    const JsonValue& size = *pages.front()->Find("daduz");
    // Millimetres become points at 72 to the inch: 100 mm is about 283.5. The first page's size
    // stands for the whole file, and the note does not stop the printing.
    if (const auto note = IntegrationDaduzPrint::RollNote(route.Profile,
                                                          ValueRules::N(size, "widthMM") * 72 / 25.4,
                                                          ValueRules::N(size, "heightMM") * 72 / 25.4)) {
        Out(*note);
    }
    HeadlessPrintDialogs dialogs;
    WorkQueue loop;
    const DirectPrintProgress::Result result = RunToEnd(
        loop, IntegrationDaduzPrint::PrintPages({&dialogs, nullptr, nullptr}, route, pages, title,
                                                std::nullopt));
    const int32_t count = int32_t(pages.size());
    const int32_t counted = IntegrationDaduzPrint::Printed(result, count);
    Out(HandedLine(result.Handed, counted, count));
    // The exit code follows the reported problem, not a comparison of the counts.
    if (result.Problem) {
        Out("печать остановилась: " + *result.Problem + "; засчитано напечатанными: " +
            std::to_string(counted));
        return 1;
    }
    return 0;
}

// Failures leave as exceptions, so the closing line and the 0 are reached only after the save has
// returned.
int SaveLabelFile(const IntegrationDaduzFile& file, const std::string& target,
                  const std::string& title) {
    Program::LoadCoreDefinitions();
    const Paths::Selection chosen = Paths::Selection::ForOutput(target);
    IntegrationDaduzPrint::SaveFileNow(chosen, file, title, {});
    Out("записано: " + chosen.Path);
    return 0;
}

}  // namespace daduz::examples
