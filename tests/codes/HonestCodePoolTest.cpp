/*
 * Tests the pool section of HonestCodeStore, through which a store exchanges marking codes with a
 * shared pool. The usual path is Load, PoolStation, BindPool: free codes become Out and leave
 * through Uploaded, while codes from the pool come in as Taken through StorePoolJob, may turn
 * Returning, and are dropped by PoolReturned or kept as local ones by DrainPool. Pool edits name
 * the station that PoolStation gave out, so that call comes first. Many tests compare Hash before
 * and after a call to show that a refused or repeated step left the store as it was. The last test
 * runs child processes against the same store.
 */
#include <filesystem>
#include <set>

#include "codes/CodeStoreFixture.h"
#include "codes/HonestCodeStore.h"
#include "codes/HonestFiles.h"
#include "codes/ReprintDocs.h"
#include "codes/WorkspaceFailure.h"
#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "core/json/JsonReader.h"
#include "core/storage/Paths.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

const std::string G = "04600000000008";
const std::string Inn = "1234567894";
const std::string OtherInn = "7707083893";
const std::string Salt = "c2FsdC1vZi10aGUtcG9vbA";  // "salt-of-the-pool", unpadded

// The serial is P and twelve digits, 13 characters, so with its terminator it fits the 16-byte
// buffer. Code(1) is 01, the GTIN, 21, P000000000001, a GS separator and 93dGVz: 38 characters in
// all.
std::string Code(int n) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "P%012d", n);
    return "01" + G + "21" + serial + "\x1D" + "93" + "dGVz";
}
// The serial must be formatted exactly as in Code, or lookups by key would miss the loaded
// entries. The key leaves out the check part: KeyOf(1) is 04600000000008/P000000000001.
std::string KeyOf(int n) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "P%012d", n);
    return G + "/" + serial;
}

JsonValue Json(const std::string& text) {
    return JsonReader::Parse(text);
}

