#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "authoring/BarcodeChooser.h"
#include "core/base/Task.h"

class QLabel;
class QVBoxLayout;
class QWidget;

namespace daduz {

class DialogWindow;
class Executor;
class QtDialogWindow;
class TokenText;
class UButton;
class UField;
class UiBuilder;
class UiWindow;
struct RoutedEvent;

// The modal kind chooser of barcodes: groups on the left with their counts, the kinds of
// the chosen group (or every match of the search) on the right, each with its sample.
class BarcodeKindWindow {
  public:
    static constexpr const char* kId = "author-choice";
    static constexpr const char* kTitle = "Тип штрихкода";

    // `current`: the kind of the barcode being changed; none for a new barcode (which may
    // also get "qrTemplate").
    BarcodeKindWindow(UiBuilder& builder, std::optional<std::string> current);
    ~BarcodeKindWindow();
    BarcodeKindWindow(const BarcodeKindWindow&) = delete;
    BarcodeKindWindow& operator=(const BarcodeKindWindow&) = delete;

    Task<std::optional<std::string>> Show(UiWindow& owner);
    static Task<std::optional<std::string>> Pick(UiBuilder& builder, UiWindow& owner,
                                                 std::optional<std::string> current);

    // For its tests.
    QtDialogWindow* Window() const { return window_; }
    UField* Search() const { return search_; }
    const std::vector<UButton*>& Rows() const { return rows_; }
    const std::vector<UButton*>& Groups() const { return groups_; }
    const std::vector<TokenText*>& Counts() const { return counts_; }
    QWidget* EmptyPanel() const { return empty_; }
    const BarcodeChooser& Chooser() const { return chooser_; }
    // Pictures still waiting for their sample.
    size_t PicturesPending() const;

  private:
    QWidget* GroupColumn();
    QWidget* KindRow(const BarcodeChooser::Row& row);
    void Fill();
    void Choose(int group);
    void OnKey(RoutedEvent& routed);

    UiBuilder& builder_;
    BarcodeChooser chooser_;
    std::unique_ptr<DialogWindow> made_;
    QtDialogWindow* window_ = nullptr;
    UField* search_ = nullptr;
    QVBoxLayout* kinds_ = nullptr;
    QWidget* scroll_ = nullptr;
    QWidget* empty_ = nullptr;
    std::vector<UButton*> groups_;
    std::vector<TokenText*> counts_;
    std::vector<UButton*> rows_;
    UButton* currentRow_ = nullptr;
    std::optional<std::string> result_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<size_t> pending_ = std::make_shared<size_t>(0);
};

}  // namespace daduz
