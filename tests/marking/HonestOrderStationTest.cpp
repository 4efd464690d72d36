/*
 * Runs HonestOrderStation against the test server of HonestTest and checks what is sent, what the
 * order journal keeps and what reaches the code store. Create signs and posts an order, which the
 * journal holds under a local pending id until the station's own id replaces it. Update makes one
 * poll: it asks for the status and, once the station reports ACTIVE, takes codes into the store
 * and saves the order. Server().Control scripts the server's next answers, and "{}" brings back
 * its normal behaviour. The last test starts two worker processes, because the rule against double
 * posting has to hold between processes.
 */
#include "marking/HonestOrderStation.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "codes/CodeVault.h"
#include "codes/HonestFiles.h"
#include "core/base/ProcessLaunch.h"
#include "core/base/Sha256.h"
#include "core/base/TextForms.h"
#include "core/json/JsonWriter.h"
#include "integrations/base/IntegrationStatusStore.h"
#include "marking/MarkingTestSupport.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using Order = HonestOrders::Order;

// Kept as text, since a number would lose the leading zero.
const std::string kGtin = "04600000000008";
const std::string kInn = "7707083893";

// Gives each case a connector, a code store and a connection whose INN is known. Its helpers wrap
// the station's calls with default keys and read back the traces they leave: the journal, the
// marker files and the server's log.
class HonestOrderStationTest : public testing::HonestTest {
  protected:
    void SetUp() override {
        HonestTest::SetUp();
        // The snapshot belongs to the class, not to one store object, so codes read in an earlier
        // case would otherwise show up in this one. TearDown drops it again for the same reason.
        HonestCodeStore::InvalidateSnapshot();
        // The timing is set for the whole process, so TearDown has to put the default back with an
        // empty value.
        CrossProcessLock::SetDefaultTimingForTesting({std::chrono::milliseconds(3000), std::chrono::milliseconds(20)});
        // The connection's last check knew its INN, as the integrations window stores it.
        IntegrationStatus status;
        status.Shop = "ООО Ромашка";
        status.Inn = kInn;
        // Stored under the same key that Create passes as the connection; the tests then expect
        // this INN on the order and on its code file.
        IntegrationStatusStore::Default().Write("honest-sign", status);
        store_.emplace();
        store_->SelectOrganisation(kInn);
    }
    void TearDown() override {
        CrossProcessLock::SetDefaultTimingForTesting({});
        HonestCodeStore::InvalidateSnapshot();
        HonestTest::TearDown();
    }