class HonestCodePoolTest : public testing::CodeStoreTest {
  protected:
    // Codes from..to imported from a loaded file of the selected organisation.
    void Load(int from, int to, bool test = false) {
        std::vector<std::string> lines;
        for (int i = from; i <= to; ++i) {
            lines.push_back(Code(i));
        }
        Store().Import("codes.txt", lines, HonestFiles::Source("codes.txt", Inn, "/tmp/codes.txt"),
                       {}, {}, nullptr, test);
    }
    // Equal values before and after a call are how the tests show that the call changed nothing,
    // including when it threw halfway through its work.
    std::string Hash() const { return StoreHash(); }
    // A bound station with codes 1..4 uploaded-to-be ("out").
    std::string Bound() {
        // The codes are loaded before the bind because binding is what marks the free codes
        // already in the store as Out. PoolStation must also run before BindPool, which refuses a
        // station the store does not know.
        Load(1, 4);
        const std::string station = Store().PoolStation("machine-1", false);
        Store().BindPool(station, Json(R"({"id":"ws-1","salt":")" + Salt + R"(","epoch":7})"));
        return station;
    }
    // An entry flagged Removed counts as absent, so nullptr means the code is gone from use,
    // whichever way the store dropped it. The pointer leads into data, so the caller must keep
    // that data alive while using it.
    const HonestCodeEntry* Find(const HonestCodeStore::Data& data, int n) const {
        const auto* p = data.FindProduct(G);
        const auto* e = p != nullptr ? p->Find(KeyOf(n)) : nullptr;
        return e != nullptr && !e->Removed ? e : nullptr;
    }
    // Gives 0 for an absent pool section, a missing list and a value that is not an array alike,
    // so a result of 0 alone does not prove that an empty list exists.
    size_t Unsent() const {
        const auto pool = Store().PoolSnapshot();
        const JsonValue* unsent = pool ? pool->Find("unsent") : nullptr;
        return unsent != nullptr && unsent->IsArray() ? unsent->Size() : 0;
    }
    // Plants a pending job directly in the pool section, as StorePoolJob accepts codes only for a
    // job that is already listed there. The pending list is used without a null check, so the
    // station must have been created by PoolStation first. The at value is in milliseconds, the
    // unit NowMs gives, and received decides whether ForgetSettledPoolJobs may drop the job.
    void AddPending(const std::string& station, const std::string& job, int64_t at,
                    bool received = false) {
        Store().PoolEdit(station, [&](JsonValue& pool) {
            JsonValue* pending = pool.Find("pending");
            JsonValue item = JsonValue::MakeObject();
            item.Set("job", JsonValue::String(job));
            item.Set("at", JsonValue::Integer(at));
            item.Set("received", JsonValue::Bool(received));
            item.Set("literals", JsonValue::MakeArray());
            pending->Push(std::move(item));
        });
    }
    static int64_t NowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

// Computes the digest a second time with Python and compares the two: SHA-256 over the decoded
// salt bytes followed by the UTF-8 text, written as URL-safe base64 and cut to 22 characters.
// Anything else that computes this digest has to follow the same recipe, or owners and tags would
// no longer match.
TEST_F(HonestCodePoolTest, PoolDigestIsPythonsSha256AndBase64url) {
    // The same salt appears with and without its padding and must work both ways. For the
    // 22-character form the script adds two equals signs, as -22 % 4 is 2; for the padded 24
    // characters it adds none. The salt "_-8" contains both characters in which the URL-safe
    // alphabet differs from the plain one.
    const struct {
        std::string Salt;
        std::string Text;
    } cases[] = {{Salt, Inn}, {Salt + "==", Inn}, {"c2FsdA", "remark"}, {"_-8", "Вода"}, {"", ""}};
    for (const auto& c : cases) {
        const std::string script =
            "import base64,hashlib,sys\n"
            "s=sys.argv[1].replace('-','+').replace('_','/')\n"
            "s+='='*(-len(s)%4)\n"
            "d=hashlib.sha256(base64.b64decode(s)+sys.argv[2].encode('utf-8')).digest()\n"
            "print(base64.urlsafe_b64encode(d).decode()[:22])\n";
        WriteText(Root() / "digest.py", script);
        const std::string command = "/usr/bin/python3 '" + (Root() / "digest.py").string() +
                                    "' '" + c.Salt + "' '" + c.Text + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        char line[64] = {};
        ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
        ::pclose(pipe);
        std::string expected(line);
        // Python's print ends the line with a newline, which fgets keeps. The assertion above
        // guarantees that something was read, so there is a character to remove.
        expected.pop_back();
        const std::string digest = HonestCodeStore::PoolDigest(c.Salt, c.Text);
        EXPECT_EQ(digest, expected) << c.Salt << " " << c.Text;
        EXPECT_EQ(digest.size(), 22u);
        EXPECT_EQ(digest.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
    }
}

// A station belongs to one machine. When the store turns up on another machine it gets a new
// station, and whatever the old one had taken from the pool is cleared: unused codes are dropped,
// used ones stay as plain local records.
TEST_F(HonestCodePoolTest, StationsAreKeptPerMachineAndMovingClearsWhatWasTaken) {
    const std::string station = Bound();
    EXPECT_EQ(station.size(), 36u);
    const std::string written = Hash();
    EXPECT_EQ(Store().PoolStation("machine-1", false), station);
    EXPECT_EQ(Hash(), written) << "the same machine writes once";
    // Codes 1 and 2 taken for a job (in pool mode, so they may be printed); 2 printed.
    AddPending(station, "job-1", NowMs());
    Store().StorePoolJob(station, "job-1", Inn, {{Code(1), false}, {Code(2), false}});
    // A printed code has to survive the move to another machine, since it is the record that the
    // code was used. Code 2 therefore goes through reserved to printed here, while code 1 stays
    // free and can be dropped.
    Store().Move({Code(2)}, "free", "reserved", "print-1");
    Store().Move({Code(2)}, "reserved", "printed", "print-1");
    const std::string moved = Store().PoolStation("machine-2", false);
    EXPECT_NE(moved, station);
    auto data = Store().Read(false);
    EXPECT_EQ(Find(*data, 1), nullptr) << "a free taken code goes";
    ASSERT_NE(Find(*data, 2), nullptr);
    // The printed entry is cut loose from the pool: no mark, and a job index of 0 in place of the
    // interned job name. Code 3 was never taken for a job, so it stays, and the pending list is
    // emptied with the old station.
    EXPECT_EQ(Find(*data, 2)->Pool, HonestPoolMark::None);
    EXPECT_EQ(Find(*data, 2)->PoolJob, 0u);
    ASSERT_NE(Find(*data, 3), nullptr);
    EXPECT_EQ(data->Pool->Find("pending")->Size(), 0u);
    EXPECT_EQ(Store().PoolStation("machine-2", true).size(), 36u);
}

TEST_F(HonestCodePoolTest, BindingMarksFreeLocalCodesOutAndRefusesAnotherPool) {
    Load(1, 2);
    Load(3, 3, true);  // a test code stays local
    const std::string station = Store().PoolStation("machine-1", false);
    const JsonValue answer = Json(R"({"id":"ws-1","salt":")" + Salt + R"(","epoch":7})");
    const std::string before = Hash();
    const struct {
        std::string Station;
        std::string Answer;
        std::string Code;
    } refusals[] = {
        {"another-station", R"({"id":"ws-1","salt":"x","epoch":1})", "STATION_MOVED"},
    };
    for (const auto& r : refusals) {
        try {
            Store().BindPool(r.Station, Json(r.Answer));
            ADD_FAILURE() << r.Code;
        } catch (const WorkspaceFailure& f) {
            EXPECT_EQ(f.Code(), r.Code);
            EXPECT_STREQ(f.what(), "Нет связи с сервером");
        }
    }
    // The first answer lacks the salt and the second lacks the epoch. Both must be refused before
    // anything is written, which the hash comparison after them checks.
    EXPECT_THROW(Store().BindPool(station, Json(R"({"id":"ws-1","epoch":7})")), PraloError);
    EXPECT_THROW(Store().BindPool(station, Json(R"({"id":"ws-1","salt":"c2FsdA"})")),
                 InvalidDataError);
    EXPECT_EQ(Hash(), before);
    Store().BindPool(station, answer);
    EXPECT_TRUE(Store().Pooled());
    auto data = Store().Read(false);
    EXPECT_EQ(Find(*data, 1)->Pool, HonestPoolMark::Out);
    EXPECT_EQ(Find(*data, 3)->Pool, HonestPoolMark::None);
    const std::string bound = Hash();
    Store().BindPool(station, answer);
    EXPECT_EQ(Hash(), bound) << "the same epoch changes nothing";
    for (const char* other : {R"({"id":"ws-2","salt":")", R"({"id":"ws-1","salt":"Zm9v)"}) {
        const std::string text = std::string(other) + (other[8] == '2' ? Salt : "") +
                                 R"(","epoch":7})";
        try {
            Store().BindPool(station, Json(text));
            ADD_FAILURE() << text;
        } catch (const WorkspaceFailure& f) {
            EXPECT_EQ(f.Code(), "WORKSPACE_CHANGED");
        }
    }
    EXPECT_EQ(Hash(), bound);
    // Local fallback, then the same epoch again: pool mode back on.
    Store().PoolLocalFallback();
    EXPECT_FALSE(Store().Pooled());
    Load(5, 5);
    // The epoch is the one already bound, yet this bind must not be skipped as a repeat, because
    // the fallback has switched pool mode off. Code 5 was loaded in between and is marked Out only
    // now.
    Store().BindPool(station, answer);
    EXPECT_TRUE(Store().Pooled());
    EXPECT_EQ(Find(*Store().Read(false), 5)->Pool, HonestPoolMark::Out);
}

// Uploaded is the confirmation that codes have reached the pool, after which the store gives up
// its own copy. It goes by key and text together, so an entry that no longer matches what was sent
// is kept.
TEST_F(HonestCodePoolTest, UploadedCodesLeaveTheStore) {
    const std::string station = Bound();
    const auto out = Store().PoolEntries(false);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].Key, KeyOf(1));
    EXPECT_EQ(out[0].Owner, Inn);
    EXPECT_EQ(out[0].Flag, "out");
    EXPECT_EQ(out[0].State, "free");
    EXPECT_EQ(out[0].File.size(), 32u);
    // This record keeps the key of code 4 but carries the text of code 99. Code 4 must therefore
    // stay, while codes 1 and 2 match fully and go. Code 3 stays because it is not in the
    // confirmed list.
    auto changed = out[3];
    changed.Text = Code(99);  // not what the store holds: kept
    Store().Uploaded(station, {out[0], out[1], changed});
    auto data = Store().Read(false);
    EXPECT_EQ(Find(*data, 1), nullptr);
    EXPECT_EQ(Find(*data, 2), nullptr);
    EXPECT_NE(Find(*data, 3), nullptr);
    EXPECT_NE(Find(*data, 4), nullptr);
    EXPECT_TRUE(Store().PoolEntries(true).empty());
}

