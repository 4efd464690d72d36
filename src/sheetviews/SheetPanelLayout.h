#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace daduz {

class PrivateValueFile;

// "sheet-panel-layout.json": the order, hidden list and widths of the sheet layout window's
// panels. A file that could not be read is left as it is for the user to mend or restore:
// the window then works from the defaults and never writes it.
class SheetPanelLayout {
  public:
    static constexpr const char* kFile = "sheet-panel-layout.json";
    static constexpr int32_t kLimit = 16'384;
    static constexpr const char* kKept = "Расположение панелей сохранено без изменений: ";
    static constexpr const char* kDefaultsKept =
        "Исходные настройки панелей сохранены: исправьте или восстановите этот файл перед "
        "сохранением расположения";
    static constexpr const char* kNotSaved = "Расположение не сохранено: ";

    // Reads the file in `profileFolder`; never raises (see Status).
    explicit SheetPanelLayout(std::string profileFolder);
    ~SheetPanelLayout();
    SheetPanelLayout(const SheetPanelLayout&) = delete;
    SheetPanelLayout& operator=(const SheetPanelLayout&) = delete;

    std::vector<std::string> Order;
    // Kept as read and written back unchanged; every panel shows regardless.
    std::vector<std::string> Hidden;
    std::map<std::string, double> Widths;

    bool Writable() const { return writable_; }
    // The status line's text after loading; none when the file was read or is missing.
    const std::optional<std::string>& Status() const { return status_; }

    // Writes the three members; never raises. The status line's text when nothing was
    // written, or the maintenance warning of a write that kept no previous generation.
    std::optional<std::string> Save();

    // Takes the widths the user left: `seen` in panel order, each panel's width as laid out
    // (none when it has no column). After a splitter drag a column half a pixel short of
    // the minimum still counts; a narrower panel keeps its former width.
    static void Capture(std::map<std::string, double>& widths,
                        const std::vector<std::pair<std::string, std::optional<double>>>& seen,
                        bool fromColumns);

  private:
    std::string path_;
    std::unique_ptr<PrivateValueFile> file_;
    bool writable_ = true;
    std::optional<std::string> status_;
};

}  // namespace daduz
