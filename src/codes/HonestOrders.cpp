/*
 * Turns orders into JSON and back and keeps them in one journal file. Read parses the file and
 * returns orders newest first; Write and SaveOrder both end in Store, which trims the list, writes
 * it oldest first and remembers what it wrote. SaveOrder compares the file with that memory and
 * parses again only when the two differ. The memory is shared by the whole process and guarded by
 * the monitor. Write takes the monitor but not the lock file, so a caller that reads, changes and
 * writes back needs WithJournal around all three steps. The remaining functions check ids and
 * GTINs and derive the texts shown for an order.
 */
#include "codes/HonestOrders.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "barcode/Gs1ElementStrings.h"
#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/base/Utf8.h"
#include "core/culture/PrintClock.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

// Never returns, so callers may use the value right after their check. Inside Read the exception
// ends as an unreadable journal.
[[noreturn]] void Mistyped(std::string_view key) {
    throw InvalidDataError("Журнал заказов: поле «" + std::string(key) + "»");
}

const std::string& RequiredText(const JsonValue& item, std::string_view key) {
    const JsonValue* value = item.Find(key);
    if (value == nullptr || !value->IsString()) {
        Mistyped(key);
    }
    return value->AsString();
}

// Numbers are read as doubles and cut towards zero; one the field cannot hold makes the
// journal unreadable rather than a wrapped count.
template <class T>
T Truncated(const JsonValue* value, std::string_view key) {
    if (value == nullptr || !value->IsNumber()) {
        Mistyped(key);
    }
    const double whole = std::trunc(value->ToDouble().value_or(std::nan("")));
    // The upper bound is minus the minimum, 2^31 for int32_t, because a double holds it exactly,
    // while the int64_t maximum would round up to 2^63 and let that value through. So 2147483647.9
    // is cut to 2147483647 and passes, and 2147483648 is refused. The test is negated so that NaN,
    // which fails both comparisons, is refused too.
    if (!(whole >= static_cast<double>(std::numeric_limits<T>::min()) &&
          whole < -static_cast<double>(std::numeric_limits<T>::min()))) {
        Mistyped(key);
    }
    return static_cast<T>(whole);
}

// A missing member and a null are the same here; a value of another type is still an error.
std::optional<std::string> OptionalText(const JsonValue& item, std::string_view key) {
    const JsonValue* value = item.Find(key);
    if (value == nullptr || value->IsNull()) {
        return std::nullopt;
    }
    if (!value->IsString()) {
        Mistyped(key);
    }
    return value->AsString();
}

HonestOrders::Order Decode(const JsonValue& item) {
    HonestOrders::Order order;
    order.Id = RequiredText(item, "id");
    order.Connection = RequiredText(item, "connection");
    order.Gtin = RequiredText(item, "gtin");
    order.Group = RequiredText(item, "group");
    order.State = RequiredText(item, "state");
    order.File = RequiredText(item, "file");
    order.Reason = RequiredText(item, "reason");
    order.Details = RequiredText(item, "details");
    order.At = Truncated<int64_t>(item.Find("at"), "at");
    order.Quantity = Truncated<int32_t>(item.Find("quantity"), "quantity");
    order.Received = Truncated<int32_t>(item.Find("received"), "received");
    order.Rejected = Truncated<int32_t>(item.Find("rejected"), "rejected");
    order.Printed = Truncated<int32_t>(item.Find("printed"), "printed");
    // May be absent or null, which leaves the default false.
    if (const JsonValue* interrupted = item.Find("interrupted");
        interrupted != nullptr && !interrupted->IsNull()) {
        if (!interrupted->IsBool()) {
            Mistyped("interrupted");
        }
        order.Interrupted = interrupted->AsBool();
    }
    order.Inn = OptionalText(item, "inn");
    order.Stand = OptionalText(item, "stand");
    order.Participant = OptionalText(item, "participant");
    order.Station = OptionalText(item, "station");
    order.Release = OptionalText(item, "release");
    const JsonValue* earlier = item.Find("earlier");
    // Without "earlier" the field takes the value of Received. UniqueProgress then changes
    // nothing: with 40 received, 40 < 40 is false and the count stays 40. A default of 0 would
    // lose the difference between "not recorded" and "nothing earlier".
    order.Earlier = earlier == nullptr || earlier->IsNull() ? order.Received
                                                            : Truncated<int32_t>(earlier, "earlier");
    return order;
}

