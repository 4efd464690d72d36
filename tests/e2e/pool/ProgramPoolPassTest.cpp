// The program's own pass: DaduzDorvane started without a display from a program folder of
// hard links whose Resources point at the stand-in service gives a bound store's free codes
// to the pool on its own; with the shipped Resources it asks nothing and the store stays
// local.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/net/WorkspaceServer.h"
#include "codes/CodeVault.h"
#include "codes/HonestFiles.h"
#include "core/base/Sha256.h"
#include "core/json/JsonReader.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "marking/HonestPool.h"
#include "print/PrivateCupsd.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs the real program as a child process on a temporary profile, then judges it by the code
// store it leaves behind, the requests the test server logged and its console output. The fixture
// builds the program folder and the profile; a test fills the store, lets the program run until a
// condition or a time limit, and looks at the store again. Both processes work on one store
// because they get the same HOME and XDG_DATA_HOME, so the cached snapshot is dropped before the
// program's effect is checked.
std::string Code(int n) {
    char serial[16];
    // Zero padding keeps the serial at 13 characters: n = 7 gives "P000000000007", which fits the
    // buffer with its terminator.
    std::snprintf(serial, sizeof serial, "P%012d", n);
    // The group separator ends the variable-length serial of field 21. It stays a literal of its
    // own because "\x1D93d..." would read the following hex digits as part of the escape.
    return std::string("0104600000000008") + "21" + serial + "\x1D" + "93dGVz";
}

