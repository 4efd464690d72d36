#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/ShellTestSupport.h"
#ifdef DADUZ_TEST_DATA
#include "print/PrivateCupsd.h"
#endif
#include "ui/model/appearance/UiDefaults.h"
#include "ui/model/windows/UiContext.h"

namespace daduz::testing {

// What the typist (atspi-keys.py) reported: the text it typed and each key's time to the
// screen.
struct Typed {
    std::optional<int> code;
    std::string text;
    std::vector<double> ms;
    std::vector<double> at;  // each press, seconds on the steady clock
    int refocused = 0;       // keys another window took, typed again
    double Longest() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    double Median() const {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
    // The typist's output, and how it ended.
    static Typed Of(const std::string& out, std::optional<int> code) {
        Typed typed;
        typed.code = code;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string word, letter;
            words >> word;
            if (word == "key") {
                int n = 0;
                double ms = 0, at = 0;
                if (words >> n >> letter >> ms >> at) {
                    typed.ms.push_back(ms);
                    typed.at.push_back(at);
                }
            } else if (word == "typed") {
                words >> typed.text;
            } else if (word == "keys") {
                const std::string rest((std::istreambuf_iterator<char>(words)), {});
                const size_t at = rest.find("refocused ");
                if (at != std::string::npos)
                    typed.refocused = std::stoi(rest.substr(at + 10));
            }
        }
        return typed;
    }
};

// The real program on the test's own X display, driven with xdotool and photographed with
// ImageMagick.
class ProgramDisplayTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        bus_ = bus ? std::optional<std::string>(bus) : std::nullopt;
        // No desktop portal: the window keeps the Light theme.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/daduz-display-bus", 1);
        ::unsetenv("QT_QPA_PLATFORM");
    }
    void TearDown() override {
        if (bus_)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_->c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
        peer_.reset();
        daemon_.reset();
#ifdef DADUZ_TEST_DATA
        printer_.reset();
#endif
        openbox_.reset();
        ShellTest::TearDown();
    }

    // The desktop a test of the program's windows runs on: openbox, with `labelPrinter` a
    // private CUPS scheduler whose TSPL queue "Label" captures its jobs (Printer()), and a
    // session bus of the test's own. Each lasts until the test ends.
    ::testing::AssertionResult Desktop(bool labelPrinter = false) {
        openbox_ = WindowManager();
        if (!openbox_)
            return ::testing::AssertionFailure() << "openbox did not start";
        if (labelPrinter) {
#ifdef DADUZ_TEST_DATA
            try {
                printer_ = std::make_unique<test::PrivateCupsd>();
                printer_->AddQueue("Label", printer_->CaptureUri(),
                                   std::string(DADUZ_TEST_DATA) + "/print/ppd/tspl.ppd");
            } catch (const std::exception& e) {
                return ::testing::AssertionFailure() << "the label printer's cupsd: " << e.what();
            }
#else
            return ::testing::AssertionFailure() << "a label printer needs DADUZ_TEST_DATA";
#endif
        }
        if (!SessionBus())
            return ::testing::AssertionFailure() << "the session bus did not start";
        return ::testing::AssertionSuccess();
    }
#ifdef DADUZ_TEST_DATA
    // The scheduler of Desktop(true).
    test::PrivateCupsd& Printer() { return *printer_; }
