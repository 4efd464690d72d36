/*
 * Checks how a label is prepared for export and how its finished bytes reach the user's file with
 * the counter numbers settled. Prepare turns a label into the document to draw; the writing calls
 * then reserve the numbers, write a staging file beside the target, replace the target, and finish
 * or cancel the reservation. The tests drive this path with the real counter store, with a
 * numbering that records calls, with a probe that throws at named steps, and with worker processes
 * killed midway. What an export can leave behind is a staging file in Out() and a record in the
 * counter store's file.
 */
#include "export/DaduzFileExport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <random>
#include <set>

#include <fmt/format.h>

#include "barcode/BarcodeRules.h"
#include "codes/FieldCounterStore.h"
#include "codes/FieldNumbering.h"
#include "core/base/Executor.h"
#include "core/base/Sha256.h"
#include "core/storage/PersistenceProbe.h"
#include "core/storage/Publication.h"
#include "core/storage/SafeFiles.h"
#include "editor/EditorTestSupport.h"
#include "render/build/BarcodePolicy.h"

namespace daduz {
namespace {

using test::Element;
using test::J;
using test::Label;
namespace fs = std::filesystem;

// The export worker's label declares its counter under this same id, so the last test can look up
// the workers' progress in the store by this key.
const std::string kCounter = "0a1b2c3d-0000-4000-8000-00000000000a";

// Makes a fill as large as the 58 × 40 label. The red share r tells two fills apart in the checks;
// doubled braces in the format string come out as single ones, so r = 0.25 gives
// {"r":0.25,"g":0,"b":0,"a":1}.
JsonValue Fill(double r, bool hidden) {
    JsonValue fill = Element("daduzFill", 0, 0, 58, 40);
    fill.Set("fill", J(fmt::format(R"({{"r":{},"g":0,"b":0,"a":1}})", r)));
    fill.Set("hidden", JsonValue::Bool(hidden));
    return fill;
}

// A numbering that stands in for one with marking codes: it records what the writer asks.
class MarkedNumbering final : public ExportNumbering {
  public:
    // Claims numbers for every document, while Number() hands the document back unchanged, so
    // tests with this class look at the order of calls and not at the numbering itself.
    bool Needed(const JsonValue&) const override { return true; }
    void ValidateMarkPlacement(const JsonValue&) const override {}
    std::optional<JsonValue> Number(const JsonValue& document) override { return document; }
    void RememberSelectedLayout(const JsonValue&, const JsonValue&, const JsonValue&) override {}
    bool Any() const override { return true; }
    // WritePreparedFile goes by this answer: with marks it calls ReserveExport with the whole
    // bytes, without them ReserveDigestedExport with a digest.
    bool CarriesMarks() const override { return marks; }
    void ReserveExport(const std::string& file, const std::string& stage,
                       std::string_view bytes) override {
        calls.push_back("reserve");
        // Taken before blockStage puts a folder there, so the flag reports only what the writer
        // itself had made by then.
        stageExisted = fs::exists(stage);
        // Something in the staging file's place: its write fails after the reservation.
        if (blockStage)
            fs::create_directory(stage);
        this->stage = stage;
        this->file = file;
        size = bytes.size();
    }
    void ReserveDigestedExport(const std::string& file, const std::string& stage,
                               const std::string& digest) override {
        if (marks) ADD_FAILURE() << "a marked export is reserved with its bytes";
        calls.push_back("reserve-digest");
        stageExisted = fs::exists(stage);
        this->stage = stage;
        this->file = file;
        this->digest = digest;
    }
    bool FinishExport() override {
        // Recorded before the throw, so a failed settling still shows in the list of calls.
        calls.push_back("finish");
        if (finishFails) {
            throw IoError("хранилище кодов занято");
        }
        return true;
    }
    void CancelFileExport() override { calls.push_back("cancel"); }
    // Takes no lock; it notes the entry and passes the action's result through, which is how the
    // export's status reaches the caller.
    int WithExportLock(const std::function<int()>& action) override {
        calls.push_back("lock");
        return action();
    }

