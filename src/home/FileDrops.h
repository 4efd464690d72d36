#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// What a window does with a file dragged onto it. Dropped data is outside input: only one
// file: URL naming a local regular file is taken.
struct FileDrops {
    // .png, .jpg, .jpeg or .pdf in any letter case.
    static bool Picture(std::string_view path);
    // .xls or .ods in any letter case: the old spreadsheets tables refuse.
    static bool OldTable(std::string_view path);
    // The local path of the one file in a text/uri-list (comment lines and blank lines
    // skipped); none for no file, several, another scheme or a file: URL with a host.
    static std::optional<std::string> Single(std::string_view uriList);

    struct Gate {
        int NativePanels = 0;       // system panels open through the builder context
        bool PickerActive = false;  // the appearance profile's element picker
    };
    using Test = std::function<bool(const std::string& path)>;
    // The path to act on when the drop is welcome: one local regular file, no panel or
    // picker running, and the caller's test passed.
    static std::optional<std::string> Usable(std::string_view uriList, const Gate& gate,
                                             const Test& test);
    // A label file: its name ends in ".qx" in any letter case and a regular file is there.
    static bool LabelFile(const std::string& path);
};

}  // namespace daduz
