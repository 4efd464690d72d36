#pragma once

#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "app/symbols/ISymbolWindowOwner.h"
#include "core/base/Task.h"
#include "core/storage/Paths.h"
#include "templates/SymbolBrowser.h"
#include "templates/SymbolKeys.h"

class QMenu;
class QWidget;
class QScrollArea;
class QVBoxLayout;

namespace daduz {

class DialogWindow;
class QtDialogWindow;
class SymbolFace;
class SymbolGridPanel;
class SymbolPreview;
class SymbolStore;
class TokenBox;
class TokenText;
class UButton;
class UField;
class UiBuilder;
struct RoutedEvent;

// "Знаки и символы": the built-in symbols and the user's own library of one main window,
// searched by name, id or sign, in categories; a chosen symbol goes onto the label that was
// open when the window opened, as a picture. Own symbols are imported from PNG, JPEG and
// PDF files and kept in own categories. The window opens with the built-in symbols at once;
// the personal library is opened (its files checked) on the workers and shown when ready.
// Every command runs one at a time; a label closed or replaced meanwhile closes the window.
//
// Held by shared pointers: work still running when the window closes keeps it until it
// ends, then drops its results. Interface thread only.
class SymbolWindow final : public std::enable_shared_from_this<SymbolWindow> {
  public:
    static constexpr const char* kId = "symbols";
    static constexpr const char* kTitle = "Знаки и символы";
    static constexpr const char* kOriginGone = "Исходная этикетка закрыта или заменена.";
    // What an action started against a closed label ends with, silently.
    static constexpr const char* kOriginClosed = "Исходная этикетка закрыта.";
    static constexpr const char* kThumbnailFailed = "Не удалось прочитать символ: ";
    static constexpr const char* kPickerTitle = "Личные символы: PNG, JPEG или PDF";

    // Reads the built-in catalogue (a missing or damaged one fails here: no window).
    static std::shared_ptr<SymbolWindow> Make(ISymbolWindowOwner& owner);
    ~SymbolWindow();
    SymbolWindow(const SymbolWindow&) = delete;
    SymbolWindow& operator=(const SymbolWindow&) = delete;

    // Shows it as an additional window of the main window; not awaited.
    void Open();
    QtDialogWindow* Window() const { return window_; }
    bool Closed() const { return closed_; }
    bool Visible() const;
    void Activate();
    void FocusSearch();
    // Run once when the window has closed.
    std::function<void()> Gone;

    // The picked files (an empty text for one without a local path); the toolkit's file
    // panel unless replaced (tests).
    std::function<Task<std::vector<std::string>>()> PickFiles;
    // The page of a PDF of several pages; the page window unless replaced (tests).
    std::function<Task<std::optional<int>>(Paths::Selection file, int count)> ChoosePage;

    // For checks.
    std::shared_ptr<SymbolStore> Library() const { return library_; }
    bool Busy() const { return busy_; }
    int32_t ReloadCount() const { return reloadCount_; }
    const std::vector<SymbolBrowser::Item>& ShownItems() const { return visible_; }
    const std::string& SelectedCategory() const { return selectedCategory_; }
    const std::optional<std::string>& SelectedItem() const { return selectedItem_; }
    UField* Search() const { return search_; }
    UButton* UploadButton() const { return upload_; }
    UButton* AddButton() const { return add_; }
    UButton* CreateButton() const { return create_; }
    UButton* DeleteButton() const { return deleteCategory_; }
    UButton* Tile(const std::string& id) const;
    SymbolFace* TileFace(const std::string& id) const;
    SymbolPreview* Preview(const std::string& id) const;
    UButton* Row(const std::string& id) const;
    SymbolFace* RowFace(const std::string& id) const;
    std::string ErrorText() const;
    std::string WarningText() const;
    bool EmptyShown() const;
    // How many thumbnails this window began to make, and how many are being made.
    int64_t ThumbnailsStarted() const { return thumbnailsStarted_; }
    size_t ThumbnailsBeingMade() const { return pending_.size(); }
    std::string EmptyTitle() const;
    QMenu* OpenMenu() const;
    SymbolGridPanel* Tiles() const { return grid_; }

