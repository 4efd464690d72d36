// Print jobs that take their codes from the pool (taken, fetched, checked and stored, or
// finished by the next pass), fixed codes, the printed history and the removal of code
// files, against the stand-in service.
#include "core/base/Guid.h"
#include "marking/PoolTestSupport.h"
#include "marking/PoolWire.h"

namespace daduz {
namespace {

using testing::Code;
using testing::FailureOf;
using testing::G;
using testing::G2;
using testing::KeyOf;
using Item = HonestPool::Item;

// Runs print jobs through the pool and checks both sides: the operations the service logged, and
// the free codes and pending jobs in the store. A job is recorded as pending, taken, fetched,
// stored and then reported as received, and a later Synchronize picks up one that broke off. Most
// tests first bind the store through Pooled(), which loads codes and runs one pass, then clear the
// service's log so that only the operations under test are compared. Fixed codes take a path of
// their own, through exact and add.
class HonestPoolJobsTest : public testing::PoolTest {
  protected:
    // The client configuration and the default pool are static and outlive the fixture object, so
    // both are reset after each test, before the base fixture cleans up. Otherwise the settings of
    // the test that uses the default pool would reach the next one.
    void TearDown() override {
        WorkspaceClient::Configure(std::nullopt);
        HonestPool::ResetDefaultForTesting();
        PoolTest::TearDown();
    }
    // A failed ASSERT returns from this helper only, which is why it returns void; the calling
    // test carries on.
    void Pooled(int from, int to, const std::string& gtin = G, bool remark = false) {
        Load(from, to, false, gtin, remark);
        Pool().Synchronize(false, {});
        ASSERT_TRUE(Store().Pooled());
    }
    // The pending job objects of the store.
    std::vector<JsonValue> Pending() const {
        // Gives an empty list when there is no pool data, no "pending" member, or one that is not
        // an array. The result is a separate vector, so later passes do not alter it.
        const auto pool = Store().PoolSnapshot();
        const JsonValue* pending = pool ? pool->Find("pending") : nullptr;
        return pending != nullptr && pending->IsArray() ? pending->Items() : std::vector<JsonValue>{};
    }
    // A printed code of the pool: taken by a job, printed, reported.
    std::string PrintOne() {
        const HonestPool::JobResult job = Pool().Prepare({{G, false, 1}}, {}, {}, "");
        EXPECT_FALSE(job.Job.empty());
        // Picks the first free code, which is the job's own only while the store holds no other
        // free code of G. With none at all, at() throws.
        const std::string code = Store().FreeCodes(G, false).at(0);
        // Printing goes through "reserved" with the same print id in both moves. The pass that
        // follows reports the print to the service.
        EXPECT_TRUE(Store().Move({code}, "free", "reserved", "print-1"));
        EXPECT_TRUE(Store().Move({code}, "reserved", "printed", "print-1"));
        Pool().Synchronize(false, {});
        return code;
    }
};

TEST_F(HonestPoolJobsTest, AJobIsWrittenFirstThenTakenFetchedAndStored) {
    Pooled(1, 10);
    Pooled(101, 104, G2, true);
    Server().ClearLog();
    const HonestPool::JobResult result =
        Pool().Prepare({{G, false, 3}, {G2, true, 2}}, {}, {}, "print-0123");
    EXPECT_FALSE(result.Job.empty());
    // The length of a hyphenated GUID: 32 hex digits and four hyphens.
    EXPECT_EQ(result.Job.size(), 36u);
    EXPECT_FALSE(result.Short.has_value());
    EXPECT_FALSE(result.Refused);
    // One take carries both products and one fetch brings all five codes. "received" comes last,
    // once they are stored.
    EXPECT_EQ(OpKinds(), (std::vector<std::string>{"take", "fetch", "received"}));
    const JsonValue take = OpOf("pool.take");
    EXPECT_EQ(ValueRules::S(take, "job"), result.Job);
    EXPECT_EQ(ValueRules::S(take, "org"), D(kInn));
    // The items keep the order of the request, and the re-marking flag travels as a different tag.
    EXPECT_EQ(*take.Find("items"),
              JsonReader::Parse(R"([{"g":")" + G + R"(","tag":")" + D("regular") + R"(","n":3},{"g":")" +
                                G2 + R"(","tag":")" + D("remark") + R"(","n":2}])"));
    EXPECT_EQ(Store().FreeCodes(G, false).size(), 3u);
    EXPECT_EQ(Store().FreeCodes(G2, true).size(), 2u) << "re-marking codes stay re-marking codes";
    const auto pending = Pending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(ValueRules::S(pending[0], "localJob"), "print-0123");
    EXPECT_EQ(ValueRules::S(pending[0], "owner"), kInn);
    // A finished job stays listed while its codes are still held, so both flags can be read here.
    EXPECT_TRUE(pending[0].Find("stored")->AsBool());
    EXPECT_TRUE(pending[0].Find("received")->AsBool());
    EXPECT_FALSE(pending[0].Contains("literals"));
    EXPECT_EQ(Count("issued"), 5);