TEST_F(HonestCodePoolTest, StoringAPoolJobIsAllOrNothing) {
    const std::string station = Bound();
    const std::string empty = Hash();
    // No such pending job; the job twice.
    EXPECT_THROW(Store().StorePoolJob(station, "job-1", Inn, {{Code(10), false}}),
                 InvalidDataError);
    EXPECT_EQ(Hash(), empty);
    AddPending(station, "job-1", NowMs());
    const std::string pending = Hash();
    // Each batch begins with the good code 10 and fails on its second item, so an unchanged hash
    // shows that code 10 was not left behind. Cutting Code(1) to 31 characters keeps 01, the GTIN,
    // 21 and the complete serial (2 + 14 + 2 + 13) and drops the separator and the check part.
    const struct {
        const char* Name;
        std::vector<HonestCodeStore::PoolCode> Codes;
    } clashes[] = {
        {"a code that does not parse", {{Code(10), false}, {"not a code", false}}},
        {"a stored code with another text", {{Code(10), false}, {Code(1).substr(0, 31), false}}},
    };
    for (const auto& c : clashes) {
        try {
            Store().StorePoolJob(station, "job-1", Inn, c.Codes);
            ADD_FAILURE() << c.Name;
        } catch (const InvalidDataError& e) {
            EXPECT_STREQ(e.what(), "Данные изменились. Повторите действие") << c.Name;
        }
        EXPECT_EQ(Hash(), pending) << c.Name;
    }
    // Code 1 is already in the store as Out with the same text, so it is no clash: the existing
    // entry turns Taken for this job. Code 10 is new and is added. Afterwards the job is flagged
    // stored and its literals are removed.
    Store().StorePoolJob(station, "job-1", Inn, {{Code(10), false}, {Code(1), false}});
    auto data = Store().Read(false);
    ASSERT_NE(Find(*data, 10), nullptr);
    EXPECT_EQ(Find(*data, 10)->Pool, HonestPoolMark::Taken);
    EXPECT_EQ(data->Text(Find(*data, 10)->PoolJob), "job-1");
    EXPECT_EQ(Find(*data, 1)->Pool, HonestPoolMark::Taken);
    const JsonValue& job = data->Pool->Find("pending")->Items()[0];
    EXPECT_TRUE(job.Find("stored")->AsBool());
    EXPECT_EQ(job.Find("literals"), nullptr);
    const std::string stored = Hash();
    // A different code is passed on purpose. Once a job is flagged stored, a repeated call is
    // ignored whatever it carries, so a retry cannot add codes to the job: code 11 never gets in.
    Store().StorePoolJob(station, "job-1", Inn, {{Code(11), false}});
    EXPECT_EQ(Hash(), stored) << "a stored job changes nothing";
}

