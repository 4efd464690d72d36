#include "render/pdf/PdfPipeline.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/base/Utf8.h"
#include "core/storage/SafeFiles.h"
#include "render/draw/SceneDrawing.h"
#include "render/geometry/RenderNumbers.h"
#include "render/pdf/ControlledPdfFile.h"
#include "render/pdf/PdfCancelled.h"
#include "render/pdf/PdfCappedStream.h"
#include "render/pdf/PdfSceneWriter.h"
#include "render/raster/CairoContext.h"
#include "render/raster/Canvas.h"

namespace daduz {

namespace {

constexpr char kCreator[] = "Daduz Dorvane";
constexpr char kTooMuch[] = "Слишком много данных. Уменьшите количество";

int64_t Add(int64_t a, int64_t b) {
    int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) {
        throw std::overflow_error("Arithmetic operation resulted in an overflow.");
    }
    return r;
}

int64_t Multiply(int64_t a, int64_t b) {
    int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) {
        throw std::overflow_error("Arithmetic operation resulted in an overflow.");
    }
    return r;
}

// A new file only this document opens: the name is new, O_EXCL refuses an existing one,
// and the lock keeps other openers of the same name out. `created` is set once the file
// exists, so that a failing lock still has it removed.
UniqueFd OpenTemporary(const std::string& path, bool& created) {
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        SafeFiles::Fail(errno, "Не удалось создать файл", path);
    }
    UniqueFd file(fd);
    created = true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        SafeFiles::Fail(errno, "Не удалось заблокировать файл", path);
    }
    return file;
}

std::vector<uint8_t> ReadWhole(int fd, const std::string& path) {
    const struct stat st = SafeFiles::Stat(fd, path);
    if (st.st_size > std::numeric_limits<int32_t>::max()) {
        throw PraloError("OUTPUT_LIMIT", "");
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            SafeFiles::Fail(errno, "Не удалось прочитать файл", path);
        }
        if (n == 0) {
            throw IoError("Файл оборвался при чтении: " + path);
        }
        done += static_cast<size_t>(n);
    }
    return bytes;
}

// Each distinct picture once, for as long as the writer keeps it; the bytes of those new
// to this document.
int64_t ReservePictures(IPdfBudget& budget, std::unordered_set<std::string>& hashes,
                        const Scene& scene) {
    int64_t fresh = 0;
    if (const auto* images = scene.Images()) {
        for (const SceneImage& image : *images) {
            if (image.Asset && hashes.insert(image.Asset->Hash()).second) {
                budget.Reserve(image.Asset->DecodedBytes());
                fresh = Add(fresh, image.Asset->DecodedBytes());
            }
        }
    }
    return fresh;
}

// A cairo status as the pipeline reports it: the stream's own failure first.
void CheckStatus(cairo_status_t status, const PdfCappedStream* stream) {
    if (status == CAIRO_STATUS_SUCCESS) {
        return;
    }
    if (stream) {
        stream->ThrowIfFailed();
    }
    if (status == CAIRO_STATUS_NO_MEMORY) {
        throw std::bad_alloc();
    }
    throw IoError(std::string(PdfCappedStream::kWriteFailed) + " (" + cairo_status_to_string(status) + ")",
                  std::make_exception_ptr(std::runtime_error(cairo_status_to_string(status))));
}

// Removes a document's temporary file; a failure to remove it is raised only when nothing
// failed before.
void RemoveTemporary(IPdfEnvironment& environment, const std::string& path, bool failing) {
    try {
        environment.DeleteTemporary(path);
    } catch (...) {
        if (!failing) {
            throw;
        }
    }
}

// A document's end on its starting thread: failed with `failure`, else completed.
template <class Document>
void EndAtHome(Executor& home, std::shared_ptr<Document> self, std::exception_ptr failure) {
    home.Post([self = std::move(self), failure] {
        if (failure) {
            self->Fail(failure);
        } else {
            self->Complete();
        }
    });
}

// What every document holds from its request to its bytes.
struct Document {
    explicit Document(PdfPipeline::Request request)
        : request_(std::move(request)), home_(&Executor::Current()) {}

