#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "render/pdf/IPdfEnvironment.h"
#include "render/pdf/PdfPipeline.h"
#include "render/scene/Scene.h"

namespace daduz {

// The program's facade over file output: every call writes PDFs under the data root's
// "runtime/temp" with a fresh 128 MiB budget.
class OutputFormats {
  public:
    // Temporary files under Paths::At("runtime/temp"), a new OperationBudget per document.
    class PdfEnvironment final : public IPdfEnvironment {
      public:
        // SYMLINK_REFUSED for a link on the folder's path; makes the folder (0700) when
        // missing; "pdf-" + 32 lower-case hexadecimal digits + ".tmp" in it.
        std::string PrepareTemporaryPath() override;
        std::unique_ptr<IPdfBudget> CreateBudget() override;
        // SYMLINK_REFUSED for a link on the path; nothing when the file is gone.
        void DeleteTemporary(const std::string& path) override;
    };

    static std::vector<uint8_t> PDF(std::span<const Scene> scenes);
    // Page at a time in the background: the factory and `progress` run on the calling
    // thread's queue (Executor::Current), each scene is disposed after its page, and the
    // page update runs on the worker pool. `finished` (optional) runs on the calling
    // thread's queue once the future is ready.
    static std::future<std::vector<uint8_t>> PDFPagesAsync(int32_t pageCount,
                                                           PdfPipeline::PageFactory pages,
                                                           std::stop_token cancel,
                                                           PdfPipeline::Progress progress,
                                                           std::function<void()> finished = {});
    // The same, telling `opened` the temporary file before the first page.
    static std::future<std::vector<uint8_t>> PDFPagesAsync(int32_t pageCount,
                                                           PdfPipeline::PageFactory pages,
                                                           std::stop_token cancel,
                                                           PdfPipeline::Progress progress,
                                                           PdfPipeline::Opened opened,
                                                           std::function<void()> finished = {});
    // The same where `pages` may run on worker threads, several at once: a long document
    // is drawn in runs on the worker pool and joined in order (Request::PagesOnPool).
    static std::future<std::vector<uint8_t>> PDFPagesOnPool(int32_t pageCount,
                                                            PdfPipeline::PageFactory pages,
                                                            std::stop_token cancel,
                                                            std::function<void()> finished = {});
    // The same, `progress` hearing the pages written on the calling thread's queue.
    static std::future<std::vector<uint8_t>> PDFPagesOnPool(int32_t pageCount,
                                                            PdfPipeline::PageFactory pages,
                                                            std::stop_token cancel,
                                                            PdfPipeline::Progress progress,
                                                            std::function<void()> finished = {});
    // The same, the finished file handed to `consume` on the worker that finished it
    // instead of being read into the result (which is then empty): a long PDF is published
    // from its temporary file, never held whole, and off the calling thread.
    static std::future<std::vector<uint8_t>> PDFFileOnPool(int32_t pageCount,
                                                           PdfPipeline::PageFactory pages,
                                                           std::stop_token cancel,
                                                           PdfPipeline::Consume consume,
                                                           PdfPipeline::Progress progress = {});
    // The same without progress, as one part of a longer run: a page that would pass the
    // budget ends the document before it once it holds a page, and `ended` then gets the
    // count of pages it holds and that page's undrawn scene (PdfPipeline::Request).
    static std::future<std::vector<uint8_t>> PDFPartAsync(int32_t pageCount,
                                                          PdfPipeline::PageFactory pages,
                                                          std::stop_token cancel,
                                                          PdfPipeline::Ended ended,
                                                          std::function<void()> finished = {});
    // One part of a longer run drawn on the pool (Request::EndedOnPool): `pages` gives the
    // same page for the same index, on worker threads, several at once; `progress` hears
    // the pages joined on the calling thread's queue and `ended` the count the part holds
    // when it ended before its last page.
    static std::future<std::vector<uint8_t>> PDFPartOnPool(int32_t pageCount,
                                                           PdfPipeline::PageFactory pages,
                                                           std::stop_token cancel,
                                                           PdfPipeline::Progress progress,
                                                           PdfPipeline::EndedAt ended,
                                                           std::function<void()> finished = {});
    static std::vector<uint8_t> Bytes(const Scene& scene, std::string_view format, int32_t dpi);

    // Makes a new PdfEnvironment on every call.
    static const PdfEnvironmentFactory& Environments();
};

}  // namespace daduz
