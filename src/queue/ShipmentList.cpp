/*
 * Picks the shops that can ship, keeps their last loaded shipments and filters them by local day.
 * ShipmentList holds the stateless rules and the cache format, while ShipLists keeps the lists in
 * memory in lists_, with a file per shop behind it. ShipKeep puts a fresh load into both;
 * ShipCached answers from memory and reads the file only when memory has nothing. ShipRows builds
 * on ShipCached and applies Rows with the current time. The cache is a convenience: the expected
 * read and write failures are swallowed, and a list that cannot be read counts as absent.
 */
#include "queue/ShipmentList.h"

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>

#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/culture/PrintClock.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "integrations/base/IntegrationLoads.h"
#include "queue/ShipTexts.h"

namespace daduz {

namespace {

// The order matters: a service's place here is its rank when ShipShops sorts.
constexpr std::array<std::string_view, 3> kShipServices = {"ozon", "wildberries",
                                                           "yandex-market"};

// A type of its own lets ReadCache recognise an oversized file among the other failures.
struct CacheTooLong : std::exception {};

// An unlisted service gets the array's size, 3, one past the last valid rank; ShipShops uses that
// value to leave the shop out.
size_t ServiceRank(std::string_view shop) {
    const std::string_view service = ShipmentList::Service(shop);
    for (size_t i = 0; i < kShipServices.size(); ++i) {
        if (kShipServices[i] == service) {
            return i;
        }
    }
    return kShipServices.size();
}

// A text member as it stands; another value as its JSON text; an absent one as empty.
std::string TextOf(const JsonValue& item, std::string_view key) {
    const JsonValue* value = item.Find(key);
    if (!value) {
        return {};
    }
    return value->IsString() ? value->AsString() : JsonWriter::Compact(*value);
}

// The local calendar day of a moment.
PrintMoment LocalDay(const DateTimeOffset& at) { return ShipTexts::Local(at).Date(); }

bool SameDay(const PrintMoment& a, const PrintMoment& b) {
    return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day;
}

}  // namespace

std::string_view ShipmentList::Service(std::string_view shop) {
    // Without a "~" find returns npos and the whole key is the service, so "ozon" and "ozon~2"
    // both give "ozon".
    return shop.substr(0, shop.find('~'));
}

std::vector<std::string> ShipmentList::ShipShops(
    const std::map<std::string, IntegrationStatus>& statuses,
    const std::function<bool(const std::string&)>& loadsShipments) {
    std::vector<std::string> shops;
    for (const auto& [key, status] : statuses) {
        // The rank is tested first, so loadsShipments is asked only about shops of the listed
        // services.
        if (ServiceRank(key) < kShipServices.size() && loadsShipments(key)) {
            shops.push_back(key);
        }
    }
    std::sort(shops.begin(), shops.end(), [](const std::string& a, const std::string& b) {
        const size_t ra = ServiceRank(a), rb = ServiceRank(b);
        if (ra != rb) {
            return ra < rb;
        }
        // Shorter keys come first within a service, which puts "ozon~2" before "ozon~10"; text
        // order alone would reverse them.
        if (a.size() != b.size()) {
            return a.size() < b.size();
        }
        return a < b;
    });
    return shops;
}

std::vector<std::string> ShipmentList::ShipShops(
    const std::map<std::string, IntegrationStatus>& statuses) {
    return ShipShops(statuses,
                     [](const std::string& key) { return IntegrationLoads::Read(key).Shipments; });
}

std::string ShipmentList::ShipTitle(std::string_view prefix, std::string_view connectorTitle,
                                    std::string_view shopName) {
    std::string title(prefix);
    title += connectorTitle;
    const std::string_view shop = TextForms::TrimmedView(shopName);
    // The shop's name is left out when it is blank or already part of the connector's title:
    // "North Store" with the name "North" gets no suffix. The comparison is case-sensitive.
    if (!shop.empty() && connectorTitle.find(shop) == std::string_view::npos) {
        title += " · ";
        title += shopName;
    }
    return title;
}

ShipLabelSize ShipmentList::ShipSize(std::string_view shop) {
    // The size goes by the service, so further accounts of the same service, told apart by the
    // part after "~", share it.
    if (Service(shop) == "wildberries") {
        return {58, 40};
    }
    return {75, 120};
}

std::string ShipmentList::ShipId(std::string_view shop, std::string_view id) {
    std::string key = "ship:";
    key += shop;
    key += '#';
    key += id;
    return key;
}

std::string ShipmentList::ShipCacheName(std::string_view shop) {
    // The name depends on the shop's key alone. Changing the hash, the cut to 12 characters or the
    // prefix leaves existing cache files unread.
    return std::string(kCacheFolder) + "/shipments-" + ValueRules::Hash(shop).substr(0, 12) +
           ".json";
}

std::optional<ShipList> ShipmentList::ReadCache(const std::string& path) {
    try {
        // The exception is only built here; it ends in the CacheTooLong handler below, so a file
        // over the limit counts as no cache.
        const auto tooLong = [] { return std::make_exception_ptr(CacheTooLong()); };
        const std::optional<std::string> bytes =
            Paths::ReadBounded(path, kCacheLimit, tooLong, tooLong, {}, true);
        if (!bytes) {
            return std::nullopt;
        }
        const JsonValue root = JsonReader::Parse(*bytes);
        if (!root.IsObject()) {
            return std::nullopt;
        }
        ShipList list;
        // A missing or non-array member gives an empty list rather than none, so the shop still
        // counts as having a saved list.
        if (const JsonValue* items = root.Find("shipments"); items && items->IsArray()) {
            for (const JsonValue& item : items->Items()) {
                if (!item.IsObject()) {
                    continue;
                }
                IntegrationShipment shipment;
                shipment.Id = TextOf(item, "id");
                // Previews, rows and print keys all go by the id, so an entry without one is
                // dropped while the rest of the list is kept.
                if (shipment.Id.empty()) {
                    continue;
                }
                shipment.Title = TextOf(item, "title");
                shipment.State = TextOf(item, "state");
                shipment.ShipBy = IntegrationShipment::Date(TextOf(item, "shipBy"));
                shipment.Articles = TextOf(item, "articles");
                list.Shipments.push_back(std::move(shipment));
            }
        }
        if (const JsonValue* saved = root.Find("savedAt"); saved && saved->IsString()) {
            // An unreadable time keeps the default SavedAt instead of discarding the shipments.
            list.SavedAt = DateTimeOffset::Parse(saved->AsString()).value_or(list.SavedAt);
        }
        return list;
    } catch (const CacheTooLong&) {
    } catch (const JsonFormatError&) {
    } catch (const PraloError&) {
    } catch (const IoError&) {
    }
    // Reached after the failures caught above; any other exception type leaves the method.
    return std::nullopt;
}

// The member names here must stay in step with those ReadCache looks up: a renamed one would read
// back as empty, and a renamed "id" would lose the entries.
std::string ShipmentList::CacheText(const ShipList& list) {
    JsonValue::Array items;
    items.reserve(list.Shipments.size());
    for (const IntegrationShipment& s : list.Shipments) {
        JsonValue item = JsonValue::MakeObject();
        item.Set("id", JsonValue::String(s.Id));
        item.Set("title", JsonValue::String(s.Title));
        item.Set("state", JsonValue::String(s.State));
        // A missing date is written as empty text, the same value TextOf gives ReadCache for an
        // absent member.
        item.Set("shipBy", JsonValue::String(s.ShipBy ? s.ShipBy->Text() : std::string()));
        item.Set("articles", JsonValue::String(s.Articles));
        items.push_back(std::move(item));
    }
    JsonValue root = JsonValue::MakeObject();
    root.Set("version", JsonValue::Integer(1));
    root.Set("savedAt", JsonValue::String(list.SavedAt.Text()));
    root.Set("shipments", JsonValue::MakeArray(std::move(items)));
    return JsonWriter::Compact(root);
}

void ShipmentList::WriteCache(const std::string& path, const ShipList& list) {
    try {
        // The folder has to exist before the file is written; mode 0700 opens it to its owner
        // alone.
        SafeFiles::CreateFolders(SafeFiles::Parent(path), 0700);
        // Uses the same limit as ReadCache, so the two must change together.
        Paths::Atomic(path, CacheText(list), kCacheLimit);
    } catch (const PraloError&) {
    } catch (const IoError&) {
    }
}

std::vector<IntegrationShipment> ShipmentList::Rows(const std::vector<IntegrationShipment>& list,
                                                    ShipRange range, const PrintMoment& now) {
    if (range == ShipRange::All) {
        return list;
    }
    const PrintMoment today = now.Date();
    // Stays empty when there is no next day, and the test below then matches no shipment.
    std::optional<PrintMoment> tomorrow;
    try {
        tomorrow = today.AddDays(1);
    } catch (const std::out_of_range&) {
        // The last day of the calendar has no next day: nothing ships tomorrow.
    }
    std::vector<IntegrationShipment> rows;
    for (const IntegrationShipment& s : list) {
        bool shown = false;
        if (!s.ShipBy) {
            // A shipment without a deadline is listed under today, so it is not hidden from the
            // day's work, and not under tomorrow.
            shown = range == ShipRange::Today;
        } else {
            // Days are compared in local time: 22:30 UTC on the 4th is already the 5th at UTC+3.
            // The match is exact, so a shipment due yesterday appears only under All.
            const PrintMoment day = LocalDay(*s.ShipBy);
            shown = range == ShipRange::Today ? SameDay(day, today)
                                              : tomorrow && SameDay(day, *tomorrow);
        }
        if (shown) {
            rows.push_back(s);
        }
    }
    return rows;
}

// Estimates how many shipments a print has covered. A completed print counts them all. A partial
// one can be counted only when a copy has one label per shipment and there is a single copy: 3 of
// 10 labels then mean 3 shipments. With 4 shipments on 6 labels the printed count does not tell
// which are whole, so the answer is 0.
size_t ShipmentList::ShipmentsSent(size_t printed, size_t total, bool completed,
                                   size_t shipments, size_t perCopy, size_t copies) {
    if (completed && printed >= total) {
        return shipments;
    }
    if (shipments == perCopy && copies <= 1) {
        // The cap keeps the answer within the number of shipments if more labels were printed than
        // expected.
        return std::min(printed, shipments);
    }
    return 0;
}

std::string ShipLists::ShipCachePath(std::string_view shop) {
    return Paths::At(ShipmentList::ShipCacheName(shop));
}

std::optional<ShipList> ShipLists::ShipCached(const std::string& shop) {
    if (const auto it = lists_.find(shop); it != lists_.end()) {
        return it->second;
    }
    std::optional<ShipList> list;
    try {
        // The path is worked out inside the try because finding it can fail as well as reading the
        // file.
        list = ShipmentList::ReadCache(ShipCachePath(shop));
    } catch (const PraloError&) {
        // A data root that cannot be made or holds a link has no cache either.
    } catch (const IoError&) {
    }
    // Only a successful read is remembered, so a shop without a usable file is looked up on disk
    // again at the next call.
    if (list) {
        lists_[shop] = *list;
    }
    return list;
}

void ShipLists::ShipKeep(const std::string& shop, std::vector<IntegrationShipment> shipments) {
    // Memory is updated before the file is written, so a failed write still leaves the new list
    // for this run. An earlier list of the shop is replaced, not merged.
    ShipList& list = lists_[shop];
    list.Shipments = std::move(shipments);
    list.SavedAt = DateTimeOffset::Now();
    try {
        ShipmentList::WriteCache(ShipCachePath(shop), list);
    } catch (const PraloError&) {
    } catch (const IoError&) {
    }
}

std::vector<IntegrationShipment> ShipLists::ShipRows(const std::string& shop, ShipRange range) {
    const std::optional<ShipList> list = ShipCached(shop);
    // No list and no matching rows both come back empty; ShipCached tells them apart.
    if (!list) {
        return {};
    }
    // The time is read at each call, so today and tomorrow move on after midnight without a
    // reload.
    return ShipmentList::Rows(list->Shipments, range, PrintClock::Now());
}

}  // namespace daduz
