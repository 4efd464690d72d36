// The PDF pipeline's own rules: page counts, charges, the caps, cancellation, write
// failures, the temporary file and the background mode.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <set>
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

// The system error inside the write failure that `f` raises, whose text (in `text` when
// given) tells it in Russian; -1 for anything else.
int WriterFailure(const std::function<void()>& f, std::string* text = nullptr) {
    try {
        f();
    } catch (const IoError& e) {
        if (text != nullptr) *text = e.what();
        if (std::string_view(e.what()).rfind(PdfCappedStream::kWriteFailed, 0) != 0 || !e.Cause()) {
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

// The largest count passes the check; its page records take half the staging budget, and
// pages still fit beside them.
TEST_F(PdfPipelineTest, TheLargestPageCountKeepsARecordForEveryPage) {
    Watched watched;
    std::stop_source stop;
    auto request = Pages(
        PdfPipeline::kMaxPages,
        [&](int32_t i) {
            if (i == 2) {
                stop.request_stop();
            }
            return Label(58, 40);
        },
        watched);
    request.Cancel = stop.get_token();
    EXPECT_EQ(CodeOf([&] { Write(std::move(request)); }), "cancelled");
    ASSERT_FALSE(watched.charges.empty());
    EXPECT_EQ(watched.charges[0], int64_t{PdfPipeline::kMaxPages} * PdfPipeline::kPerPageCharge);
    EXPECT_TRUE(TempFiles().empty());
}

// What a page charges while it is drawn: its outlines by their points, paths given only
// as text by their length, glyphs by their count.
TEST_F(PdfPipelineTest, APageIsChargedByItsPointsTextAndGlyphs) {
    VectorPath square;
    square.AddRect({0, 0, 10, 10});
    const std::string text = square.ToSvg();
    const auto scene = [&](std::vector<ScenePath> paths, size_t glyphs) {
        scenes::Builder b(100, 80);
        b.Paths(std::move(paths));
        b.m.Glyphs = std::make_shared<const std::vector<GlyphRecord>>(glyphs);
        return b.Make();
    };
    const auto outline = [&] {
        return ScenePath{"s", "shape", SvgPathData(square), 0, std::nullopt, false};
    };
    struct Case {
        const char* what;
        Scene page;
        int64_t charge;
    };
    Case cases[] = {
        {"nothing", scene({}, 0), 0},
        {"an outline", scene({outline()}, 0), 256 + 128 * square.PointCount()},
        {"a path as text", scene({scenes::Fill("s", text)}, 0), 256 + 4 * int64_t(text.size())},
        {"both and glyphs", scene({outline(), scenes::Fill("t", text)}, 3),
         512 + 128 * square.PointCount() + 4 * int64_t(text.size()) + 3 * 128},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PdfPipeline::PageCharge(c.page), c.charge) << c.what;
    }
}

// The budget holds what the document keeps: a record a page from the start, the bytes
// written as the file grows, each page while it is drawn (given back once written) and
// each distinct picture once.
TEST_F(PdfPipelineTest, ChargesWhatTheDocumentHolds) {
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
    const int64_t perPage = PdfPipeline::PageCharge(page(false));
    Watched watched;
    const auto pdf = Write(Pages(
        3, [&](int32_t i) { return page(i == 1); }, watched));
    ASSERT_FALSE(pdf.empty());
    ASSERT_FALSE(watched.charges.empty());
    EXPECT_EQ(watched.charges[0], 3 * 512);
    int drawn = 0, given = 0;
    int64_t pictures = 0, written = 0;
    for (size_t i = 1; i < watched.charges.size(); ++i) {
        const int64_t c = watched.charges[i];
        if (c == perPage) {
            ++drawn;
        } else if (c == -perPage) {
            ++given;
            EXPECT_EQ(given, drawn);
        } else if (c == 40 * 30 * 4 || c == 20 * 10 * 4) {
            pictures += c;
        } else {
            EXPECT_GT(c, 0) << i;
            written += c;
        }
    }
    EXPECT_EQ(drawn, 3);
    EXPECT_EQ(given, 3);
    EXPECT_EQ(pictures, 40 * 30 * 4 + 20 * 10 * 4);
    // Written bytes are charged before each page, so the last page's are not.
    EXPECT_GT(written, 0);
    EXPECT_LT(written, int64_t(pdf.size()));
    EXPECT_EQ(watched.accounting.Total(), 3 * 512 + pictures + written);
}

// Pages that each take a third of the budget while drawn fit one after another, where
// charges kept to the end would pass it on the third; a page that alone passes the budget
// is refused, as the first page of a document and, when a document may end early, as the
// first of the next one.
TEST_F(PdfPipelineTest, APageIsGivenBackOnceWrittenAndOnePastTheBudgetAloneIsRefused) {
    const auto glyphs = [](int64_t bytes) {
        return std::make_shared<const std::vector<GlyphRecord>>(
            static_cast<size_t>(bytes / PdfPipeline::kGlyphCharge));
    };
    const auto third = glyphs(45 << 20);
    const auto past = glyphs(OperationAccounting::kCap);
    const auto page = [](Scene::List<GlyphRecord> list) {
        scenes::Builder b(100, 80);
        b.m.Glyphs = std::move(list);
        return b.Make();
    };
    struct Case {
        const char* what;
        std::vector<Scene::List<GlyphRecord>> pages;
        bool early;
        std::string code;  // the failure, or "" for a document
        int32_t held;      // the pages of an early-ended document, 0 when it holds all
    };
    const Case cases[] = {
        {"three thirds", {third, third, third}, false, "", 0},
        {"a first page past the budget", {past, third}, false, "OPERATION_STAGING_CAP", 0},
        {"a first page past it, ending early allowed", {past, third}, true,
         "OPERATION_STAGING_CAP", 0},
        {"a later page past it", {third, past}, false, "OPERATION_STAGING_CAP", 0},
        {"a later page past it, ending early allowed", {third, past}, true, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Watched watched;
        int32_t held = 0;
        std::optional<Scene> next;
        auto request = Pages(
            int32_t(c.pages.size()), [&](int32_t i) { return page(c.pages[size_t(i)]); },
            watched);
        if (c.early) {
            request.EndedEarly = [&](int32_t pages, Scene scene) {
                held = pages;
                next.emplace(std::move(scene));
            };
        }
        std::vector<uint8_t> pdf;
        EXPECT_EQ(CodeOf([&] { pdf = Write(std::move(request)); }), c.code);
        EXPECT_EQ(held, c.held);
        EXPECT_LE(watched.peak, OperationAccounting::kCap);
        if (c.code.empty()) {
            EXPECT_EQ(MediaBoxes(Save(Scratch(), "part.pdf", pdf)).size(),
                      size_t(c.held ? c.held : int32_t(c.pages.size())));
        }
        if (next) {
            // The next document takes the held page first, and it alone is past the budget.
            Watched again;
            EXPECT_EQ(CodeOf([&] {
                          Write(Pages(
                              1, [&](int32_t) { return std::move(*next); }, again));
                      }),
                      "OPERATION_STAGING_CAP");
        }
        EXPECT_TRUE(TempFiles().empty());
    }
}

// Distinct pictures are kept in full to the end of the document: seven of the largest
// (2048 × 2048, 16 MiB each) fit, the eighth does not, so the eighth page stops the
// document before it is drawn; allowed to end early, the document holds the seven pages
// drawn, the eighth comes back undrawn, and a document of its own takes it.
TEST_F(PdfPipelineTest, PicturesPastTheStagingBudgetStopOrEndTheDocument) {
    std::vector<std::shared_ptr<RasterAsset>> pictures;
    for (uint32_t i = 0; i < 8; ++i) {
        pictures.push_back(scenes::SolidAsset(2048, 2048, 0xFF000000u | (i * 0x1F3A5Bu)));
    }
    const std::vector<int32_t> eight{0, 1, 2, 3, 4, 5, 6, 7};
    const std::vector<int32_t> seven{1, 2, 3, 4, 5, 6, 7};
    {
        SCOPED_TRACE("failing");
        std::vector<int32_t> made, progress;
        Watched watched;
        auto request = Pages(
            8, [&](int32_t i) { return made.push_back(i), Picture(200, 200, pictures[size_t(i)]); },
            watched);
        request.OnProgress = [&](int32_t done) { progress.push_back(done); };
        EXPECT_EQ(CodeOf([&] { Write(std::move(request)); }), "OPERATION_STAGING_CAP");
        EXPECT_EQ(made, eight);
        EXPECT_EQ(progress, seven);
        EXPECT_TRUE(TempFiles().empty());
        for (const auto& picture : pictures) {
            EXPECT_EQ(picture->ReferenceCount(), 1);
        }
    }
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "background" : "within the call");
        std::vector<int32_t> made, progress;
        std::optional<Scene> next;
        int32_t held = 0;
        Watched watched;
        auto request = Pages(
            8, [&](int32_t i) { return made.push_back(i), Picture(200, 200, pictures[size_t(i)]); },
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
        EXPECT_EQ(held, 7);
        EXPECT_EQ(made, eight);
        EXPECT_EQ(progress, seven);
        EXPECT_EQ(MediaBoxes(Save(Scratch(), "first.pdf", first)).size(), 7u);
        ASSERT_TRUE(next);
        EXPECT_FALSE(next->Disposed());
        EXPECT_EQ(pictures[7]->ReferenceCount(), 2);

        Watched again;
        auto rest = Pages(
            1, [&](int32_t) { return std::move(*next); }, again);
        const auto second = Write(std::move(rest));
        EXPECT_EQ(MediaBoxes(Save(Scratch(), "second.pdf", second)).size(), 1u);
        next.reset();
        for (const auto& picture : pictures) {
            EXPECT_EQ(picture->ReferenceCount(), 1);
        }
        EXPECT_TRUE(TempFiles().empty());
    }
}

// A document allowed to end early ends before the page that would take the file past its
// 64 MiB: pages of distinct incompressible pictures (about 3 MB each in the file) go as
// parts that each fill most of the cap, and together hold every page once.
TEST_F(PdfPipelineTest, AnEarlyEndFallsBeforeTheFileCap) {
    std::vector<std::shared_ptr<RasterAsset>> pictures{NoiseAsset(1000, 1000, 5)};
    while (pictures.size() < 26) {
        OperationBudget budget;
        pictures.push_back(pictures.back()->Transform(true, false, budget));
    }
    int32_t first = 0;
    std::vector<int32_t> parts;
    std::optional<Scene> held;
    while (first < int32_t(pictures.size())) {
        Watched watched;
        int32_t ended = 0;
        auto request = Pages(
            int32_t(pictures.size()) - first,
            [&](int32_t i) {
                if (i == 0 && held) {
                    Scene scene = std::move(*held);
                    held.reset();
                    return scene;
                }
                return Picture(300, 300, pictures[size_t(first + i)]);
            },
            watched);
        request.EndedEarly = [&](int32_t pages, Scene next) {
            ended = pages;
            held.emplace(std::move(next));
        };
        const auto pdf = Write(std::move(request));
        const int32_t pages = ended ? ended : int32_t(pictures.size()) - first;
        EXPECT_LE(pdf.size(), size_t(PdfCappedStream::kCap));
        EXPECT_EQ(MediaBoxes(Save(Scratch(), "part.pdf", pdf)).size(), size_t(pages));
        parts.push_back(pages);
        first += pages;
        ASSERT_LT(parts.size(), 5u);
    }
    ASSERT_EQ(parts.size(), 2u);
    // The first part stops within two pages of the cap.
    EXPECT_GE(parts[0], 18);
    EXPECT_TRUE(TempFiles().empty());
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
    std::string text;
    const int err = WriterFailure(
        [&] {
            Write(Pages(
                3, [&](int32_t) { return Picture(200, 200, noise); }, watched));
        },
        &text);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);
    EXPECT_EQ(err, EFBIG);
    // The temporary file's name is not the user's: the text tells why, not where.
    EXPECT_EQ(text, "Не удалось записать PDF: превышен предел размера файла, заданный системой для программы");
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

// A label that tells its page apart: `n` blocks along the top and, on every fifth page, a
// small picture, so that the join carries pictures and their masks as well as paths.
Scene Numbered(int32_t n, const std::shared_ptr<RasterAsset>& picture) {
    const double w = (58 + n % 3) * kMm, h = 40 * kMm;
    std::vector<ScenePath> paths{scenes::Fill("$paper", Rect(0, 0, w, h), "#ffffffff", "paper")};
    std::vector<std::string> order{"$paper"};
    for (int32_t k = 0; k <= n % 9; ++k) {
        const std::string id = "block " + std::to_string(k);
        paths.push_back(scenes::Fill(id, Rect((2 + 6 * k) * kMm, 3 * kMm, 4 * kMm, 6 * kMm)));
        order.push_back(id);
    }
    paths.push_back(scenes::Fill("bar", Rect(2 * kMm, (12 + n % 20) * kMm, 30 * kMm, 2 * kMm)));
    order.push_back("bar");
    scenes::Builder builder(w, h, "numbered " + std::to_string(n));
    builder.Paths(std::move(paths));
    if (n % 5 == 0) {
        builder.Image(Shown("photo", picture, float(40 * kMm), float(20 * kMm), float(12 * kMm),
                            float(12 * kMm)));
        order.push_back("photo");
    }
    return builder.Order(std::move(order)).Make();
}

// Waits on the starting thread's queue for a document made on the pool.
std::vector<uint8_t> OnPool(int32_t count, PdfPipeline::PageFactory pages, std::stop_token cancel = {},
                            PdfPipeline::Progress progress = {}, PdfPipeline::Consume consume = {}) {
    WorkQueue queue;
    Executor::Scope scope(queue);
    bool finished = false;
    PdfPipeline::Request request;
    request.PageCount = count;
    request.Pages = std::move(pages);
    request.Background = true;
    request.PagesOnPool = true;
    request.Cancel = std::move(cancel);
    request.OnProgress = std::move(progress);
    request.Environments = OutputFormats::Environments();
    request.Finished = [&] { finished = true; };
    request.OnFinished = std::move(consume);
    auto future = PdfPipeline::PdfFile(std::move(request));
    queue.RunUntil([&] { return finished; });
    return future.get();
}

// Every page drawn small, as gray pictures in page order.
std::vector<std::string> Drawn(const pdftest::TempDir& dir, const std::string& name,
                               const std::vector<uint8_t>& pdf) {
    const fs::path file = Save(dir, name + ".pdf", pdf);
    const fs::path folder = dir / name;
    fs::create_directories(folder);
    EXPECT_EQ(pdftest::Shell("pdftoppm -r 18 -gray " + pdftest::Quote(file) + " " +
                             pdftest::Quote(folder / "p"))
                  .status,
              0);
    std::set<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.insert(entry.path());
    std::vector<std::string> pages;
    for (const fs::path& page : files) pages.push_back(pdftest::ReadFile(page));
    return pages;
}

// Two grey pictures of one page (PGM files of the same size): the share of their pixels that
// differ by more than a quarter of the scale. Antialiasing alone moves edge pixels a little;
// a shape out of place or missing moves many by much.
double EdgeDifference(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty()) return 1;
    size_t header = 0;
    for (int fields = 0; fields < 4 && header < a.size();) {
        while (header < a.size() && std::isspace(static_cast<unsigned char>(a[header]))) ++header;
        while (header < a.size() && !std::isspace(static_cast<unsigned char>(a[header]))) ++header;
        ++fields;
    }
    ++header;
    size_t far = 0;
    for (size_t i = header; i < a.size(); ++i) {
        if (std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))) > 64) ++far;
    }
    return double(far) / double(a.size() - header);
}

