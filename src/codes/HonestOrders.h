#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codes/CrossProcessLock.h"

namespace daduz {

// The order journal honest-orders.json: every order of marking codes placed at the order
// station, so that orders survive restarts, are followed until their codes arrive and are
// never posted twice by accident. A compact JSON array, oldest first, at most 4 MiB, read
// and rewritten whole under one in-process monitor and the lock file beside it. The
// requests to the station live with the marking-system services; this is the journal.
class HonestOrders {
  public:
    static constexpr size_t kMaxBytes = 4 * 1024 * 1024;
    static constexpr std::string_view kFileName = "honest-orders.json";
    static constexpr std::string_view kRelativePath = "runtime/profile/honest-orders.json";
    static constexpr std::string_view kUnconfirmed =
        "СУЗ не подтвердила результат заказа. Проверьте заказ в СУЗ перед повторным запросом.";

    struct Order {
        std::string Id;  // the station's 8-4-4-4-12 id, or "?" + 32 hex digits while posting
        std::string Connection;
        int64_t At = 0;  // Unix milliseconds, UTC
        std::string Gtin;
        int32_t Quantity = 0;
        std::string Group;
        std::string State;
        int32_t Received = 0;
        std::string File;
        std::string Reason;
        int32_t Rejected = 0;
        std::string Details;
        bool Interrupted = false;
        int32_t Printed = 0;
        std::optional<std::string> Inn;
        std::optional<std::string> Stand;
        std::optional<std::string> Participant;
        std::optional<std::string> Station;
        std::optional<std::string> Release;
        int32_t Earlier = 0;

        bool operator==(const Order&) const = default;
    };

    // A product group of the station; Template is its template id for unit codes.
    struct Group {
        std::string Code;
        std::string Name;
        int32_t Template = 0;
        bool Remark = false;
        bool operator==(const Group&) const = default;
    };
    struct ReleaseMethod {
        std::string Code;
        std::string Text;
        bool operator==(const ReleaseMethod&) const = default;
    };

    // The twelve groups, "lp" (the default) first.
    static const std::vector<Group>& Groups();
    static std::optional<Group> FindGroup(std::string_view code);
    // "PRODUCTION" (the default), "IMPORT", "REMARK".
    static const std::vector<ReleaseMethod>& Releases();

    // The station's fate of an order is not known: the user looks at the station before
    // ordering again. Its message is always kUnconfirmed.
    class OrderUnknown : public std::runtime_error {
      public:
        explicit OrderUnknown(HonestOrders::Order order)
            : std::runtime_error(std::string(kUnconfirmed)), order_(std::move(order)) {}
        const HonestOrders::Order& Order() const noexcept { return order_; }

      private:
        HonestOrders::Order order_;
    };

    // runtime/profile/honest-orders.json under the data root.
    static std::string JournalPath();
    // (orders newest first, readable). A missing file has no orders and is readable; one
    // over 4 MiB, a link, a FIFO, text that is not a JSON array of objects, or an order
    // with a missing or mistyped member is not.
    static std::pair<std::vector<Order>, bool> Read();
    static std::pair<std::vector<Order>, bool> Read(const std::string& path);
    // Stores `order`, replacing the entries whose id is `replacedId` or the order's own. An
    // unreadable journal is moved aside to ".damaged-yyyyMMdd-HHmmss" first.
    static void SaveOrder(const Order& order, const std::string& replacedId);
    // The whole journal, oldest first. Past 4 MiB the oldest finished orders (Done or
    // rejected) leave it until it fits; PraloError "OUTPUT_LIMIT" only when the unfinished
    // ones alone pass the cap.
    static void Write(std::vector<Order> orders);
    // The journal's text for these orders, in the order given.
    static std::string Encode(const std::vector<Order>& orders);

    // The journal monitor and its cross-process lock around `action`; both re-entrant.
    template <class F>
    static auto WithJournal(F&& action) -> decltype(action()) {
        const std::lock_guard<std::recursive_mutex> monitor(Monitor());
        CrossProcessLock::Release lock =
            CrossProcessLock::Take(JournalPath() + ".lock", std::string(kUnconfirmed));
        return action();
    }

    // 0 < Earlier < Received: Received less Earlier, Earlier 0; otherwise unchanged.
    static Order UniqueProgress(Order order);
    // None when `text` is a usable GTIN, handed back in `gtin` as 14 digits (13 digits get a
    // leading "0"); else the problem's text.
    static std::optional<std::string> GtinProblem(std::string_view text, std::string& gtin);
    // The first 8 characters of an id.
    static std::string Short(std::string_view id);
    // "Заказ " + Short(id) + " от " + the local date "dd.MM.yyyy".
    static std::string FileName(const Order& order);
    static bool Done(const Order& order);
    static std::string StateText(const Order& order);

    // An id the station gives: 8-4-4-4-12 hexadecimal digits.
    static bool StationId(std::string_view id);
    // An id of an order being posted: "?" + 32 lower-case hexadecimal digits.
    static bool PendingId(std::string_view id);
    // The journal path + "." + the hex digits of a pending id + ".posting".
    static std::string PostingMarker(std::string_view pendingId);

  private:
    static std::recursive_mutex& Monitor();
};

}  // namespace daduz