    // Without a local job the pool's job stands for it.
    const HonestPool::JobResult own = Pool().Prepare({{G, false, 1}}, {}, {}, "");
    EXPECT_EQ(ValueRules::S(Pending().at(1), "localJob"), own.Job);
}

TEST_F(HonestPoolJobsTest, AnAnswerThatDoesNotCheckStoresNothingAndTheNextPassFinishesTheJob) {
    const struct {
        const char* Name;
        const char* Switch;
        const char* Result;
    } cases[] = {
        {"a total other than the items' sum", R"({"on":"ops","type":"pool.take","total_delta":1})", "INVALID_RESPONSE"},
        {"a total below it", R"({"on":"ops","type":"pool.take","total_delta":-1})", "INVALID_RESPONSE"},
        {"a code of another product", R"({"on":"ops","type":"pool.fetch","other_gtin":true})", "INVALID_RESPONSE"},
        {"a digest that does not match", R"({"on":"ops","type":"pool.fetch","bad_digest":true})", "INVALID_RESPONSE"},
        {"codes of another organisation", R"({"on":"ops","type":"pool.fetch","other_org":true})", "INVALID_RESPONSE"},
        {"a text that is no code", R"({"on":"ops","type":"pool.fetch","bad_code":true})", "INVALID_RESPONSE"},
        {"a code without its text", R"({"on":"ops","type":"pool.fetch","no_c":true})", "!MISSING_STRING: c"},
        {"an empty page", R"({"on":"ops","type":"pool.fetch","page":0})", "INVALID_RESPONSE"},
        {"pages of two", R"({"on":"ops","type":"pool.fetch","times":0,"page":2})", ""},
        {"no results", R"({"on":"ops","type":"pool.take","patch":{"results":[]}})", "INVALID_RESPONSE"},
        {"results that are a text", R"({"on":"ops","type":"pool.take","patch":{"results":"ok"}})", "INVALID_RESPONSE"},
        {"a lost answer to received", R"({"on":"ops","type":"pool.received","drop_after_apply":true})", "UNAVAILABLE"},
        {"silence", R"({"on":"ops","type":"pool.fetch","delay":12,"drop":true})", "UNAVAILABLE"},
    };
    // Thirteen cases of five codes each use 65 of these 100, so no case fails for want of codes.
    Pooled(1, 100);
    // Runs on across the cases, because the codes of earlier jobs stay in the store.
    size_t held = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Server().Switches(std::string(R"({"switches":[)") + c.Switch + "]}");
        // Two items of the same product, 3 + 2, make the true total 5, so the deltas of 1 and -1
        // have the service claim 6 and 4.
        EXPECT_EQ(FailureOf([&] { Pool().Prepare({{G, false, 3}, {G, false, 2}}, {}, {}, ""); }), c.Result);
        // An empty result marks the one case that must succeed: five codes arriving as 2 + 2 + 1.
        // Its job is already complete, so the repair pass below is skipped.
        if (std::string(c.Result).empty()) {
            held += 5;  // pages of two: three fetches, all checked
            EXPECT_EQ(Taken(), held);
            continue;
        }
        // Codes are stored before "received" is sent, so losing that answer leaves all five here,
        // whereas the other failures leave none.
        const bool stored = std::string(c.Name) == "a lost answer to received";
        EXPECT_EQ(Taken(), held + (stored ? 5 : 0)) << "nothing fetched is stored before the checks pass";
        // Must stop the test on failure, since back() on an empty vector is undefined.
        ASSERT_FALSE(Pending().empty());
        EXPECT_EQ(PoolWire::True(Pending().back(), "stored"), stored);
        Server().NoSwitches();
        Pool().Synchronize(false, {});
        // Right for both kinds of failure: the pass either brings the five codes or finds them
        // already stored, and must not add them twice.
        held += 5;
        EXPECT_EQ(Taken(), held);
        EXPECT_TRUE(PoolWire::True(Pending().back(), "received"));
    }
    WaitForTheSilence(1);
    // Ends at 65 on both sides, so repeating a take for the same job issued no further codes.
    EXPECT_EQ(Count("issued"), static_cast<int64_t>(held)) << "every code the service gave is here once";
}

