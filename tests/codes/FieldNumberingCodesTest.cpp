/*
 * Runs labels through FieldNumbering against a code store and a counter file, checking which codes
 * and numbers each label gets and what both files hold afterwards. A run takes numbers and codes
 * with Take, puts them into a label with Apply and commits them with Reserve; until then the files
 * stay as they were, so two runs can hold the same code. After Reserve, Release settles what was
 * printed, while an export goes through ReserveExport and then FinishExport or CancelFileExport.
 * Tests watch the outcome through their own HonestCodeStore object, which sees what the runs
 * reserve.
 */
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "NumberingFixtures.h"
#include "codes/CodeVault.h"
#include "codes/CrossProcessLock.h"
#include "codes/FieldNumbering.h"
#include "codes/HonestFiles.h"
#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "core/document/DocumentFields.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kChangedText = "Данные изменились. Повторите действие";
const std::string kTakenText = "Номера счётчика заняты другой печатью. Повторите печать";

namespace fs = std::filesystem;

const std::string& G = testing::kGtin;
const std::string& Inn = testing::kOrganisation;
const std::string& C = testing::kCounter;

std::string Code(int n) { return testing::NumberedCode(n); }
// With `field` false the label has no code variable: Label("plain", false) draws on the counter
// alone, and Label(Code(3), false) carries a code written straight into its matrix.
JsonValue Label(const std::string& matrix = "{КМ}", bool field = true) {
    return testing::NumberedLabel(matrix, field);
}
using testing::MatrixOf;
std::string Quoted(const std::string& text) { return JsonWriter::Compact(JsonValue::String(text)); }

class FieldNumberingCodesTest : public testing::NumberingTest {
  protected:
    // A missing file hashes to "-", so equal values before and after also show that a refused run
    // did not create the file. The error_code overload keeps a failed lookup from throwing; it
    // counts as missing too.
    static std::string Hash(const fs::path& path) {
        std::error_code e;
        return fs::exists(path, e) ? Sha256::Hex(ReadText(path)) : "-";
    }
    static size_t Count(const HonestCodeStore& store, bool free) {
        return free ? store.FreeCodes(G, false).size() : 0;
    }
};

TEST_F(FieldNumberingCodesTest, CountersNumberAndSummariseTheRun) {
    FieldNumbering run = Run();
    JsonValue label = Label("plain", false);
    std::vector<int64_t> numbers;
    // The counter starts at 1 and steps by 5, so label i gets 1 + 5 * i. End is the number the
    // next label would get, 1 + 5 * 3 = 16, not the last one taken.
    for (int i = 0; i < 3; ++i) numbers.push_back(run.Take(label).at(C));
    EXPECT_EQ(numbers, (std::vector<int64_t>{1, 6, 11}));
    EXPECT_EQ(run.End(C), 16);
    EXPECT_EQ(run.Summary(), "Счётчик «N»: 1–11 (3 этикетки)");
    FieldNumbering single = Run();
    single.Take(label);
    EXPECT_EQ(single.Summary(), "Счётчик «N»: 1 (1 этикетка)");
    // Russian picks the word by the last digit, except that 11 to 14 in the last two digits go
    // with the "many" form: 21 reads like 1 and 104 like 4, but 111 ends in 11 and reads like 5.
    struct {
        int64_t Count;
        const char* Word;
    } words[] = {{1, "этикетка"}, {3, "этикетки"}, {5, "этикеток"}, {11, "этикеток"},
                 {12, "этикеток"}, {21, "этикетка"}, {104, "этикетки"}, {111, "этикеток"}};
    for (const auto& w : words) EXPECT_EQ(FieldNumbering::Labels(w.Count), w.Word) << w.Count;
    EXPECT_FALSE(run.ExportsMarks());
}

