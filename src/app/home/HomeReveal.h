#pragma once

#include <string>

namespace daduz {

// "Показать в папке": asks the desktop's file manager over D-Bus
// (org.freedesktop.FileManager1.ShowItems) to show the file selected in its folder; when
// no file manager answers, opens the folder with xdg-open. The path goes as a URI or an
// argument, never through a shell; the outcome is not looked at.
class HomeReveal {
  public:
    // Nothing for a path that is not an existing regular file. Returns at once.
    static void Show(const std::string& path);
    // file:// URI of an absolute path, every byte outside the unreserved set escaped.
    static std::string FileUri(const std::string& path);
};

}  // namespace daduz
