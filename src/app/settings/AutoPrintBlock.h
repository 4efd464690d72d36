#pragma once

#include <QPointer>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Task.h"
#include "output/AutoPrintSettings.h"

class QWidget;

namespace daduz {

class AutomationPass;
class PraloShell;
class QtStackLayout;
class TokenText;
class UButton;

// The settings window's block of the watched folder: the switch, the folder, the label and
// the label printer, the hint and the automation status lines, kept current while the
// window lives. Building it starts the automation passes.
class AutoPrintBlock {
  public:
    static constexpr const char* kHint =
        "Файлы CSV или JSON. Копии задаёт столбец «Количество». После обработки файлы "
        "перемещаются в папку «Отправлено на печать» или «Ошибки». Автопечать работает, пока "
        "открыта программа.";
    static constexpr const char* kNone = "Не выбрана";

    AutoPrintBlock(PraloShell& shell, QWidget* window, QtStackLayout& rows);
    ~AutoPrintBlock();
    AutoPrintBlock(const AutoPrintBlock&) = delete;
    AutoPrintBlock& operator=(const AutoPrintBlock&) = delete;

    void Refresh();
    void Save(AutoPrintSettings settings);
    void Toggle();
    Task<void> ChooseFolder();
    Task<void> ChooseDaduz();
    const AutoPrintSettings& Current() const { return current_; }

    // The label printers as (queue, name); the single "none" item without one.
    static std::vector<std::pair<std::string, std::string>> PrinterItems();

  private:
    QWidget* Row(const std::string& key, const std::string& caption, QWidget* control);

    PraloShell& shell_;
    QPointer<QWidget> window_;
    AutomationPass* pass_ = nullptr;
    AutoPrintSettings current_;
    std::string saveFailure_;
    UButton* enabled_ = nullptr;
    TokenText* folder_ = nullptr;
    TokenText* daduz_ = nullptr;
    TokenText* ok_ = nullptr;
    TokenText* error_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