    // Uses the first group of the list, which the tests later see on the code file as "lp". Keys
    // for another stand must be passed again to each later Update, because the order is bound to
    // its stand and station.
    Order Create(int32_t quantity, const IntegrationKeys& keys = Keys(), const std::string& release = "PRODUCTION") {
        return HonestOrderStation::CreateNow(connector_, keys, "honest-sign", HonestOrders::Groups().front(), kGtin,
                                             quantity, release, {});
    }
    // One poll. The order passed in is not changed, so a caller has to go on with the returned
    // one.
    Order Update(const Order& order, const IntegrationKeys& keys = Keys()) {
        return HonestOrderStation::UpdateNow(connector_, keys, order, *store_, {});
    }
    // Updates until the order is done, at most `polls` times.
    Order Follow(Order order, int polls = 5, const IntegrationKeys& keys = Keys()) {
        // Done is tested before each poll, so a finished order causes no call. If the polls run
        // out, the order comes back unfinished without an error, and the caller has to check its
        // state.
        for (int i = 0; i < polls && !HonestOrders::Done(order); ++i) {
            order = Update(order, keys);
        }
        return order;
    }
    static std::string Sha(const std::string& path) {
        // A missing file gives "none", so comparing before and after also notices a file that has
        // been created in between.
        return fs::exists(path) ? Sha256::Hex(ReadText(path)) : "none";
    }
    // Names of the ".posting" files beside the journal. The tests expect none once Create has
    // ended, whether it succeeded or failed. The journal's folder must exist already, as
    // directory_iterator throws otherwise.
    static std::vector<std::string> Markers() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fs::path(HonestOrders::JournalPath()).parent_path())) {
            if (entry.path().filename().string().ends_with(".posting")) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
    static std::vector<std::string> Queries(const std::string& path) {
        std::vector<std::string> out;
        for (const JsonValue& entry : Log()) {
            // The whole path must match, so "/api/v3/order" does not count requests to
            // "/api/v3/order/status". The queries come out in the order of the log.
            if (IntegrationHttp::Text(entry.Find("path")) == path) {
                out.push_back(IntegrationHttp::Text(entry.Find("query")));
            }
        }
        return out;
    }
    // The problem `call` ends with: its message and, for an order of unknown fate, the id
    // of the order it carries.
    static std::string Outcome(const std::function<void()>& call, std::string* id = nullptr) {
        try {
            call();
            return "ok";
        } catch (const HonestOrders::OrderUnknown& e) {
            if (id) {
                *id = e.Order().Id;
            }
            return std::string("OrderUnknown: ") + e.what();
        } catch (const IntegrationProblem& e) {
            // Other exception types pass through to the caller; StatusAnswers catches PraloError
            // itself for that reason.
            return e.what();
        }
    }
    // The result points into the caller's vector, or is null if no file belongs to the order. The
    // vector must be kept in a variable for as long as the pointer is used.
    static const HonestFile* FileOf(const std::vector<HonestFile>& files, const Order& order) {
        for (const HonestFile& f : files) {
            if (f.Id == "honest-sign/" + order.Id) {
                return &f;
            }
        }
        return nullptr;
    }

    HonestSignConnector connector_;
    std::optional<HonestCodeStore> store_;  // made once the case's data root is set
};

// Carries the prefix that Outcome adds for OrderUnknown, so a plain IntegrationProblem with the
// same sentence does not match it.
const std::string kUnknown = "OrderUnknown: " + std::string("СУЗ не подтвердила результат заказа. Проверьте заказ в СУЗ перед повторным запросом.");

TEST_F(HonestOrderStationTest, AddressesAndTheOrdersBody) {
    // The station id is added with "?" if the address has no query yet and with "&" if it has one.
    // Its value is percent-encoded, so "a&b=c d" stays one parameter.
    EXPECT_EQ(HonestOrderStation::WithOms("/api/v3/ping", "abc"), "/api/v3/ping?omsId=abc");
    EXPECT_EQ(HonestOrderStation::WithOms("/api/v3/codes?orderId=1", "abc"), "/api/v3/codes?orderId=1&omsId=abc");
    EXPECT_EQ(HonestOrderStation::WithOms("/p", "a&b=c d"), "/p?omsId=a%26b%3Dc%20d");
    // The comparison is on the text, so the order of the members counts as well as their values.
    // The GTIN is a string and the quantity a number.
    EXPECT_EQ(JsonWriter::Compact(HonestOrderStation::OrderBody(*HonestOrders::FindGroup("shoes"), kGtin, 7, "IMPORT")),
              R"({"productGroup":"shoes","products":[{"gtin":"04600000000008","quantity":7,"serialNumberType":"OPERATOR",)"
              R"("templateId":1,"cisType":"UNIT"}],"attributes":{"releaseMethodType":"IMPORT","createMethodType":"SELF_MADE"}})");
}

