/*
 * Exercises a journal of orders kept on disk as one JSON array, and the small rules for GTINs,
 * states, file names and ids that go with an order. Most journal tests build orders with the two
 * helpers below, put them on disk through SaveOrder, Write or raw text, and then compare what Read
 * returns or the exact bytes in the file. Encode serves as the reference for those bytes, so one
 * test pins its output literally. SaveOrder has to work from whatever is on disk at that moment:
 * it merges into a readable journal and moves an unreadable one aside. The journal path is shared
 * by the steps of a test, so some tests clear its folder between cases.
 */
#include "codes/HonestOrders.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CodeStoreFixture.h"
#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "core/base/TextForms.h"
#include "core/storage/Paths.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using Order = HonestOrders::Order;

// 2026-03-01T20:30:00Z: still the 1st in Moscow, already the 2nd in Vladivostok.
constexpr int64_t kLateInTheDay = 1'772'397'000'000;

// Builds a complete order in which only the id, time and counts vary, so two calls with equal
// arguments give equal orders and equal JSON. Tests that need another state overwrite State
// afterwards.
Order Placed(const std::string& id, int64_t at, int32_t quantity = 5, int32_t received = 0) {
    Order order;
    order.Id = id;
    order.Connection = "honest-sign";
    order.At = at;
    order.Gtin = "04600000000008";
    order.Quantity = quantity;
    order.Group = "lp";
    // The state follows from the counts: 5 received of 5 gives EXHAUSTED, 2 of 5 gives ACTIVE. A
    // quantity of 0 also gives EXHAUSTED, because 0 >= 0.
    order.State = received >= quantity ? "EXHAUSTED" : "ACTIVE";
    order.Received = received;
    order.Stand = "work";
    order.Participant = "7707083893";
    order.Station = "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d";
    order.Release = "PRODUCTION";
    return order;
}

// Turns a number into a UUID-shaped id through eight hex digits: 100'000 becomes
// 000186a0-0000-4000-8000-000000000000. The length is 36 characters for every n, which the size
// arithmetic of the full-journal test relies on; with the terminator it fits the 40-byte buffer.
std::string Id(int n) {
    char id[40];
    std::snprintf(id, sizeof id, "%08x-0000-4000-8000-000000000000", n);
    return id;
}

class HonestOrdersTest : public testing::CodeProfileTest {
  protected:
    static std::string Journal() { return HonestOrders::JournalPath(); }
    static std::vector<std::string> Ids(const std::vector<Order>& orders) {
        std::vector<std::string> ids;
        for (const Order& o : orders) {
            ids.push_back(o.Id);
        }
        return ids;
    }
    // Collects the files that a save has moved out of the journal's place, by their name prefix in
    // the journal's folder. The folder must exist, or directory_iterator throws, so call this
    // after a save. The order of the names is unspecified; index the result only when it holds a
    // single one.
    static std::vector<std::string> Aside() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fs::path(Journal()).parent_path())) {
            if (entry.path().filename().string().starts_with("honest-orders.json.damaged-")) {
                names.push_back(entry.path().string());
            }
        }
        return names;
    }
};

// A number of 13 digits is padded to 14 with a leading zero, and white space around it, the
// no-break space included, is dropped. Only ASCII digits count: the case starting with U+0664, an
// Arabic-Indic four, has 13 characters and still fails. The check digit of 0460000000000 is 8,
// since 4 × 1 + 6 × 3 = 22 and 30 − 22 = 8, so a final 9 is refused.
TEST_F(HonestOrdersTest, TypedGtins) {
    const std::string digits = "GTIN — 14 цифр (или 13 цифр штрихкода EAN-13). Проверьте номер в Национальном каталоге.";
    const std::string check = "Неверная контрольная цифра GTIN. Проверьте номер в Национальном каталоге.";
    struct Case {
        std::string Text;
        std::optional<std::string> Problem;
        // The out parameter is filled on failure too. A 13-digit number with a wrong check digit
        // still comes back padded, while text of a wrong length or with other characters comes
        // back as typed.
        std::string Gtin;
    } cases[] = {
        {"4600000000008", std::nullopt, "04600000000008"},
        {" \t4600000000008\u00A0", std::nullopt, "04600000000008"},
        {"04600000000008", std::nullopt, "04600000000008"},
        {"4600000000009", check, "04600000000009"},
        {"460000000000", digits, "460000000000"},
        {"46000000000O8", digits, "46000000000O8"},
        {"046000000000080", digits, "046000000000080"},
        {"\u0664600000000008", digits, "\u0664600000000008"},
        {"", digits, ""},
    };
    for (const Case& c : cases) {
        std::string gtin;
        EXPECT_EQ(HonestOrders::GtinProblem(c.Text, gtin), c.Problem) << c.Text;
        EXPECT_EQ(gtin, c.Gtin) << c.Text;
    }
}