// Made on the pool by the program's own page writer, a long document is page for page the
// one cairo draws page by page: the same boxes, the same pictures of every page but for
// antialiasing, one valid file; the factory ran on the workers, each page once, and every
// scene and picture was let go.
TEST_F(PdfPipelineTest, PagesOnThePoolMakeThePageByPageDocument) {
    const auto picture = scenes::NoiseAsset(24, 24, 7);
    const int32_t count = 301;
    std::mutex lock;
    std::multiset<int32_t> made;
    std::set<std::thread::id> threads;
    std::vector<int32_t> heard;
    const std::vector<uint8_t> pooled = OnPool(
        count,
        [&](int32_t i) {
            {
                std::lock_guard<std::mutex> guard(lock);
                made.insert(i);
                threads.insert(std::this_thread::get_id());
            }
            return Numbered(i, picture);
        },
        {}, [&](int32_t pages) { heard.push_back(pages); });
    EXPECT_EQ(made.size(), size_t(count));
    EXPECT_EQ(std::set<int32_t>(made.begin(), made.end()).size(), size_t(count));
    EXPECT_GT(threads.size(), 1u);
    ASSERT_FALSE(heard.empty());
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    EXPECT_EQ(heard.back(), count);
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_EQ(picture->ReferenceCount(), 1);

    std::vector<Scene> scenes;
    for (int32_t i = 0; i < count; ++i) scenes.push_back(Numbered(i, picture));
    const std::vector<uint8_t> single = OutputFormats::PDF(scenes);
    for (Scene& scene : scenes) scene.Dispose();

    const fs::path file = Save(Scratch(), "pooled.pdf", pooled);
    EXPECT_EQ(pdftest::Shell("qpdf --check " + pdftest::Quote(file)).status, 0);
    EXPECT_EQ(MediaBoxes(file), MediaBoxes(Save(Scratch(), "single.pdf", single)));
    const std::vector<std::string> a = Drawn(Scratch(), "pooled", pooled);
    const std::vector<std::string> b = Drawn(Scratch(), "single", single);
    ASSERT_EQ(a.size(), size_t(count));
    ASSERT_EQ(b.size(), size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(a[size_t(i)].size(), b[size_t(i)].size()) << "page " << i + 1;
        EXPECT_LE(EdgeDifference(a[size_t(i)], b[size_t(i)]), 0.02) << "page " << i + 1;
    }
}

