// The PDF pipeline's own rules: page counts, charges, the caps, cancellation, write
// failures, the temporary file and the background mode.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <regex>
#include <system_error>
#include <thread>

#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "render/PdfWriteFixture.h"
#include "render/pdf/PdfCancelled.h"
#include "render/pdf/PdfCappedStream.h"
#include "render/pdf/PdfPipeline.h"

namespace pdfwrite {
namespace {

const std::string kTooMuch = "Слишком много данных. Уменьшите количество";

std::string CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const PraloError& e) {
        return e.Code();
    } catch (const InvalidDataError& e) {
        return std::string("invalid: ") + e.what();
    } catch (const PdfCancelled&) {
        return "cancelled";
    } catch (const IoError& e) {
        return std::string("io: ") + e.what();
    }
    return "";
}

// The system error inside the "PDF writer failed" error that `f` raises; -1 for anything else.
int WriterFailure(const std::function<void()>& f) {
    try {
        f();
    } catch (const IoError& e) {
        if (std::string_view(e.what()) != "PDF writer failed" || !e.Cause()) {
            return -1;
        }
        try {
            std::rethrow_exception(e.Cause());
        } catch (const std::system_error& inner) {
            return inner.code().value();
        } catch (...) {
        }
    }
    return -1;
}

PdfPipeline::Request Pages(int32_t count, PdfPipeline::PageFactory pages, Watched& watched) {
    PdfPipeline::Request r;
    r.PageCount = count;
    r.Pages = std::move(pages);
    r.Environments = WatchedFactory(watched);
    return r;
}

std::vector<uint8_t> Write(PdfPipeline::Request request) {
    return PdfPipeline::PdfFile(std::move(request)).get();
}

using PdfPipelineTest = PdfWriteTest;

