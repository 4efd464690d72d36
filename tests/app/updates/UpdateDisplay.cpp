// The real program on an X display (run under own-display.sh, as ctest does): its update check
// goes out 3 s after its window maps, and an update installed with a restart brings the
// new program's window up from the installed folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "app/net/MakerServer.h"
#include "app/updates/UpdateTestSupport.h"

// Runs the built program as a separate process on a real X display and works it from outside, as a
// user would. Each test lays out a program folder of hard links, points its settings at a local
// HTTPS server and starts it with the environment set in SetUp. xdotool finds windows and sends
// keys and clicks, while photographs of a window are searched by colour for what to click. Results
// are read from the server's log, the program's output, the installed files and the /proc entry of
// the process that owns the new window.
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
    // The process id in the name keeps two test processes running at once from reading each
    // other's output.
    const std::string out = "/tmp/daduz-update-display-" + std::to_string(::getpid());
    if (Sh(command + " > " + Quote(out) + " 2>/dev/null") != 0)
        return {};
    std::string text = Get(out);
    fs::remove(out);
    // Without a newline find gives npos and the whole text is returned, so a tool that succeeds
    // but prints nothing also gives an empty string. Callers test for empty to cover both.
    return text.substr(0, text.find('\n'));
}

// A window's photograph as RGB pixels (ImageMagick's import, written as a binary PPM of
// 8 bits a channel).
struct Photo {
    // Rows follow each other from the top with three bytes a pixel and no padding, so Rgb holds at
    // least Width * Height * 3 bytes once Photograph has accepted the file.
    int Width = 0, Height = 0;
    std::string Rgb;
    bool Is(int x, int y, const std::function<bool(int, int, int)>& test) const {
        // With a Width of 100, the pixel at x 5, y 2 starts at byte (2 * 100 + 5) * 3 = 615. There
        // is no bounds check, so x and y have to lie inside the picture.
        const size_t at = (size_t(y) * size_t(Width) + size_t(x)) * 3;
        // The cast matters where char is signed: a stored 0xCC would otherwise reach the test as
        // -52 instead of 204.
        return test(uint8_t(Rgb[at]), uint8_t(Rgb[at + 1]), uint8_t(Rgb[at + 2]));
    }
    // The middle of the pixels that pass `test` within the rows [top, bottom); none.
    std::optional<std::pair<int, int>> Middle(const std::function<bool(int, int, int)>& test,
                                              int top = 0, int bottom = -1) const {
        long sx = 0, sy = 0, n = 0;
        // A negative bottom means down to the last row, and both limits are cut to the picture, so
        // a window lower than the given rows is searched as far as it goes.
        for (int y = std::max(top, 0); y < (bottom < 0 ? Height : std::min(bottom, Height)); ++y)
            for (int x = 0; x < Width; ++x)
                if (Is(x, y, test)) {
                    sx += x;
                    sy += y;
                    ++n;
                }
        // Fewer than 20 matching pixels count as nothing found, so a few stray pixels of the right
        // colour are neither clicked nor taken for a shape. This also keeps n from being zero in
        // the division below.
        if (n < 20)
            return std::nullopt;
        // The mean position, rounded down. Twenty pixels over x 10 to 19 and y 4 to 5 give 290 /
        // 20 = 14 and 90 / 20 = 4. Separate patches average to a point between them, which may lie
        // on neither.
        return std::pair{int(sx / n), int(sy / n)};
    }
};

// Returns nothing when the tool fails or the file is not a whole 8-bit picture, for instance while
// a window is just closing. Callers that poll simply try again.
std::optional<Photo> Photograph(const std::string& window, const std::string& file) {
    if (Sh("import -window " + window + " -depth 8 ppm:" + Quote(file) + " 2>/dev/null") != 0)
        return std::nullopt;
    const std::string bytes = Get(file);
    std::istringstream head(bytes);
    std::string magic;
    Photo photo;
    int depth = 0;
    head >> magic >> photo.Width >> photo.Height >> depth;
    // A failed read leaves the sizes at zero or below, or the depth wrong, so this one condition
    // also covers a cut or foreign header.
    if (magic != "P6" || depth != 255 || photo.Width <= 0 || photo.Height <= 0)
        return std::nullopt;
    // Reading stops right after the depth, and one whitespace byte separates it from the pixels.
    // For a header of P6, 640 480 and 255 on three lines, tellg gives 14 and the pixels start at
    // byte 15.
    const size_t start = size_t(head.tellg()) + 1;
    photo.Rgb = bytes.substr(start);
    // A short file is refused here, because Is reads without checking.
    if (photo.Rgb.size() < size_t(photo.Width) * size_t(photo.Height) * 3)
        return std::nullopt;
    return photo;
}

