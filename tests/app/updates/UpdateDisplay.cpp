// The real program on an X display (run under own-display.sh, as ctest does): its update check
// goes out 3 s after its window maps, and an update installed with a restart brings the
// new program's window up from the installed folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <thread>

#include "app/net/MakerServer.h"
#include "app/updates/UpdateTestSupport.h"

extern char** environ;

namespace daduz {
namespace {

namespace fs = std::filesystem;
using test::Get;
using test::Put;
using test::Quote;
using test::Sh;
using Clock = std::chrono::steady_clock;

// A tool's first output line, or empty when it failed.
std::string Line(const std::string& command) {
    const std::string out = "/tmp/daduz-update-display-" + std::to_string(::getpid());
    if (Sh(command + " > " + Quote(out) + " 2>/dev/null") != 0)
        return {};
    std::string text = Get(out);
    fs::remove(out);
    return text.substr(0, text.find('\n'));
}

class UpdateDisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
        ::setenv("HOME", (folder_ / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder_ / "home/data").c_str(), 1);
        fs::create_directories(folder_ / "home/run");
        ::chmod((folder_ / "home/run").c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", (folder_ / "home/run").c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/daduz-display-bus", 1);
        ::unsetenv("QT_QPA_PLATFORM");
    }

    // A program folder of hard links to the built program, with its own settings.
    void ProgramFolder(const std::string& folder, const std::string& settings) {
        fs::create_directories(folder);
        for (const char* name : {"DaduzDorvane", "libpralozint.so.1", "liblabelpexton-color.so",
                                 "daduz-update-install"})
            ASSERT_EQ(Sh("cp -al " + Quote(std::string(DADUZ_BUILD_DIR "/") + name) + " " + Quote(folder)), 0);
        ASSERT_EQ(Sh("cp -al " + Quote(DADUZ_BUILD_DIR "/Resources") + " " + Quote(folder)), 0);
        fs::remove(folder + "/Resources/maker-server.json");
        fs::copy_file(server_.CaPem(), folder + "/Resources/test-ca.pem",
                      fs::copy_options::overwrite_existing);
        Put(folder + "/Resources/maker-server.json", settings);
    }
    std::string Settings() const {
        return R"({"api":"","updates":")" + server_.Url("/updates") + R"(","updateKey":")" +
               key_.Public() + R"(","domain":"","trust":"test-ca.pem"})";
    }
    pid_t Start(const std::string& program) {
        std::string path = program;
        char* argv[] = {path.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (folder_ / "program.out").c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    static void Stop(pid_t pid) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }

    test::TempFolder folder_;
    test::TestKey key_{folder_ / "keys"};
    test::MakerServer server_;
};

TEST_F(UpdateDisplayTest, TheCheckGoesOutThreeSecondsAfterTheMainWindowOpens) {
    server_.Routes(R"({"routes":[{"path":"/updates/linux/appcast.xml","text":"<rss/>"},)"
                   R"({"path":"/updates/linux/appcast.xml.signature","text":"c2ln"}]})");
    const std::string p = folder_ / "apps/P";
    ProgramFolder(p, Settings());
    const auto started = Clock::now();
    const pid_t pid = Start(p + "/DaduzDorvane");
    const std::string window = Line("timeout 60 xdotool search --sync --onlyvisible --pid " +
                                    std::to_string(pid));
    const auto mapped = Clock::now();
    ASSERT_FALSE(window.empty());
    // Nothing is asked before the window is up.
    EXPECT_TRUE(server_.Log().empty());
    while (server_.Log().size() < 2 && Clock::now() - mapped < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto asked = Clock::now();
    Stop(pid);
    const auto log = server_.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_GE(asked - started, std::chrono::seconds(3));
    EXPECT_NE(log[0].find(R"("query": "version=1.0.1128")"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find(R"("path": "/updates/linux/appcast.xml.signature")"), std::string::npos);
    EXPECT_NE(log[1].find(R"("query": "")"), std::string::npos) << log[1];
}

TEST_F(UpdateDisplayTest, ARestartInstallsTheReleaseAndItsWindowComesUpFromTheInstalledFolder) {
    const std::string p = folder_ / "apps/P";
    ProgramFolder(p, Settings());
    Put(p + "/Resources/release.txt", "1128");
    ASSERT_EQ(Sh("cp -al " + Quote(DADUZ_UPDATES_PEER) + " " + Quote(p + "/update-peer")), 0);
    // The release: another copy of the program, build 1129, with the shipped empty settings.
    const std::string n = folder_ / "release/DaduzDorvane";
    ProgramFolder(n, R"({"api":"","updates":"","updateKey":"","domain":"","trust":""})");
    Put(n + "/Resources/release.txt", "1129");
    Put(n + "/stage-identity.json", R"({"productId":"dod.odidizirave.zuz","rid":"linux-x64","build":1129})");
    const std::string zip = server_.Folder() + "/release.zip";
    test::MakeZip(zip, R"([{"copy":")" + n + R"(","top":"DaduzDorvane"}])");
    const std::string feed =
        R"(<?xml version="1.0"?><rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)"
        "<item><sparkle:version>1.0.1129</sparkle:version><enclosure url=\"" +
        server_.Url("/files/release.zip") + "\" length=\"" + std::to_string(fs::file_size(zip)) +
        "\" sparkle:os=\"linux\" sparkle:edSignature=\"" + key_.SignFile(zip) +
        "\"/></item></channel></rss>";
    server_.Put("appcast.xml", feed);
    server_.Put("appcast.sig", key_.Sign(feed));
    server_.Routes(R"({"routes":[{"path":"/updates/linux/appcast.xml","file":"appcast.xml"},)"
                   R"({"path":"/updates/linux/appcast.xml.signature","file":"appcast.sig"},)"
                   R"({"path":"/files/release.zip","file":"release.zip"}]})");
    Sh(Quote(p + "/update-peer") + " " + Quote(folder_ / "work") + " " + Quote(server_.Url("/updates")) +
       " " + Quote(key_.Public()) + " " + Quote(server_.CaPem()) + " restart > " +
       Quote(folder_ / "peer.out"));
    ASSERT_NE(Get(folder_ / "peer.out").find("status 3"), std::string::npos) << Get(folder_ / "peer.out");
    const std::string window =
        Line("timeout 60 xdotool search --sync --onlyvisible --name '^Daduz Dorvane$'");
    ASSERT_FALSE(window.empty());
    const std::string pid = Line("xdotool getwindowpid " + window);
    ASSERT_FALSE(pid.empty());
    const std::string exe = fs::read_symlink("/proc/" + pid + "/exe");
    EXPECT_EQ(exe, p + "/DaduzDorvane");
    EXPECT_EQ(Get(p + "/Resources/release.txt"), "1129");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "home/data/Trash/files"), {}), 1);
    Stop(static_cast<pid_t>(std::stol(pid)));
}

}  // namespace
}  // namespace daduz