// A document that hands its finished file over gives no bytes: the file, open on a worker
// (a long file read or published on the starting thread would hold its loop), holds what
// the bytes would, and it is removed after; a failure to take it fails the document and
// leaves nothing.
TEST_F(PdfPipelineTest, AFinishedFileHandedOverHoldsTheDocument) {
    const auto picture = scenes::NoiseAsset(24, 24, 3);
    const auto page = [&](int32_t i) { return Numbered(i, picture); };
    const std::vector<uint8_t> bytes = OnPool(40, page);
    const std::thread::id home = std::this_thread::get_id();
    std::string handed;
    bool onHome = true, staged = false;
    const std::vector<uint8_t> none = OnPool(40, page, {}, {}, [&](int fd, int64_t length) {
        onHome = std::this_thread::get_id() == home;
        staged = TempFiles().size() == 1;
        handed.resize(size_t(length));
        EXPECT_EQ(::pread(fd, handed.data(), handed.size(), 0), ssize_t(length));
    });
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(onHome);
    EXPECT_TRUE(staged);
    EXPECT_EQ(handed, std::string(bytes.begin(), bytes.end()));
    EXPECT_TRUE(TempFiles().empty());
    try {
        OnPool(40, page, {}, {}, [](int, int64_t) { throw IoError("диск переполнен"); });
        ADD_FAILURE() << "taken";
    } catch (const IoError& e) {
        EXPECT_STREQ(e.what(), "диск переполнен");
    }
    EXPECT_TRUE(TempFiles().empty());
    EXPECT_EQ(picture->ReferenceCount(), 1);
}