TEST_F(HonestCodePoolTest, UnusedCodesGoBackAfterTheGraceAndReturnsSettle) {
    const std::string station = Bound();
    // With a grace of ten minutes, the job from 3,600,000 ms ago (one hour) is overdue and its
    // code 20 turns Returning. The job from 300,000 ms ago is still within the grace, so code 21
    // stays Taken until the later call with a grace of zero.
    AddPending(station, "job-old", NowMs() - 3'600'000);
    AddPending(station, "job-new", NowMs() - 300'000);  // five minutes ago
    Store().StorePoolJob(station, "job-old", Inn, {{Code(20), false}});
    Store().StorePoolJob(station, "job-new", Inn, {{Code(21), false}});
    Store().QueueUnusedPoolReturns(station, std::chrono::minutes(10));
    auto data = Store().Read(false);
    EXPECT_EQ(Find(*data, 20)->Pool, HonestPoolMark::Returning);
    EXPECT_EQ(Find(*data, 21)->Pool, HonestPoolMark::Taken);
    ASSERT_EQ(Unsent(), 1u);
    const JsonValue event = Store().PoolSnapshot()->Find("unsent")->Items()[0];
    EXPECT_EQ(event.Find("type")->AsString(), "return");
    EXPECT_EQ(event.Find("key")->AsString(), KeyOf(20));
    EXPECT_EQ(event.Find("job")->AsString(), "job-old");
    EXPECT_EQ(event.Find("c")->AsString(), Code(20));
    EXPECT_EQ(event.Find("owner"), nullptr);
    Store().QueueUnusedPoolReturns(station, std::chrono::milliseconds(0));
    EXPECT_EQ(Find(*Store().Read(false), 21)->Pool, HonestPoolMark::Returning);
    ASSERT_EQ(Unsent(), 2u);
    // Confirmed: the entry goes; an event whose entry no longer matches goes alone.
    const auto events = Store().PoolSnapshot()->Find("unsent")->Items();
    // Assigns code 21 to another job after its return event was queued. The event then describes a
    // state that has passed, and confirming it must not delete the entry.
    Store().PoolWrite(station, [](HonestCodeStore::Data& d, JsonValue&) {
        d.FindProduct(G)->Find(KeyOf(21))->PoolJob = d.Texts.Intern("someone-else");
        return true;
    });
    // Both events are confirmed in one call. Code 20 still belongs to the job named in its event
    // and is removed; code 21 does not and stays. Both events leave the unsent list, so neither
    // would be sent again.
    Store().PoolReturned(station, {events[0].Find("id")->AsString(),
                                   events[1].Find("id")->AsString()});
    data = Store().Read(false);
    EXPECT_EQ(Find(*data, 20), nullptr);
    EXPECT_NE(Find(*data, 21), nullptr);
    EXPECT_EQ(Unsent(), 0u);
}

TEST_F(HonestCodePoolTest, SettledJobsAreForgotten) {
    const std::string station = Bound();
    // A job may be forgotten only when it is received and no code is still held for it. job-done
    // meets both conditions, job-busy is received but holds code 30, and job-open is not received
    // yet.
    AddPending(station, "job-done", NowMs(), true);
    AddPending(station, "job-busy", NowMs(), true);
    AddPending(station, "job-open", NowMs(), false);
    Store().StorePoolJob(station, "job-busy", Inn, {{Code(30), false}});
    // With a foreign station this call quietly does nothing, unlike the pool edits that answer a
    // wrong station with STATION_MOVED.
    Store().ForgetSettledPoolJobs("another-station");
    EXPECT_EQ(Store().PoolSnapshot()->Find("pending")->Size(), 3u);
    Store().ForgetSettledPoolJobs(station);
    const auto pending = Store().PoolSnapshot()->Find("pending")->Items();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].Find("job")->AsString(), "job-busy");
    EXPECT_EQ(pending[1].Find("job")->AsString(), "job-open");
    const std::string settled = Hash();
    Store().ForgetSettledPoolJobs(station);
    EXPECT_EQ(Hash(), settled) << "nothing found, nothing written";
}

