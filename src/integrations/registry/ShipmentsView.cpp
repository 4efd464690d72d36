/*
 * Turns the state of the shipments tab into what the window displays, through static functions
 * that keep nothing between calls; what is remembered lives in the State the caller passes in.
 * Settle alone changes that state, so that its connection, kind and size fit the connections on
 * offer. Loaded lists sit in the state under the key CacheKey builds; Ticked finds a list by the
 * same key and filters it by the ticked ids, and Title builds on Ticked. A comparison with
 * kShipments splits the wording and the id cell into two cases: shipments, and whatever else a
 * connector offers.
 */
#include "integrations/registry/ShipmentsView.h"

#include <cstdio>

#include "core/base/Utf8.h"

namespace daduz {

ShipmentsView::Words ShipmentsView::WordsFor(std::string_view kind) {
    if (kind == kShipments) {
        return {"Загрузить отправления",
                "Отправления не загружены",
                "Нажмите «Загрузить отправления»",
                "Нет отправлений, ожидающих отгрузки.",
                "Номер отправления",
                "Товары",
                "Сохранить PDF"};
    }
    // Any kind other than "shipments" gets the supply wording, including one a connector adds
    // later, so a new kind that is not a supply needs a branch of its own.
    return {"Загрузить поставки", "Поставки не загружены", "Нажмите «Загрузить поставки»",
            "Нет поставок в работе.", "Поставка", "Заявка", "Сохранить этикетки коробов"};
}

std::vector<IntegrationOption> ShipmentsView::Kinds(const IntegrationConnector& connector) {
    // Shipments go in before the connector's own kinds, so the result is never empty and Settle
    // can fall back to kShipments for any connector.
    std::vector<IntegrationOption> kinds{{std::string(kShipments), "Отправления"}};
    for (const IntegrationOption& kind : connector.ExtraKinds()) {
        kinds.push_back(kind);
    }
    return kinds;
}

std::string ShipmentsView::CacheKey(std::string_view connection, std::string_view kind) {
    // Loaded must be filled under this same key or Ticked will not find the list: "a" and
    // "shipments" give "a|shipments".
    return std::string(connection) + "|" + std::string(kind);
}

bool ShipmentsView::Settle(State& state, const std::vector<const IntegrationConnector*>& connections) {
    // Without connections the state is left as it was, so an earlier choice is not lost.
    if (connections.empty()) {
        return false;
    }
    const IntegrationConnector* chosen = nullptr;
    for (const IntegrationConnector* connection : connections) {
        if (connection->Key() == state.Connection) {
            chosen = connection;
        }
    }
    // The connection is settled first, because the kinds and sizes checked below are those of the
    // chosen connector.
    if (chosen == nullptr) {
        chosen = connections.front();
        state.Connection = chosen->Key();
    }
    bool offered = false;
    for (const IntegrationOption& kind : Kinds(*chosen)) {
        offered = offered || kind.first == state.Kind;
    }
    if (!offered) {
        state.Kind = std::string(kShipments);
    }
    const std::vector<IntegrationDaduzSize> sizes = chosen->DaduzSizes();
    bool known = false;
    for (const IntegrationDaduzSize& size : sizes) {
        known = known || size.Key == state.Size;
    }
    // A connector without sizes leaves the old size in the state.
    if (!known && !sizes.empty()) {
        state.Size = sizes.front().Key;
    }
    return true;
}

std::optional<std::vector<std::string>> ShipmentsView::Ticked(const State& state,
                                                              std::string_view connection,
                                                              std::string_view kind) {
    // No loaded list gives nullopt, while a loaded list with nothing ticked gives an empty vector;
    // callers can tell the two apart.
    const auto list = state.Loaded.find(CacheKey(connection, kind));
    if (list == state.Loaded.end()) {
        return std::nullopt;
    }
    std::vector<std::string> ids;
    // Walking the list rather than the set keeps the list's order and leaves out ticked ids that
    // belong to another connection or kind, since Selected is shared by them all.
    for (const IntegrationShipment& shipment : list->second) {
        if (state.Selected.count(shipment.Id)) {
            ids.push_back(shipment.Id);
        }
    }
    return ids;
}

std::string ShipmentsView::Title(const State& state, const IntegrationConnector& connector,
                                 const std::map<std::string, IntegrationStatus>& statuses,
                                 std::string_view kind) {
    std::string title = connector.Title();
    if (const auto status = statuses.find(connector.Key());
        status != statuses.end() && !status->second.Shop.empty()) {
        title = status->second.Shop;
    }
    std::string ids;
    // A list that is not loaded counts as nothing ticked here, so the title then ends in " · ".
    for (const std::string& id : Ticked(state, connector.Key(), kind).value_or(std::vector<std::string>{})) {
        ids += (ids.empty() ? "" : ", ") + id;
    }
    return title + " · " + ids;
}

std::string ShipmentsView::IdCell(std::string_view kind, std::string_view id) {
    if (kind == kShipments) {
        return std::string(id);
    }
    // "12:7" is shown as "12"; without a colon find returns npos and substr keeps the whole id.
    return std::string(id.substr(0, id.find(':')));
}

std::string ShipmentsView::SuggestedName(std::string_view title, const PrintMoment& at,
                                         std::string_view extension) {
    std::string name;
    // Dots leave the title, and the moment is written with hyphens, so the dot put before the
    // extension is the first one in the name: "А.Б/В" starts the name as "АБ_В".
    for (char c : title) {
        if (c != '.') {
            name += c;
        }
    }
    char moment[32];
    std::snprintf(moment, sizeof moment, "%04d-%02d-%02d %02d-%02d", at.Year, at.Month, at.Day,
                  at.Hour, at.Minute);
    name += std::string(" — этикетки ") + moment + "." + std::string(extension);
    // A shop name the service reported must not turn the suggestion into a path.
    std::string safe;
    // The check goes by code point, not by byte: bytes 0x80 to 0x9F also occur inside UTF-8
    // Cyrillic letters, and replacing them there would break the text.
    Utf8::ForEachCodePoint(name, [&](char32_t c) {
        if (c == U'/' || c == U'\\' || c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) ||
            (safe.empty() && c == U'.')) {
            safe += '_';
        } else {
            Utf8::Append(safe, c);
        }
    });
    return safe;
}

std::string ShipmentsView::PrintNote(int32_t printed, int32_t pages) {
    // Zero or a negative count gives no note; 3 of 5 pages gives "3 из 5".
    if (printed <= 0) {
        return "";
    }
    return "✓ Передано принтеру: " + std::to_string(printed) + " из " + std::to_string(pages) + ".";
}

std::string ShipmentsView::SelectedText(size_t count) {
    // Nothing ticked gives an empty text rather than a zero.
    return count == 0 ? "" : "Выбрано: " + std::to_string(count);
}

std::vector<std::pair<std::string, std::string>> ShipmentsView::SizeLines() {
    return {{"Ozon", "обычная или маленькая этикетка (PDF от Ozon), короба поставок FBO — PDF от Ozon."},
            {"WB", "Этикетка Wildberries: 58 × 40 или 40 × 30 мм, в виде изображения."},
            {"Я.Маркет", "ярлык 58×40, 40×58 или 75×120 мм (PDF от Я.Маркета)."}};
}

}  // namespace daduz