    PdfPipeline::Request request_;
    Executor* home_;
    std::promise<std::vector<uint8_t>> promise_;
    std::unique_ptr<IPdfEnvironment> environment_;
    std::string path_;
    bool created_ = false;
    bool cleaned_ = false;
    UniqueFd file_;
    std::optional<PdfCappedStream> stream_;
    std::vector<PdfPageSize> sizes_;  // of the pages written, in order
    std::unique_ptr<IPdfBudget> budget_;

    // The environment, the temporary file and its stream, and the budget with the page
    // records the writer keeps to the end; the bytes written, the page being drawn and
    // the pictures are charged as they come.
    void Open() {
        environment_ = request_.Environments();
        path_ = environment_->PrepareTemporaryPath();
        sizes_.reserve(static_cast<size_t>(request_.PageCount));
        budget_ = environment_->CreateBudget();
        budget_->Reserve(int64_t(request_.PageCount) * PdfPipeline::kPerPageCharge);
        file_ = OpenTemporary(path_, created_);
        stream_.emplace(file_.Get());
    }

    // The finished file's bytes, or none when the request takes the file itself.
    std::vector<uint8_t> Hand() {
        if (!request_.OnFinished) {
            return ReadWhole(file_.Get(), path_);
        }
        request_.OnFinished(file_.Get(), int64_t(SafeFiles::Stat(file_.Get(), path_).st_size));
        return {};
    }
};

// One document from the page-count check to the returned bytes. In background mode the
// queued steps hold it alive; only one thread works on it at a time.
class Job : Document, public std::enable_shared_from_this<Job> {
  public:
    explicit Job(PdfPipeline::Request request) : Document(std::move(request)) {}
    ~Job() { Cleanup(true); }

    std::future<std::vector<uint8_t>> Result() { return promise_.get_future(); }

    void RunHere() {
        try {
            Begin();
            for (int32_t i = 0; i < request_.PageCount; ++i) {
                if (!Page(i)) {
                    break;
                }
            }
            Close();
            Update();
            Complete();
        } catch (...) {
            Fail(std::current_exception());
        }
    }

    // The first page runs within the call; every later step is a new item on the home
    // queue, and the update a worker's item.
    void RunInBackground() {
        try {
            Begin();
        } catch (...) {
            Fail(std::current_exception());
            return;
        }
        Step();
    }