// Draining ends pool mode: codes handed back by the pool are stored locally, the marks on codes
// already here are cleared, and the pending and unsent lists are emptied. A code whose owner
// cannot be recognised is kept, but out of reach for printing.
TEST_F(HonestCodePoolTest, DrainingBringsCodesHomeAndKeepsStrangersAside) {
    const std::string station = Bound();
    AddPending(station, "job-1", NowMs());
    Store().StorePoolJob(station, "job-1", Inn, {{Code(40), false}});
    const std::string before = Hash();
    // A single unreadable code refuses the whole drain, with pool mode and all marks left as they
    // were.
    EXPECT_THROW(Store().DrainPool(station, Salt, {{"not a code", "x", false}}), InvalidDataError);
    EXPECT_EQ(Hash(), before);
    // The pool names an owner only by a salted digest, so the organisation is found by comparing
    // digests. The digest of Inn is recognised and code 41 gets that owner. The digest of OtherInn
    // is not, so code 42 gets an empty owner and the Conflict flag. Code 1 is already in the store
    // and merely loses its Out mark.
    Store().DrainPool(station, Salt,
                      {{Code(41), HonestCodeStore::PoolDigest(Salt, Inn), false},
                       {Code(42), HonestCodeStore::PoolDigest(Salt, OtherInn), true},
                       {Code(1), HonestCodeStore::PoolDigest(Salt, Inn), false}});
    auto data = Store().Read(false);
    ASSERT_NE(Find(*data, 41), nullptr);
    EXPECT_EQ(data->Text(Find(*data, 41)->Owner), Inn);
    EXPECT_FALSE(Find(*data, 41)->Conflict);
    ASSERT_NE(Find(*data, 42), nullptr);
    EXPECT_EQ(data->Text(Find(*data, 42)->Owner), "");
    EXPECT_TRUE(Find(*data, 42)->Conflict) << "another organisation's code is never handed out";
    EXPECT_TRUE(Find(*data, 42)->Remark);
    // Code 40 was Taken and is not among the drained codes, yet its mark is cleared too. A mark
    // left behind would tie the entry to a pool that this store no longer uses.
    EXPECT_EQ(Find(*data, 40)->Pool, HonestPoolMark::None);
    EXPECT_EQ(Find(*data, 1)->Pool, HonestPoolMark::None);
    EXPECT_FALSE(Store().Pooled());
    EXPECT_EQ(data->Pool->Find("pending")->Size(), 0u);
    EXPECT_EQ(data->Pool->Find("unsent")->Size(), 0u);
    EXPECT_EQ(data->Journal.back().Text,
              "Из пула вернулись коды неизвестной организации: 1; они отложены и не выдаются "
              "для печати");
    const auto free = Store().FreeCodes(G, true);
    EXPECT_TRUE(std::find(free.begin(), free.end(), Code(42)) == free.end());
}