TEST_F(HonestOrderStationTest, AnOrderOfFiveCodesEndsReceivedAsOneCodeFile) {
    const Order created = Create(5);
    EXPECT_TRUE(HonestOrders::StationId(created.Id)) << created.Id;
    EXPECT_EQ(created.State, "PENDING");
    EXPECT_EQ(created.Inn, kInn);
    EXPECT_EQ(created.Participant, kInn);
    EXPECT_EQ(created.Stand, "work");
    EXPECT_EQ(created.Station, Server().Oms());
    EXPECT_EQ(created.Release, "PRODUCTION");
    EXPECT_EQ(HonestOrders::Read().first, std::vector<Order>{created}) << "the pending entry was replaced";
    EXPECT_TRUE(Markers().empty());
    const auto posted = Log();
    // Has to stop the test here, because back() on an empty log is undefined.
    ASSERT_FALSE(posted.empty());
    // The last request logged is the post itself: Create asks the station for nothing after it.
    const JsonValue& post = posted.back();
    EXPECT_EQ(IntegrationHttp::Text(post.Find("path")), "/api/v3/order");
    EXPECT_EQ(IntegrationHttp::Text(post.Find("status")), "200") << IntegrationHttp::Text(post.Find("refused"));

    // The server reports PENDING to the first poll and ACTIVE to the second, and the second poll
    // fetches the codes in the same call. Many tests below rely on these two steps.
    Order order = Update(created);
    EXPECT_EQ(order.State, "PENDING");
    EXPECT_EQ(HonestOrders::StateText(order), "В обработке");
    order = Update(order);
    EXPECT_EQ(order.State, "ACTIVE");
    EXPECT_EQ(order.Received, 5);
    EXPECT_EQ(order.Rejected, 0);
    EXPECT_EQ(order.File, HonestOrders::FileName(order));
    EXPECT_EQ(HonestOrders::StateText(order), "Получен");
    // The quantity asked for is what is still missing: 5 ordered less 0 received.
    EXPECT_EQ(Queries("/api/v3/codes").back(),
              "orderId=" + order.Id + "&gtin=" + kGtin + "&quantity=5&omsId=" + Server().Oms());

    const auto files = store_->AllFiles();
    const HonestFile* file = FileOf(files, order);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Name, order.File);
    EXPECT_TRUE(file->Name.starts_with("Заказ " + order.Id.substr(0, 8) + " от "));
    EXPECT_EQ(file->Total(), 5u);
    EXPECT_EQ(file->Order, order.Id);
    EXPECT_EQ(file->Station, Server().Oms());
    EXPECT_EQ(file->Group, "lp");
    EXPECT_EQ(file->Inn, kInn);
    // Test may be unset, which counts as not a test file.
    EXPECT_FALSE(file->Test.value_or(false));
    const auto products = store_->Products();
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].Loaded, 5);
    EXPECT_EQ(products[0].Free, 5);
    // Another reader of the journal sees the members in their order.
    EXPECT_EQ(Output("python3 -c 'import json,sys; print(\",\".join(json.load(open(sys.argv[1]))[0]))' '" +
                     HonestOrders::JournalPath() + "'"),
              "id,connection,at,gtin,quantity,group,state,received,file,reason,inn,stand,participant,station,"
              "release,earlier,rejected,details,interrupted,printed\n");

    // Done: nothing more is asked.
    Server().ClearLogs();
    EXPECT_EQ(Update(order), order);
    EXPECT_TRUE(Log().empty());
}

TEST_F(HonestOrderStationTest, SandboxCodesAreTestCodes) {
    Order order = Follow(Create(3, Keys("sandbox")), 5, Keys("sandbox"));
    EXPECT_EQ(HonestOrders::StateText(order), "Получен");
    // Both the order station and the sign-in must use the test hosts; one request to a production
    // host fails the case.
    for (const std::string& request : Requests()) {
        EXPECT_TRUE(request.starts_with("orderStationTest ") || request.starts_with("trueApiTest ")) << request;
    }
    const auto files = store_->AllFiles();
    const HonestFile* file = FileOf(files, order);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->Test.value_or(false));
    const auto products = store_->Products();
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].Loaded, 3);
    EXPECT_EQ(products[0].Free, 0) << "test codes are never handed out";
    // The order belongs to its stand: the production connection does not follow it.
    Order again = order;
    // Makes the order unfinished again. A finished order is returned at once, so the check of
    // stand and station would never be reached.
    again.Received = 0;
    EXPECT_EQ(Outcome([&] { Update(again, Keys("work")); }), kUnknown);
    // The stand is right this time, but the station id differs from the one the order was made
    // with, and that alone is enough to refuse it.
    EXPECT_EQ(Outcome([&] { Update(again, With(Keys("sandbox"), "omsId", "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d")); }),
              kUnknown);
}

