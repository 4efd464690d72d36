/*
 * Turns each public call into either a direct OutputDispatch call or a PdfPipeline::Request handed
 * to PdfPipeline::PdfFile, and supplies the same environment factory in both cases. The background
 * calls all start from Paged, which fills in what they share; each then sets only the callbacks
 * and the pool flag that tell it apart. An environment made by the factory names the temporary
 * file, creates the budget and removes the file again, and it holds no state of its own between
 * those calls.
 */
#include "render/output/OutputFormats.h"

#include <unistd.h>

#include <cerrno>

#include "core/base/Guid.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "render/output/OutputDispatch.h"

namespace daduz {

// Returns only a path: the folder is made here, the file is not. A new Guid on each call keeps
// documents written at the same time on separate files in the shared folder.
std::string OutputFormats::PdfEnvironment::PrepareTemporaryPath() {
    const std::string folder = Paths::At("runtime/temp");
    // Must come before CreateFolders, or missing folders could be created on the far side of a
    // link.
    Paths::NoLinks(folder);
    // Mode 0700 leaves the folder open to its owner alone, so other accounts cannot list or read
    // documents being written.
    SafeFiles::CreateFolders(folder, 0700);
    return SafeFiles::Join(folder, "pdf-" + Guid::New().Hex() + ".tmp");
}

// Ownership passes to the caller, and each call makes a separate object, so two documents are
// never handed the same one.
std::unique_ptr<IPdfBudget> OutputFormats::PdfEnvironment::CreateBudget() {
    return std::make_unique<AccountedPdfBudget>();
}

void OutputFormats::PdfEnvironment::DeleteTemporary(const std::string& path) {
    Paths::NoLinks(path);
    // ENOENT counts as success, so the call may be repeated, or made for a path whose file was
    // never created. Any other error, such as EACCES, is raised with the path; errno is read
    // straight after unlink, before another call can change it.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        SafeFiles::Fail(errno, "Не удалось удалить файл", path);
    }
}

const PdfEnvironmentFactory& OutputFormats::Environments() {
    // Built on the first call, once even when several threads arrive together, and kept until the
    // program ends, so the returned reference stays valid. The lambda captures nothing and names
    // the interface pointer as its result, so callers never see the concrete type.
    static const PdfEnvironmentFactory factory = [] {
        return std::unique_ptr<IPdfEnvironment>(std::make_unique<PdfEnvironment>());
    };
    return factory;
}

namespace {

// A page-at-a-time request in the background.
PdfPipeline::Request Paged(int32_t pageCount, PdfPipeline::PageFactory pages,
                           std::stop_token cancel, std::function<void()> finished) {
    // Fields not set here, among them PagesOnPool, OnProgress, OnOpened and the two early-end
    // callbacks, keep the defaults of Request; a caller that needs one sets it on the returned
    // value before passing it to PdfFile.
    PdfPipeline::Request request;
    request.PageCount = pageCount;
    request.Pages = std::move(pages);
    request.Background = true;
    request.Cancel = std::move(cancel);
    request.Environments = OutputFormats::Environments();
    request.Finished = std::move(finished);
    return request;
}

}  // namespace

std::vector<uint8_t> OutputFormats::PDF(std::span<const Scene> scenes) {
    return OutputDispatch::PDF(scenes, Environments());
}

// Forwards with an empty Opened. The sixth argument selects the longer overload, so this does not
// call itself.
std::future<std::vector<uint8_t>> OutputFormats::PDFPagesAsync(int32_t pageCount,
                                                               PdfPipeline::PageFactory pages,
                                                               std::stop_token cancel,
                                                               PdfPipeline::Progress progress,
                                                               std::function<void()> finished) {
    return PDFPagesAsync(pageCount, std::move(pages), std::move(cancel), std::move(progress),
                         PdfPipeline::Opened(), std::move(finished));
}