TEST_F(HonestCodePoolTest, ProductsOfThePoolAndPrintedLayouts) {
    const std::string station = Bound();
    auto data = Store().Read(false);
    EXPECT_TRUE(HonestCodeStore::PoolProducts(*data).empty()) << "no counts";
    EXPECT_TRUE(Store().PrintedLayouts().empty()) << "no spend events";
    const std::string org = HonestCodeStore::PoolDigest(Salt, Inn);
    const std::string tag = HonestCodeStore::PoolDigest(Salt, "remark");
    // The rows cover three cases: an own product, an own product under the remark tag, and a row
    // of another organisation. The org and tag fields hold digests made with the bound salt, so a
    // digest made with a different salt would not be recognised.
    Store().PoolEdit(station, [&](JsonValue& pool) {
        pool.Set("counts", Json(R"([{"org":")" + org + R"(","g":")" + G +
                                R"(","tag":"","free":5,"issued":2},{"org":")" + org +
                                R"(","g":"04601234567893","tag":")" + tag +
                                R"(","free":1,"issued":0},{"org":"other","g":")" + G +
                                R"(","tag":"","free":9,"issued":9}])"));
    });
    // Loaded is the sum of free and issued, and Printed is issued: the first row gives 5 + 2 = 7
    // loaded and 2 printed. The row of "other" is left out, hence two products from three rows.
    // The second product has no known name and gets the fallback text.
    const auto products = HonestCodeStore::PoolProducts(*Store().Read(false));
    ASSERT_EQ(products.size(), 2u);
    EXPECT_EQ(products[0].Gtin, G);
    EXPECT_EQ(products[0].Loaded, 7);
    EXPECT_EQ(products[0].Free, 5);
    EXPECT_EQ(products[0].Printed, 2);
    EXPECT_FALSE(products[0].Remark);
    EXPECT_EQ(products[1].Name, "Название не указано · перемаркировка");
    EXPECT_TRUE(products[1].Remark);
    // A row without org is an error, because nobody can tell whose it is. The second row lacks g
    // but names an organisation that is not ours, and the expected result is an empty list, not an
    // error.
    const struct {
        const char* Counts;
        const char* Missing;
    } broken[] = {{R"([{"g":"1","tag":"","free":1,"issued":1}])", "MISSING_STRING: org"},
                  {R"([{"org":"x","tag":"","free":1,"issued":1}])", nullptr}};
    for (const auto& b : broken) {
        Store().PoolEdit(station, [&](JsonValue& pool) { pool.Set("counts", Json(b.Counts)); });
        if (b.Missing != nullptr) {
            try {
                HonestCodeStore::PoolProducts(*Store().Read(false));
                ADD_FAILURE() << b.Counts;
            } catch (const PraloError& e) {
                EXPECT_STREQ(e.what(), b.Missing);
            }
        } else {
            EXPECT_TRUE(HonestCodeStore::PoolProducts(*Store().Read(false)).empty());
        }
    }
}

