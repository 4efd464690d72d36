#include "render/pdf/PdfPipeline.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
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

// One document from the page-count check to the returned bytes. In background mode the
// queued steps hold it alive; only one thread works on it at a time.
class Job : public std::enable_shared_from_this<Job> {
  public:
    explicit Job(PdfPipeline::Request request)
        : request_(std::move(request)), home_(&Executor::Current()) {}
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
        environment_ = request_.Environments();
        path_ = environment_->PrepareTemporaryPath();
        sizes_.reserve(static_cast<size_t>(request_.PageCount));
        budget_ = environment_->CreateBudget();
        // The page records the writer keeps to the end; the bytes written, the page being
        // drawn and the pictures are charged as they come.
        budget_->Reserve(int64_t(request_.PageCount) * PdfPipeline::kPerPageCharge);

        // A new file only this document opens: the name is new, O_EXCL refuses an
        // existing one, and the lock keeps other openers of the same name out.
        const int fd =
            ::open(path_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            SafeFiles::Fail(errno, "Не удалось создать файл", path_);
        }
        file_ = UniqueFd(fd);
        created_ = true;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            SafeFiles::Fail(errno, "Не удалось заблокировать файл", path_);
        }
        stream_.emplace(fd);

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
                const int64_t pictures = ReservePictures(scene);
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

    // Each distinct picture once, for as long as the writer keeps it; the bytes of those
    // new to this document.
    int64_t ReservePictures(const Scene& scene) {
        int64_t fresh = 0;
        if (const auto* images = scene.Images()) {
            for (const SceneImage& image : *images) {
                if (image.Asset && hashes_.insert(image.Asset->Hash()).second) {
                    budget_->Reserve(image.Asset->DecodedBytes());
                    fresh = Add(fresh, image.Asset->DecodedBytes());
                }
            }
        }
        return fresh;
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

    std::vector<uint8_t> ReadBack() {
        const struct stat st = SafeFiles::Stat(file_.Get(), path_);
        if (st.st_size > std::numeric_limits<int32_t>::max()) {
            throw PraloError("OUTPUT_LIMIT", "");
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pread(file_.Get(), bytes.data() + done, bytes.size() - done,
                                      static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                SafeFiles::Fail(errno, "Не удалось прочитать файл", path_);
            }
            if (n == 0) {
                throw IoError("Файл оборвался при чтении: " + path_);
            }
            done += static_cast<size_t>(n);
        }
        return bytes;
    }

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
            self->home_->Post([self, failure] {
                if (failure) {
                    self->Fail(failure);
                } else {
                    self->Complete();
                }
            });
        });
    }

    void Complete() {
        std::vector<uint8_t> bytes;
        try {
            bytes = ReadBack();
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
        try {
            environment_->DeleteTemporary(path_);
        } catch (...) {
            if (!failing) {
                throw;
            }
        }
    }

    void CheckSurface() const {
        const cairo_status_t status = cairo_surface_status(surface_);
        if (status == CAIRO_STATUS_SUCCESS) {
            return;
        }
        if (stream_) {
            stream_->ThrowIfFailed();
        }
        if (status == CAIRO_STATUS_NO_MEMORY) {
            throw std::bad_alloc();
        }
        throw IoError("PDF writer failed",
                      std::make_exception_ptr(std::runtime_error(cairo_status_to_string(status))));
    }

    static cairo_status_t Sink(void* closure, const unsigned char* data, unsigned int length) {
        Job* job = static_cast<Job*>(closure);
        if (!job->abandoned_ && job->stream_) {
            job->stream_->Write({data, length});
        }
        return CAIRO_STATUS_SUCCESS;
    }

    PdfPipeline::Request request_;
    Executor* home_;
    std::promise<std::vector<uint8_t>> promise_;
    std::unique_ptr<IPdfEnvironment> environment_;
    std::string path_;
    bool created_ = false;
    bool cleaned_ = false;
    bool abandoned_ = false;
    UniqueFd file_;
    std::optional<PdfCappedStream> stream_;
    cairo_surface_t* surface_ = nullptr;
    std::vector<PdfPageSize> sizes_;
    std::unique_ptr<IPdfBudget> budget_;
    std::unordered_set<std::string> hashes_;
    int64_t writtenCharged_ = 0;
    int64_t largestPage_ = 0;
    int32_t next_ = 0;
    // The page that ended the document early, kept for the caller.
    std::optional<Scene> heldPage_;
};

}  // namespace

std::future<std::vector<uint8_t>> PdfPipeline::PdfFile(Request request) {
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
