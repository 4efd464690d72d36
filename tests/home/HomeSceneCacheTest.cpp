/*
 * Checks the cache that keeps a built scene for each label path: when a read is a hit, what is
 * evicted by count or by bytes, and which files are refused. The fixture writes copies of one real
 * label and hands out a builder that counts its calls, so builds_ tells a hit from a rebuild. Most
 * tests go through Read; one takes the steps Load, Hit, Build and Store by hand to run the slow
 * ones on another thread.
 */
#include "home/HomeSceneCache.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "core/base/Errors.h"
#include "core/document/Program.h"
#include "core/storage/DocumentsHost.h"
#include "home/HomeFixture.h"

namespace daduz {
namespace {

class HomeSceneCacheTest : public testing::HomeFolder {
  protected:
    void SetUp() override {
        HomeFolder::SetUp();
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        // The host is reached through static calls, so its state would carry over between tests;
        // it is reset before it is configured and again in teardown.
        DocumentsHost::ResetForTesting();
        DocumentsHost::Configure([](const DiagnosticRecord&) {}, [](const JsonValue&) {});
        label_ = Read(std::string(DADUZ_TEST_DATA) + "/labels/text.qx");
        ASSERT_FALSE(label_.empty());
    }
    void TearDown() override {
        DocumentsHost::ResetForTesting();
        HomeFolder::TearDown();
    }
    std::string Label(const std::string& name) {
        const std::string path = At(name);
        Write(path, label_);
        return path;
    }
    static Paths::Selection Select(const std::string& path) {
        return Paths::Selection::Make(path, false);
    }
    // A builder that counts its calls and makes a scene of about `svgBytes` × 4 estimate.
    HomeSceneCache::Builder Counting(size_t svgBytes = 10) {
        // The lambda captures the fixture, so a builder must not outlive its test. builds_ is a
        // plain int: a thread that builds has to be joined before the count is read.
        return [this, svgBytes](const JsonValue& document) {
            EXPECT_TRUE(document.IsObject());
            ++builds_;
            Scene::Members m;
            m.WidthPt = 164.4;
            m.HeightPt = 113.4;
            std::vector<ScenePath> paths(1);
            // The length of this string sets the scene's estimated size. By the formula in the
            // memory cap test, the default of 10 gives 4 × 10 + 256 = 296 bytes.
            paths[0].Svg = SvgPathData(std::string(svgBytes, 'M'));
            m.Paths = std::make_shared<const std::vector<ScenePath>>(std::move(paths));
            return Scene(std::move(m));
        };
    }
    static void SetMtime(const std::string& path, time_t seconds) {
        // The first element is the access time, the second the modification time. Nanoseconds are
        // zero so that two calls with the same seconds give exactly equal dates.
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    std::string label_;
    int builds_ = 0;
};

TEST_F(HomeSceneCacheTest, AnUnchangedFileIsBuiltOnceAndChangedBytesRebuild) {
    HomeSceneCache cache;
    const std::string path = Label("a.qx");
    Scene first = cache.Read(Select(path), Counting());
    Scene second = cache.Read(Select(path), Counting());
    EXPECT_EQ(builds_, 1);
    EXPECT_DOUBLE_EQ(second.WidthPt(), 164.4);
    first.Dispose();
    second.Dispose();
    EXPECT_EQ(cache.Count(), 1u);
    cache.Read(Select(path), Counting()).Dispose();  // the cached handle outlived both
    EXPECT_EQ(builds_, 1);

    // Saved again with the same bytes: a hit although the date moved.
    SetMtime(path, 1'000'000);
    cache.Read(Select(path), Counting()).Dispose();
    EXPECT_EQ(builds_, 1);

    // Same size, same date, one byte different: built again.
    std::string changed = label_;
    // The searched text is 7 characters long, so at + 7 is the first character of the id's value.
    // Swapping it for 'a', or for 'b' if it was 'a', always changes the byte and keeps the file's
    // length.
    const size_t at = changed.find("\"id\": \"");
    ASSERT_NE(at, std::string::npos);
    changed[at + 7] = changed[at + 7] == 'a' ? 'b' : 'a';
    Write(path, changed);
    // Writing moved the date, so it is put back; size and date now match the cached entry and only
    // the content can reveal the change.
    SetMtime(path, 1'000'000);
    cache.Read(Select(path), Counting()).Dispose();
    EXPECT_EQ(builds_, 2);
    // The rebuilt scene takes the place of the old one for this path instead of adding a second
    // entry.
    EXPECT_EQ(cache.Count(), 1u);
}

TEST_F(HomeSceneCacheTest, TheThirteenthPathEvictsTheOldestAndRetainPathsForgets) {
    HomeSceneCache cache;
    for (int i = 0; i < 13; ++i)
        cache.Read(Select(Label("l" + std::to_string(i) + ".qx")), Counting()).Dispose();
    EXPECT_EQ(cache.Count(), 12u);
    EXPECT_EQ(builds_, 13);
    // l12 is the newest and still cached, so the count of builds stays at 13.
    cache.Read(Select(At("l12.qx")), Counting()).Dispose();
    EXPECT_EQ(builds_, 13);
    cache.Read(Select(At("l0.qx")), Counting()).Dispose();  // the evicted one
    EXPECT_EQ(builds_, 14);

    // Both paths must be cached for the count of 2 below, so reading l0 again must have pushed out
    // some path other than l5.
    cache.RetainPaths({At("l0.qx"), At("l5.qx")});
    EXPECT_EQ(cache.Count(), 2u);
    cache.RetainPaths({});
    EXPECT_EQ(cache.Count(), 0u);
    cache.Read(Select(At("l5.qx")), Counting()).Dispose();
    // Dispose empties the cache but does not retire it: the next read builds and stores again.
    cache.Dispose();
    EXPECT_EQ(cache.Count(), 0u);
    cache.Read(Select(At("l5.qx")), Counting()).Dispose();
    EXPECT_EQ(cache.Count(), 1u);
}

TEST_F(HomeSceneCacheTest, ScenesOverTheMemoryCapAreReturnedUncachedAndTheSumStaysBelowIt) {
    HomeSceneCache cache;
    const std::string big = Label("big.qx");
    // Dividing by 4 and multiplying back loses at most 3 bytes, far less than the 256 added, so
    // the estimate is over the cap whatever its value.
    const size_t over = HomeSceneCache::kMaxBytes / 4;  // 4 × length + 256 exceeds the cap
    Scene scene = cache.Read(Select(big), Counting(over));
    EXPECT_FALSE(scene.Disposed());
    EXPECT_EQ(cache.Count(), 0u);
    cache.Read(Select(big), Counting(over)).Dispose();
    EXPECT_EQ(builds_, 2);

    // Each estimate comes to about kMaxBytes / 3 - 400 + 256, that is 144 bytes under a third.
    // Three leave some 432 bytes free, so the fourth must push one out.
    const size_t third = HomeSceneCache::kMaxBytes / 4 / 3 - 100;  // three fit, not four
    for (int i = 0; i < 4; ++i)
        cache.Read(Select(Label("m" + std::to_string(i) + ".qx")), Counting(third)).Dispose();
    EXPECT_LE(cache.TotalBytes(), HomeSceneCache::kMaxBytes);
    EXPECT_EQ(cache.Count(), 3u);
}

TEST_F(HomeSceneCacheTest, AReplacedRemovedOrSpecialFileFailsAndLeavesTheCacheAsItWas) {
    HomeSceneCache cache;
    const std::string path = Label("a.qx");
    // Made once, while the path is still a regular file, and reused below after the path has
    // turned into something else.
    const Paths::Selection selection = Select(path);
    cache.Read(selection, Counting()).Dispose();

    const auto expectCapability = [&](const Paths::Selection& s) {
        try {
            cache.Read(s, Counting()).Dispose();
            ADD_FAILURE() << "read succeeded";
        } catch (const PraloError& e) {
            EXPECT_EQ(e.Code(), "FILE_CAPABILITY");
        }
        // The scene cached before the file changed stays; a failed read neither adds nor drops an
        // entry.
        EXPECT_EQ(cache.Count(), 1u);
    };
    std::filesystem::remove(path);
    expectCapability(selection);
    std::filesystem::create_symlink(Label("other.qx"), path);  // now resolves elsewhere
    expectCapability(selection);
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);  // a FIFO must not block the reader
    expectCapability(selection);
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    expectCapability(selection);
    EXPECT_EQ(builds_, 1);
}

TEST_F(HomeSceneCacheTest, LoadingAndBuildingOnAWorkerThreadFeedTheCache) {
    HomeSceneCache cache;
    const std::string path = Label("a.qx");
    // Runs the work on a new thread and waits for it. An exception leaving a thread function would
    // end the process, so it is carried over and thrown again here. The join also makes the
    // worker's writes to loaded, built and builds_ visible without a lock.
    const auto off = [&](auto work) {
        std::exception_ptr failure;
        std::thread worker([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        worker.join();
        if (failure)
            std::rethrow_exception(failure);
    };
    HomeSceneCache::Loaded loaded;
    off([&] { loaded = HomeSceneCache::Load(Select(path)); });
    ASSERT_FALSE(cache.Hit(loaded));
    std::optional<Scene> built;
    const auto builder = Counting();
    off([&] { built.emplace(HomeSceneCache::Build(loaded, builder)); });
    // Load and Build are static and run on the worker; Hit and Store touch the cache and stay on
    // the test's thread.
    cache.Store(loaded, std::move(*built)).Dispose();
    EXPECT_EQ(cache.Count(), 1u);

    off([&] { loaded = HomeSceneCache::Load(Select(path)); });
    std::optional<Scene> hit = cache.Hit(loaded);
    ASSERT_TRUE(hit);
    EXPECT_DOUBLE_EQ(hit->HeightPt(), 113.4);
    EXPECT_EQ(builds_, 1);
}

TEST_F(HomeSceneCacheTest, AFileThatIsNotALabelFailsWithoutBuilding) {
    HomeSceneCache cache;
    const std::string path = At("bad.qx");
    Write(path, "not json");
    // Parsing fails before the builder is reached, so nothing is counted or stored.
    EXPECT_ANY_THROW(cache.Read(Select(path), Counting()));
    EXPECT_EQ(builds_, 0);
    EXPECT_EQ(cache.Count(), 0u);
}

}  // namespace
}  // namespace daduz
