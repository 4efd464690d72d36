// The shared pool against the stand-in service: the periodic pass, binding and the first
// adoption, the upload, printed and unused codes reported back, the change feed, draining,
// and the hand-back before sign-out.
#include <chrono>
#include <thread>

#include "codes/ReprintDocs.h"
#include "core/base/Guid.h"
#include "core/storage/Paths.h"
#include "marking/PoolTestSupport.h"

namespace daduz {
namespace {

using testing::Code;
using testing::FailureOf;
using testing::G;
using testing::KeyOf;
using Clock = std::chrono::steady_clock;

// Some tests work on the fixture's own Pool(), others on the program-wide HonestPool::Default().
// Count() asks what the service holds, while Store() and LocalFree() tell what this computer
// holds, so most checks compare the two sides of one move.
class HonestPoolTest : public testing::PoolTest {
  protected:
    // The client configuration and the default pool belong to the whole process, not to the
    // fixture. They are dropped here, before the base class takes down what they were built on, so
    // that the next test does not start with this one's pool.
    void TearDown() override {
        WorkspaceClient::Configure(std::nullopt);
        HonestPool::ResetDefaultForTesting();
        PoolTest::TearDown();
    }
    // Codes from..to loaded and given to the pool.
    void Pooled(int from, int to) {
        // A pass with false uploads the free codes but leaves the change feed unread, so a test
        // that needs the product counts has to run another pass with true. A failed ASSERT here
        // leaves only this helper; the calling test goes on.
        Load(from, to);
        Pool().Synchronize(false, {});
        ASSERT_TRUE(Store().Pooled());
    }
    // The default pool of the program: this profile's identity installed and the stand-in
    // configured as the maker's server.
    void AsTheProgram() {
        WorkspaceIdentity::Install(Server().IdentityFile('a'));
        WorkspaceClient::Configure(Service());
        // The reset comes after the identity and the address, so that a default pool made earlier
        // with other settings is not used again.
        HonestPool::ResetDefaultForTesting();
    }
    // Tick returns before its pass is over, so the result can be checked only after this wait. The
    // deadline turns a pass that hangs into a failed assertion instead of a test run that stops.
    static void WaitForThePass() {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (HonestPool::Ticking() && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_FALSE(HonestPool::Ticking());
    }
    // The keys of an operation's payload: "keys" or "codes".
    static size_t Size(const JsonValue& op, const char* list) {
        // Neither Find is checked for null: the entry must be an operation that has this list.
        // Check the kinds with OpKinds() or Ops(type) first, or a missing list crashes the test
        // instead of failing it.
        return op.Find("op")->Find(list)->Size();
    }
    // Free codes of the store that are not marked for the pool.
    size_t LocalFree() const {
        // Codes that a job took from the pool lie in the store as free too, but carry a pool mark.
        // Leaving them out makes this the number a print could take with no pool at all.
        size_t n = 0;
        for (const auto& p : Store().Read(false)->Products) {
            for (const auto& e : p.Entries()) {
                n += !e.Removed && e.State == HonestCodeState::Free && e.Pool == HonestPoolMark::None;
            }
        }
        return n;
    }
};

TEST_F(HonestPoolTest, TicksRunOnePassAtATimeAndOnlyATickWithChangesReadsTheFeed) {
    AsTheProgram();
    Load(1, 3);
    // The delay keeps the first pass waiting for its session for 1.5 seconds, so the second Tick
    // surely falls inside it. Without the delay the first pass could be over already and the
    // second would rightly start another.
    Server().Switches(R"({"switches":[{"on":"session","delay":1.5}]})");
    HonestPool::Tick(true);
    HonestPool::Tick(true);  // during the pass: dropped
    WaitForThePass();
    EXPECT_EQ(Requests("session"), 1u);
    EXPECT_EQ(Requests("changes"), 1u);
    EXPECT_EQ(Count("free"), 3);
    const auto pool = Store().PoolSnapshot();
    ASSERT_TRUE(pool->Find("counts") != nullptr && pool->Find("counts")->IsArray());
    EXPECT_TRUE(pool->Find("seq")->IsNumber());
    // The three codes have left the store for the service by now, so the 3 shown for the product
    // comes from the counts that the feed brought.
    const auto products = Store().Products();
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].Free, 3);

