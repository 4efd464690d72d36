// End to end with real processes: a copied program folder whose update peer finds, downloads
// and verifies a release from the local HTTPS server, then ends; the installer swaps the
// folder after the peer's process is gone and keeps the old one in the test's own Trash.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <thread>

#include "app/net/MakerServer.h"
#include "app/updates/ProgramSwap.h"
#include "app/updates/ProgramUpdates.h"
#include "app/updates/UpdateTestSupport.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using test::Get;
using test::Put;
using test::Quote;
using test::Sh;

// Runs an update from feed to swapped folder with a separate peer process. SetUp builds an
// installed folder P (release 1128) and a signed, zipped release 1129, then serves the feed, its
// signature and the archive from the local server. The tests start the peer out of P, read what it
// printed, and then poll the file system, because the swap goes on after the peer has ended. The
// last test needs no server: it calls ProgramSwap directly with the test process as the one to
// wait for.
class UpdateInstallTest : public ::testing::Test {
  protected:
    // The steps depend on each other: the release folder must be complete before it is zipped, the
    // zip must exist before it is signed, and the feed needs the zip's size and signature before
    // it is signed in turn. XDG_DATA_HOME is set first so that child processes inherit it and the
    // Trash lands inside folder_.
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
        // P: the installed program, hard links of the built files.
        fs::create_directories(P() + "/Resources");
        // Hard links cannot cross file systems, so cp fails if the temporary folder is on another
        // one than the build. A failed ASSERT here ends SetUp, and gtest then skips the test body.
        ASSERT_EQ(Sh("cp -al " + Quote(DADUZ_UPDATES_PEER) + " " + Quote(P() + "/update-peer")), 0);
        ASSERT_EQ(Sh("cp -al " + Quote(DADUZ_UPDATE_INSTALLER) + " " + Quote(P() + "/daduz-update-install")), 0);
        Put(P() + "/DaduzDorvane", "#!/bin/sh\nexit 0\n");
        Put(P() + "/Resources/release.txt", "1128");
        // N: the release, from another copy with its own identity and release text.
        const std::string n = folder_ / "release/DaduzDorvane";
        fs::create_directories(n + "/Resources");
        ASSERT_EQ(Sh("cp -al " + Quote(DADUZ_UPDATE_INSTALLER) + " " + Quote(n + "/daduz-update-install")), 0);
        // Unlike the installed script, which only exits, this one records the path it was started
        // by, so the file "relaunched" shows both that the new program ran and from where.
        Put(n + "/DaduzDorvane", "#!/bin/sh\necho \"$0\" > \"$XDG_DATA_HOME/relaunched\"\n");
        Put(n + "/Resources/release.txt", "1129");
        // The build must equal the last number of the feed's version, 1.0.1129, or the unpacked
        // release is refused as belonging to another program.
        Put(n + "/stage-identity.json",
            R"({"productId":"dod.odidizirave.zuz","rid":"linux-x64","build":1129})");
        const std::string zip = test::MakeZip(
            server_.Folder() + "/release.zip",
            R"([{"copy":")" + n + R"(","top":"DaduzDorvane"}])");
        const std::string signature = key_.SignFile(server_.Folder() + "/release.zip");
        const std::string feed =
            R"(<?xml version="1.0"?><rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)"
            "<item><sparkle:version>1.0.1129</sparkle:version><enclosure url=\"" +
            server_.Url("/files/release.zip") + "\" length=\"" + std::to_string(zip.size()) +
            "\" sparkle:os=\"linux\" sparkle:edSignature=\"" + signature + "\"/></item></channel></rss>";
        server_.Put("appcast.xml", feed);
        // Signs exactly the string that is served; one added space would already break the
        // signature.
        server_.Put("appcast.sig", key_.Sign(feed));
        // The peer gets only the base ending in /updates and asks for the feed below it; the
        // feed's signature has the feed's path plus ".signature", while the archive's address
        // comes from the enclosure.
        server_.Routes(R"({"routes":[{"path":"/updates/linux/appcast.xml","file":"appcast.xml"},)"
                       R"({"path":"/updates/linux/appcast.xml.signature","file":"appcast.sig"},)"
                       R"({"path":"/files/release.zip","file":"release.zip"}]})");
    }

    std::string P() const { return folder_ / "apps/P"; }
    std::string Work() const { return folder_ / "work"; }

    // The peer's output; waits for the installer to finish with the folder.
    std::string RunPeer(const std::string& mode, const std::string& extra = "") {
        // Sh's result is dropped, so a peer that stopped early shows only in its output. Callers
        // therefore look for "status 3", the number it prints for Ready, without which it never
        // installs.
        const std::string out = folder_ / "peer.out";
        Sh(Quote(P() + "/update-peer") + " " + Quote(Work()) + " " + Quote(server_.Url("/updates")) +
           " " + Quote(key_.Public()) + " " + Quote(server_.CaPem()) + " " + mode + " " + extra +
           " > " + Quote(out));
        return Get(out);
    }
    // Polls up to 200 times, 50 ms apart, so it gives up after about ten seconds.
    bool WaitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 200; ++i) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // A missing folder counts as empty. The iterator's order is unspecified, so compare the result
    // only with lists of at most one name.
    std::vector<std::string> Names(const std::string& folder) {
        std::vector<std::string> names;
        if (fs::exists(folder))
            for (const auto& e : fs::directory_iterator(folder))
                names.push_back(e.path().filename());
        return names;
    }

    // Must stay above key_, whose initializer uses it; it is also destroyed last.
    test::TempFolder folder_;
    test::TestKey key_{folder_ / "keys"};
    test::MakerServer server_;
};