// The update icon's green disc ("OkIcon" of either theme) and a primary button's blue.
bool Green(int r, int g, int b) {
    // Each channel may stray a little from the icon's colour: red 35 to 65, green 181 to 227, blue
    // 73 to 103. Blended pixels at the rim mostly fall outside, which leaves the middle where it
    // is.
    return std::abs(r - 0x32) < 16 && std::abs(g - 0xCC) < 24 && std::abs(b - 0x58) < 16;
}
// The green channel is left out, so different shades of blue pass as long as red stays low.
bool Blue(int r, int, int b) { return b > 150 && r < 80; }

class UpdateDisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Everything below needs a display, so its absence ends the test here with a hint on how
        // to run it. The variables set next are inherited by the programs the test starts: home,
        // data and runtime folders lie in the temporary folder, the session bus address leads
        // nowhere, and a Qt platform chosen outside is dropped so that it cannot keep the windows
        // off the display.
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
        // Hard links work only within one file system, so the temporary folder has to share one
        // with the build folder. A failed assertion in here leaves only this helper, and the
        // calling test goes on.
        fs::create_directories(folder);
        for (const char* name : {"DaduzDorvane", "libpralozint.so.1", "liblabelpexton-color.so",
                                 "daduz-update-install"})
            ASSERT_EQ(Sh("cp -al " + Quote(std::string(DADUZ_BUILD_DIR "/") + name) + " " + Quote(folder)), 0);
        ASSERT_EQ(Sh("cp -al " + Quote(DADUZ_BUILD_DIR "/Resources") + " " + Quote(folder)), 0);
        // The name is unlinked before new settings are written, since writing through the hard
        // link could change the built program's own file.
        fs::remove(folder + "/Resources/maker-server.json");
        // Goes in under the name that Settings gives as trust; the two have to agree for the
        // program to accept the test server's certificate.
        fs::copy_file(server_.CaPem(), folder + "/Resources/test-ca.pem",
                      fs::copy_options::overwrite_existing);
        Put(folder + "/Resources/maker-server.json", settings);
    }
    std::string Settings() const {
        return R"({"api":"","updates":")" + server_.Url("/updates") + R"(","updateKey":")" +
               key_.Public() + R"(","domain":"","trust":"test-ca.pem"})";
    }
    pid_t Start(const std::string& program, const std::vector<std::string>& arguments = {}) {
        // The strings are all in place before their addresses are taken. Adding a word after that
        // could move them and leave argv pointing at freed memory.
        std::vector<std::string> words{program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard output is appended to program.out, where the button test later looks for the
        // line about the saved label.
        posix_spawn_file_actions_addopen(&actions, 1, (folder_ / "program.out").c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        pid_t pid = 0;
        // Passes on this process's environment with the changes made in SetUp. The call returns an
        // error number and does not set errno, so 0 is the only success.
        EXPECT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    // The release, build 1129, offered by the feed; the running folder `p` says 1128.
    void OfferRelease(const std::string& p) {
        Put(p + "/Resources/release.txt", "1128");
        const std::string n = folder_ / "release/DaduzDorvane";
        // The release carries empty settings, so the new build has no update source and sends
        // nothing more to the test server after the restart.
        ProgramFolder(n, R"({"api":"","updates":"","updateKey":"","domain":"","trust":""})");
        Put(n + "/Resources/release.txt", "1129");
        Put(n + "/stage-identity.json",
            R"({"productId":"dod.odidizirave.zuz","rid":"linux-x64","build":1129})");
        const std::string zip = server_.Folder() + "/release.zip";
        // Packed only once the folder is complete. The order then is fixed: the feed needs the
        // archive's final size and signature, and the feed's own signature needs the finished
        // feed.
        test::MakeZip(zip, R"([{"copy":")" + n + R"(","top":"DaduzDorvane"}])");
        const std::string feed =
            R"(<?xml version="1.0"?><rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)"
            "<item><sparkle:version>1.0.1129</sparkle:version><enclosure url=\"" +
            server_.Url("/files/release.zip") + "\" length=\"" +
            std::to_string(fs::file_size(zip)) + "\" sparkle:os=\"linux\" sparkle:edSignature=\"" +
            key_.SignFile(zip) + "\"/></item></channel></rss>";
        server_.Put("appcast.xml", feed);
        server_.Put("appcast.sig", key_.Sign(feed));
        server_.Routes(R"({"routes":[{"path":"/updates/linux/appcast.xml","file":"appcast.xml"},)"
                       R"({"path":"/updates/linux/appcast.xml.signature","file":"appcast.sig"},)"
                       R"({"path":"/files/release.zip","file":"release.zip"}]})");
    }
    // Clicks the middle of what `test` finds on the window's photograph (30 s at most).
    bool ClickWhere(const std::string& window, const std::function<bool(int, int, int)>& test,
                    int top = 0, int bottom = -1) {
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < until) {
            // A fresh photograph each round, so this doubles as waiting for the thing to appear. A
            // failed photograph and one without the colour both lead to another try.
            const auto photo = Photograph(window, folder_ / "shot.ppm");
            // Positions in the photograph are used directly as window coordinates. The first find
            // is clicked once, and the result is then xdotool's own.
            if (const auto at = photo ? photo->Middle(test, top, bottom) : std::nullopt)
                return Sh("xdotool mousemove --window " + window + " " +
                          std::to_string(at->first) + " " + std::to_string(at->second) +
                          " click 1") == 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }
    // The program's windows other than `except`, found by xdotool (popups among them).
    std::string OtherWindow(pid_t pid, const std::string& except) {
        // Waits up to 30 s, so when no other window exists the empty answer comes only after the
        // full time.
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < until) {
            const std::string out = folder_ / "windows.txt";
            Sh("xdotool search --onlyvisible --pid " + std::to_string(pid) + " > " + Quote(out) +
               " 2>/dev/null");
            std::istringstream ids(Get(out));
            // Takes the first visible window that is not the excepted one, whatever it is, so the
            // caller has to know that no further window is open.
            for (std::string id; std::getline(ids, id);)
                if (!id.empty() && id != except)
                    return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return {};
    }
    static void Stop(pid_t pid) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }

    // Declared before the key, which builds its path from it, and destroyed after the key and the
    // server.
    test::TempFolder folder_;
    test::TestKey key_{folder_ / "keys"};
    test::MakerServer server_;
};

TEST_F(UpdateDisplayTest, TheCheckGoesOutThreeSecondsAfterTheMainWindowOpens) {
    // The signature does not fit the feed, and that does not matter: this test looks at when the
    // requests go out and not at what becomes of them.
    server_.Routes(R"({"routes":[{"path":"/updates/linux/appcast.xml","text":"<rss/>"},)"
                   R"({"path":"/updates/linux/appcast.xml.signature","text":"c2ln"}]})");
    const std::string p = folder_ / "apps/P";
    ProgramFolder(p, Settings());
    const auto started = Clock::now();
    const pid_t pid = Start(p + "/DaduzDorvane");
    // The sync option waits for a visible window of this process, and the timeout turns a program
    // that never shows one into an empty line.
    const std::string window = Line("timeout 60 xdotool search --sync --onlyvisible --pid " +
                                    std::to_string(pid));
    const auto mapped = Clock::now();
    ASSERT_FALSE(window.empty());
    // Nothing is asked before the window is up.
    EXPECT_TRUE(server_.Log().empty());
    // Two requests make up one check, the feed and its signature, so both have to be in before the
    // program is stopped.
    while (server_.Log().size() < 2 && Clock::now() - mapped < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto asked = Clock::now();
    Stop(pid);
    const auto log = server_.Log();
    ASSERT_EQ(log.size(), 2u);
    // Counted from the start of the process, which is earlier than the window. A wait of 3 s after
    // the window therefore always passes, however late xdotool noticed it.
    EXPECT_GE(asked - started, std::chrono::seconds(3));
    // This test writes no release.txt, unlike the other two, so the version expected here has to
    // match what the built program reports by itself.
    EXPECT_NE(log[0].find(R"("query": "version=1.0.1128")"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find(R"("path": "/updates/linux/appcast.xml.signature")"), std::string::npos);
    EXPECT_NE(log[1].find(R"("query": "")"), std::string::npos) << log[1];
}

TEST_F(UpdateDisplayTest, ARestartInstallsTheReleaseAndItsWindowComesUpFromTheInstalledFolder) {
    const std::string p = folder_ / "apps/P";
    ProgramFolder(p, Settings());
    Put(p + "/Resources/release.txt", "1128");
    // The peer lies in the program folder itself, beside the program that the restart is to
    // replace.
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
    // The exit status of the peer is not used; its printed output is judged on the next line and
    // shown when the expected status is missing.
    Sh(Quote(p + "/update-peer") + " " + Quote(folder_ / "work") + " " + Quote(server_.Url("/updates")) +
       " " + Quote(key_.Public()) + " " + Quote(server_.CaPem()) + " restart > " +
       Quote(folder_ / "peer.out"));
    ASSERT_NE(Get(folder_ / "peer.out").find("status 3"), std::string::npos) << Get(folder_ / "peer.out");
    // Searched by title and not by process, because the restarted program's process id is not
    // known to the test.
    const std::string window =
        Line("timeout 60 xdotool search --sync --onlyvisible --name '^Daduz Dorvane$'");
    ASSERT_FALSE(window.empty());
    const std::string pid = Line("xdotool getwindowpid " + window);
    ASSERT_FALSE(pid.empty());
    // The link names the file the process really runs from, so a window left by a program in
    // another folder would be told apart.
    const std::string exe = fs::read_symlink("/proc/" + pid + "/exe");
    EXPECT_EQ(exe, p + "/DaduzDorvane");
    EXPECT_EQ(Get(p + "/Resources/release.txt"), "1129");
    // The replaced folder goes to the trash under the data home set in SetUp, as a single entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "home/data/Trash/files"), {}), 1);
    Stop(static_cast<pid_t>(std::stol(pid)));
}

// The user's way: the icon that came with the offer, "Обновить сейчас", then "Установить и
// перезапустить" once it is downloaded. The restart is the quit with its questions: with an
// edited label it asks, and "Отмена" leaves the program running; once saved, the program
// ends, the release is installed and the new build comes up from the program's folder.
TEST_F(UpdateDisplayTest, TheUpdateButtonsDownloadAndRestartIntoTheNewBuild) {
    const std::string p = folder_ / "apps/P";
    ProgramFolder(p, Settings());
    OfferRelease(p);
    const std::string label = folder_ / "labels/Фигуры.qx";
    fs::create_directories(folder_ / "labels");
    // Works on a copy, because the test later deletes the shapes and saves the file.
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/shapes.qx", label);
    // Activating a window through xdotool needs a window manager. It outlives the shell that
    // starts it, so its process id is kept in a file for the end of the test.
    Sh("openbox >/dev/null 2>&1 & echo $! > " + Quote(folder_ / "wm.pid"));
    const pid_t pid = Start(p + "/DaduzDorvane", {label});
    const std::string main = Line("timeout 60 xdotool search --sync --onlyvisible --pid " +
                                  std::to_string(pid) + " --name '^Daduz Dorvane$'");
    ASSERT_FALSE(main.empty());
    // The offer: the icon appears in the toolbar once the check has read the feed.
    ASSERT_TRUE(ClickWhere(main, Green, 0, 60)) << "no update icon";
    const std::string popover = OtherWindow(pid, main);
    ASSERT_FALSE(popover.empty()) << "no popover";
    ASSERT_TRUE(ClickWhere(popover, Blue)) << "no «Обновить сейчас»";
    // Downloaded and checked: the open popover turns into the install buttons.
    const auto downloaded = Clock::now() + std::chrono::seconds(60);
    // The third request is the archive, after the feed and its signature.
    while (Clock::now() < downloaded && server_.Log().size() < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_GE(server_.Log().size(), 3u);

    // An edited label (its red shape deleted with the rest; the open popover takes Escape
    // first): the restart asks, and "Отмена" (Escape) keeps the program.
    const auto red = [](int r, int g, int b) { return r > 200 && g < 60 && b < 60; };
    const auto edited = Clock::now() + std::chrono::seconds(30);
    // The keys are sent again each round, since a press can be lost while the popover closes or
    // the focus moves. A failed photograph does not count as an empty label.
    for (bool gone = false; !gone && Clock::now() < edited;) {
        Sh("xdotool key Escape");
        Sh("xdotool windowactivate --sync " + main + " key --clearmodifiers ctrl+a Delete");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto photo = Photograph(main, folder_ / "edited.ppm");
        gone = photo && !photo->Middle(red);
    }
    const auto photo = Photograph(main, folder_ / "edited.ppm");
    ASSERT_TRUE(photo && !photo->Middle(red)) << "the label was not edited";
    // Uses the popover if it is still open and otherwise opens it from the toolbar icon, then
    // clicks its blue button. With no popover open, the first look takes its full 30 s.
    const auto restart = [&] {
        const std::string open = OtherWindow(pid, main);
        if (open.empty() && !ClickWhere(main, Green, 0, 60))
            return false;
        const std::string shown = open.empty() ? OtherWindow(pid, main) : open;
        return !shown.empty() && ClickWhere(shown, Blue);
    };
    ASSERT_TRUE(restart());
    const std::string question = Line("timeout 30 xdotool search --sync --onlyvisible --name "
                                      "'^Сохранить изменения$'");
    ASSERT_FALSE(question.empty()) << "the restart asked nothing about the edited label";
    ASSERT_EQ(Sh("xdotool windowactivate --sync " + question + " key Escape"), 0);
    // The question has to be gone before the program is judged; otherwise it would still be
    // running merely because it waits for an answer.
    ASSERT_EQ(Sh("timeout 30 sh -c 'while xdotool search --onlyvisible --name "
                 "\"^Сохранить изменения$\" >/dev/null; do sleep 0.2; done'"),
              0);
    // With WNOHANG a result of 0 means the child is still running; an ended one would give its
    // process id.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the program ended after «Отмена»";
    EXPECT_EQ(Get(p + "/Resources/release.txt"), "1128");

    // Saved, the restart asks nothing: the program ends, the release goes in, the new
    // build's window comes up from the same folder.
    ASSERT_EQ(Sh("xdotool windowactivate --sync " + main + " key --clearmodifiers ctrl+s"), 0);
    const auto saved = Clock::now() + std::chrono::seconds(30);
    // Waits for the program's own report in its output, since the key press returns before the
    // file is written. The path is compared only afterwards.
    while (Clock::now() < saved && Get(folder_ / "program.out").find("saved ") == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_NE(Get(folder_ / "program.out").find("saved " + label), std::string::npos)
        << Get(folder_ / "program.out");
    ASSERT_TRUE(restart());
    int status = 0;
    // Waits without a limit and collects the exit status, so the search by title that follows
    // cannot find the old program's window.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A program that crashed or was killed by a signal fails here, even if the release was
    // installed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string window =
        Line("timeout 60 xdotool search --sync --onlyvisible --name '^Daduz Dorvane$'");
    ASSERT_FALSE(window.empty()) << "the new build did not start";
    const std::string next = Line("xdotool getwindowpid " + window);
    ASSERT_FALSE(next.empty());
    // Both the path and the build number are checked: the path alone would also fit the old
    // program started again.
    EXPECT_EQ(fs::read_symlink("/proc/" + next + "/exe"), p + "/DaduzDorvane");
    EXPECT_EQ(Get(p + "/Resources/release.txt"), "1129");
    Stop(static_cast<pid_t>(std::stol(next)));
    Sh("kill $(cat " + Quote(folder_ / "wm.pid") + ") 2>/dev/null");
}

}  // namespace
}  // namespace daduz
