#include "output/SheetPictures.h"
#include "output/SheetExport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>

#include "codes/CodeShortageError.h"
#include "core/base/Errors.h"
#include "core/json/JsonWriter.h"
#include "output/ExportFixture.h"
#include "output/OutputNumbering.h"
#include "output/SheetOutput.h"
#include "sheets/PraloComposition.h"

namespace daduz::testing {
namespace {

// Sheets of the default 3 × 7 template holding one label each, written as pictures into a
// folder of the test's own.
class SheetPicturesTest : public ExportTest {
  protected:
    void SetUp() override {
        ExportTest::SetUp();
        templ_ = *Fixture("sheets/one-label.qxsheet").Find("sheets")->Items()[0].Find("template");
        folder_ = out_ + "/sheets";
        fs::create_directories(folder_);
    }
    // `count` sheets, label i alone on sheet i.
    std::vector<JsonValue> Sheets(const JsonValue& label, int32_t count) {
        std::vector<int64_t> cells;
        for (int32_t i = 0; i < count; ++i) cells.push_back(int64_t(i) * 21);
        return LaidOut(templ_, std::vector<JsonValue>(size_t(count), label), cells).Tree().Find("sheets")->Items();
    }
    // The run over numbered copies of `sheets`, as the export numbers them for its checks.
    SheetPictures::Run RunOf(const std::vector<JsonValue>& sheets, const std::vector<int32_t>& indices,
                             bool numbered = true) {
        SheetPictures::Run run;
        run.Sheets = sheets;
        run.Format = "png";
        run.Dpi = 100;
        if (numbered) {
            // Numbered runs draw ahead on the worker pool, the others on this thread.
            run.Shapers = &shapers_;
            run.Unnumbered = sheets;
            std::unique_ptr<FieldNumbering> numbering = OutputNumbering::NewNumbering(false, {});
            SheetOutput::NumberSheets(run.Sheets, *numbering);
        }
        for (const std::string& path : SheetOutput::PictureTargets(folder_, indices, "png")) {
            run.Targets.push_back(Paths::Selection::Make(path, true));
        }
        return run;
    }
    // "ok" or the failure's text.
    std::string Write(const SheetPictures::Run& run, int32_t stopAfter = -1,
                      const std::function<void(int32_t)>& meanwhile = {}) {
        std::stop_source stop;
        SheetPictures::Run r = run;
        r.Progress = [&](int32_t n) {
            if (meanwhile) meanwhile(n);
            if (n == stopAfter) stop.request_stop();
        };
        written_.clear();
        return Ended([&] { SheetPictures::Write(r, &test::Shaper(), stop.get_token(), written_); });
    }
    std::vector<std::string> Files() const { return Names(folder_); }
    std::string NextCounter() const { return Sh("jq -r '.counters[]' " + Q(CountersPath())); }
    // What is left of staging folders in the profile's temporary folder.
    std::vector<std::string> Staged() const {
        std::vector<std::string> names;
        std::error_code e;
        for (const auto& entry : fs::directory_iterator(root_ + "/runtime/temp", e)) {
            if (entry.path().filename().string().starts_with("sheet-export-")) names.push_back(entry.path());
        }
        return names;
    }