    // The window's commands, as its buttons, keys and menus start them.
    void Select(const std::string& id);
    void ChooseCategory(const std::string& id);
    Task<void> Action(std::function<Task<void>()> work);
    Task<void> Import();
    Task<void> Insert();
    Task<void> CreateCategory();
    Task<void> RenameCategory(std::string id);
    Task<void> DeleteCategory();
    Task<void> DeleteAsset(SymbolAsset asset, bool checkOrigin);
    Task<void> MoveAsset(SymbolAsset asset);
    void CategoryContext(const std::string& id);
    void AssetContext(const SymbolBrowser::Item& item);

  private:
    explicit SymbolWindow(ISymbolWindowOwner& owner);
    void Build();
    QWidget* BuildSidebar();
    QWidget* BuildResults();
    QWidget* BuildFooter();
    QWidget* CategoryRow(const SymbolBrowser::Row& row);
    QWidget* MakeTile(const SymbolBrowser::Item& item);
    static Task<void> OpenLibrary(std::shared_ptr<SymbolWindow> self);

    void Reload(bool scrollToTop);
    SymbolIndex Index() const;
    std::optional<std::string> Failure() const;
    bool CanUpload() const;
    void UpdateAdd();
    void RefreshActions();
    void ShowError(std::optional<std::string> text);
    void ShowBanners();
    void EnsureOrigin() const;
    void CheckOrigin();
    void CloseContext();
    // A menu row's action: the command through the action wrapper, while the window lives.
    std::function<Task<void>()> Command(std::function<Task<void>(SymbolWindow&)> command);
    void Closing();
    void Keyboard(RoutedEvent& routed);
    void BringIntoView(QWidget* widget);
    // Runs `work` on the interface queue after the event that asked for it.
    void Later(std::function<void(SymbolWindow&)> work);
    Task<std::optional<std::string>> NameForm(std::string title, std::string initial,
                                              std::optional<std::string> exclude);
    Task<std::optional<std::string>> MoveDialog(std::vector<SymbolCategory> categories,
                                                std::string choice);
    Task<std::optional<int>> PickPage(Paths::Selection file, int count);

    // Thumbnails.
    static Task<void> LoadThumbnail(std::shared_ptr<SymbolWindow> self, SymbolBrowser::Item item,
                                    QPointer<SymbolPreview> preview, int32_t count);
    void ReleaseImages();
    void RepaintEmptyPreviews();
    void UpdateInView();
    // Whether a cached picture is shown by one of the window's tiles, as they show now.
    std::function<bool(const std::string& key)> ShownOnScreen() const;
    bool RoomForAThumbnail() const;
    bool MakeRoomForAThumbnail() const;

    ISymbolWindowOwner& owner_;
    UiBuilder& builder_;
    std::unique_ptr<ISymbolOrigin> origin_;
    std::vector<BuiltinSymbol> builtins_;
    std::shared_ptr<SymbolStore> library_;
    std::string selectedCategory_ = SymbolBrowser::kAll;
    std::optional<std::string> selectedItem_;
    std::vector<SymbolBrowser::Item> visible_;
    std::vector<std::string> rowIds_;
    std::optional<std::string> lastError_;
    QPointer<QMenu> menu_;
    bool busy_ = false;
    bool closed_ = false;
    int32_t reloadCount_ = 0;
    std::map<std::string, UButton*> rows_;
    std::map<std::string, SymbolFace*> rowFaces_;
    std::map<std::string, UButton*> tiles_;
    std::map<std::string, SymbolFace*> tileFaces_;
    std::map<std::string, QPointer<SymbolPreview>> previews_;
    std::set<std::string> pending_;
    int loadSlots_ = 2;
    int64_t thumbnailsStarted_ = 0;
    std::stop_source cancel_;
    int64_t changedToken_ = 0;

    std::unique_ptr<DialogWindow> made_;
    QtDialogWindow* window_ = nullptr;
    UField* search_ = nullptr;
    UButton* upload_ = nullptr;
    UButton* add_ = nullptr;
    UButton* create_ = nullptr;
    UButton* deleteCategory_ = nullptr;
    QVBoxLayout* categoryList_ = nullptr;
    QScrollArea* categoryScroll_ = nullptr;
    QScrollArea* resultsScroll_ = nullptr;
    SymbolGridPanel* grid_ = nullptr;
    QWidget* empty_ = nullptr;
    TokenText* emptyTitle_ = nullptr;
    TokenText* emptyText_ = nullptr;
    TokenBox* errorBanner_ = nullptr;
    TokenBox* warningBanner_ = nullptr;
};

}  // namespace daduz
