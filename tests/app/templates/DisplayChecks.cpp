// The template windows on an X server of the test's own with openbox, opened by
// daduz-templatewindows over a profile of each test's own: pointer and keys through
// xdotool, texts and buttons through the accessibility tree, results read from the host's
// output and from the files of the profile.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "ui/gallery/DisplaySession.h"

namespace daduz {
namespace {

using namespace testing_display;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string FirstLine(std::string text) {
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

class TemplateWindowsDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        root_ = folder_.path().toStdString();
        session_ = std::make_unique<DisplaySession>(root_);
        ASSERT_TRUE(session_->Ready()) << "Xvfb and openbox did not start: " << session_->Failures();
        profile_ = fs::path(root_) / "Daduz Dorvane" / "runtime" / "profile";
        // A session bus of the test's own, with its own runtime folder: the accessibility
        // tree of the host is read from there.
        const std::string bus = root_ + "/bus", runtime = root_ + "/run";
        fs::create_directories(bus);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        std::vector<std::string> env = Env(false);
        env.push_back("XDG_RUNTIME_DIR=" + runtime);
        daemon_ = std::make_unique<Child>(
            "dbus-daemon",
            std::vector<std::string>{"--session", "--nofork", "--print-address=1",
                                     "--address=unix:dir=" + bus},
            root_ + "/dbus", env);
        ASSERT_TRUE(daemon_->WaitFor("\n", 10s)) << daemon_->Err();
        bus_ = FirstLine(daemon_->Out());
    }

    std::vector<std::string> Env(bool withBus = true) const {
        std::vector<std::string> env;
        for (const std::string& one : session_->Env())
            if (!withBus || one.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0)
                env.push_back(one);
        if (withBus) {
            env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_);
            env.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        }
        env.push_back("HOME=" + root_);
        env.push_back("XDG_DATA_HOME=" + root_);
        return env;
    }

    std::unique_ptr<Child> Host(const std::vector<std::string>& args, const std::string& name) {
        auto host = std::make_unique<Child>(DADUZ_TEMPLATE_WINDOWS, args, root_ + "/" + name, Env());
        EXPECT_TRUE(host->WaitFor("ready\n", 60s)) << host->Err();
        return host;
    }

    std::optional<std::string> Run(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& name) {
        Child child(program, args, root_ + "/" + name, Env());
        const std::optional<int> code = child.Wait(120s);
        if (code != 0) {
            ADD_FAILURE() << program << " ended with " << code.value_or(-1) << ": " << child.Err();
            return std::nullopt;
        }
        return child.Out();
    }