    JsonValue templ_;
    TextShaperPool shapers_;
    std::string folder_;
    std::vector<std::string> written_;
};

TEST_F(SheetPicturesTest, PicturesAreNamedForTheirOwnSheetsAndDecode) {
    std::vector<JsonValue> sheets;
    const JsonValue label = Fixture("sheets/label-58x40.qx");
    for (const JsonValue& sheet : Sheets(label, 5)) sheets.push_back(sheet);
    ASSERT_EQ(Write(RunOf({sheets[2], sheets[4]}, {2, 4}, false)), "ok");
    EXPECT_EQ(Files(), (std::vector<std::string>{"Лист 3.png", "Лист 5.png"}));
    EXPECT_EQ(written_, (std::vector<std::string>{folder_ + "/Лист 3.png", folder_ + "/Лист 5.png"}));
    EXPECT_EQ(Sh("identify -format '%m %w' " + Q(folder_ + "/Лист 3.png")), "PNG 827");
}

TEST_F(SheetPicturesTest, EachPictureCarriesTheNumbersOfItsOwnSheet) {
    const std::vector<JsonValue> sheets = Sheets(Fixture("sample-label.qx"), 10);
    std::vector<int32_t> indices;
    for (int32_t k = 0; k < 10; ++k) indices.push_back(k);

    // Cancelled after 3 of 10: three files, the counter goes on after them.
    ASSERT_EQ(Write(RunOf(sheets, indices), 3), "Операция отменена");
    EXPECT_EQ(written_.size(), 3u);
    EXPECT_EQ(Files(), (std::vector<std::string>{"Лист 1.png", "Лист 2.png", "Лист 3.png"}));
    EXPECT_EQ(NextCounter(), "4\n");

    // The next run numbers on from there; a print of the same counter meanwhile makes the
    // next picture fail and keeps the one written.
    const SheetPictures::Run run = RunOf(sheets, indices);
    const std::string result = Write(run, -1, [&](int32_t n) {
        if (n != 1) return;
        std::unique_ptr<FieldNumbering> print = OutputNumbering::NewNumbering(false, {});
        print->Take(*run.Unnumbered->front().Find("placements")->Find("0")->Find("document"));
        print->Reserve();
    });
    EXPECT_EQ(result, "Данные изменились. Повторите действие");
    EXPECT_EQ(written_.size(), 1u);
    EXPECT_EQ(NextCounter(), "6\n");

    // A run numbered before another print moved the counter does not start.
    const std::string before = Hash(folder_ + "/Лист 1.png");
    SheetPictures::Run stale = RunOf(sheets, indices);
    {
        std::unique_ptr<FieldNumbering> print = OutputNumbering::NewNumbering(false, {});
        print->Take(*stale.Unnumbered->front().Find("placements")->Find("0")->Find("document"));
        print->Reserve();
    }
    EXPECT_EQ(Write(stale), "Данные изменились. Повторите действие");
    EXPECT_TRUE(written_.empty());
    EXPECT_EQ(Hash(folder_ + "/Лист 1.png"), before);
}

TEST_F(SheetPicturesTest, BadPlansAndTargetsAreRefusedBeforeAnythingIsWritten) {
    const std::vector<JsonValue> sheets = Sheets(Fixture("sheets/label-58x40.qx"), 3);
    struct Case {
        const char* name;
        std::function<void(SheetPictures::Run&)> change;
        std::string result;
    } cases[] = {
        {"a target short", [](SheetPictures::Run& r) { r.Targets.pop_back(); }, "Неверный план растрового экспорта"},
        {"not a picture format", [](SheetPictures::Run& r) { r.Format = "pdf"; }, "Неверный план растрового экспорта"},
        {"a target that is a folder", [](SheetPictures::Run& r) { fs::create_directory(r.Targets[2].Path); },
         "LOCAL_FILE_REQUIRED"},
        {"a target that is a FIFO", [](SheetPictures::Run& r) { ::mkfifo(r.Targets[1].Path.c_str(), 0600); },
         "LOCAL_FILE_REQUIRED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        SheetPictures::Run run = RunOf(sheets, {0, 1, 2}, false);
        c.change(run);
        EXPECT_EQ(Write(run), c.result);
        EXPECT_TRUE(written_.empty());
        for (const std::string& name : Files()) EXPECT_FALSE(name.ends_with(".png") && fs::is_regular_file(folder_ + "/" + name)) << name;
    }
}

TEST_F(SheetPicturesTest, MarkedSheetsArePublishedFromSealedStagingThatNeverOutlivesTheRun) {
    LoadCodes(3);
    const std::vector<JsonValue> sheets = Sheets(Fixture("labels/honest-counter.qx"), 3);
    // Success: every code printed once, nothing staged.
    SheetPictures::Run run = RunOf(sheets, {0, 1, 2});
    run.Dpi = 300;
    ASSERT_EQ(Write(run), "ok");
    EXPECT_EQ(Files().size(), 3u);
    EXPECT_TRUE(Staged().empty());
    EXPECT_EQ(Sh(std::string(DADUZ_CODES_TOOL) + " products"),
              "04600000000008 Название не указано: загружено 3, свободно 0, в резерве 0, напечатано 3\n");
    // The label alone: the reader does not find a small symbol on a whole page.
    const std::string label = out_ + "/label.png";
    Sh("convert " + Q(folder_ + "/Лист 2.png") + " -background white -flatten -trim +repage -bordercolor white -border 40 " +
       Q(label));
    const std::vector<std::string> read = Decoded(label, "DataMatrix");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_NE(read[0].find("S000000000002"), std::string::npos) << read[0];

    // Short of codes: refused before staging; cancelled while staging: nothing published.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    try {
        SheetPictures::Run run = RunOf(sheets, {0, 1, 2});
        std::vector<std::string> written;
        SheetPictures::Write(run, &test::Shaper(), {}, written);
        ADD_FAILURE() << "written";
    } catch (const CodeShortageError&) {
    }
    LoadCodes(6);
    EXPECT_EQ(Write(RunOf(sheets, {0, 1, 2}), 2), "Операция отменена");
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(Staged().empty());

    // A staging folder a killed run left is removed at the next start; one whose run still
    // holds its lock (another copy's) stays, as does a name that is not a staging folder.
    const std::string killed = root_ + "/runtime/temp/sheet-export-0123456789abcdef0123456789abcdef";
    const std::string running = root_ + "/runtime/temp/sheet-export-fedcba9876543210fedcba9876543210";
    for (const std::string& folder : {killed, running, root_ + "/runtime/temp/sheet-export-kept"}) {
        fs::create_directories(folder);
        test::WriteFile(folder + "/lock", "");
    }
    const int held = ::open((running + "/lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    SheetPictures::RemoveStaleStaging();
    ::close(held);
    std::vector<std::string> left = Staged();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{root_ + "/runtime/temp/sheet-export-fedcba9876543210fedcba9876543210",
                                              root_ + "/runtime/temp/sheet-export-kept"}));
}

TEST_F(SheetPicturesTest, TheExportWritesTheChosenSheetsAndSaysHowMany) {
    const std::vector<JsonValue> sheets = Sheets(Fixture("sample-label.qx"), 5);
    owner_->choice = ExportChoice::Result{"png", 100};
    owner_->folder = folder_;
    dialogs_.answers["sheet-export-count"] = "yes";
    dialogs_.answers["output-warnings"] = "yes";
    auto exporting = [&](std::vector<int32_t> indices, bool all, int32_t marked) {
        std::vector<JsonValue> chosen;
        for (int32_t k : indices) chosen.push_back(sheets[size_t(k)]);
        return Ended([&] { RunToEnd(queue_, SheetExport::Export(*owner_, chosen, indices, all, marked, {})); });
    };
    ASSERT_EQ(exporting({2, 4}, false, 2), "ok");
    EXPECT_EQ(dialogs_.Find("sheet-export-count")->Text, "Экспортировать отмеченные листы (2)?");
    EXPECT_EQ(owner_->chooserTitle, "Экспорт листов");
    EXPECT_EQ(Files(), (std::vector<std::string>{"Лист 3.png", "Лист 5.png"}));
    EXPECT_EQ(owner_->status, "Экспорт завершён: 2 файла");
    EXPECT_EQ(NextCounter(), "3\n");
    // The counters' views show the numbers the sheets took.
    EXPECT_EQ(owner_->counterViews, 1);

    // All sheets never ask the count; existing files are asked about, and a refusal writes
    // nothing more.
    dialogs_.shown.clear();
    dialogs_.answers["sheet-output-conflicts"] = "cancel";
    ASSERT_EQ(exporting({0, 1, 2, 3, 4}, true, 2), "ok");
    EXPECT_EQ(dialogs_.Find("sheet-export-count"), nullptr);
    ASSERT_NE(dialogs_.Find("sheet-output-conflicts"), nullptr);
    EXPECT_NE(dialogs_.Find("sheet-output-conflicts")->Text.find("Лист 5.png"), std::string::npos);
    EXPECT_EQ(Files().size(), 2u);
    EXPECT_EQ(NextCounter(), "3\n");

    // As one PDF of every sheet.
    owner_->choice = ExportChoice::Result{"pdf", 300};
    owner_->target = out_ + "/Листы.pdf";
    ASSERT_EQ(exporting({0, 1, 2, 3, 4}, true, 0), "ok");
    EXPECT_EQ(owner_->suggested, "Листы.pdf");
    EXPECT_NE(Sh("pdfinfo " + Q(out_ + "/Листы.pdf")).find("Pages:           5"), std::string::npos);
    EXPECT_EQ(NextCounter(), "8\n");
    EXPECT_GE(owner_->counterViews, 2);
    const int views = owner_->counterViews;
    ASSERT_EQ(exporting({0, 1, 2, 3, 4}, true, 0), "ok");
    EXPECT_EQ(owner_->counterViews, views + 1);
}

// The composition file of the chosen sheets, as the sheet window's export writes it.
class CompositionExportTest : public SheetPicturesTest {
  protected:
    void SetUp() override {
        SheetPicturesTest::SetUp();
        const JsonValue label = Fixture("sample-label.qx");
        std::vector<int64_t> cells;
        for (int64_t i = 0; i < 5; ++i) cells.push_back(i * 21);
        composition_.emplace(LaidOut(templ_, std::vector<JsonValue>(5, label), cells));
        owner_->choice = ExportChoice::Result{"qxsheet", 300};
    }
    // The export of sheets `indices` (all of them when `all`), its pictures counted.
    std::string Export(const std::vector<int32_t>& indices, bool all = true) {
        std::vector<JsonValue> chosen;
        for (int32_t k : indices) chosen.push_back(composition_->Tree().Find("sheets")->Items()[size_t(k)]);
        SheetExport::CompositionScope scope;
        scope.Encode = [tree = composition_->SharedTree(), indices, validator = composition_->Validator()] {
            return Composition::EncodeScope(*tree, indices, validator);
        };
        scope.Picture = [this](const JsonValue&) -> std::optional<std::string> {
            ++pictures_;
            return "iVBORw0KGgo=";
        };
        return Ended([&] {
            RunToEnd(queue_, SheetExport::Export(*owner_, chosen, indices, all, int32_t(indices.size()),
                                                 std::move(scope)));
        });
    }
    std::optional<Composition> composition_;
    std::atomic<int> pictures_ = 0;
};

TEST_F(CompositionExportTest, TheFileHoldsTheChosenSheetsWithTheirPicturesAndNumbersNothing) {
    const std::string target = out_ + "/Компоновка.qxsheet";
    owner_->target = target;
    dialogs_.answers["sheet-export-count"] = "yes";
    const std::string stores = Stores();
    ASSERT_EQ(Export({1, 3}, false), "ok");
    EXPECT_EQ(owner_->offeredFormats.back(),
              (std::pair<std::string, std::string>{"qxsheet", "Компоновка листов (.qxsheet)"}));
    EXPECT_EQ(owner_->panelTitle, "Экспорт компоновки");
    EXPECT_EQ(owner_->suggested, "Компоновка.qxsheet");
    EXPECT_EQ(owner_->suggestedExtension, "qxsheet");

    // Read back as a composition: the two sheets, every label with the picture drawn once
    // for the one label text; no counter moved, no numbers question.
    const JsonValue read = Composition::Decode(test::ReadFile(target), composition_->Validator());
    const JsonValue::Array& sheets = read.Find("sheets")->Items();
    ASSERT_EQ(sheets.size(), 2u);
    for (size_t i = 0; i < sheets.size(); ++i) {
        JsonValue expected = composition_->Tree().Find("sheets")->Items()[i == 0 ? 1 : 3];
        ASSERT_GT(expected.Find("placements")->Size(), 0u);
        for (auto& member : expected.Find("placements")->Members()) {
            EXPECT_EQ(member.second.Find("previewPNGBase64")->AsString(), "");
            member.second.Set("previewPNGBase64", JsonValue::String("iVBORw0KGgo="));
        }
        EXPECT_EQ(JsonWriter::Compact(sheets[i]), JsonWriter::Compact(expected)) << i;
    }
    EXPECT_EQ(pictures_, 1);
    EXPECT_EQ(Stores(), stores);
    EXPECT_EQ(dialogs_.Find("print-counters"), nullptr);
    EXPECT_TRUE(Leftovers().empty());

    // A cancelled panel writes nothing.
    fs::remove(target);
    owner_->target = std::nullopt;
    ASSERT_EQ(Export({0, 1, 2, 3, 4}), "ok");
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(CompositionExportTest, TargetsThatAreNoPlainFileOfTheFolderAreRefused) {
    test::WriteFile(out_ + "/mine.qxsheet", "precious");
    fs::create_symlink(out_ + "/mine.qxsheet", out_ + "/link.qxsheet");
    ASSERT_EQ(::mkfifo((out_ + "/fifo.qxsheet").c_str(), 0600), 0);
    fs::create_directories(out_ + "/folder.qxsheet");
    struct Case {
        std::string target;
        std::string result;
    } cases[] = {
        {"", "Локальный файл"},
        {out_ + "/link.qxsheet", "LOCAL_FILE_REQUIRED"},
        {out_ + "/fifo.qxsheet", "LOCAL_FILE_REQUIRED"},
        {out_ + "/folder.qxsheet", "LOCAL_FILE_REQUIRED"},
        {out_ + "/missing/out.qxsheet", "DIRECTORY_MISSING"},
        {"relative.qxsheet", "LOCAL_FILE_REQUIRED"},
        {root_ + "/runtime/profile/inside.qxsheet", "PROTECTED_ROOT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        owner_->target = c.target;
        EXPECT_EQ(Export({0}), c.result);
    }
    EXPECT_EQ(test::ReadFile(out_ + "/mine.qxsheet"), "precious");
    EXPECT_TRUE(fs::is_directory(out_ + "/folder.qxsheet"));
    EXPECT_TRUE(Leftovers().empty());

    // Past 64 MiB nothing is written; an existing file is replaced whole.
    const std::string kept = out_ + "/kept.qxsheet";
    test::WriteFile(kept, "old");
    EXPECT_EQ(Ended([&] { SheetExport::WriteComposition(kept, std::string(SheetExport::kMaxComposition + 1, ' ')); }),
              "OUTPUT_LIMIT");
    EXPECT_EQ(test::ReadFile(kept), "old");
    owner_->target = kept;
    ASSERT_EQ(Export({0}), "ok");
    EXPECT_EQ(Composition::Decode(test::ReadFile(kept), composition_->Validator()).Find("sheets")->Size(), 1u);

    // A folder the user may not write to: refused with nothing left, except for root.
    fs::create_directories(out_ + "/locked");
    ::chmod((out_ + "/locked").c_str(), 0500);
    owner_->target = out_ + "/locked/out.qxsheet";
    const std::string answer = Export({0});
    ::chmod((out_ + "/locked").c_str(), 0700);
    if (::geteuid() == 0) {
        EXPECT_EQ(answer, "ok");
    } else {
        EXPECT_NE(answer, "ok");
        EXPECT_TRUE(Names(out_ + "/locked").empty());
    }
}

// A link at a picture's or the PDF's name is refused before anything is written; the file
// it points to outside the folder stays as it was.
TEST_F(SheetPicturesTest, APictureNameThatIsALinkIsRefused) {
    test::WriteFile(out_ + "/elsewhere.png", "precious");
    fs::create_symlink(out_ + "/elsewhere.png", folder_ + "/Лист 2.png");
    EXPECT_EQ(Ended([&] { SheetOutput::PictureTargets(folder_, {0, 1}, "png"); }), "LOCAL_FILE_REQUIRED");
    owner_->choice = ExportChoice::Result{"png", 100};
    owner_->folder = folder_;
    dialogs_.answers["output-warnings"] = "yes";
    const std::vector<JsonValue> sheets = Sheets(Fixture("sheets/label-58x40.qx"), 2);
    EXPECT_EQ(Ended([&] { RunToEnd(queue_, SheetExport::Export(*owner_, sheets, {0, 1}, true, 0, {})); }),
              "LOCAL_FILE_REQUIRED");
    EXPECT_EQ(test::ReadFile(out_ + "/elsewhere.png"), "precious");
    EXPECT_EQ(Files(), std::vector<std::string>{"Лист 2.png"});
    // The same for the PDF of the sheets.
    owner_->choice = ExportChoice::Result{"pdf", 300};
    owner_->target = folder_ + "/Лист 2.png";
    EXPECT_EQ(Ended([&] { RunToEnd(queue_, SheetExport::Export(*owner_, sheets, {0, 1}, true, 0, {})); }),
              "LOCAL_FILE_REQUIRED");
    EXPECT_EQ(test::ReadFile(out_ + "/elsewhere.png"), "precious");
}

}  // namespace
}  // namespace daduz::testing
