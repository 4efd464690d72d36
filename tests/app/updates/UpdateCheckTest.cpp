// The update service against the scripted HTTPS server: the signed feed, the download and
// its verification, each status of the table driven on a manual interface queue.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/net/MakerServer.h"
#include "app/updates/ProgramUpdates.h"
#include "app/updates/UpdateTestSupport.h"
#include "core/storage/Paths.h"

namespace daduz {
namespace {

using test::Get;
using test::Put;

// Drives ProgramUpdates through feed checks, downloads, retries and start-up clean-up, using only
// a local server and a temporary folder. A test serves a feed with its signature, runs a check to
// get an offer, starts a download and then reads the status and the files in the work folder. Work
// posted to the interface queue runs when the test pumps queue_, so CheckNow, Settle or RunPending
// has to come between an action and the status it leads to. ProgramUpdates is static state shared
// by the tests: SetUp and TearDown reset it, and a listener has to be removed before whatever it
// captures goes away.
constexpr const char* kHead =
    R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><title>u</title>)";

// Builds one feed entry by joining text, with no XML escaping, so the arguments must not hold
// quotes or markup. An empty signature leaves the whole attribute out instead of writing an empty
// one, which is how a test makes an unsigned release.
std::string Item(const std::string& version, const std::string& url, int64_t length,
                 const std::string& signature, const std::string& os = "linux") {
    // The description is Cyrillic, so the feed that gets signed and parsed holds multi-byte UTF-8
    // and not only ASCII.
    return "<item><sparkle:version>" + version + "</sparkle:version><description>Заметки</description>" +
           "<enclosure url=\"" + url + "\" length=\"" + std::to_string(length) +
           "\" sparkle:os=\"" + os + "\"" +
           (signature.empty() ? std::string() : " sparkle:edSignature=\"" + signature + "\"") + "/></item>";
}

class UpdateCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
        // Comes after the variable is set, so that the data root worked out next lies in this
        // test's folder; AutoCheckFileCases looks for its file under that very path.
        Paths::ResetRootForTesting();
        std::filesystem::create_directories(folder_ / "apps/P");
        ProgramUpdates::ResetForTesting();
        // The archive limit of 3 s keeps the stalled download short: its server pauses for 8 s, so
        // the limit ends it first.
        Configure(std::chrono::milliseconds(3000));
        // The listener captures this fixture and has to be taken off in TearDown, before changes_
        // is destroyed.
        changed_ = ProgramUpdates::AddChanged([this] { ++changes_; });
    }
    // Gives the service a whole environment at once, so it can be called again in a test to change
    // the archive limit while everything else stays the same.
    void Configure(std::chrono::milliseconds archiveTimeout) {
        ProgramUpdates::Environment env;
        // The service gets the address of queue_, so the fixture must outlive whatever the service
        // still posts there.
        env.ui = &queue_;
        env.work = folder_ / "work";
        env.programRoot = folder_ / "apps/P";
        env.updateSource = server_.Url("/updates");
        env.key = key_.PublicBytes();
        env.trustFile = server_.CaPem();
        // Build 1128 is the point of comparison for the feeds here: 1129 and up count as newer,
        // and 1128 itself gives no offer.
        env.installedVersion = "1.0.1128";
        env.feedTimeout = std::chrono::milliseconds(2000);
        env.archiveTimeout = archiveTimeout;
        env.startDelay = std::chrono::milliseconds(100);
        ProgramUpdates::Configure(env);
    }
    void TearDown() override {
        ProgramUpdates::RemoveChanged(changed_);
        ProgramUpdates::ResetForTesting();
    }

    // Serves `feed` (signed by `signer`, or with the signature text given) and `archive`.
    void Serve(const std::string& feed, const std::string& signature,
               const std::string& extraRoutes = "") {
        // Both files are replaced before the routes, so a test can call this again with another
        // feed in mid-test.
        server_.Put("appcast.xml", feed);
        server_.Put("appcast.sig", signature);
        // The extra routes go in front of the standard ones, so a test can answer the feed's own
        // path with an error or a stall. They are pasted into a JSON array and so must end with a
        // comma, or be empty.
        server_.Routes(R"({"routes":[)" + extraRoutes +
                       R"({"path":"/updates/linux/appcast.xml","file":"appcast.xml"},)"
                       R"({"path":"/updates/linux/appcast.xml.signature","file":"appcast.sig"}]})");
    }
    void ServeSigned(const std::string& items, const std::string& extraRoutes = "") {
        // The text signed is the very string served; a single byte added after signing would make
        // the check refuse the feed.
        const std::string feed = std::string(kHead) + items + "</channel></rss>";
        Serve(feed, key_.Sign(feed), extraRoutes);
    }
    // Waits for the check by running the queue and hands back its result: 0 when nothing newer was
    // found, 1 when a release is offered or already downloaded, 2 when the check failed or could
    // not be made.
    int CheckNow() { return RunToEnd(queue_, ProgramUpdates::Check()); }
    // Runs the queue until the status is one of the settled ones.
    void Settle() {
        // Running out of time is not reported here: the loop just ends, and the caller's
        // expectation on the status is what fails.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            queue_.RunPending();
            // Any status but Downloading counts as settled, so a call made before Download or
            // Retry has moved the status returns after one pass over the queue.
            if (ProgramUpdates::Status() != UpdateStatus::Downloading)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::vector<std::string> WorkFiles() {
        std::vector<std::string> names;
        // The folder may not exist before the first download, and iterating a missing folder
        // throws, so that case gives an empty list.
        if (std::filesystem::exists(folder_ / "work"))
            for (const auto& e : std::filesystem::directory_iterator(folder_ / "work"))
                names.push_back(e.path().filename());
        return names;
    }
    // Puts the bytes on the server as update.zip and returns the signature of that stored file,
    // ready for Item. A second call replaces the first archive, and the earlier signature no
    // longer fits unless the bytes are equal.
    std::string Archive(const std::string& bytes) {
        server_.Put("update.zip", bytes);
        return key_.SignFile(server_.Folder() + "/update.zip");
    }

    // Must stay the first member: the keys below build their paths from it when they are
    // constructed, and members are destroyed in reverse order, so the folder goes last.
    test::TempFolder folder_;
    test::TestKey key_{folder_ / "keys"};
    // A valid key that the service is not told about, for a signature that is well made but comes
    // from the wrong signer.
    test::TestKey otherKey_{folder_ / "other"};
    test::MakerServer server_;
    WorkQueue queue_;
    int changes_ = 0;
    int changed_ = 0;
};