TEST_F(UpdateInstallTest, TheNewReleaseReplacesTheCopiedFolderAfterExitAndTheOldGoesToTheTrash) {
    const std::string out = RunPeer("on-exit");
    EXPECT_NE(out.find("check 1"), std::string::npos) << out;
    EXPECT_NE(out.find("status 3"), std::string::npos) << out;
    ASSERT_TRUE(WaitFor([&] { return Get(P() + "/Resources/release.txt") == "1129"; })) << out;
    const std::string trash = folder_ / "data/Trash";
    ASSERT_TRUE(WaitFor([&] { return Names(trash + "/files").size() == 1; }));
    const std::string old = Names(trash + "/files").front();
    // rfind with position 0 tests for a prefix; the rest of the name is the time of the swap.
    EXPECT_EQ(old.rfind("P (прежняя версия ", 0), 0u) << old;
    EXPECT_EQ(Get(trash + "/files/" + old + "/Resources/release.txt"), "1128");
    const std::string info = Get(trash + "/info/" + old + ".trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=/", 0), 0u) << info;
    EXPECT_NE(info.find("DeletionDate="), std::string::npos);
    // Nothing left beside the program folder or in the work folder (the staging copy goes
    // after the old folder reached the trash).
    EXPECT_TRUE(WaitFor([&] { return Names(folder_ / "apps") == std::vector<std::string>{"P"}; }))
        << testing::PrintToString(Names(folder_ / "apps"));
    // Needs no polling once the wait above has passed, and also holds if the folder itself is
    // gone.
    EXPECT_TRUE(Names(Work()).empty());
    EXPECT_FALSE(fs::exists(folder_ / "data/relaunched"));
}

TEST_F(UpdateInstallTest, WithRelaunchTheNewProgramStartsFromTheInstalledFolder) {
    const std::string out = RunPeer("restart");
    ASSERT_NE(out.find("status 3"), std::string::npos) << out;
    ASSERT_TRUE(WaitFor([&] { return fs::exists(folder_ / "data/relaunched"); })) << out;
    EXPECT_EQ(Get(folder_ / "data/relaunched"), P() + "/DaduzDorvane\n");
    // Already settled here: only the new script writes "relaunched", so P held the new release
    // when it ran.
    EXPECT_EQ(Get(P() + "/Resources/release.txt"), "1129");
}