// Reading is all or nothing: one bad member or element makes the whole journal unreadable and
// yields no orders, even if a good order stands before it. The next save must then start a new
// journal and keep the old bytes in a file beside it.
TEST_F(HonestOrdersTest, JournalsThatDoNotReadAreMovedAsideByTheNextSave) {
    const std::string one = HonestOrders::Encode({Placed(Id(1), 1000)});
    // Cuts off the array's brackets, leaving the bare object to be placed inside other, broken
    // arrays.
    const std::string whole = one.substr(1, one.size() - 2);
    struct Case {
        const char* What;
        std::string Text;
        bool Readable;
        // Number of orders Read returns before the save; the save then adds one to it, so an
        // unreadable journal ends up with the new order alone. The blank-padded case is valid JSON
        // of kMaxBytes + 1 bytes and is refused for its size only. The quantity 3e9 is a whole
        // number, but above the 32-bit maximum of 2,147,483,647.
        size_t Orders;
    } cases[] = {
        {"an empty array", "[]", true, 0},
        {"one order", one, true, 1},
        {"an object", "{\"orders\":[]}", false, 0},
        {"a number among the orders", "[" + whole + ",1]", false, 0},
        {"not JSON", "[" + whole, false, 0},
        {"a missing text member", TextForms::ReplaceAll(one, "\"gtin\":\"04600000000008\",", ""), false, 0},
        {"a count as text", TextForms::ReplaceAll(one, "\"quantity\":5", "\"quantity\":\"5\""), false, 0},
        {"a flag that is no flag", TextForms::ReplaceAll(one, "\"interrupted\":false", "\"interrupted\":0"), false, 0},
        {"a count past 32 bits", TextForms::ReplaceAll(one, "\"quantity\":5", "\"quantity\":3e9"), false, 0},
        {"a time past 64 bits", TextForms::ReplaceAll(one, "\"at\":1000", "\"at\":1e300"), false, 0},
        {"4 MiB and a byte", "[" + std::string(HonestOrders::kMaxBytes - 1, ' ') + "]", false, 0},
        {"optional members null or missing",
         TextForms::ReplaceAll(TextForms::ReplaceAll(one, "\"stand\":\"work\",", ""), "\"interrupted\":false",
                               "\"interrupted\":null"),
         true, 1},
    };
    for (const Case& c : cases) {
        // Removes the files set aside by the previous case as well, otherwise the count of them
        // below would grow from case to case.
        fs::remove_all(fs::path(Journal()).parent_path());
        WriteText(Journal(), c.Text);
        const auto [orders, readable] = HonestOrders::Read();
        EXPECT_EQ(readable, c.Readable) << c.What;
        EXPECT_EQ(orders.size(), c.Orders) << c.What;
        HonestOrders::SaveOrder(Placed(Id(2), 2000), Id(2));
        const auto [after, ok] = HonestOrders::Read();
        EXPECT_TRUE(ok) << c.What;
        EXPECT_EQ(after.size(), c.Orders + 1) << c.What;
        const auto aside = Aside();
        // An assertion that ends the test, because aside[0] is read right after it. A readable
        // journal must leave nothing aside.
        ASSERT_EQ(aside.size(), c.Readable ? 0u : 1u) << c.What;
        if (!c.Readable) {
            EXPECT_EQ(ReadText(aside[0]), c.Text) << c.What << ": kept whole";
        }
    }
    fs::remove_all(fs::path(Journal()).parent_path());
    // A journal that does not exist is a normal start, not damage: no orders, but readable.
    EXPECT_EQ(HonestOrders::Read(), (std::pair<std::vector<Order>, bool>{{}, true})) << "a missing journal";
}