// Page `n` of shapes that repeat across pages (hexagons: shared forms) in an order of its
// own, and every third page one of four pictures.
Scene Shapes(int32_t n, const std::vector<std::shared_ptr<RasterAsset>>& pictures) {
    const double w = 58 * kMm, h = 40 * kMm;
    std::vector<ScenePath> paths{scenes::Fill("$paper", Rect(0, 0, w, h), "#ffffffff", "paper")};
    std::vector<std::string> order{"$paper"};
    std::string svg;
    for (int32_t k = 0; k < 6; ++k) {
        const int32_t kind = (n * 7 + k * 3) % 11;  // the hexagon's size
        const double x = 8 + 25 * k, y = 20 + kind * 4, r = 3 + kind;
        svg += "M" + std::to_string(x) + " " + std::to_string(y) + " l" + std::to_string(r) + " 0 l" +
               std::to_string(r / 2) + " " + std::to_string(r) + " l-" + std::to_string(r / 2) + " " +
               std::to_string(r) + " l-" + std::to_string(r) + " 0 l-" + std::to_string(r / 2) + " -" +
               std::to_string(r) + " Z ";
    }
    paths.push_back(scenes::Fill("hexagons", svg));
    order.push_back("hexagons");
    scenes::Builder builder(w, h, "shapes " + std::to_string(n));
    builder.Paths(std::move(paths));
    if (n % 3 == 0) {
        builder.Image(Shown("photo", pictures[size_t(n / 3) % pictures.size()], float(40 * kMm), float(5 * kMm),
                            float(12 * kMm), float(12 * kMm)));
        order.push_back("photo");
    }
    return builder.Order(std::move(order)).Make();
}

