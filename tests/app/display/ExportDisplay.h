#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/display/ProgramDisplay.h"

namespace daduz::testing {

// What the export display tests share: the export choice driven from the keyboard and the
// written pictures read back by ZXing.
class ExportDisplay : public ProgramDisplayTest {
  protected:
    // openbox and a session bus on the test's display; the files go to a folder of its own.
    void SetUp() override {
        ProgramDisplayTest::SetUp();
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
        wm_ = WindowManager();
        ASSERT_TRUE(wm_) << "openbox did not start";
        ASSERT_TRUE(SessionBus());
        out_ = temp_ + "/out";
        std::filesystem::create_directories(out_);
    }
    // The texts ZXing reads in a picture, read over white (a PNG's background is clear).
    std::vector<std::string> Decoded(const std::string& picture, const std::string& format,
                                     const std::string& crop = "") {
        std::vector<std::string> part;
        if (!crop.empty())
            part = {"-gravity", "NorthEast", "-crop", crop, "+repage"};
        return Read(picture, format, part, {});
    }
    // The same after `part` (ImageMagick's options on the flattened picture), with ZXing's
    // own `options`.
    std::vector<std::string> Read(const std::string& picture, const std::string& format,
                                  const std::vector<std::string>& part,
                                  const std::vector<std::string>& options) {
        const std::string flat = picture + ".read.png";
        std::vector<std::string> convert{"convert", picture, "-background", "white", "-flatten"};
        convert.insert(convert.end(), part.begin(), part.end());
        convert.push_back(flat);
        Tool(convert);
        std::vector<std::string> reader{"ZXingReader"};
        reader.insert(reader.end(), options.begin(), options.end());
        for (const std::string& arg : {std::string("-format"), format, flat})
            reader.push_back(arg);
        const std::string out = Tool(reader).value_or("");
        std::vector<std::string> texts;
        for (size_t at = out.find("Text:"); at != std::string::npos;
             at = out.find("Text:", at + 1)) {
            const size_t open = out.find('"', at);
            texts.push_back(out.substr(open + 1, out.find("\"\n", open) - open - 1));
        }
        return texts;
    }
    // Whether the element with the input focus is the push button named `name`.
    bool FocusOn(const Process& program, const std::string& name) {
        const std::string states =
            Atspi({DADUZ_ATSPI_TEXTS, "--states", std::to_string(program.Pid())}).value_or("");
        return states.find("push button | " + name + " | enabled focused") != std::string::npos;
    }
    // In the export choice titled `title`: Tab from the button before to the next row's
    // button named `to`, Space opens its menu, Down `steps` times and Return picks `shown`.
    // Each key waits for the one before it: a loaded server drops keys, and a Space or Down
    // on the wrong control picks something else. A Tab that was dropped is pressed again; a
    // menu that did not take the keys is closed and opened again.
    bool PickWithKeys(Process& program, const std::string& title, const std::string& to, int steps,
                      const std::string& shown) {
        for (int attempt = 0; attempt < 3 && !FocusOn(program, to); ++attempt) {
            if (!PressOn(program, title, "Tab"))
                return false;
            Until([&] { return FocusOn(program, to); }, 5s);
        }
        if (!FocusOn(program, to))
            return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!PressUntil(program, title, "space", [&] { return PopupShows(program); }))
                return false;
            std::this_thread::sleep_for(300ms);
            std::vector<std::string> keys{"xdotool", "key", "--delay", "200"};
            for (int i = 0; i < steps; ++i)
                keys.push_back("Down");
            keys.push_back("Return");
            Tool(keys);
            if (Until([&] { return ShowsNow(program, "push button | " + shown + " |"); }, 10s))
                return true;
            if (PopupShows(program))
                Tool({"xdotool", "key", "Escape"});
            if (!Until([&] { return FocusOn(program, to); }, 5s))
                return false;  // something else was picked
        }
        return false;
    }

    std::unique_ptr<Process> wm_;
    std::string out_;
};

}  // namespace daduz::testing
