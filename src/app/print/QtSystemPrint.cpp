/*
 * Shows one print dialog at a time over a window and reports the user's choice through a callback.
 * StartPrint builds a shared session holding the printer and callback, and the dialog's signal
 * handlers keep it alive after StartPrint returns. On finish, the printer's settings are turned
 * into a plain choice and told to the callback. The same step frees the file-wide flag that blocks
 * a second dialog and completes the task the UI context waits on.
 */
#include "app/print/QtSystemPrint.h"

#include <QPageRanges>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <memory>

#include "core/base/Task.h"
#include "ui/model/windows/UiContext.h"
#include "ui/model/windows/UiWindow.h"

namespace daduz {

namespace {

bool dialogOpen = false;

// One dialog's life: the printer it edits, and the callback told once however it ends.
struct Session {
    std::unique_ptr<QPrinter> Printer;
    SystemPrintPanel::Done Callback = nullptr;
    void* Token = nullptr;
    std::shared_ptr<CompletionSource<>> Ended = std::make_shared<CompletionSource<>>();
    bool Told = false;

    // Both finished and destroyed lead here, so only the first call counts. The flag is cleared
    // before the callback runs, so the callback sees no dialog open.
    void Tell(int32_t ok, const SheetPrintChoice* choice) {
        if (Told) {
            return;
        }
        Told = true;
        dialogOpen = false;
        Ended->SetResult();
        Callback(Token, ok, choice);
    }
};

// Takes the pointer by value: the coroutine frame then owns a share of the source while it is
// suspended.
Task<void> Until(std::shared_ptr<CompletionSource<>> ended) {
    auto wait = ended->Wait();
    co_await std::move(wait);
}

std::string Sides(QPrinter::DuplexMode mode) {
    switch (mode) {
        case QPrinter::DuplexLongSide:
        case QPrinter::DuplexAuto:
            return "two-sided-long-edge";
        case QPrinter::DuplexShortSide:
            return "two-sided-short-edge";
        default:
            return "one-sided";
    }
}

// Ranges stays empty unless the user picked a page range. With 10 pages, 8-15 becomes 8-10 and
// 12-15 is dropped; if nothing is left, 1-10 is used.
SheetPrintChoice ChoiceOf(const QPrinter& printer, int32_t pages) {
    SheetPrintChoice choice;
    choice.Queue = printer.printerName().toStdString();
    choice.Copies = std::max(1, printer.copyCount());
    choice.Collate = printer.collateCopies();
    choice.Sides = Sides(printer.duplex());
    if (printer.printRange() == QPrinter::PageRange) {
        for (const QPageRanges::Range& r : printer.pageRanges().toRangeList()) {
            const int32_t from = std::max(1, r.from);
            const int32_t to = std::min(pages, r.to);
            if (from <= to) {
                choice.Ranges.emplace_back(from, to);
            }
        }
        if (choice.Ranges.empty()) {
            choice.Ranges.emplace_back(1, pages);
        }
    }
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        choice.SaveTo = printer.outputFileName().toStdString();
    }
    return choice;
}

}  // namespace

bool QtSystemPrint::Open() {
    return dialogOpen;
}

int32_t QtSystemPrint::StartPrint(void* window, const SheetDocument& document,
                                  const std::string& jobTitle, const std::string& language,
                                  Done done, void* token) {
    auto* owner = static_cast<UiWindow*>(window);
    auto* widget = owner ? dynamic_cast<QWidget*>(owner) : nullptr;
    QWidget* top = widget ? widget->window() : nullptr;
    // A refusal returns 0 before anything is created, and the callback is not called.
    if (dialogOpen || !top || !top->isVisible() || !done || document.Pages < 1) {
        return 0;
    }
    auto session = std::make_shared<Session>();
    session->Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    session->Printer->setDocName(QString::fromStdString(jobTitle));
    session->Callback = done;
    session->Token = token;
    auto* dialog = new QPrintDialog(session->Printer.get(), top);
    dialog->setObjectName("print-dialog");
    dialog->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                       QAbstractPrintDialog::PrintCollateCopies);
    dialog->setMinMax(1, document.Pages);
    if (language == "ru") {
        dialog->setWindowTitle(QStringLiteral("Печать"));
    }
    dialog->setWindowModality(Qt::WindowModal);
    // Copied because the document is only a reference and the handler runs after this method has
    // returned.
    const int32_t pages = document.Pages;
    QObject::connect(dialog, &QDialog::finished, dialog, [session, dialog, pages](int result) {
        // The choice is filled on cancel too, so ok tells the outcome; the pointer is valid only
        // during the callback.
        const SheetPrintChoice choice = ChoiceOf(*session->Printer, pages);
        // Deletion is deferred because the dialog is still emitting its signal; the later
        // destroyed signal finds the session already told.
        dialog->deleteLater();
        session->Tell(result == QDialog::Accepted ? 1 : 0, &choice);
    });
    // A dialog that goes with its owner before it ended counts as cancelled.
    QObject::connect(dialog, &QObject::destroyed, [session] { session->Tell(0, nullptr); });
    dialogOpen = true;
    // Meanwhile our own windows leave Enter and Escape to the dialog.
    std::function<Task<void>()> shown = [ended = session->Ended] { return Until(ended); };
    Start(context_.NativeDialog<void>(std::move(shown)));
    dialog->open();
    return 1;
}

}  // namespace daduz
