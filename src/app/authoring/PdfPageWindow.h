#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <cstdint>
#include <vector>

#include <QImage>

#include "core/base/Task.h"

class QLabel;

namespace daduz {

class DialogWindow;
class QtDialogWindow;
class TokenText;
class UButton;
class UiBuilder;
class UiWindow;

// "Выберите страницу — <file>": which page of a PDF of several pages becomes the picture.
// One row per page with its small picture; a click chooses it, a double click or
// "Импортировать" takes it; arrows, Home and End move the choice and Enter takes it. While it
// is open the pages are checked and drawn small one by one; a page that cannot be read or
// drawn is marked "Повреждена" and cannot be taken.
class PdfPageWindow {
  public:
    static constexpr const char* kId = "pdf-page";
    // The longest side of a row's picture, device pixels (shown at half that on screen).
    static constexpr int kPictureLongest = 96;
    // What a page check found: the page's problem, or its picture (null: none drawn).
    struct PageLook {
        std::optional<std::string> Problem;
        QImage Picture;
    };
    // Ends early when the window closes.
    using PageCheck = std::function<Task<PageLook>(int page, std::stop_token stop)>;

    PdfPageWindow(UiBuilder& builder, const std::string& fileName, int pageCount);
    ~PdfPageWindow();
    PdfPageWindow(const PdfPageWindow&) = delete;
    PdfPageWindow& operator=(const PdfPageWindow&) = delete;

    // The chosen page from 1; none when cancelled, closed or stopped through `stop`.
    Task<std::optional<int>> Show(UiWindow& owner, std::stop_token stop = {});
    static Task<std::optional<int>> Choose(UiBuilder& builder, UiWindow& owner,
                                           std::string fileName, int pageCount,
                                           std::stop_token stop, PageCheck check = {});

    // The checks of a PDF read once into memory: a page whose description cannot be read or
    // that cannot be drawn is marked with the reader's message, any other gets its small
    // picture, drawn and decoded off the interface thread.
    static PageCheck ChecksOf(std::shared_ptr<const std::vector<uint8_t>> bytes);

    void SetPageCheck(PageCheck check) { check_ = std::move(check); }
    void Select(int page);
    // Marks a page that cannot be read: shown, not choosable, named in the note above.
    void Damage(int page, const std::string& problem);
    const std::set<int>& Damaged() const { return damaged_; }
    // Shows the page's small picture in its row.
    void Picture(int page, const QImage& picture);
    int Selected() const { return selected_; }
    // Takes the selected page and closes; a damaged one stays.
    void Import();

    // For its tests.
    QtDialogWindow* Window() const { return window_; }
    UButton* ImportButton() const { return import_; }
    UButton* PageButton(int page) const { return pages_.at(static_cast<size_t>(page - 1)); }
    TokenText* Note() const { return note_; }
    QLabel* PagePicture(int page) const { return pictures_.at(static_cast<size_t>(page - 1)); }

  private:
    struct Checking;
    static Task<void> CheckPages(std::shared_ptr<Checking> checking);

    std::unique_ptr<DialogWindow> made_;
    QtDialogWindow* window_ = nullptr;
    UButton* import_ = nullptr;
    std::vector<UButton*> pages_;
    std::vector<TokenText*> marks_;
    std::vector<QLabel*> pictures_;
    TokenText* note_ = nullptr;
    std::set<int> damaged_;
    PageCheck check_;
    int selected_ = 0;
};

}  // namespace daduz