TEST_F(HonestPoolJobsTest, APoolShortOfCodesForgetsTheJobAndSaysWhatIsShort) {
    Pooled(1, 3);
    const auto before = Count("free");
    // Asks for 5 where the pool has 3. The whole request falls through; the 3 are not handed over
    // as a partial job.
    const HonestPool::JobResult result = Pool().Prepare({{G, false, 5}}, {}, {}, "");
    EXPECT_TRUE(result.Job.empty());
    ASSERT_TRUE(result.Short.has_value());
    EXPECT_EQ(*result.Short, JsonReader::Parse(R"([{"g":")" + G + R"(","tag":")" + D("regular") +
                                               R"(","n":5,"free":3}])"));
    EXPECT_TRUE(Pending().empty());
    EXPECT_EQ(Taken(), 0u);
    // An unchanged count shows that the failed take set no codes aside in the pool.
    EXPECT_EQ(Count("free"), before);
}

TEST_F(HonestPoolJobsTest, FixedCodesAreCheckedAndAddedAsThisStationsCodes) {
    Pooled(1, 5);
    // Printed and reported before the log is cleared: the refusal further down needs a code the
    // service already knows as printed.
    const std::string printed = PrintOne();
    Server().ClearLog();
    // Codes written into a label that the pool does not know: only "exact", "add", "received".
    std::vector<std::string> fixed;
    // One more than the 150 codes an add carries, so a second add has to take the last one.
    for (int i = 500; i < 500 + 151; ++i) fixed.push_back(Code(i));
    const HonestPool::JobResult result = Pool().Prepare({}, fixed, {}, "");
    EXPECT_FALSE(result.Refused);
    EXPECT_EQ(OpKinds(), (std::vector<std::string>{"exact", "add", "add", "received"}));
    const JsonValue exact = OpOf("pool.exact");
    // The check sends the digest of the key and the product, not the text of the code.
    EXPECT_EQ((*exact.Find("codes"))[0], JsonReader::Parse(R"({"k":")" + D(KeyOf(500)) + R"(","g":")" + G + R"("})"));
    const JsonValue add = OpOf("pool.add");
    EXPECT_EQ(ValueRules::S(add, "job"), result.Job);
    EXPECT_EQ(ValueRules::S(add, "file"), D("earlier"));
    EXPECT_EQ(add.Find("codes")->Size(), 150u);
    EXPECT_TRUE(Store().CanUseLiteral(Code(500)));
    // "issued" also counts the code printed above, so 152 - 1 leaves the 151 fixed codes.
    EXPECT_EQ(Count("issued") - Count("printed"), 151);
    EXPECT_FALSE(Pending().back().Contains("literals"));

    // A fixed code the pool has seen printed is refused: the job is forgotten, and codes
    // fetched for its items are not stored.
    Server().ClearLog();
    const size_t taken = Taken();
    // One refused code is enough to refuse everything: the unknown Code(900) and the two pool
    // codes go no further either.
    const HonestPool::JobResult refused = Pool().Prepare({{G, false, 2}}, {Code(900), printed}, {}, "");
    EXPECT_TRUE(refused.Refused);
    // A refusal keeps its job id, unlike a shortage, which returns an empty one. Callers therefore
    // cannot take a job id alone as success.
    EXPECT_FALSE(refused.Job.empty());
    // The fixed codes are checked after the fetch but before anything is stored, so neither "add"
    // nor "received" follows.
    EXPECT_EQ(OpKinds(), (std::vector<std::string>{"take", "fetch", "exact"}));
    EXPECT_EQ(Taken(), taken);
    for (const JsonValue& pending : Pending()) {
        EXPECT_NE(ValueRules::S(pending, "job"), refused.Job) << "the refused job is forgotten";
    }
    // A refusal must be a list: anything else could hide one.
    Server().Switches(R"({"switches":[{"on":"ops","type":"pool.exact","patch":{"results":[{"refused":"all"}]}}]})");
    EXPECT_EQ(FailureOf([&] { Pool().Prepare({}, {Code(901)}, {}, ""); }), "INVALID_RESPONSE");
    EXPECT_FALSE(Store().CanUseLiteral(Code(901)));
}

