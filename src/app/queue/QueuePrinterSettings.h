#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QObject>
#include <QPointer>

#include "core/base/Task.h"
#include "print/jobs/DaduzPrinterProfile.h"
#include "print/runs/DaduzSettingsForm.h"
#include "print/runs/PrintTarget.h"

class QWidget;

namespace daduz {

class Dot;

class DaduzPrintDispatcher;
class FieldNote;
class IDaduzPrinterTransport;
class UButton;
class UDaduz;
class UField;
class UiBuilder;
class UiWindow;
class WindowPrintDialogs;

// The print screen's label printer settings: what the user changed prints from this screen
// only until saved; leaving the screen or the printer with changes asks first. Interface
// thread only.
class QueuePrinterSettings {
  public:
    struct Parts {
        UiBuilder* Builder = nullptr;
        // The printer settings file and the print journal.
        std::string SettingsPath;
        std::string JournalPath;
        // None: the system's raw transports.
        std::shared_ptr<IDaduzPrinterTransport> Transport;
        // The owner of this part's dialogs: the print screen when open, else the main window.
        std::function<UiWindow&()> Owner;
        // After a save, a test status or a folding: the screen shows the new state.
        std::function<void()> Refresh;
        // A press on «Проверить связь»: the shown printer checked afresh. None: Refresh.
        std::function<void()> CheckLink;
    };

    static constexpr const char* kPrefix = "editor.print.queue.settings.";
    static constexpr const char* kNotOut =
        "Этикетка не вышла. Проверьте питание принтера, крышку и рулон. Затем нажмите «Проверить "
        "связь».";

    explicit QueuePrinterSettings(Parts parts);
    ~QueuePrinterSettings();
    QueuePrinterSettings(const QueuePrinterSettings&) = delete;
    QueuePrinterSettings& operator=(const QueuePrinterSettings&) = delete;

    // Print mode opened: the body folds, nothing unsaved is left, and closing `screen` asks
    // while settings are unsaved or a field is invalid.
    void Opened(QWidget& screen);
    // The settings panel of a target for a label of width × height mm; the note for a sheet
    // printer.
    QWidget* Block(const PrintTarget& target, double width, double height);
    // The target as the queue prints to it: with the unsaved profile of a label printer.
    PrintTarget Applied(PrintTarget target) const;
    // The footer's start button follows the fields: disabled while one is invalid.
    void Follow(UButton* go, bool startable);

    const std::optional<DaduzPrinterProfile>& Unsaved() const { return unsaved_; }
    bool Invalid() const;
    bool Changed() const { return unsaved_.has_value() || Invalid(); }
    bool Unfolded() const { return unfolded_; }
    const std::string& TestStatus() const { return testStatus_; }
    const std::string& LinkProblem() const { return linkProblem_; }
    // A link check answered for the shown printer: a problem unfolds the body once per
    // printer and opening; an answer clears a test label's problem.
    void Linked(const std::string& queue, const std::optional<std::string>& problem);

    // True when the caller may go on: nothing changed, or the user saved or dropped it.
    Task<bool> Leave();
    // Leave, and the screen may then close without asking again.
    Task<bool> Release();
    // Another printer chosen: after Leave agreed, `chosen` takes it and the changes go;
    // the screen is rebuilt either way (the dropdown goes back on a refusal).
    Task<void> Switch(std::function<void()> chosen);
    Task<bool> Save();
    void Forget();
    Task<void> TestDaduz();

  private:
    class CloseGuard;
    void Check();
    void Edit(DaduzSettingsForm::Field field, const std::string& text);
    void ShowStatus();
    Task<void> Guarded(QPointer<QWidget> screen);
    Task<void> SaveClicked();
    Task<void> ToggleDefault(std::string queue);
    Task<void> Failed(std::exception_ptr failure);
    std::optional<PrintTarget> Current() const;

    Parts parts_;
    std::unique_ptr<WindowPrintDialogs> dialogs_;
    std::unique_ptr<DaduzPrintDispatcher> dispatcher_;
    std::optional<PrintTarget> target_;
    std::unique_ptr<DaduzSettingsForm> form_;
    std::optional<DaduzPrinterProfile> unsaved_;
    std::map<std::string, DaduzPrinterProfile> stored_;
    std::set<std::string> unfoldedFor_;
    std::string testStatus_;
    std::string linkProblem_;
    bool unfolded_ = false;
    bool leaveConfirmed_ = false;
    bool asking_ = false;
    double width_ = 0;
    double height_ = 0;
    QPointer<QWidget> guarded_;
    QObject* guard_ = nullptr;
    QPointer<UButton> go_;
    bool startable_ = false;
    std::map<int, QPointer<UField>> fields_;
    std::map<int, FieldNote*> notes_;
    QPointer<UDaduz> status_;
    QPointer<UDaduz> banner_;
    // The link row: its dot and the connection text the last answer is added to.
    QPointer<Dot> linkDot_;
    QPointer<UDaduz> linkText_;
    std::string connection_;
    QPointer<UDaduz> summary_;
    QPointer<UButton> save_;
    QPointer<UButton> test_;
    QPointer<QWidget> gap_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
