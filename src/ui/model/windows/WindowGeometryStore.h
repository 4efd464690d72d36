#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/json/Json.h"
#include "core/storage/PrivateValueFile.h"
#include "ui/model/windows/MessageDialogs.h"
#include "ui/model/windows/WindowPlacement.h"

namespace daduz {

// window-geometry.json beside the appearance profile: the saved sizes of the kept windows,
// restored within their caps, and each window's entry replaced on its own save. A file that
// could not be read is never written; the first problem is shown once per store.
class WindowGeometryStore {
  public:
    static constexpr int32_t kLimit = 65'536;
    static constexpr const char* kFile = "window-geometry.json";
    static constexpr const char* kWarning = "Положение окон не сохранено.\n";
    static constexpr const char* kDamaged = "Файл положения окон повреждён";

    WindowGeometryStore(std::string path, MessageDialogs& dialogs);

    // The saved entry object of the window, or none.
    std::optional<JsonValue> Saved(std::string_view windowId) const;
    // The saved width and height after the caps, or none.
    std::optional<std::pair<double, double>> RestoredSize(std::string_view windowId) const;
    // "appearance" at most 1200 × 760; "shortcuts", "notices", "symbols" and
    // "imported-data" at most 920 × 640; "home" at least 900 × 560; others as they are.
    static double Cap(std::string_view windowId, bool isWidth, double value);

    // A kept window has opened: the load error, if any, is shown once.
    void Opened(const void* window, bool visible);
    // Replaces the window's entry with `placement` and `scaling` and saves the whole file.
    // Nothing is written while the file could not be read; a failing save is shown once
    // and otherwise ignored. True when the entry was saved.
    bool Save(std::string_view windowId, const WindowPlacement& placement, double scaling,
              const void* window, bool visible);

    const std::optional<std::string>& LoadError() const { return file_.LoadError(); }
    bool Warned() const { return warned_; }

    // The file's value with one window's entry replaced; a new file when there is none.
    static JsonValue Merged(const std::optional<JsonValue>& current, std::string_view windowId,
                            const WindowPlacement& placement, double scaling);

  private:
    void Warn(const std::optional<std::string>& message, const void* window, bool visible);

    PrivateValueFile file_;
    MessageDialogs& dialogs_;
    bool warned_ = false;
};

}  // namespace daduz
