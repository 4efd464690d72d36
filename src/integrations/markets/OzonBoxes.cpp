// The box labels of Ozon's FBO supply orders: the supplies being filled in or ready, each
// with its boxes ("cargoes"), and a PDF of box labels per chosen supply.
#include "integrations/markets/OzonConnector.h"

#include <map>
#include <set>
#include <utility>

#include "integrations/base/IntegrationDaduzSpool.h"
#include "integrations/base/IntegrationProblem.h"
#include "integrations/markets/MarketJson.h"

namespace daduz {

namespace {

using J = MarketJson;

// Pages times page size caps one listing at 5,000 orders; a list that still goes on after that
// throws instead of coming back short.
constexpr int kOrderPages = 50;
constexpr int kOrderPage = 100;
// Ids go into the detail requests in batches: 120 orders are asked for as 50, 50 and 20.
constexpr size_t kOrderChunk = 50;
constexpr size_t kSupplyChunk = 100;
constexpr const char* kIncompleteSupplies =
    "Ozon вернул неполный список поставок. Обновите список.";
constexpr std::string_view kNoBoxes =
    "В поставке нет коробов: добавьте грузоместа в заявке в кабинете Ozon.";

// One supply as read from its order, held until its boxes are known. `warehouse` may be empty and
// is then left out of the title.
struct Supply {
    std::string id;
    std::string order;
    std::string warehouse;
    std::string state;
};

// Turns an id kept as text into the number a request takes; one that is not a 64-bit integer ends
// the whole operation with a problem.
int64_t Number(std::string_view text) {
    return J::ServiceNumber(text, OzonConnector::kService);
}

}  // namespace

// Works in three rounds: order ids page by page, then the supplies of those orders, then the boxes
// of those supplies. Each round builds its requests from ids the one before returned, so their
// order is fixed. The item ids made at the end carry the box ids, which ItemLabelsNow reads back.
std::vector<IntegrationShipment> OzonConnector::ItemsNow(const IntegrationKeys& keys,
                                                         std::stop_token cancel) {
    RequireKeys(keys);
    std::vector<std::string> orderIds;
    // One body serves the whole listing: only `last_id` is replaced between pages, so filter and
    // sorting stay the same throughout.
    JsonValue body = J::Object(
        {{"filter", J::Object({{"states", J::Texts({"DATA_FILLING", "READY_TO_SUPPLY"})}})},
         {"limit", JsonValue::Integer(kOrderPage)},
         {"sort_by", JsonValue::String("ORDER_CREATION")},
         {"sort_dir", JsonValue::String("DESC")},
         {"last_id", JsonValue::String("")}});
    // A last id given before would list the same orders again, and each supply with them.
    std::set<std::string> seen;
    bool complete = false;
    for (int page = 0; page < kOrderPages && !complete; ++page) {
        const JsonValue answer = Post(keys, "/v3/supply-order/list", body, cancel);
        size_t given = 0;
        for (const JsonValue& id : J::Array(&answer, "order_ids")) {
            std::string text = IntegrationHttp::Text(&id);
            if (!text.empty()) {
                orderIds.push_back(std::move(text));
                ++given;
            }
        }
        const std::string lastId = J::Text(&answer, "last_id");
        // 230 orders come as 100, 100 and 30, and the short page ends the list. With exactly 200,
        // a last id on the second page leads to a third, empty one that ends it.
        if (given < static_cast<size_t>(kOrderPage) || lastId.empty()) {
            complete = true;
        } else if (!seen.insert(lastId).second) {
            throw IntegrationProblem(kIncompleteSupplies);
        } else {
            body.Set("last_id", JsonValue::String(lastId));
        }
    }
    // Still a next page after the last one read: what came is only part of the list.
    if (!complete) {
        throw IntegrationProblem(kIncompleteSupplies);
    }

    std::vector<Supply> supplies;
    for (size_t start = 0; start < orderIds.size(); start += kOrderChunk) {
        std::vector<int64_t> chunk;
        for (size_t i = start; i < std::min(orderIds.size(), start + kOrderChunk); ++i) {
            chunk.push_back(Number(orderIds[i]));
        }
        const JsonValue answer = Post(keys, "/v3/supply-order/get",
                                      J::Object({{"order_ids", J::Integers(chunk)}}), cancel);
        for (const JsonValue& order : J::Array(&answer, "orders")) {
            for (const JsonValue& supply : J::Array(&order, "supplies")) {
                // The order's state is used only when the supply has no `state` member of its own.
                const JsonValue* state = J::Member(&supply, "state");
                supplies.push_back(
                    Supply{J::Text(&supply, "supply_id"), J::Text(&order, "order_number"),
                           IntegrationHttp::Text(J::At(&supply, {"storage_warehouse", "name"})),
                           state ? IntegrationHttp::Text(state) : J::Text(&order, "state")});
            }
        }
    }

    std::vector<std::string> supplyIds;
    for (const Supply& supply : supplies) {
        // A supply without an id cannot be asked about, but it stays in `supplies` and so still
        // gets a line in the result.
        if (!supply.id.empty()) {
            supplyIds.push_back(supply.id);
        }
    }
    // Keyed by supply id, so the answer's entries may come in another order than asked, and a
    // supply it leaves out simply has no entry here.
    std::map<std::string, std::vector<std::string>> boxes;
    for (size_t start = 0; start < supplyIds.size(); start += kSupplyChunk) {
        // The upper bound stops at the list's end: 130 supplies give the ranges 0 to 100 and 100
        // to 130.
        const std::vector<std::string> chunk(
            supplyIds.begin() + static_cast<std::ptrdiff_t>(start),
            supplyIds.begin() +
                static_cast<std::ptrdiff_t>(std::min(supplyIds.size(), start + kSupplyChunk)));
        const JsonValue answer =
            Post(keys, "/v1/cargoes/get", J::Object({{"supply_ids", J::Texts(chunk)}}), cancel);
        for (const JsonValue& entry : J::Array(&answer, "supply")) {
            std::vector<std::string> ids;
            for (const JsonValue& cargo : J::Array(&entry, "cargoes")) {
                std::string id = J::Text(&cargo, "cargo_id");
                // An id of "0" counts as no box, like an empty one, so it enters neither the
                // item's id nor the box count in the title.
                if (!id.empty() && id != "0") {
                    ids.push_back(std::move(id));
                }
            }
            // A supply listed twice keeps the boxes of its last entry.
            boxes.insert_or_assign(J::Text(&entry, "supply_id"), std::move(ids));
        }
    }

    std::vector<IntegrationShipment> items;
    items.reserve(supplies.size());
    for (const Supply& supply : supplies) {
        const auto found = boxes.find(supply.id);
        // Static, so the reference below has something to bind to when a supply has no entry, and
        // no list is copied in either case.
        static const std::vector<std::string> kNone;
        const std::vector<std::string>& ids = found == boxes.end() ? kNone : found->second;
        // Packs what ItemLabelsNow needs into the item's id: supply 123 with boxes 7 and 8 becomes
        // "123:7,8", one without boxes "123:". The separators have to match those split on there.
        std::string id = supply.id + ":";
        for (size_t i = 0; i < ids.size(); ++i) {
            id += (i ? "," : "") + ids[i];
        }
        std::string title = "Заявка " + supply.order;
        if (!supply.warehouse.empty()) {
            title += " · " + supply.warehouse;
        }
        title += ids.empty() ? " · коробов нет — добавьте их в кабинете Ozon"
                             : " · коробов: " + std::to_string(ids.size());
        // A state other than READY_TO_SUPPLY, an empty one too, is shown as still being filled in.
        items.push_back(IntegrationShipment{
            std::move(id), std::move(title),
            supply.state == "READY_TO_SUPPLY" ? "Готова к отгрузке" : "Заполнение данных",
            std::nullopt, ""});
    }
    return items;
}

// Takes the chosen supplies one after another: each gets its own label task, which is waited for
// before the next is created. A problem with one of them leaves before HandOver, so files already
// collected are not returned.
IntegrationDaduzFile OzonConnector::ItemLabelsNow(const IntegrationKeys& keys,
                                                  const std::vector<std::string>& ids,
                                                  std::stop_token cancel) {
    RequireKeys(keys);
    IntegrationDaduzSpool spool;
    for (const std::string& id : ids) {
        const std::vector<std::string> parts = J::Split(id, ':');
        std::vector<std::string> boxIds;
        // "123:7,8" gives two parts and then two boxes. "123:" has two parts as well, but its
        // empty box text is skipped and the list stays empty, as it does for an id with more
        // colons.
        if (parts.size() == 2) {
            for (std::string& box : J::Split(parts[1], ',')) {
                if (!box.empty()) {
                    boxIds.push_back(std::move(box));
                }
            }
        }
        const std::optional<int64_t> supply = J::ParseInt64(parts[0]);
        // Checked ahead of this supply's create request, so one without boxes is not sent; a
        // supply part that is no number ends with the same message.
        if (boxIds.empty() || !supply) {
            throw IntegrationProblem(std::string(kNoBoxes));
        }
        JsonValue::Array cargoes;
        for (const std::string& box : boxIds) {
            cargoes.push_back(J::Object({{"cargo_id", JsonValue::Integer(Number(box))}}));
        }
        const JsonValue created =
            Post(keys, "/v1/cargoes-daduz/create",
                 J::Object({{"supply_id", JsonValue::Integer(*supply)},
                            {"cargoes", JsonValue::MakeArray(std::move(cargoes))}}),
                 cancel);
        const std::string operation = J::Text(&created, "operation_id");
        if (operation.empty()) {
            throw IntegrationProblem("Ozon не принял задание на этикетки коробов.");
        }
        spool.Add(WaitBoxLabels(keys, operation, cancel));
    }
    return spool.HandOver("pdf");
}

// Asks for the state of one label task until a link appears and returns the downloaded content. It
// ends with a problem when the task failed or the attempts run out.
std::string OzonConnector::WaitBoxLabels(const IntegrationKeys& keys,
                                         const std::string& operationId, std::stop_token cancel) {
    const JsonValue body = J::Object({{"operation_id", JsonValue::String(operationId)}});
    for (int attempt = 0; attempt < kPolls; ++attempt) {
        const JsonValue answer = Post(keys, "/v1/cargoes-daduz/get", body, cancel);
        // The link is looked at before the status, so an answer that has a file is used whatever
        // its status says. Without a link, a status other than FAILED means asking again.
        if (const std::string link = IntegrationHttp::Text(J::At(&answer, {"result", "file_url"}));
            !link.empty()) {
            return IntegrationHttp::DownloadWithin(link, std::string(kService), cancel);
        }
        if (J::Text(&answer, "status") == "FAILED") {
            throw IntegrationProblem("Ozon не смог подготовить этикетки коробов.");
        }
        clock_.Pause(kPollPause, cancel);
    }
    throw IntegrationProblem(
        "Ozon не подготовил этикетки коробов: превышено время ожидания. Повторите попытку");
}

}  // namespace daduz
