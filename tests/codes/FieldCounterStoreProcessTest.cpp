/*
 * Drives one counter file from real child processes and then judges, from the parent, what they
 * left on disk. Each child gets a mode word, the file path and a counter id, and answers through
 * its output lines. The parent lets it finish or kills it, then opens its own store on the same
 * file. The parameterised test relies on the next store call to settle an export whose process
 * died.
 */
#include <set>

#include "codes/CodesTestSupport.h"
#include "codes/FieldCounterStore.h"
#include "core/base/Errors.h"
#include "core/storage/Paths.h"

namespace daduz {
namespace {

using Store = FieldCounterStore;

const std::string kId = "5f0c9a7e-3b21-4c6d-9e8f-0123456789ab";
const std::string kJob = "print-00000000000000000000000000c0ffee";

JsonValue Counter() {
    JsonValue field = JsonValue::MakeObject();
    field.Set("id", JsonValue::String(kId));
    field.Set("start", JsonValue::Integer(1));
    return field;
}

class FieldCounterStoreProcessTest : public testing::TempHome {
  protected:
    std::filesystem::path File() const { return Profile() / "field-counters.json"; }
};

TEST_F(FieldCounterStoreProcessTest, CopiesNumberingOneCounterNeverHandOutTheSameNumber) {
    constexpr int kCopies = 3;
    constexpr int kRounds = 150;
    std::vector<std::unique_ptr<testing::Child>> copies;
    for (int i = 0; i < kCopies; ++i) {
        copies.push_back(std::make_unique<testing::Child>(
            std::vector<std::string>{"number", File().string(), kId, std::to_string(kRounds)}));
    }
    // A multiset keeps duplicates, so the size check counts every printed line, 3 * 150 = 450, and
    // a repeated number still shows in the sorted walk: 1, 2, 2 fails at the third step, where 3
    // is expected.
    std::multiset<int64_t> numbers;
    for (auto& copy : copies) {
        for (const auto& line : copy->ReadAll()) {
            numbers.insert(std::stoll(line));
        }
        EXPECT_EQ(copy->Wait(), 0);
    }
    ASSERT_EQ(numbers.size(), static_cast<size_t>(kCopies * kRounds));
    int64_t expected = 1;
    for (const int64_t n : numbers) {
        ASSERT_EQ(n, expected++) << "a number was handed out twice or skipped";
    }
    EXPECT_EQ(Store(File()).Next(Counter()), 1 + kCopies * kRounds);
}

TEST_F(FieldCounterStoreProcessTest, AWriterKilledMidWriteLeavesTheLastWholeFile) {
    const Store store(File());
    for (int round = 0; round < 5; ++round) {
        testing::Child writer({"rewrite", File().string(), kId});
        int64_t last = 0;
        // The rounds read 20, 57, 94, 131 and 168 lines before the kill, so the writer dies at
        // different depths of its run. The file is not reset between rounds.
        for (int i = 0; i < 20 + round * 37; ++i) {
            last = std::stoll(writer.ReadLine());
        }
        writer.Kill9();
        writer.Wait();
        // The writer runs ahead of our reading: what it confirmed before dying is still in
        // the pipe.
        for (const auto& line : writer.ReadCompleteLines()) {
            last = std::stoll(line);
        }
        // The file is whole: the last confirmed number, or the one being written when the
        // writer died.
        const int64_t next = store.Next(Counter());
        EXPECT_TRUE(next == last || next == last + 1) << next << " after " << last;
    }
}

TEST_F(FieldCounterStoreProcessTest, AFileCutOffByAnotherWriterIsReportedAndKept) {
    const std::string whole = "{\"version\":1,\"counters\":{\"" + kId + "\":41}}";
    // Dropping 7 characters removes the last id digit, its closing quote, the colon, 41 and both
    // braces, so the text ends inside a string and cannot parse as JSON.
    const std::string cut = whole.substr(0, whole.size() - 7);
    WriteText(File(), cut);
    const Store store(File());
    EXPECT_THROW(store.Read(), InvalidDataError);
    EXPECT_THROW(store.Set({{kId, 1}}), InvalidDataError);
    EXPECT_EQ(store.Shown(Counter()), 1);
    EXPECT_EQ(ReadText(File()), cut);
}

struct KilledExport {
    const char* mode;
    int64_t next;  // after the next caller's recovery
    bool targetExists;
};

class FieldCounterStoreKilledExportTest : public FieldCounterStoreProcessTest,
                                          public ::testing::WithParamInterface<KilledExport> {};

TEST_P(FieldCounterStoreKilledExportTest, TheNextCallerSettlesTheDeadExport) {
    const auto& c = GetParam();
    const auto folder = Root() / "exports";
    std::filesystem::create_directories(folder);
    const auto target = folder / "labels.pdf";
    {
        testing::Child exporter({"export", File().string(), kId, kJob, target.string(), c.mode});
        // Waiting for this line puts the kill after the child's preparations; killed earlier, it
        // could leave no record to settle.
        ASSERT_EQ(exporter.ReadLine(), "ready");
        exporter.Kill9();
        exporter.Wait();
    }
    ASSERT_NE(ReadText(File()).find(kJob), std::string::npos) << "the record outlived its writer";
    const Store store(File());
    EXPECT_EQ(store.Next(Counter()), c.next);
    // After "publish" the counter stays at 6 as a bare number. After "stage" the reservation is
    // given back and, as the counter had no stored number before it, its entry goes too and the
    // counters are empty. In both modes the outputs record is gone.
    EXPECT_EQ(ReadText(File()), "{\"version\":1,\"counters\":{" +
                                    (c.next == 6 ? "\"" + kId + "\":6" : std::string()) + "}}");
    EXPECT_EQ(std::filesystem::exists(target), c.targetExists);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_FALSE(Paths::StagingName(entry.path().filename().string()))
            << "staging file left: " << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FieldCounterStoreKilledExportTest,
                         ::testing::Values(KilledExport{"publish", 6, true},
                                           KilledExport{"stage", 1, false}),
                         [](const auto& info) { return std::string(info.param.mode); });

}  // namespace
}  // namespace daduz