TEST_F(HonestPoolJobsTest, AStoredJobOnlyTellsTheServiceItArrived) {
    Pooled(1, 5);
    const std::string job = Guid::New().Hyphenated();
    const std::string done = Guid::New().Hyphenated();
    // Writes two jobs straight into the pending list: one stored but not reported, one fully
    // settled. The "pending" array must already exist, which the pass in Pooled() sees to.
    Store().PoolEdit(Station(), [&](JsonValue& pool) {
        pool.Find("pending")->Push(JsonReader::Parse(
            R"({"job":")" + job + R"(","owner":")" + kInn + R"(","localJob":"x","at":1,"items":[{"g":")" + G +
            R"(","tag":"t","n":2}],"stored":true})"));
        pool.Find("pending")->Push(JsonReader::Parse(
            R"({"job":")" + done + R"(","owner":")" + kInn + R"(","localJob":"y","at":1,"items":[],"stored":true,"received":true})"));
    });
    Server().ClearLog();
    Pool().Synchronize(false, {});
    // A stored job is neither taken nor fetched again, and the settled one causes no request at
    // all.
    EXPECT_EQ(OpKinds(), (std::vector<std::string>{"received"}));
    EXPECT_EQ(ValueRules::S(*Ops().at(0).Find("op"), "job"), job);
    EXPECT_TRUE(Pending().empty()) << "both settled: none of their codes is held";
}

TEST_F(HonestPoolJobsTest, FixedCodesAreAskedOfThePoolOnlyWhenTheStoreCannotSupplyThem) {
    // CoverLiterals is static and works through the default pool, so the identity and the service
    // must be in place, and any earlier default dropped, before the first use.
    WorkspaceIdentity::Install(Server().IdentityFile('a'));
    WorkspaceClient::Configure(Service());
    HonestPool::ResetDefaultForTesting();
    Load(1, 3);
    HonestPool::CoverLiterals({Code(700)}, {});
    EXPECT_TRUE(Server().Log().empty()) << "a store that does not work with the pool";
    // This first pass binds the store to the pool; from here on CoverLiterals may ask the service.
    HonestPool::Default()->Synchronize(false, {});
    ASSERT_FALSE(HonestPool::Default()->Prepare({{G, false, 1}}, {}, {}, "").Job.empty());
    const std::string held = Store().FreeCodes(G, false).at(0);
    Server().ClearLog();
    // Nothing here needs the service: a code already held, given twice, a text that is no code,
    // and a product number with no serial after it.
    HonestPool::CoverLiterals({held, held, "not a code", "0104600000000008"}, {});
    EXPECT_TRUE(Server().Log().empty());
    HonestPool::CoverLiterals({Code(700), held, Code(700)}, {});
    EXPECT_EQ(OpKinds(), (std::vector<std::string>{"exact", "add", "received"}));
    // Three entries shrink to one question, as the held code and the repeated Code(700) are left
    // out.
    EXPECT_EQ(Ops("pool.exact").at(0).Find("op")->Find("codes")->Size(), 1u);
    EXPECT_TRUE(Store().CanUseLiteral(Code(700)));
}