// The peer overwrites one byte at offset 100 after printing its status, so "status 3" still
// appears and the archive keeps its length. The checks do not poll: the refusal must be complete
// when the peer ends.
TEST_F(UpdateInstallTest, AnArchiveChangedAfterTheDownloadLeavesTheMarkerAndTheNextStartReportsIt) {
    const std::string out = RunPeer("on-exit", "tamper");
    ASSERT_NE(out.find("status 3"), std::string::npos) << out;
    EXPECT_EQ(Get(P() + "/Resources/release.txt"), "1128");
    EXPECT_EQ(Names(Work()), std::vector<std::string>{"install-failed"});
    EXPECT_EQ(Names(folder_ / "apps"), std::vector<std::string>{"P"});

    // Plays the next start inside the test process. Only the queue and the work folder are set,
    // which is enough to find the marker; reading it also removes it, so the failure is reported
    // once.
    WorkQueue queue;
    ProgramUpdates::ResetForTesting();
    ProgramUpdates::Environment env;
    env.ui = &queue;
    env.work = Work();
    ProgramUpdates::Configure(env);
    ProgramUpdates::CheckAtStart();
    EXPECT_EQ(ProgramUpdates::Status(), UpdateStatus::InstallFailed);
    EXPECT_TRUE(Names(Work()).empty());
}

TEST(ProgramSwapTest, WaitsOnlyForTheSameProcessAndNamesTheBackup) {
    const auto self = ProgramSwap::StartTime(::getpid());
    ASSERT_TRUE(self);
    // Above the highest process id Linux can give out, so no process has it.
    EXPECT_FALSE(ProgramSwap::StartTime(999'999'999));
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 4 mean May 2024.
    when.tm_year = 124, when.tm_mon = 4, when.tm_mday = 17, when.tm_hour = 14, when.tm_min = 3,
    when.tm_sec = 9;
    EXPECT_EQ(ProgramSwap::BackupName("/opt/Daduz Dorvane", when),
              "Daduz Dorvane (прежняя версия 2024-05-17 14-03-09)");

    test::TempFolder folder;
    fs::create_directories(folder / "app");
    fs::create_directories(folder / "staging/new");
    Put(folder / "app/v", "old");
    Put(folder / "staging/new/v", "new");
    ProgramSwap::Arguments a;
    a.app = folder / "app";
    a.fresh = folder / "staging/new";
    a.staging = folder / "staging";
    a.marker = folder / "install-failed";
    // Our own process with its own start time: still running, so it gives up and keeps
    // the installed folder as it was.
    a.pid = ::getpid();
    a.startTime = *self;
    EXPECT_EQ(ProgramSwap::Run(a, 3, std::chrono::milliseconds(10)), 1);
    EXPECT_EQ(Get(folder / "app/v"), "old");
    EXPECT_TRUE(fs::exists(folder / "install-failed"));
    EXPECT_FALSE(fs::exists(folder / "staging"));

    // The same id with another start time is a process that has since ended.
    fs::remove(folder / "install-failed");
    // The run that gave up removed the staging folder too, so it has to be built again.
    fs::create_directories(folder / "staging/new");
    Put(folder / "staging/new/v", "new");
    // A process is known by id and start time together, since ids are reused; one tick off makes
    // this id count as ended although the test still runs.
    a.startTime = *self + 1;
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    EXPECT_EQ(ProgramSwap::Run(a, 3, std::chrono::milliseconds(10)), 0);
    EXPECT_EQ(Get(folder / "app/v"), "new");
    EXPECT_FALSE(fs::exists(folder / "install-failed"));
    EXPECT_FALSE(fs::exists(folder / "staging"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "data/Trash/files"), {}), 1);
}

}  // namespace
}  // namespace daduz