// Labels taken together number as they do one by one: labels with only the counter between
// labels with a code field, a code written in and a matrix made of the counter, all on the
// one counter.
TEST_F(FieldNumberingCodesTest, LabelsTakenTogetherNumberAsTheyDoOneByOne) {
    HonestCodeStore store = Loaded(12);
    store.SelectOrganisation(Inn);
    const JsonValue plain = Label("plain", false);
    const JsonValue coded = Label();
    // The matrix of the baked label below gets its last digit from the counter. Second in the
    // list, it takes number 6 and completes the serial S000000000006, 13 characters; in third
    // place it would take 11 and grow to 14.
    const JsonValue written = Label(Code(3), false);
    // Its serial is the counter's number: the labels' numbers make codes of the store.
    const JsonValue baked = Label("01" + G + "21S00000000000{N}\x1D" + "93dGVz", false);
    // The matrix's serial has room for one digit: its label comes while the counter has one.
    const std::vector<const JsonValue*> labels{&plain, &baked, &coded, &plain, &written, &plain,
                                               &coded, &written, &coded, &coded, &plain};
    FieldNumbering single = Run();
    std::vector<std::string> expected;
    for (const JsonValue* label : labels)
        expected.push_back(JsonWriter::Compact(single.Apply(*label, single.Take(*label))));
    FieldNumbering together = Run();
    std::vector<std::string> taken;
    // The callback gets the numbers in label order but no index, so the count of results so far
    // picks the label: at(taken.size()) is evaluated before push_back adds to the list. Apply runs
    // inside the callback, while the label just numbered is the latest one taken.
    together.TakeEach(labels, [&](std::map<std::string, int64_t>&& numbers) {
        taken.push_back(JsonWriter::Compact(together.Apply(*labels.at(taken.size()), numbers)));
    });
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(together.Count(), single.Count());
    EXPECT_EQ(together.Summary(), single.Summary());
    EXPECT_EQ(together.Shortage(), single.Shortage());
    EXPECT_EQ(together.End(C), single.End(C));
    EXPECT_EQ(together.AllCodes(), single.AllCodes());
}

TEST_F(FieldNumberingCodesTest, ARunPrintsEachCodeOnceAndSettlesWhatWasPrinted) {
    HonestCodeStore store = Loaded(5);
    FieldNumbering run = Run();
    const JsonValue label = Label();
    std::vector<std::string> shown;
    for (int i = 0; i < 5; ++i) shown.push_back(MatrixOf(run.Apply(label, run.Take(label))));
    EXPECT_EQ(shown, run.AllCodes());
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), 5u);
    EXPECT_EQ(store.FreeCodes(G, false).size(), 5u);  // nothing touched before the reservation

    run.Reserve();
    EXPECT_TRUE(store.FreeCodes(G, false).empty());
    run.Attempt(1);
    EXPECT_EQ(run.LastAttempt(), 1);
    // The callback answers 2, which settles the first two labels as printed. They hold the numbers
    // 1 and 6, so the counter goes back from 26, where five labels had moved it, to 11.
    EXPECT_TRUE(run.Release([](const std::string&) { return 2; }));
    // Two printed, three back; the counter ends after the second label.
    EXPECT_EQ(store.FreeCodes(G, false), std::vector<std::string>(shown.begin() + 2, shown.end()));
    EXPECT_EQ(FieldCounterStore::Default().Read().at(C), 11);

    // The next run skips the printed codes.
    FieldNumbering next = Run();
    EXPECT_EQ(MatrixOf(next.Apply(label, next.Take(label))), shown[2]);
    EXPECT_EQ(next.Take(label).at(C), 16);
}

TEST_F(FieldNumberingCodesTest, AShortLabelShowsTheSampleAndTheRunIsRefused) {
    HonestCodeStore store = Loaded(1);
    FieldNumbering run = Run();
    const JsonValue label = Label();
    // The one loaded code goes to the first label. For the second, Take does not throw: Apply
    // shows the product's sample and the lack is only counted, until Reserve refuses the run.
    EXPECT_EQ(MatrixOf(run.Apply(label, run.Take(label))), Code(1));
    EXPECT_EQ(MatrixOf(run.Apply(label, run.Take(label))), DocumentFields::HonestSample(G));
    EXPECT_EQ(run.Shortage().at(G), 1);
    // Codes loaded without a product name: the GTIN, not the store's placeholder.
    ASSERT_EQ(store.NameOf(G), std::optional<std::string>(HonestCodeProduct::kDefaultName));
    EXPECT_EQ(run.ShortageProduct(), G);
    // Both files are compared because Reserve has to find the shortage before it writes either of
    // them; a check between the two writes would leave one changed.
    const std::string before = Hash(store.Path());
    const std::string counters = Hash(FieldCounterStore::Default().Path());
    try {
        run.Reserve();
        FAIL();
    } catch (const InvalidDataError& e) {
        EXPECT_EQ(e.what(), FieldNumbering::ShortageText(2, 1));
    }
    EXPECT_EQ(Hash(store.Path()), before);
    EXPECT_EQ(Hash(FieldCounterStore::Default().Path()), counters);
}