JsonValue Optional(const std::optional<std::string>& text) {
    return text ? JsonValue::String(*text) : JsonValue::Null();
}

// Writes each member that Decode demands; leaving one out would make the next parse call the whole
// journal unreadable. Empty optionals become null, which Decode reads back as empty.
JsonValue EncodeOne(const HonestOrders::Order& o) {
    JsonValue item = JsonValue::MakeObject();
    item.Set("id", JsonValue::String(o.Id));
    item.Set("connection", JsonValue::String(o.Connection));
    item.Set("at", JsonValue::Integer(o.At));
    item.Set("gtin", JsonValue::String(o.Gtin));
    item.Set("quantity", JsonValue::Integer(o.Quantity));
    item.Set("group", JsonValue::String(o.Group));
    item.Set("state", JsonValue::String(o.State));
    item.Set("received", JsonValue::Integer(o.Received));
    item.Set("file", JsonValue::String(o.File));
    item.Set("reason", JsonValue::String(o.Reason));
    item.Set("inn", Optional(o.Inn));
    item.Set("stand", Optional(o.Stand));
    item.Set("participant", Optional(o.Participant));
    item.Set("station", Optional(o.Station));
    item.Set("release", Optional(o.Release));
    item.Set("earlier", JsonValue::Integer(o.Earlier));
    item.Set("rejected", JsonValue::Integer(o.Rejected));
    item.Set("details", JsonValue::String(o.Details));
    item.Set("interrupted", JsonValue::Bool(o.Interrupted));
    item.Set("printed", JsonValue::Integer(o.Printed));
    return item;
}

// Stable, so orders with the same time keep the order they came in.
void OldestFirst(std::vector<HonestOrders::Order>& orders) {
    std::stable_sort(orders.begin(), orders.end(),
                     [](const auto& a, const auto& b) { return a.At < b.At; });
}

// Decides what Store may drop from a full journal. An order that is "CLOSED" with fewer codes than
// its quantity does not count as finished and stays.
bool Finished(const HonestOrders::Order& order) {
    return HonestOrders::Done(order) || order.State == "REJECTED";
}

// The journal as this process last wrote it, so that saving an order into a full journal
// need not parse it all again while the file still holds exactly its bytes. Only touched
// under the journal monitor.
struct WrittenJournal {
    std::string Path;
    std::vector<HonestOrders::Order> Orders;  // oldest first, as written
    // Runs parallel to Orders: index i in both is the same order, so whatever moves or removes one
    // must do the same to the other.
    std::vector<std::string> OrderTexts;      // each order's text
    // False while the vectors are moved out or a write is under way, so an exception in between
    // sends the next save back to parsing the file.
    bool Valid = false;
};

WrittenJournal& Written() {
    static WrittenJournal journal;
    return journal;
}

// The journal's bytes as Read takes them; none when it is missing, a link, no regular
// file or over the cap.
std::optional<std::string> JournalBytes(const std::string& path) {
    const auto unreadable = [] { return std::make_exception_ptr(InvalidDataError("orders")); };
    return Paths::ReadBounded(path, HonestOrders::kMaxBytes, unreadable, unreadable, unreadable, true);
}

std::string OrderText(const HonestOrders::Order& order) { return JsonWriter::Compact(EncodeOne(order)); }

std::string Joined(const std::vector<std::string>& texts) {
    // Two brackets and a comma for each text, one more than needed when there are any: two texts
    // of 10 bytes reserve 24 and fill 23.
    size_t size = 2;
    for (const std::string& one : texts) {
        size += one.size() + 1;
    }
    std::string text;
    text.reserve(size);
    text += '[';
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += texts[i];
    }
    text += ']';
    return text;
}