std::future<std::vector<uint8_t>> OutputFormats::PDFPagesAsync(
    int32_t pageCount, PdfPipeline::PageFactory pages, std::stop_token cancel,
    PdfPipeline::Progress progress, PdfPipeline::Opened opened, std::function<void()> finished) {
    PdfPipeline::Request request =
        Paged(pageCount, std::move(pages), std::move(cancel), std::move(finished));
    request.OnProgress = std::move(progress);
    request.OnOpened = std::move(opened);
    return PdfPipeline::PdfFile(std::move(request));
}

// Forwards with an empty Progress; five arguments fit only the overload that takes one.
std::future<std::vector<uint8_t>> OutputFormats::PDFPagesOnPool(int32_t pageCount,
                                                                PdfPipeline::PageFactory pages,
                                                                std::stop_token cancel,
                                                                std::function<void()> finished) {
    return PDFPagesOnPool(pageCount, std::move(pages), std::move(cancel), PdfPipeline::Progress(),
                          std::move(finished));
}

std::future<std::vector<uint8_t>> OutputFormats::PDFPagesOnPool(int32_t pageCount,
                                                                PdfPipeline::PageFactory pages,
                                                                std::stop_token cancel,
                                                                PdfPipeline::Progress progress,
                                                                std::function<void()> finished) {
    PdfPipeline::Request request =
        Paged(pageCount, std::move(pages), std::move(cancel), std::move(finished));
    // With this set `pages` must not depend on the calling thread or on being asked for pages in
    // order.
    request.PagesOnPool = true;
    request.OnProgress = std::move(progress);
    return PdfPipeline::PdfFile(std::move(request));
}

std::future<std::vector<uint8_t>> OutputFormats::PDFFileOnPool(int32_t pageCount,
                                                               PdfPipeline::PageFactory pages,
                                                               std::stop_token cancel,
                                                               PdfPipeline::Consume consume,
                                                               PdfPipeline::Progress progress) {
    // No `finished` callback is passed: the caller learns of the end through `consume` and the
    // future.
    PdfPipeline::Request request = Paged(pageCount, std::move(pages), std::move(cancel), {});
    request.PagesOnPool = true;
    request.OnProgress = std::move(progress);
    request.OnFinished = std::move(consume);
    return PdfPipeline::PdfFile(std::move(request));
}

std::future<std::vector<uint8_t>> OutputFormats::PDFPartAsync(int32_t pageCount,
                                                              PdfPipeline::PageFactory pages,
                                                              std::stop_token cancel,
                                                              PdfPipeline::Ended ended,
                                                              std::function<void()> finished) {
    PdfPipeline::Request request =
        Paged(pageCount, std::move(pages), std::move(cancel), std::move(finished));
    // EndedEarly hands back the scene that did not fit, so the next part can start with it instead
    // of building it again.
    request.EndedEarly = std::move(ended);
    return PdfPipeline::PdfFile(std::move(request));
}

std::future<std::vector<uint8_t>> OutputFormats::PDFPartOnPool(int32_t pageCount,
                                                               PdfPipeline::PageFactory pages,
                                                               std::stop_token cancel,
                                                               PdfPipeline::Progress progress,
                                                               PdfPipeline::EndedAt ended,
                                                               std::function<void()> finished) {
    PdfPipeline::Request request =
        Paged(pageCount, std::move(pages), std::move(cancel), std::move(finished));
    request.PagesOnPool = true;
    request.OnProgress = std::move(progress);
    // EndedOnPool reports a count and no scene; the next part asks `pages` for that page again,
    // which is why the same index has to give the same page.
    request.EndedOnPool = std::move(ended);
    return PdfPipeline::PdfFile(std::move(request));
}

std::vector<uint8_t> OutputFormats::Bytes(const Scene& scene, std::string_view format,
                                          int32_t dpi) {
    return OutputDispatch::Bytes(scene, format, dpi, Environments());
}

}  // namespace daduz