// A code of the other kind than its label's matrix stops the run; the seller is told which
// code it is (its key, never its check part) to find it among the product's codes.
TEST_F(FieldNumberingCodesTest, ACodeOfAnotherKindThanTheMatrixIsNamed) {
    // After the GTIN come a 7-character serial, ABCDEFG, and 8 more characters, 12345678. The
    // message may show only GTIN and serial, which the last check in the loop makes sure of.
    const std::string pack = G + "ABCDEFG12345678";
    struct {
        const char* Name;
        std::string Kind;  // the label's matrix
        bool WithPack;     // a pack code stored after code 1, as earlier versions let in
        int Labels;
        std::string Message;
    } cases[] = {
        {"a pack code under a GS1 matrix", "gs1DataMatrix", true, 2,
         "Неверный тип или значение матрицы этикетки: код пачки " + G + "/ABCDEFG"},
        {"a unit code under a pack matrix", "dataMatrix", false, 1,
         "Неверный тип или значение матрицы этикетки: код " + G + "/S000000000001"},
    };
    for (const auto& c : cases) {
        // Each case starts from a store of its own. A snapshot of the deleted files could still be
        // in memory, so it is dropped before Loaded fills the store again; the first case's pack
        // code must not reach the second.
        fs::remove(HonestCodeStore().Path());
        fs::remove(HonestCodeStore().Previous());
        HonestCodeStore::InvalidateSnapshot();
        HonestCodeStore store = Loaded(1);
        if (c.WithPack) {
            ASSERT_EQ(store.Import("Этикетка", {pack}).AcceptedTotal(), 1) << c.Name;
        }
        JsonValue label = Label();
        (*label.Find("elements"))[0].Set("kind", JsonValue::String(c.Kind));
        FieldNumbering run = Run();
        std::string message = "no error";
        try {
            // Take alone has to fail. In the first case label one uses up code 1 and label two
            // meets the pack code; in the second case the unit code is already wrong for the only
            // label.
            for (int i = 0; i < c.Labels; ++i) run.Take(label);
        } catch (const InvalidDataError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.Message) << c.Name;
        EXPECT_EQ(message.find("12345678"), std::string::npos) << c.Name;
    }
}

TEST_F(FieldNumberingCodesTest, AWrittenInCodeIsPrintedOncePerRun) {
    HonestCodeStore store = Loaded(0);
    store.SelectOrganisation(Inn);
    FieldNumbering run = Run();
    const JsonValue label = Label(Code(42), false);
    // No code is loaded, so code 42 comes from the label itself. It can serve one label only: the
    // second one of the run gets the sample and counts as a shortage, as if the store had run out.
    EXPECT_EQ(MatrixOf(run.Apply(label, run.Take(label))), Code(42));
    EXPECT_EQ(MatrixOf(run.Apply(label, run.Take(label))), DocumentFields::HonestSample(G));
    EXPECT_EQ(run.Shortage().at(G), 1);

    FieldNumbering once = Run();
    EXPECT_EQ(MatrixOf(once.Apply(label, once.Take(label))), Code(42));
    once.Reserve();
    EXPECT_TRUE(once.Printed());
    // Printed now: the design's code is no longer usable.
    FieldNumbering again = Run();
    EXPECT_EQ(MatrixOf(again.Apply(label, again.Take(label))), DocumentFields::HonestSample(G));
}

