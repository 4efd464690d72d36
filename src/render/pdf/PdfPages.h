#pragma once

#include <future>
#include <stop_token>

#include "core/base/Executor.h"
#include "core/storage/Paths.h"
#include "render/pdf/PdfPageGate.h"
#include "render/pdf/PopplerPdfPages.h"

namespace daduz {

// PDF page reading as tasks off the calling thread (never the interface thread): each call
// waits for the process-wide one-slot gate, so at most one PDF is open and one page read or
// drawn at a time whichever window asks, then runs the PopplerPdfPages operation on a pool
// thread. The future yields its result or its failure unchanged, or PdfCancelled when
// `cancel` was triggered while waiting at the gate or before the pool started the work (once
// started, the operation runs to its end). The gate is left whatever the outcome, before
// the future is ready.
class PdfPages {
  public:
    using PageInfo = PopplerPdfPages::PageInfo;
    using PageImage = PopplerPdfPages::PageImage;

    static std::future<PageInfo> Inspect(Paths::Selection selection, int page,
                                         std::stop_token cancel = {},
                                         PdfPageGate& gate = PdfPageGate::Process(),
                                         Executor& pool = Executor::Pool());
    static std::future<PageImage> Render(Paths::Selection selection, int page, int longest,
                                         std::stop_token cancel = {},
                                         PdfPageGate& gate = PdfPageGate::Process(),
                                         Executor& pool = Executor::Pool());

    // The same over a file read once into memory: every page comes from these bytes, so a
    // file changed on disk meanwhile cannot mix two versions.
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
    static std::future<PageInfo> InspectBytes(Bytes bytes, int page, std::stop_token cancel = {},
                                              PdfPageGate& gate = PdfPageGate::Process(),
                                              Executor& pool = Executor::Pool());
    static std::future<PageImage> RenderBytes(Bytes bytes, int page, int longest,
                                              std::stop_token cancel = {},
                                              PdfPageGate& gate = PdfPageGate::Process(),
                                              Executor& pool = Executor::Pool());
    // RenderBytes with the drawn pixels kept (PageImage::Picture), for a page that goes into
    // a document.
    static std::future<PageImage> RenderPicture(Bytes bytes, int page, int longest,
                                                std::stop_token cancel = {},
                                                PdfPageGate& gate = PdfPageGate::Process(),
                                                Executor& pool = Executor::Pool());
};

}  // namespace daduz
