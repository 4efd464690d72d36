/*
 * Checks the shipment lists kept for each shop: which shops are offered, how their titles, label
 * sizes and file names are formed, how many shipments count as sent, and which rows a day range
 * shows. Those rules are static calls on ShipmentList, mostly tried against tables of cases.
 * Storage goes through ShipLists, which holds a list in memory and in one JSON file per shop. The
 * cache tests put that file in place by hand or through ShipKeep, and use a new ShipLists object
 * wherever the answer has to come from disk.
 */
#include "queue/ShipmentList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/culture/PrintClock.h"
#include "core/json/JsonReader.h"
#include "integrations/base/IntegrationLoads.h"
#include "integrations/base/IntegrationsTestSupport.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

// The map sorts its keys as plain strings, so the order they are written in a test is lost:
// "ozon~ab" lies before "ozon~z" here. An expected order that differs must come from ShipShops
// itself.
std::map<std::string, IntegrationStatus> Statuses(const std::vector<std::string>& keys) {
    std::map<std::string, IntegrationStatus> out;
    for (const std::string& key : keys) {
        out[key] = IntegrationStatus{};
    }
    return out;
}

// Keeps the order of the list, so comparing the result checks the order of the shipments as well
// as which ones are there.
std::vector<std::string> Ids(const std::vector<IntegrationShipment>& list) {
    std::vector<std::string> ids;
    for (const IntegrationShipment& s : list) {
        ids.push_back(s.Id);
    }
    return ids;
}

TEST(ShipmentListTest, ShopsComeByServiceThenKeyLengthThenKeyAndOnlyWithShipmentsOn) {
    const auto statuses = Statuses({"wildberries~b", "yandex-market", "ozon~cab", "wildberries",
                                    "ozon", "ozon~ab", "honest-sign", "ozonx", "wildberries~a",
                                    "yandex-market~x", "ozon~off", "ozon~z"});
    const std::set<std::string> off = {"ozon~off"};
    // Says yes to every key but "ozon~off", so "honest-sign" and "ozonx" have to be left out by
    // ShipShops itself. "ozonx" begins like a service but has no "~" after it, and so is no shop
    // of "ozon".
    const auto loads = [&](const std::string& key) { return off.count(key) == 0; };
    EXPECT_EQ(ShipmentList::ShipShops(statuses, loads),
              (std::vector<std::string>{"ozon", "ozon~z", "ozon~ab", "ozon~cab", "wildberries",
                                        "wildberries~a", "wildberries~b", "yandex-market",
                                        "yandex-market~x"}));
    EXPECT_TRUE(ShipmentList::ShipShops({}, loads).empty());
}

TEST(ShipmentListTest, TitlesSizesAndKeys) {
    struct Case {
        std::string prefix, connector, shop, title;
    };
    // The shop is added after " · " only where it tells something new. A blank shop adds nothing,
    // and " Кабинет " is trimmed before it is found to be in the connector's name already.
    const std::vector<Case> cases = {
        {"Отправления ", "Wildberries", "Мой магазин", "Отправления Wildberries · Мой магазин"},
        {"", "Ozon · Кабинет", "Кабинет", "Ozon · Кабинет"},
        {"Короба поставок FBO · ", "Ozon", "  ", "Короба поставок FBO · Ozon"},
        {"", "Ozon · Кабинет", " Кабинет ", "Ozon · Кабинет"},
        {"", "Яндекс Маркет", "", "Яндекс Маркет"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShipmentList::ShipTitle(c.prefix, c.connector, c.shop), c.title) << c.shop;
    }
    // The account after "~" does not hide the service: this key still gets the 58 by 40 label,
    // while the other two services get 75 by 120.
    EXPECT_EQ(ShipmentList::ShipSize("wildberries~cab"), (ShipLabelSize{58, 40}));
    EXPECT_EQ(ShipmentList::ShipSize("ozon"), (ShipLabelSize{75, 120}));
    EXPECT_EQ(ShipmentList::ShipSize("yandex-market"), (ShipLabelSize{75, 120}));
    EXPECT_EQ(ShipmentList::ShipId("ozon~a", "123-4"), "ship:ozon~a#123-4");
    // The key's digest names the file, whatever the key holds.
    const std::string name = ShipmentList::ShipCacheName("ozon~../../etc/passwd");
    // A search from the end limited to position 0 matches only at the very start, so this is a
    // "starts with" check.
    EXPECT_EQ(name.rfind("runtime/profile/integration-cache/shipments-", 0), 0u) << name;
    // The name has a fixed length: 17 characters follow the prefix, however long the key is.
    EXPECT_EQ(name.size(), std::string("runtime/profile/integration-cache/shipments-").size() +
                               12 + 5);
    EXPECT_EQ(name.find("..", 10), std::string::npos);
    // Two accounts of one service must not share a file, or one shop's list would overwrite the
    // other's.
    EXPECT_NE(ShipmentList::ShipCacheName("ozon"), ShipmentList::ShipCacheName("ozon~a"));
}