TEST_F(FieldNumberingCodesTest, ARefusedReservationLeavesNoWrittenInCodeBehind) {
    HonestCodeStore store = Loaded(1);
    // One label prints a field code and a code written into a second matrix.
    JsonValue label = JsonReader::Parse(
        "{\"id\":\"label\",\"elements\":[{\"id\":\"e1\",\"kind\":\"gs1DataMatrix\","
        "\"barcodeValue\":\"{КМ}\"},{\"id\":\"e2\",\"kind\":\"gs1DataMatrix\",\"barcodeValue\":" +
        Quoted(Code(77)) + "}],\"variables\":[{\"kind\":\"honestSign\",\"id\":\"v1\","
        "\"name\":\"КМ\",\"gtin\":\"" + G + "\"}]}");
    // Both runs take code 1 and the written-in code 77, since taking marks nothing in the store.
    // The clash comes out in Reserve: the other run goes first, and this one must be refused as a
    // whole, without writing.
    FieldNumbering run = Run();
    run.Apply(label, run.Take(label));
    // Another print takes the free code first.
    FieldNumbering other = Run();
    other.Apply(label, other.Take(label));
    other.Reserve();
    const std::string before = Hash(store.Path());
    try {
        run.Reserve();
        FAIL();
    } catch (const InvalidDataError& e) {
        EXPECT_EQ(e.what(), kChangedText);
    }
    EXPECT_EQ(Hash(store.Path()), before);
    EXPECT_TRUE(store.FreeCodes(G, false).empty());
}

TEST_F(FieldNumberingCodesTest, CountersMovedByAnotherPrintGiveTheCodesBack) {
    HonestCodeStore store = Loaded(3);
    const JsonValue label = Label();
    FieldNumbering run = Run();
    run.Take(label);
    FieldNumbering other = Run();
    // Takes number 1 just as the first run did, but no code, so the refusal below is due to the
    // counter alone.
    other.Take(Label("plain", false));
    other.Reserve();  // moves the counter first
    try {
        run.Reserve();
        FAIL();
    } catch (const InvalidDataError& e) {
        EXPECT_EQ(std::string(e.what()), kTakenText);
    }
    EXPECT_EQ(store.FreeCodes(G, false).size(), 3u);

    // A counter advanced after the reservation is not rolled back.
    FieldNumbering third = Run();
    // The counter stands at 6 after the other run. This run takes 6 and moves it to 11, the fourth
    // takes 11 and moves it to 16. Going back to 6 would hand out 11 a second time, so Release
    // returns false and the counter stays.
    third.Take(label);
    third.Reserve();
    FieldNumbering fourth = Run();
    fourth.Take(label);
    fourth.Reserve();
    EXPECT_FALSE(third.Release());
    EXPECT_EQ(FieldCounterStore::Default().Read().at(C), 16);
}

TEST_F(FieldNumberingCodesTest, AnExportedFileUsesItsCodesOrGivesThemBack) {
    HonestCodeStore store = Loaded(4);
    const JsonValue label = Label();
    const std::string target = (Root() / "label.pdf").string();
    // The order matters: the first pass uses up two of the four codes, and the second reserves the
    // remaining two. Free codes therefore read 2 and 2, then 0 and, after the cancel, 2 again.
    for (bool published : {true, false}) {
        FieldNumbering run = Run();
        run.Number(label);
        run.Number(label);
        EXPECT_TRUE(run.CarriesMarks());
        run.ReserveExport(target, (Root() / Paths::NewStagingName()).string(), "bytes");
        EXPECT_EQ(store.FreeCodes(G, false).size(), published ? 2u : 0u);
        if (published) {
            EXPECT_TRUE(run.FinishExport());
        } else {
            run.CancelFileExport();
        }
        EXPECT_EQ(store.FreeCodes(G, false).size(), 2u) << published;
    }
}