    // The window of the host with this title, brought to the front; empty after a minute.
    std::string Window(const Child& host, const std::string& title) {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < until) {
            const auto found = session_->Tool({"xdotool", "search", "--onlyvisible", "--pid",
                                               std::to_string(host.Pid()), "--name", "^" + title + "$"});
            const std::string id = found ? FirstLine(*found) : std::string();
            if (!id.empty() && session_->Tool({"xdotool", "windowactivate", "--sync", id}))
                return id;
            std::this_thread::sleep_for(200ms);
        }
        return {};
    }

    // An accessibility script; a bus that does not answer a new client yet is tried again
    // for a minute. Its output, or none.
    std::optional<std::string> Atspi(const std::vector<std::string>& args, const std::string& name) {
        const auto until = std::chrono::steady_clock::now() + 60s;
        std::vector<std::string> all{"60", "/usr/bin/python3"};
        all.insert(all.end(), args.begin(), args.end());
        while (true) {
            Child script("timeout", all, root_ + "/" + name, Env());
            const std::optional<int> code = script.Wait(90s);
            if (code == 0)
                return script.Out();
            if (!code || *code == 1 || *code == 124 || std::chrono::steady_clock::now() >= until) {
                std::fprintf(stderr, "%s: %s\n", name.c_str(), script.Err().c_str());
                return std::nullopt;
            }
            std::this_thread::sleep_for(1s);
        }
    }

    // The host's texts on screen once `wanted` is among them (or after a minute).
    std::string Shows(const Child& host, const std::string& wanted) {
        std::string seen;
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < until) {
            seen = Atspi({DADUZ_ATSPI_TEXTS, std::to_string(host.Pid())}, "texts").value_or("");
            if (seen.find(wanted) != std::string::npos)
                break;
            std::this_thread::sleep_for(1s);
        }
        return seen;
    }

    bool Press(const Child& host, const std::string& button) {
        return Atspi({DADUZ_ATSPI_PRESS, "--button", std::to_string(host.Pid()), button}, "press")
            .has_value();
    }

    // Types into the host's text element `name` (the first field of that name; its caption,
    // a label of the same name, holds no text element): a click into it, its text selected
    // and replaced.
    bool TypeInto(const Child& host, const std::string& name, const std::string& text) {
        const auto box = Atspi({DADUZ_ATSPI_WHERE, std::to_string(host.Pid()), "filler", name, "text"},
                               "where");
        if (!box) {
            ADD_FAILURE() << "no text field " << name << " among:\n"
                          << Atspi({DADUZ_ATSPI_TEXTS, std::to_string(host.Pid())}, "texts").value_or("");
            return false;
        }
        std::array<int, 4> at{};
        std::istringstream in(*box);
        if (!(in >> at[0] >> at[1] >> at[2] >> at[3]))
            return false;
        const std::string x = std::to_string(at[0] + at[2] / 2), y = std::to_string(at[1] + at[3] / 2);
        return session_->Tool({"xdotool", "mousemove", "--sync", x, y, "click", "1"}) &&
               session_->Tool({"xdotool", "key", "--clearmodifiers", "ctrl+a"}) &&
               session_->Tool({"xdotool", "type", "--delay", "20", text}).has_value();
    }

    bool Keys(const std::string& window, const std::string& keys) {
        (void)window;
        return session_->Tool({"xdotool", "key", "--clearmodifiers", keys}).has_value();
    }

    // The host's last "list" line once it is `wanted` (or after a minute).
    bool Lists(const Child& host, const std::string& wanted) {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < until) {
            std::istringstream lines(host.Out());
            std::string last;
            for (std::string line; std::getline(lines, line);)
                if (line.rfind("list ", 0) == 0)
                    last = line;
            if (last == wanted)
                return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

    std::string Shot(const std::string& name) {
        const std::string path = root_ + "/" + name + ".png";
        session_->Tool({"import", "-window", "root", path});
        if (const char* keep = std::getenv("DADUZ_KEEP_SHOTS"))
            fs::copy_file(path, fs::path(keep) / (name + ".png"), fs::copy_options::overwrite_existing);
        return path;
    }

    QTemporaryDir folder_;
    std::string root_;
    std::unique_ptr<DisplaySession> session_;
    std::unique_ptr<Child> daemon_;
    std::string bus_;
    fs::path profile_;
};

TEST_F(TemplateWindowsDisplay, ASearchANewLayoutAndTheChoiceGoThroughToTheProfile) {
    std::unique_ptr<Child> host = Host({"layouts"}, "layouts");
    const std::string window = Window(*host, "Раскладки листа");
    ASSERT_FALSE(window.empty()) << host->Err();
    ASSERT_TRUE(Lists(*host, "list 20 generic-210x148.5 generic-105x148.5 generic-105x99 "
                             "generic-105x74 generic-100x50 generic-105x57 generic-105x48 "
                             "generic-105x42.3 generic-105x37 generic-58x40 avery-6873 "
                             "generic-70x42.3 generic-70x37 generic-70x29.7 generic-70x25.4 "
                             "generic-52.5x29.7 generic-38x21.2 generic-a4 generic-a5 generic-a3"))
        << host->Out();
    ASSERT_TRUE(TypeInto(*host, "Поиск", "58 x 40"));
    EXPECT_TRUE(Lists(*host, "list 1 generic-58x40")) << host->Out();
    Shot("searched");

    // A new layout from "A5" typed 200 mm wide is stored when chosen.
    ASSERT_TRUE(TypeInto(*host, "Поиск", "A5"));
    ASSERT_TRUE(Lists(*host, "list 1 generic-a5")) << host->Out();
    ASSERT_TRUE(Press(*host, "Новый шаблон"));
    ASSERT_NE(Shows(*host, "Мой шаблон").find("Мой шаблон"), std::string::npos);
    ASSERT_TRUE(TypeInto(*host, "Ширина", "200"));
    Shot("new-layout");
    ASSERT_TRUE(Press(*host, "Выбрать"));
    ASSERT_TRUE(host->WaitFor(" stored\n", 60s)) << host->Out() << host->Err();
    const auto found = Run("jq", {"-c", ".items[] | select(.sheet.pageWidthMM == 200) | [.name, .sheet.cellWidthMM]",
                                  (profile_ / "templates" / "index.json").string()},
                           "jq");
    ASSERT_TRUE(found);
    EXPECT_EQ(FirstLine(*found), "[\"Мой шаблон\",148]");
    EXPECT_TRUE(host->Wait(30s).has_value());
}

