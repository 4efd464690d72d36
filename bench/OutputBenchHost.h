#pragma once

// The main window as the output benchmarks see it: a data root of their own in a new
// temporary folder, the document rules loaded, the interface context with scripted dialogs
// and an editor window, and the output owner over the real stores and writer.

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/document/CompleteValues.h"
#include "core/document/Program.h"
#include "core/json/StrictJson.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "output/ScriptedDialogs.h"
#include "output/TestOutputOwner.h"
#include "render/text/TextShaper.h"
#include "ui/model/windows/AdditionalWindows.h"

namespace daduz::bench {

// The folder and the environment: made before anything reads the data root.
struct OutputBenchRoot {
    explicit OutputBenchRoot(const std::string& name) {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("daduz-" + name + "-XXXXXX")).string();
        folder = ::mkdtemp(pattern.data());
        ::setenv("HOME", (folder + "/home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder + "/home").c_str(), 1);
        std::filesystem::create_directories(folder + "/home");
        std::filesystem::create_directories(folder + "/out");
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        DocumentsHost::Configure([](const DiagnosticRecord&) {},
                                 [](const JsonValue& doc) { CompleteValues::Validate(doc); });
        profile = Paths::Root() + "/runtime/profile";
        std::filesystem::create_directories(profile);
    }
    ~OutputBenchRoot() { std::filesystem::remove_all(folder); }

    std::string folder;
    std::string profile;
};

// The interface side, on the executor in scope when it is made.
struct OutputBenchHost {
    explicit OutputBenchHost(const OutputBenchRoot& root) : owner(context, window, root.profile, shaper) {
        dialogs.answers["print-counters"] = "yes";
        // As the program's window reads them: tables on the pool.
        owner.ReadTablesOnPool();
        context.SetDialogHost(&dialogs);
        const UiScreen screen{{0, 0, 1920, 1040}, 1};
        window.SetScreens(screen, screen);
        window.SetWidth(1200);
        window.SetHeight(800);
        context.Window(window, "editor");
        window.Show();
    }

    struct Windows {
        Windows() {
            AdditionalWindows::Initialize();
            AdditionalWindows::RecordStartupFailure(false);
        }
    } windows;
    UiContext context;
    testing::ScriptedDialogs dialogs;
    UiWindow window;
    TextShaper shaper;
    testing::TestOwner owner;
};

inline std::string ReadText(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string bytes;
    char buffer[65536];
    for (size_t n; f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.append(buffer, n);
    if (f)
        std::fclose(f);
    return bytes;
}

}  // namespace daduz::bench
