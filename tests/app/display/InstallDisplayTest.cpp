// `cmake --install` into a prefix of the test's own, then the desktop's own programs over it:
// the entry's check, the default application of a label file, the thumbnailer found through
// the prefix, the installed program opening a label, and the uninstall that leaves nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/display/ProgramDisplay.h"

namespace daduz::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class InstallDisplayTest : public ProgramDisplayTest {
  protected:
    // A program run to its end with the environment given, or nullopt on a time-out.
    struct Ran {
        int code = -1;
        std::string out, err;
    };
    Ran Run(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        std::vector<std::string> all{"120", "/usr/bin/env"};
        all.insert(all.end(), env.begin(), env.end());
        all.insert(all.end(), args.begin(), args.end());
        Process process("/usr/bin/timeout", all, Output("run" + std::to_string(++runs_)));
        const std::optional<int> code = process.Wait(180s);
        return {code.value_or(-1), process.Out(), process.Err()};
    }
    std::vector<std::string> Desktop() const {
        return {"XDG_DATA_DIRS=" + (prefix_ / "share").string() + ":/usr/share",
                "XDG_DATA_HOME=" + temp_ + "/desktop-data", "XDG_CONFIG_HOME=" + temp_ + "/desktop-config",
                "XDG_CONFIG_DIRS=" + temp_ + "/desktop-config-dirs", "XDG_CURRENT_DESKTOP=", "DE="};
    }
    fs::path prefix_;
    int runs_ = 0;
};

TEST_F(InstallDisplayTest, TheInstalledProgramOpensLabelsFromTheDesktopAndUninstallsCleanly) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
    prefix_ = fs::path(temp_) / "prefix";
    const Ran installed = Run({"cmake", "--install", DADUZ_BUILD_DIR, "--prefix", prefix_.string()},
                              {"DADUZ_NO_SYSTEM_LOADER=1"});
    ASSERT_EQ(installed.code, 0) << installed.out << installed.err;
    const fs::path manifest = fs::path(temp_) / "install_manifest.txt";
    fs::copy_file(fs::path(DADUZ_BUILD_DIR) / "install_manifest.txt", manifest);

    // Everything the desktop looks for, under the prefix.
    const fs::path entry = prefix_ / "share/applications/daduz-dorvane.desktop";
    for (const fs::path& file :
         {prefix_ / "bin/DaduzDorvane", prefix_ / "bin/daduz-codes", prefix_ / "bin/daduz-thumbnailer",
          prefix_ / "lib/daduz-dorvane/Resources", entry, prefix_ / "share/icons/hicolor/scalable/apps/daduz-dorvane.svg",
          prefix_ / "share/icons/hicolor/48x48/apps/daduz-dorvane.png",
          prefix_ / "share/mime/application/x-daduz-label.xml",
          prefix_ / "share/thumbnailers/daduz-dorvane.thumbnailer"}) {
        EXPECT_TRUE(fs::exists(file)) << file;
    }
    const Ran valid = Run({"desktop-file-validate", entry.string()});
    EXPECT_EQ(valid.code, 0) << valid.out << valid.err;
    EXPECT_EQ(valid.out + valid.err, "");
    std::ifstream in(entry);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("Exec=" + (prefix_ / "bin/DaduzDorvane").string() + " %F\n"), std::string::npos) << text;
    EXPECT_NE(text.find("GenericName[ru]=Редактор этикеток\n"), std::string::npos) << text;

    // Labels open in the program; a sheet layout is no file it opens from outside (the
    // sheet window imports it), so the entry does not offer itself for one.
    const Ran application = Run({"xdg-mime", "query", "default", "application/x-daduz-label"}, Desktop());
    EXPECT_EQ(application.code, 0) << application.err;
    EXPECT_EQ(Trim(application.out), "daduz-dorvane.desktop") << application.err;
    EXPECT_EQ(text.find("application/x-daduz-sheet"), std::string::npos) << text;
    const std::string label = std::string(DADUZ_TEST_DATA) + "/labels/text.qx";

    // The thumbnailer as a file manager runs it: the entry's Exec with its fields filled.
    std::ifstream thumbnailer(prefix_ / "share/thumbnailers/daduz-dorvane.thumbnailer");
    std::string exec;
    for (std::string line; std::getline(thumbnailer, line);) {
        if (line.rfind("Exec=", 0) == 0)
            exec = line.substr(5);
    }
    ASSERT_EQ(exec.rfind((prefix_ / "bin/daduz-thumbnailer").string(), 0), 0u) << exec;
    const fs::path picture = fs::path(temp_) / "thumbnail.png";
    const std::string saved = std::string(DADUZ_TEST_DATA) + "/previews/label-100x50.qx";
    std::vector<std::string> command;
    std::istringstream words(exec);
    for (std::string word; words >> word;) {
        command.push_back(word == "%s" ? "128" : word == "%i" ? saved : word == "%o" ? picture.string() : word);
    }
    const Ran drawn = Run(command, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(drawn.code, 0) << drawn.err;
    const Ran identified = Run({"/usr/bin/identify", "-format", "%m %w", picture.string()});
    EXPECT_EQ(identified.out, "PNG 128") << identified.err;

    // The installed program, started by its link on the PATH, opens the label.
    {
        const auto wm = WindowManager();
        ASSERT_TRUE(wm) << "openbox did not start";
        ASSERT_TRUE(SessionBus());
        Process program((prefix_ / "bin/DaduzDorvane").string(), {label}, Output("installed"));
        const auto window = WindowOf(program, "^Daduz Dorvane$");
        ASSERT_TRUE(window) << program.Err();
        EXPECT_TRUE(Shows(program, "Молоко 3,2 %")) << last_ << program.Err();
        // The picture of the main window the README shows (docs/main-window.png).
        fs::create_directories(fs::path(DADUZ_BUILD_DIR) / "screenshots");
        EXPECT_TRUE(Tool({"import", "-window", *window,
                          (fs::path(DADUZ_BUILD_DIR) / "screenshots/main-window.png").string()}));
        ::kill(program.Pid(), SIGTERM);
        EXPECT_TRUE(program.Wait(60s).has_value()) << program.Err();
    }

    // The uninstall by the manifest leaves no file of the program under the prefix.
    const Ran removed = Run({std::string(DADUZ_SOURCE_DIR) + "/scripts/uninstall", manifest.string()});
    EXPECT_EQ(removed.code, 0) << removed.out << removed.err;
    std::vector<std::string> left;
    for (const auto& file : fs::recursive_directory_iterator(prefix_)) {
        const std::string name = file.path().filename().string();
        if (!file.is_directory() && name.find("daduz") != std::string::npos)
            left.push_back(file.path().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(prefix_ / "lib/daduz-dorvane"));
}

}  // namespace
}  // namespace daduz::testing
