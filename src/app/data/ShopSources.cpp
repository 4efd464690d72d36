/*
 * Turns a connected shop's products into a data set of the library: the products are loaded, the
 * user picks fields and products, and the result is staged on the pool and applied on the
 * interface thread. ConnectShop runs that whole path for a new or an existing data set, while
 * RefreshMarket repeats it with the stored choice and no picking dialog. Both go through LoadGoods
 * and StoreGoods, and an empty optional from any step ends the flow. The coroutines copy alive_
 * before they wait and test it before touching members again, because the object may be gone by
 * then. The small lookups at the top give the names and the summary of a data set.
 */
#include "app/data/ShopSources.h"

#include <stdexcept>

#include "app/data/CodeWindows.h"
#include "app/data/DataPanel.h"
#include "app/data/DataWindowsHost.h"
#include "app/data/ShopFieldsDialog.h"
#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "data/DataLibrary.h"
#include "datapanel/FieldUsers.h"
#include "integrations/base/IntegrationProblem.h"
#include "integrations/goods/GoodsStore.h"
#include "integrations/markets/MarketClock.h"
#include "integrations/registry/Integrations.h"
#include "integrations/registry/IntegrationsView.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {

namespace {

// Gives null both for a key the status store does not know and for a known one whose lookup
// throws, so callers test a single condition.
std::shared_ptr<IntegrationConnector> Connector(const std::string& key) {
    if (!IntegrationStatusStore::Known(key))
        return nullptr;
    try {
        return Integrations::Find(key);
    } catch (const std::logic_error&) {
        // A service whose connector has not landed.
        return nullptr;
    }
}

}  // namespace

ShopSources::ShopSources(UiBuilder& builder, UiWindow& owner, DataPanel& panel, CodeWindows& windows)
    : builder_(builder), owner_(owner), panel_(panel), windows_(windows) {}

// Falls back to the key itself, so a caption built from it still has text when there is no
// connector.
std::string ShopSources::ConnectorTitle(const std::string& key) {
    const std::shared_ptr<IntegrationConnector> connector = Connector(key);
    return connector ? connector->Title() : key;
}

std::optional<MarketInfo> ShopSources::Entry(const std::string& id) {
    return ShopMarkets::MarketOf(panel_.Sources().DaduzData(), id);
}

// Two kinds of nothing come out of here: no value when the key has no status, and an empty string
// when it has one with a blank shop name.
std::optional<std::string> ShopSources::StatusShop(const std::string& key) {
    const auto statuses = CodeWindows::SafeStatuses();
    const auto it = statuses.find(key);
    return it == statuses.end() ? std::nullopt : std::optional<std::string>(it->second.Shop);
}

std::optional<MarketSources::Info> ShopSources::MarketOf(const std::string& id) {
    const std::optional<MarketInfo> entry = Entry(id);
    if (!entry)
        return std::nullopt;
    Info info;
    info.Service = entry->Service;
    // Zero ticks mean no update time was recorded. Updated then stays unset, so no made-up date
    // reaches the caller.
    if (entry->Updated.UtcTicks() != IntegrationStatus::Zero().UtcTicks())
        info.Updated = entry->Updated.Moment;
    info.Products = entry->Products;
    info.SwitchedOff = static_cast<int64_t>(entry->Choice.Off.size());
    return info;
}

std::optional<std::string> ShopSources::OwnShopName(const std::string& id) {
    const std::optional<std::string> own = ShopMarkets::OwnShopName(panel_.Sources().DaduzData(), id);
    return own ? std::optional<std::string>(IntegrationsView::Plain(*own)) : std::nullopt;
}

// Uses the title of the base connector, where ConnectorTitle takes the connector's own. The shop
// name from the status is passed along to complete it.
std::string ShopSources::MarketTitle(const std::string& key) {
    const std::shared_ptr<IntegrationConnector> connector = Connector(key);
    const std::string service = connector ? Integrations::Base(connector)->Title() : key;
    return IntegrationsView::Plain(ShopMarkets::MarketTitle(service, StatusShop(key)));
}

