#pragma once

#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Task.h"

class QVBoxLayout;
class QWidget;

namespace daduz {

class DialogWindow;
class QtDialogWindow;
class TokenBox;
class TokenText;
class UButton;
class UField;
class UiBuilder;
class UiWindow;
struct RoutedEvent;

struct ChoiceOption {
    std::string Value;
    std::string Caption;
};

// The empty list's own texts (the version history's "Нет версий").
struct ChoiceEmpty {
    bool Custom = false;
    std::string Title;
    std::string Hint;
};

// The searchable popup that picks one value from a list: the density and units choices,
// the toolbar, the fonts and faces of the inspector, the version history.
class ValuePicker {
  public:
    static constexpr const char* kId = "author-choice";

    using Option = ChoiceOption;
    using Empty = ChoiceEmpty;

    // "author-choice.options." + the first 16 hex digits of SHA-256 of key + "|" + value.
    static std::string RowId(const std::string& key, const std::string& value);

    // Invalid data before any window is made when two options share a value.
    ValuePicker(UiBuilder& builder, std::string key, std::string title,
                std::vector<Option> options, Empty empty = Empty());
    ~ValuePicker();
    ValuePicker(const ValuePicker&) = delete;
    ValuePicker& operator=(const ValuePicker&) = delete;

    // Shows the popup over `owner`: the picked value, none when closed otherwise.
    Task<std::optional<std::string>> Show(UiWindow& owner);
    static Task<std::optional<std::string>> Pick(UiBuilder& builder, UiWindow& owner,
                                                 std::string key, std::string title,
                                                 std::vector<Option> options, Empty empty = Empty());

    // For its tests.
    QtDialogWindow* Window() const { return window_; }
    UField* Search() const { return search_; }
    const std::vector<UButton*>& Rows() const { return rows_; }
    QWidget* EmptyPanel() const { return empty_; }
    QWidget* ListFrame() const;
    TokenText* EmptyTitle() const { return emptyTitle_; }
    TokenText* EmptyHint() const { return emptyHint_; }

  private:
    void Fill();
    void OnKey(RoutedEvent& routed);
    void Pick(const std::string& value);

    UiBuilder& builder_;
    std::string key_;
    std::string title_;
    std::vector<Option> options_;
    std::unique_ptr<DialogWindow> made_;
    QtDialogWindow* window_ = nullptr;
    UField* search_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    TokenBox* frame_ = nullptr;
    QWidget* empty_ = nullptr;
    TokenText* emptyTitle_ = nullptr;
    TokenText* emptyHint_ = nullptr;
    std::vector<UButton*> rows_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