TEST_F(HonestOrderStationTest, ABatchServedTwiceCountsOnce) {
    // At most two codes per answer, and each batch is served a second time before the next one.
    Server().Control(R"({"batchLimit": 2, "serveTwice": true})");
    Order order = Create(4);
    // The inner call sees PENDING, the outer one takes the first two codes.
    order = Update(Update(order));
    EXPECT_EQ(order.Received, 2);
    order = Update(order);
    // Four codes have been served by now, but only two different ones. Received counts what is
    // new, and a repeated code is not a rejected one either.
    EXPECT_EQ(order.Received, 2) << "the same codes again";
    EXPECT_EQ(order.Rejected, 0);
    order = Update(order);
    EXPECT_EQ(order.Received, 4);
    EXPECT_TRUE(HonestOrders::Done(order));
    EXPECT_EQ(store_->Products().at(0).Loaded, 4);
}

TEST_F(HonestOrderStationTest, BlocksAreFetchedAgainWhenTheStoreHoldsLessThanTheStationGave) {
    Server().Control(R"({"batchLimit": 2})");
    Order order = Update(Update(Create(4)));
    ASSERT_EQ(order.Received, 2);
    // A journal of an earlier version kept no "earlier": all its codes count as earlier.
    const std::string text = ReadText(HonestOrders::JournalPath());
    // Removes the member from the saved text. On reading, Earlier then takes the value of
    // Received, which is 2.
    WriteText(HonestOrders::JournalPath(), TextForms::ReplaceAll(text, "\"earlier\":0,", ""));
    const Order read = HonestOrders::Read().first.at(0);
    EXPECT_EQ(read.Earlier, 2);
    Server().ClearLogs();
    order = Update(read);
    // The list of blocks is asked for once, and the one block served so far is fetched again. The
    // same update also gets the missing codes, so it ends with all 4 and Earlier at 0.
    EXPECT_EQ(Queries("/api/v3/order/codes/blocks").size(), 1u);
    EXPECT_EQ(Queries("/api/v3/order/codes/retry").size(), 1u);
    EXPECT_EQ(order.Received, 4);
    EXPECT_EQ(order.Earlier, 0);
    // The station handed out more than the store holds (codes removed since): all blocks again.
    Server().Control("{}");
    // The station has given out four codes in two blocks of two, while this order claims to hold
    // only one. The update must therefore ask for both blocks again.
    Order fewer = order;
    fewer.Received = 1;
    fewer.Quantity = 5;
    // The altered order goes into the journal as well, so that the saved entry and the one passed
    // to Update agree.
    HonestOrders::SaveOrder(fewer, fewer.Id);
    Server().ClearLogs();
    EXPECT_EQ(Outcome([&] { Update(fewer); }), "ok");
    EXPECT_EQ(Queries("/api/v3/order/codes/retry").size(), 2u);
}