// The pages on the pool make the same file whichever pages are made first: the shared
// shapes and pictures are named by what they hold and written before the first page, in
// page order, that uses them.
TEST_F(PdfPipelineTest, PagesOnThePoolMakeTheSameFileWhateverTheirOrder) {
    std::vector<std::shared_ptr<RasterAsset>> pictures;
    for (uint32_t k = 0; k < 4; ++k) pictures.push_back(scenes::NoiseAsset(16, 16, 5 + k));
    const int32_t count = 240;
    std::vector<std::vector<uint8_t>> files;
    // Early pages slow, then late pages slow: other threads name the shapes first.
    for (const int32_t slow : {0, 1}) {
        files.push_back(OnPool(count, [&](int32_t i) {
            if ((i / 8) % 2 == slow) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
                while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
            }
            return Shapes(i, pictures);
        }));
    }
    EXPECT_TRUE(files[0] == files[1]);
    const fs::path file = Save(Scratch(), "shapes.pdf", files[0]);
    EXPECT_EQ(pdftest::Shell("qpdf --check " + pdftest::Quote(file)).status, 0);
    EXPECT_EQ(MediaBoxes(file).size(), size_t(count));
    // Each hexagon once, as a form, and each picture once.
    const std::string text(files[0].begin(), files[0].end());
    size_t forms = 0, images = 0;
    for (size_t at = text.find("/Subtype /Form"); at != std::string::npos; at = text.find("/Subtype /Form", at + 1)) ++forms;
    for (size_t at = text.find("/Subtype /Image"); at != std::string::npos; at = text.find("/Subtype /Image", at + 1)) ++images;
    EXPECT_EQ(forms, 11u);
    EXPECT_EQ(images, 4u);
    for (const auto& picture : pictures) EXPECT_EQ(picture->ReferenceCount(), 1);
}

