#pragma once

#include <optional>
#include <string>
#include <vector>

#include "authoring/SettingsRows.h"
#include "core/base/Task.h"

namespace daduz {

class QtDialogWindow;
class UButton;
class UiBuilder;
class UiWindow;

// A small modal list of choices with "Отмена" last: the chosen key, none when cancelled or
// closed. Up, Down, Home and End move the selected row; Enter and Space choose it.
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
                                                 std::vector<SettingChoice> choices);

    QtDialogWindow* Window() const { return window_; }
    const std::vector<UButton*>& Rows() const { return rows_; }
    size_t Selected() const { return selected_; }

  private:
    void Select(size_t row);

    std::vector<SettingChoice> choices_;
    std::unique_ptr<class DialogWindow> made_;
    QtDialogWindow* window_ = nullptr;
    std::vector<UButton*> rows_;
    size_t selected_ = 0;
    bool open_ = true;
};

}  // namespace daduz
