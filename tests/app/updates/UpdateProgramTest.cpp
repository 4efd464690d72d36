// The real program from a copied program folder with its own settings: its update check
// goes out once the main window is open, and never with automatic checks off or with the
// shipped settings.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <functional>
#include <thread>

#include "app/net/MakerServer.h"
#include "app/updates/UpdateTestSupport.h"

extern char** environ;

namespace daduz {
namespace {

namespace fs = std::filesystem;
using test::Put;
using test::Quote;
using test::Sh;

class UpdateProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(P());
        for (const char* name : {"DaduzDorvane", "libpralozint.so.1", "liblabelpexton-color.so",
                                 "daduz-update-install"})
            ASSERT_EQ(Sh("cp -al " + Quote(std::string(DADUZ_BUILD_DIR "/") + name) + " " + Quote(P())), 0);
        ASSERT_EQ(Sh("cp -al " + Quote(DADUZ_BUILD_DIR "/Resources") + " " + Quote(P())), 0);
        server_.Routes(R"({"routes":[],"default":{"status":404,"text":"none"}})");
    }
    std::string P() const { return folder_ / "apps/P"; }

    void Settings(const std::string& updates, const std::string& key) {
        // A new file, never a write through the hard link to the build's own.
        fs::remove(P() + "/Resources/maker-server.json");
        fs::copy_file(server_.CaPem(), P() + "/Resources/test-ca.pem",
                      fs::copy_options::overwrite_existing);
        Put(P() + "/Resources/maker-server.json",
            R"({"api":"","updates":")" + updates + R"(","updateKey":")" + key +
                R"(","domain":"","trust":"test-ca.pem"})");
    }

    // Runs the program on the console until it says "ready", then `seconds` more and, when
    // `until` is given, on until it holds (a minute at most); then quits it with SIGTERM.
    // Timed from "ready": a loaded machine may take seconds to open the window.
    void RunFor(double seconds, const std::function<bool()>& until = {}) {
        const std::string home = folder_ / "home";
        fs::create_directories(home + "/run");
        ::chmod((home + "/run").c_str(), 0700);
        std::vector<std::string> env = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                                        "XDG_RUNTIME_DIR=" + home + "/run", "PATH=/usr/bin:/bin",
                                        "LANG=C.UTF-8"};
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = P() + "/DaduzDorvane";
        char* argv[] = {program.data(), nullptr};
        const fs::path out = folder_ / "out";
        fs::remove(out);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        using Clock = std::chrono::steady_clock;
        auto waitFor = [&](const std::function<bool()>& done, std::chrono::seconds most) {
            const auto end = Clock::now() + most;
            while (!done() && Clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return done();
        };
        const bool ready = waitFor([&] { return test::Get(out).find("ready") != std::string::npos; },
                                   std::chrono::seconds(120));
        if (ready) {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            if (until)
                waitFor(until, std::chrono::seconds(60));
        }
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(ready) << test::Get(out);
    }

    test::TempFolder folder_;
    test::TestKey key_{folder_ / "keys"};
    test::MakerServer server_;
};

TEST_F(UpdateProgramTest, TheCheckGoesOutAfterTheWindowOpensWithTheInstalledVersion) {
    Settings(server_.Url("/updates"), key_.Public());
    RunFor(1.5);
    EXPECT_TRUE(server_.Log().empty());  // not before 3 s
    RunFor(2.5, [&] { return !server_.Log().empty(); });
    const auto log = server_.Log();
    ASSERT_GE(log.size(), 1u);
    EXPECT_NE(log[0].find(R"("path": "/updates/linux/appcast.xml")"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find(R"("query": "version=1.0.1128")"), std::string::npos) << log[0];
}

TEST_F(UpdateProgramTest, NoRequestWithChecksOffOrWithTheShippedSettings) {
    Settings(server_.Url("/updates"), key_.Public());
    Put(folder_ / "home/data/Daduz Dorvane/runtime/profile/updates.json", R"({"autoCheck":false})");
    RunFor(4.5);
    EXPECT_TRUE(server_.Log().empty());
    fs::remove(folder_ / "home/data/Daduz Dorvane/runtime/profile/updates.json");
    fs::remove(P() + "/Resources/maker-server.json");
    ASSERT_EQ(Sh("cp " + Quote(DADUZ_BUILD_DIR "/Resources/maker-server.json") + " " +
                 Quote(P() + "/Resources/")), 0);
    RunFor(4.5);
    EXPECT_TRUE(server_.Log().empty());
    // A key of 43 characters turns updates off too.
    Settings(server_.Url("/updates"), key_.Public().substr(1));
    RunFor(4.5);
    EXPECT_TRUE(server_.Log().empty());
}

}  // namespace
}  // namespace daduz