TEST(ShipmentListTest, SentCountFollowsThePrintOutcome) {
    struct Case {
        size_t printed, total;
        bool completed;
        size_t shipments, perCopy, copies, sent;
    };
    // A run cut short is counted only when one label stands for one shipment and there is a single
    // copy: perCopy 3 for 3 shipments with 2 printed gives 2. With perCopy 6 for 3 shipments, or
    // with 2 copies, the labels printed do not tell which shipments are done, so the count is 0.
    const std::vector<Case> cases = {
        {2, 3, false, 3, 3, 1, 2},  // single pages stopped after two labels
        {2, 6, false, 3, 6, 1, 0},  // two pages each: none
        {6, 6, true, 3, 6, 1, 3},   // complete
        {3, 3, true, 3, 3, 1, 3},
        {9, 3, false, 3, 3, 1, 3},  // more than asked never counts past the shipments
        {3, 6, false, 3, 3, 2, 0},  // two copies, stopped half way
        {0, 3, false, 3, 3, 1, 0},
        {2, 3, true, 3, 3, 1, 2},   // "completed" with labels missing is not complete
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShipmentList::ShipmentsSent(c.printed, c.total, c.completed, c.shipments,
                                              c.perCopy, c.copies),
                  c.sent)
            << c.printed << "/" << c.total << " " << c.shipments << " " << c.perCopy;
    }
}

class ShipRowsTest : public ::testing::Test {
  protected:
    // A moment of the local day `days` after now, at `hour` local time.
    static DateTimeOffset Local(int days, int hour) {
        // The shift is made on the date alone and the hour is set afterwards, so the time of day
        // at which the test runs has no effect on the result.
        const PrintMoment day = PrintClock::Now().Date().AddDays(days);
        PrintMoment m = PrintMoment::Of(day.Year, day.Month, day.Day, hour, 0, 0,
                                        day.OffsetMinutes);
        return DateTimeOffset{m, 0};
    }
    static IntegrationShipment Ship(std::string id, std::optional<DateTimeOffset> by) {
        IntegrationShipment s;
        s.Id = std::move(id);
        s.ShipBy = by;
        return s;
    }
};