// Only a regular file is accepted as the journal. Whatever else stands in its place is treated
// like a damaged journal: reading reports failure, and the next save moves the thing itself aside
// and puts a regular file there.
TEST_F(HonestOrdersTest, ALinkOrAFifoInTheJournalsPlaceIsNotRead) {
    const fs::path real = Root() / "elsewhere.json";
    WriteText(real, HonestOrders::Encode({Placed(Id(1), 1000)}));
    fs::create_directories(fs::path(Journal()).parent_path());
    fs::create_symlink(real, Journal());
    EXPECT_FALSE(HonestOrders::Read().second);
    HonestOrders::SaveOrder(Placed(Id(2), 2000), Id(2));
    EXPECT_FALSE(fs::is_symlink(Journal()));
    // The order behind the link must not slip into the new journal, so only the one just saved is
    // there.
    EXPECT_EQ(Ids(HonestOrders::Read().first), std::vector<std::string>{Id(2)});
    EXPECT_EQ(ReadText(real), HonestOrders::Encode({Placed(Id(1), 1000)})) << "the link's target is untouched";

    fs::remove(Journal());
    // Opening a FIFO for reading normally blocks until some process opens it for writing. Nobody
    // does here, so a reader that simply opened the path would hang the test instead of failing
    // it.
    ASSERT_EQ(::mkfifo(Journal().c_str(), 0600), 0);
    EXPECT_FALSE(HonestOrders::Read().second) << "without waiting for a writer";
    HonestOrders::SaveOrder(Placed(Id(3), 3000), Id(3));
    EXPECT_TRUE(fs::is_regular_file(Journal()));
    // One entry is the link and the other the FIFO. The regular journal removed between the two
    // steps was deleted by the test itself and is not among them.
    EXPECT_EQ(Aside().size(), 2u);
}

// Reading normalises the pair of counts. An earlier count above zero and below the received one is
// subtracted and then cleared: 120 received with 20 earlier becomes 100 and 0. Without a usable
// count, all 120 are taken as earlier, and a count equal to the received one leaves both as they
// are.
TEST_F(HonestOrdersTest, EarlierCountsSettleOnReading) {
    const std::string one = HonestOrders::Encode({Placed(Id(1), 1000, 200, 120)});
    struct Case {
        std::string Earlier;  // the member's replacement text
        int32_t Received;
        // The order's Earlier expected after reading, as opposed to the JSON text that goes in.
        int32_t Earlier2;
    } cases[] = {
        {"", 120, 120},                  // none: all of it came earlier
        {"\"earlier\":null,", 120, 120},
        {"\"earlier\":20,", 100, 0},
        {"\"earlier\":120,", 120, 120},  // not less than received
        {"\"earlier\":0,", 120, 0},
    };
    for (const Case& c : cases) {
        // The replaced text includes the trailing comma, so putting nothing in its place still
        // leaves valid JSON.
        WriteText(Journal(), TextForms::ReplaceAll(one, "\"earlier\":0,", c.Earlier));
        const auto [orders, readable] = HonestOrders::Read();
        ASSERT_TRUE(readable) << c.Earlier;
        ASSERT_EQ(orders.size(), 1u);
        EXPECT_EQ(orders[0].Received, c.Received) << c.Earlier;
        EXPECT_EQ(orders[0].Earlier, c.Earlier2) << c.Earlier;
    }
}

TEST_F(HonestOrdersTest, SavingReplacesThePendingEntryAndKeepsTheOrderOfTime) {
    HonestOrders::SaveOrder(Placed(Id(3), 3000), Id(3));
    HonestOrders::SaveOrder(Placed(Id(1), 1000), Id(1));
    // A pending id is a question mark and 32 lowercase hex digits. It stands for the order until
    // the real id is known.
    const std::string pending = "?" + std::string(32, 'a');
    HonestOrders::SaveOrder(Placed(pending, 2000), pending);
    Order posted = Placed(Id(2), 2000);
    posted.State = "PENDING";
    // The second argument names the entry to replace, which may differ from the id of the order
    // being saved. Here the pending entry gives way to the order with its real id; passing
    // posted.Id would have left both in the journal.
    HonestOrders::SaveOrder(posted, pending);
    // Saving under an id already present replaces that entry, so the list below holds three orders
    // and not four.
    HonestOrders::SaveOrder(posted, posted.Id);
    EXPECT_EQ(Ids(HonestOrders::Read().first), (std::vector<std::string>{Id(3), Id(2), Id(1)})) << "newest first";
    EXPECT_EQ(ReadText(Journal()),
              HonestOrders::Encode({Placed(Id(1), 1000), posted, Placed(Id(3), 3000)}))
        << "oldest first on disk";
}

