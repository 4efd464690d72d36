/*
 * Reloads loaded code files one after another and gathers a text about the lines that were
 * skipped. Targets cuts the loaded files down to id, name and source; Run then finds a path for
 * each, checks it, reads it and hands the lines to the store. A PDF is read through a future
 * before the background step, a text file inside that step by ReadText. Report joins the texts
 * once the last file is done. The store is held by reference across the suspensions, so it must
 * outlive the task.
 */
#include "datapanel/CodeFileRefresh.h"

#include <sys/stat.h>

#include "codes/HonestCodeStore.h"
#include "codes/HonestFiles.h"
#include "codes/HonestPdfCodes.h"
#include "core/base/Errors.h"
#include "core/base/FromFuture.h"
#include "core/base/TextForms.h"
#include "core/storage/Paths.h"

namespace daduz {

std::string CodeFileRefresh::PickTitle(const std::string& name) {
    // kPickTitle already ends with the opening «, so only the closing » is added.
    return kPickTitle + TextForms::PlainLine(name, 120) + "»";
}

std::string CodeFileRefresh::TooLarge(const std::string& name) {
    // The 64 is written by hand and matches kLimit (67'108'864 = 64 × 1024 × 1024): change both
    // together.
    return "Файл кодов «" + TextForms::PlainLine(name, 120) + "» больше 64 МБ";
}

bool CodeFileRefresh::SourceExists(const std::string& source) {
    if (source.empty())
        return false;
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link to a regular file gives false, and Run
    // then asks for the file as if it had moved.
    return ::lstat(source.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> CodeFileRefresh::Lines(std::string_view text) {
    // Left in place, the three bytes of the mark would become part of the first line.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            // The rest after the last line feed is added even when empty: "a\nb\n" gives "a", "b"
            // and "", and an empty text gives one empty line. A carriage return before the feed
            // stays in its line.
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> CodeFileRefresh::ReadText(const std::string& path, const std::string& name) {
    const auto tooLarge = [&] { return std::make_exception_ptr(InvalidDataError(TooLarge(name))); };
    const auto changed = [&] {
        return std::make_exception_ptr(IoError("Файл кодов изменился при чтении: " + path));
    };
    const auto folder = [&] {
        return std::make_exception_ptr(IoError("Это папка, а не файл кодов: " + path));
    };
    const std::optional<std::string> bytes =
        Paths::ReadBounded(path, kLimit, tooLarge, changed, folder, false);
    return Lines(*bytes);
}

bool CodeFileRefresh::IsPdf(const std::string& path) {
    // The length test comes first: for a shorter path size() - 4 would wrap and substr would
    // throw.
    return path.size() >= 4 && TextForms::LowerAscii(path.substr(path.size() - 4)) == ".pdf";
}

// Run passes the number of targets as refreshed, so with two targets a single remaining text still
// carries its file's name.
std::string CodeFileRefresh::Report(const std::vector<std::pair<std::string, std::string>>& skipped,
                                    size_t refreshed) {
    std::string text;
    for (const auto& [name, lines] : skipped) {
        if (lines.empty())
            continue;
        if (!text.empty())
            text += " ";
        if (refreshed > 1)
            text += TextForms::PlainLine(name, 120) + " — ";
        text += lines;
    }
    return text;
}

std::vector<CodeFileRefresh::Target> CodeFileRefresh::Targets(const std::vector<HonestFile>& files) {
    std::vector<Target> targets;
    for (const HonestFile& file : files)
        if (file.Refreshable())
            targets.push_back({file.Id, file.Name, file.Source});
    return targets;
}

// The targets and the picker are taken by value so that they live in the coroutine's frame; file
// stays a valid reference across each co_await.
Task<std::string> CodeFileRefresh::Run(std::vector<Target> refreshable, const HonestCodeStore& store,
                                       Pick pick) {
    std::vector<std::pair<std::string, std::string>> skipped;
    for (const Target& file : refreshable) {
        std::optional<std::string> path;
        if (SourceExists(file.Source))
            path = file.Source;
        else if (pick)
        {
            Task<std::optional<std::string>> asking = pick(file.Name);
            path = co_await std::move(asking);
        }
        // With no picker, or no answer from it, the file is passed over and leaves no entry for
        // the report.
        if (!path)
            continue;
        // The path is one the user chose: no link on its way, checked again before use.
        Paths::NoLinks(*path);
        const Paths::Selection selection = Paths::Selection::Make(*path, false);
        selection.Revalidate(false);
        const std::string id = file.Id;
        const std::string source = selection.Path;
        const std::string name = file.Name;
        const HonestCodeStore* on = &store;
        std::optional<HonestPdfCodes::Contents> pdf;
        if (IsPdf(source)) {
            // A PDF does not go through ReadText and its bounded read, so the cap is tested here.
            // A size equal to kLimit passes.
            struct stat st {};
            if (::stat(source.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                static_cast<uint64_t>(st.st_size) > kLimit)
                throw InvalidDataError(TooLarge(name));
            Task<HonestPdfCodes::Contents> reading = FromFuture(HonestPdfCodes::Read(selection));
            pdf = co_await std::move(reading);
        }
        // Read and reloaded on the pool, the lines made and let go there: a million of
        // them freed on the interface thread would stall it.
        auto refresh = [id, source, name, on, pdf = std::move(pdf)]() mutable {
            Contents contents;
            if (pdf) {
                contents.Lines = std::move(pdf->Lines);
                contents.Pages.emplace(pdf->Pages.begin(), pdf->Pages.end());
                contents.PageCount = pdf->PageCount;
                // The pages were copied, not moved: this frees the PDF's own set before the store
                // starts its work.
                pdf.reset();
            } else {
                contents.Lines = ReadText(source, name);
            }
            std::string text;
            // The callback writes into a local by reference, so it may run only while Refresh
            // does. If it is not called, the text stays empty and Report leaves the file out.
            HonestFiles::Refresh(id, source, contents.Lines, *on, {}, contents.Pages,
                                 contents.PageCount,
                                 [&text](const HonestImport& import) { text = import.SkippedLines(); });
            return text;
        };
        // Named first: a temporary lambda inside the awaited expression is destroyed twice
        // by this compiler's coroutines.
        Task<std::string> refreshing = Background(std::move(refresh));
        std::string seen = co_await std::move(refreshing);
        skipped.emplace_back(file.Name, std::move(seen));
    }
    co_return Report(skipped, refreshable.size());
}

}  // namespace daduz
