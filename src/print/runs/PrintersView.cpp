/*
 * Builds the texts, icon names, journal rows and initial selection for a list of printers from
 * descriptions, settings, link results and journal entries. The functions keep no state and return
 * plain values. Printer names, the model line and unrecognised journal states pass through Plain
 * before they are shown. For the journal, JournalFor first picks one queue's entries, then
 * JournalRows formats the last of them, putting "?" where a time, copy count or state is missing
 * or has the wrong type.
 */
#include "print/runs/PrintersView.h"

#include <unicode/uchar.h>

#include <ctime>
#include <tuple>

#include <fmt/format.h>

#include "core/base/TextForms.h"
#include "core/base/Utf8.h"
#include "core/culture/DateTimeOffset.h"
#include "core/json/ValueRules.h"
#include "print/jobs/KnownPrinterModels.h"
#include "print/runs/PrinterForm.h"

namespace daduz {

namespace {

std::string Upper(PrinterLanguage language) {
    return language == PrinterLanguage::Zpl ? "ZPL" : "TSPL";
}

}  // namespace

std::string PrintersView::Plain(std::string_view text, size_t limit) {
    return TextForms::PlainLine(text, limit);
}

std::string PrintersView::RowId(std::string_view queue) {
    // Hashing gives an id of fixed form whatever characters the queue name holds, and the same
    // queue gets the same id each time.
    return "printers.list.q" + ValueRules::Hash(queue).substr(0, 12);
}

std::string PrintersView::Title(const PrinterDescription& printer, const PrinterSettings& settings) {
    std::string title = Plain(printer.DisplayName);
    // The comparison is exact, so a default that differs from the queue just in case gets no star.
    if (settings.DaduzPrinter && *settings.DaduzPrinter == printer.Queue) {
        title += "  ★";
    }
    return title;
}

std::string PrintersView::KindText(PrinterKind kind) {
    switch (kind) {
    case PrinterKind::Daduz:
        return "этикетки";
    case PrinterKind::Office:
        return "листы";
    default:
        return "тип не определён";
    }
}

std::string PrintersView::StatusLine(const PrinterDescription& printer,
                                     const std::optional<PrinterLinkResult>& link) {
    // An empty link means that no result has arrived yet, so the line says that the state is being
    // checked. DotToken shows a warning icon for the same case.
    return PrinterForm::Connection(printer) + ", " + KindText(KnownPrinterModels::Kind(printer)) +
           ", " + (link ? link->Short : std::string("проверка состояния"));
}

std::string PrintersView::DotToken(const std::optional<PrinterLinkResult>& link) {
    if (!link) {
        return "WarnIcon";
    }
    // NotConnected is grey here, while NoAnswer and Stopped are errors; LinkBanner nevertheless
    // warns about all three.
    switch (link->State) {
    case PrinterLinkState::Ready:
        return "OkIcon";
    case PrinterLinkState::NotConnected:
        return "Grey";
    case PrinterLinkState::NoAnswer:
    case PrinterLinkState::Stopped:
        return "ErrorIcon";
    default:
        return "WarnIcon";
    }
}

// Lowers just the first letter, so that a sentence can follow the colon in LinkBanner: "Принтер
// выключен" becomes "принтер выключен".
std::string PrintersView::Lower(std::string_view text) {
    // These names keep their capital or, for macOS, their own spelling. An empty text also returns
    // here, before anything is decoded.
    if (text.empty() || text.starts_with("Windows") || text.starts_with("macOS")) {
        return std::string(text);
    }
    char32_t first = 0;
    const size_t n = Utf8::Decode(text, 0, first);
    if (n == 0) {
        return std::string(text);
    }
    char32_t second = 0;
    // Looks at the second character: in "USB" it is a capital and the text stays as it is, while
    // in "В сети" it is a space and the first letter is lowered.
    if (n < text.size() && Utf8::Decode(text, n, second) != 0 && u_isupper(static_cast<UChar32>(second))) {
        return std::string(text);  // an abbreviation such as USB
    }
    std::string out;
    Utf8::Append(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(first))));
    // `n` is the byte length of the first character, 2 for a Cyrillic letter, so the rest starts
    // on a character boundary.
    out.append(text.substr(n));
    return out;
}

std::string PrintersView::ModelLine(const PrinterDescription& printer) {
    std::string line = printer.MakeModel.empty() ? std::string("Модель не указана") : printer.MakeModel;
    if (const auto language = printer.DriverLanguage()) {
        line += " · язык " + Upper(*language);
    }
    if (printer.Dpi) {
        line += fmt::format(" · {} dpi", *printer.Dpi);
    }
    line += " · очередь CUPS: " + printer.Queue;
    if (printer.IsDefault) {
        line += " · принтер по умолчанию в системе";
    }
    // Applied once to the joined line, so the limit covers all parts together and the raw model
    // and queue names are cleaned too.
    return Plain(line, kTextLimit);
}

std::string PrintersView::LinkBanner(const std::optional<PrinterLinkResult>& link, bool settingsShown) {
    // No banner appears before the first result, while the settings are hidden, or for any state
    // other than these three.
    if (!link || !settingsShown ||
        (link->State != PrinterLinkState::NotConnected && link->State != PrinterLinkState::NoAnswer &&
         link->State != PrinterLinkState::Stopped)) {
        return {};
    }
    // Another sentence follows link->Text directly, so that text has to bring its own full stop.
    return "Связь не прошла: " + Lower(link->Text) + " Затем нажмите «Проверить связь».";
}

