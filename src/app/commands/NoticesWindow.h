#pragma once

#include <memory>
#include <string>
#include <vector>

#include "authoring/NoticeFile.h"
#include "core/base/Task.h"

class QWidget;

namespace daduz {

class DialogWindow;
class QtDialogWindow;
class UiBuilder;
class UiWindow;

// "Лицензии сторонних компонентов": the notices of the components the program uses, read
// afresh from Resources/Third-party notices window.txt each time it opens.
class NoticesWindow {
  public:
    static constexpr const char* kId = "notices";
    static constexpr const char* kTitle = "Лицензии сторонних компонентов";
    static constexpr const char* kFile = "Third-party notices window.txt";

    // A bad notices file fails here, before any window is made.
    NoticesWindow(UiBuilder& builder, std::vector<NoticeSection> sections);
    ~NoticesWindow();
    NoticesWindow(const NoticesWindow&) = delete;
    NoticesWindow& operator=(const NoticesWindow&) = delete;

    QtDialogWindow* Window() const { return window_; }
    Task<void> Show(UiWindow& owner);
    // Reads the program's notices and shows them over `owner` until closed.
    static Task<void> Open(UiBuilder& builder, UiWindow& owner);
    static std::string ResourcePath();

  private:
    std::unique_ptr<DialogWindow> made_;
    QtDialogWindow* window_ = nullptr;
};

}  // namespace daduz