  private:
    void Begin() {
        if (request_.PageCount < 1 || request_.PageCount > PdfPipeline::kMaxPages) {
            throw InvalidDataError(kTooMuch);
        }
        Open();
        const int fd = file_.Get();

        surface_ = cairo_pdf_surface_create_for_stream(&Job::Sink, this, 1, 1);
        CheckSurface();
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, kCreator);
        // An empty date leaves the entry out: the same pages give the same file.
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATE_DATE, "");
        CheckSurface();
        if (request_.OnOpened) {
            request_.OnOpened(fd);
        }
    }

    // False when the page ended the document early instead of being drawn.
    bool Page(int32_t index) {
        PdfCancelled::ThrowIfRequested(request_.Cancel);
        Scene scene = request_.Pages(index);
        int64_t drawing = 0;  // what the page charges while it is drawn
        try {
            try {
                ChargeWritten();
                const int64_t charge = PdfPipeline::PageCharge(scene);
                budget_->Reserve(charge);
                drawing = charge;
                const int64_t pictures = ReservePictures(*budget_, hashes_, scene);
                if (request_.EndedEarly && !sizes_.empty() && PassesFileCap(pictures)) {
                    throw PraloError("OPERATION_STAGING_CAP", "");
                }
            } catch (const PraloError& e) {
                if (e.Code() != "OPERATION_STAGING_CAP" || !request_.EndedEarly || sizes_.empty()) {
                    throw;
                }
                budget_->Release(drawing);
                // What the refused page's pictures charged goes with this document's budget.
                heldPage_.emplace(std::move(scene));
                return false;
            }
            sizes_.push_back({scene.WidthPt(), scene.HeightPt()});
            const float width = RenderNumbers::Single(scene.WidthPt());
            const float height = RenderNumbers::Single(scene.HeightPt());
            const int64_t before = stream_->Length();
            cairo_pdf_surface_set_size(surface_, width, height);
            cairo_t* cr = cairo_create(surface_);
            try {
                Canvas canvas{CairoContext(cr)};
                SceneDrawing::Draw(canvas, scene, false);
            } catch (...) {
                cairo_destroy(cr);
                throw;
            }
            cairo_show_page(cr);
            cairo_destroy(cr);
            CheckSurface();
            stream_->ThrowIfFailed();
            largestPage_ = std::max(largestPage_, stream_->Length() - before);
            // The page is written out: its drawing no longer stays in memory.
            budget_->Release(drawing);
        } catch (...) {
            scene.Dispose();
            throw;
        }
        scene.Dispose();
        if (request_.OnProgress) {
            request_.OnProgress(index + 1);
        }
        return true;
    }

    // The bytes written so far, charged as the file grows; the capped stream keeps them
    // within 64 MiB.
    void ChargeWritten() {
        const int64_t written = stream_->Length();
        if (written > writtenCharged_) {
            budget_->Reserve(written - writtenCharged_);
            writtenCharged_ = written;
        }
    }

    // Whether the next page would likely take the finished file past its cap: as large as
    // the largest page so far plus its new pictures stored whole, and the records every
    // page adds when the document is finished and its boxes are set.
    bool PassesFileCap(int64_t pictures) const {
        const int64_t pages = static_cast<int64_t>(sizes_.size()) + 1;
        const int64_t expected =
            Add(Add(stream_->Length(), largestPage_),
                Add(Add(pictures, pictures / 64), Add(Multiply(pages, PdfPipeline::kPageTailBytes),
                                                       PdfPipeline::kFinishBytes)));
        return expected > PdfCappedStream::kCap;
    }

    void Close() {
        cairo_surface_finish(surface_);
        CheckSurface();
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        stream_->Flush();
        stream_->ThrowIfFailed();
        PdfCancelled::ThrowIfRequested(request_.Cancel);
    }

    void Update() { ControlledPdfFile::Append(file_.Get(), sizes_, request_.Cancel); }

    void Step() {
        try {
            if (next_ < request_.PageCount && Page(next_)) {
                ++next_;
                home_->Post([self = shared_from_this()] { self->Step(); });
                return;
            }
            Close();
        } catch (...) {
            Fail(std::current_exception());
            return;
        }
        Executor::Pool().Post([self = shared_from_this()] {
            std::exception_ptr failure;
            try {
                self->Update();
            } catch (...) {
                failure = std::current_exception();
            }
            EndAtHome(*self->home_, self, failure);
        });
    }

  public:
    void Complete() {
        std::vector<uint8_t> bytes;
        try {
            bytes = Hand();
            Cleanup(false);
            if (heldPage_) {
                Scene next = std::move(*heldPage_);
                heldPage_.reset();
                request_.EndedEarly(static_cast<int32_t>(sizes_.size()), std::move(next));
            }
        } catch (...) {
            Fail(std::current_exception());
            return;
        }
        promise_.set_value(std::move(bytes));
        Finish();
    }

    void Fail(std::exception_ptr failure) {
        Cleanup(true);
        promise_.set_exception(std::move(failure));
        Finish();
    }

  private:
    void Finish() {
        if (request_.Finished) {
            request_.Finished();
        }
    }

    // Releases the document, closes the file and removes it. A failure to remove it is the
    // result only when nothing failed before.
    void Cleanup(bool failing) {
        if (cleaned_) {
            return;
        }
        cleaned_ = true;
        if (surface_) {
            // Finishing an abandoned document writes its remainder; none of it is wanted.
            abandoned_ = true;
            cairo_surface_destroy(surface_);
            surface_ = nullptr;
        }
        file_.Reset();
        if (!created_) {
            return;
        }
        RemoveTemporary(*environment_, path_, failing);
    }

    void CheckSurface() const {
        CheckStatus(cairo_surface_status(surface_), stream_ ? &*stream_ : nullptr);
    }

    static cairo_status_t Sink(void* closure, const unsigned char* data, unsigned int length) {
        Job* job = static_cast<Job*>(closure);
        if (!job->abandoned_ && job->stream_) {
            job->stream_->Write({data, length});
        }
        return CAIRO_STATUS_SUCCESS;
    }

    bool abandoned_ = false;
    cairo_surface_t* surface_ = nullptr;
    std::unordered_set<std::string> hashes_;
    int64_t writtenCharged_ = 0;
    int64_t largestPage_ = 0;
    int32_t next_ = 0;
    // The page that ended the document early, kept for the caller.
    std::optional<Scene> heldPage_;
};