// The station handed out 50 codes for an order the journal holds as one of 3 (an answer
// with more codes than asked for comes the same way): only the 3 ordered are taken in, and
// the store's journal says how many were left out.
TEST_F(HonestOrderStationTest, CodesBeyondTheOrderedQuantityAreNotTakenIn) {
    // A second store at its own path takes the 50 codes. The station then counts them as handed
    // out, while store_ still holds none of them.
    const HonestCodeStore elsewhere((Root() / "elsewhere-codes.json").string());
    Order order = Create(50);
    for (int i = 0; i < 5 && !HonestOrders::Done(order); ++i) {
        // Calls UpdateNow directly because the Update helper would put the codes into store_.
        order = HonestOrderStation::UpdateNow(connector_, Keys(), order, elsewhere, {});
    }
    ASSERT_EQ(order.Received, 50);
    // From here the order reads as 3 codes wanted and none received, against 50 given out by the
    // station.
    order.Quantity = 3;
    order.Received = 0;
    HonestOrders::SaveOrder(order, order.Id);
    Server().ClearLogs();
    order = Update(order);
    ASSERT_EQ(Queries("/api/v3/order/codes/retry").size(), 1u) << "the 50 codes came again";
    EXPECT_EQ(order.Received, 3);
    // Surplus codes are left out, not rejected, so this count stays at zero.
    EXPECT_EQ(order.Rejected, 0);
    EXPECT_EQ(HonestOrders::StateText(order), "Получен");
    EXPECT_EQ(store_->Products().at(0).Loaded, 3);
    // 50 codes came and 3 were taken, which leaves the 47 named in the message.
    EXPECT_EQ(store_->Read(false)->Journal.back().Text,
              "«" + HonestOrders::FileName(order) +
                  "»: СУЗ прислала больше кодов, чем заказано (3); лишние 47 не загружены.");
    // Done: nothing more is asked for, nothing more taken in.
    Server().ClearLogs();
    EXPECT_EQ(Update(order).Received, 3);
    EXPECT_TRUE(Log().empty());
}

