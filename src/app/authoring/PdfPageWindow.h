#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/base/Task.h"

namespace daduz {

class DialogWindow;
class QtDialogWindow;
class UButton;
class UiBuilder;
class UiWindow;

// "Выберите страницу — <file>": which page of a PDF of several pages becomes the picture.
// One row per page; a click chooses it, a double click or "Импортировать" takes it; arrows,
// Home and End move the choice and Enter takes it.
class PdfPageWindow {
  public:
    static constexpr const char* kId = "pdf-page";

    PdfPageWindow(UiBuilder& builder, const std::string& fileName, int pageCount);
    ~PdfPageWindow();
    PdfPageWindow(const PdfPageWindow&) = delete;
    PdfPageWindow& operator=(const PdfPageWindow&) = delete;

    // The chosen page from 1; none when cancelled, closed or stopped through `stop`.
    Task<std::optional<int>> Show(UiWindow& owner, std::stop_token stop = {});
    static Task<std::optional<int>> Choose(UiBuilder& builder, UiWindow& owner,
                                           std::string fileName, int pageCount,
                                           std::stop_token stop);

    void Select(int page);
    int Selected() const { return selected_; }
    // Takes the selected page and closes.
    void Import();

    // For its tests.
    QtDialogWindow* Window() const { return window_; }
    UButton* ImportButton() const { return import_; }
    UButton* PageButton(int page) const { return pages_.at(static_cast<size_t>(page - 1)); }

  private:
    std::unique_ptr<DialogWindow> made_;
    QtDialogWindow* window_ = nullptr;
    UButton* import_ = nullptr;
    std::vector<UButton*> pages_;
    int selected_ = 0;
};

}  // namespace daduz