// A document whose pages are made on the worker pool (Request::PagesOnPool): each run of
// pages is written by PdfSceneWriter on a worker, and the runs are joined into the
// temporary file in page order by whichever worker finishes the run the join waits for,
// one joiner at a time; the shapes and pictures the pages share are written once. The
// first failure ends the document once every worker has stopped; a page that would take
// the finished file past its cap fails it with OUTPUT_LIMIT as soon as it is joined.
class Runs : Document, public std::enable_shared_from_this<Runs> {
  public:
    explicit Runs(PdfPipeline::Request request) : Document(std::move(request)) {}
    ~Runs() { Cleanup(true); }

    std::future<std::vector<uint8_t>> Result() { return promise_.get_future(); }

    void Start() {
        try {
            Open();
            writer_.emplace(*stream_);
            if (request_.OnOpened) {
                request_.OnOpened(file_.Get());
            }
        } catch (...) {
            Fail(std::current_exception());
            return;
        }
        threads_ = static_cast<int32_t>(Executor::PoolThreads());
        window_ = 2 * threads_;
        const int32_t count = request_.PageCount;
        perRun_ = std::clamp((count + 8 * threads_ - 1) / (8 * threads_), PdfPipeline::kRunPagesMin,
                             PdfPipeline::kRunPagesMax);
        runs_ = (count + perRun_ - 1) / perRun_;
        std::unique_lock<std::mutex> lock(mutex_);
        Launch();
    }

  private:
    struct Drawn {
        std::vector<PdfPageContent> Pages;
        std::vector<PdfPageSize> Sizes;
        int64_t Bytes = 0;  // charged until joined
    };

    // Under the lock: as many runs as the threads and the window allow, none past the page
    // that ends a part. A part's first page holds its charges before any other page is
    // made: pages made ahead must not crowd out the one page a part cannot do without.
    void Launch() {
        while (!failure_ && running_ < threads_ && nextRun_ < runs_ && nextRun_ - joined_ < window_ &&
               nextRun_ * perRun_ < endAt_.load() && (firstHeld_ || !request_.EndedOnPool || nextRun_ == 0)) {
            const int32_t run = nextRun_++;
            ++running_;
            Executor::Pool().Post([self = shared_from_this(), run] { self->Work(run); });
        }
    }