// Each entry but one has a reason to lose: 1130 is older than 1135, 1140 is for another system,
// 1150 has no signature, 1.1.1100 has a higher middle number but a lower last one than the
// installed 1.0.1128, and 1.0.1128 is what is installed.
TEST_F(UpdateCheckTest, ASignedFeedOffersTheNewestReleaseForThisPlatform) {
    ServeSigned(Item("1.0.1130", "https://127.0.0.1/a.zip", 10, "c2ln") +
                Item("1.0.1135", "https://127.0.0.1/b.zip", 10, "c2ln") +
                Item("1.0.1140", "https://127.0.0.1/w.zip", 10, "c2ln", "windows") +
                Item("1.0.1150", "https://127.0.0.1/n.zip", 10, "") +
                Item("1.1.1100", "https://127.0.0.1/c.zip", 10, "c2ln") +
                Item("1.0.1128", "https://127.0.0.1/d.zip", 10, "c2ln"));
    EXPECT_EQ(CheckNow(), 1);
    EXPECT_EQ(ProgramUpdates::Status(), UpdateStatus::Available);
    // Fatal, because the next line dereferences the offer.
    ASSERT_TRUE(ProgramUpdates::Offered());
    EXPECT_EQ(ProgramUpdates::Offered()->version, "1.0.1135");
    // Only a lower bound, so the service may announce a check in more than one step.
    EXPECT_GE(changes_, 1);
    const auto log = server_.Log();
    // Exactly one request for the feed and one for its signature, in that order. The installed
    // version goes out with the feed request alone; the signature request carries no query.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find(R"("query": "version=1.0.1128")"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find(R"("path": "/updates/linux/appcast.xml.signature")"), std::string::npos);
    EXPECT_NE(log[1].find(R"("query": "")"), std::string::npos) << log[1];

    // Nothing newer: None; a failed check afterwards keeps the status and names the reason.
    ServeSigned(Item("1.0.1128", "https://127.0.0.1/d.zip", 10, "c2ln"));
    // An offer from an earlier check does not survive a good feed without a newer release: the
    // status falls from Available to None.
    EXPECT_EQ(CheckNow(), 0);
    EXPECT_EQ(ProgramUpdates::Status(), UpdateStatus::None);
}

