#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "authoring/SettingsRows.h"
#include "core/base/Task.h"

class QWidget;

namespace daduz {

class AutoPrintBlock;
class DialogWindow;
class IUpdateSource;
class PraloShell;
class QtDialogWindow;
class QtStackLayout;
class TokenText;
class UButton;

// What the settings window reads outside the main window; the program's own by default.
struct SettingsServices {
    // The update service; none: the updates block says checks are unavailable.
    IUpdateSource* Updates = nullptr;
    std::function<bool()> PrintingNow;
    // The remembered size → printer pairs and forgetting one (raises on a failed write).
    std::function<std::vector<RememberedPrinter>()> Remembered;
    std::function<void(const std::string& sizeKey)> Forget;
    // Installed printers: id → name.
    std::function<std::vector<std::pair<std::string, std::string>>()> Installed;
    std::string DisplayVersion;
};

// "Настройки": one row per preference, each value on a drop-down button whose short menu
// applies the choice at once and saves it; the hints switch; the updates block. At most one
// per main window: asking again brings it forward. A child of the main window.
class SettingsWindow final : public QObject {
  public:
    static constexpr const char* kId = "settings";
    static constexpr const char* kTitle = "Настройки";

    // The services every window of the program uses; tests set their own first.
    static SettingsServices& Services();

    // Opens the window, or brings the open one forward.
    static SettingsWindow& Show(PraloShell& shell);
    static SettingsWindow* Find(const PraloShell& shell);
    ~SettingsWindow() override;

    QtDialogWindow* Window() const { return window_; }
    UButton* Row(const std::string& key) const;
    UButton* Hints() const { return hints_; }
    AutoPrintBlock* AutoPrint() const { return autoPrint_.get(); }
    // The menu of a row while it is open.
    QMenu* Menu() const { return menu_; }
    void Refresh();

    // The row's choice action: its menu, then the choice applied and saved.
    Task<void> Choose(std::string row);
    // The menu of one row: the chosen key, none when it closed otherwise.
    Task<std::optional<std::string>> SettingPopup(UButton* anchor, std::string row,
                                                  std::vector<SettingChoice> choices,
                                                  std::optional<std::string> current);
    // Applies a row's choice; a key the row does not offer changes nothing (InvalidDataError).
    void Apply(const std::string& row, const std::string& choice);
    void SetHints(bool on);

  private:
    SettingsWindow(PraloShell& shell, SettingsServices services);
    void Build();
    void AddRow(QtStackLayout& rows, const std::string& key);
    void AddUpdates(QtStackLayout& rows);
    void RefreshUpdates();
    Task<void> Check();

    PraloShell& shell_;
    SettingsServices services_;
    std::unique_ptr<DialogWindow> made_;
    QtDialogWindow* window_ = nullptr;
    std::vector<std::pair<std::string, UButton*>> rows_;
    UButton* hints_ = nullptr;
    QPointer<QMenu> menu_;
    UButton* check_ = nullptr;
    UButton* openUpdates_ = nullptr;
    TokenText* updateMessage_ = nullptr;
    UButton* autoCheck_ = nullptr;
    bool checking_ = false;
    std::string lastResult_;
    int updatesToken_ = -1;
    std::unique_ptr<AutoPrintBlock> autoPrint_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