// Each case changes the file between two saves. The second save must build on the file as it is
// now; anything remembered from the first save would bring back a removed order or lose a foreign
// one.
TEST_F(HonestOrdersTest, ASaveKeepsWhatAnotherWriterPutInTheJournal) {
    const Order mine = Placed(Id(1), 1000);
    const Order theirs = Placed(Id(2), 2000);
    Order edited = mine;
    edited.State = "CLOSED";  // as long as "ACTIVE": the file keeps its size
    struct Case {
        const char* What;
        std::function<void()> Change;
        std::vector<Order> Expected;  // oldest first, before the next save
    } cases[] = {
        {"another copy saved an order", [&] { Paths::Atomic(Journal(), HonestOrders::Encode({mine, theirs}), 1 << 20); },
         {mine, theirs}},
        {"edited in place at the same size",
         [&] {
             const std::string text = ReadText(Journal());
             const std::string changed = TextForms::ReplaceAll(text, "\"ACTIVE\"", "\"CLOSED\"");
             // A changed size would give the edit away, and this case is about an edit that the
             // size does not show. The assertion leaves only the lambda, not the test.
             ASSERT_EQ(changed.size(), text.size());
             // Mode "r+" writes into the existing file without truncating or replacing it.
             FILE* f = std::fopen(Journal().c_str(), "r+");
             ASSERT_NE(f, nullptr);
             std::fwrite(changed.data(), 1, changed.size(), f);
             std::fclose(f);
         },
         {edited}},
        {"removed", [&] { fs::remove(Journal()); }, {}},
    };
    for (const Case& c : cases) {
        fs::remove_all(fs::path(Journal()).parent_path());
        HonestOrders::SaveOrder(mine, mine.Id);
        c.Change();
        const Order next = Placed(Id(3), 3000);
        HonestOrders::SaveOrder(next, next.Id);
        std::vector<Order> expected = c.Expected;
        // The new order has the latest time, so appending it keeps the expected list oldest first,
        // the order the journal has on disk.
        expected.push_back(next);
        EXPECT_EQ(ReadText(Journal()), HonestOrders::Encode(expected)) << c.What;
    }
}

TEST_F(HonestOrdersTest, TheJournalsMembersInTheirOrder) {
    Order order = Placed("?" + std::string(32, '0'), 1'700'000'000'123);
    order.Inn = std::nullopt;
    order.Reason = "Причина & <b>";
    EXPECT_EQ(HonestOrders::Encode({order}),
              "[{\"id\":\"?00000000000000000000000000000000\",\"connection\":\"honest-sign\",\"at\":1700000000123,"
              "\"gtin\":\"04600000000008\",\"quantity\":5,\"group\":\"lp\",\"state\":\"ACTIVE\",\"received\":0,"
              "\"file\":\"\",\"reason\":\"\\u041F\\u0440\\u0438\\u0447\\u0438\\u043D\\u0430 \\u0026 \\u003Cb\\u003E\","
              "\"inn\":null,\"stand\":\"work\",\"participant\":\"7707083893\","
              "\"station\":\"0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d\",\"release\":\"PRODUCTION\",\"earlier\":0,"
              "\"rejected\":0,\"details\":\"\",\"interrupted\":false,\"printed\":0}]");
    WriteText(Journal(), HonestOrders::Encode({order}));
    EXPECT_EQ(HonestOrders::Read().first, std::vector<Order>{order}) << "read back as written";
}