// An id with no market entry gives an empty string. Otherwise the data set's own name, the shop in
// the status and the connector title are handed over together as candidates.
std::string ShopSources::ShopName(const std::string& id) {
    const std::optional<MarketInfo> entry = Entry(id);
    if (!entry)
        return {};
    return IntegrationsView::Plain(ShopMarkets::ShopName(OwnShopName(id), StatusShop(entry->Service),
                                                         ConnectorTitle(entry->Service)));
}

// No value means the load did not happen, and a caught failure has by then been shown to the user.
// An empty list is still a successful load, and the callers go on with it.
Task<std::optional<std::vector<IntegrationProduct>>> ShopSources::LoadGoods(std::string key) {
    const std::shared_ptr<IntegrationConnector> connector = Connector(key);
    if (!connector)
        co_return std::nullopt;
    // The text is carried out of the handlers because C++ does not allow co_await inside a catch
    // block, and the message dialog has to be awaited. Exception types not listed below pass on to
    // the caller.
    std::string failure;
    try {
        Task<std::vector<IntegrationProduct>> loading = GoodsLoad::Load(connector, key, std::nullopt, loadLimit);
        co_return co_await std::move(loading);
    } catch (const IntegrationProblem& e) {
        failure = e.what();
    } catch (const IoError& e) {
        failure = e.what();
    } catch (const InvalidDataError& e) {
        failure = e.what();
    } catch (const PraloError& e) {
        failure = e.what();
    }
    std::shared_ptr<bool> alive = alive_;
    Task<void> shown = Dialogs::Message(FlowContext(), builder_.Context(), owner_,
                                        IntegrationsView::PlainLines(GoodsLoad::Report(connector->Title(), failure)),
                                        std::string(kDialogTitle), "Понятно");
    co_await std::move(shown);
    co_return std::nullopt;
}

// The parameters are taken by value so that they live in the coroutine's own frame while the
// dialog is open.
Task<std::optional<ShopChoice>> ShopSources::ChooseShopFields(std::string key, std::vector<IntegrationProduct> cards,
                                                              std::optional<std::string> id,
                                                              std::optional<ShopChoice> choice) {
    ShopFieldsDialog::Request request;
    request.Title = ConnectorTitle(key);
    request.Existing = id.has_value();
    // A stored choice is first matched against the freshly loaded cards. Without one the dialog
    // gets no choice at all, as for a new data set.
    request.Choice = choice ? std::optional<ShopChoice>(ShopGoods::VariantChoices(cards, *choice)) : std::nullopt;
    // Columns can be in use only when this data set already exists and is the main source of the
    // open label. In every other case UsedColumns stays empty.
    if (id && panel_.MainSource() == *id && panel_.Open().tree)
        if (const JsonValue* label = panel_.Open().tree())
            for (const std::string& field : ShopGoods::AllFields(cards))
                if (!FieldUsers::ObjectsUsing(*label, field).empty())
                    request.UsedColumns.push_back(field);
    // Must come after the steps above: they still read cards, which is moved from here on.
    request.Cards = std::move(cards);
    Task<std::optional<ShopChoice>> open = ShopFieldsDialog::Open(builder_, owner_, std::move(request));
    co_return co_await std::move(open);
}