TEST_F(TemplateWindowsDisplay, ClosingWithAChangeAsksAndAStoreChangedOutsideIsNotOverwritten) {
    // An own layout, copied from a built-in by the command-line tool.
    ASSERT_TRUE(Run(DADUZ_TEMPLATES_TOOL, {"copy", "generic-a4"}, "copy"));
    const fs::path index = profile_ / "templates" / "index.json";
    const auto id = Run("jq", {"-r", ".items[0].id", index.string()}, "id");
    ASSERT_TRUE(id);
    const std::string own = FirstLine(*id);

    std::unique_ptr<Child> host = Host({"layouts", own}, "asks");
    std::string window = Window(*host, "Раскладки листа");
    ASSERT_FALSE(window.empty()) << host->Err();
    ASSERT_TRUE(TypeInto(*host, "Высота", "300"));
    ASSERT_TRUE(Keys(window, "Escape"));
    const std::string asked = Shows(*host, "Сохранить изменения шаблона?");
    EXPECT_NE(asked.find("Сохранить изменения шаблона?"), std::string::npos) << asked;
    Shot("asked");
    ASSERT_TRUE(Press(*host, "Отмена"));
    // Asked again: a loaded server can drop the Escape, or give it to the first question
    // while that closes. Its texts stay readable once it is hidden, so the question is known
    // to be shown again by its button taking the press.
    bool answered = false;
    for (int i = 0; i < 4 && !answered; ++i) {
        ASSERT_TRUE(Keys(window, "Escape"));
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (!(answered = Press(*host, "Не сохранять")) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1s);
    }
    ASSERT_TRUE(answered);
    ASSERT_TRUE(host->WaitFor("none\n", 60s)) << host->Out();
    ASSERT_TRUE(host->Wait(30s).has_value());

    // Another copy of the program changes the layout while the window shows it: the
    // window's save is refused and the index stays as the other copy wrote it.
    host = Host({"layouts", own}, "outside");
    window = Window(*host, "Раскладки листа");
    ASSERT_FALSE(window.empty()) << host->Err();
    ASSERT_TRUE(Run("sh", {"-c", "jq '.items[0]' \"$1\" > \"$2/base.json\" && "
                                 "jq '.items[0] | .name = \"Снаружи\" | .sheet.name = \"Снаружи\"' \"$1\" > \"$2/new.json\"",
                           "-", index.string(), root_},
                    "records"));
    ASSERT_TRUE(Run(DADUZ_TEMPLATES_TOOL, {"put", root_ + "/new.json", "--baseline", root_ + "/base.json"}, "put"));
    const std::string outside = Slurp(index);
    ASSERT_TRUE(TypeInto(*host, "Высота", "300"));
    ASSERT_TRUE(Press(*host, "Выбрать"));
    const std::string refused = Shows(*host, "Daduz Dorvane уже открыта");
    EXPECT_NE(refused.find("Daduz Dorvane уже открыта"), std::string::npos) << refused;
    Shot("outside");
    EXPECT_EQ(Slurp(index), outside);
    EXPECT_EQ(host->Out().find("chosen"), std::string::npos) << host->Out();
    host->Kill();
}

TEST_F(TemplateWindowsDisplay, ATemplateValueFormAsksBeforeClosingAndAPlainOneDoesNot) {
    std::unique_ptr<Child> host = Host({"form", "template"}, "template-form");
    std::string window = Window(*host, "Размер этикетки");
    ASSERT_FALSE(window.empty()) << host->Err();
    ASSERT_TRUE(TypeInto(*host, "Ширина, мм", "60"));
    Shot("form-typed");
    ASSERT_TRUE(Keys(window, "Escape"));
    Shot("form-escaped");
    const std::string asked = Shows(*host, "Сохранить параметры шаблона?");
    EXPECT_NE(asked.find("Сохранить параметры шаблона?"), std::string::npos) << asked;
    ASSERT_TRUE(Press(*host, "Сохранить"));
    ASSERT_TRUE(host->WaitFor("values ", 60s)) << host->Out();
    EXPECT_NE(host->Out().find("\"widthMM\":60"), std::string::npos) << host->Out();
    ASSERT_TRUE(host->Wait(30s).has_value());

    host = Host({"form", "plain"}, "plain-form");
    window = Window(*host, "Размер этикетки");
    ASSERT_FALSE(window.empty()) << host->Err();
    ASSERT_TRUE(TypeInto(*host, "Ширина, мм", "60"));
    ASSERT_TRUE(Keys(window, "Escape"));
    ASSERT_TRUE(host->WaitFor("none\n", 60s)) << host->Out();
}

}  // namespace
}  // namespace daduz