TEST_F(ShipRowsTest, TodayShowsUndatedTomorrowNeverAllEverything) {
    // Days taken in the machine's own zone, where the day boundary is not in doubt.
    const std::vector<IntegrationShipment> list = {
        Ship("a", Local(0, 12)), Ship("b", Local(1, 12)), Ship("c", std::nullopt),
        Ship("d", Local(2, 12)), Ship("e", Local(-1, 12)), Ship("f", Local(1, 0))};
    // One moment serves all three ranges, so they are judged against the same day.
    const PrintMoment now = PrintClock::Now();
    // "e", due yesterday, is not carried over into today; only the undated "c" joins the shipment
    // due today.
    EXPECT_EQ(Ids(ShipmentList::Rows(list, ShipRange::Today, now)),
              (std::vector<std::string>{"a", "c"}));
    // "f" is due at 00:00, the first moment of tomorrow, and belongs to that day and not to the
    // one ending.
    EXPECT_EQ(Ids(ShipmentList::Rows(list, ShipRange::Tomorrow, now)),
              (std::vector<std::string>{"b", "f"}));
    // The rows come in the order of the list given, not sorted by date: "e", the earliest, stays
    // fifth.
    EXPECT_EQ(Ids(ShipmentList::Rows(list, ShipRange::All, now)),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    // A moment written in another offset is taken on the local day it falls on.
    const DateTimeOffset noon = Local(1, 12);
    // Ticks of 100 nanoseconds become whole seconds since 1970-01-01, the day from which the next
    // step counts.
    const int64_t utc = (noon.UtcTicks() - 621'355'968'000'000'000) / 10'000'000;
    // Holds the calendar day in UTC, whatever the machine's zone.
    PrintMoment east = PrintMoment::Of(1970, 1, 1).AddDays(utc / 86'400);
    east = PrintMoment::Of(east.Year, east.Month, east.Day, 0, 0, 0, 0);
    // The seconds left within the UTC day: 34,200 would give hour 9 and, from the remaining 1,800
    // seconds, minute 30.
    const int64_t rest = utc % 86'400;
    const DateTimeOffset asUtc{PrintMoment::Of(east.Year, east.Month, east.Day,
                                               static_cast<int>(rest / 3600),
                                               static_cast<int>(rest % 3600 / 60), 0, 0),
                               0};
    // At offset +13:00, noon tomorrow is 23:00 today in UTC. Comparing the dates as written would
    // put this shipment a day early there, so the moment has to be brought to the local day first.
    EXPECT_EQ(Ids(ShipmentList::Rows({Ship("utc", asUtc)}, ShipRange::Tomorrow, now)),
              (std::vector<std::string>{"utc"}));
}

TEST_F(ShipRowsTest, TheCalendarsLastDayHasNoTomorrow) {
    // No date follows 9999-12-31, so asking for tomorrow has to give an empty list instead of
    // failing, while today still works.
    const PrintMoment last = PrintMoment::Of(9999, 12, 31, 12, 0, 0, 0);
    const std::vector<IntegrationShipment> list = {Ship("x", std::nullopt)};
    EXPECT_TRUE(ShipmentList::Rows(list, ShipRange::Tomorrow, last).empty());
    EXPECT_EQ(Ids(ShipmentList::Rows(list, ShipRange::Today, last)),
              (std::vector<std::string>{"x"}));
}

class ShipCacheTest : public testing::IntegrationsHome {
  protected:
    // The path is asked of ShipLists, so a file written by a test lies just where ShipCached looks
    // for it.
    static fs::path CacheFile(const std::string& shop) { return ShipLists::ShipCachePath(shop); }
    // A cache file of exactly `size` bytes holding one shipment "padded".
    static std::string FileOfSize(size_t size) {
        const std::string head = R"({"version":1,"savedAt":"2026-03-12T14:05:00.0000000+03:00",)"
                                 R"("shipments":[{"id":"padded","title":")";
        const std::string tail = R"("}]})";
        // The size must be at least that of head and tail together: the subtraction is unsigned
        // and would wrap to a huge count. The filler is one byte per character and needs no
        // escaping, so the text stays valid JSON and only its size is in question.
        return head + std::string(size - head.size() - tail.size(), 'x') + tail;
    }
};

TEST_F(ShipCacheTest, AListKeptIsReadBackAfterARestartInTheSameForm) {
    IntegrationShipment a;
    a.Id = "WB-1";
    // The title ends in U+202E, an invisible direction mark, which has to come back from the file
    // unchanged.
    a.Title = "Кружка\u202e";
    a.State = "new";
    // The offset is 180 minutes, or +03:00, and the seven-digit fraction would be lost if the time
    // were written in whole seconds.
    a.ShipBy = DateTimeOffset{PrintMoment::Of(2026, 3, 12, 10, 30, 0, 180), 1234567};
    a.Articles = "A-1, A-2";
    IntegrationShipment b;
    b.Id = "WB-2";
    {
        // This object is gone at the end of the block, so nothing it held in memory can answer for
        // the file later.
        ShipLists lists;
        lists.ShipKeep("wildberries", {a, b});
        ASSERT_TRUE(lists.ShipCached("wildberries"));
    }
    const std::string text = ReadText(CacheFile("wildberries"));
    const JsonValue root = JsonReader::Parse(text);
    ASSERT_TRUE(root.IsObject()) << text;
    std::vector<std::string> keys;
    for (const auto& member : root.Members()) {
        keys.push_back(*member.first);
    }
    // The vectors are compared in order, so a key added, dropped or moved in the file fails here
    // and below.
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "savedAt", "shipments"}));
    std::vector<std::string> itemKeys;
    for (const auto& member : root.Find("shipments")->Items()[0].Members()) {
        itemKeys.push_back(*member.first);
    }
    EXPECT_EQ(itemKeys, (std::vector<std::string>{"id", "title", "state", "shipBy", "articles"}));
    // A shipment without a date keeps the key with an empty text, which reads back as no date at
    // all.
    EXPECT_EQ(root.Find("shipments")->Items()[1].Find("shipBy")->AsString(), "");
    // The mask takes only the bits for other users; what the group may do is not checked.
    EXPECT_EQ(fs::status(CacheFile("wildberries").parent_path()).permissions() &
                  fs::perms::others_all,
              fs::perms::none);

    ShipLists restarted;
    const auto list = restarted.ShipCached("wildberries");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Shipments.size(), 2u);
    EXPECT_EQ(list->Shipments[0].Title, a.Title);
    EXPECT_EQ(list->Shipments[0].ShipBy, a.ShipBy);
    EXPECT_EQ(list->Shipments[0].Articles, a.Articles);
    EXPECT_FALSE(list->Shipments[1].ShipBy);
    // Zero is what an unreadable time gives, so this shows that a real time was stored before its
    // text is compared.
    EXPECT_NE(list->SavedAt, IntegrationStatus::Zero());
    EXPECT_EQ(list->SavedAt.Text(), root.Find("savedAt")->AsString());
    EXPECT_FALSE(restarted.ShipCached("ozon"));
}

