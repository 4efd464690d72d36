#pragma once

#include <optional>
#include <string>
#include <vector>

#include "authoring/SettingsRows.h"
#include "core/base/Task.h"

namespace daduz {

class DataTableViewport;
class QtDialogWindow;
class UButton;
class UiBuilder;
class UiWindow;

// A small modal list of choices with "Отмена" last: the chosen key, none when cancelled or
// closed. Up, Down, Home and End move the selected row; Enter and Space choose it. Only the
// rows near the view are built, so a list of thousands opens at once.
class SettingChoiceDialog {
  public:
    static constexpr const char* kId = "setting-choice";

    // Refuses two choices with one key before any window is made.
    SettingChoiceDialog(UiBuilder& builder, std::string title, std::vector<SettingChoice> choices,
                        bool contentRows = false);
    ~SettingChoiceDialog();
    SettingChoiceDialog(const SettingChoiceDialog&) = delete;
    SettingChoiceDialog& operator=(const SettingChoiceDialog&) = delete;

    Task<std::optional<std::string>> Show(UiWindow& owner);
    static Task<std::optional<std::string>> Pick(UiBuilder& builder, UiWindow& owner,
                                                 std::string title,
                                                 std::vector<SettingChoice> choices,
                                                 bool contentRows = false);

    QtDialogWindow* Window() const { return window_; }
    // Row k's button while it is built (choice k, the cancel row last); null otherwise.
    UButton* Row(size_t k) const;
    size_t RowCount() const { return ids_.size(); }
    size_t Selected() const { return selected_; }
    DataTableViewport* View() const { return view_; }

  private:
    void Select(size_t row);
    UButton* MakeRow(size_t k);

    std::vector<SettingChoice> choices_;
    std::vector<std::string> ids_;
    bool contentRows_ = false;
    std::unique_ptr<class DialogWindow> made_;
    QtDialogWindow* window_ = nullptr;
    DataTableViewport* view_ = nullptr;
    UiBuilder& builder_;
    size_t selected_ = 0;
    bool open_ = true;
};

}  // namespace daduz
