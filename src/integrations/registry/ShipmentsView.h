#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/culture/PrintMoment.h"
#include "integrations/base/IntegrationConnector.h"
#include "integrations/base/IntegrationStatusStore.h"

namespace daduz {

// The shipments tab of the integrations window without a toolkit: its state, the words that
// depend on the kind of items shown, which connection and kind a fill shows, the title of a
// print or save, the suggested file name, and the notes it shows.
class ShipmentsView {
  public:
    static constexpr std::string_view kShipments = "shipments";
    static constexpr std::string_view kColumns = "34,200,*,170";
    static constexpr std::string_view kNote =
        "Этикетки площадки печатаются без изменений, по размеру рулона";
    static constexpr std::string_view kNoPrinter =
        "Принтер этикеток не настроен.\nОткройте «Файл → Принтеры», выберите принтер этикеток и "
        "размер рулона, затем повторите.";
    static constexpr size_t kCellLimit = 200;

    // What the tab remembers while the window lives.
    struct State {
        std::string Connection;
        std::string Kind = std::string(kShipments);
        std::string Size;
        std::map<std::string, std::vector<IntegrationShipment>> Loaded;  // key + "|" + kind
        std::set<std::string> Selected;
        std::string LastSaved;
        std::string LastNote;
    };

    struct Words {
        std::string Load;
        std::string EmptyTitle;
        std::string EmptyText;
        std::string NothingText;
        std::string IdHeading;
        std::string GoodsHeading;
        std::string Save;
    };
    static Words WordsFor(std::string_view kind);

    // ("shipments", "Отправления"), then the connector's further kinds.
    static std::vector<IntegrationOption> Kinds(const IntegrationConnector& connector);
    static std::string CacheKey(std::string_view connection, std::string_view kind);
    // Settles the state on what can be shown: a connection that is gone falls back to the
    // first, a kind the connection lacks to "shipments", an unknown size to the first.
    // `connections` holds only those offering shipments, in registry order; false without any.
    static bool Settle(State& state, const std::vector<const IntegrationConnector*>& connections);
    // The loaded list's ids that are ticked, in list order; none without a loaded list.
    static std::optional<std::vector<std::string>> Ticked(const State& state, std::string_view connection,
                                                          std::string_view kind);
    // The shop of the connection's status when it has one, else the title; " · " and the
    // ticked ids joined with ", ".
    static std::string Title(const State& state, const IntegrationConnector& connector,
                             const std::map<std::string, IntegrationStatus>& statuses,
                             std::string_view kind);
    // What the id cell shows: the id for shipments, for other kinds the part before ":".
    static std::string IdCell(std::string_view kind, std::string_view id);
    // The connector's title without dots + " — этикетки yyyy-MM-dd HH-mm." + extension, with
    // "/", "\", control characters and a leading "." made "_" so it stays one plain name.
    static std::string SuggestedName(std::string_view title, const PrintMoment& at,
                                     std::string_view extension);
    // "✓ Передано принтеру: n из m." when something went, else empty.
    static std::string PrintNote(int32_t printed, int32_t pages);
    static std::string SelectedText(size_t count);
    // The lines of the label sizes note: (id part, text).
    static std::vector<std::pair<std::string, std::string>> SizeLines();
};

}  // namespace daduz