// Whether `bytes` are exactly Joined(texts), without joining them again.
bool Holds(std::string_view bytes, const std::vector<std::string>& texts) {
    size_t at = 0;
    const auto next = [&](std::string_view part) {
        // `at` moves only past text that matched, so it never exceeds the size and substr cannot
        // throw; a file cut short gives a shorter piece and fails the comparison.
        if (bytes.substr(at, part.size()) != part) {
            return false;
        }
        at += part.size();
        return true;
    };
    if (!next("[")) {
        return false;
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        if ((i > 0 && !next(",")) || !next(texts[i])) {
            return false;
        }
    }
    // The size check refuses bytes left after the closing bracket.
    return next("]") && at == bytes.size();
}

// Keeps the orders, and their texts beside them, for which `keep(index)` holds, in order.
template <class Keep>
void KeepWhere(std::vector<HonestOrders::Order>& orders, std::vector<std::string>& texts, Keep keep) {
    // Slots below `out` are already settled and those between `out` and i may be moved from, so
    // `keep` may look at index i but not at earlier ones.
    size_t out = 0;
    for (size_t i = 0; i < orders.size(); ++i) {
        if (!keep(i)) {
            continue;
        }
        if (out != i) {  // never a move onto itself: that empties the members
            orders[out] = std::move(orders[i]);
            texts[out] = std::move(texts[i]);
        }
        ++out;
    }
    orders.resize(out);
    texts.resize(out);
}

// Orders sorted oldest first with their texts: past 4 MiB the oldest finished ones leave
// first; written in place of the journal and remembered.
void Store(std::vector<HonestOrders::Order> orders, std::vector<std::string> texts) {
    // "[" and "]", one comma between two orders, and each order's own text.
    size_t total = orders.empty() ? 2 : orders.size() + 1;
    for (const std::string& one : texts) {
        total += one.size();
    }
    // With texts of 10, 20 and 30 bytes the total is 4 + 60 = 64.
    if (total > HonestOrders::kMaxBytes) {
        size_t kept = orders.size();
        std::vector<bool> drop(orders.size(), false);
        for (size_t i = 0; i < orders.size() && total > HonestOrders::kMaxBytes; ++i) {
            if (Finished(orders[i])) {
                drop[i] = true;
                // A dropped order takes its text and one comma with it: losing the 20-byte one of
                // 64 leaves 43, which is 3 + 40. The last order to go has no comma left, so the
                // total ends at 2, the bare brackets.
                total -= texts[i].size() + (--kept > 0 ? 1 : 0);
            }
        }
        KeepWhere(orders, texts, [&](size_t i) { return !drop[i]; });
    }
    const std::string text = Joined(texts);
    const std::string path = HonestOrders::JournalPath();
    WrittenJournal& written = Written();
    // Cleared before the folders and the file are touched: if either step throws, the memory no
    // longer claims to match the file.
    written.Valid = false;
    SafeFiles::CreateFolders(SafeFiles::Parent(path), 0700);
    // The cap is given again because the unfinished orders, which are never dropped above, may
    // still exceed it; the write then fails.
    Paths::Atomic(path, text, HonestOrders::kMaxBytes);
    written.Path = path;
    written.Orders = std::move(orders);
    written.OrderTexts = std::move(texts);
    written.Valid = true;
}

// True for empty text, so callers check the length themselves.
bool Hex(std::string_view text, bool lowerOnly) {
    return std::all_of(text.begin(), text.end(), [&](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
               (!lowerOnly && c >= 'A' && c <= 'F');
    });
}