TEST_F(ShipCacheTest, OddValuesInTheFileAreReadLeniently) {
    WriteText(CacheFile("ozon"),
              R"({"savedAt":"not a time","shipments":[)"
              R"({"id":"","title":"no id"},{"title":"absent id"},7,)"
              R"({"id":42,"title":["x"],"shipBy":"12.03.2026"},)"
              R"({"id":"d","shipBy":"12-03-2026"},{"id":"e","shipBy":"99.99.9999"},)"
              R"({"id":"f","shipBy":"2026-03-12T10:00:00"}]})");
    ShipLists lists;
    const auto list = lists.ShipCached("ozon");
    ASSERT_TRUE(list);
    // An entry needs an id to be kept: the empty id, the absent one and the bare 7 are dropped,
    // while the number 42 becomes the text "42". A bad date does not cost an entry its place, as
    // "e" shows.
    EXPECT_EQ(Ids(list->Shipments), (std::vector<std::string>{"42", "d", "e", "f"}));
    // A title that is not a string is kept as its JSON text.
    EXPECT_EQ(list->Shipments[0].Title, R"(["x"])");
    ASSERT_TRUE(list->Shipments[0].ShipBy);
    const PrintMoment day = list->Shipments[0].ShipBy->Moment;
    EXPECT_EQ(std::vector<int>({day.Year, day.Month, day.Day}), (std::vector<int>{2026, 3, 12}));
    // Dots and hyphens are read alike with the day first, so both texts mean 12 March and not 3
    // December.
    EXPECT_EQ(list->Shipments[0].ShipBy, list->Shipments[1].ShipBy);
    EXPECT_FALSE(list->Shipments[2].ShipBy);
    ASSERT_TRUE(list->Shipments[3].ShipBy);
    // A time written without an offset is taken as UTC, not as the machine's local time.
    EXPECT_EQ(list->Shipments[3].ShipBy->Moment.OffsetMinutes, 0);
    EXPECT_EQ(list->SavedAt, IntegrationStatus::Zero());

    // Here the file is a JSON object but its "shipments" is not an array: that gives a list with
    // nothing in it, unlike the cases of the next test, which give no list.
    WriteText(CacheFile("ozon~a"), R"({"shipments":{"id":"1"}})");
    const auto notArray = lists.ShipCached("ozon~a");
    ASSERT_TRUE(notArray);
    EXPECT_TRUE(notArray->Shipments.empty());
}