TEST_F(HonestOrderStationTest, LargeOrdersComeInBatchesOfAtMost150000) {
    // Keeps the answers down to three codes, so the test can look at the quantities asked for
    // without moving 150,000 codes.
    Server().Control(R"({"batchLimit": 3})");
    Order order = Update(Update(Create(200'000)));
    EXPECT_EQ(order.Received, 3);
    // Set by hand to reach the second request: 200,000 − 150,000 leaves 50,000, which is below the
    // limit and is asked for in full.
    order.Received = 150'000;
    HonestOrders::SaveOrder(order, order.Id);
    Update(order);
    const auto asked = Queries("/api/v3/codes");
    ASSERT_EQ(asked.size(), 2u);
    // The "&" on both sides makes the match cover the whole number and not just a part of its
    // digits.
    EXPECT_NE(asked[0].find("&quantity=150000&"), std::string::npos) << asked[0];
    EXPECT_NE(asked[1].find("&quantity=50000&"), std::string::npos) << asked[1];
}

TEST_F(HonestOrderStationTest, StatusAnswers) {
    const Order order = Create(2);
    // A single object is accepted in place of an array, and an array element that is no object is
    // skipped. An empty status leaves the order PENDING, but ACTIVE without totalPassed is an
    // error. A refusal loses its "Order declined: " prefix and its trailing spaces. State and
    // Reason are compared only where the outcome is "ok".
    struct Case {
        std::string Control;
        std::string Outcome;
        std::string State;
        std::string Reason;
    } cases[] = {
        {R"({"statusArray": false})", "ok", "PENDING", ""},
        {R"({"statusAnswer": [1, {"bufferStatus": "PENDING"}]})", "ok", "PENDING", ""},
        {R"({"statusAnswer": []})", std::string("СУЗ вернула неполный ответ. Повторите позже."), "", ""},
        {R"({"statusAnswer": "ACTIVE"})", std::string("СУЗ вернула неполный ответ. Повторите позже."), "", ""},
        {R"({"statusAnswer": {"bufferStatus": ""}})", "ok", "PENDING", ""},
        {R"({"statusAnswer": {"bufferStatus": "ACTIVE"}})", "INVALID_NUMBER: totalPassed", "", ""},
        {R"({"reject": "Order declined: Нет товара в каталоге  "})", "ok", "REJECTED", "Нет товара в каталоге"},
    };
    for (const Case& c : cases) {
        Server().Control(c.Control);
        // Puts the journal entry back to the freshly created order, so that no case starts from
        // the state left by the one before.
        HonestOrders::SaveOrder(order, order.Id);
        Order updated;
        std::string outcome;
        try {
            outcome = Outcome([&] { updated = Update(order); });
        } catch (const PraloError& e) {
            outcome = e.what();
        }
        EXPECT_EQ(outcome, c.Outcome) << c.Control;
        if (outcome == "ok") {
            EXPECT_EQ(updated.State, c.State) << c.Control;
            EXPECT_EQ(updated.Reason, c.Reason) << c.Control;
            // The returned order and the saved one must be equal, or the next start would show
            // another state.
            EXPECT_EQ(HonestOrders::Read().first.at(0), updated) << c.Control << ": saved";
        }
    }
    // Depends on the refusal being the last case in the list.
    EXPECT_EQ(HonestOrders::StateText(HonestOrders::Read().first.at(0)), "Отклонён");
}

TEST_F(HonestOrderStationTest, CodeAnswersThatDoNotFitChangeNothing) {
    const std::string other = "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d";
    // Without the OrderUnknown prefix: here the order itself is known, and only the answer with
    // its codes could not be accepted.
    const std::string unconfirmed("СУЗ не подтвердила результат заказа. Проверьте заказ в СУЗ перед повторным запросом.");
    struct Case {
        std::string Control;
        std::string Outcome;
        int32_t Rejected;
    } cases[] = {
        {R"({"codesNotArray": true})", unconfirmed, 0},
        {R"({"codesOmsId": ")" + other + "\"}", unconfirmed, 0},
        {R"({"codesOtherGtin": true})", "ok", 3},
    };
    for (const Case& c : cases) {
        const Order order = Update(Create(3));  // PENDING: the next status is ACTIVE
        // Set only after Create and the first poll, so that the scripted answer meets the request
        // for codes and nothing before it.
        Server().Control(c.Control);
        const std::string before = Sha(store_->Path());
        EXPECT_EQ(Outcome([&] {
                      const Order updated = Update(order);
                      // These two checks run only if Update returns. In the cases that throw, the
                      // outcome and the unchanged store are what is tested.
                      EXPECT_EQ(updated.Rejected, c.Rejected);
                      EXPECT_EQ(updated.Received, 0);
                  }),
                  c.Outcome)
            << c.Control;
        // Codes of another GTIN do not end the call with an error: all three are counted as
        // rejected, and still the store file keeps its exact content.
        EXPECT_EQ(Sha(store_->Path()), before) << c.Control << ": the store as it was";
        Server().Control("{}");
    }
}

TEST_F(HonestOrderStationTest, AFailedSignatureLeavesNoOrderBehind) {
    // Gives the journal some content, so that equal hashes before and after show that an existing
    // entry was left alone.
    const Order earlier = Create(1);
    const std::string journal = Sha(HonestOrders::JournalPath());
    struct Case {
        const char* What;
        bool Cached;
        std::string Problem;
    } cases[] = {
        {"the sign-in's signature", false,
         "Не удалось подписать через КриптоПро. Проверьте, что носитель с подписью вставлен, и попробуйте ещё раз."},
        {"the order's signature", true, std::string("Не удалось подписать заказ. Проверьте носитель электронной подписи и ПИН-код.")},
    };
    for (const Case& c : cases) {
        // Decides which signature fails. Without a token Create has to sign in first and fails
        // there; with a token already fetched it gets as far as signing the order.
        HonestSignConnector::ForgetTokensForTesting();
        if (c.Cached) {
            // Must come before the signing tool is told to fail, since getting a token needs a
            // signature too.
            connector_.TokenNow(Keys(), {});
        }
        Server().ToolControl(R"({"csptest": "fail"})");
        Server().ClearLogs();
        EXPECT_EQ(Outcome([&] { Create(2); }), c.Problem) << c.What;
        // A failed signature means nothing was sent, so the attempt must leave neither a journal
        // entry nor a marker. That differs from an order lost on its way, which is kept as
        // UNKNOWN.
        EXPECT_EQ(Sha(HonestOrders::JournalPath()), journal) << c.What;
        EXPECT_TRUE(Markers().empty()) << c.What;
        EXPECT_TRUE(Queries("/api/v3/order").empty()) << c.What;
        Server().ToolControl("{}");
    }
    EXPECT_EQ(HonestOrders::Read().first, std::vector<Order>{earlier});
}

TEST_F(HonestOrderStationTest, AnOrderLostOnItsWayIsOfUnknownFate) {
    // Four ways to end without a usable confirmation: the connection drops, the token is refused,
    // the returned id is too short, or it has a path added to it.
    struct Case {
        std::string Control;
    } cases[] = {
        {R"({"dropOrder": true})"},
        {R"({"refuseToken": true})"},
        {R"({"orderId": "1a2b3c4d"})"},
        {R"({"orderId": "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d/../x"})"},
    };
    for (const Case& c : cases) {
        // A connection to the station is open already: the order must not be sent again on
        // it when it turns out closed.
        HonestOrderStation::CallNow(connector_, Keys(), "GET", "/api/v3/ping", std::nullopt, {});
        Server().Control(c.Control);
        Server().ClearLogs();
        std::string id;
        EXPECT_EQ(Outcome([&] { Create(2); }, &id), kUnknown) << c.Control;
        // The station gave no id that can be used, so the error carries the local pending one, by
        // which the journal entry is found below.
        EXPECT_TRUE(HonestOrders::PendingId(id)) << c.Control;
        // Exactly one request: sending it again could create a second order at the station.
        EXPECT_EQ(Queries("/api/v3/order").size(), 1u) << c.Control << ": it did go out";
        const auto orders = HonestOrders::Read().first;
        const auto kept = std::find_if(orders.begin(), orders.end(), [&](const Order& o) { return o.Id == id; });
        ASSERT_NE(kept, orders.end()) << c.Control;
        EXPECT_EQ(kept->State, "UNKNOWN");
        EXPECT_EQ(HonestOrders::StateText(*kept), "СУЗ не подтвердила результат заказа. Проверьте заказ в СУЗ перед повторным запросом.");
        EXPECT_TRUE(Markers().empty()) << c.Control;
        // Never followed: nothing is sent for it.
        Server().Control("{}");
        Server().ClearLogs();
        EXPECT_EQ(Outcome([&] { Update(*kept); }), kUnknown);
        EXPECT_TRUE(Log().empty());
    }
}

TEST_F(HonestOrderStationTest, JournalIdsThatAreNoStationIdsAreNeverSent) {
    const Order real = Create(1);
    // A query part added to a real id, an id of the right length with a wrong last character, a
    // path, a local pending id and an empty one. The second shows that checking the length alone
    // is not enough.
    for (const std::string& id : {real.Id + "&gtin=1", real.Id.substr(0, 35) + "&", std::string("../../x"),
                                  "?" + std::string(32, 'a'), std::string("")}) {
        Order forged = real;
        forged.Id = id;
        Server().ClearLogs();
        EXPECT_EQ(Outcome([&] { Update(forged); }), kUnknown) << id;
        EXPECT_TRUE(Log().empty()) << id;
    }
    // A journal GTIN goes into the query as one value.
    Order forged = real;
    forged.Gtin = kGtin + "&omsId=x";
    HonestOrders::SaveOrder(forged, forged.Id);
    Server().ClearLogs();
    // The outcome does not matter here, only the query that was sent.
    Outcome([&] { Update(forged); });
    ASSERT_FALSE(Queries("/api/v3/order/status").empty());
    // "&" becomes %26 and "=" becomes %3D, so the added text stays inside the GTIN and the query
    // has a single omsId.
    EXPECT_EQ(Queries("/api/v3/order/status")[0],
              "orderId=" + real.Id + "&gtin=" + kGtin + "%26omsId%3Dx&omsId=" + Server().Oms());
}

// The HTTP layer's advice for a refusal it cannot place, "check the key and its rights in
// the seller's cabinet", does not fit a station reached with a signature: what the station
// said is kept, the advice is the station's.
TEST_F(HonestOrderStationTest, ARefusalOfTheStationIsNotBlamedOnAKey) {
    EXPECT_EQ(Outcome([&] { HonestOrderStation::CallNow(connector_, Keys(), "GET", "/api/v3/nothing", std::nullopt, {}); }),
              "СУЗ отказал в запросе. Ответ сервиса: «unknown method GET /api/v3/nothing». Проверьте заказ в СУЗ и повторите.");
}

TEST_F(HonestOrderStationTest, ARefusedTokenAsksForANewCheck) {
    // Fetches the token while the server still accepts it, so that the refusal meets the ping and
    // not the sign-in.
    connector_.TokenNow(Keys(), {});
    Server().Control(R"({"refuseToken": true})");
    // A refused token on a plain request is an ordinary problem that asks for a new check. The
    // same refusal while an order is being posted counts as unknown fate, as tested above.
    EXPECT_EQ(Outcome([&] { HonestOrderStation::CallNow(connector_, Keys(), "GET", "/api/v3/ping", std::nullopt, {}); }),
              "Срок авторизации в СУЗ истёк. Нажмите «Проверить» и повторите заказ.");
}

}  // namespace
}  // namespace daduz