    // Names of the calls in the order they came. Tests compare the whole list, so an extra,
    // missing or swapped call fails them.
    std::vector<std::string> calls;
    bool marks = true;  // else a numbering of counters only
    std::string stage, file, digest;
    size_t size = 0;
    // Starts as true so that a test expecting false also fails when no reservation was made at
    // all.
    bool stageExisted = true;
    bool finishFails = false;
    bool blockStage = false;
};

// Gives the tests an export folder, a label with one counter, and views of the two things an
// export may leave changed: staging files and the counter's next number.
class DaduzFileExportTest : public test::EditorFixture {
  protected:
    // The listeners refer to the fixture and to locals of a test. Removing them here also covers a
    // test that ended early by an exception or a failed ASSERT, before its own reset.
    void TearDown() override {
        PersistenceProbe::SetListenerForTesting({});
        EditorFixture::TearDown();
    }
    fs::path Out() const { return fs::path(temp_) / "Экспорт"; }
    // Lists the names in Out() that Paths::StagingName recognises. The error code form of the
    // iterator turns a folder that does not exist yet into an empty list instead of an exception.
    std::vector<std::string> Staging() const {
        std::vector<std::string> left;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(Out(), error)) {
            if (Paths::StagingName(entry.path().filename().string())) {
                left.push_back(entry.path().filename().string());
            }
        }
        return left;
    }
    // A label whose text shows a counter that starts at 7 with step 1 and four digits, so its
    // first number is drawn as 0007 and the value after it is 8.
    JsonValue Counted() const {
        JsonValue text = Element("text", 2, 2, 30, 6);
        text.Set("text", JsonValue::String("№ {Номер}"));
        JsonValue doc = Label(58, 40, {text});
        doc.Set("variables",
                J(R"([{"id":")" + kCounter +
                  R"(","name":"Номер","kind":"counter","start":7,"step":1,"digits":4}])"));
        return doc;
    }
    // The number the store would give out next for the counter of Counted(). With nothing stored
    // it is the counter's start, 7. Asking also settles an export left unfinished, so a test that
    // wants to see such a record must read the store file and Staging() before calling this.
    int64_t Next() const {
        return FieldCounterStore::Default().Next(*Counted().Find("variables")->Items().begin());
    }
    // Creates the folder but not the file, so fs::exists(target) later tells whether anything was
    // published.
    std::string Target() {
        fs::create_directories(Out());
        return (Out() / "Этикетка.pdf").string();
    }
};

TEST_F(DaduzFileExportTest, ALabelWithoutNumbersIsExportedAsItIs) {
    JsonValue doc = Label(58, 40, {Element("text", 1, 1, 10, 5), Fill(0.5, true)});
    FieldNumbering numbering(FieldCounterStore::Default());
    // An empty result means the caller can use the label it already has. The hidden fill does not
    // by itself ask for a changed copy.
    EXPECT_EQ(DaduzFileExport::Prepare(doc, std::nullopt, numbering, &test::Shaper()),
              std::nullopt);
    EXPECT_FALSE(numbering.Any());
}

TEST_F(DaduzFileExportTest, OnlyAVisibleBarcodeCanBeExportedAlone) {
    JsonValue text = Element("text", 1, 1, 10, 5);
    JsonValue hidden = Element("code128", 1, 10, 40, 10);
    hidden.Set("barcodeValue", JsonValue::String("ABC"));
    hidden.Set("hidden", JsonValue::Bool(true));
    const JsonValue doc = Label(58, 40, {text, hidden});
    FieldNumbering numbering(FieldCounterStore::Default());
    // Turns the outcome into text, so the refusals can be compared by message; "exported" stands
    // for a call that did not throw.
    const auto message = [&](const std::string& id) {
        try {
            DaduzFileExport::Prepare(doc, id, numbering, &test::Shaper());
        } catch (const InvalidDataError& e) {
            return std::string(e.what());
        }
        return std::string("exported");
    };
    // A text element and an unknown id get the same answer; a hidden barcode gets its own, which
    // tells the user to show the layer.
    EXPECT_EQ(message(test::Id(text)), "Выберите один штрихкод");
    EXPECT_EQ(message("no-such-id"), "Выберите один штрихкод");
    EXPECT_EQ(message(test::Id(hidden)),
              "Скрытый штрихкод нельзя экспортировать. Включите видимость слоя.");
}