TEST_F(ShipCacheTest, WhatIsNotAListFileIsNoListAndIsNotRemembered) {
    const std::string shop = "wildberries";
    const fs::path file = CacheFile(shop);
    struct Case {
        std::string name;
        std::function<void()> make;
    };
    // Each case puts something else at the same path. The link leads to a valid list, so only a
    // refusal to follow it gives no list. The FIFO has no writer, so an ordinary blocking open for
    // reading would hang the test.
    const std::vector<Case> cases = {
        {"missing", [&] {}},
        {"not JSON", [&] { WriteText(file, "<html>502</html>"); }},
        {"an array", [&] { WriteText(file, R"([{"id":"1"}])"); }},
        {"nested past the reader's depth", [&] { WriteText(file, std::string(100'000, '[')); }},
        {"one byte past the cap",
         [&] { WriteText(file, FileOfSize(ShipmentList::kCacheLimit + 1)); }},
        {"a link",
         [&] {
             WriteText(Root() / "elsewhere.json", R"({"shipments":[{"id":"1"}]})");
             fs::create_symlink(Root() / "elsewhere.json", file);
         }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"a folder", [&] { fs::create_directories(file); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder must exist before the case is made, since neither mkfifo nor a symlink
        // creates missing parents.
        fs::create_directories(file.parent_path());
        c.make();
        ShipLists lists;
        EXPECT_FALSE(lists.ShipCached(shop));
        EXPECT_TRUE(lists.ShipRows(shop, ShipRange::All).empty());
        std::error_code ignored;
        // Takes away a folder as well as a file, and removes a link itself without touching what
        // it leads to.
        fs::remove_all(file, ignored);
        // Once the file reads, the same lists object finds it: nothing was remembered.
        WriteText(file, R"({"shipments":[{"id":"1"}]})");
        EXPECT_TRUE(lists.ShipCached(shop));
        fs::remove(file, ignored);
    }
}

TEST_F(ShipCacheTest, AFileAtTheCapIsRead) {
    const fs::path file = CacheFile("ozon");
    WriteText(file, FileOfSize(ShipmentList::kCacheLimit));
    // Makes sure the helper really reached the cap: with one byte more the file is refused, as the
    // test above shows, so the limit itself is still allowed.
    ASSERT_EQ(fs::file_size(file), ShipmentList::kCacheLimit);
    ShipLists lists;
    const auto list = lists.ShipCached("ozon");
    ASSERT_TRUE(list);
    EXPECT_EQ(Ids(list->Shipments), (std::vector<std::string>{"padded"}));
}

TEST_F(ShipCacheTest, AFailedWriteKeepsTheListInMemoryAndTheOldFileWhole) {
    const fs::path folder = CacheFile("ozon").parent_path();
    // A file where the folder belongs: the write cannot happen.
    WriteText(Root() / "x", "");
    // Only the parent is made, which leaves the cache folder's own name free for the plain file.
    fs::create_directories(folder.parent_path());
    WriteText(folder, "in the way");
    IntegrationShipment s;
    s.Id = "1";
    ShipLists lists;
    // The failed write must not come out as an exception, and the list must still be there to
    // show.
    lists.ShipKeep("ozon", {s});
    const auto list = lists.ShipCached("ozon");
    ASSERT_TRUE(list);
    EXPECT_EQ(Ids(list->Shipments), (std::vector<std::string>{"1"}));
    EXPECT_EQ(ReadText(folder), "in the way");

    // A list whose text passes the cap is not written; the older file stays as it was.
    fs::remove(folder);
    const std::string older = R"({"shipments":[{"id":"old"}]})";
    WriteText(CacheFile("ozon"), older);
    IntegrationShipment big;
    big.Id = "big";
    // The title alone fills the cap, so the JSON around it is sure to pass it.
    big.Title = std::string(ShipmentList::kCacheLimit, 'x');
    lists.ShipKeep("ozon", {big});
    EXPECT_EQ(ReadText(CacheFile("ozon")), older);
    // Memory goes before the file: this object answers "big" while the disk still holds "old".
    EXPECT_EQ(Ids(lists.ShipCached("ozon")->Shipments), (std::vector<std::string>{"big"}));
}

TEST_F(ShipCacheTest, StoredLoadChoicesDecideTheShops) {
    // The second flag is the one that decides here: "ozon~off" has it off and is left out, "ozon"
    // has only that one on and stays, and "wildberries", with nothing stored, counts as on.
    IntegrationLoads::Write("ozon~off", {true, false});
    IntegrationLoads::Write("ozon", {false, true});
    EXPECT_EQ(ShipmentList::ShipShops(Statuses({"ozon", "ozon~off", "wildberries"})),
              (std::vector<std::string>{"ozon", "wildberries"}));
}

}  // namespace
}  // namespace daduz