// Hashes the raw bytes of the store file, so any rewrite that changes content shows. A file that
// cannot be opened hashes as empty input.
std::string StoreDigest() {
    std::ifstream in(HonestCodeStore().Path(), std::ios::binary);
    return Sha256::Hex(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

class ProgramPoolPassTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so afterwards the pattern holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "daduz-program-pool-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = fs::canonical(pattern);
        fs::create_directories(P());
        for (const char* name : {"DaduzDorvane", "libpralozint.so.1", "liblabelpexton-color.so",
                                 "daduz-update-install"}) {
            // The -l option makes hard links instead of copies, which requires the temporary
            // folder and the build folder to be on one filesystem.
            ASSERT_EQ(test::RunTool({"/bin/cp", "-al", std::string(DADUZ_BUILD_DIR "/") + name, P()}), 0);
        }
        ASSERT_EQ(test::RunTool({"/bin/cp", "-al", DADUZ_BUILD_DIR "/Resources", P()}), 0);
        home_ = root_ / "home";
        fs::create_directories(home_ / "run");
        ::chmod((home_ / "run").c_str(), 0700);
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        // The resets come after the environment is changed, so that paths, vault and snapshot from
        // an earlier test are not used for the new profile. The organisation is selected last and
        // therefore lands in this test's store.
        Paths::ResetRootForTesting();
        CodeVault::ResetForTesting();
        HonestCodeStore::InvalidateSnapshot();
        HonestCodeStore().SelectOrganisation("1234567894");
    }
    void TearDown() override {
        WorkspaceClient::Configure(std::nullopt);
        HonestPool::ResetDefaultForTesting();
        Paths::ResetRootForTesting();
        CodeVault::ResetForTesting();
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string P() const { return (root_ / "apps/P").string(); }

    // Call this before the program starts, and once per test: copy_file fails if the certificate
    // is already there. The "trust" entry names that copied certificate by its bare file name.
    void PointAt(const test::WorkspaceServer& server) const {
        // A new file, never a write through the hard link to the build's own.
        fs::remove(P() + "/Resources/maker-server.json");
        fs::copy_file(server.CaPem(), P() + "/Resources/test-ca.pem");
        // The temporary stream is closed at the end of the statement, so the settings are complete
        // when the method returns.
        std::ofstream(P() + "/Resources/maker-server.json")
            << R"({"api":")" << server.Api() << R"(","updates":"","updateKey":"","domain":"","trust":"test-ca.pem"})";
    }
    // Both ends are included: Load(101, 130) imports 30 codes under the name "codes-101.txt". The
    // organisation matches the one selected in the setup.
    void Load(int from, int to) const {
        std::vector<std::string> lines;
        for (int i = from; i <= to; ++i) lines.push_back(Code(i));
        const std::string name = "codes-" + std::to_string(from) + ".txt";
        HonestCodeStore().Import(name, lines, HonestFiles::Source(name, "1234567894", "/tmp/" + name));
    }
    // Counts the entries waiting to be given to the pool. Without dropping the snapshot first,
    // polling could keep seeing the state from before the child process changed the store.
    static size_t MarkedOut() {
        HonestCodeStore::InvalidateSnapshot();
        return HonestCodeStore().PoolEntries(false).size();
    }

    // The program on the console until `done` holds (at most `limit`), then SIGTERM.
    void RunUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
        // The child gets just these variables, so no display setting of the caller reaches it.
        std::vector<std::string> env = {"HOME=" + home_.string(), "XDG_DATA_HOME=" + (home_ / "data").string(),
                                        "XDG_RUNTIME_DIR=" + (home_ / "run").string(), "PATH=/usr/bin:/bin",
                                        "LANG=C.UTF-8"};
        std::vector<char*> envp;
        // The pointers lead into the strings of `env`, which must stay unchanged until the spawn.
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = P() + "/DaduzDorvane";
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // Standard output is collected in a file under the test's root, where a test can read it
        // after the run.
        posix_spawn_file_actions_addopen(&actions, 1, (root_ / "out").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        pid_t pid = 0;
        // posix_spawn returns the error number itself, so zero is the success value.
        ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        const auto deadline = Clock::now() + limit;
        // The condition is polled every 200 ms. One that never holds makes the program run for the
        // whole limit.
        while (!done() && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        ::kill(pid, SIGTERM);
        // Waiting for the child to end means that it no longer writes to the store or the output
        // file when the tests read them.
        int status = 0;
        ::waitpid(pid, &status, 0);
    }

    fs::path root_;
    fs::path home_;
};

TEST_F(ProgramPoolPassTest, TheProgramGivesABoundStoresFreeCodesToThePoolOnItsOwn) {
    test::WorkspaceServer server;
    PointAt(server);
    WorkspaceIdentity::Install(server.IdentityFile('a'));
    WorkspaceClient::Configure(WorkspaceService{server.Api(), server.CaPem()});
    // The default pool is dropped after the client is configured and before Default() is used, so
    // a pool from earlier settings does not serve this test.
    HonestPool::ResetDefaultForTesting();
    Load(1, 20);
    HonestPool::Default()->Synchronize(false, {});
    ASSERT_TRUE(HonestCodeStore().Pooled());
    Load(101, 130);  // free codes of a bound store: marked to be given
    ASSERT_EQ(MarkedOut(), 30u);
    // Clears out the requests of this process's own synchronisation, so the first 20 codes are not
    // counted as the program's work.
    server.ClearLog();

    const auto started = Clock::now();
    // This process does not synchronise again, so the 30 marks can go down to zero only through
    // the program.
    RunUntil([] { return MarkedOut() == 0; }, std::chrono::seconds(70));
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(70));
    EXPECT_EQ(MarkedOut(), 0u);
    size_t added = 0;
    for (const std::string& line : server.Log()) {
        const JsonValue entry = JsonReader::Parse(line);
        if (ValueRules::S(entry, "kind") == "ops" && ValueRules::S(entry, "type") == "pool.add") {
            // Adds up codes, not operations, so the total is 30 whether they were sent in one
            // batch or several.
            added += entry.Find("op")->Find("codes")->Size();
        }
    }
    EXPECT_EQ(added, 30u);
    // The 20 codes given by this process and the 30 given by the program make 50 free ones.
    EXPECT_EQ(JsonReader::Parse(server.Test("/test/pool")).Find("free")->ToInt64(), 50);
}

TEST_F(ProgramPoolPassTest, WithTheShippedResourcesNothingIsAskedAndTheStoreStaysLocal) {
    test::WorkspaceServer server;  // reachable, but the program is not told of it
    WorkspaceIdentity::Install(server.IdentityFile('a'));
    Load(1, 20);
    const std::string before = StoreDigest();
    // The condition never holds, which gives the program the full five seconds to contact the
    // server or touch the store.
    RunUntil([] { return false; }, std::chrono::seconds(5));
    HonestCodeStore::InvalidateSnapshot();
    EXPECT_FALSE(HonestCodeStore().Pooled());
    EXPECT_FALSE(HonestCodeStore().PoolSnapshot().has_value());
    EXPECT_EQ(StoreDigest(), before);
    EXPECT_TRUE(server.Log().empty());
    std::ifstream out(root_ / "out");
    const std::string printed((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    // Proves that the program really started; the checks above would also hold for one that ended
    // at once.
    EXPECT_NE(printed.find("ready"), std::string::npos) << printed;
}

}  // namespace
}  // namespace daduz