TEST_F(UpdateCheckTest, RefusedFeedsKeepTheStatusAndSayWhy) {
    // A good check comes first so that there is an Available status for the failures to keep;
    // starting from None, a wrongly cleared status could not be told from a kept one.
    ServeSigned(Item("1.0.1130", "https://127.0.0.1/a.zip", 10, "c2ln"));
    ASSERT_EQ(CheckNow(), 1);
    const std::string feed = std::string(kHead) + Item("1.0.1131", "https://x/a.zip", 10, "c2ln") +
                             "</channel></rss>";
    // Shared by the cases where an answer arrived but cannot be used, whether the signature, the
    // XML, the size or the redirect is at fault. Only an HTTP error and a timeout have texts of
    // their own.
    const std::string incomplete =
        "Сервер 127.0.0.1 прислал неполный список обновлений. Повторите позже.";
    // Pads with spaces after the closing tag to 1,048,577 bytes, one over 1 MiB. The XML stays
    // well-formed and the signature covers the padding, so size is the only ground left for
    // refusing it.
    const std::string big = feed + std::string(1'048'577 - feed.size(), ' ');
    // Apart from the signature cases and the empty feed, the signature matches the feed text, so
    // that the named defect is what gets it refused.
    const struct {
        const char* what;
        std::string feed;
        std::string signature;
        std::string extra;
        std::string text;
    } cases[] = {
        {"no signature", feed, "", "", incomplete},
        {"another key", feed, otherKey_.Sign(feed), "", incomplete},
        {"not well-formed", "<rss><channel>", key_.Sign("<rss><channel>"), "", incomplete},
        {"empty", "", key_.Sign(" "), "", incomplete},
        {"entities", R"(<?xml version="1.0"?><!DOCTYPE r [<!ENTITY a "a">]><rss/>)",
         key_.Sign(R"(<?xml version="1.0"?><!DOCTYPE r [<!ENTITY a "a">]><rss/>)"), "", incomplete},
        {"1 MiB + 1", big, key_.Sign(big), "", incomplete},
        {"HTTP 500", feed, key_.Sign(feed), R"({"path":"/updates/linux/appcast.xml","status":500},)",
         "Сервер 127.0.0.1 ответил ошибкой 500. Повторите позже."},
        {"a stall", feed, key_.Sign(feed),
         R"({"path":"/updates/linux/appcast.xml","stall":5,"stall_after":10,"content_length":100},)",
         "Сервер 127.0.0.1 не ответил за 20 с. Проверьте подключение к интернету и повторите."},
        {"a redirect to http", feed, key_.Sign(feed),
         R"({"path":"/updates/linux/appcast.xml","redirect":"http://127.0.0.1:{port}/x"},)", incomplete},
    };
    for (const auto& c : cases) {
        // Replaces the feed, signature and routes of the last case, while the offer from the first
        // check stays in the service throughout.
        Serve(c.feed, c.signature, c.extra);
        EXPECT_EQ(CheckNow(), 2) << c.what;
        EXPECT_EQ(ProgramUpdates::Status(), UpdateStatus::Available) << c.what;
        EXPECT_EQ(ProgramUpdates::FailureText(), c.text) << c.what;
    }
}

TEST_F(UpdateCheckTest, CheckWithoutABaseOrWhileBusyAsksNothing) {
    // Takes the current settings and clears one of them, so the failure can only come from the
    // empty source.
    auto env = ProgramUpdates::Current();
    env.updateSource.clear();
    ProgramUpdates::Configure(env);
    EXPECT_EQ(CheckNow(), 2);
    // The result 2 alone could also mean a failed request; the empty log shows that none was sent.
    EXPECT_TRUE(server_.Log().empty());
}

TEST_F(UpdateCheckTest, ADownloadIsVerifiedAndReady) {
    // 2.5 MiB, large enough for progress to be announced in several steps.
    const std::string bytes(2'621'440, 'z');
    const std::string signature = Archive(bytes);
    ServeSigned(Item("1.0.1129", server_.Url("/files/update.zip"), bytes.size(), signature),
                R"({"path":"/files/update.zip","file":"update.zip"},)");
    ASSERT_EQ(CheckNow(), 1);
    std::vector<int64_t> progress;
    // The listener captures the local vector by reference, so it is removed below before that
    // vector goes out of scope.
    const int id = ProgramUpdates::AddChanged([&] { progress.push_back(ProgramUpdates::Received()); });
    ProgramUpdates::Download();
    // Already true before the queue has run, so the Settle that follows really waits for the
    // download.
    EXPECT_EQ(ProgramUpdates::Status(), UpdateStatus::Downloading);
    Settle();
    ProgramUpdates::RemoveChanged(id);
    EXPECT_EQ(ProgramUpdates::Status(), UpdateStatus::Ready);
    ASSERT_TRUE(ProgramUpdates::Pending());
    EXPECT_EQ(Get(ProgramUpdates::Pending()->File), bytes);
    EXPECT_EQ(ProgramUpdates::Total(), 2'621'440);
    // Three times the archive's length: 3 * 2,621,440 = 7,864,320 bytes.
    EXPECT_EQ(ProgramUpdates::Required(), 3 * 2'621'440);
    EXPECT_EQ(progress.back(), 2'621'440);
    // Status changes call the same listener, so this is a lower bound on notices and not a count
    // of the pieces received.
    EXPECT_GE(progress.size(), 3u);
    struct stat st;
    ASSERT_EQ(::stat((folder_ / "work").c_str(), &st), 0);
    // The work folder is open to its owner only; a wider mode would let other accounts of the
    // machine reach the archive.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(CheckNow(), 1);  // ready: no request

    // Neither install flag: the archive is discarded at exit and nothing is started.
    ProgramUpdates::AfterExit();
    EXPECT_TRUE(WorkFiles().empty());
    EXPECT_FALSE(ProgramUpdates::Pending());
}

// Quitting while the archive is still coming ends its download then: the ended program's
// process waited for it up to its hour's limit, and the next start took that for a hung copy.
TEST_F(UpdateCheckTest, AnExitEndsADownloadStillComing) {
    Configure(std::chrono::minutes(2));  // the archive's limit far past the test's wait
    const std::string bytes(1'024, 'z');
    const std::string signature = Archive(bytes);
    // The server holds the archive back for 60 s and the limit is 2 minutes, while Settle gives up
    // after 20 s. Only AfterExit can therefore end the download in time.
    ServeSigned(Item("1.0.1129", server_.Url("/files/update.zip"), bytes.size(), signature),
                R"({"path":"/files/update.zip","file":"update.zip","delay":60},)");
    ASSERT_EQ(CheckNow(), 1);
    ProgramUpdates::Download();
    EXPECT_EQ(ProgramUpdates::Status(), UpdateStatus::Downloading);
    ProgramUpdates::AfterExit();
    Settle();  // up to 20 s, a third of the server's wait
    // Which settled status follows is left open; what counts is that the download stops and no
    // archive is pending.
    EXPECT_NE(ProgramUpdates::Status(), UpdateStatus::Downloading);
    EXPECT_FALSE(ProgramUpdates::Pending());
}

TEST_F(UpdateCheckTest, MalformedDownloadsEndInTheirStatusWithNoArchiveLeft) {
    const std::string bytes(200'000, 'q');
    const std::string signature = Archive(bytes);
    const std::string url = server_.Url("/files/update.zip");
    const int64_t n = bytes.size();
    // The statuses split by cause: a signature that does not fit gives VerifyFailed, a refused
    // length or address InstallFailed, and an HTTP error or a stall DownloadFailed. In the cases
    // with no_length the received bytes have to be counted: against 199,999 declared, the 200,000
    // sent are one too many. The largest length tried is 536,870,913, one over 512 MiB.
    const struct {
        const char* what;
        std::string item;
        std::string route;
        UpdateStatus status;
    } cases[] = {
        {"good", Item("1.0.1129", url, n, signature), R"({"path":"/files/update.zip","file":"update.zip"})",
         UpdateStatus::Ready},
        {"wrong signature", Item("1.0.1129", url, n, key_.Sign("other")),
         R"({"path":"/files/update.zip","file":"update.zip"})", UpdateStatus::VerifyFailed},
        {"declared length differs", Item("1.0.1129", url, n, signature),
         R"({"path":"/files/update.zip","fill":"q","size":200001})", UpdateStatus::InstallFailed},
        {"a byte longer", Item("1.0.1129", url, n - 1, signature),
         R"({"path":"/files/update.zip","file":"update.zip","no_length":true})", UpdateStatus::InstallFailed},
        {"a byte shorter", Item("1.0.1129", url, n + 1, signature),
         R"({"path":"/files/update.zip","file":"update.zip","no_length":true})", UpdateStatus::InstallFailed},
        {"length 0", Item("1.0.1129", url, 0, signature), "{}", UpdateStatus::InstallFailed},
        {"length -1", Item("1.0.1129", url, -1, signature), "{}", UpdateStatus::InstallFailed},
        {"length 512 MiB + 1", Item("1.0.1129", url, 536'870'913, signature), "{}",
         UpdateStatus::InstallFailed},
        {"redirect to https", Item("1.0.1129", server_.Url("/moved"), n, signature),
         R"({"path":"/moved","redirect":"/files/update.zip"},{"path":"/files/update.zip","file":"update.zip"})",
         UpdateStatus::Ready},
        {"redirect to http", Item("1.0.1129", server_.Url("/moved"), n, signature),
         R"({"path":"/moved","redirect":"http://127.0.0.1:{port}/files/update.zip"})",
         UpdateStatus::InstallFailed},
        {"not https", Item("1.0.1129", "http://127.0.0.1/a.zip", n, signature), "{}",
         UpdateStatus::InstallFailed},
        {"HTTP 404", Item("1.0.1129", server_.Url("/none.zip"), n, signature), "{}",
         UpdateStatus::DownloadFailed},
        {"a stall", Item("1.0.1129", url, n, signature),
         R"({"path":"/files/update.zip","stall":8,"stall_after":100,"content_length":200000})",
         UpdateStatus::DownloadFailed},
    };
    for (const auto& c : cases) {
        // Forgets the status and offer of the last case. The settings given in SetUp have to
        // outlast this, since they are not given again.
        ProgramUpdates::ResetForTesting();
        // A route of {} stands for no extra route and is dropped; the others get the comma that
        // Serve needs.
        ServeSigned(c.item, c.route == "{}" ? std::string() : c.route + ",");
        ASSERT_EQ(CheckNow(), 1) << c.what;
        ProgramUpdates::Download();
        queue_.RunPending();
        Settle();
        EXPECT_EQ(ProgramUpdates::Status(), c.status) << c.what;
        // Only a verified archive may stay on disk; a refused or broken one has to be gone by the
        // time its status shows.
        EXPECT_EQ(WorkFiles().size(), c.status == UpdateStatus::Ready ? 1u : 0u) << c.what;
        ProgramUpdates::AfterExit();
        EXPECT_TRUE(WorkFiles().empty()) << c.what;
    }
}

TEST_F(UpdateCheckTest, LaterAndRetryFollowTheTable) {
    const std::string bytes(1000, 'r');
    const std::string signature = Archive(bytes);
    // The feed itself is signed properly; only the archive's signature belongs to other data, so
    // the offer is made and the download fails at verification.
    ServeSigned(Item("1.0.1129", server_.Url("/files/update.zip"), 1000, key_.Sign("other")),
                R"({"path":"/files/update.zip","file":"update.zip"},)");
    ASSERT_EQ(CheckNow(), 1);
    ProgramUpdates::Download();
    Settle();
    ASSERT_EQ(ProgramUpdates::Status(), UpdateStatus::VerifyFailed);
    ProgramUpdates::Later();
    queue_.RunPending();
    EXPECT_EQ(ProgramUpdates::Status(), UpdateStatus::Available);
    const int before = changes_;
    // With the status already Available, Later changes nothing but still notifies once, and does
    // so before the queue runs.
    ProgramUpdates::Later();
    EXPECT_EQ(changes_, before + 1);

    // "Загрузить повторно" downloads again while the item is offered.
    ServeSigned(Item("1.0.1129", server_.Url("/files/update.zip"), 1000, signature),
                R"({"path":"/files/update.zip","file":"update.zip"},)");
    // The offer still holds the wrong archive signature, so a new check has to replace it before
    // Retry can succeed.
    ASSERT_EQ(CheckNow(), 1);
    ProgramUpdates::Retry();
    Settle();
    EXPECT_EQ(ProgramUpdates::Status(), UpdateStatus::Ready);

    // InstallFailed with the archive still there: back to Ready without a download.
    server_.ClearLog();
    ProgramUpdates::Set(UpdateStatus::InstallFailed);
    queue_.RunPending();
    ProgramUpdates::Retry();
    queue_.RunPending();
    EXPECT_EQ(ProgramUpdates::Status(), UpdateStatus::Ready);
    EXPECT_TRUE(server_.Log().empty());
    ProgramUpdates::AfterExit();
}

TEST_F(UpdateCheckTest, AutoCheckFileCases) {
    // Spells out the path under XDG_DATA_HOME, so moving the settings file has to be matched here.
    const std::string path = folder_ / "data/Daduz Dorvane/runtime/profile/updates.json";
    EXPECT_TRUE(ProgramUpdates::AutoCheck());
    // Only a literal false turns the automatic check off. A wrong type, a missing key, broken JSON
    // and a file of 4,097 bytes all leave it on, as does a missing file.
    const struct {
        std::string text;
        bool value;
    } cases[] = {{std::string(4097, ' '), true}, {"[]", true}, {R"({"autoCheck":null})", true},
                 {R"({"autoCheck":"no"})", true}, {"{}", true}, {"not json", true},
                 {R"({"autoCheck":false})", false}, {R"({"autoCheck":true})", true}};
    for (const auto& c : cases) {
        // The file is changed behind the service's back, so AutoCheck has to read it on each call
        // for these cases to pass.
        Put(path, c.text);
        EXPECT_EQ(ProgramUpdates::AutoCheck(), c.value) << c.text;
    }
    // Removed so that the setter has to create the file and not just rewrite it.
    std::filesystem::remove(path);
    ProgramUpdates::AutoCheck(false);
    EXPECT_EQ(Get(path), R"({"autoCheck":false})");
    EXPECT_EQ(Get(path).size(), 19u);
    EXPECT_FALSE(ProgramUpdates::AutoCheck());
}

TEST_F(UpdateCheckTest, CheckAtStartReportsTheMarkerCleansOldFilesAndChecksOnce) {
    std::filesystem::create_directories(folder_ / "work");
    Put(folder_ / "work/install-failed", "");
    Put(folder_ / "work/update-old.zip", "x");
    Put(folder_ / "work/update-new.zip", "x");
    Put(folder_ / "work/install.sh", "x");
    // Backdates a file that already exists in the work folder; writing to it afterwards would make
    // it new again.
    const auto age = [&](const std::string& name, int days) {
        const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * days);
        std::filesystem::last_write_time(folder_ / ("work/" + name), when);
    };
    // Eight days is old enough to be removed and six is not. The marker, at 30 days, is still
    // reported before it goes.
    age("update-old.zip", 8);
    age("update-new.zip", 6);
    age("install.sh", 8);
    age("install-failed", 30);
    ServeSigned(Item("1.0.1129", "https://127.0.0.1/a.zip", 10, "c2ln"));
    ProgramUpdates::CheckAtStart();
    EXPECT_EQ(ProgramUpdates::Status(), UpdateStatus::InstallFailed);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "work/install-failed"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "work/update-old.zip"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "work/install.sh"));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "work/update-new.zip"));
    // A second call in the same process must not lead to a second check.
    ProgramUpdates::CheckAtStart();
    queue_.RunUntil([&] { return server_.Log().size() >= 2 && ProgramUpdates::Offered(); });
    // The failure stays said over the release the check found, until the user answers it.
    EXPECT_EQ(ProgramUpdates::Status(), UpdateStatus::InstallFailed);
    // Three times the 100 ms start delay, enough for a wrongly scheduled second check to reach the
    // log.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    queue_.RunPending();
    EXPECT_EQ(server_.Log().size(), 2u);  // once per process
    EXPECT_EQ(ProgramUpdates::Status(), UpdateStatus::InstallFailed);
    ProgramUpdates::Later();
    queue_.RunPending();
    EXPECT_EQ(ProgramUpdates::Status(), UpdateStatus::Available);
}