std::optional<std::string> PrintersView::Twins(const PrinterDescription& printer,
                                               const std::vector<PrinterDescription>& printers) {
    // Without this, all printers that report no address would count as the same device.
    if (printer.DeviceUri.empty()) {
        return std::nullopt;
    }
    std::string names;
    for (const PrinterDescription& other : printers) {
        if (other.Queue != printer.Queue && other.DeviceUri == printer.DeviceUri) {
            // Adds just the inner quotation marks; the outer pair comes with the final text. Names
            // A and B give "A», «B" here and «A», «B» in the result.
            names += (names.empty() ? "" : "», «") + Plain(other.DisplayName);
        }
    }
    if (names.empty()) {
        return std::nullopt;
    }
    return "Тот же принтер, что и «" + names + "».";
}

// Tries in turn the current selection, the default label printer, the first printer with a
// profile, the system default and the first in the list. Just queues present in `printers` are
// returned, so a selected printer that has gone gives way to the next rule.
std::optional<std::string> PrintersView::Choose(const std::optional<std::string>& selected,
                                                const std::vector<PrinterDescription>& printers,
                                                const PrinterSettings& settings) {
    const auto first = [&](auto&& test) -> std::optional<std::string> {
        for (const PrinterDescription& p : printers) {
            if (test(p)) {
                return p.Queue;
            }
        }
        return std::nullopt;
    };
    if (selected) {
        if (auto kept = first([&](const PrinterDescription& p) { return p.Queue == *selected; })) {
            return kept;
        }
    }
    if (settings.DaduzPrinter) {
        if (auto q = first([&](const PrinterDescription& p) { return p.Queue == *settings.DaduzPrinter; })) {
            return q;
        }
    }
    if (auto q = first([&](const PrinterDescription& p) { return settings.Find(p.Queue) != nullptr; })) {
        return q;
    }
    if (auto q = first([](const PrinterDescription& p) { return p.IsDefault; })) {
        return q;
    }
    return printers.empty() ? std::nullopt : std::optional<std::string>(printers.front().Queue);
}

// Keeps the order of the entries, which JournalRows depends on, and drops those whose "printer" is
// missing or not a string.
std::vector<JsonValue> PrintersView::JournalFor(const std::vector<JsonValue>& entries, std::string_view queue) {
    std::vector<JsonValue> out;
    for (const JsonValue& e : entries) {
        const JsonValue* printer = e.Find("printer");
        if (printer && printer->IsString() && printer->AsString() == queue) {
            out.push_back(e);
        }
    }
    return out;
}

std::pair<std::string, std::string> PrintersView::StateText(const JsonValue* state) {
    if (!state || !state->IsString()) {
        return {"?", "Grey"};
    }
    const std::string& s = state->AsString();
    if (s == "Submitted") {
        return {"Передано принтеру", "OkIcon"};
    }
    if (s == "DeliveryUnknown") {
        return {"Неизвестно, дошло ли", "WarnIcon"};
    }
    if (s == "Refused") {
        return {"Не отправлено", "ErrorIcon"};
    }
    // An unknown state is shown as written, in grey, so a new one stays visible without a text of
    // its own.
    return {Plain(s), "Grey"};
}

std::string PrintersView::LocalTime(const JsonValue* time) {
    if (!time || !time->IsString()) {
        return "?";
    }
    const std::optional<DateTimeOffset> moment = DateTimeOffset::Parse(time->AsString());
    if (!moment) {
        return "?";
    }
    constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;
    // Ticks are 100 ns long, 10,000,000 to the second: a moment 600,000,000 ticks after the epoch
    // gives 60. The lost fraction does not matter, as the result shows minutes.
    const time_t seconds = static_cast<time_t>((moment->UtcTicks() - kUnixEpochTicks) / 10'000'000);
    struct tm local {};
    // localtime_r fills the caller's own struct, so calls on different threads do not share a
    // buffer as they would with localtime.
    if (::localtime_r(&seconds, &local) == nullptr) {
        return "?";
    }
    return fmt::format("{:02}.{:02}.{:04} {:02}:{:02}", local.tm_mday, local.tm_mon + 1,
                       local.tm_year + 1900, local.tm_hour, local.tm_min);
}

std::vector<PrintersView::JournalRow> PrintersView::JournalRows(const std::vector<JsonValue>& queueEntries) {
    std::vector<JournalRow> rows;
    // Walks from the back, so the last entry becomes the first row, and stops once kJournalShown
    // rows are made.
    for (auto it = queueEntries.rbegin(); it != queueEntries.rend() && rows.size() < kJournalShown; ++it) {
        JournalRow row;
        row.Time = LocalTime(it->Find("time"));
        const JsonValue* job = it->Find("job");
        // The prefix comes from PrinterForm::TestJobId. An entry with no usable job id counts as
        // ordinary labels.
        row.What = job && job->IsString() && job->AsString().starts_with("test-") ? "Пробная этикетка" : "Этикетки";
        const JsonValue* copies = it->Find("copies");
        row.Copies = copies && copies->IsNumber() ? Plain(copies->NumberText()) : "?";
        std::tie(row.Result, row.Dot) = StateText(it->Find("state"));
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace daduz