// A journal that cannot be read is kept whole under a new name, never replaced.
void MoveAside(const std::string& path) {
    const PrintMoment now = PrintClock::Now();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", now.Year, now.Month, now.Day,
                  now.Hour, now.Minute, now.Second);
    const std::string folder = SafeFiles::Parent(path);
    const std::string name = SafeFiles::Name(path);
    // Both names are resolved in this one open folder, so the journal stays in its folder under
    // the new name.
    const UniqueFd dir = SafeFiles::OpenFolder(folder);
    // The first try has no number and the second ends in "-2", so files put aside within the same
    // second do not collide.
    for (int copy = 1; copy < 1000; ++copy) {
        const std::string aside = name + ".damaged-" + stamp + (copy > 1 ? "-" + std::to_string(copy) : "");
        if (SafeFiles::MoveNoReplace(dir.Get(), name, dir.Get(), aside, path)) {
            return;
        }
        struct stat st {};
        if (!SafeFiles::StatAt(dir.Get(), name, st)) {
            return;  // gone meanwhile: nothing left to keep
        }
    }
    // Thrown before SaveOrder writes, so a journal that could not be moved is not overwritten.
    throw IoError("Не удалось отложить повреждённый журнал заказов: " + path);
}

}  // namespace

const std::vector<HonestOrders::Group>& HonestOrders::Groups() {
    static const std::vector<Group> groups = {
        {"lp", "Лёгкая промышленность (одежда, бельё)", 10, true},
        {"shoes", "Обувь", 1, true},
        {"perfumery", "Парфюмерия", 9, true},
        {"chemistry", "Косметика, бытовая химия и гигиена", 46, false},
        {"toys", "Игры и игрушки для детей", 34, false},
        {"radio", "Радиоэлектронная продукция", 36, false},
        {"gadgets", "Ноутбуки и смартфоны", 72, false},
        {"bio", "БАДы и специализированное питание", 23, true},
        {"petfood", "Корма для животных", 26, false},
        {"tires", "Шины", 7, true},
        {"bicycle", "Велосипеды", 11, true},
        {"water", "Упакованная вода", 16, true},
    };
    return groups;
}

// The match is exact, including case: "lp" is found and "LP" is not. The result is a copy, not a
// reference into the list.
std::optional<HonestOrders::Group> HonestOrders::FindGroup(std::string_view code) {
    for (const Group& group : Groups()) {
        if (group.Code == code) {
            return group;
        }
    }
    return std::nullopt;
}

const std::vector<HonestOrders::ReleaseMethod>& HonestOrders::Releases() {
    static const std::vector<ReleaseMethod> releases = {
        {"PRODUCTION", "Произведён в России"},
        {"IMPORT", "Ввезён в Россию"},
        {"REMARK", "Перемаркировка"},
    };
    return releases;
}

// Recursive because SaveOrder holds it through WithJournal while it calls Read and Write, which
// lock it again; a plain mutex would deadlock there.
std::recursive_mutex& HonestOrders::Monitor() {
    static std::recursive_mutex monitor;
    return monitor;
}

std::string HonestOrders::JournalPath() { return Paths::At(kRelativePath); }

std::pair<std::vector<HonestOrders::Order>, bool> HonestOrders::Read() { return Read(JournalPath()); }

std::pair<std::vector<HonestOrders::Order>, bool> HonestOrders::Read(const std::string& path) {
    const std::lock_guard<std::recursive_mutex> monitor(Monitor());
    try {
        std::error_code error;
        // symlink_status does not follow links, so a link whose target is gone still counts as
        // present and is not mistaken for an empty journal.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
            return {{}, true};
        }
        // A link is refused and a FIFO or device is no regular file: both unreadable.
        const std::optional<std::string> bytes = JournalBytes(path);
        if (!bytes) {
            return {{}, true};
        }
        const JsonValue root = JsonReader::Parse(*bytes);
        if (!root.IsArray()) {
            return {{}, false};
        }
        std::vector<Order> orders;
        orders.reserve(root.Items().size());
        for (const JsonValue& item : root.Items()) {
            if (!item.IsObject()) {
                // One bad entry fails the whole read. Returning the rest as readable would let
                // SaveOrder write the shortened list back and lose the bad entry for good.
                return {{}, false};
            }
            // Progress is settled on reading, so callers see Received already without the earlier
            // codes.
            orders.push_back(UniqueProgress(Decode(item)));
        }
        // The reverse of the file's order; orders with equal times stay as they stand in the file.
        std::stable_sort(orders.begin(), orders.end(),
                         [](const Order& a, const Order& b) { return a.At > b.At; });
        return {std::move(orders), true};
    } catch (const std::exception&) {
        return {{}, false};
    }
}