// A page that fails on a worker, or whose size cairo cannot take, fails the document with
// its own error; a cancel ends it as cancelled; either way no file is left and every scene
// and picture is let go.
TEST_F(PdfPipelineTest, APoolPageFailureOrCancelEndsTheWholeDocument) {
    const auto picture = scenes::SolidAsset(8, 8, 0xFF00FF00);
    struct Case {
        const char* name;
        int32_t failAt;    // the page whose factory throws, or -1
        int32_t cancelAt;  // the page whose factory asks to stop, or -1
        std::string code;
        int32_t hugeAt = -1;  // the page whose size passes single precision, or -1
    };
    for (const Case& c : {Case{"failing page", 170, -1, "invalid: broken page"},
                          Case{"cancel", -1, 90, "cancelled"},
                          Case{"first page fails", 0, -1, "invalid: broken page"},
                          Case{"a page too large", -1, -1, "RENDER_NUMBER_RANGE", 333}}) {
        std::stop_source stop;
        const std::string code = CodeOf([&] {
            (void)OnPool(
                400,
                [&](int32_t i) {
                    if (i == c.failAt) throw InvalidDataError("broken page");
                    if (i == c.cancelAt) stop.request_stop();
                    if (i == c.hugeAt) return scenes::Builder(1e39, 100).Make();
                    return Picture(100, 60, picture);
                },
                stop.get_token());
        });
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_TRUE(TempFiles().empty()) << c.name;
        EXPECT_EQ(picture->ReferenceCount(), 1) << c.name;
    }
}