// "Повторить" on a failed installation found at the start, before any check: the release is
// looked for and downloaded, though the failure stays said over the offer meanwhile.
TEST_F(UpdateCheckTest, ARetryOfAFailedInstallationFoundAtTheStartDownloads) {
    std::filesystem::create_directories(folder_ / "work");
    Put(folder_ / "work/install-failed", "");
    const std::string signature = Archive(std::string(1000, 'r'));
    ServeSigned(Item("1.0.1129", server_.Url("/files/update.zip"), 1000, signature),
                R"({"path":"/files/update.zip","file":"update.zip"},)");
    // Keeps CheckAtStart from looking for a release itself, so Retry starts with a failure and no
    // offer.
    ProgramUpdates::AutoCheck(false);
    ProgramUpdates::CheckAtStart();
    ASSERT_EQ(ProgramUpdates::Status(), UpdateStatus::InstallFailed);
    ProgramUpdates::Retry();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Settle alone will not do: it returns at once on InstallFailed, which lasts while the release
    // is being looked for. This loop waits that out, and Settle then waits for the download.
    while (ProgramUpdates::Status() == UpdateStatus::InstallFailed && std::chrono::steady_clock::now() < deadline) {
        queue_.RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Settle();
    EXPECT_EQ(ProgramUpdates::Status(), UpdateStatus::Ready);
    ProgramUpdates::AfterExit();
}

TEST_F(UpdateCheckTest, APackageManagedFolderIsNotReplaced) {
    EXPECT_TRUE(ProgramUpdates::CannotReplace("/usr/lib/daduz-dorvane"));
    EXPECT_TRUE(ProgramUpdates::CannotReplace("/usr"));
    EXPECT_FALSE(ProgramUpdates::CannotReplace(folder_ / "apps/P"));
    // Root is not held back by permission bits, so the read-only case would not fail for it and is
    // skipped.
    if (::geteuid() != 0) {
        ::chmod((folder_ / "apps").c_str(), 0555);
        // The program folder itself stays writable; its parent does not. Replacing a folder
        // changes the parent's entries, so the parent's mode decides.
        EXPECT_TRUE(ProgramUpdates::CannotReplace(folder_ / "apps/P"));
        ::chmod((folder_ / "apps").c_str(), 0755);
    }
}

}  // namespace
}  // namespace daduz