// Returns no value when the object has died or a newer store for the same key has begun. A staging
// failure is rethrown once the counter and the message are put back.
Task<std::optional<ShopSources::Stored>> ShopSources::StoreGoods(
    std::string key, std::shared_ptr<const std::vector<IntegrationProduct>> cards, ShopChoice choice,
    std::function<std::optional<std::string>()> previous) {
    std::shared_ptr<bool> alive = alive_;
    // Marks this call as the latest for its key. If two stores of one key take serials 4 and 5,
    // the first finds 5 in stores_ after its wait and gives up without applying, whichever
    // finishes first. Stores of different keys do not disturb each other.
    const int64_t serial = ++serial_;
    stores_[key] = serial;
    const std::string title = ConnectorTitle(key);
    const DateTimeOffset now = MarketClock::Utc(std::chrono::system_clock::now());
    // The file is written on the pool for the data set the store will most likely replace;
    // a store that ends up under another id writes its own.
    DataLibrary& library = panel_.Host().state.Library();
    const std::string folder = library.Folder();
    // Stays empty when there is no earlier data set or the library no longer holds it.
    std::string guess;
    if (previous)
        if (const std::optional<std::string> was = previous(); was && library.Find(*was))
            guess = *was;
    // The goods alone on the pool: the library and the sources file stay the interface
    // thread's, touched once the result is in.
    const std::string before = panel_.Message();
    const std::string saving = MarketTitle(key) + ": товары сохраняются…";
    panel_.ShowMessage(saving);
    // Every way out that finds the object alive must take this back exactly once: the handler does
    // it on failure, the line after the alive test on success.
    ++storing_;
    std::optional<GoodsStore::Staged> staged;
    try {
        Task<GoodsStore::Staged> staging =
            Background([key, title, cards, choice, now, folder, guess] {
                return GoodsStore::Stage(key, title, *cards, choice, now, folder, guess);
            });
        staged = co_await std::move(staging);
    } catch (...) {
        if (*alive) {
            --storing_;
            // The earlier message returns only if ours is still on display; one shown by someone
            // else during the wait is left alone.
            if (panel_.Message() == saving)
                panel_.ShowMessage(before);
        }
        throw;
    }
    // Has to precede any use of members, the counter included.
    if (!*alive)
        co_return std::nullopt;
    --storing_;
    if (panel_.Message() == saving)
        panel_.ShowMessage(before);
    // Tested after the counter and message are restored, so an overtaken store still cleans up
    // after itself.
    if (stores_[key] != serial)
        co_return std::nullopt;
    std::vector<JsonValue> retired;
    // previous is asked a second time because the library may have changed during the wait; the
    // first answer served only as the guess for staging.
    const std::string id = GoodsStore::Apply(panel_.Host().state.Library(), panel_.Sources(), *staged,
                                             MarketTitle(key), previous ? previous() : std::nullopt, &retired);
    // The replaced file is read for its digest before it goes: on the pool.
    if (!retired.empty())
        Executor::Pool().Post([folder, retired = std::move(retired)] { DataLibrary::RemoveRetired(folder, retired); });
    panel_.ClearReadCache();
    panel_.Rebuild();
    panel_.RefreshPropertiesSoon();
    co_return Stored{id, staged->missing};
}

