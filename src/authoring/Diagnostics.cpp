/*
 * Runs a fixed list of self-checks on one sample label and gives back one line of text for each,
 * followed by the printer line. A check reports trouble by returning false or by throwing, and
 * Lines turns both into a "✗" line, so a failing check doesn't stop the ones after it. The checks
 * that touch the disk work under fresh names and delete what they made.
 */
#include "authoring/Diagnostics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "authoring/DiagnosticLines.h"
#include "barcode/BarcodeRules.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/storage/Paths.h"
#include "editor/DocumentSession.h"
#include "editor/TestPrintDocument.h"
#include "render/build/BarcodePolicy.h"
#include "render/build/SceneBuilder.h"
#include "render/output/OutputFormats.h"
#include "core/base/SystemErrors.h"

namespace daduz {

namespace {

namespace fs = std::filesystem;

std::string Message(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "неизвестная ошибка";
    }
}

// Call it straight after the failed system call: the reason comes from errno, which a later call
// may overwrite.
[[noreturn]] void Io(const std::string& what) {
    throw IoError(what + ": " + SystemErrors::Text(errno));
}

}  // namespace

JsonValue Diagnostics::Sample() { return TestPrintDocument::Make(); }

bool Diagnostics::RoundTrip(TextShaper& shaper, const JsonValue& document,
                            const std::string& dataRoot) {
    const std::string temp = dataRoot + "/runtime/temp";
    fs::create_directories(temp);
    Paths::NoLinks(temp);
    const std::string folder = temp + "/diagnostic-" + Guid::New().Hex();
    // A fresh name made by us: an existing folder (or link) there is refused.
    if (::mkdir(folder.c_str(), 0700) != 0)
        Io(folder);
    const std::string file = folder + "/sample.qx";
    // The folder is ours alone (the save keeps its lock folder in it): all of it goes; a
    // link inside is removed, never followed.
    const auto cleanUp = [&] {
        // The error_code overload reports a failed removal here instead of throwing, so it can't
        // replace the result or the exception that the check is about to pass on.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    };
    try {
        DocumentSession session(shaper);
        session.New(document, true);
        session.Save(Paths::Selection::Make(file, true));
        // Taken after the save, so the loaded tree is compared with what the session held then and
        // not with the document passed in. If neither snapshot holds a tree, they count as equal.
        const std::optional<JsonValue> saved = session.Current();
        session.Load(Paths::Selection::Make(file, false));
        const std::optional<JsonValue> loaded = session.Current();
        session.Close();
        cleanUp();
        return saved.has_value() == loaded.has_value() && (!saved || *saved == *loaded);
    } catch (...) {
        cleanUp();
        throw;
    }
}

bool Diagnostics::TemplatesWritable(const std::string& folder) {
    fs::create_directories(folder);
    Paths::NoLinks(folder);
    const std::string path = folder + "/.diagnostic-" + Guid::New().Hex();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        Io(path);
    const char probe[] = "diagnostic";
    // sizeof counts the closing NUL, so one is taken off: 10 bytes are expected. A short write
    // gives false rather than an exception, and the file is closed and unlinked before the result
    // is returned.
    const bool written = ::write(fd, probe, sizeof probe - 1) == ssize_t(sizeof probe - 1);
    ::close(fd);
    ::unlink(path.c_str());
    return written;
}

bool Diagnostics::Encodes(const JsonValue& element) {
    // Encodes the element that the policy puts in place of this one, if it gives one, else the
    // element itself.
    const std::optional<JsonValue> shown = BarcodePolicy::Shown(element);
    return BarcodeRules::Encode(shown ? *shown : element).Modules() > 0;
}

bool Diagnostics::Pdf(TextShaper& shaper, const JsonValue& document) {
    std::vector<Scene> scenes;
    scenes.push_back(SceneBuilder().Build(document, &shaper));
    const std::vector<uint8_t> bytes = OutputFormats::PDF(scenes);
    // The size is tested first, so that memcmp can't read past the end of a shorter result.
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "%PDF", 4) == 0;
}

std::vector<std::string> Diagnostics::Lines(const Setup& setup) {
    const JsonValue sample = Sample();
    const JsonValue& elements = *sample.Find("elements");
    // The lambdas hold references to sample, elements and setup, so they must run before this
    // method returns. Indices 1 and 2 rely on the order of elements in the sample label;
    // reordering it would test the wrong element under these titles.
    std::vector<std::pair<const char*, std::function<bool()>>> checks = {
        {"Сохранение и открытие",
         [&] { return RoundTrip(*setup.Shaper, sample, setup.DataRoot); }},
        {"Генерация Code 128", [&] { return Encodes(elements[1]); }},
        {"Генерация QR", [&] { return Encodes(elements[2]); }},
        {"Экспорт PDF", [&] { return Pdf(*setup.Shaper, sample); }},
        {"Папка шаблонов доступна", [&] { return TemplatesWritable(setup.TemplatesFolder); }},
    };
    std::vector<std::string> lines;
    for (const auto& [title, test] : checks) {
        try {
            // test() runs inside the try: false gives "✗ title", an exception gives "✗ title —
            // message".
            lines.push_back(DiagnosticLines::Check(title, test()));
        } catch (...) {
            lines.push_back(DiagnosticLines::Check(title, false, Message(std::current_exception())));
        }
    }
    try {
        // An empty PrinterLine can't be called; the empty name passed instead yields the "not
        // chosen" line.
        lines.push_back(setup.PrinterLine ? setup.PrinterLine()
                                          : DiagnosticLines::Printer("", std::nullopt, std::nullopt));
    } catch (...) {
        lines.push_back(DiagnosticLines::Printer("", std::nullopt, Message(std::current_exception())));
    }
    return lines;
}

}  // namespace daduz