// Takes one of two paths that must leave the same journal: the quick one edits the remembered
// orders, the other reads, edits and writes the file. A change to the rules of one belongs in the
// other as well.
void HonestOrders::SaveOrder(const Order& order, const std::string& replacedId) {
    WithJournal([&] {
        const std::string path = JournalPath();
        WrittenJournal& written = Written();
        std::optional<std::string> bytes;
        if (written.Valid && written.Path == path) {
            try {
                bytes = JournalBytes(path);
            } catch (const std::exception&) {
                // A failed read falls through to the slow path, where Read reports the journal
                // unreadable and it is moved aside.
                bytes.reset();
            }
        }
        // Another process may have rewritten the file since, so the memory is used only when the
        // bytes are identical.
        if (bytes && Holds(*bytes, written.OrderTexts)) {
            // What Read would give, without parsing: the file holds what was last written.
            std::vector<Order> orders = std::move(written.Orders);
            std::vector<std::string> texts = std::move(written.OrderTexts);
            // The vectors have just been moved out; Store sets this again once the file is
            // written.
            written.Valid = false;
            KeepWhere(orders, texts,
                      [&](size_t i) { return orders[i].Id != replacedId && orders[i].Id != order.Id; });
            for (size_t i = 0; i < orders.size(); ++i) {
                // Does what Read does to each order on the slow path. The text must be made anew
                // with it, or the file would keep the old counts.
                if (orders[i].Earlier > 0 && orders[i].Earlier < orders[i].Received) {
                    orders[i] = UniqueProgress(std::move(orders[i]));
                    texts[i] = OrderText(orders[i]);
                }
            }
            // upper_bound lands after orders with the same time, just where the slow path's
            // push_back and stable sort would put the new one.
            const auto at = std::upper_bound(orders.begin(), orders.end(), order.At,
                                             [](int64_t value, const Order& o) { return value < o.At; });
            // The texts go first because the index comes from `at`, which the insert into `orders`
            // invalidates.
            texts.insert(texts.begin() + (at - orders.begin()), OrderText(order));
            orders.insert(at, order);
            Store(std::move(orders), std::move(texts));
            return;
        }
        auto [orders, readable] = Read();
        if (!readable) {
            // Read gave an empty list in this case, so the new journal starts with this order
            // alone.
            MoveAside(path);
        }
        // Removes both the id being replaced, such as a pending "?" one, and an older entry with
        // the order's own id, so neither leaves a duplicate.
        std::erase_if(orders, [&](const Order& o) { return o.Id == replacedId || o.Id == order.Id; });
        orders.push_back(order);
        Write(std::move(orders));
    });
}

std::string HonestOrders::Encode(const std::vector<Order>& orders) {
    std::vector<std::string> texts;
    texts.reserve(orders.size());
    for (const Order& order : orders) {
        texts.push_back(OrderText(order));
    }
    return Joined(texts);
}

void HonestOrders::Write(std::vector<Order> orders) {
    const std::lock_guard<std::recursive_mutex> monitor(Monitor());
    OldestFirst(orders);
    std::vector<std::string> texts;
    texts.reserve(orders.size());
    for (const Order& order : orders) {
        texts.push_back(OrderText(order));
    }
    Store(std::move(orders), std::move(texts));
}

// With Received 50 and Earlier 20 the result is 30 and 0. A second call changes nothing because
// Earlier is then 0, so it can run on each read without subtracting twice.
HonestOrders::Order HonestOrders::UniqueProgress(Order order) {
    if (order.Earlier > 0 && order.Earlier < order.Received) {
        order.Received -= order.Earlier;
        order.Earlier = 0;
    }
    return order;
}