// Made on the pool, a document whose pictures pass the file cap is refused at the page that
// crosses it: the pages after it are never made, no file is left, every picture let go.
TEST_F(PdfPipelineTest, APoolDocumentPastTheCapStopsAtTheCrossingPage) {
    // 1,000 × 1,000 noise: about 3 MB a page written, the cap met near page 22.
    std::vector<std::shared_ptr<RasterAsset>> pictures;
    for (uint32_t k = 0; k < 24; ++k) pictures.push_back(NoiseAsset(1000, 1000, 11 + k));
    // At most the window of runs ahead of the join, and the page each running run is on.
    const int32_t threads = int32_t(Executor::PoolThreads());
    const int32_t bound = (2 * threads + 2) * PdfPipeline::kRunPagesMax + threads;
    const int32_t count = 4 * bound;
    std::atomic<int32_t> made = 0;
    // A budget without the staging cap, so that the file's cap is met first.
    Watched watched;
    watched.uncapped = true;
    const std::string code = CodeOf([&] {
        WorkQueue queue;
        Executor::Scope scope(queue);
        bool finished = false;
        PdfPipeline::Request request = Pages(
            count,
            [&](int32_t i) {
                ++made;
                return Picture(100, 60, pictures[size_t(i) % pictures.size()]);
            },
            watched);
        request.Background = true;
        request.PagesOnPool = true;
        request.Finished = [&] { finished = true; };
        auto future = PdfPipeline::PdfFile(std::move(request));
        queue.RunUntil([&] { return finished; });
        (void)future.get();
    });
    EXPECT_EQ(code, "OUTPUT_LIMIT");
    // The runs under way when it stopped and those waiting to be joined: a loaded machine
    // may start a run or two more before the refusal reaches them, never the rest.
    EXPECT_LE(made, 2 * bound);
    EXPECT_TRUE(TempFiles().empty());
    for (const auto& picture : pictures) EXPECT_EQ(picture->ReferenceCount(), 1);
}

// A picture every page shows is written once, and no page is built on the starting thread.
TEST_F(PdfPipelineTest, APictureOnEveryPageIsWrittenOnce) {
    const auto large = scenes::NoiseAsset(600, 600, 3);  // 1.4 MB decoded
    const std::thread::id self = std::this_thread::get_id();
    std::atomic<int> made = 0, here = 0;
    const int32_t count = 64;
    const std::vector<uint8_t> pdf = OnPool(count, [&](int32_t) {
        ++made;
        if (std::this_thread::get_id() == self) ++here;
        return Picture(100, 60, large);
    });
    EXPECT_EQ(made, count);
    EXPECT_EQ(here, 0);
    const fs::path file = Save(Scratch(), "large.pdf", pdf);
    EXPECT_EQ(MediaBoxes(file).size(), size_t(count));
    EXPECT_EQ(pdftest::Shell("qpdf --check " + pdftest::Quote(file)).status, 0);
    // Noise hardly deflates: one copy of the pixels, not one a page.
    EXPECT_LT(pdf.size(), size_t(2 * 600 * 600 * 3));
    EXPECT_EQ(large->ReferenceCount(), 1);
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