    void Work(int32_t run) {
        std::optional<Drawn> drawn;
        std::exception_ptr failure;
        try {
            drawn = Draw(run);
        } catch (...) {
            failure = std::current_exception();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        --running_;
        if (failure) {
            Record(failure);
        } else if (ended_) {
            Give(drawn->Bytes);
        } else {
            ready_.emplace(run, std::move(*drawn));
        }
        JoinReady(lock);
        Launch();
        Settle(lock);
    }

    void Record(std::exception_ptr failure) {
        if (!failure_) {
            failure_ = std::move(failure);
            stop_ = true;
        }
    }

    // One run's pages, each charged while its scene is held.
    Drawn Draw(int32_t run) {
        Drawn drawn;
        const int32_t from = run * perRun_;
        const int32_t to = std::min(request_.PageCount, from + perRun_);
        drawn.Sizes.reserve(size_t(to - from));
        drawn.Pages.reserve(size_t(to - from));
        try {
            for (int32_t i = from; i < to && i < endAt_.load(); ++i) {
                PdfCancelled::ThrowIfRequested(request_.Cancel);
                if (stop_) {
                    throw PdfCancelled();
                }
                Scene scene = request_.Pages(i);
                try {
                    const int64_t charge = PdfPipeline::PageCharge(scene);
                    try {
                        std::lock_guard<std::mutex> guard(budgetLock_);
                        budget_->Reserve(charge);
                        try {
                            (void)ReservePictures(*budget_, hashes_, scene);
                        } catch (...) {
                            budget_->Release(charge);
                            throw;
                        }
                    } catch (const PraloError& e) {
                        // A part ends before the page the budget refuses; the run keeps the
                        // pages before it.
                        if (e.Code() != "OPERATION_STAGING_CAP" || !request_.EndedOnPool) throw;
                        EndAt(i, std::current_exception());
                        scene.Dispose();
                        break;
                    }
                    if (i == 0 && request_.EndedOnPool) {
                        std::lock_guard<std::mutex> guard(mutex_);
                        firstHeld_ = true;
                        Launch();
                    }
                    try {
                        (void)RenderNumbers::Single(scene.WidthPt());
                        (void)RenderNumbers::Single(scene.HeightPt());
                        drawn.Pages.push_back(PdfSceneWriter::Page(scene, shared_));
                    } catch (...) {
                        Give(charge);
                        throw;
                    }
                    Give(charge);
                    drawn.Sizes.push_back({scene.WidthPt(), scene.HeightPt()});
                    // The page is held in memory until it is joined.
                    const int64_t bytes = int64_t(drawn.Pages.back().Stream.size());
                    std::lock_guard<std::mutex> guard(budgetLock_);
                    budget_->Reserve(bytes);
                    drawn.Bytes += bytes;
                } catch (...) {
                    scene.Dispose();
                    throw;
                }
                scene.Dispose();
            }
        } catch (...) {
            Give(drawn.Bytes);
            throw;
        }
        return drawn;
    }

    // The earliest page a part ends before, and why, for a part that would hold no page.
    void EndAt(int32_t page, std::exception_ptr why) {
        std::lock_guard<std::mutex> guard(budgetLock_);
        if (page < endAt_.load()) {
            endAt_ = page;
            endWhy_ = std::move(why);
        }
    }

    void Give(int64_t bytes) {
        std::lock_guard<std::mutex> guard(budgetLock_);
        budget_->Release(bytes);
    }

    // Under the lock, by one thread at a time: every run that is next in order.
    void JoinReady(std::unique_lock<std::mutex>& lock) {
        if (joining_) {
            return;
        }
        joining_ = true;
        for (auto next = ready_.find(joined_); !failure_ && !ended_ && next != ready_.end();
             next = ready_.find(joined_)) {
            Drawn drawn = std::move(next->second);
            ready_.erase(next);
            lock.unlock();
            std::exception_ptr failure;
            try {
                Join(drawn);
            } catch (...) {
                failure = std::current_exception();
            }
            Give(drawn.Bytes);
            lock.lock();
            if (failure) {
                Record(failure);
                break;
            }
            ++joined_;
            if (int32_t(sizes_.size()) >= endAt_.load()) {
                Finished(lock);
                if (failure_) break;
            }
            if (request_.OnProgress) {
                home_->Post([self = shared_from_this(), pages = int32_t(sizes_.size())] {
                    self->request_.OnProgress(pages);
                });
            }
        }
        joining_ = false;
    }

    // Under the lock, once the pages of a part that ends are joined: the document is done,
    // or fails when it holds no page.
    void Finished(std::unique_lock<std::mutex>&) {
        ended_ = true;
        if (sizes_.empty()) {
            std::lock_guard<std::mutex> guard(budgetLock_);
            Record(endWhy_ ? endWhy_ : std::make_exception_ptr(PraloError("OUTPUT_LIMIT", "")));
        }
    }

    void Join(Drawn& drawn) {
        for (size_t k = 0; k < drawn.Pages.size(); ++k) {
            PdfCancelled::ThrowIfRequested(request_.Cancel);
            if (int32_t(sizes_.size()) >= endAt_.load()) break;
            PdfPageContent& page = drawn.Pages[k];
            // The page that would take the finished file past its cap ends the document
            // here, before the pages after it are waited for: a part ends before it.
            const int64_t pages = int64_t(sizes_.size()) + 1;
            const int64_t expected =
                Add(Add(stream_->Length(), writer_->Cost(page, shared_)),
                    Add(Multiply(pages, PdfPipeline::kPageTailBytes), PdfPipeline::kFinishBytes));
            if (expected > PdfCappedStream::kCap) {
                if (!request_.EndedOnPool || sizes_.empty()) throw PraloError("OUTPUT_LIMIT", "");
                EndAt(int32_t(sizes_.size()), nullptr);
                break;
            }
            writer_->Add(page, shared_);
            page.Stream = std::string();
            stream_->ThrowIfFailed();
            sizes_.push_back(drawn.Sizes[k]);
        }
        // The bytes written so far, kept to the end as the page by page document keeps them.
        std::lock_guard<std::mutex> guard(budgetLock_);
        const int64_t written = stream_->Length();
        if (written > writtenCharged_) {
            budget_->Reserve(written - writtenCharged_);
            writtenCharged_ = written;
        }
    }

    // Under the lock: once nothing runs, the document fails or is finished on this thread.
    void Settle(std::unique_lock<std::mutex>& lock) {
        if (settled_ || joining_ || running_ > 0 || (!failure_ && !ended_ && joined_ < runs_)) {
            return;
        }
        settled_ = true;
        // What was drawn and never joined is let go here, since the last worker may end the
        // object only after the caller has the result.
        for (auto& [run, drawn] : ready_) {
            Give(drawn.Bytes);
        }
        ready_.clear();
        std::exception_ptr failure = failure_;
        lock.unlock();
        if (!failure) {
            try {
                writer_->Finish(shared_);
                stream_->Flush();
                stream_->ThrowIfFailed();
                PdfCancelled::ThrowIfRequested(request_.Cancel);
                ControlledPdfFile::Append(file_.Get(), sizes_, request_.Cancel);
                // Read or published and removed here: a long file read, written or
                // unlinked on the starting thread would hold its loop for tens of
                // milliseconds.
                handed_ = Hand();
                Cleanup(false);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        EndAtHome(*home_, shared_from_this(), failure);
    }

  public:
    void Complete() {
        // Read or handed over, and its temporary file removed, by the worker that settled.
        std::vector<uint8_t> bytes = std::move(handed_);
        try {
            if (ended_ && request_.EndedOnPool) {
                request_.EndedOnPool(static_cast<int32_t>(sizes_.size()));
            }
        } catch (...) {
            Fail(std::current_exception());
            return;
        }
        promise_.set_value(std::move(bytes));
        if (request_.Finished) {
            request_.Finished();
        }
    }

    void Fail(std::exception_ptr failure) {
        Cleanup(true);
        promise_.set_exception(std::move(failure));
        if (request_.Finished) {
            request_.Finished();
        }
    }

  private:
    void Cleanup(bool failing) {
        if (cleaned_) {
            return;
        }
        cleaned_ = true;
        file_.Reset();
        if (created_) {
            RemoveTemporary(*environment_, path_, failing);
        }
    }

    std::optional<PdfDocumentWriter> writer_;
    PdfShared shared_;
    int64_t writtenCharged_ = 0;

    std::mutex budgetLock_;  // the budget and the pictures seen
    std::unordered_set<std::string> hashes_;

    int32_t threads_ = 1, window_ = 2, perRun_ = 1, runs_ = 0;
    std::atomic<bool> stop_ = false;
    // A part's end: the first page it does not hold, and the budget's refusal of that page.
    std::atomic<int32_t> endAt_ = std::numeric_limits<int32_t>::max();
    std::exception_ptr endWhy_;  // under budgetLock_

    std::mutex mutex_;  // the runs' state below
    int32_t nextRun_ = 0, joined_ = 0, running_ = 0;
    std::map<int32_t, Drawn> ready_;
    bool joining_ = false;
    bool settled_ = false;
    bool ended_ = false;      // a part's pages are all joined
    std::vector<uint8_t> handed_;  // the finished file's bytes, read on the worker that settled
    bool firstHeld_ = false;  // a part's first page holds its charges
    std::exception_ptr failure_;
};

}  // namespace

std::future<std::vector<uint8_t>> PdfPipeline::PdfFile(Request request) {
    if (request.PagesOnPool && request.Background && !request.EndedEarly &&
        request.PageCount >= 1 && request.PageCount <= kMaxPages) {
        auto runs = std::make_shared<Runs>(std::move(request));
        auto result = runs->Result();
        runs->Start();
        return result;
    }
    const bool background = request.Background;
    auto job = std::make_shared<Job>(std::move(request));
    auto result = job->Result();
    if (background) {
        job->RunInBackground();
    } else {
        job->RunHere();
    }
    return result;
}

int64_t PdfPipeline::PageCharge(const Scene& scene) {
    int64_t total = 0;
    for (const ScenePath& path : scene.Paths()) {
        int64_t data = 0;
        if (const VectorPath* outline = path.Svg.Outline()) {
            data = Multiply(kPointCharge, outline->PointCount());
        } else {
            const int64_t units = static_cast<int64_t>(Utf8::Utf16Length(path.Svg.Text()));
            data = Multiply(kPathTextUnitCharge, units);
        }
        total = Add(total, Add(data, kPathCharge));
    }
    return Add(total, Multiply(kGlyphCharge, static_cast<int64_t>(scene.Glyphs().size())));
}

}  // namespace daduz
