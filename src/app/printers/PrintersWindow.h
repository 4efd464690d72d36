#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/printers/WindowPrintDialogs.h"
#include "core/base/Task.h"
#include "print/jobs/PrinterDescription.h"
#include "print/runs/DaduzSettingsForm.h"
#include "print/runs/PrinterSettings.h"
#include "print/runs/PrinterSettingsStore.h"
#include "print/transport/DaduzPrintDispatcher.h"
#include "print/transport/IDaduzPrinterTransport.h"
#include "print/transport/PrintJournal.h"
#include "print/transport/PrinterLinkResult.h"
#include "print/transport/PrinterQueueState.h"
#include "ui/qt/base/QtWindow.h"

class QLabel;
class QVBoxLayout;

namespace daduz {

class Dot;
class FieldNote;
class UButton;
class UDaduz;
class UField;
class UiBuilder;
struct PrintersFlows;

// The system's print queues with their link state, and for a label printer its settings
// form, the test label and the print journal. One at a time; the main window keeps it.
class PrintersWindow final : public QtWindow {
  public:
    struct Parts {
        UiBuilder& Builder;
        PrinterSettingsStore Store;
        PrintJournal Journal;
        std::shared_ptr<IDaduzPrinterTransport> Transport;  // none: the CUPS transport
    };

    static constexpr const char* kId = "printers";
    static constexpr const char* kTitle = "Принтеры";

    explicit PrintersWindow(Parts parts);
    ~PrintersWindow() override;

    // Reads settings, the queues and their link states, and rebuilds the window.
    Task<void> Refresh();
    // Whether the form may be left (asks about unsaved changes).
    Task<bool> LeaveForm();
    // Whether the window may close now; never closes it itself.
    Task<bool> BeforeClose();
    Task<void> SelectAfterAsking(std::string queue);
    void Select(std::string queue);
    Task<void> CheckLink(PrinterDescription printer);
    // The actions behind "Сохранить" (save and close) and "Пробная этикетка".
    Task<void> SaveAndClose();
    Task<void> TestLabel();

    const std::vector<PrinterDescription>& Printers() const { return printers_; }
    const std::optional<std::string>& Selected() const { return selected_; }
    DaduzSettingsForm* Form() const { return form_.get(); }
    UButton* SaveButton() const { return save_; }
    UButton* TestButton() const { return test_; }
    UDaduz* StatusText() const { return status_; }
    bool Loading() const { return loading_; }
    // The form's edits as the user makes them (the field's text, a media or exit key).
    void EditField(DaduzSettingsForm::Field field, const std::string& text);
    void ChooseMedia(const std::string& key);
    void ChooseExit(const std::string& key);
    void ShowJournal(bool shown);
    // The texts of the journal tab's rows, as shown.
    std::vector<std::vector<std::string>> JournalTexts() const;
    // The titles of the list's rows, in order.
    std::vector<std::string> RowTitles() const;
    // The journal tab's button ("Журнал печати, N"), while a printer is shown.
    UButton* JournalTab() const { return journalTab_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    friend struct PrintersFlows;

    void ReadSettings();
    void FillRows();
    void FillDetail();
    void ShowPage();
    void ShowLink();
    void ChangeCheck();
    QWidget* SettingsPage(const PrinterDescription& printer);
    QWidget* JournalPage(const std::vector<JsonValue>& entries);
    // The queue's journal entries; none when the journal cannot be read.
    std::vector<JsonValue> JournalEntries(const std::string& queue) const;
    static std::string JournalCaption(size_t entries);
    // Size and time of the journal file: a change means new entries to show.
    std::string JournalSignature() const;
    // Rebuilds the journal tab's count and page when the journal changed since they were made.
    void FollowJournal();
    QWidget* DaduzForm(const PrinterDescription& printer);
    void ShowPreview(const DaduzPrinterProfile& profile);
    const PrinterDescription* SelectedPrinter() const;
    std::optional<PrinterLinkResult> LinkOf(const std::string& queue) const;
    // Saves the form: the stored profile, or none while a field is invalid.
    std::optional<DaduzPrinterProfile> SaveNow();
    Task<void> ToggleDefault();
    Task<void> CloseAfterAsking();
    Task<void> RefreshAfterAsking();

    UiBuilder& builder_;
    PrinterSettingsStore store_;
    PrintJournal journal_;
    DaduzPrintDispatcher dispatcher_;
    WindowPrintDialogs dialogs_;

    std::vector<PrinterDescription> printers_;
    std::vector<PrinterDescription> checking_;  // the list a refresh checks the links of
    std::map<std::string, PrinterQueueState> states_;
    std::map<std::string, PrinterLinkResult> links_;
    PrinterSettings settings_;
    std::optional<std::string> damaged_;
    std::optional<std::string> selected_;
    int64_t generation_ = 0;
    bool loading_ = false;
    bool listFailed_ = false;
    bool journalShown_ = false;
    bool closeAllowed_ = false;
    bool asking_ = false;
    bool opened_ = false;
    std::unique_ptr<DaduzSettingsForm> form_;
    // False once the window is gone: a flow waiting on a worker checks it before it goes on.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    QVBoxLayout* list_ = nullptr;
    QVBoxLayout* header_ = nullptr;
    QVBoxLayout* tabs_ = nullptr;
    QVBoxLayout* page_ = nullptr;
    UDaduz* banner_ = nullptr;
    // The queue and the note of an answer about its test label, shown in the banner.
    std::optional<std::pair<std::string, std::string>> answerNote_;
    UDaduz* headerStatus_ = nullptr;
    Dot* headerDot_ = nullptr;
    UButton* journalTab_ = nullptr;
    std::string journalSeen_;
    UDaduz* status_ = nullptr;
    UButton* test_ = nullptr;
    UButton* save_ = nullptr;
    QWidget* settingsPage_ = nullptr;
    QWidget* journalPage_ = nullptr;
    std::map<DaduzSettingsForm::Field, UField*> fields_;
    std::map<DaduzSettingsForm::Field, FieldNote*> notes_;
    UButton* exit_ = nullptr;
    QLabel* preview_ = nullptr;
    UDaduz* previewCaption_ = nullptr;
    UDaduz* routeHint_ = nullptr;
    std::vector<std::vector<std::string>> journalTexts_;
    std::vector<std::string> rowTitles_;
};

}  // namespace daduz
