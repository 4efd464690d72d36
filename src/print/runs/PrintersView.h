#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"
#include "print/jobs/PrinterDescription.h"
#include "print/runs/PrinterSettings.h"
#include "print/transport/PrinterLinkResult.h"

namespace daduz {

// What the printers window shows, decided without a toolkit: row ids and texts, status
// dots, the model line, the link banner and the journal rows. Names and descriptions come
// from CUPS and from printers on the network, so every such text goes through Plain.
class PrintersView {
  public:
    using Links = std::map<std::string, PrinterLinkResult>;  // ordinal keys

    static constexpr const char* kDamaged = "Настройки принтеров повреждены. Задайте и сохраните их заново";
    static constexpr const char* kNoPrinters = "Принтеров нет";
    static constexpr const char* kNoPrintersText =
        "Добавьте принтер на странице CUPS http://localhost:631 или в настройках принтеров "
        "системы и нажмите «Обновить список».";
    static constexpr const char* kListFailed =
        "Не удалось получить список принтеров. Убедитесь, что система печати запущена, и "
        "нажмите «Обновить».";
    static constexpr size_t kNameLimit = 80;    // characters of a name in a row or header
    static constexpr size_t kTextLimit = 300;   // characters of a model line or a tooltip
    static constexpr int kJournalShown = 100;
    static constexpr int kJournalRead = 5'000;

    // A text from outside as a plain line: control, line-break and bidirectional formatting
    // characters shown as U+FFFD, ill-formed bytes likewise, cut to `limit` characters with
    // "…".
    static std::string Plain(std::string_view text, size_t limit = kNameLimit);

    // "printers.list.q" and 12 hexadecimal digits of the queue name's SHA-256: no queue
    // name reaches an element id.
    static std::string RowId(std::string_view queue);
    // The row's title: the display name, with "  ★" for the default label printer.
    static std::string Title(const PrinterDescription& printer, const PrinterSettings& settings);
    static std::string KindText(PrinterKind kind);
    static std::string StatusLine(const PrinterDescription& printer,
                                  const std::optional<PrinterLinkResult>& link);
    static std::string DotToken(const std::optional<PrinterLinkResult>& link);
    // The first letter in lower case unless the text starts an abbreviation or a name.
    static std::string Lower(std::string_view text);
    // The header's tooltip: model, language, resolution, queue, system default.
    static std::string ModelLine(const PrinterDescription& printer);
    // The banner under the header: empty unless the link check failed on the settings tab.
    static std::string LinkBanner(const std::optional<PrinterLinkResult>& link, bool settingsShown);
    // "Тот же принтер, что и «…»." for other queues of the same device; none without them.
    static std::optional<std::string> Twins(const PrinterDescription& printer,
                                            const std::vector<PrinterDescription>& printers);

    // Which queue to show: the selected one while listed, else the default label printer,
    // the first with a saved profile, the system default, the first; none for no printers.
    static std::optional<std::string> Choose(const std::optional<std::string>& selected,
                                             const std::vector<PrinterDescription>& printers,
                                             const PrinterSettings& settings);

    struct JournalRow {
        std::string Time;    // "dd.MM.yyyy HH:mm" local, "?" when unreadable
        std::string What;    // "Пробная этикетка" or "Этикетки"
        std::string Copies;  // "?" when missing
        std::string Result;
        std::string Dot;

        bool operator==(const JournalRow&) const = default;
    };
    // The queue's entries among the journal's lines, oldest first.
    static std::vector<JsonValue> JournalFor(const std::vector<JsonValue>& entries, std::string_view queue);
    // The rows shown: the 100 newest, newest first.
    static std::vector<JournalRow> JournalRows(const std::vector<JsonValue>& queueEntries);
    // (text, dot) of a journal state.
    static std::pair<std::string, std::string> StateText(const JsonValue* state);
    // A journal time as local "dd.MM.yyyy HH:mm"; "?" when it does not read.
    static std::string LocalTime(const JsonValue* time);
};

}  // namespace daduz