TEST_F(FieldNumberingCodesTest, RefillPutsArrivedCodesInPlaceOfTheSamples) {
    HonestCodeStore store = Loaded(1);
    FieldNumbering run = Run();
    const JsonValue label = Label();
    std::vector<std::shared_ptr<JsonValue>> baked;
    // ApplyKept returns a shared document that the run changes later: the pointers collected here
    // show the codes Refill puts in, without a second Apply.
    for (int i = 0; i < 3; ++i) baked.push_back(run.ApplyKept(label, run.Take(label)));
    const std::string sample = DocumentFields::HonestSample(G);
    EXPECT_EQ(MatrixOf(*baked[1]), sample);
    EXPECT_EQ(MatrixOf(*baked[2]), sample);
    ASSERT_EQ(run.Missing().size(), 2u);
    EXPECT_EQ(run.Missing()[1].Index, 2);

    // One more code arrives: the first short label gets it, the last stays short.
    store.Import("more.txt", {Code(2)}, HonestFiles::Source("more.txt", Inn, "/tmp/more.txt"));
    run.Refill();
    EXPECT_EQ(MatrixOf(*baked[0]), Code(1));
    EXPECT_EQ(MatrixOf(*baked[1]), Code(2));
    EXPECT_EQ(MatrixOf(*baked[2]), sample);
    EXPECT_EQ(run.Summary(), FieldNumbering::ShortageText(3, 2));
    store.Import("last.txt", {Code(3)}, HonestFiles::Source("last.txt", Inn, "/tmp/last.txt"));
    run.Refill();
    EXPECT_EQ(MatrixOf(*baked[2]), Code(3));
    EXPECT_TRUE(run.Missing().empty());
    EXPECT_TRUE(run.Shortage().empty());
    EXPECT_EQ(run.AllCodes(), (std::vector<std::string>{Code(1), Code(2), Code(3)}));
    run.Reserve();
    EXPECT_TRUE(store.FreeCodes(G, false).empty());

    // Two samples of one product in one document cannot be told apart.
    JsonValue twice = JsonReader::Parse(
        "{\"id\":\"two\",\"elements\":[{\"id\":\"a\",\"kind\":\"gs1DataMatrix\","
        "\"barcodeValue\":\"{A}\"},{\"id\":\"b\",\"kind\":\"gs1DataMatrix\",\"barcodeValue\":"
        "\"{B}\"}],\"variables\":[{\"kind\":\"honestSign\",\"id\":\"va\",\"name\":\"A\","
        "\"gtin\":\"" + G + "\"},{\"kind\":\"honestSign\",\"id\":\"vb\",\"name\":\"B\","
        "\"gtin\":\"" + G + "\"}]}");
    // No free code is left in the store, so A and B both show the same sample text. A replacement
    // goes by that text and would put one code into both matrices, so Refill throws instead.
    FieldNumbering both = Run();
    const auto kept = both.ApplyKept(twice, both.Take(twice));
    EXPECT_THROW(
        try { both.Refill(); } catch (const InvalidDataError& e) {
            EXPECT_EQ(e.what(), kChangedText);
            throw;
        },
        InvalidDataError);
}

TEST_F(FieldNumberingCodesTest, AReprintRunReservesTheRecordedCodes) {
    HonestCodeStore store = Loaded(3);
    FieldNumbering first = Run();
    const JsonValue label = Label();
    first.Number(label);
    first.Number(label);
    // The callback tells how many codes of a variable the record covers: 2 keeps both labels,
    // while 1, further down, keeps only the first.
    const ReprintJob job = first.ReprintRecord(
        [](const std::string&) { return size_t{2}; }, std::nullopt);
    ASSERT_EQ(job.Labels.size(), 2u);
    EXPECT_EQ(job.Labels[1].Codes.at("v1"), Code(2));
    EXPECT_EQ(job.Labels[1].Numbers.at(C), 6);
    // Covering one code per variable leaves the second label out.
    EXPECT_EQ(first.ReprintRecord([](const std::string&) { return size_t{1}; }, std::nullopt)
                  .Labels.size(),
              1u);

    // Built from the record, the run knows its codes before any Take. Reserve claims those same
    // two, which leaves code 3 free.
    FieldNumbering again(job);
    EXPECT_EQ(again.JobId(), job.Id);
    EXPECT_TRUE(again.ExportsMarks());
    EXPECT_EQ(again.AllCodes(), (std::vector<std::string>{Code(1), Code(2)}));
    again.Reserve();
    EXPECT_EQ(store.FreeCodes(G, false), std::vector<std::string>{Code(3)});
    again.SetPhysical(true);
    EXPECT_EQ(again.ReprintRecord({}, std::nullopt).Attempted, 0);
}

TEST_F(FieldNumberingCodesTest, SamplesAreReplacedThroughTheWholeTree) {
    JsonValue doc = JsonReader::Parse("{\"a\":\"xSy S\",\"b\":[\"S\",{\"c\":\"S\"}],\"d\":1}");
    // Every occurrence inside a string is replaced, not just whole values: "xSy S" holds two. The
    // walk goes down into arrays and objects and leaves the number as it was.
    FieldNumbering::ReplaceSample(doc, "S", "CODE");
    EXPECT_EQ(JsonWriter::Compact(doc),
              "{\"a\":\"xCODEy CODE\",\"b\":[\"CODE\",{\"c\":\"CODE\"}],\"d\":1}");
}

}  // namespace
}  // namespace daduz