std::optional<std::string> HonestOrders::GtinProblem(std::string_view text, std::string& gtin) {
    // `gtin` is set even when a problem is returned; it then holds the trimmed or padded input,
    // not a usable number.
    gtin = TextForms::TrimWhiteSpace(text);
    const auto digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (gtin.size() == 13 && digits(gtin)) {
        // GS1 weights count from the right, so a leading zero leaves the check digit valid. For a
        // number ending in 17 with zeros before it, 1 × 3 = 3 and 10 − 3 = 7, with 13 digits or
        // with 14.
        gtin = "0" + gtin;
    }
    if (gtin.size() != 14 || !digits(gtin)) {
        return "GTIN — 14 цифр (или 13 цифр штрихкода EAN-13). Проверьте номер в Национальном "
               "каталоге.";
    }
    if (!Gs1ElementStrings::CheckDigitValid(gtin)) {
        return "Неверная контрольная цифра GTIN. Проверьте номер в Национальном каталоге.";
    }
    return std::nullopt;
}

std::string HonestOrders::Short(std::string_view id) {
    // Eight UTF-16 code units, never half a surrogate pair: the name stays well-formed
    // whatever a damaged journal holds.
    return std::string(id.substr(0, Utf8::Utf16Prefix(id, 8)));
}

std::string HonestOrders::FileName(const Order& order) {
    // Floor rather than a plain cast, which would round times before 1970 the wrong way: −1 ms
    // belongs to second −1, not 0.
    const auto utc = std::chrono::sys_seconds(
        std::chrono::floor<std::chrono::seconds>(std::chrono::milliseconds(order.At)));
    // The day is the local one, so an order placed near midnight may carry another date than its
    // UTC time.
    const PrintMoment local = PrintClock::LocalAt(utc);
    char date[16];
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", local.Day, local.Month, local.Year);
    return "Заказ " + Short(order.Id) + " от " + date;
}

// A quantity of 0 is never done; without the first test an order with no quantity would count as
// complete.
bool HonestOrders::Done(const Order& order) {
    return order.Quantity > 0 && order.Received >= order.Quantity;
}

// The order of the tests matters. "UNKNOWN" and "REJECTED" win over any count, and the counts win
// over "CLOSED": an order closed with 40 of 100 codes shows as partly received. So does one with
// 100 of 100 received and 3 rejected, since full receipt also needs Rejected to be 0.
std::string HonestOrders::StateText(const Order& order) {
    if (order.State == "UNKNOWN") {
        return std::string(kUnconfirmed);
    }
    if (order.State == "REJECTED") {
        return "Отклонён";
    }
    if (Done(order) && order.Rejected == 0) {
        return "Получен";
    }
    if (order.Received > 0) {
        return "Получен частично";
    }
    if (order.State == "EXHAUSTED" || order.State == "CLOSED") {
        return "Закрыт";
    }
    return "В обработке";
}

bool HonestOrders::StationId(std::string_view id) {
    if (id.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < id.size(); ++i) {
        // Groups of 8, 4, 4, 4 and 12 put the dashes at 8, 13, 18 and 23, and 32 digits with 4
        // dashes make the 36 above. Both letter cases pass.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != '-' : !Hex(id.substr(i, 1), false)) {
            return false;
        }
    }
    return true;
}

bool HonestOrders::PendingId(std::string_view id) {
    // The length is tested first, so id[0] exists even for an empty id.
    return id.size() == 33 && id[0] == '?' && Hex(id.substr(1), true);
}

std::string HonestOrders::PostingMarker(std::string_view pendingId) {
    // Past this check the id is "?" and 32 hex digits, so no slash or dot from it can reach the
    // file name below.
    if (!PendingId(pendingId)) {
        throw std::invalid_argument("not a pending order id");
    }
    return JournalPath() + "." + std::string(pendingId.substr(1)) + ".posting";
}

}  // namespace daduz