    HonestPool::Tick(false);
    WaitForThePass();
    // The log is not cleared in this test, so the numbers add up over the passes: still 1 after a
    // tick with false, then 2 after the next tick with true.
    EXPECT_EQ(Requests("changes"), 1u) << "a pass without changes never reads the feed";
    HonestPool::Tick(true);
    WaitForThePass();
    EXPECT_EQ(Requests("changes"), 2u);
}

TEST_F(HonestPoolTest, WithoutTheServiceOrInItsFallbackTheStoreIsNotWritten) {
    Load(1, 3);
    const auto before = Written();
    // With no address in its options the client has nothing to call. Each pool method must then
    // end quietly, with an empty job or an empty list instead of an exception, because printing
    // from local codes has to go on.
    HonestPool unconfigured(Store(), std::make_shared<WorkspaceClient>(
                                         Store(), WorkspaceClient::Options{std::nullopt, &identity_, {}}));
    unconfigured.Synchronize(true, {});
    unconfigured.Drain({});
    EXPECT_TRUE(unconfigured.Prepare({{G, false, 1}}, {}, {}, "").Job.empty());
    EXPECT_TRUE(unconfigured.Printed({}).empty());
    EXPECT_EQ(Written(), before);
    EXPECT_FALSE(Store().Pooled());
    EXPECT_TRUE(Server().Log().empty());

    // The first answer that the service is not offered here gives this computer a station;
    // with the store as it was before, the hour of fallback touches it no more.
    const std::string bytes = ReadText(Store().Path());
    Server().Switches(R"({"switches":[{"on":"session","status":405}]})");
    Pool().Synchronize(true, {});
    EXPECT_FALSE(Store().Pooled());
    WriteText(Store().Path(), bytes);
    // The file was replaced without the store's knowledge, so its cached snapshot has to be
    // dropped before anything is read. The mark to compare with is taken after that, since putting
    // the file back is itself a write.
    HonestCodeStore::InvalidateSnapshot();
    const auto restored = Written();
    Server().ClearLog();
    // This is the same Pool() that got the 405. The store file no longer holds any trace of that
    // answer, so the empty log shows that the fallback is remembered outside the file and that not
    // even a session is asked for.
    Pool().Synchronize(true, {});
    EXPECT_TRUE(Pool().Prepare({{G, false, 1}}, {}, {}, "").Job.empty());
    EXPECT_EQ(Written(), restored);
    EXPECT_TRUE(Server().Log().empty());
    EXPECT_FALSE(Store().PoolSnapshot().has_value());
}

TEST_F(HonestPoolTest, TheFirstBindingAnnouncesWhatWasUsedThenGivesTheFreeCodes) {
    Load(1, 4'600);
    std::vector<std::string> used;
    for (int i = 1; i <= 4'500; ++i) used.push_back(Code(i));
    // All 4,500 codes become reserved, then the first 3,000 of them printed. That leaves 1,500
    // reserved and 100 free, so the binding meets codes in all three states.
    ASSERT_TRUE(Store().Move(used, "free", "reserved", "print-1"));
    ASSERT_TRUE(Store().Move(std::vector<std::string>(used.begin(), used.begin() + 3'000),
                             "reserved", "printed", "print-1"));
    Pool().Synchronize(false, {});
    // The 4,500 used keys go in portions of 2,000, 2,000 and 500, then the 100 free codes are
    // added, and an adopt without keys comes last. Used codes are announced before the free ones
    // are given, so the order matters here and not just the set of operations.
    EXPECT_EQ(OpKinds(), (std::vector<std::string>{"adopt", "adopt", "adopt", "add", "adopt"}));
    const auto ops = Ops();
    EXPECT_EQ(Size(ops[0], "keys"), 2'000u);
    EXPECT_EQ(Size(ops[1], "keys"), 2'000u);
    EXPECT_EQ(Size(ops[2], "keys"), 500u);
    EXPECT_EQ(Size(ops[3], "codes"), 100u);
    EXPECT_EQ(Size(ops[4], "keys"), 0u);
    const JsonValue& key = (*ops[0].Find("op")->Find("keys"))[0];
    EXPECT_EQ(ValueRules::S(key, "k"), D(KeyOf(1)));
    EXPECT_EQ(ValueRules::S(key, "g"), G);
    EXPECT_EQ(ValueRules::S(key, "org"), D(kInn));
    EXPECT_EQ(ValueRules::S(key, "tag"), D("regular"));
    const JsonValue& add = *ops[3].Find("op");
    EXPECT_EQ(ValueRules::S(add, "org"), D(kInn));
    EXPECT_NE(ValueRules::S(add, "file"), D("earlier")) << "the codes' own loaded file";
    EXPECT_EQ(Count("free"), 100);
    // The service counts every announced key as printed, including the 1,500 that were only
    // reserved here. A reserved code may already be on its way to paper, so it must not be offered
    // to another station.
    EXPECT_EQ(Count("printed"), 4'500);
    EXPECT_TRUE(Store().PoolEntries(false).empty()) << "the given codes left the store";

    Server().ClearLog();
    Pool().Synchronize(false, {});
    EXPECT_TRUE(Ops().empty()) << "a later pass announces nothing again";
    // A new epoch of the workspace binds again and starts a new adoption.
    Server().Test("/test/epoch", true);
    // A session is reused until its token runs out. Without moving the clock the next pass would
    // go on with the old session and would not learn of the new epoch.
    now_ += WorkspaceClient::kTokenLife;  // the next session brings the new epoch
    Pool().Synchronize(false, {});
    EXPECT_EQ(OpKinds().front(), "adopt");
}

TEST_F(HonestPoolTest, UploadsGoByOwnerAndFileInChunksOf150) {
    Load(1, 320);
    const HonestFile second = Load(1'001, 1'010);
    Store().Import("earlier.txt", {Code(2'001)}, std::nullopt);  // no loaded-file record
    Pool().Synchronize(false, {});
    const auto adds = Ops("pool.add");
    // The 320 codes of the first file make 150, 150 and 20. The last portion is not topped up from
    // the second file, because an operation names a single file: the 10 and the 1 travel on their
    // own. Together that is the 331 counted below.
    ASSERT_EQ(adds.size(), 5u);
    const std::vector<size_t> sizes = {Size(adds[0], "codes"), Size(adds[1], "codes"),
                                       Size(adds[2], "codes"), Size(adds[3], "codes"),
                                       Size(adds[4], "codes")};
    EXPECT_EQ(sizes, (std::vector<size_t>{150, 150, 20, 10, 1}));
    EXPECT_EQ(ValueRules::S(*adds[3].Find("op"), "file"), D(second.Id));
    EXPECT_EQ(ValueRules::S(*adds[4].Find("op"), "file"), D("earlier"));
    const JsonValue& code = (*adds[0].Find("op")->Find("codes"))[0];
    EXPECT_EQ(ValueRules::S(code, "c"), Code(1));
    EXPECT_EQ(ValueRules::S(code, "k"), D(KeyOf(1)));
    EXPECT_EQ(Count("free"), 331);

    // An answer lost after the service took a chunk: the chunk is sent again next time, with
    // a new operation id, and nothing is held twice.
    Load(3'001, 3'200);
    // The service takes the first 150 of the 200 new codes, but its answer is lost. The pool
    // cannot tell this from a chunk that did not arrive, so all 200 stay in the store until an
    // answer confirms them.
    Server().Switches(R"({"switches":[{"on":"ops","type":"pool.add","drop_after_apply":true}]})");
    Server().ClearLog();
    EXPECT_EQ(FailureOf([&] { Pool().Synchronize(false, {}); }), "UNAVAILABLE");
    EXPECT_EQ(Store().PoolEntries(false).size(), 200u);
    Pool().Synchronize(false, {});
    const auto again = Ops("pool.add");
    // One chunk from the failed pass, then the same 150 again and the remaining 50. The repeated
    // chunk has a new id but equal codes, so the service can recognise it only by the codes: 331 +
    // 200 gives 531, not 681.
    ASSERT_EQ(again.size(), 3u);
    EXPECT_NE(ValueRules::S(again[0], "id"), ValueRules::S(again[1], "id"));
    EXPECT_EQ(*again[0].Find("op")->Find("codes"), *again[1].Find("op")->Find("codes"));
    EXPECT_EQ(Count("free"), 531);
    EXPECT_TRUE(Store().PoolEntries(false).empty());
}

TEST_F(HonestPoolTest, PrintedCodesAreReportedWithTheirLayouts) {
    Load(1, 2);
    ASSERT_TRUE(Store().Move({Code(1)}, "free", "reserved", "print-early"));  // used before binding
    Pooled(10, 20);
    // The three codes of this job are the only free ones in the store afterwards, since the
    // binding pass has given the others away. That is why FreeCodes below returns exactly three.
    const HonestPool::JobResult job = Pool().Prepare({{G, false, 3}}, {}, {}, "print-local");
    ASSERT_FALSE(job.Job.empty());
    std::vector<std::string> taken = Store().FreeCodes(G, false);
    ASSERT_EQ(taken.size(), 3u);
    const std::string print = "print-0123456789abcdef0123456789abcdef";
    // The job's codes meet both ends a print can have: two are printed and one is released. Code
    // 1, reserved before the binding, is printed as well but belongs to no job.
    ASSERT_TRUE(Store().Move(taken, "free", "reserved", print));
    ASSERT_TRUE(Store().Move({taken[0], taken[1]}, "reserved", "printed", print));
    ASSERT_TRUE(Store().Move({taken[2]}, "reserved", "free", print));
    ASSERT_TRUE(Store().Move({Code(1)}, "reserved", "printed", "print-early"));
    const std::string folder = (std::filesystem::path(Store().Path()).parent_path() / "reprint-labels").string();
    ReprintDaduz label;
    label.Position = 1;
    // The label ties only taken[0] to a saved layout. The second printed code has none, so its
    // report must be a bare key while the first becomes an object with a layout. The id is
    // reported in lower case and without its hyphens.
    label.Doc = ReprintDocs::Save(JsonReader::Parse(R"({"id":"8CDFAAD9-8FEA-5818-8A07-4BDA0A041305"})"),
                                  false, folder);
    label.Codes["mark"] = taken[0];
    Store().Remember(print, "Этикетки", "printer", 1, {label}, std::nullopt);
    Server().ClearLog();

    Pool().Synchronize(false, {});
    // A printed code that came from the pool is spent. Code 1 did not come from it, so the service
    // has to be told its owner too, and it goes as an adopt.
    EXPECT_EQ(OpKinds(), (std::vector<std::string>{"spend", "adopt", "return"}));
    const auto spends = Ops("pool.spend");
    const JsonValue& spent = *spends.at(0).Find("op")->Find("keys");
    ASSERT_EQ(spent.Size(), 2u);
    EXPECT_EQ(ValueRules::S(spent[0], "k"), D(HonestCodeStore::StoredKey(taken[0])));
    EXPECT_EQ(ValueRules::S(spent[0], "layout"), "8cdfaad98fea58188a074bda0a041305");
    EXPECT_EQ(spent[1], JsonValue::String(D(HonestCodeStore::StoredKey(taken[1]))));
    const auto adopts = Ops("pool.adopt");
    const JsonValue& adopted = (*adopts.at(0).Find("op")->Find("keys"))[0];
    EXPECT_EQ(ValueRules::S(adopted, "k"), D(KeyOf(1)));
    EXPECT_EQ(ValueRules::S(adopted, "org"), D(kInn));
    // The third, released by the print, went back with its text.
    const auto returns = Ops("pool.return");
    const JsonValue& back = *returns.at(0).Find("op");
    EXPECT_EQ(ValueRules::S(back, "job"), job.Job);
    EXPECT_EQ(ValueRules::S((*back.Find("codes"))[0], "c"), taken[2]);
    EXPECT_EQ(Listed("unsent"), 0u);
    EXPECT_EQ(Count("printed"), 3);  // the two spent and the one announced
    // Twelve free codes were given at the binding: code 2 and codes 10 to 20. The job took three
    // and one came back, which leaves 10.
    EXPECT_EQ(Count("free"), 12 - 3 + 1);
}

TEST_F(HonestPoolTest, UnusedCodesGoBackAfterTenMinutesAndAReturnWithoutAJobSendsNothing) {
    Pooled(1, 10);
    const HonestPool::JobResult job = Pool().Prepare({{G, false, 4}}, {}, {}, "");
    ASSERT_EQ(Taken(), 4u);
    Server().ClearLog();
    Pool().Synchronize(false, {});
    EXPECT_TRUE(Ops("pool.return").empty()) << "the job is younger than ten minutes";
    // Ten minutes later (the job's time set back), and a return report of no job.
    Store().PoolEdit(Station(), [&](JsonValue& pool) {
        for (JsonValue& pending : pool.Find("pending")->Items()) pending.Set("at", JsonValue::Integer(1));
        JsonValue report = JsonReader::Parse(R"({"id":"r-1","type":"return","key":")" + KeyOf(99) +
                                             R"(","job":"","remark":false,"c":")" + "x" + R"("})");
        pool.Find("unsent")->Push(std::move(report));
    });
    Pool().Synchronize(false, {});
    const auto returns = Ops("pool.return");
    // Exactly one return is expected, with all four codes of the aged job. A second one would mean
    // that the report without a job was sent too. The six codes left in the pool and these four
    // make the 10 counted below.
    ASSERT_EQ(returns.size(), 1u);
    EXPECT_EQ(ValueRules::S(*returns[0].Find("op"), "job"), job.Job);
    EXPECT_EQ(Size(returns[0], "codes"), 4u);
    EXPECT_EQ(Listed("unsent"), 0u);
    EXPECT_EQ(Taken(), 0u);
    EXPECT_EQ(Count("free"), 10);
    EXPECT_EQ(Listed("pending"), 0u) << "a received job without codes is settled";
}

TEST_F(HonestPoolTest, TheChangeFeedIsKeptOnlyWhenItChangesAndOnlyWhole) {
    Pooled(1, 5);
    Pool().Synchronize(true, {});
    const auto products = Store().Products();
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].Free, 5);
    // A missing position becomes -1 and fails the check below, so a feed that was read without
    // keeping its position does not pass unnoticed.
    const int64_t seq = Store().PoolSnapshot()->Find("seq")->ToInt64().value_or(-1);
    EXPECT_GT(seq, 0);

    // A pass with nothing to do: one feed request and no write.
    const auto before = Written();
    Server().ClearLog();
    Pool().Synchronize(true, {});
    EXPECT_EQ(Written(), before);
    EXPECT_EQ(Requests("changes"), 1u);
    EXPECT_TRUE(Ops().empty());
    // The feed request is the last one of the pass. It must ask from the kept position, otherwise
    // the same changes would be read again on every pass.
    const JsonValue asked = JsonReader::Parse(Server().Log().back());
    EXPECT_EQ(ValueRules::S(asked, "query"), "stream=pool&since=" + std::to_string(seq));

    // Result is the expected failure code, and an empty one means that the pass succeeds. In every
    // row the counts kept earlier must survive, whether the answer is refused or just has nothing
    // to keep.
    const struct {
        const char* Name;
        const char* Switch;
        const char* Result;
    } cases[] = {
        {"a position that goes back", R"({"on":"changes","seq_back":true})", "INVALID_RESPONSE"},
        {"counts the product list cannot read",
         R"({"on":"changes","patch":{"products":[{"org":1,"g":"x","tag":"","free":1,"issued":0}]}})",
         "INVALID_RESPONSE"},
        {"a negative count",
         R"({"on":"changes","patch":{"products":[{"org":"o","g":"x","tag":"","free":-1,"issued":0}]}})",
         "INVALID_RESPONSE"},
        {"no position", R"({"on":"changes","patch":{"seq":null}})", "INVALID_RESPONSE"},
        {"no products: nothing to keep", R"({"on":"changes","patch":{"products":null}})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Server().Switches(std::string(R"({"switches":[)") + c.Switch + "]}");
        EXPECT_EQ(FailureOf([&] { Pool().Synchronize(true, {}); }), c.Result);
        // The mark was taken before the loop, so one write in any row also fails the rows after
        // it; look at the first failing row.
        EXPECT_EQ(Written(), before);
        EXPECT_EQ(Store().Products().at(0).Free, 5);
    }
}

TEST_F(HonestPoolTest, ADrainThatDoesNotAddUpFailsAndKeepsItsJob) {
    Pooled(1, 5);
    // Two of the five codes now lie in the store under a job and three are still in the pool. The
    // drain has to bring both groups back under local control.
    Pool().Prepare({{G, false, 2}}, {}, {}, "");
    // Fetched tells where the drain must stop. A total that is missing or too large is refused at
    // the takeAll answer, before any page is asked for. The other rows come to light only while
    // the pages are read.
    const struct {
        const char* Name;
        const char* Switch;
        bool Fetched;
    } cases[] = {
        {"pages past the total", R"({"on":"ops","type":"pool.takeAll","total_delta":-1})", true},
        {"a code whose digest does not match", R"({"on":"ops","type":"pool.fetch","bad_digest":true})", true},
        {"an empty page", R"({"on":"ops","type":"pool.fetch","page":0})", true},
        {"a total past what the store can take",
         R"({"on":"ops","type":"pool.takeAll","total_delta":1000000000000})", false},
        {"no total", R"({"on":"ops","type":"pool.takeAll","patch":{"results":[{}]}})", false},
    };
    std::string job;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Server().Switches(std::string(R"({"switches":[)") + c.Switch + "]}");
        Server().ClearLog();
        const auto before = Store().Read(false);
        EXPECT_EQ(FailureOf([&] { Pool().Drain({}); }), "INVALID_RESPONSE");
        EXPECT_EQ(Ops("pool.fetch").empty(), !c.Fetched);
        // The job's id is kept in the store under "drain" and outlives the failure. The next
        // attempt finds it there and asks for the same job, so codes already set aside by the
        // service are not lost with a new one.
        const std::string drain = ValueRules::S(*Store().PoolSnapshot(), "drain");
        EXPECT_EQ(ValueRules::S(*Ops("pool.takeAll").at(0).Find("op"), "job"), drain);
        if (!job.empty()) {
            EXPECT_EQ(drain, job) << "the same job is asked for again";
        }
        job = drain;
        EXPECT_TRUE(Store().Pooled());
        // The two codes of the earlier job are free in the store, but they still have their pool
        // mark and do not count here.
        EXPECT_EQ(LocalFree(), 0u) << "nothing of a broken drain is stored";
    }
    Server().NoSwitches();
    Pool().Drain({});
    EXPECT_FALSE(Store().Pooled());
    EXPECT_FALSE(Store().PoolSnapshot()->Contains("drain"));
    EXPECT_EQ(LocalFree(), 5u) << "the pool's three and the two the job had taken";
    EXPECT_EQ(Count("free"), 0);
    // The receipt is sent last, so the service hears of success only after the codes were fetched.
    EXPECT_EQ(OpKinds().back(), "received");
    // Every code is local again: a print takes them without the pool.
    EXPECT_EQ(Store().FreeCodes(G, false).size(), 5u);
}

TEST_F(HonestPoolTest, BeforeSignOutHandsBackWhatItHoldsWithinFiveSeconds) {
    AsTheProgram();
    Load(1, 8);
    HonestPool::Default()->Synchronize(false, {});
    ASSERT_FALSE(HonestPool::Default()->Prepare({{G, false, 4}}, {}, {}, "").Job.empty());
    std::vector<std::string> taken = Store().FreeCodes(G, false);
    ASSERT_TRUE(Store().Move(taken, "free", "reserved", "print-1"));
    ASSERT_TRUE(Store().Move({taken[0]}, "reserved", "printed", "print-1"));
    ASSERT_TRUE(Store().Move({taken[1], taken[2], taken[3]}, "reserved", "free", "print-1"));
    // Two jobs are open now. Of the first one, one code is printed and three are released; the
    // second holds two untouched codes. The pool keeps the remaining two of the eight.
    ASSERT_TRUE(HonestPool::Default()->Prepare({{G, false, 2}}, {}, {}, "").Job.size());

    // A silent service: the caller is back within the limit and nothing queued is lost.
    Server().Switches(R"({"switches":[{"on":"ops","delay":7,"drop":true}]})");
    const auto started = Clock::now();
    HonestPool::BeforeSignOut();
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(7));
    EXPECT_GE(Clock::now() - started, std::chrono::seconds(4));
    WaitForTheSilence(1);
    // The service has counted no printed code, so the reports must still be queued here for the
    // next call.
    EXPECT_EQ(Count("printed"), 0);

    Server().NoSwitches();
    Server().ClearLog();
    HonestPool::BeforeSignOut();
    // One spend for the printed code, then one return for each job. The pool's two, the three
    // released and the two untouched make 7 free, and with the printed one all eight are accounted
    // for.
    EXPECT_EQ(OpKinds(), (std::vector<std::string>{"spend", "return", "return"}));
    EXPECT_EQ(Count("printed"), 1);
    EXPECT_EQ(Count("free"), 7);
    EXPECT_EQ(Taken(), 0u);
    EXPECT_EQ(Listed("unsent"), 0u);

    // A store of another workspace than the identity's is left alone.
    ASSERT_FALSE(HonestPool::Default()->Prepare({{G, false, 1}}, {}, {}, "").Job.empty());
    // The job taken just above gives the call something to hand back, so the empty log proves a
    // refusal and not a lack of work. Codes of one workspace must not be returned under the
    // identity of another.
    Store().PoolEdit(Station(), [](JsonValue& pool) { pool.Set("workspace", JsonValue::String("ws-other")); });
    Server().ClearLog();
    HonestPool::BeforeSignOut();
    EXPECT_TRUE(Server().Log().empty());
    EXPECT_EQ(Taken(), 1u);
}

}  // namespace
}  // namespace daduz
