/*
 * Reads the goods choices of a data set out of a parsed JSON tree and settles the name a shop is
 * shown under. Entry finds the object of one id, MarketOf checks its service and fills a
 * MarketInfo from it with the help of ChoiceOf, and SourceOf runs MarketOf over the library
 * records until one fits. Optional parts of an unexpected JSON type are passed over, so a damaged
 * entry loses those parts while the rest still reads. No state is kept between calls.
 */
#include "integrations/goods/ShopMarkets.h"

#include <algorithm>

#include "data/TableText.h"

namespace daduz {

namespace {

const JsonValue* Entry(const JsonValue& daduzData, std::string_view id) {
    if (!daduzData.IsObject())
        return nullptr;
    const JsonValue* markets = daduzData.Find("markets");
    if (!markets || !markets->IsObject())
        return nullptr;
    const JsonValue* entry = markets->Find(id);
    return entry && entry->IsObject() ? entry : nullptr;
}

// substr clamps to the text's length, so a text shorter than the prefix simply compares unequal.
// The comparison is by bytes and sensitive to case.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

ShopChoice ShopMarkets::ChoiceOf(const JsonValue* entry, std::vector<std::string> fields) {
    ShopChoice choice;
    choice.Fields = std::move(fields);
    // Without an entry nothing is switched off or picked, and the choice counts as legacy just
    // like an entry that lacks "variantKeys".
    if (!entry || !entry->IsObject()) {
        choice.LegacyKeys = true;
        return choice;
    }
    if (const JsonValue* off = entry->Find("off"); off && off->IsArray())
        for (const JsonValue& item : off->Items())
            if (item.IsString())
                choice.Off.insert(item.AsString());
    // Should the members repeat a product key, the later string value replaces the earlier one.
    if (const JsonValue* barcodes = entry->Find("barcodes"); barcodes && barcodes->IsObject())
        for (const JsonMember& member : barcodes->Members())
            if (member.second.IsString())
                choice.Barcodes[*member.first] = member.second.AsString();
    const JsonValue* variantKeys = entry->Find("variantKeys");
    // Only presence counts: a "variantKeys" of false or 0 still marks the keys as current, while
    // null is the same as leaving it out.
    choice.LegacyKeys = !variantKeys || variantKeys->IsNull();
    return choice;
}

std::optional<MarketInfo> ShopMarkets::MarketOf(const JsonValue& daduzData, std::string_view id) {
    const JsonValue* entry = Entry(daduzData, id);
    if (!entry)
        return std::nullopt;
    const JsonValue* service = entry->Find("service");
    if (!service || !service->IsString() || !IntegrationStatusStore::Known(service->AsString()))
        return std::nullopt;
    MarketInfo info;
    info.Service = service->AsString();
    std::vector<std::string> fields;
    if (const JsonValue* list = entry->Find("fields"); list && list->IsArray())
        for (const JsonValue& item : list->Items())
            if (item.IsString())
                fields.push_back(item.AsString());
    // Copied rather than moved, because the same list is handed on to ChoiceOf below and ends up
    // in Choice.Fields as well.
    info.Fields = fields;
    if (const JsonValue* updated = entry->Find("updated"); updated && updated->IsString())
        if (const std::optional<DateTimeOffset> time = DateTimeOffset::Parse(updated->AsString()))
            info.Updated = *time;
    info.Choice = ChoiceOf(entry, std::move(fields));
    if (const JsonValue* products = entry->Find("products"); products && products->IsNumber()) {
        const std::optional<int64_t> count = products->ToInt64();
        if (count && *count >= 0)
            info.Products = count;
    }
    return info;
}

std::optional<std::string> ShopMarkets::OwnShopName(const JsonValue& daduzData, std::string_view id) {
    const JsonValue* entry = Entry(daduzData, id);
    const JsonValue* name = entry ? entry->Find("name") : nullptr;
    if (name && name->IsString() && !name->AsString().empty())
        return name->AsString();
    return std::nullopt;
}

std::optional<std::string> ShopMarkets::UsableShop(const std::optional<std::string>& shop) {
    if (!shop)
        return std::nullopt;
    const std::string_view trimmed = TableText::Trimmed(*shop);
    // "Магазин " carries its space, so "Магазин 5" is refused but "Магазинчик" passes; "Песочница"
    // has none and refuses whatever begins with it.
    if (trimmed.empty() || StartsWith(trimmed, "Магазин ") || StartsWith(trimmed, "Песочница"))
        return std::nullopt;
    return std::string(trimmed);
}

std::string ShopMarkets::MarketTitle(std::string_view serviceTitle,
                                     const std::optional<std::string>& shop) {
    const std::optional<std::string> usable = UsableShop(shop);
    return usable ? std::string(serviceTitle) + " · " + *usable : std::string(serviceTitle);
}

std::string ShopMarkets::ShopName(const std::optional<std::string>& ownName,
                                  const std::optional<std::string>& shop,
                                  std::string_view connectorTitle) {
    // The own name is taken as it stands, without the placeholder test: "Магазин 5" is kept here
    // but would be refused as a status name.
    if (ownName && !ownName->empty())
        return *ownName;
    return UsableShop(shop).value_or(std::string(connectorTitle));
}

std::vector<std::string> ShopMarkets::Cabinets(const std::map<std::string, IntegrationStatus>& statuses,
                                               std::string_view key) {
    std::vector<std::string> cabinets;
    // Without a "~" find gives npos and the whole saved key is compared. For key "a" both "a" and
    // "a~2" match and "ab" does not; a key that itself holds a "~" matches nothing.
    for (const auto& [saved, status] : statuses)
        if (std::string_view(saved).substr(0, saved.find('~')) == key)
            cabinets.push_back(saved);
    // Length goes before text so that "a~2" precedes "a~10", which a plain comparison would
    // reverse.
    std::sort(cabinets.begin(), cabinets.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return cabinets;
}

std::optional<std::string> ShopMarkets::SourceOf(const std::vector<JsonValue>& records,
                                                 const JsonValue& daduzData, std::string_view key) {
    for (const JsonValue& record : records) {
        const JsonValue* id = record.Find("id");
        if (!id || !id->IsString())
            continue;
        const std::optional<MarketInfo> info = MarketOf(daduzData, id->AsString());
        // Here the key is compared whole, including a "~" part if it has one, unlike in Cabinets.
        if (info && info->Service == key)
            return id->AsString();
    }
    return std::nullopt;
}

}  // namespace daduz