namespace daduz {
namespace {

// Both workers order the same GTIN and quantity over the same connection. One must post, and the
// other must find the pending entry and report it as an order of unknown fate without sending
// anything.
TEST_F(HonestOrderStationTest, TwoCopiesPostingOneOrderPostItOnce) {
    // The station holds the first order long enough for the second copy to find it in flight.
    Server().Control(R"({"orderDelay": 3})");
    // Its path goes to both workers, and the file is written only after both have been started, so
    // that neither gets a head start.
    const fs::path gate = Root() / "go";
    const IntegrationKeys keys = Keys();
    struct Worker {
        pid_t Pid = 0;
        fs::path Output;
    };
    std::vector<Worker> workers;
    for (int i = 0; i < 2; ++i) {
        Worker w;
        // One output file per worker keeps their lines apart.
        w.Output = Root() / ("worker-" + std::to_string(i) + ".txt");
        // O_CLOEXEC keeps this descriptor from leaking into a program started later; the worker
        // gets it through the launch call, and the test closes its own copy right after.
        const int out = ::open(w.Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(out, 0);
        w.Pid = ProcessLaunch::Start(DADUZ_MARKING_WORKER,
                                     {"create", Server().HostsFile(), Server().Tools(), gate.string(), keys["stand"],
                                      keys["omsId"], keys["connection"], keys["certificate"], kGtin, "2"},
                                     {out, -1}, false);
        ::close(out);
        workers.push_back(w);
    }
    WriteText(gate, "");
    std::vector<std::string> outcomes;
    for (const Worker& w : workers) {
        int status = 0;
        ASSERT_EQ(::waitpid(w.Pid, &status, 0), w.Pid);
        // The exit code has a meaning only if the process ended normally, hence WIFEXITED first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        outcomes.push_back(TextForms::TrimWhiteSpace(ReadText(w.Output)));
    }
    std::sort(outcomes.begin(), outcomes.end());  // "posted …" before "unknown …"
    ASSERT_EQ(outcomes.size(), 2u);
    ASSERT_TRUE(outcomes[0].starts_with("posted ")) << outcomes[0] << " / " << outcomes[1];
    ASSERT_TRUE(outcomes[1].starts_with("unknown ")) << outcomes[0] << " / " << outcomes[1];
    // 7 and 8 are the lengths of "posted " and "unknown ", so only the ids remain.
    const std::string posted = outcomes[0].substr(7);
    const std::string carried = outcomes[1].substr(8);
    EXPECT_TRUE(HonestOrders::StationId(posted)) << posted;
    EXPECT_TRUE(HonestOrders::PendingId(carried)) << carried;
    // The server's own log decides: whatever the workers report, one order went out.
    EXPECT_EQ(Queries("/api/v3/order").size(), 1u);
    // The journal holds the posted order only: the pending entry the second copy was shown
    // became it.
    const auto orders = HonestOrders::Read().first;
    // A second entry would mean that the pending one was left behind when the station's id
    // arrived.
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].Id, posted);
    EXPECT_TRUE(Markers().empty());
}

}  // namespace
}  // namespace daduz