// A non-empty id reopens that data set and takes the service from its entry, ignoring key. An
// empty id starts from key. Returns the id of the stored data set, or no value if the user backs
// out or a step fails.
Task<std::optional<std::string>> ShopSources::ConnectShop(std::string id, std::string key, bool exactKey) {
    std::shared_ptr<bool> alive = alive_;
    if (!id.empty()) {
        const std::optional<MarketInfo> info = Entry(id);
        if (!info)
            co_return std::nullopt;
        Task<std::optional<std::vector<IntegrationProduct>>> loading = LoadGoods(info->Service);
        std::optional<std::vector<IntegrationProduct>> cards = co_await std::move(loading);
        if (!*alive || !cards)
            co_return std::nullopt;
        // The cards are copied into the dialog because the same list is stored afterwards.
        Task<std::optional<ShopChoice>> choosing = ChooseShopFields(info->Service, *cards, id, info->Choice);
        const std::optional<ShopChoice> choice = co_await std::move(choosing);
        if (!*alive || !choice)
            co_return std::nullopt;
        Task<std::optional<Stored>> storing =
            StoreGoods(info->Service, std::make_shared<const std::vector<IntegrationProduct>>(std::move(*cards)),
                       *choice, [id] { return std::optional<std::string>(id); });
        const std::optional<Stored> stored = co_await std::move(storing);
        if (!stored)
            co_return std::nullopt;
        // Only a local is read here, so no further alive test is needed.
        co_return stored->Id;
    }

    const std::vector<std::string> cabinets = ShopMarkets::Cabinets(CodeWindows::SafeStatuses(), key);
    // With a single cabinet, or when the caller insists on this exact key, there is nothing to
    // ask.
    if (cabinets.size() >= 2 && !exactKey) {
        const auto statuses = CodeWindows::SafeStatuses();
        Dialogs::Choices items;
        for (const std::string& cabinet : cabinets) {
            const auto it = statuses.find(cabinet);
            const std::string shop = it == statuses.end() ? std::string() : it->second.Shop;
            // A cabinet with a blank or absent shop name is listed under its connector title, so
            // no item is left without a caption.
            items.emplace_back(cabinet, IntegrationsView::Plain(shop.empty() ? ConnectorTitle(cabinet) : shop));
        }
        Task<std::string> asking = Dialogs::Pick(FlowContext(), builder_.Context(), owner_, "data-shop-cabinet",
                                                 ConnectorTitle(key), "Выберите кабинет", items);
        const std::string answer = co_await std::move(asking);
        // An answer outside the list, such as from a dialog closed without a pick, ends the flow.
        if (!*alive || std::find(cabinets.begin(), cabinets.end(), answer) == cabinets.end())
            co_return std::nullopt;
        key = answer;
    }
    if (!CodeWindows::SafeStatuses().contains(key)) {
        Task<void> connecting = windows_.ShowIntegrationsFor(owner_, key);
        co_await std::move(connecting);
        // The window may be closed without connecting, so the statuses are read anew instead of
        // assuming success.
        if (!*alive || !CodeWindows::SafeStatuses().contains(key))
            co_return std::nullopt;
    }
    Task<std::optional<std::vector<IntegrationProduct>>> loading = LoadGoods(key);
    std::optional<std::vector<IntegrationProduct>> cards = co_await std::move(loading);
    if (!*alive || !cards)
        co_return std::nullopt;
    Task<std::optional<ShopChoice>> choosing = ChooseShopFields(key, *cards, std::nullopt, std::nullopt);
    const std::optional<ShopChoice> choice = co_await std::move(choosing);
    if (!*alive || !choice)
        co_return std::nullopt;
    // The shop's data set as the library holds it when the goods are put in.
    Task<std::optional<Stored>> storing = StoreGoods(
        key, std::make_shared<const std::vector<IntegrationProduct>>(std::move(*cards)), *choice,
        [this, key] {
            return ShopMarkets::SourceOf(panel_.Host().state.Library().Records(), panel_.Sources().DaduzData(), key);
        });
    const std::optional<Stored> stored = co_await std::move(storing);
    if (!*alive || !stored)
        co_return std::nullopt;
    panel_.ShowMessage(MarketTitle(key) + ": товары загружены и выбраны для этикетки");
    co_return stored->Id;
}

// Keeps the data set's stored choice and passes its id as the one to replace. An id without a
// market entry does nothing.
Task<void> ShopSources::RefreshMarket(std::string id) {
    std::shared_ptr<bool> alive = alive_;
    const std::optional<MarketInfo> info = Entry(id);
    if (!info)
        co_return;
    const std::string title = ConnectorTitle(info->Service);
    panel_.ShowMessage("Обновление товаров: " + title);
    Task<std::optional<std::vector<IntegrationProduct>>> loading = LoadGoods(info->Service);
    std::optional<std::vector<IntegrationProduct>> cards = co_await std::move(loading);
    if (!*alive || !cards)
        co_return;
    Task<std::optional<Stored>> storing =
        StoreGoods(info->Service, std::make_shared<const std::vector<IntegrationProduct>>(std::move(*cards)),
                   info->Choice, [id] { return std::optional<std::string>(id); });
    const std::optional<Stored> stored = co_await std::move(storing);
    if (!*alive || !stored)
        co_return;
    // Products that still need a barcode picked. At zero no prompt is shown.
    const int64_t missing = stored->Missing;
    if (missing > 0)
        panel_.ShowMessage("Выберите штрихкод для " + std::to_string(missing) + " " +
                           std::string(ShopGoods::GoodsWord(missing)) + " в окне «Товары и характеристики — " +
                           title + "».");
}

}  // namespace daduz
