#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Task.h"
#include "core/culture/PrintMoment.h"
#include "core/json/Json.h"
#include "print/jobs/PrinterDescription.h"
#include "print/runs/PrinterSettings.h"

namespace daduz {

class UiContext;
class UiWindow;

// The plain-text report a user sends or saves for support: program and system, printers
// with their saved settings, recent print jobs and the latest fault. Addresses, host
// names, marking codes and the user's account are masked before they enter the text;
// nothing comes from labels, tables, code stores, keys or passwords.
class SupportReport {
  public:
    static constexpr size_t kMaxBytes = 4'194'304;
    static constexpr size_t kFaultUnits = 4'000;
    static constexpr int kJobs = 50;
    static constexpr const char* kMask = "\u2026";
    static constexpr const char* kJournalNote = "Журнал печати: не удалось прочитать.\n";
    static constexpr const char* kPrintersNote = "Принтеры: система печати не отвечает.\n";

    // Whose home folder and login name a report must not show.
    struct Account {
        std::string Home;
        std::string Login;
        // $HOME (else the password entry's folder) and the login name of this process.
        static Account Current();
    };

    static std::string Build(const std::vector<PrinterDescription>& printers,
                             const PrinterSettings& settings, const std::vector<JsonValue>& jobs,
                             const std::optional<std::string>& fault);
    // Gathers the inputs: the catalogue's printers, the saved printer settings (none when
    // unreadable), the journal's last 50 entries (none and a closing note when unreadable)
    // and the latest fault.
    static std::string Current();

    // Web, IP, hardware and share-server addresses and host names masked; none is "?".
    static std::string NoAddress(const std::optional<std::string>& text);
    // The same without the host-name mask (dotted type names in faults stay).
    static std::string NoNetworkAddress(const std::optional<std::string>& text);
    static std::string NoMarkingCode(std::string_view text);
    // The home folder written "~", the login name masked.
    static std::string NoAccount(std::string_view text, const Account& account);

    // "Daduz Dorvane — отчёт для поддержки 2025-03-14.txt"
    static std::string SuggestedName(const PrintMoment& today);
    // UTF-8, at most 4 MiB, written atomically; the path checked by the rules for files the
    // user chose right before writing.
    static void Save(const std::string& path, std::string_view text);

    // What the system save panel is asked, and what it gives: none when the user cancelled,
    // an empty text when the chosen file has no local path.
    struct SaveQuestion {
        std::string Title;
        std::string SuggestedName;
        std::string Extension;
    };
    using SavePanel = std::function<Task<std::optional<std::string>>(const SaveQuestion&)>;
    static constexpr const char* kTitle = "Отчёт для поддержки";
    static constexpr const char* kSavedText =
        "Содержимое этикеток, таблицы, коды маркировки, адреса принтеров и пароли в отчёт не входят.";
    // Asks for a file through `panel` (run as a native panel of `context`), saves the text
    // (Current when none) and confirms with the "support-report.saved" choice. Failures (no
    // local path, a refused path, a text over the cap, a write failure) reach the caller,
    // with nothing written and no confirmation.
    static Task<void> SaveWithDialog(FlowContext flow, UiContext& context, UiWindow& owner,
                                     std::optional<std::string> text, SavePanel panel);
};

}  // namespace daduz