TEST_F(HonestOrdersTest, AFullJournalGivesWayToNewOrdersByItsOldestFinishedOnes) {
    // Each order as long as the longest below: the journal holds exactly `count` of them.
    const size_t each = HonestOrders::Encode({Placed(Id(1), 100'000, 5, 5)}).size() - 2;
    // The extra byte per order is the comma. With the brackets, count orders take count × (each +
    // 1) + 1 bytes, so the journal is nearly full and another order forces something out. The
    // check after Write confirms that it still fits.
    const int count = static_cast<int>(HonestOrders::kMaxBytes / (each + 1));
    std::vector<Order> orders;
    std::vector<std::string> unfinished;
    for (int i = 0; i < count; ++i) {
        Order order = Placed(Id(i), 100'000 + i, 5, 5);
        // Spreads orders that must survive among the finished ones. Those with 2 of 5 received are
        // unfinished; the rejected ones are finished although nothing was received, so they may be
        // dropped.
        if (i % 1000 == 1) {
            order.Received = 2;  // still coming
            unfinished.push_back(order.Id);
        } else if (i % 1000 == 2) {
            order.Received = 0;
            order.State = "REJECTED";
        }
        orders.push_back(order);
    }
    // An order with a pending id and unknown outcome counts as unfinished. At index 3 it is among
    // the oldest, so dropping purely by age would soon reach it.
    orders[3].Id = "?" + std::string(32, 'b');
    orders[3].State = "UNKNOWN";
    orders[3].Received = 0;
    unfinished.push_back(orders[3].Id);
    HonestOrders::Write(orders);
    ASSERT_LE(fs::file_size(Journal()), HonestOrders::kMaxBytes);

    for (int i = 0; i < 3; ++i) {
        // These times are later than those of all the orders above, and with nothing received the
        // new orders are unfinished themselves, so they may not be dropped to make room for one
        // another.
        HonestOrders::SaveOrder(Placed(Id(100'000 + i), 200'000 + i), Id(100'000 + i));
    }
    EXPECT_LE(fs::file_size(Journal()), HonestOrders::kMaxBytes);
    const auto [kept, readable] = HonestOrders::Read();
    ASSERT_TRUE(readable);
    std::set<std::string> ids;
    for (const Order& o : kept) {
        ids.insert(o.Id);
    }
    for (const std::string& id : unfinished) {
        EXPECT_TRUE(ids.contains(id)) << id;
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(ids.contains(Id(100'000 + i)));
    }
    EXPECT_FALSE(ids.contains(Id(0))) << "the oldest finished order left first";
    EXPECT_TRUE(ids.contains(Id(count - 1))) << "the newest finished one stays";
    // The journal held count orders and got three more, so this bound allows at most four to have
    // left.
    EXPECT_GE(kept.size(), static_cast<size_t>(count - 1)) << "no more left than the new ones needed";

    // Unfinished orders alone past the cap: nothing is written.
    std::vector<Order> open;
    // Twice as many orders as fit, with none that may be dropped. Each is a little shorter than
    // the measured one, as ACTIVE has three letters fewer than EXHAUSTED, but doubling the number
    // still goes far past the cap.
    for (int i = 0; i < 2 * count; ++i) {
        open.push_back(Placed(Id(i), 100'000 + i, 5, 0));
    }
    // Comparing digests instead of the texts keeps a failure message from printing megabytes of
    // JSON.
    const std::string before = Sha256::Hex(ReadText(Journal()));
    try {
        HonestOrders::Write(open);
        ADD_FAILURE() << "written";
    } catch (const PraloError& e) {
        EXPECT_EQ(e.Code(), "OUTPUT_LIMIT");
    }
    EXPECT_EQ(Sha256::Hex(ReadText(Journal())), before);
}

TEST_F(HonestOrdersTest, StatesAsTheUserReadsThem) {
    // Sets the state after Placed has derived its own, which allows pairs such as ACTIVE with
    // everything received.
    const auto with = [](std::string state, int32_t quantity, int32_t received, int32_t rejected) {
        Order o = Placed(Id(1), 1, quantity, received);
        o.State = std::move(state);
        o.Rejected = rejected;
        return o;
    };
    // The cases fix which rule wins. UNKNOWN and REJECTED come before the counts, so even 5 of 5
    // does not read as received. After that the counts outweigh the state: 6 of 5 is received in
    // full, while a single rejected code makes 5 of 5 partial. With nothing received the state
    // decides between closed and in progress, and 0 of 0 stays in progress.
    const std::pair<Order, std::string> cases[] = {
        {with("UNKNOWN", 5, 5, 0), std::string("СУЗ не подтвердила результат заказа. Проверьте заказ в СУЗ перед повторным запросом.")},
        {with("REJECTED", 5, 5, 0), "Отклонён"},
        {with("EXHAUSTED", 5, 5, 0), "Получен"},
        {with("ACTIVE", 5, 6, 0), "Получен"},
        {with("EXHAUSTED", 5, 5, 1), "Получен частично"},
        {with("ACTIVE", 5, 2, 0), "Получен частично"},
        {with("EXHAUSTED", 5, 0, 0), "Закрыт"},
        {with("CLOSED", 5, 0, 0), "Закрыт"},
        {with("PENDING", 5, 0, 0), "В обработке"},
        {with("ACTIVE", 0, 0, 0), "В обработке"},
    };
    for (const auto& [order, text] : cases) {
        EXPECT_EQ(HonestOrders::StateText(order), text) << order.State << " " << order.Received;
    }
    EXPECT_FALSE(HonestOrders::Done(with("ACTIVE", 0, 0, 0))) << "an order of nothing is never done";
}

TEST_F(HonestOrdersTest, FileNamesCarryTheLocalDateAndTheIdsStart) {
    const char* zone = std::getenv("TZ");
    // Copied because the setenv calls below may invalidate the pointer from getenv; afterwards the
    // pointer is only tested for null.
    const std::string saved = zone ? zone : "";
    // The zone has to be set and loaded by tzset before the name is made, because the date in it
    // is the local one. The same instant is 06:30 on the 2nd in Vladivostok and 23:30 on the 1st
    // in Moscow.
    const auto name = [](const char* tz, const std::string& id) {
        ::setenv("TZ", tz, 1);
        ::tzset();
        Order order = Placed(id, kLateInTheDay);
        return HonestOrders::FileName(order);
    };
    EXPECT_EQ(name("Asia/Vladivostok", "1a2b3c4d-0000-4000-8000-000000000000"), "Заказ 1a2b3c4d от 02.03.2026");
    EXPECT_EQ(name("Europe/Moscow", "1a2b3c4d-0000-4000-8000-000000000000"), "Заказ 1a2b3c4d от 01.03.2026");
    EXPECT_EQ(name("UTC", "abc"), "Заказ abc от 01.03.2026");
    // The time zone belongs to the whole process, so it is put back for the tests that run after
    // this one, and removed if it was not set before.
    if (zone) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
    // The limit of eight counts UTF-16 units: eight Cyrillic letters fit, but only four emoji,
    // which take two units each. A shorter id, such as "abc" above, stays whole.
    EXPECT_EQ(HonestOrders::Short("ёёёёёёёёё"), "ёёёёёёёё") << "characters, not bytes";
    EXPECT_EQ(HonestOrders::Short("😀😀😀😀😀"), "😀😀😀😀") << "never half a pair";
}

TEST_F(HonestOrdersTest, TheGroupsAndReleaseMethods) {
    const auto& groups = HonestOrders::Groups();
    ASSERT_EQ(groups.size(), 12u);
    EXPECT_EQ(groups.front(), (HonestOrders::Group{"lp", "Лёгкая промышленность (одежда, бельё)", 10, true}));
    EXPECT_EQ(groups.back(), (HonestOrders::Group{"water", "Упакованная вода", 16, true}));
    EXPECT_EQ(HonestOrders::FindGroup("gadgets")->Template, 72);
    // Group codes are matched with regard to case, and an unknown code gives an empty result, so
    // test it before dereferencing.
    EXPECT_FALSE(HonestOrders::FindGroup("LP"));
    EXPECT_EQ(HonestOrders::Releases().front().Code, "PRODUCTION");
    EXPECT_EQ(HonestOrders::Releases().front().Text, "Произведён в России");
    EXPECT_EQ(HonestOrders::Releases().back().Code, "REMARK");
    // Station ids may mix upper and lower case, whereas pending ids take lowercase hex digits
    // only. The & and / cases keep the right length and fail on a single character; / comes
    // directly before 0 in ASCII, so it catches a range check that is off by one.
    EXPECT_TRUE(HonestOrders::StationId("0A1B2C3D-4e5f-6a7b-8c9d-0e1f2a3b4c5d"));
    EXPECT_FALSE(HonestOrders::StationId("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5&"));
    EXPECT_TRUE(HonestOrders::PendingId("?" + std::string(32, 'f')));
    EXPECT_FALSE(HonestOrders::PendingId("?" + std::string(32, 'F')));
    EXPECT_FALSE(HonestOrders::PendingId("?" + std::string(31, 'f') + "/"));
}

}  // namespace
}  // namespace daduz