// Only codes are loaded and PoolStation is never called, so there is no pool section. Each edit
// must then fail with STATION_MOVED, even with an empty list to work on, and must not create the
// section as a side effect.
TEST_F(HonestCodePoolTest, EditsWithoutTheStationWriteNothing) {
    Load(1, 1);
    const std::string before = Hash();
    const std::function<void()> edits[] = {
        [&] { Store().PoolEdit("s", [](JsonValue&) {}); },
        [&] { Store().Uploaded("s", {}); },
        [&] { Store().QueueUnusedPoolReturns("s", std::chrono::milliseconds(0)); },
        [&] { Store().PoolReturned("s", {}); },
        [&] { Store().DrainPool("s", Salt, {}); },
        [&] { Store().StorePoolJob("s", "j", Inn, {}); },
        [&] { Store().BindPool("s", Json(R"({"id":"w","salt":"c2FsdA","epoch":1})")); },
    };
    for (const auto& edit : edits) {
        try {
            edit();
            ADD_FAILURE() << "an edit without a pool section ran";
        } catch (const WorkspaceFailure& f) {
            EXPECT_EQ(f.Code(), "STATION_MOVED");
        }
    }
    EXPECT_EQ(Hash(), before);
    EXPECT_FALSE(Store().PoolSnapshot().has_value());
}

// A spent code's printed label names its layout: the snapshot document's id as 32 digits.
TEST_F(HonestCodePoolTest, PrintedLayoutsOfSpentCodes) {
    const std::string station = Bound();
    AddPending(station, "job-1", NowMs());
    Store().StorePoolJob(station, "job-1", Inn, {{Code(50), false}, {Code(51), false}});
    const std::string job = "print-0123456789abcdef0123456789abcdef";
    ASSERT_TRUE(Store().Move({Code(50), Code(51)}, "free", "reserved", job));
    ASSERT_TRUE(Store().Move({Code(50)}, "reserved", "printed", job));
    const std::string folder = (fs::path(Store().Path()).parent_path() / "reprint-labels").string();
    // The id is given in upper case with dashes, while PrintedLayouts must report the same 32
    // digits in lower case without them.
    JsonValue document = JsonReader::Parse(R"({"id":"8CDFAAD9-8FEA-5818-8A07-4BDA0A041305"})");
    ReprintDaduz label;
    label.Position = 1;
    label.Doc = ReprintDocs::Save(document, false, folder);
    label.Codes["mark"] = Code(50);
    // The copy shares the saved document with the first label, so both codes have a layout on
    // record. What keeps code 51 out of the result is that it was only reserved and never printed.
    ReprintDaduz other = label;
    other.Position = 2;
    other.Codes["mark"] = Code(51);  // returned, not spent
    Store().Remember(job, "Этикетки", "printer", 2, {label, other}, std::nullopt);
    EXPECT_EQ(Store().PrintedLayouts(),
              (std::map<std::string, std::string>{{KeyOf(50), "8cdfaad98fea58188a074bda0a041305"}}));
}

// Two copies edit the pool while a third runs print jobs: every edit is read, changed and
// written under the store lock, so no event is lost.
TEST_F(HonestCodePoolTest, TwoProcessesEditingThePoolLoseNoEvent) {
    Load(1, 600);
    const std::string station = Store().PoolStation("machine-1", false);
    // The printing child is there only to compete for the store, so nothing is read from it. Each
    // of the other two adds 60 events under its own prefix, and their "done" lines hold the test
    // until both have finished.
    testing::Child printer({"codes-reserve", "p", G});
    testing::Child first({"pool-events", station, "a", "60"});
    testing::Child second({"pool-events", station, "b", "60"});
    EXPECT_EQ(first.ReadLine(), "done");
    EXPECT_EQ(second.ReadLine(), "done");
    // The children changed the store from outside this process, so the cached snapshot has to be
    // dropped before the pool is read.
    HonestCodeStore::InvalidateSnapshot();
    const auto pool = Store().PoolSnapshot();
    // The set counts distinct ids and the list counts all events. Both must be 120: fewer ids
    // would mean a lost edit, and a longer list an event recorded twice.
    std::set<std::string> ids;
    for (const JsonValue& event : pool->Find("unsent")->Items()) {
        ids.insert(event.Find("id")->AsString());
    }
    EXPECT_EQ(ids.size(), 120u);
    EXPECT_EQ(pool->Find("unsent")->Size(), 120u);
}

}  // namespace
}  // namespace daduz
