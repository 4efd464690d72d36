// Where a run's codes come from besides the free list: the code source the user chose, a
// matrix built of other variables that makes a code itself, and the shared pool covering a
// shortage.
#include <set>
#include <string>
#include <vector>

#include "NumberingFixtures.h"
#include "codes/FieldNumbering.h"
#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/base/Task.h"
#include "core/document/DocumentFields.h"
#include "core/json/JsonReader.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kChangedText = "Данные изменились. Повторите действие";

const std::string& G = testing::kGtin;
const std::string& Inn = testing::kOrganisation;
const std::string& C = testing::kCounter;
using testing::MatrixOf;

std::string Code(int n) { return testing::NumberedCode(n); }
std::string Key(int n) { return HonestCodeStore::StoredKey(Code(n)); }

class FieldNumberingSourcesTest : public testing::NumberingTest {};

TEST_F(FieldNumberingSourcesTest, TheChosenSourceLimitsTheCodesAndIsCheckedAgainAtTheReservation) {
    HonestCodeStore store = Loaded(5);
    FieldNumbering::KeySet allowed{Key(2), Key(4)};
    std::vector<std::string> asked;
    FieldNumbering run = Run();
    run.SetSelection([&](const JsonValue& templ, const std::string& gtin) {
        asked.push_back(ValueRules::S(templ, "id") + " " + gtin);
        return std::optional(allowed);
    });
    const JsonValue label = testing::NumberedLabel();
    std::vector<std::string> shown;
    for (int i = 0; i < 2; ++i) shown.push_back(MatrixOf(run.Apply(label, run.Take(label))));
    EXPECT_EQ(shown, (std::vector<std::string>{Code(2), Code(4)}));
    EXPECT_EQ(run.Chosen(label, G), (std::vector<std::string>{Key(2), Key(4)}));
    EXPECT_EQ(asked.front(), "label " + G);

    // A third label finds the chosen source used up, though the store has free codes.
    FieldNumbering more = Run();
    more.SetSelection([&](const JsonValue&, const std::string&) { return std::optional(allowed); });
    for (int i = 0; i < 3; ++i) more.Take(label);
    EXPECT_EQ(more.Summary(), FieldNumbering::ShortageText(3, 2));

    // The user unticked a file meanwhile: the reservation is refused, nothing moves.
    allowed = {Key(2)};
    try {
        run.Reserve();
        ADD_FAILURE() << "reserved";
    } catch (const InvalidDataError& e) {
        EXPECT_EQ(e.what(), kChangedText);
    }
    EXPECT_EQ(store.FreeCodes(G, false).size(), 5u);
    allowed = {Key(2), Key(4), Key(5)};
    run.Reserve();
    EXPECT_EQ(store.FreeCodes(G, false).size(), 3u);
}

// The matrix's serial is made of the counter: counter 1, step 5 gives serials 1 and 6,
// codes of the store that the labels print as written in.
TEST_F(FieldNumberingSourcesTest, AMatrixBuiltOfACounterPrintsTheCodeItMakes) {
    HonestCodeStore store = Loaded(10);
    const std::string built = "01" + G + "21S00000000000{N}\x1D" + "93dGVz";
    const JsonValue label = testing::NumberedLabel(built, false);
    ASSERT_TRUE(FieldNumbering::VariableMatrix(label));
    FieldNumbering run = Run();
    std::vector<std::string> shown;
    for (int i = 0; i < 2; ++i) {
        const std::map<std::string, int64_t> numbers = run.Take(label);
        const JsonValue baked = run.Apply(label, numbers);
        shown.push_back(MatrixOf(baked));
        EXPECT_EQ(ValueRules::S((*baked.Find("elements"))[1], "text"), i == 0 ? "1" : "6");
    }
    EXPECT_EQ(shown, (std::vector<std::string>{Code(1), Code(6)}));
    EXPECT_EQ(run.AllCodes(), shown);
    EXPECT_EQ(run.End(C), 11);
    run.Reserve();
    const std::vector<std::string> free = store.FreeCodes(G, false);
    EXPECT_EQ(free.size(), 8u);
    EXPECT_EQ(std::count(free.begin(), free.end(), Code(6)), 0);
    // The reprint record keeps the counter's number, not the label's own template.
    const ReprintJob record = run.ReprintRecord([](const std::string&) { return size_t{2}; },
                                                std::nullopt);
    ASSERT_EQ(record.Labels.size(), 2u);
    EXPECT_EQ(record.Labels[1].Numbers, (std::map<std::string, int64_t>{{C, 6}}));
    EXPECT_TRUE(run.Release([](const std::string&) { return 2; }));
}