// The bounds of the exported barcode's protected area and frame, in its new label.
struct Box {
    // Starts inside out, so the first point compared replaces all four bounds.
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
};
// Measures the element as the policy shows it, or as it stands when the policy returns nothing.
// The box is the union of both polygons, so it does not matter which of them reaches further out
// on a given side.
Box BoundsOf(const JsonValue& element) {
    const JsonValue shown = BarcodePolicy::Shown(element).value_or(element);
    const BarcodeRecord record = BarcodeRules::Encode(shown);
    const auto guarded = BarcodeRules::Protected(
        shown, record, BarcodePolicy::Metrics(shown, record, &test::Shaper(), nullptr));
    const auto frame = BarcodeRules::FramePolygon(shown);
    Box box;
    for (const auto* polygon : {&guarded, &frame}) {
        for (const BarcodePoint& p : *polygon) {
            box.left = std::min(box.left, p.X);
            box.top = std::min(box.top, p.Y);
            box.right = std::max(box.right, p.X);
            box.bottom = std::max(box.bottom, p.Y);
        }
    }
    return box;
}

TEST_F(DaduzFileExportTest, ASingleBarcodeLabelSpansItsProtectedAreaAndFrame) {
    // width and height are the expected label size, x and y the expected frame position on it.
    struct Case {
        const char* kind;
        const char* value;
        double rotation;
        double width, height, x, y;
    } cases[] = {
        {"code128", "ABC-123", 0, 30, 12, 0, 0},
        {"qr", "https://example.ru/товар", 0, 30, 12, 0, 0},
        // Turned a quarter: the label is the turned frame's box, the frame keeps its centre.
        {"code128", "ABC-123", 90, 12, 30, -9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.rotation));
        JsonValue barcode = Element(c.kind, 10, 5, 30, 12);
        barcode.Set("barcodeValue", JsonValue::String(c.value));
        // With 90 degrees the 30 × 12 frame covers a 12 × 30 box around its centre. That centre
        // must land at (6, 15) on the new label, and as xMM and yMM describe the unturned frame,
        // they become 6 - 15 = -9 and 15 - 6 = 9.
        barcode.Set("rotation", JsonValue::Number(c.rotation));
        JsonValue text = Element("text", 1, 30, 20, 5);
        JsonValue doc = Label(58, 40, {Fill(0.25, false), barcode, text, Fill(0.75, true)});
        doc.Set("dataColumnBindings",
                J(R"([{"elementID":")" + test::Id(text) + R"(","column":"A"},{"elementID":")" +
                  test::Id(barcode) + R"(","column":"B"}])"));
        FieldNumbering numbering(FieldCounterStore::Default());
        const auto out =
            DaduzFileExport::Prepare(doc, test::Id(barcode), numbering, &test::Shaper());
        ASSERT_TRUE(out.has_value());
        ASSERT_EQ(out->Find("elements")->Size(), 1u);
        const JsonValue& only = (*out->Find("elements"))[0];
        EXPECT_EQ(test::Id(only), test::Id(barcode));
        // The visible fill gives the background; the hidden one and the text are gone.
        EXPECT_EQ(*out->Find("backgroundColor"), J(R"({"r":0.25,"g":0,"b":0,"a":1})"));
        // A rounded corner would cut into a frame that reaches the label's edges.
        EXPECT_EQ(test::Num(*out->Find("daduz"), "cornerRadiusMM"), 0);
        const double width = test::Num(*out->Find("daduz"), "widthMM");
        const double height = test::Num(*out->Find("daduz"), "heightMM");
        EXPECT_NEAR(width, c.width, 1e-9);
        EXPECT_NEAR(height, c.height, 1e-9);
        EXPECT_NEAR(test::Num(only, "xMM"), c.x, 1e-9);
        EXPECT_NEAR(test::Num(only, "yMM"), c.y, 1e-9);
        // Everything the barcode needs lies on the new label, touching its edges.
        const Box box = BoundsOf(only);
        EXPECT_NEAR(box.left, 0, 1e-9);
        EXPECT_NEAR(box.top, 0, 1e-9);
        EXPECT_NEAR(box.right, width, 1e-9);
        EXPECT_NEAR(box.bottom, height, 1e-9);
        EXPECT_EQ(doc.Find("elements")->Size(), 4u) << "the label itself is unchanged";
    }
}

