#pragma once

#include <QImage>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/home/IHomeWindowOwner.h"
#include "core/base/Task.h"
#include "home/HomeDetail.h"
#include "home/HomeSceneCache.h"
#include "home/RecentHistory.h"
#include "ui/qt/base/QtWindow.h"

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;

namespace daduz {

class InterfaceMenus;
class QtStackLayout;
class QtWindows;
class UButton;
class UDaduz;
class UPanel;
class UiBuilder;

// The start window "Начало работы": the three ways to begin, the last twelve documents
// with a small picture and a detail line each, a large preview of the selected one with
// "Открыть документ" and "Показать в папке", and a label file dropped on it opens.
//
// The list files are read once, here; afterwards the window only writes them. Pictures
// and the preview are read, hashed, parsed, built and drawn on the worker pool; rows show
// at once with empty frames and take their pictures when they arrive, if the list was not
// rebuilt (the reload generation) and the window is still open. The scene cache stays on
// the interface thread.
class HomeWindow final : public QtWindow {
  public:
    using Recent = RecentHistory::Recent;
    static constexpr const char* kTitle = "Начало работы";
    static constexpr const char* kClearText = "Очистить историю?\nФайлы останутся на компьютере.";
    static constexpr const char* kUnavailable = "Документ недоступен или формат не поддерживается";

    // `windows` registers the window with the program's window hooks; without it the
    // builder context alone knows it.
    HomeWindow(IHomeWindowOwner& owner, UiBuilder& builder, QtWindows* windows = nullptr);
    ~HomeWindow() override;

    // After a document was opened, added or saved: first in the list, files written.
    void Remember(std::string_view path);
    Task<void> OpenMenuRecent(std::string id);
    // "Показать в папке" of the selected document.
    Task<void> RevealSelected();
    void RefreshMetadata();

    // The recent-files menu: this window's entries, or the list file's without a window.
    static std::vector<std::pair<std::string, std::string>> MenuEntries(const HomeWindow* window,
                                                                        const std::string& profile);
    // The listed path of a menu choice: from the window's list, or the list file without one.
    static std::optional<std::string> MenuPath(const HomeWindow* window, const std::string& profile,
                                               const std::string& id);
    // A menu choice: through the window, or without one the owner's open of the listed path.
    static Task<void> OpenMenuEntry(HomeWindow* window, IHomeWindowOwner& owner,
                                    std::string profile, std::string id);
    static std::vector<Recent> ReadClosed(const std::string& profile) {
        return RecentHistory::ReadClosed(profile);
    }
    static void RememberClosed(const std::string& profile, std::string_view path) {
        RecentHistory::RememberClosed(profile, path);
    }
    static std::vector<std::pair<std::string, std::string>> MenuRecents(
        const std::vector<Recent>& entries) {
        return RecentHistory::MenuRecents(entries);
    }

    void Reload();
    void Select(std::optional<Recent> entry);

    // What the window shows, for its tests and the benchmark.
    const RecentHistory& History() const { return history_; }
    const std::optional<Recent>& Selected() const { return selected_; }
    uint64_t Generation() const { return generation_; }
    // Picture and preview jobs not yet back on the interface thread.
    int Pending() const { return pending_; }
    bool PreviewShown() const { return previewShown_; }
    size_t Cached() const { return cache_.Count(); }
    UButton* RowButton(const std::string& id) const;
    // The picture a row shows; a null image while it has none.
    QImage RowPicture(const std::string& id) const;
    std::string DetailText(const std::string& id) const;
    std::string ErrorText() const;
    std::string PreviewDetailText() const;
    UButton* OpenButton() const { return open_; }
    UButton* RevealButton() const { return reveal_; }
    UButton* ClearButton() const { return clear_; }
    // The present moment as Unix milliseconds and the local UTC offset; the system clock
    // unless a test sets them.
    std::function<int64_t()> Now;
    std::function<int()> OffsetMinutes;
    // Called after each picture or preview that arrived.
    std::function<void()> PictureArrived;

    // A picture drawn off the interface thread, or why it could not be.
    struct Drawn;

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct Row {
        QPointer<UButton> Button;
        QPointer<QWidget> Frame;
        QPointer<UDaduz> Detail;
        QImage Picture;
    };
    void Build();
    QWidget* Tile(const char* id, const char* title, const char* hint, const char* icon,
                  bool primary, std::function<Task<void>()> action);
    QWidget* MakeRow(const Recent& entry, uint64_t generation);
    void Picture(const Recent& entry, uint64_t generation);
    void ShowPreview(const Recent& entry, uint64_t selection);
    // Reads, builds and draws `path` off the interface thread; `done` runs on it while the
    // window lives.
    void Draw(const std::string& path, bool preview, std::function<void(Drawn)> done);
    struct Job;
    void Lookup(const std::shared_ptr<Job>& job);
    void Finish(Job& job, Drawn drawn);
    bool Current(uint64_t generation) const;
    bool Free() const;
    std::optional<std::string> Welcome(const QMimeData* data) const;
    void RemoveRow(const std::string& id, uint64_t generation);
    Task<void> ClearHistory();
    Task<void> OpenSelected();
    Task<void> OpenDropped(std::string path);
    void Keys(RoutedEvent& routed);
    HomeDetail::Units Units() const;
    int64_t NowMs() const;

    IHomeWindowOwner& owner_;
    UiBuilder& builder_;
    QtStackLayout* list_ = nullptr;
    QWidget* listPanel_ = nullptr;
    UDaduz* previewDetail_ = nullptr;
    UDaduz* previewTitle_ = nullptr;
    UDaduz* previewError_ = nullptr;
    UButton* open_ = nullptr;
    UButton* reveal_ = nullptr;
    UButton* clear_ = nullptr;
    QWidget* empty_ = nullptr;
    UPanel* previewHost_ = nullptr;
    UPanel* previewBacking_ = nullptr;
    std::unique_ptr<InterfaceMenus> menus_;
    RecentHistory history_;
    std::optional<Recent> selected_;
    std::map<std::string, Row> rows_;
    std::map<std::string, HomeDetail::Metadata> metadata_;
    HomeSceneCache cache_;
    // Content hashes being built, with the jobs waiting for them.
    std::map<std::string, std::vector<std::shared_ptr<Job>>> building_;
    std::string previewProblem_;
    uint64_t generation_ = 0;
    uint64_t selection_ = 0;
    bool previewShown_ = false;
    double previewWidth_ = 0;
    double previewHeight_ = 0;
    int pending_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The window's work on the pool: skipped once the window went, and waited for when it
    // is destroyed, so nothing it started still draws while the program ends.
    struct Flight;
    std::shared_ptr<Flight> flight_;
};

}  // namespace daduz