// A stand-in for the pool's client: what it was asked, and the codes it brings into the
// store as the pool would (a pending pool job, then its codes).
class FakePool final : public HonestPoolService {
  public:
    FakePool(std::string station, int first, bool refuse)
        : station_(std::move(station)), first_(first), refuse_(refuse) {}
    JobResult Prepare(const std::vector<Item>& needs, const std::vector<std::string>& literals,
                      std::stop_token, const std::string& jobId) override {
        Needs = needs;
        Literals = literals;
        Job = jobId;
        if (!refuse_) {
            const HonestCodeStore store;
            store.PoolEdit(station_, [&](JsonValue& pool) {
                pool.Find("pending")->Push(JsonReader::Parse(
                    R"({"job":")" + jobId + R"(","at":1,"received":true,"literals":[]})"));
            });
            std::vector<HonestCodeStore::PoolCode> codes;
            for (const Item& item : needs) {
                for (int i = 0; i < item.Count; ++i) codes.push_back({Code(first_ + i), false});
            }
            store.StorePoolJob(station_, jobId, Inn, codes);
        }
        return {jobId, std::nullopt, refuse_};
    }
    std::vector<Item> Needs;
    std::vector<std::string> Literals;
    std::string Job;

  private:
    std::string station_;
    int first_;
    bool refuse_;
};

TEST_F(FieldNumberingSourcesTest, ThePoolCoversAShortageAndTheSamplesGiveWay) {
    HonestCodeStore store = Loaded(1);
    const std::string station = store.PoolStation("machine-1", false);
    store.BindPool(station, JsonReader::Parse(
                                R"({"id":"ws-1","salt":"c2FsdC1vZi10aGUtcG9vbA","epoch":7})"));
    ASSERT_TRUE(store.Pooled());
    const JsonValue label = testing::NumberedLabel();
    WorkQueue queue;

    struct Case {
        const char* Name;
        bool Local;
        bool Refuse;
        int Labels;
    };
    const Case cases[] = {
        {"refused by the pool", false, true, 3},
        {"covered", false, false, 3},
        {"a store without the pool", true, false, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Local) {
            store.PoolLocalFallback();
        }
        FieldNumbering run = Run();
        std::vector<std::shared_ptr<JsonValue>> kept;
        for (int i = 0; i < c.Labels; ++i) kept.push_back(run.ApplyKept(label, run.Take(label)));
        const size_t missing = run.Missing().size();
        ASSERT_GT(missing, 0u);
        FakePool pool(station, 100, c.Refuse);
        RunToEnd(queue, run.CoverFromPool(&pool, {}));
        const bool covered = !c.Local && !c.Refuse;
        EXPECT_EQ(run.Missing().size(), covered ? 0 : missing);
        if (c.Local) {
            EXPECT_TRUE(pool.Job.empty()) << "the pool is not asked";
            continue;
        }
        EXPECT_EQ(pool.Job, run.JobId());
        EXPECT_EQ(pool.Needs, (std::vector<HonestPoolService::Item>{
                                  {G, false, static_cast<int32_t>(missing)}}));
        EXPECT_TRUE(pool.Literals.empty());
        std::set<std::string> shown;
        for (const auto& doc : kept) shown.insert(MatrixOf(*doc));
        EXPECT_EQ(shown.contains(DocumentFields::HonestSample(G)), !covered);
        EXPECT_EQ(run.Shortage().empty(), covered);
    }
}

}  // namespace
}  // namespace daduz