TEST_F(DaduzFileExportTest, AWholeLabelLosesHiddenAndUnusedPartsAndIsNumbered) {
    // The label gets one counter number and one hidden element, which is the sole user of the
    // column variable and of the binding. Once that element goes, nothing refers to either.
    JsonValue doc = Counted();
    JsonValue hidden = Element("text", 2, 20, 30, 6);
    hidden.Set("text", JsonValue::String("{Склад}"));
    hidden.Set("hidden", JsonValue::Bool(true));
    doc.Find("elements")->Push(hidden);
    doc.Find("variables")
        ->Push(J(
            R"({"id":"0a1b2c3d-0000-4000-8000-00000000000b","name":"Склад","kind":"column","column":"Склад","sample":"А1"})"));
    doc.Set("dataColumnBindings",
            J(R"([{"elementID":")" + test::Id(hidden) + R"(","column":"Склад"}])"));
    FieldNumbering numbering(FieldCounterStore::Default());
    const auto out = DaduzFileExport::Prepare(doc, std::nullopt, numbering, &test::Shaper());
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->Find("elements")->Size(), 1u);
    // The unused column is dropped, the counter baked in (and so no longer a variable).
    const JsonValue* variables = out->Find("variables");
    // The message reads *variables only when the check fails, and then the pointer is not null.
    EXPECT_TRUE(variables == nullptr || variables->Size() == 0u) << JsonWriter::Compact(*variables);
    EXPECT_EQ(out->Find("dataColumnBindings")->Size(), 0u);
    EXPECT_NE(JsonWriter::Compact(*out).find("0007"), std::string::npos);
    EXPECT_TRUE(numbering.Any());
    // End is the first number not taken: 7 was used, so it is 8.
    EXPECT_EQ(numbering.End(kCounter), 8);
    EXPECT_FALSE(fs::exists(Paths::At("runtime/profile/field-counters.json")))
        << "numbering alone touches no store";
}

TEST_F(DaduzFileExportTest, ACancelledChoiceReservesNothing) {
    FieldNumbering numbering(FieldCounterStore::Default());
    // The numbered document is not needed here. The call is made so that the numbering holds a
    // number which a wrong reservation would store.
    ASSERT_TRUE(numbering.Number(Counted()).has_value());
    WorkQueue queue;
    // Shows that the bytes are not even produced when no file was chosen.
    int produced = 0;
    const int result = RunToEnd(
        queue,
        DaduzFileExport::Write(
            numbering, []() -> Task<std::optional<Paths::Selection>> { co_return std::nullopt; },
            [&] {
                ++produced;
                return std::string("pdf");
            }));
    EXPECT_EQ(result, DaduzFileExport::kNotChosen);
    EXPECT_EQ(produced, 0);
    // Looked at before Next(), so the check does not depend on what asking the store does to its
    // file.
    EXPECT_FALSE(fs::exists(Paths::At("runtime/profile/field-counters.json")));
    EXPECT_EQ(Next(), 7);
}

TEST_F(DaduzFileExportTest, AFileIsPublishedWithItsNumbersSettled) {
    FieldNumbering numbering(FieldCounterStore::Default());
    // Two copies take 7 and 8, so the store must stand at 9 once the file is published.
    numbering.Number(Counted());
    numbering.Number(Counted());
    const std::string target = Target();
    WorkQueue queue;
    // With this mask a file created as 0666 becomes 0640, the mode checked below, while one
    // created as 0600 would stay 0600 and fail the check. The mask belongs to the whole process,
    // so the old one is put back right after the export.
    const mode_t oldMask = ::umask(027);
    const int result = RunToEnd(queue, DaduzFileExport::Write(
                                           numbering,
                                           [&]() -> Task<std::optional<Paths::Selection>> {
                                               co_return Paths::Selection::Make(target, true);
                                           },
                                           [] { return std::string("%PDF-1.7 labels"); }));
    ::umask(oldMask);
    EXPECT_EQ(result, DaduzFileExport::kWritten);
    EXPECT_EQ(test::ReadFile(target), "%PDF-1.7 labels");
    // The user's file, not a private one: colleagues sharing the folder open it.
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // 07777 drops the file type bits and keeps the permissions along with the set-id and sticky
    // bits, which must be clear.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Next(), 9);
    // A pending export is kept in the store file under "outputs", as the test of the uncertain
    // replacement shows; its absence here means the record was closed.
    EXPECT_EQ(test::ReadFile(Paths::At("runtime/profile/field-counters.json")).find("outputs"),
              std::string::npos);
    EXPECT_TRUE(Staging().empty());
}