TEST_F(PdfPipelineTest, PageCountsOutsideTheRangeFailBeforeAnythingIsMade) {
    for (int32_t count : {0, -1, 131'073, INT32_MAX}) {
        Watched watched;
        int made = 0;
        const std::string code = CodeOf([&] {
            Write(Pages(
                count, [&](int32_t) { return ++made, Label(58, 40); }, watched));
        });
        EXPECT_EQ(code, "invalid: " + kTooMuch) << count;
        EXPECT_EQ(watched.environments, 0) << count;
        EXPECT_EQ(made, 0) << count;
    }
    EXPECT_EQ(CodeOf([] { (void)OutputFormats::PDF(std::vector<Scene>{}); }),
              "invalid: " + kTooMuch);
    EXPECT_FALSE(fs::exists(TempFolder()));
}

// The largest count passes the check and fills the staging budget exactly: 64 MiB plus
// 512 bytes a page is the whole 128 MiB, so only empty pages would still fit.
TEST_F(PdfPipelineTest, TheLargestPageCountLeavesNoRoomForPageContent) {
    Watched watched;
    const std::string code = CodeOf([&] {
        Write(Pages(
            PdfPipeline::kMaxPages, [](int32_t) { return Label(58, 40); }, watched));
    });
    EXPECT_EQ(code, "OPERATION_STAGING_CAP");
    EXPECT_EQ(watched.accounting.Total(), OperationAccounting::kCap);
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_EQ(watched.deletions, 1);
}

// Start, pages and distinct pictures, each by the rule, and nothing twice.
TEST_F(PdfPipelineTest, ChargesPagesAndEachDistinctPictureOnce) {
    const auto red = scenes::SolidAsset(40, 30, 0xFFFF0000);
    const auto blue = scenes::SolidAsset(20, 10, 0xFF0000FF);
    const std::string square = Rect(0, 0, 10, 10);
    auto page = [&](bool both) {
        scenes::Builder b(100, 80);
        SceneImage a = Shown("a", red, 0, 0, 40, 30);
        b.Paths({scenes::Fill("$paper", square, "#ffffffff", "paper"), scenes::Fill("s", square)})
            .Image(std::move(a));
        if (both) {
            b.Image(Shown("b", blue, 50, 0, 20, 10));
        }
        b.m.Glyphs = std::make_shared<const std::vector<GlyphRecord>>(3);
        return b.Make();
    };
    Watched watched;
    const auto pdf = Write(Pages(
        3, [&](int32_t i) { return page(i == 1); }, watched));
    ASSERT_FALSE(pdf.empty());
    const int64_t perPage = 2 * (4 * int64_t(square.size()) + 256) + 3 * 128;
    EXPECT_EQ(PdfPipeline::PageCharge(page(false)), perPage);
    EXPECT_EQ(watched.accounting.Total(),
              67'108'864 + 512 * 3 + 3 * perPage + 40 * 30 * 4 + 20 * 10 * 4);
}

// Distinct pictures are charged in full: after the 64 MiB start, four of the largest
// pictures (2048 × 2048, 16 MiB each) no longer fit, so the fourth page stops the document
// before it is drawn, and what was drawn goes with the file.
TEST_F(PdfPipelineTest, PicturesPastTheStagingBudgetStopTheDocument) {
    std::vector<std::shared_ptr<RasterAsset>> pictures;
    for (uint32_t colour : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF000000u}) {
        pictures.push_back(scenes::SolidAsset(2048, 2048, colour));
    }
    std::vector<int32_t> made, progress;
    Watched watched;
    auto request = Pages(
        4, [&](int32_t i) { return made.push_back(i), Picture(200, 200, pictures[size_t(i)]); },
        watched);
    request.OnProgress = [&](int32_t done) { progress.push_back(done); };
    EXPECT_EQ(CodeOf([&] { Write(std::move(request)); }), "OPERATION_STAGING_CAP");
    EXPECT_EQ(made, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(progress, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(TempFiles().empty());
    for (const auto& picture : pictures) {
        EXPECT_EQ(picture->ReferenceCount(), 1);
    }
}

// Allowed to end early, the same document stops before the fourth page instead: it holds
// the three pages drawn, the fourth comes back undrawn, and a document of its own takes it.
TEST_F(PdfPipelineTest, APagePastTheBudgetEndsTheDocumentBeforeItWhenAllowed) {
    std::vector<std::shared_ptr<RasterAsset>> pictures;
    for (uint32_t colour : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF000000u}) {
        pictures.push_back(scenes::SolidAsset(2048, 2048, colour));
    }
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "background" : "within the call");
        std::vector<int32_t> made, progress;
        std::optional<Scene> next;
        int32_t held = 0;
        Watched watched;
        auto request = Pages(
            4, [&](int32_t i) { return made.push_back(i), Picture(200, 200, pictures[size_t(i)]); },
            watched);
        request.OnProgress = [&](int32_t done) { progress.push_back(done); };
        request.EndedEarly = [&](int32_t pages, Scene scene) {
            held = pages;
            next.emplace(std::move(scene));
        };
        request.Background = background;
        WorkQueue queue;
        Executor::Scope scope(queue);
        auto future = PdfPipeline::PdfFile(std::move(request));
        queue.RunUntil(
            [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        const auto first = future.get();
        EXPECT_EQ(held, 3);
        EXPECT_EQ(made, (std::vector<int32_t>{0, 1, 2, 3}));
        EXPECT_EQ(progress, (std::vector<int32_t>{1, 2, 3}));
        EXPECT_EQ(MediaBoxes(Save(Scratch(), "first.pdf", first)).size(), 3u);
        ASSERT_TRUE(next);
        EXPECT_FALSE(next->Disposed());
        EXPECT_EQ(pictures[3]->ReferenceCount(), 2);

        Watched again;
        auto rest = Pages(
            1, [&](int32_t) { return std::move(*next); }, again);
        const auto second = Write(std::move(rest));
        EXPECT_EQ(MediaBoxes(Save(Scratch(), "second.pdf", second)).size(), 1u);
        next.reset();
        EXPECT_EQ(made.size(), 4u);
        for (const auto& picture : pictures) {
            EXPECT_EQ(picture->ReferenceCount(), 1);
        }
        EXPECT_TRUE(TempFiles().empty());
    }
}

// At the exact boundary: pages that fill what the budget leaves to the byte all fit, one
// more byte's page is the first of the next document, and a first page that alone passes
// is refused as without the option.
TEST_F(PdfPipelineTest, TheEarlyEndFallsOnThePageThatWouldPassTheBudget) {
    constexpr int32_t kPages = 3;
    const int64_t room =
        OperationAccounting::kCap - PdfPipeline::kBaseCharge - kPages * PdfPipeline::kPerPageCharge;
    ASSERT_EQ(room % (2 * PdfPipeline::kGlyphCharge), 0);
    // Glyph records are charged and never drawn: a page of n of them charges 128 × n.
    const auto glyphs = [](int64_t n) {
        return std::make_shared<const std::vector<GlyphRecord>>(static_cast<size_t>(n));
    };
    const auto half = glyphs(room / PdfPipeline::kGlyphCharge / 2);
    const auto page = [](Scene::List<GlyphRecord> list) {
        scenes::Builder b(100, 80);
        b.m.Glyphs = std::move(list);
        return b.Make();
    };
    struct Case {
        const char* what;
        std::vector<Scene::List<GlyphRecord>> pages;
        std::string code;  // the failure, or "" for a document
        int32_t held;      // the pages of an early-ended document, 0 when it holds all
    };
    const Case cases[] = {
        {"the budget filled exactly", {half, half, glyphs(0)}, "", 0},
        {"one glyph past it", {half, half, glyphs(1)}, "", 2},
        {"a first page past it alone",
         {glyphs(room / PdfPipeline::kGlyphCharge + 1), half, half},
         "OPERATION_STAGING_CAP",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Watched watched;
        std::vector<int32_t> made;
        int32_t held = 0;
        auto request = Pages(
            kPages, [&](int32_t i) { return made.push_back(i), page(c.pages[size_t(i)]); },
            watched);
        request.EndedEarly = [&](int32_t pages, Scene next) {
            held = pages;
            EXPECT_EQ(next.Glyphs().size(), c.pages[size_t(pages)]->size());
        };
        std::vector<uint8_t> pdf;
        EXPECT_EQ(CodeOf([&] { pdf = Write(std::move(request)); }), c.code);
        EXPECT_EQ(held, c.held);
        if (c.code.empty()) {
            EXPECT_EQ(MediaBoxes(Save(Scratch(), "part.pdf", pdf)).size(),
                      size_t(c.held ? c.held : kPages));
            EXPECT_EQ(made.size(), size_t(kPages));
        } else {
            EXPECT_EQ(made, std::vector<int32_t>{0});
        }
        EXPECT_TRUE(TempFiles().empty());
    }
}

struct CancelCase {
    int32_t pages;
    int32_t cancelWhileMaking;  // the page whose factory call asks for the stop
    bool background;
};

// A stop asked while the third page is made lets that page finish, then stops before the
// next page or before the update; nothing is left in runtime/temp and every scene handed to
// the pipeline has been given back.
TEST_F(PdfPipelineTest, CancellingLeavesNoFileAndDisposesTheScenesDrawn) {
    const CancelCase cases[] = {{5, 2, false}, {3, 2, false}, {5, 2, true}, {3, 2, true}};
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pages << " pages, background " << c.background);
        const auto picture = scenes::SolidAsset(8, 8, 0xFF00FF00);
        std::stop_source stop;
        std::vector<int32_t> made, progress;
        Watched watched;
        auto request = Pages(
            c.pages,
            [&](int32_t i) {
                made.push_back(i);
                if (i == c.cancelWhileMaking) {
                    stop.request_stop();
                }
                return Picture(100, 60, picture);
            },
            watched);
        request.Cancel = stop.get_token();
        request.OnProgress = [&](int32_t done) { progress.push_back(done); };
        request.Background = c.background;
        WorkQueue queue;
        Executor::Scope scope(queue);
        auto future = PdfPipeline::PdfFile(std::move(request));
        queue.RunUntil(
            [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        EXPECT_EQ(CodeOf([&] { future.get(); }), "cancelled");
        EXPECT_EQ(made, (std::vector<int32_t>{0, 1, 2}));
        EXPECT_EQ(progress, (std::vector<int32_t>{1, 2, 3}));
        EXPECT_EQ(picture->ReferenceCount(), 1);
        EXPECT_TRUE(TempFiles().empty());
        EXPECT_EQ(watched.deletions, 1);
    }
}

// A scene that fails to draw is given back all the same, and the file goes with it.
TEST_F(PdfPipelineTest, AFailingPageIsDisposedAndTheFileRemoved) {
    const auto picture = scenes::SolidAsset(8, 8, 0xFF00FF00);
    Watched watched;
    const std::string code = CodeOf([&] {
        Write(Pages(
            2,
            [&](int32_t i) {
                if (i == 0) {
                    return Picture(100, 60, picture);
                }
                SceneImage image = Shown("photo", picture, 0, 0, 10, 10);
                return scenes::Builder(100, 60)
                    .Paths({scenes::Fill("bad", "M 0 0 L zz")})
                    .Image(std::move(image))
                    .Order({"bad", "photo"})
                    .Make();
            },
            watched));
    });
    EXPECT_EQ(code, "invalid: Некорректный контур сцены");
    EXPECT_EQ(picture->ReferenceCount(), 1);
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(PdfPipelineTest, APageSizeBeyondSinglePrecisionIsARenderNumberError) {
    for (double size : {std::numeric_limits<double>::infinity(), std::nan(""), 1e39}) {
        Watched watched;
        const std::string code = CodeOf([&] {
            Write(Pages(
                1, [&](int32_t) { return scenes::Builder(size, 100).Make(); }, watched));
        });
        EXPECT_EQ(code, "RENDER_NUMBER_RANGE") << size;
        EXPECT_TRUE(TempFiles().empty());
    }
}

// Output past 64 MiB fails the document at the check after the page that crossed it, and
// no bytes come back. A picture is stored once per document however often it is shown, so
// the pages show distinct incompressible pictures of 12 MB each (the asset transformed again
// gives the same pixels under a new identity); the staging budget, which would stop these
// pages first, is lifted.
TEST_F(PdfPipelineTest, OutputPastTheCapIsRefusedBeforeAnyBytesComeBack) {
    std::vector<std::shared_ptr<RasterAsset>> pictures{NoiseAsset(2000, 2000, 3)};
    while (pictures.size() < 8) {
        OperationBudget budget;
        pictures.push_back(pictures.back()->Transform(true, false, budget));
    }
    std::vector<int32_t> progress;
    Watched watched;
    watched.uncapped = true;
    auto request = Pages(
        8, [&](int32_t i) { return Picture(300, 300, pictures[size_t(i)]); }, watched);
    request.OnProgress = [&](int32_t done) { progress.push_back(done); };
    EXPECT_EQ(CodeOf([&] { Write(std::move(request)); }), "OUTPUT_LIMIT");
    EXPECT_EQ(progress, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(TempFiles().empty());
    for (const auto& picture : pictures) {
        EXPECT_EQ(picture->ReferenceCount(), 1);
    }
}

// The cap counts what the writer hands over, exactly: 64 MiB fits, one byte more is
// refused whole, and nothing more is taken after that.
TEST(PdfCappedStream, HoldsTheFileToExactly64MiB) {
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct Case {
        std::vector<size_t> writes;
        int64_t length;
        bool capped;
    };
    const size_t cap = PdfCappedStream::kCap;
    const Case cases[] = {
        {{cap}, int64_t(cap), false},
        {{cap - 1, 1}, int64_t(cap), false},
        {{cap + 1}, 0, true},
        {{cap - 10, 11, 1}, int64_t(cap - 10), true},
        {{100, 5000, 3, 4096}, 9199, false},
    };
    const std::vector<uint8_t> bytes(cap + 1, 'x');
    for (const Case& c : cases) {
        PdfCappedStream stream(fd);
        for (size_t n : c.writes) {
            stream.Write({bytes.data(), n});
        }
        stream.Flush();
        EXPECT_EQ(stream.Length(), c.length);
        EXPECT_EQ(stream.Capped(), c.capped);
        EXPECT_EQ(CodeOf([&] { stream.ThrowIfFailed(); }), c.capped ? "OUTPUT_LIMIT" : "");
    }
    ::close(fd);
}

// A refused write is kept, not raised, and reported as the writer's failure with the
// system's error inside; a failure outranks the cap.
TEST(PdfCappedStream, KeepsTheFirstWriteFailure) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    PdfCappedStream stream(fd);
    const std::vector<uint8_t> bytes(5000, 'x');
    stream.Write(bytes);
    stream.Write({bytes.data(), 10});
    EXPECT_EQ(stream.Length(), 0);
    stream.Write(std::vector<uint8_t>(size_t(PdfCappedStream::kCap), 0));
    EXPECT_FALSE(stream.Capped());
    EXPECT_EQ(WriterFailure([&] { stream.ThrowIfFailed(); }), EBADF);
    ::close(fd);
}

// The file system refuses a write (the file-size limit here): the document fails with the
// writer's error and its file is removed.
TEST_F(PdfPipelineTest, AWriteTheFileSystemRefusesFailsTheDocument) {
    const auto noise = NoiseAsset(300, 300, 4);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Watched watched;
    const int err = WriterFailure([&] {
        Write(Pages(
            3, [&](int32_t) { return Picture(200, 200, noise); }, watched));
    });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);
    EXPECT_EQ(err, EFBIG);
    EXPECT_TRUE(TempFiles().empty());
}

// The temporary file: under runtime/temp, named pdf-<32 hex>.tmp, new, held exclusively
// while the document is written, and gone afterwards.
TEST_F(PdfPipelineTest, TheTemporaryFileIsNewLockedAndRemoved) {
    Watched watched;
    int opened = 0;
    std::string name;
    bool lockedOut = false;
    auto request = Pages(
        2,
        [&](int32_t) {
            EXPECT_EQ(opened, 1);
            return Label(58, 40);
        },
        watched);
    request.OnOpened = [&](int fd) {
        ++opened;
        char link[4096];
        const ssize_t n =
            ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
        ASSERT_GT(n, 0);
        const fs::path path(std::string(link, size_t(n)));
        EXPECT_EQ(path.parent_path(), fs::canonical(TempFolder()));
        name = path.filename().string();
        const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        lockedOut = ::flock(other, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(other);
    };
    const auto first = Write(std::move(request));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(std::regex_match(name, std::regex("pdf-[0-9a-f]{32}\\.tmp"))) << name;
    EXPECT_TRUE(lockedOut);
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_EQ(fs::status(TempFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(PdfPipelineTest, ALinkOnTheTemporaryFolderIsRefused) {
    const fs::path elsewhere = Scratch() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(Root() / "runtime");
    fs::create_directory_symlink(elsewhere, TempFolder());
    std::vector<Scene> one;
    one.push_back(Label(58, 40));
    EXPECT_EQ(CodeOf([&] { (void)OutputFormats::PDF(one); }), "SYMLINK_REFUSED");
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Background mode: the call returns after the first page; each later page is a new item on
// the starting thread's queue, so other work runs between pages; the factory, progress and
// the end run on the starting thread; the bytes equal the synchronous document's.
TEST_F(PdfPipelineTest, BackgroundPagesInterleaveWithTheStartingThreadsWork) {
    const std::thread::id self = std::this_thread::get_id();
    std::vector<std::string> events;
    auto factory = [&](int32_t i) {
        EXPECT_EQ(std::this_thread::get_id(), self);
        events.push_back("page " + std::to_string(i));
        return Label(58 + i, 40, "label " + std::to_string(i));
    };
    WorkQueue queue;
    Executor::Scope scope(queue);
    std::stop_source never;
    bool finished = false;
    auto future = OutputFormats::PDFPagesAsync(
        3, factory, never.get_token(),
        [&](int32_t done) {
            EXPECT_EQ(std::this_thread::get_id(), self);
            events.push_back("done " + std::to_string(done));
        },
        [&] {
            EXPECT_EQ(std::this_thread::get_id(), self);
            finished = true;
        });
    events.push_back("returned");
    queue.Post([&] { events.push_back("other work"); });
    queue.RunUntil([&] { return finished; });
    ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    const auto background = future.get();
    EXPECT_EQ(events, (std::vector<std::string>{"page 0", "done 1", "returned", "page 1", "done 2",
                                                "other work", "page 2", "done 3"}));
    std::vector<Scene> pages;
    for (int i = 0; i < 3; ++i) {
        pages.push_back(Label(58 + i, 40, "label " + std::to_string(i)));
    }
    EXPECT_EQ(background, OutputFormats::PDF(pages));
    EXPECT_TRUE(TempFiles().empty());
}

// Without a queue of its own the starting thread hands the pages to the worker pool.
TEST_F(PdfPipelineTest, BackgroundWithoutAQueueRunsOnThePool) {
    std::atomic<int> made = 0;
    auto future =
        OutputFormats::PDFPagesAsync(4, [&](int32_t) { return ++made, Label(58, 40); }, {}, {});
    ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const auto pdf = future.get();
    EXPECT_EQ(made, 4);
    EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 5), "%PDF-");
    EXPECT_TRUE(TempFiles().empty());
}

// A queue that goes away with the document's next step still in it (the program closing
// mid-export) takes the document down with it: its file is removed and the future broken.
TEST_F(PdfPipelineTest, ADocumentDroppedWithItsQueueRemovesItsFile) {
    const auto picture = scenes::SolidAsset(8, 8, 0xFF00FF00);
    std::future<std::vector<uint8_t>> future;
    {
        WorkQueue queue;
        Executor::Scope scope(queue);
        future = OutputFormats::PDFPagesAsync(3, [&](int32_t) { return Picture(100, 60, picture); },
                                              {}, {});
        EXPECT_EQ(TempFiles().size(), 1u);
    }
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_EQ(picture->ReferenceCount(), 1);
    try {
        future.get();
        ADD_FAILURE() << "a result";
    } catch (const std::future_error& e) {
        EXPECT_EQ(e.code(), std::future_errc::broken_promise);
    }
}

}  // namespace
}  // namespace pdfwrite
