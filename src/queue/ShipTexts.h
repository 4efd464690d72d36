#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/culture/DateTimeOffset.h"
#include "core/culture/PrintMoment.h"

namespace daduz {

// Where the side panel's arrows lead among the shipments switched on.
struct ShipNavigation {
    std::string Text;
    std::optional<std::string> Previous;  // the Id the previous arrow shows, none: disabled
    std::optional<std::string> Next;

    bool operator==(const ShipNavigation&) const = default;
};

// The shipment screen's texts. Ids, titles, states and articles come from marketplace
// servers: they are shown as one plain line (ShipTexts::Plain), never as markup.
class ShipTexts {
  public:
    // How many characters of a server's text are shown before "…".
    static constexpr size_t kShownLimit = 200;

    // One plain line: controls, line breaks and bidirectional overrides as U+FFFD.
    static std::string Plain(std::string_view text);
    // The local reading of a moment in this machine's zone.
    static PrintMoment Local(const DateTimeOffset& at);

    // The bar's status: "загрузка" while loading, "обновлено в HH:mm" (and " dd.MM" for
    // another day than `now`'s) when a list exists, else empty.
    static std::string Status(bool loading, const std::optional<DateTimeOffset>& savedAt,
                              const PrintMoment& now);
    // "· отмечено n из N"; empty without rows.
    static std::string Marked(size_t on, size_t rows);
    // The error banner's text; the saved list stays shown beside it.
    static std::string Error(std::string_view error, bool hasList);
    // What stands where the table would be without rows.
    static std::string Empty(bool loading, bool hasList);
    // A row's ship-by cell: "HH:mm · dd.MM" in local time, or "—".
    static std::string ShipBy(const std::optional<DateTimeOffset>& at);
    // A row's articles cell, "—" when empty.
    static std::string Articles(std::string_view articles);
    // A row's pill.
    static std::string Pill(bool on, bool sent);
    // The side panel's header.
    static std::string SideHeader(std::string_view previewedId);
    // The preview box's text when there is no picture; `fetchFailed` when the fetch ended
    // without one.
    static std::string Preview(std::string_view previewedId, bool fetchFailed);
    // The previewed Id that follows the rows: kept when among them, else the first, else empty.
    static std::string Previewed(std::string_view previewedId, const std::vector<std::string>& rowIds);
    // The navigation over the Ids switched on, in row order.
    static ShipNavigation Navigation(std::string_view previewedId,
                                     const std::vector<std::string>& onIds);
    // The header's "Выделить все": checked when every row is on, mixed when some are.
    enum class AllCheck { Off, Mixed, On };
    static AllCheck All(size_t on, size_t rows);
    // What pressing it switches every row to: off when all were on, else on.
    static bool AllAfterPress(size_t on, size_t rows) { return All(on, rows) != AllCheck::On; }
    // The note under the printer picker.
    static std::string RollNote(const std::optional<std::string>& note);
    // The footer's count.
    static std::string Footer(size_t on, size_t rows);
    // The start button's tooltip, none while a label printer for the shop's size is chosen.
    static std::optional<std::string> StartTip(bool labelPrinter);
};

}  // namespace daduz
