/*
 * Orders marking codes from the station over HTTP and brings them into the local code store.
 * CreateNow signs the order, writes a pending entry to the journal, posts it and then records the
 * id the station gave; UpdateNow asks for the status, fetches codes and passes them to Accept,
 * which imports them and saves the order. Requests get their token, address and any signature from
 * Prepare and go out through Send. The journal and the store are shared with other running copies,
 * so the order of locking, saving and sending matters. Call, Create and Update run the blocking
 * methods through Background.
 */
#include "marking/HonestOrderStation.h"

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "codes/HonestCodeRules.h"
#include "codes/HonestFiles.h"
#include "core/base/Guid.h"
#include "core/base/TextForms.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "core/storage/FileLock.h"
#include "core/storage/SafeFiles.h"
#include "integrations/base/IntegrationHttp.h"
#include "integrations/base/IntegrationProblem.h"
#include "integrations/base/IntegrationStatusStore.h"
#include "marking/CryptoProSigner.h"

namespace daduz {

// What a request needs besides its method and body, gathered ahead of sending so that CreateNow
// can fail on the token or the signature before it touches the journal. Signature is set when
// there is a body.
struct HonestOrderStation::Prepared {
    std::string Address;
    std::string Token;
    std::optional<std::string> Signature;
};

namespace {

using Order = HonestOrders::Order;

JsonValue Members(std::initializer_list<std::pair<std::string_view, JsonValue>> members) {
    JsonValue object = JsonValue::MakeObject();
    for (const auto& [name, value] : members) {
        object.Set(name, value);
    }
    return object;
}

std::string Text(const JsonValue& answer, std::string_view member) {
    return IntegrationHttp::Text(answer.Find(member));
}

// Ends the work on an answer that does not match what was asked for. The answer in hand is not
// imported, while batches accepted before it stay in the store.
[[noreturn]] void Unconfirmed() { throw IntegrationProblem(std::string(HonestOrders::kUnconfirmed)); }

// The same order, asked for again: another copy's pending order of it is not to be posted
// a second time.
bool SameOrder(const Order& a, const Order& b) {
    // Id, At and State are left out because they differ between two attempts at the same order.
    // Inn is not compared by itself: CreateNow already puts it into Participant when it is known.
    return a.Connection == b.Connection && a.Stand == b.Stand && a.Station == b.Station &&
           a.Participant == b.Participant && a.Release == b.Release && a.Gtin == b.Gtin &&
           a.Group == b.Group && a.Quantity == b.Quantity;
}

// The marker of an order being posted: a new file held exclusively until the post is over
// and removed then; another copy sees it held through CrossProcessLock::HeldElsewhere.
FileLock PostingMarker(const std::string& pendingId) {
    // The path follows from the pending id alone, so another copy that reads the id in the journal
    // can find the marker and test whether it is held.
    const std::string path = HonestOrders::PostingMarker(pendingId);
    const UniqueFd folder = SafeFiles::OpenFolder(SafeFiles::Parent(path));
    return FileLock::Take(folder.Get(), SafeFiles::Name(path), path, O_RDWR | O_EXCL, 0600, true);
}

// The file name and record shared by the blocks and batches of one order, so that their codes
// gather in one file of the store.
struct Batch {
    std::string FileName;
    HonestFile Record;
};

// One answer with codes into the store as the order's one code file; the order is saved
// at once with the count the store now holds.
void Accept(const JsonValue& answer, const IntegrationKeys& keys, Order& order, const Batch& batch,
            const HonestCodeStore& store) {
    const JsonValue* codes = answer.Find("codes");
    // Checked before the store is opened: codes given out for another omsId, or an answer without
    // a code array, must not reach the order's file.
    if (Text(answer, "omsId") != keys["omsId"] || codes == nullptr || !codes->IsArray()) {
        Unconfirmed();
    }
    const std::string gtin = order.Gtin;
    const std::string group = order.Group;
    const auto problem = [&](const HonestCodeRules::Code& code) {
        return HonestCodeRules::OrderProblem(code, gtin, group);
    };
    // Counted and imported under one hold of the store's lock: two updates of the order
    // at once do not both fill the same room.
    const HonestImport result = store.WithLock([&] {
        // A station that hands out more codes than the order asked for: the codes beyond
        // its quantity are not taken in, and the store's journal says so.
        std::set<std::string, std::less<>> held;
        // Codes already in this order's file are collected first, because fetching a block again
        // brings them back. They must use up no room and must not be counted as surplus.
        for (const HonestFile& f : store.AllFiles()) {
            if (f.Id == batch.Record.Id) {
                for (const auto& [product, keys] : f.Keys) {
                    held.insert(keys.begin(), keys.end());
                }
            }
        }
        // With 100 ordered and 90 received, room is 10: of 15 new valid codes ten are imported and
        // five counted as surplus. The max keeps room at zero when the store already holds more
        // than was ordered.
        int64_t room = std::max<int64_t>(0, int64_t(order.Quantity) - store.ReceivedFrom(batch.Record.Id));
        int32_t surplus = 0;
        std::vector<std::string> lines;
        lines.reserve(codes->Items().size());
        for (const JsonValue& code : codes->Items()) {
            std::string line = IntegrationHttp::Text(&code);
            // Lines the import refuses take no room.
            const HonestCodeRules::Result parsed = HonestCodeRules::Parse(HonestCodeStore::CodeLine(line), false);
            // Refused lines and codes already held pass by the room count but still go into lines,
            // so the import sees them and its errors can be counted in Rejected.
            if (parsed && !problem(*parsed.Value) && !held.contains(parsed.Value->Key())) {
                if (room == 0) {
                    ++surplus;
                    continue;
                }
                --room;
                // A code repeated within the same answer is found in held the second time and
                // takes no second place.
                held.insert(parsed.Value->Key());
            }
            lines.push_back(std::move(line));
        }
        HonestImport imported = store.ImportCodes(batch.FileName, lines, batch.Record, problem);
        if (surplus > 0) {
            store.Note("«" + batch.FileName + "»: СУЗ прислала больше кодов, чем заказано (" +
                       std::to_string(order.Quantity) + "); лишние " + std::to_string(surplus) +
                       " не загружены.");
        }
        return imported;
    });
    order.File = batch.FileName;
    // Read back from the store, not added to the old count, so a batch that was fetched twice does
    // not raise the number twice.
    order.Received = store.ReceivedFrom(batch.Record.Id);
    // Codes from all batches are now counted by the store. A value left above zero would make
    // UpdateNow fetch the blocks again on each call.
    order.Earlier = 0;
    order.Rejected = static_cast<int32_t>(result.Errors.size());
    order.Printed = result.Printed;
    HonestOrders::SaveOrder(order, order.Id);
}

}  // namespace

std::string HonestOrderStation::WithOms(std::string_view path, std::string_view oms) {
    // "/api/v3/order" gets "?omsId=", while a path that already has a query, such as
    // "/api/v3/codes?orderId=1", gets "&omsId=".
    return std::string(path) + (path.find('?') != std::string_view::npos ? "&" : "?") + "omsId=" +
           HonestSignConnector::Escaped(oms);
}

JsonValue HonestOrderStation::OrderBody(const HonestOrders::Group& group, const std::string& gtin,
                                        int32_t quantity, const std::string& release) {
    // An order carries a single product. The template comes from the group, so group and GTIN have
    // to belong together; that is not checked here.
    JsonValue products = JsonValue::MakeArray();
    products.Push(Members({{"gtin", JsonValue::String(gtin)},
                           {"quantity", JsonValue::Integer(quantity)},
                           {"serialNumberType", JsonValue::String("OPERATOR")},
                           {"templateId", JsonValue::Integer(group.Template)},
                           {"cisType", JsonValue::String("UNIT")}}));
    return Members({{"productGroup", JsonValue::String(group.Code)},
                    {"products", products},
                    {"attributes", Members({{"releaseMethodType", JsonValue::String(release)},
                                            {"createMethodType", JsonValue::String("SELF_MADE")}})}});
}

HonestOrderStation::Prepared HonestOrderStation::Prepare(HonestSignConnector& connector,
                                                         const IntegrationKeys& keys,
                                                         const std::string& path,
                                                         const std::optional<JsonValue>& body,
                                                         std::stop_token cancel) {
    Prepared prepared;
    // The token comes before the signature, so a failure to get one ends the call before the
    // signer is started.
    prepared.Token = connector.TokenNow(keys, cancel);
    if (body) {
        // The HTTP layer sends the body as this same compact text: the signature covers
        // exactly the bytes that go out.
        prepared.Signature =
            CryptoProSigner::SignDetachedNow(JsonWriter::Compact(*body), keys["certificate"], cancel);
    }
    // omsId is added here for all requests; callers pass a path without it.
    prepared.Address = HonestSignConnector::Suz(keys) + WithOms(path, keys["omsId"]);
    return prepared;
}

// Sends a prepared request and rewords three kinds of IntegrationProblem for the user: no link, a
// key that does not fit, and a refusal by the station. The original exception is handed on as the
// cause, and other problems pass through unchanged. The body must be the one given to Prepare, or
// the signature would not cover it.
JsonValue HonestOrderStation::Send(const Prepared& prepared, const std::string& method,
                                   const std::optional<JsonValue>& body, std::stop_token cancel) {
    // A new order goes out at most once: never on a connection libcurl would send it again on.
    const auto send = method == "POST" ? &IntegrationHttp::JsonOnceWithin : &IntegrationHttp::JsonWithin;
    try {
        return send(
            method, prepared.Address, std::string(kService),
            [&](IntegrationHeaders& headers) {
                headers.Add("clientToken", prepared.Token);
                if (prepared.Signature) {
                    headers.Add("X-Signature", *prepared.Signature);
                }
            },
            body, std::move(cancel));
    } catch (const IntegrationProblem& problem) {
        const std::string_view message = problem.what();
        // The last byte of kNoLink is left out of the comparison, so a message that goes on
        // differently from that place still matches.
        if (message.starts_with(kNoLink.substr(0, kNoLink.size() - 1))) {
            throw IntegrationProblem(std::string(kNoLink), std::current_exception());
        }
        if (message.starts_with(std::string(kService) + ": ключ не подходит")) {
            throw IntegrationProblem(std::string(kExpired), std::current_exception());
        }
        // Refusal gives back the same text when it has nothing to reword. The comparison detects
        // that, and the original exception is then thrown on as it was.
        if (std::string text = HonestSignConnector::Refusal(message, kService, kRefusalAdvice); text != message) {
            throw IntegrationProblem(std::move(text), std::current_exception());
        }
        throw;
    }
}

JsonValue HonestOrderStation::CallNow(HonestSignConnector& connector, const IntegrationKeys& keys,
                                      const std::string& method, const std::string& path,
                                      const std::optional<JsonValue>& body, std::stop_token cancel) {
    // Prepares and sends in one go. CreateNow keeps the two steps apart because its journal entry
    // has to be written between them.
    return Send(Prepare(connector, keys, path, body, cancel), method, body, cancel);
}

// Places a new order and returns it with the station's id. Once the post has begun, a failure to
// get a valid id is reported as OrderUnknown and the pending entry stays in the journal, since the
// station may have taken the order all the same.
HonestOrderStation::Order HonestOrderStation::CreateNow(HonestSignConnector& connector,
                                                        const IntegrationKeys& keys,
                                                        const std::string& key,
                                                        const HonestOrders::Group& group,
                                                        const std::string& gtin, int32_t quantity,
                                                        const std::string& release,
                                                        std::stop_token cancel) {
    const JsonValue body = OrderBody(group, gtin, quantity, release);
    // A wrong PIN or a missing medium fails here, before anything is in the journal or
    // on its way to the station.
    const Prepared prepared = Prepare(connector, keys, "/api/v3/order", body, cancel);

    std::optional<std::string> inn;
    const auto statuses = IntegrationStatusStore::Default().Read();
    // Without a status for this connection inn stays unset. A status with an empty INN gives a set
    // but empty value, which is why Participant below tests both and falls back to the connection
    // key.
    if (const auto status = statuses.find(key); status != statuses.end()) {
        inn = status->second.Inn;
    }
    Order pending;
    // The "?" marks an id made here, not by the station. The GUID keeps repeated attempts at the
    // same order apart.
    pending.Id = "?" + Guid::New().Hex();
    pending.Connection = key;
    pending.At = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    pending.Gtin = gtin;
    pending.Quantity = quantity;
    pending.Group = group.Code;
    // Written before the post: if the program stops halfway, the journal still shows that an order
    // may exist at the station.
    pending.State = "UNKNOWN";
    pending.Inn = inn;
    pending.Stand = keys["stand"];
    pending.Participant = inn && !inn->empty() ? *inn : key;
    pending.Station = keys["omsId"];
    pending.Release = release;

    // The search, the marker and the new entry share one hold of the journal, otherwise two copies
    // could both find no match and post the same order. The marker is returned from the lambda so
    // that it outlives the journal's lock and stays held during the post.
    FileLock marker = HonestOrders::WithJournal([&] {
        const auto [orders, readable] = HonestOrders::Read();
        for (const Order& other : orders) {
            // A matching pending order stops this one while its marker is held elsewhere, that is,
            // while its post is still running. An entry left over from a post that has ended does
            // not block a new attempt.
            if (HonestOrders::PendingId(other.Id) && SameOrder(other, pending) &&
                CrossProcessLock::HeldElsewhere(HonestOrders::PostingMarker(other.Id))) {
                throw HonestOrders::OrderUnknown(other);
            }
        }
        // The marker is taken before the entry is saved. In the other order a copy could see a
        // pending entry whose marker is not yet held and take its post for finished.
        FileLock held = PostingMarker(pending.Id);
        HonestOrders::SaveOrder(pending, pending.Id);
        return held;
    });

    JsonValue answer;
    try {
        answer = Send(prepared, "POST", body, cancel);
    } catch (const std::exception&) {
        throw HonestOrders::OrderUnknown(pending);
    }
    const std::string orderId = Text(answer, "orderId");
    // An answer came, but without an id that can be used later to ask for the status, so the
    // outcome is as unknown as after a failed post.
    if (!HonestOrders::StationId(orderId)) {
        throw HonestOrders::OrderUnknown(pending);
    }
    Order saved = pending;
    saved.Id = orderId;
    saved.State = "PENDING";
    // The pending id is passed along with the order to tie the station's id to the entry made
    // before the post. The marker is released after this save, so until then other copies still
    // see the order as being posted.
    HonestOrders::SaveOrder(saved, pending.Id);
    marker.Release();
    return saved;
}

// Brings one order up to date: status first, then blocks already handed out, then at most one new
// batch. Progress is saved after each accepted batch, so a failure later in the call does not lose
// codes already imported, and the next call goes on from there.
HonestOrderStation::Order HonestOrderStation::UpdateNow(HonestSignConnector& connector,
                                                        const IntegrationKeys& keys, Order order,
                                                        const HonestCodeStore& store,
                                                        std::stop_token cancel) {
    // A pending order, or an id the station never gave (the journal is a file anyone can
    // edit), is never sent.
    if (!HonestOrders::StationId(order.Id)) {
        throw HonestOrders::OrderUnknown(order);
    }
    // An order belongs to the stand and omsId it was placed with; with other keys the request
    // would go to the wrong place. Orders without these two values are let through.
    if ((order.Stand && *order.Stand != keys["stand"]) || (order.Station && *order.Station != keys["omsId"])) {
        throw HonestOrders::OrderUnknown(order);
    }
    {
        // The caller's copy may be out of date if another update has saved since, and saving it
        // later would undo that progress. The journal's entry therefore replaces it; an order not
        // found there is used as given.
        const auto [orders, readable] = HonestOrders::Read();
        const auto stored = std::find_if(orders.begin(), orders.end(), [&](const Order& o) {
            return o.Id == order.Id && o.Connection == order.Connection;
        });
        if (stored != orders.end()) {
            order = *stored;
        }
    }
    // Tested after the journal was read, so an order finished by another update costs no request.
    if (HonestOrders::Done(order)) {
        return order;
    }
    // The same query serves the status, the blocks and the codes, which ties the three requests to
    // one order and one GTIN.
    const std::string query = "orderId=" + HonestSignConnector::Escaped(order.Id) +
                              "&gtin=" + HonestSignConnector::Escaped(order.Gtin);
    const JsonValue answer = CallNow(connector, keys, "GET", "/api/v3/order/status?" + query, std::nullopt, cancel);
    const JsonValue* status = nullptr;
    // The status may arrive as an array or as a single object. From an array the first object is
    // taken; an empty array, or one without objects, counts as an incomplete answer.
    if (answer.IsArray()) {
        const auto first = std::find_if(answer.Items().begin(), answer.Items().end(),
                                        [](const JsonValue& item) { return item.IsObject(); });
        status = first != answer.Items().end() ? &*first : nullptr;
    } else if (answer.IsObject()) {
        status = &answer;
    }
    if (status == nullptr) {
        throw IntegrationProblem(std::string(kIncomplete));
    }
    const std::string buffer = Text(*status, "bufferStatus");
    if (buffer == "REJECTED") {
        order.State = "REJECTED";
        std::string reason = Text(*status, "rejectionReason");
        // Each pass removes one occurrence, so the loop ends when none is left: "Order declined:
        // Order declined: wrong GTIN" becomes "wrong GTIN" after the trim.
        for (size_t at; (at = reason.find("Order declined:")) != std::string::npos;) {
            reason.erase(at, std::string_view("Order declined:").size());
        }
        order.Reason = TextForms::TrimWhiteSpace(reason);
        HonestOrders::SaveOrder(order, order.Id);
        return order;
    }
    // An empty bufferStatus keeps the state the order already had.
    if (!buffer.empty()) {
        order.State = buffer;
    }
    // Both states fetch missing blocks, but a new batch is requested for ACTIVE alone. An order in
    // another state goes straight to the save at the end.
    if ((buffer == "ACTIVE" || buffer == "EXHAUSTED") && !HonestOrders::Done(order)) {
        Batch batch;
        batch.FileName = HonestOrders::FileName(order);
        const std::string owner = order.Participant ? *order.Participant : order.Inn ? *order.Inn : order.Connection;
        batch.Record = HonestFiles::Source(batch.FileName, owner, "");
        // The id is built from the connection and the order, so it is the same on each update.
        // Accept finds the codes of earlier batches through it, and a changed form would make it
        // count from zero.
        batch.Record.Id = order.Connection + "/" + order.Id;
        batch.Record.Inn = order.Inn.value_or("");
        batch.Record.Order = order.Id;
        batch.Record.Station = keys["omsId"];
        batch.Record.Group = order.Group;
        batch.Record.Test = !HonestSignConnector::Work(keys);
        batch.Record.Remark = order.Release == "REMARK";
        // The station has handed out more than the store holds (or an old journal did not
        // count earlier batches apart): every block is fetched again.
        if (order.Earlier > 0 || ValueRules::N(*status, "totalPassed") > order.Received) {
            const JsonValue blocks =
                CallNow(connector, keys, "GET", "/api/v3/order/codes/blocks?" + query, std::nullopt, cancel);
            const JsonValue* list = blocks.Find("blocks");
            // The answer must name the same order, GTIN and omsId as the request, otherwise codes
            // of another order could end up in this file.
            if (Text(blocks, "orderId") != order.Id || Text(blocks, "gtin") != order.Gtin ||
                Text(blocks, "omsId") != keys["omsId"] || list == nullptr || !list->IsArray()) {
                Unconfirmed();
            }
            for (const JsonValue& block : list->Items()) {
                if (!block.IsObject()) {
                    continue;
                }
                const std::string id = Text(block, "blockId");
                // The block id goes into the address below without escaping, so it has to pass the
                // id check first.
                if (!HonestOrders::StationId(id)) {
                    Unconfirmed();
                }
                const JsonValue codes = CallNow(connector, keys, "GET", "/api/v3/order/codes/retry?blockId=" + id,
                                                std::nullopt, cancel);
                if (Text(codes, "blockId") != id) {
                    Unconfirmed();
                }
                Accept(codes, keys, order, batch, store);
            }
        }
        // Done is tested again because the blocks just accepted may have completed the order, and
        // wanted would then be zero.
        if (buffer == "ACTIVE" && !HonestOrders::Done(order)) {
            // With 100 ordered and 70 received this asks for 30, or for kBatch if that is smaller.
            // What remains is left to the next update.
            const int32_t wanted = std::min(order.Quantity - order.Received, kBatch);
            const JsonValue codes = CallNow(connector, keys, "GET",
                                            "/api/v3/codes?" + query + "&quantity=" + std::to_string(wanted),
                                            std::nullopt, cancel);
            Accept(codes, keys, order, batch, store);
        }
    }
    // Also needed when no codes came in, since otherwise a new State would be lost.
    HonestOrders::SaveOrder(order, order.Id);
    return order;
}

Task<JsonValue> HonestOrderStation::Call(std::shared_ptr<HonestSignConnector> connector,
                                         IntegrationKeys keys, std::string method, std::string path,
                                         std::optional<JsonValue> body, std::stop_token cancel) {
    // The lambda owns its arguments because the work may outlast the caller's variables; the
    // shared pointer keeps the connector alive until the call is over.
    return Background([connector = std::move(connector), keys = std::move(keys), method = std::move(method),
                       path = std::move(path), body = std::move(body), cancel = std::move(cancel)] {
        return CallNow(*connector, keys, method, path, body, cancel);
    });
}

Task<HonestOrderStation::Order> HonestOrderStation::Create(std::shared_ptr<HonestSignConnector> connector,
                                                           IntegrationKeys keys, std::string key,
                                                           HonestOrders::Group group, std::string gtin,
                                                           int32_t quantity, std::string release,
                                                           std::stop_token cancel) {
    return Background([connector = std::move(connector), keys = std::move(keys), key = std::move(key),
                       group = std::move(group), gtin = std::move(gtin), quantity,
                       release = std::move(release), cancel = std::move(cancel)] {
        return CreateNow(*connector, keys, key, group, gtin, quantity, release, cancel);
    });
}

Task<HonestOrderStation::Order> HonestOrderStation::Update(std::shared_ptr<HonestSignConnector> connector,
                                                           IntegrationKeys keys, Order order,
                                                           HonestCodeStore store, std::stop_token cancel) {
    return Background([connector = std::move(connector), keys = std::move(keys), order = std::move(order),
                       store = std::move(store), cancel = std::move(cancel)] {
        // UpdateNow takes the order by value: it changes it while working, and the captured one is
        // const.
        return UpdateNow(*connector, keys, order, store, cancel);
    });
}

}  // namespace daduz