TEST_F(DaduzFileExportTest, WhatFailsBeforeThePublicationGivesEverythingBack) {
    const std::string target = Target();
    // Over 64 MiB: refused before anything is reserved or created.
    {
        FieldNumbering numbering(FieldCounterStore::Default());
        numbering.Number(Counted());
        // 64 MiB is 67 108 864 bytes, so this is one byte over the limit.
        const std::string huge(67'108'865, 'x');
        try {
            DaduzFileExport::WritePrepared(numbering, Paths::Selection::Make(target, true), huge);
            ADD_FAILURE() << "published";
        } catch (const PraloError& e) {
            EXPECT_EQ(e.Code(), "OUTPUT_LIMIT");
        }
        // A reservation would have created the store file, so its absence shows that the refusal
        // came first.
        EXPECT_FALSE(fs::exists(Paths::At("runtime/profile/field-counters.json")));
    }
    // Another print took the numbers meanwhile.
    {
        FieldNumbering numbering(FieldCounterStore::Default());
        numbering.Number(Counted());
        // The label already holds 7 when the store moves to 20. Reserving 7 now would publish a
        // number the store has passed, so the export is refused and the store must stay at 20.
        FieldCounterStore::Default().Set({{kCounter, 20}});
        try {
            DaduzFileExport::WritePrepared(numbering, Paths::Selection::Make(target, true), "b");
            ADD_FAILURE() << "published";
        } catch (const InvalidDataError& e) {
            EXPECT_STREQ(e.what(), "Номера счётчика заняты другой печатью. Повторите печать");
        }
        EXPECT_EQ(Next(), 20);
    }
    // The write fails after the staging file was made: numbers back, staging file gone.
    {
        FieldNumbering numbering(FieldCounterStore::Default());
        numbering.Number(Counted());
        // Throws at this step only while a staging file exists, so the same step passed earlier by
        // another write goes through.
        PersistenceProbe::SetListenerForTesting([&](std::string_view step, std::string_view) {
            if (step == "private.pre-replace" && !Staging().empty()) {
                throw IoError("диск переполнен");
            }
        });
        EXPECT_THROW(DaduzFileExport::WritePrepared(numbering, Paths::Selection::Make(target, true),
                                                    std::string(100'000, 'p')),
                     IoError);
        PersistenceProbe::SetListenerForTesting({});
        // The numbering had taken 20; with the reservation undone, 20 is next again.
        EXPECT_EQ(Next(), 20);
        EXPECT_TRUE(Staging().empty());
    }
    // Holds for all three failures above, as they share one target.
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(DaduzFileExportTest, AnUncertainReplacementKeepsItsRecordForRecovery) {
    const std::string target = Target();
    FieldNumbering numbering(FieldCounterStore::Default());
    numbering.Number(Counted());
    PersistenceProbe::SetListenerForTesting([&](std::string_view step, std::string_view path) {
        // The path is compared too, since other files may be replaced through the same step. A
        // throw on entering the replacement leaves it open whether the target was changed, hence
        // the Uncertain state and not a plain failure.
        if (step == "private.replace-enter" && path == target) {
            throw IoError("связь с диском потеряна");
        }
    });
    try {
        DaduzFileExport::WritePrepared(numbering, Paths::Selection::Make(target, true), "pdf");
        ADD_FAILURE() << "published";
    } catch (const PublicationException& e) {
        EXPECT_EQ(e.State(), PublicationState::Uncertain);
    }
    PersistenceProbe::SetListenerForTesting({});
    // With the outcome unknown, neither the record nor the staging file may be dropped yet, as the
    // recovery works from them to decide whether 7 was used.
    EXPECT_NE(test::ReadFile(Paths::At("runtime/profile/field-counters.json")).find("outputs"),
              std::string::npos);
    EXPECT_EQ(Staging().size(), 1u);
    // The next use of the store finds the staging file unpublished: numbers back, file gone.
    EXPECT_EQ(Next(), 7);
    EXPECT_TRUE(Staging().empty());
}

// A finished file published from its open descriptor, in pieces, gives the same file and
// digest as its bytes would; a marked export still gets its bytes whole.
TEST_F(DaduzFileExportTest, AFileIsPublishedFromItsOpenFileInPieces) {
    const std::string target = Target();
    // The odd length keeps the bytes from ending on a piece boundary for any even piece size, so a
    // short last piece is covered too. The fixed seed below gives each run the same content.
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    std::mt19937 random(7);
    for (char& c : bytes) c = char(random());
    const std::string source = (Out() / "finished.tmp").string();
    {
        // The enclosing block closes the stream, which flushes the bytes before the file is opened
        // for reading.
        std::ofstream out(source, std::ios::binary);
        out << bytes;
    }
    // One descriptor serves every call below, so each export has to read from the start of the
    // file whatever the earlier ones have read.
    const UniqueFd fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    const int64_t size = int64_t(bytes.size());
    for (const bool marks : {false, true}) {
        SCOPED_TRACE(marks ? "marked" : "counters");
        // Without this the second pass could find the first pass's file and succeed without
        // writing.
        fs::remove(target);
        MarkedNumbering numbering;
        numbering.marks = marks;
        EXPECT_EQ(DaduzFileExport::WritePreparedFile(numbering, Paths::Selection::Make(target, true), fd.Get(), size),
                  DaduzFileExport::kWritten);
        EXPECT_EQ(test::ReadFile(target), bytes);
        EXPECT_FALSE(numbering.stageExisted);
        EXPECT_TRUE(Staging().empty());
        if (marks) {
            EXPECT_EQ(numbering.calls, (std::vector<std::string>{"lock", "reserve", "finish"}));
            // Equal sizes show that the marked branch handed over the whole file in one call.
            EXPECT_EQ(numbering.size, bytes.size());
        } else {
            EXPECT_EQ(numbering.calls, (std::vector<std::string>{"lock", "reserve-digest", "finish"}));
            // The expected digest is computed over the bytes at once; upper case hex is the form
            // in which the writer hands it over.
            Sha256 digest;
            digest.Update(bytes);
            EXPECT_EQ(numbering.digest, digest.HexDigest(HexText::Case::Upper));
        }
    }
    // Real counters are settled as with the bytes.
    FieldNumbering counters(FieldCounterStore::Default());
    // The recording class above never touched the store, so these two copies take 7 and 8 and
    // leave 9 as the next number.
    counters.Number(Counted());
    counters.Number(Counted());
    EXPECT_EQ(DaduzFileExport::WritePreparedFile(counters, Paths::Selection::Make(target, true), fd.Get(), size),
              DaduzFileExport::kWritten);
    EXPECT_EQ(Next(), 9);
    EXPECT_TRUE(Staging().empty());
    // Past 64 MiB, or a file shorter than said: nothing reserved, nothing left.
    MarkedNumbering big;
    big.marks = false;
    // The stated size alone is enough for the refusal: the real file has only about 3 MiB.
    EXPECT_THROW(DaduzFileExport::WritePreparedFile(big, Paths::Selection::Make(target, true), fd.Get(), 67'108'865),
                 PraloError);
    EXPECT_EQ(big.calls, std::vector<std::string>{});
    FieldNumbering cut(FieldCounterStore::Default());
    cut.Number(Counted());
    // The file ends one byte before the stated size. The export fails instead of publishing what
    // it could read, and 9 stays the next number.
    EXPECT_THROW(DaduzFileExport::WritePreparedFile(cut, Paths::Selection::Make(target, true), fd.Get(), size + 1),
                 IoError);
    EXPECT_EQ(Next(), 9);
    EXPECT_TRUE(Staging().empty());
    // The target still holds what the export with real counters put there; the failed ones have
    // not touched it.
    EXPECT_EQ(test::ReadFile(target), bytes);
}

TEST_F(DaduzFileExportTest, AMarkedExportIsReservedBeforeItsStagingFileExists) {
    const std::string target = Target();
    MarkedNumbering marked;
    EXPECT_EQ(DaduzFileExport::WritePrepared(marked, Paths::Selection::Make(target, true), "img"),
              DaduzFileExport::kWritten);
    EXPECT_EQ(marked.calls, (std::vector<std::string>{"lock", "reserve", "finish"}));
    EXPECT_FALSE(marked.stageExisted);
    // A staging file in the target's own folder can replace the target by a rename, which works
    // only within one file system.
    EXPECT_EQ(fs::path(marked.stage).parent_path(), Out());
    EXPECT_TRUE(Paths::StagingName(fs::path(marked.stage).filename().string()));
    EXPECT_EQ(marked.file, target);
    EXPECT_FALSE(fs::exists(marked.stage));
    // Settling that fails after the file exists gives 2.
    MarkedNumbering unsettled;
    // The file is already published at that point, so the writer returns a status instead of
    // throwing, which would read as a failed export.
    unsettled.finishFails = true;
    EXPECT_EQ(DaduzFileExport::WritePrepared(unsettled, Paths::Selection::Make(target, true), "x"),
              DaduzFileExport::kUnsettled);
    // Over 64 MiB nothing is reserved; a failed write is cancelled.
    MarkedNumbering big;
    // Publish is called directly from here on, so no "lock" appears in the lists below; it is the
    // WritePrepared calls that go through WithExportLock.
    EXPECT_THROW(DaduzFileExport::Publish(big, target, std::string(67'108'865, 'x')), PraloError);
    EXPECT_EQ(big.calls, std::vector<std::string>{});
    // The parent folder does not exist, and this is found before the reservation.
    MarkedNumbering missing;
    EXPECT_THROW(DaduzFileExport::Publish(missing, (Out() / "нет" / "x.pdf").string(), "x"),
                 FileMissingError);
    EXPECT_EQ(missing.calls, std::vector<std::string>{});
    MarkedNumbering failing;
    // The staging path is blocked from within the reservation, so the reservation stands when the
    // write fails, and it has to be cancelled or the numbers would stay reserved.
    failing.blockStage = true;
    EXPECT_ANY_THROW(DaduzFileExport::Publish(failing, target, "x"));
    EXPECT_EQ(failing.calls, (std::vector<std::string>{"reserve", "cancel"}));
    // The blocking folder has a staging name and would be counted by Staging() below.
    fs::remove(failing.stage);
    // A folder at the target's name is refused before anything is reserved or staged.
    MarkedNumbering folder;
    fs::create_directories(Out() / "folder.pdf" / "inside");
    try {
        DaduzFileExport::Publish(folder, (Out() / "folder.pdf").string(), "x");
        ADD_FAILURE() << "a folder was replaced";
    } catch (const IoError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Не удалось заменить файл: " + (Out() / "folder.pdf").string() + " (это папка)");
    }
    EXPECT_EQ(folder.calls, std::vector<std::string>{});
    EXPECT_TRUE(Staging().empty());
    // A folder without the right to write into it: refused before the reservation too (root
    // may write anywhere).
    if (::geteuid() != 0) {
        MarkedNumbering locked;
        fs::create_directories(Out() / "locked");
        // The folder can be listed and entered, but no file can be created in it.
        fs::permissions(Out() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_THROW(DaduzFileExport::Publish(locked, (Out() / "locked" / "x.pdf").string(), "x"),
                     AccessError);
        EXPECT_EQ(locked.calls, std::vector<std::string>{});
        fs::permissions(Out() / "locked", fs::perms::owner_all);
    }
}

TEST_F(DaduzFileExportTest, ExportsKilledAtRandomLeaveNoStagingFileAndNoNumberTwice) {
    fs::create_directories(Out());
    // A fixed seed repeats the delays but not the point each kill hits, since that depends on the
    // machine.
    std::mt19937 random(314159);
    for (int round = 0; round < 30; ++round) {
        pid_t pid = 0;
        // posix_spawn takes non-const argument pointers, so the strings are variables that outlive
        // the call.
        std::string worker = DADUZ_EXPORT_WORKER;
        std::string loop = "loop";
        std::string folder = Out().string();
        std::string size = "200000";
        char* argv[] = {worker.data(), loop.data(), folder.data(), size.data(), nullptr};
        ASSERT_EQ(posix_spawn(&pid, worker.c_str(), nullptr, nullptr, argv, environ), 0);
        // The last round runs long enough for files to be published even on a busy machine.
        std::this_thread::sleep_for(std::chrono::microseconds(
            round == 29 ? 500'000 : std::uniform_int_distribution<int>(2'000, 40'000)(random)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // The next use of the counter store settles what the kills left.
    FieldCounterStore::Default().Read();
    EXPECT_EQ(Staging(), std::vector<std::string>{});
    std::set<std::string> numbers;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(Out())) {
        const std::string text = test::ReadFile(entry.path().string());
        // With no staging files left, each entry is a published export and must begin with the
        // whole prefix; an empty or torn file would fail here.
        ASSERT_EQ(text.rfind("number ", 0), 0u) << entry.path();
        ++files;
        // The six digits follow the seven characters of "number ", so "number 000012" gives
        // "000012". insert reports false for one already seen.
        EXPECT_TRUE(numbers.insert(text.substr(7, 6)).second)
            << "number used twice: " << text.substr(7, 6);
    }
    // Without a published file the checks in the loop would pass by not running.
    EXPECT_GT(files, 0);
    EXPECT_EQ(test::ReadFile(Paths::At("runtime/profile/field-counters.json")).find("outputs"),
              std::string::npos);
}

// Six workers exporting at once, each killed at a random moment and replaced by a new one:
// no number is used twice, and every number the counter has passed is on a published file,
// so no number is lost to a kill (also one that came before the staging file existed).
TEST_F(DaduzFileExportTest, SixWorkersKilledAtRandomUseEveryNumberExactlyOnce) {
    fs::create_directories(Out());
    std::mt19937 random(271828);
    std::string worker = DADUZ_EXPORT_WORKER;
    std::string loop = "loop";
    std::string folder = Out().string();
    std::string size = "20000";
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // The workers print a line per export; descriptor 1 goes to /dev/null to keep them out of the
    // test's output. What they write to stderr still shows.
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    const auto spawn = [&] {
        pid_t pid = 0;
        char* argv[] = {worker.data(), loop.data(), folder.data(), size.data(), nullptr};
        EXPECT_EQ(posix_spawn(&pid, worker.c_str(), &quiet, nullptr, argv, environ), 0);
        return pid;
    };
    std::vector<pid_t> workers;
    for (int i = 0; i < 6; ++i) {
        workers.push_back(spawn());
    }
    int kills = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Stops at 600 kills or 15 seconds, whichever comes first, so a slow machine does fewer rounds
    // but the loop still ends.
    while (kills < 600 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(500, 15'000)(random)));
        // A reference into workers, so assigning the new pid below replaces the old one in its
        // slot. The other five keep exporting during the kill.
        pid_t& victim = workers[std::uniform_int_distribution<size_t>(0, 5)(random)];
        ::kill(victim, SIGKILL);
        ::waitpid(victim, nullptr, 0);
        ++kills;
        victim = spawn();
    }
    // The last ones run long enough to publish on a busy machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // All six are ended and reaped before the store is read, so nothing changes the folder while
    // it is being checked.
    for (pid_t pid : workers) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    posix_spawn_file_actions_destroy(&quiet);
    // Reading settles the records the kills left, which gives back unused numbers and removes
    // their staging files. The folder must be listed only after it.
    FieldCounterStore::Default().Read();
    EXPECT_EQ(Staging(), std::vector<std::string>{});
    // Counts files per number, which tells a number used twice from one used once; the key order
    // puts the highest number at rbegin().
    std::map<int64_t, int> uses;
    for (const auto& entry : fs::directory_iterator(Out())) {
        const std::string text = test::ReadFile(entry.path().string());
        ASSERT_EQ(text.rfind("number ", 0), 0u) << entry.path();
        ++uses[std::stoll(text.substr(7, 6))];
    }
    ASSERT_FALSE(uses.empty());
    const int64_t next = FieldCounterStore::Default().Read().at(kCounter);
    std::vector<int64_t> twice;
    std::vector<int64_t> lost;
    // The worker's counter starts at 1 and next has not been given out yet. If next is 5, the
    // numbers 1 to 4 must each be on exactly one file.
    for (int64_t n = 1; n < next; ++n) {
        const auto it = uses.find(n);
        if (it == uses.end()) {
            lost.push_back(n);
        } else if (it->second > 1) {
            twice.push_back(n);
        }
    }
    EXPECT_EQ(twice, std::vector<int64_t>{});
    EXPECT_EQ(lost, std::vector<int64_t>{})
        << "of " << next - 1 << " numbers, " << kills << " kills";
    // The loop above does not look at next or beyond. A file with such a number would carry one
    // that the store is going to give out again.
    EXPECT_LT(uses.rbegin()->first, next);
    EXPECT_EQ(test::ReadFile(Paths::At("runtime/profile/field-counters.json")).find("outputs"),
              std::string::npos);
}

}  // namespace
}  // namespace daduz