#endif

    // A tool's standard output, or none when it failed or took longer than 30 seconds.
    // The program reads the services' hosts only from the Resources folder beside its
    // executable: a hard link of the built program in a folder whose Resources are the built
    // ones but for this hosts file and its certificate authority.
    std::string ProgramWithHosts(const std::string& hostsFile, const std::string& caPem) {
        const fs::path folder = fs::path(temp_) / "program";
        const fs::path built = fs::path(DADUZ_BUILD_DIR);
        fs::create_directories(folder / "Resources");
        // A user who does not own the build may not link it (protected hard links): a copy.
        std::error_code linked;
        fs::create_hard_link(built / "DaduzDorvane", folder / "DaduzDorvane", linked);
        if (linked) {
            fs::copy_file(built / "DaduzDorvane", folder / "DaduzDorvane");
        }
        for (const auto& entry : fs::directory_iterator(built / "Resources")) {
            if (entry.path().filename() != "integration-hosts.json") {
                fs::create_symlink(entry.path(), folder / "Resources" / entry.path().filename());
            }
        }
        // The libraries the program opens beside itself (the barcode encoder).
        for (const auto& entry : fs::directory_iterator(built)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos) {
                fs::create_symlink(entry.path(), folder / name);
            }
        }
        fs::copy_file(hostsFile, folder / "Resources" / "integration-hosts.json");
        fs::copy_file(caPem, folder / "Resources" / "ca.pem");
        return (folder / "DaduzDorvane").string();
    }

    std::optional<std::string> Tool(const std::vector<std::string>& args) { return Tool(args, 30s); }
    // The same with a limit of its own: a check over a 10,000-page file takes minutes on a
    // loaded machine.
    std::optional<std::string> Tool(const std::vector<std::string>& args, std::chrono::seconds limit) {
        std::vector<std::string> all{std::to_string(limit.count())};
        all.insert(all.end(), args.begin(), args.end());
        Process tool("/usr/bin/timeout", all, Output("tool" + std::to_string(++tools_)));
        const std::optional<int> code = tool.Wait(limit + 30s);
        if (code != 0)
            return std::nullopt;
        return tool.Out();
    }

    // openbox on the test's display, running once it announces itself on the root window.
    // The window manager of the case before may not be gone from the server yet (openbox
    // then gives up, or the root window still names its dead check window): openbox takes
    // over with --replace, and only a live check window named Openbox counts.
    std::unique_ptr<Process> WindowManager() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            auto wm = std::make_unique<Process>(
                "/usr/bin/openbox", std::vector<std::string>{"--sm-disable", "--replace"},
                Output("openbox" + std::to_string(attempt)));
            for (int i = 0; i < 300 && !wm->Wait(0s).has_value(); ++i) {
                const auto check = Tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
                std::smatch id;
                if (check && std::regex_search(*check, id, std::regex("window id # (0x[0-9a-f]+)"))) {
                    const auto name = Tool({"xprop", "-id", id[1], "_NET_WM_NAME"});
                    if (name && name->find("\"Openbox\"") != std::string::npos)
                        return wm;
                }
                std::this_thread::sleep_for(20ms);
            }
        }
        return nullptr;
    }

    // Whether window `over` lies above window `under` in the window manager's stacking order
    // (xdotool's decimal ids).
    bool StackedAbove(const std::string& over, const std::string& under) {
        const auto said = Tool({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
        if (!said || said->find('#') == std::string::npos)
            return false;
        std::string text = said->substr(said->find('#') + 1);
        std::replace(text.begin(), text.end(), ',', ' ');
        std::istringstream words(text);
        std::vector<unsigned long> order;
        for (std::string word; words >> word;)
            order.push_back(std::stoul(word, nullptr, 16));
        const auto a = std::find(order.begin(), order.end(), std::stoul(over));
        const auto b = std::find(order.begin(), order.end(), std::stoul(under));
        return a != order.end() && b != order.end() && a > b;
    }
    bool Focused(const std::string& window) {
        const auto focus = Tool({"xdotool", "getwindowfocus", "-f"});
        return focus && Trim(*focus) == window;
    }

    // The first visible window of a process whose title matches, or none after 30 s. A search
    // that meets a window going away as it reads it (BadWindow) fails at once: it is searched
    // again until the 30 s are up.
    std::optional<std::string> WindowOf(const Process& process, const std::string& title) {
        const auto until = std::chrono::steady_clock::now() + 30s;
        do {
            const auto found = Tool({"xdotool", "search", "--all", "--sync", "--onlyvisible",
                                     "--pid", std::to_string(process.Pid()), "--name", title});
            if (found && !found->empty())
                return found->substr(0, found->find('\n'));
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < until);
        return std::nullopt;
    }

    // The visible windows of the process whose title matches.
    std::vector<std::string> Named(const Process& process, const std::string& title) {
        const auto found = Tool({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                 std::to_string(process.Pid()), "--name", title});
        std::vector<std::string> ids;
        std::istringstream lines(found.value_or(""));
        for (std::string id; std::getline(lines, id);)
            if (!id.empty())
                ids.push_back(id);
        return ids;
    }

    // Selects and deletes every element of the current label until the screen shows
    // `marked` (its tab marked unsaved); both keys again where the server lost one, which
    // deletes nothing more.
    bool DeleteAll(Process& program, const std::string& marked) {
        for (int i = 0; i < 4; ++i) {
            if (!PressOn(program, "^Daduz Dorvane$", "ctrl+a") ||
                !PressOn(program, "^Daduz Dorvane$", "Delete"))
                return false;
            if (Until([&] { return ShowsNow(program, marked); }, 10s))
                return true;
        }
        return false;
    }

    // Whether a popup of the main window shows: popups are untitled, so named after the
    // program, a second window of that name. Searched without --all: xdotool leaves the
    // popup out of a search that must match all its conditions.
    bool PopupShows(const Process& program) {
        const auto shown = Tool({"xdotool", "search", "--onlyvisible", "--pid",
                                 std::to_string(program.Pid()), "--name", "^Daduz Dorvane$"});
        return shown && std::count(shown->begin(), shown->end(), '\n') >= 2;
    }

    // Closing the main window leaves the program in the background: the window goes and the
    // process stays. SIGTERM then ends it as a system shutdown does; its exit code, or none.
    // The window is closed as its title bar's button closes it: Alt+F4 is also the program's
    // own quit, which it takes whenever the window manager did not take the key first.
    std::optional<int> CloseMainAndEnd(Process& program) {
        const auto main = WindowOf(program, "^Daduz Dorvane$");
        if (!main || !Tool({std::string(DADUZ_BUILD_DIR) + "/app_display_close_window", *main}))
            return std::nullopt;
        Gone(program, "^Daduz Dorvane$", 10s);
        if (program.Wait(500ms).has_value())
            return -1;  // it ended instead of staying in the background
        ::kill(program.Pid(), SIGTERM);
        return program.Wait(30s);
    }

    // Saves the label in place with Control+S until the program says "saved <path>" once
    // more than before (a key a loaded server lost is pressed again); the file's text.
    std::string SaveInPlace(Process& program, const std::string& path) {
        const std::string said = "saved " + path + "\n";
        const auto saves = [&] {
            const std::string out = program.Out();
            size_t n = 0;
            for (size_t at = out.find(said); at != std::string::npos; at = out.find(said, at + 1))
                ++n;
            return n;
        };
        const size_t before = saves();
        EXPECT_TRUE(PressUntil(program, "^Daduz Dorvane$", "ctrl+s", [&] { return saves() > before; }))
            << program.Err();
        return FileText(path);
    }

    // Presses keys on a process's window as a user does: the window is brought to the front
    // and, once it holds the input focus, press and release both go through XTEST. Keys sent
    // to a window by id mix real and synthetic events: a press that closes the window leaves
    // its release to a window that is gone (BadWindow) and the key down on the server, where
    // it repeats into the next window. A window that is replaced or not yet focused is found
    // again; nothing is pressed twice.
    bool PressOn(Process& process, const std::string& title, const std::string& keys) {
        const auto until = std::chrono::steady_clock::now() + 60s;
        std::string seen;
        while (std::chrono::steady_clock::now() < until) {
            if (process.Wait(0s).has_value()) {
                seen = "the process ended";
                break;
            }
            const auto window = WindowOf(process, title);
            seen = window ? "window " + *window + " never held the focus" : "no window";
            if (window && Tool({"xdotool", "windowactivate", "--sync", *window})) {
                for (int i = 0; i < 100; ++i) {
                    const auto focus = Tool({"xdotool", "getwindowfocus", "-f"});
                    if (focus && Trim(*focus) == *window)
                        return Tool({"xdotool", "key", "--clearmodifiers", keys}).has_value();
                    std::this_thread::sleep_for(50ms);
                }
            }
            std::this_thread::sleep_for(100ms);
        }
        // Said where a failed test shows it: what the screen held instead.
        std::fprintf(stderr, "PressOn %s on \"%s\" of process %d: %s\n%s", keys.c_str(),
                     title.c_str(), int(process.Pid()), seen.c_str(), Windows().c_str());
        return false;
    }

    // Presses keys on a window of the process until `done` holds: pressed once and waited
    // for, then again while it does not (four times at most), since a loaded server can drop
    // a key. `wait` must outlast a slow answer where a second press would undo or repeat
    // the first one.
    bool PressUntil(Process& process, const std::string& title, const std::string& keys,
                    const std::function<bool()>& done, std::chrono::milliseconds wait = 10s) {
        for (int i = 0; i < 4; ++i) {
            if (!PressOn(process, title, keys))
                return done();  // the window went: the last press may have been slow
            if (Until(done, wait))
                return true;
        }
        std::fprintf(stderr, "%s on \"%s\" of process %d never took effect:\n%s", keys.c_str(),
                     title.c_str(), int(process.Pid()), Windows().c_str());
        return false;
    }

    // Replaces the text of the focused field of a window with `text` (Control+A, then typed)
    // until `typed` holds; xdotool can lose letters on a loaded server, and what is typed
    // must be what is taken.
    // Letters outside the keymap (Cyrillic among them) are remapped one by one as xdotool
    // types them, which a loaded X server can garble when they come fast.
    static bool Remapped(const std::string& text) {
        return std::any_of(text.begin(), text.end(),
                           [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    }
    bool TypeUntil(Process& process, const std::string& title, const std::string& text,
                   const std::function<bool()>& typed) {
        for (int i = 0; i < 6; ++i) {
            if (!PressOn(process, title, "ctrl+a") ||
                !Tool({"xdotool", "type", "--delay", Remapped(text) ? "60" : "20", text}))
                return false;
            if (Until(typed, 15s))
                return true;
        }
        std::fprintf(stderr, "\"%s\" typed into \"%s\" never showed\n", text.c_str(),
                     title.c_str());
        return false;
    }

    // Presses keys on a process's window until the process ends, its exit code or none
    // after `limit`. Another program activating its own window between the focus check and
    // the key takes the key (the running copy coming to the front as a second copy hands it
    // a file); a loaded server can drop a key pressed while a window takes the focus. The
    // window still there gets the key again.
    std::optional<int> EndWithKey(Process& process, const std::string& title,
                                  const std::string& keys,
                                  std::chrono::milliseconds limit = 90s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        std::optional<int> code;
        while (!code && std::chrono::steady_clock::now() < until) {
            PressOn(process, title, keys);
            code = process.Wait(10s);
        }
        if (!code)
            std::fprintf(stderr, "%s on \"%s\" did not end process %d:\n%s", keys.c_str(),
                         title.c_str(), int(process.Pid()), Windows().c_str());
        return code;
    }

    // The visible windows of the display, one line each: "<id> <pid> <title>", then the
    // window that has the input focus. For failures.
    std::string Windows() {
        std::string out;
        const auto ids = Tool({"xdotool", "search", "--all", "--onlyvisible", "--name", ""});
        std::istringstream lines(ids.value_or(""));
        for (std::string id; std::getline(lines, id);) {
            if (id.empty())
                continue;
            out += "  " + id + " " + Trim(Tool({"xdotool", "getwindowpid", id}).value_or("?")) +
                   " " + Trim(Tool({"xdotool", "getwindowname", id}).value_or("?")) + "\n";
        }
        return out + "  focus " + Trim(Tool({"xdotool", "getwindowfocus", "-f"}).value_or("?")) + "\n";
    }

    // An accessibility script (python3 and its arguments) run until it succeeds or answers
    // for itself: a loaded machine's accessibility bus may not answer a new client, which
    // then aborts (a signal, not the script's own exit 1); that is tried again for a minute.
    std::optional<std::string> Atspi(const std::vector<std::string>& args) {
        const auto until = std::chrono::steady_clock::now() + 60s;
        std::vector<std::string> all{"45", "/usr/bin/python3"};
        all.insert(all.end(), args.begin(), args.end());
        while (true) {
            attempt_ = std::chrono::steady_clock::now();
            Process script("/usr/bin/timeout", all, Output("atspi" + std::to_string(++tools_)));
            const std::optional<int> code = script.Wait(60s);
            if (code == 0)
                return script.Out();
            if (!code || *code == 1 || *code == 124 || std::chrono::steady_clock::now() >= until) {
                std::fprintf(stderr, "%s: %s\n", args.front().c_str(), script.Err().c_str());
                return std::nullopt;
            }
            std::this_thread::sleep_for(1s);
        }
    }

    // A session bus of the test's own, with the settings portal answering `mode` unless it
    // is empty; the programs started afterwards use it, and keep their accessibility tree on
    // it (AT-SPI starts its own bus and registry from there), so what they show can be read.
    bool SessionBus(const std::string& mode = "") {
        ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
        const std::string bus = temp_ + "/bus";
        fs::create_directories(bus);
        daemon_ = std::make_unique<Process>(
            "/usr/bin/dbus-daemon",
            std::vector<std::string>{"--session", "--nofork", "--print-address=1",
                                     "--address=unix:dir=" + bus},
            Output("dbus"));
        if (!daemon_->WaitFor("\n", 10s))
            return false;
        const std::string address = Trim(daemon_->Out());
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        if (mode.empty())
            return true;
#ifdef DADUZ_PORTAL_PEER
        peer_ = std::make_unique<Process>(DADUZ_PORTAL_PEER, std::vector<std::string>{mode},
                                          Output("portal"));
        return peer_->WaitFor("ready", 10s);
#else
        return false;
#endif
    }

    // The names and texts of a process's windows as an outside reader sees them: lines of
    // "<depth> <role> | <name> | <text>".
    std::string ScreenTexts(const Process& process) {
#ifdef DADUZ_ATSPI_TEXTS
        return Atspi({DADUZ_ATSPI_TEXTS, std::to_string(process.Pid())}).value_or("");
#else
        (void)process;
        return "";
#endif
    }

    // A profile whose settings choose `theme` (a new profile's own theme is Dark).
    void ThemeSettings(const std::string& theme) {
        const std::string profile = root_ + "/runtime/profile";
        fs::create_directories(profile);
        std::ofstream(profile + "/settings.json")
            << R"({"version": 1, "qualityDPI": 203, "outputWarnings": true, "rulers": true,)"
            << R"( "grid": false, "smart": true, "sharedSheets": true, "captions": false,)"
            << R"( "units": "mm", "theme": ")" << theme << R"(", "language": "system"})";
    }

#ifdef DADUZ_SESSION_MANAGER_PEER
    // A session manager (libSM's manager side) listening, driven through a FIFO of commands;
    // its address for the program's environment in address_.
    bool StartManager() {
        commands_ = temp_ + "/session-manager.commands";
        if (::mkfifo(commands_.c_str(), 0600) != 0)
            return false;
        manager_ = std::make_unique<Process>(DADUZ_SESSION_MANAGER_PEER,
                                             std::vector<std::string>{commands_},
                                             Output("session-manager"));
        if (!manager_->WaitFor("\n", 20s))
            return false;
        const std::string out = manager_->Out();
        if (out.rfind("address ", 0) != 0)
            return false;
        address_ = out.substr(8, out.find('\n') - 8);
        return true;
    }
    std::vector<std::string> Environment() const { return {"SESSION_MANAGER=" + address_}; }
    void Tell(const std::string& command) {
        const int fd = ::open(commands_.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::string line = command + "\n";
        ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ::close(fd);
    }
    // How many times the manager heard `line` so far.
    size_t Heard(const std::string& line) const {
        const std::string out = manager_->Out();
        size_t n = 0;
        for (size_t at = out.find(line + "\n"); at != std::string::npos;
             at = out.find(line + "\n", at + 1))
            ++n;
        return n;
    }
    std::string commands_;
    std::string address_;
    std::unique_ptr<Process> manager_;
#endif

    // The program's screen texts as `Shows` last read them, for a failure to print.
    std::string last_;
    // Whether `wanted` is among the program's texts on the screen, read once.
    bool ShowsNow(const Process& program, const std::string& wanted) {
        last_ = ScreenTexts(program);
        return last_.find(wanted) != std::string::npos;
    }
    // Polls the program's texts on the screen until `wanted` is among them (or `limit` ends).
    bool Shows(const Process& program, const std::string& wanted,
               std::chrono::milliseconds limit = 60s) {
        return Until([&] { return ShowsNow(program, wanted); }, limit);
    }

    // Walks the main window's menu bar from the keyboard until a window titled `title`
    // shows: Alt, then `keys`, then, where `item` is named, Down to that item of the open menu
    // (counted from the menu itself, which sets which items are enabled only as it opens)
    // and Return. A loaded X server can drop a key while a window takes the focus: the
    // walk is left with Escape and begun again (four times at most). The window, or none.
    std::optional<std::string> OpenByMenu(Process& program, const std::string& keys,
                                          const std::string& title,
                                          const std::string& item = "") {
        for (int i = 0; i < 4; ++i) {
            if (!PressOn(program, "^Daduz Dorvane$", "alt"))
                return std::nullopt;
            std::vector<std::string> walk{"xdotool", "key", "--delay", "150"};
            std::istringstream names(keys);
            for (std::string name; names >> name;)
                walk.push_back(name);
            Tool(walk);
#ifdef DADUZ_ATSPI_PRESS
            if (!item.empty()) {
                const auto steps = Atspi({DADUZ_ATSPI_PRESS, "--steps",
                                          std::to_string(program.Pid()), item});
                std::vector<std::string> down{"xdotool", "key", "--delay", "200"};
                for (int n = 0; steps && n < std::stoi(*steps); ++n)
                    down.push_back("Down");
                down.push_back("Return");
                if (steps)
                    Tool(down);
            }
#endif
            if (Until([&] { return !Named(program, title).empty(); }, 10s))
                return WindowOf(program, title);
            Tool({"xdotool", "key", "--delay", "150", "Escape", "Escape", "Escape"});
        }
        std::fprintf(stderr, "the menu walk %s %s never opened \"%s\":\n%s", keys.c_str(),
                     item.c_str(), title.c_str(), Windows().c_str());
        return std::nullopt;
    }

    // Whether an element on the screen holds exactly `text` (a line "<depth> <role> | <name>
    // | <text>" read over AT-SPI), read once.
    bool FieldHolds(const Process& program, const std::string& text) {
        last_ = ScreenTexts(program);
        std::istringstream lines(last_);
        for (std::string line; std::getline(lines, line);)
            if (line.size() >= text.size() + 3 &&
                line.compare(line.size() - text.size() - 3, std::string::npos, " | " + text) == 0)
                return true;
        return false;
    }

#ifdef DADUZ_ATSPI_PRESS
    // Chooses a menu item of the program's menu bar as a screen reader's user does.
    bool Choose(const Process& program, const std::string& item) {
        return Atspi({DADUZ_ATSPI_PRESS, std::to_string(program.Pid()), item}).has_value();
    }

    // Файл → "Импорт изображения", walked to with the keyboard, then `path` typed into the
    // open panel and taken.
    bool ImportPicture(Process& program, const std::string& path) {
        const std::string panel = "^Изображение: PNG, JPEG или страница PDF$";
        return OpenByMenu(program, "Down", panel, "Импорт изображения") &&
               TypeInto(program, panel, path);
    }
#endif

    // A path typed into the open panel titled `panel` and taken with Return. A panel still
    // open after that (a letter or the key lost on a loaded server, so no such file) gets
    // the whole path again. Its field is not read back: the tree of a file panel is too
    // large to read over AT-SPI in time.
    bool TypeInto(Process& program, const std::string& panel, const std::string& path) {
        if (!WindowOf(program, panel))
            return false;
        for (int i = 0; i < 6; ++i) {
            if (!PressOn(program, panel, "ctrl+a"))
                return Gone(program, panel, 1s);
            Tool({"xdotool", "type", "--delay", Remapped(path) ? "60" : "20", path});
            // A loaded X server can lose or garble typed keys: the panel takes the name only
            // once it reads whole.
            if (!Until([&] { return ScreenTexts(program).find("| " + path) != std::string::npos; },
                       20s))
                continue;
            if (!PressOn(program, panel, "Return"))
                return Gone(program, panel, 1s);
            if (Gone(program, panel, 30s))
                return true;
        }
        std::fprintf(stderr, "\"%s\" typed into \"%s\" never closed it:\n%s", path.c_str(),
                     panel.c_str(), Windows().c_str());
        return false;
    }

#ifdef DADUZ_ATSPI_WHERE
    // The print screen of the open tabs (Control+Shift+P) once it shows `summary`, with the
    // scheduler's label printer chosen from its list as the queue's printer (its list opens
    // with "Выберите принтер", then the queues).
    bool QueueOnLabelPrinter(Process& program, const std::string& summary) {
        return PressUntil(program, "^Daduz Dorvane$", "ctrl+shift+p",
                          [&] { return !Named(program, "^Печать$").empty(); }, 20s) &&
               Shows(program, summary) && ChooseQueuePrinter(program);
    }
    // The print screen's printer: the scheduler's label printer, second in its list.
    bool ChooseQueuePrinter(Process& program) {
        if (!ClickOn(program, "push button", "Выберите принтер") ||
            !Until([&] { return PopupShows(program); }, 20s))
            return false;
        Tool({"xdotool", "key", "--delay", "150", "Down", "Down", "Return"});
        return Shows(program, ", готов");
    }

    // A click in the middle of a showing element, found over AT-SPI by role and name.
    bool ClickOn(const Process& program, const std::string& role, const std::string& name) {
        const auto box = WhereOf(program, role, name);
        return box && Tool({"xdotool", "mousemove", "--sync", std::to_string(box->MidX()),
                            std::to_string(box->MidY()), "click", "1"});
    }
    // The single-letter tool keys are the canvas's and the layer list's: a click in the middle
    // of the canvas gives it the keyboard (and picks what lies under it).
    bool FocusCanvas(const Process& program) {
        return ClickOn(program, "any", "Холст");
    }
#endif

    // The colour of one pixel of a window, photographed until it is `expected` or 5 s pass.
    std::string PixelOf(const std::string& window, int x, int y, const std::string& expected) {
        std::string seen;
        const std::string shot = Output("pixel.png");
        for (int i = 0; i < 100 && seen != expected; ++i) {
            if (Tool({"import", "-window", window, shot})) {
                const auto pixel = Tool({"/usr/bin/convert", shot, "-format",
                                         "%[pixel:p{" + std::to_string(x) + "," +
                                             std::to_string(y) + "}]",
                                         "info:"});
                seen = pixel ? Trim(*pixel) : "";
            }
            if (seen != expected)
                std::this_thread::sleep_for(50ms);
        }
        return seen;
    }

    // Waits until no window of the program titled `title` is on the screen (the home window
    // after alt+F4, whose menu strip would otherwise still answer the accessibility tree).
    bool Gone(Process& program, const std::string& title,
              std::chrono::milliseconds limit = 60s) {
        return Until(
            [&] {
                const auto shown = Tool({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                                         std::to_string(program.Pid()), "--name", title});
                return !shown || Trim(*shown).empty();
            },
            limit);
    }

    // Closes a window by keys and waits until it is gone; a loaded X server can drop a key,
    // so it is pressed again (up to four times) while the window still shows.
    bool CloseByKey(Process& program, const std::string& title, const std::string& keys) {
        for (int i = 0; i < 4; ++i) {
            if (!PressOn(program, title, keys))
                return Gone(program, title, 1s);
            if (Gone(program, title, 15s))
                return true;
        }
        std::fprintf(stderr, "%s did not close \"%s\" of process %d:\n%s", keys.c_str(),
                     title.c_str(), int(program.Pid()), Windows().c_str());
        return false;
    }

    // Where a showing element of a process is on the screen, found over AT-SPI by role and
    // name (see atspi-where.py); none when it did not come within 30 s.
    struct Box {
        int X = 0, Y = 0, Width = 0, Height = 0;
        int MidX() const { return X + Width / 2; }
        int MidY() const { return Y + Height / 2; }
    };
    // `within`: only inside the first showing element of that name.
    std::optional<Box> WhereOf(const Process& process, const std::string& role,
                               const std::string& name, const std::string& inner = "",
                               const std::string& within = "") {
#ifdef DADUZ_ATSPI_WHERE
        std::vector<std::string> args{DADUZ_ATSPI_WHERE};
        if (!within.empty())
            args.insert(args.end(), {"--in", within});
        args.insert(args.end(), {std::to_string(process.Pid()), role, name});
        if (!inner.empty())
            args.push_back(inner);
        const auto found = Atspi(args);
        if (!found)
            return std::nullopt;
        Box box;
        std::istringstream(*found) >> box.X >> box.Y >> box.Width >> box.Height;
        return box;
#else
        (void)process, (void)role, (void)name, (void)inner, (void)within;
        return std::nullopt;
#endif
    }

    // Polls `done` every 100 ms until it holds or `limit` passes; a loaded machine may take
    // many seconds for what takes milliseconds here.
    static bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }

    // A file's bytes; empty when it cannot be read.
    static std::string FileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static std::string Trim(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }

    // When the last accessibility script began: a script the bus turned away is begun
    // again, and time meant for the program starts with the one that ran.
    std::chrono::steady_clock::time_point attempt_;
    std::optional<std::string> bus_;
    std::unique_ptr<Process> daemon_;
    std::unique_ptr<Process> openbox_;
#ifdef DADUZ_TEST_DATA
    std::unique_ptr<test::PrivateCupsd> printer_;
#endif
    std::unique_ptr<Process> peer_;
    int tools_ = 0;
};

// The text ImageMagick gives for a colour, "srgb(r,g,b)".
inline std::string Srgb(int r, int g, int b) {
    return "srgb(" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + ")";
}
inline std::string Srgb(const UiSolidBrush& brush) { return Srgb(brush.R, brush.G, brush.B); }

// The backing of the main window's root panel in a theme, as the built-in values give it.
inline std::string RootBacking(const std::string& theme) {
    return Srgb(UiDefaults::Brush(UiDefaults::Value(
        UiContext::Describe("editor.root", "Главный редактор", "panel", "chrome", nullptr, false,
                            true, false),
        theme, "backing", "normal", "color")));
}

}  // namespace daduz::testing
