#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <stop_token>
#include <vector>

#include "render/pdf/IPdfEnvironment.h"
#include "render/scene/Scene.h"

namespace daduz {

// Turns scenes into one PDF document, a page per scene: cairo's PDF surface (or, for pages
// made on the pool, the program's own page writer) draws each page into a temporary file
// capped at 64 MiB, then ControlledPdfFile gives every page its
// exact box; the finished file is read back and the temporary file removed on every path.
// The budget holds what the document really keeps: the bytes written so far, the page
// being drawn while it is drawn, each distinct picture once and a record a page, so a
// document holds whatever fits in the file.
class PdfPipeline {
  public:
    static constexpr int32_t kMaxPages = 131'072;
    // Kept for every page to the end of the document.
    static constexpr int64_t kPerPageCharge = 512;
    // A page's drawing, charged while it is drawn and given back once it is written.
    static constexpr int64_t kPathCharge = 256;
    static constexpr int64_t kPointCharge = 128;
    static constexpr int64_t kPathTextUnitCharge = 4;
    static constexpr int64_t kGlyphCharge = 128;
    // What finishing a document and setting its page boxes add to the file: at most this
    // much a page and once.
    static constexpr int64_t kPageTailBytes = 1'024;
    static constexpr int64_t kFinishBytes = 65'536;

    // The scene of page `index` (from 0). The pipeline receives the handle and disposes it
    // right after drawing its page, also when drawing failed; a caller who keeps its scenes
    // hands out second handles (Scene::Retain).
    using PageFactory = std::function<Scene(int32_t index)>;
    using Progress = std::function<void(int32_t pagesDone)>;
    // The open temporary file, right after the document is made and before the first page.
    using Opened = std::function<void(int fd)>;
    // A document ended before page `pages` (see Request::EndedEarly); `next` is that page's
    // scene, not drawn, and passes to the callee.
    using Ended = std::function<void(int32_t pages, Scene next)>;
    // A document made on the pool ended before page `pages` (see Request::EndedOnPool).
    using EndedAt = std::function<void(int32_t pages)>;
    // The finished file, open for reading, and its length in bytes.
    using Consume = std::function<void(int fd, int64_t length)>;

    struct Request {
        int32_t PageCount = 0;
        PageFactory Pages;
        // Between pages the work goes on as a new item of the starting thread's queue
        // (Executor::Current at the call), and the page update runs on the worker pool.
        // Otherwise everything runs within the call.
        bool Background = false;
        std::stop_token Cancel;
        Progress OnProgress;  // optional
        PdfEnvironmentFactory Environments;
        Opened OnOpened;  // optional
        // Optional. When set, a page whose charges would pass the budget, or that would
        // likely take the file past 64 MiB, ends the document before it instead of failing
        // it, provided the document already holds a page: the document is finished with the
        // pages before it, and this is called with their count and the undrawn page just
        // before the bytes are set. Reservations end with the document, so the next one
        // starts with the whole budget.
        Ended EndedEarly;
        // Optional: called on the starting thread once the result is set, either way.
        std::function<void()> Finished;
        // Whether `Pages` may be called on worker threads, several at once (each call
        // leasing what it builds with). Then, in background mode without EndedEarly, the
        // pages are made in runs on the worker pool and written by the program's own page
        // writer (PdfSceneWriter) instead of cairo, every shape and picture the pages share
        // once; the runs are joined in page order into the file as they come, at most
        // twice as many runs as the pool has threads held at once, each charged to the
        // budget until it is joined. No scene is built on the starting thread. A page that
        // would take the finished file past 64 MiB fails the document with OUTPUT_LIMIT
        // when it is joined, before later pages are waited for. OnProgress hears the pages
        // joined; other failures are those of the page by page document.
        bool PagesOnPool = false;
        // Optional, with PagesOnPool in background mode: one part of a longer run, as
        // EndedEarly but for pages made on the pool. A page the budget refuses on a worker,
        // or one that would take the finished file past 64 MiB when it is joined, ends the
        // document before it once the document holds a page; the pages made past it are let
        // go, and this is called with the count of pages the document holds just before the
        // bytes are set. The factory gives the same page for the same index, so the next
        // part makes that page again.
        EndedAt EndedOnPool;
        // Optional: takes the finished file on the starting thread instead of its bytes
        // being read into memory (the result is then empty), just before the temporary file
        // is removed; its failure is the document's.
        Consume OnFinished;
    };

    // Pages of one run: the document split into about eight runs a pool thread, within
    // these, so that a short document of heavy pages (sheets) ends on every thread at once.
    static constexpr int32_t kRunPagesMin = 1;
    static constexpr int32_t kRunPagesMax = 64;

    // The finished PDF's bytes. Every failure is set on the future: InvalidDataError
    // "Слишком много данных. Уменьшите количество" for a page count outside 1 to 131,072
    // before anything is made; OPERATION_STAGING_CAP, OUTPUT_LIMIT, IoError "PDF writer
    // failed", the update's codes, RENDER_NUMBER_RANGE for a page size that is not a finite
    // single-precision number, PdfCancelled before a page, before the update and before
    // each object the update reads. In synchronous mode the future is ready on return.
    static std::future<std::vector<uint8_t>> PdfFile(Request request);

    // What one page charges while it is drawn: 256 a path plus 128 a point of its outline
    // (4 × the UTF-16 length of a path given only as text), and 128 a glyph; the outlines'
    // text is never written for it. std::overflow_error past 64 bits.
    static int64_t PageCharge(const Scene& scene);
};

}  // namespace daduz
