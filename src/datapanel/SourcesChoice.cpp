/*
 * Works out, with no user interface code, which rows the label sources dialog lists, what they say
 * and how a click changes the choice. Connection keys are cut at '~', and the part before it
 * decides whether a key counts as a shop or as a marking-system connection. Clicks edit the
 * caller's State in place, and Toggle ends with FixMain so that Main is one of the chosen ids or
 * empty. Shape and TablesOf read that State against the library, whose order fixes the order of
 * their results.
 */
#include "datapanel/SourcesChoice.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "core/base/TextForms.h"
#include "core/culture/CountWords.h"
#include "datapanel/SourceCards.h"

namespace daduz {

namespace {

std::string_view MarketOf(std::string_view key) { return key.substr(0, key.find('~')); }

// The rank is also a filter: ShopKeys drops a key ranked -1 and sorts the others with the lower
// rank first.
int MarketRank(std::string_view key) {
    const std::string_view market = MarketOf(key);
    if (market == "ozon")
        return 0;
    if (market == "wildberries")
        return 1;
    if (market == "yandex-market")
        return 2;
    return -1;
}

// `shop` may be null and is written only when the id is found, so the caller sets its starting
// value.
bool Has(const std::vector<SourcesChoice::Entry>& library, const std::string& id, bool* shop) {
    for (const SourcesChoice::Entry& entry : library)
        if (entry.Id == id) {
            if (shop)
                *shop = entry.Shop;
            return true;
        }
    return false;
}

}  // namespace

std::vector<std::string> SourcesChoice::ShopKeys(const std::vector<Connection>& connections) {
    std::vector<std::string> keys;
    for (const Connection& c : connections)
        if (MarketRank(c.Key) >= 0 && c.Products)
            keys.push_back(c.Key);
    // Length is compared before text so that numbered keys follow their numbers: "ozon", "ozon~2",
    // "ozon~10". Plain text order would put "ozon~10" ahead of "ozon~2".
    std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        const int ra = MarketRank(a), rb = MarketRank(b);
        if (ra != rb)
            return ra < rb;
        if (a.size() != b.size())
            return a.size() < b.size();
        return a < b;
    });
    // unique drops only equal neighbours, so it has to come after the sort.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

std::vector<SourcesChoice::Connection> SourcesChoice::HonestConnections(
    const std::vector<Connection>& connections) {
    std::vector<Connection> out;
    for (const Connection& c : connections)
        if (MarketOf(c.Key) == "honest-sign")
            out.push_back(c);
    return out;
}

std::string SourcesChoice::HonestTitle(const Connection& connection) {
    const std::string shop = TextForms::TrimWhiteSpace(connection.Shop);
    if (shop.empty())
        return kHonest;
    return std::string(kHonest) + " · " + SourceCards::Plain(shop);
}

std::string SourcesChoice::HonestSubtitle(const Connection& connection) {
    // Test mode wins over a known expiry date, which is then not shown.
    if (connection.Test)
        return "тестовый режим";
    if (connection.Expires)
        return fmt::format("подключено до {:02}.{:02}.{:04}", connection.Expires->Day,
                           connection.Expires->Month, connection.Expires->Year);
    return "подключено";
}

std::string SourcesChoice::CodeFileSubtitle(const std::optional<PrintMoment>& loaded,
                                            int64_t products, int64_t free, int64_t total) {
    std::string text;
    if (loaded)
        text = fmt::format("загружен {:02}.{:02} · ", loaded->Day, loaded->Month);
    text += std::to_string(products) + " " +
            std::string(CountWords::Word(products, "товар", "товара", "товаров"));
    text += " · свободно " + SourceCards::Thousands(free) + " из " + SourceCards::Thousands(total);
    return text;
}

std::string SourcesChoice::EarlierLink(bool shown, size_t count) {
    if (shown)
        return "Скрыть загруженные раньше";
    return "Загруженные раньше (" + std::to_string(count) + ")";
}

void SourcesChoice::FixMain(State& state, const std::vector<Entry>& library) {
    if (state.Chosen.contains(state.Main))
        return;
    state.Main.clear();
    // The search follows the library, not the sorted set, so a chosen id that the library lacks
    // cannot become main.
    for (const Entry& entry : library)
        if (state.Chosen.contains(entry.Id)) {
            state.Main = entry.Id;
            return;
        }
}

void SourcesChoice::Toggle(State& state, const std::string& id, const std::vector<Entry>& library) {
    // The erase is also the test: 0 means the id was not chosen and this click adds it; otherwise
    // it is already gone and only FixMain remains.
    if (state.Chosen.erase(id) == 0) {
        bool shop = false;
        if (Has(library, id, &shop) && shop)
            for (const Entry& entry : library)
                if (entry.Shop)
                    state.Chosen.erase(entry.Id);
        state.Chosen.insert(id);
        // Main may be the shop dropped just above. The new id takes its place here, because
        // FixMain would give it to the first chosen entry of the library, perhaps a table.
        if (state.Main.empty() || !state.Chosen.contains(state.Main))
            state.Main = id;
    }
    FixMain(state, library);
}

void SourcesChoice::ClickCodeFile(State& state, const std::string& id) {
    const bool chosen = state.Files.contains(id);
    state.Files.clear();
    if (!chosen)
        state.Files.insert(id);
}

std::string SourcesChoice::Shape(const State& state, const std::vector<Entry>& library,
                                 bool mainReadable) {
    // With a readable main table, earlier tables shown and tables a and b chosen, the result is
    // "True|True|a,b". Shops are left out of the list.
    std::string shape = !state.Main.empty() && mainReadable ? "True" : "False";
    shape += state.ShowEarlier ? "|True|" : "|False|";
    bool first = true;
    for (const Entry& entry : library)
        if (!entry.Shop && state.Chosen.contains(entry.Id)) {
            if (!first)
                shape += ",";
            shape += entry.Id;
            first = false;
        }
    return shape;
}

SourcesChoice::Tables SourcesChoice::TablesOf(const State& state, const std::vector<Entry>& library) {
    Tables tables;
    for (const Entry& entry : library) {
        if (entry.Shop)
            continue;
        (state.Chosen.contains(entry.Id) ? tables.Chosen : tables.Earlier).push_back(entry.Id);
    }
    return tables;
}

}  // namespace daduz