TEST_F(HonestPoolJobsTest, TheHistoryIsReadInPagesAndEachKeyOnce) {
    // One code more than a page of 2,000, so that reading the history needs a second request.
    Load(1, 2'001);
    std::vector<std::string> used;
    for (int i = 1; i <= 2'001; ++i) used.push_back(Code(i));
    ASSERT_TRUE(Store().Move(used, "free", "reserved", "print-1"));
    ASSERT_TRUE(Store().Move(used, "reserved", "printed", "print-1"));
    Pooled(3'001, 3'003);  // binding announces the 2,001
    const std::string spent = PrintOne();
    Server().ClearLog();
    const std::vector<HonestPool::PrintedCode> history = Pool().Printed({});
    ASSERT_EQ(history.size(), 2'002u);
    std::vector<int64_t> since;
    for (const JsonValue& op : Ops("pool.printed")) {
        // A "since" that is not an integer turns into -1 and fails the comparison below.
        since.push_back(op.Find("op")->Find("since")->ToInt64().value_or(-1));
        EXPECT_EQ(ValueRules::S(*op.Find("op"), "org"), D(kInn));
    }
    // The first request starts at 0 and brings 2,000 codes, the second starts at 2,000 and brings
    // the other 2. That short page ends the reading without a third request.
    EXPECT_EQ(since, (std::vector<int64_t>{0, 2'000}));
    const HonestPool::PrintedCode& last = history.back();
    EXPECT_EQ(last.Key, D(HonestCodeStore::StoredKey(spent)));
    EXPECT_EQ(last.Gtin, G);
    EXPECT_FALSE(last.Job.empty());
    EXPECT_EQ(last.Computer, "Компьютер A");
    EXPECT_EQ(last.Owner, kInn);
    EXPECT_TRUE(last.OwnStation);
    EXPECT_EQ(last.Serial, HonestCodeStore::StoredKey(spent).substr(15));
    // The time must count milliseconds: in seconds it would be near 1,700,000,000 and fall below
    // this bound.
    EXPECT_GT(last.At.time_since_epoch().count(), 1'700'000'000'000);
    EXPECT_TRUE(history.front().Job.empty()) << "an announced code has no job";

    const struct {
        const char* Name;
        const char* Switch;
        // Zero also marks the case that must fail with INVALID_RESPONSE.
        size_t Codes;
        size_t Requests;
    } cases[] = {
        {"pages that overlap", R"({"on":"ops","type":"pool.printed","times":0,"overlap":true})", 2'002, 2},
        // A service that keeps giving the same full page: the list ends at the first page
        // that brings nothing new.
        {"a full page again and again", R"({"on":"ops","type":"pool.printed","times":0,"repeat_page":true})", 2'000, 2},
        {"a code without its time", R"({"on":"ops","type":"pool.printed","patch":{"results":[{"codes":[{"k":"a","g":"b","computer":"c"}]}]}})", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Server().Switches(std::string(R"({"switches":[)") + c.Switch + "]}");
        Server().ClearLog();
        // Declared outside the lambda, so it stays empty when Printed throws before the
        // assignment.
        std::vector<HonestPool::PrintedCode> codes;
        const std::string failure = FailureOf([&] { codes = Pool().Printed({}); });
        EXPECT_EQ(failure, c.Codes == 0 ? "INVALID_RESPONSE" : "");
        EXPECT_EQ(codes.size(), c.Codes);
        // The repeated page is asked for twice: the second answer holds no new key and stops the
        // loop.
        EXPECT_EQ(Ops("pool.printed").size(), c.Requests);
    }
}

TEST_F(HonestPoolJobsTest, RemovingACodeFile) {
    const HonestFile file = Load(1, 5);
    const HonestFile test = Load(11, 12, true);
    Pool().Synchronize(false, {});
    // Uses up one of the file's five codes, which leaves four free ones to remove at the end.
    PrintOne();
    const int64_t codes = Count("codes");

    // Another organisation's file is refused before any request; a test file never goes out.
    HonestFile foreign = file;
    // Only the owner differs from the real file, so nothing else can explain the refusal.
    foreign.Inn = "7707083893";
    Server().ClearLog();
    EXPECT_EQ(FailureOf([&] { Pool().RemoveFile(foreign, true, {}); }), "!Данные изменились. Повторите действие");
    EXPECT_TRUE(Pool().RemoveFile(test, true, {}));
    EXPECT_TRUE(Server().Log().empty());

    // The service wants a confirmation: nothing is removed, here or there.
    EXPECT_FALSE(Pool().RemoveFile(file, false, {}));
    EXPECT_EQ(OpKinds(), (std::vector<std::string>{"remove"}));
    const JsonValue remove = OpOf("pool.remove");
    EXPECT_EQ(ValueRules::S(remove, "org"), D(kInn));
    EXPECT_EQ(ValueRules::S(remove, "file"), D(file.Id));
    EXPECT_FALSE(remove.Find("confirmed")->AsBool());
    EXPECT_EQ(Count("codes"), codes);
    // The one left is the ordinary file, as the test file was removed above.
    EXPECT_EQ(Store().AllFiles().size(), 1u);

    EXPECT_TRUE(Pool().RemoveFile(file, true, {}));
    // Five loaded less one printed makes 4; the printed code stays known to the pool even though
    // its file is gone from the store.
    EXPECT_EQ(Count("codes"), codes - 4) << "its free codes left the pool";
    EXPECT_TRUE(Store().AllFiles().empty());
}

}  // namespace
}  // namespace daduz
