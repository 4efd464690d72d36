// Export of the open label in the real program: Control+E, the format and the resolution
// picked with the keys, the numbers question and a path typed into the save panel, each
// file read back by ZXing; a label whose barcode cannot be drawn is stopped with its list,
// and a table label whose file is gone asks before it uses the saved values.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/display/ExportDisplay.h"
#include "core/base/Sha256.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"
#include "data/DaduzSourcesFile.h"
#include "data/DataWindowState.h"
#include "data/TableReader.h"
#include "data/TableRefresh.h"

namespace daduz::testing {
namespace {

// Runs the real program on label files prepared on disk, drives it by window titles and keys, and
// judges it by what it leaves behind: pictures in out_ and the stores in its profile. Each test
// writes its label into labels_ before the program starts, since the path is a start argument. The
// tests of refused exports compare Stores() from before and after, so a number or code taken by an
// export that never happened shows up. Windows are found by title, and the export choice and the
// save panel share one, so the choice has to be closed before a path is typed.
class ExportDisplayTest : public ExportDisplay {
  protected:
    void SetUp() override {
        ExportDisplay::SetUp();
        labels_ = temp_ + "/labels";
        fs::create_directories(labels_);
    }
    // Returns the path of a copy, so nothing the program does to the open label reaches the test
    // data. The copy does not overwrite: a name can be used once per test, and a second use
    // throws.
    std::string Label(const std::string& from, const std::string& name) {
        const std::string path = labels_ + "/" + name;
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/" + from, path);
        return path;
    }
    std::string Profile() const { return root_ + "/runtime/profile"; }
    // One string for the state of both stores: a hash for a file that exists, "-" for one that
    // does not. With neither present it is "- - ", so a store that is created, removed or changed
    // makes the strings differ.
    std::string Stores() {
        std::string hashes;
        for (const char* name : {"/field-counters.json", "/honest-codes.json"}) {
            std::error_code e;
            const std::string path = Profile() + name;
            // The error_code overload makes a failed lookup count as a missing file instead of
            // throwing.
            hashes += fs::exists(path, e) ? Sha256::Hex(FileText(path)) + " " : "- ";
        }
        return hashes;
    }
    // Control+E on the main window until the export choice shows.
    bool Choice(Process& program) {
        return PressUntil(program, "^Daduz Dorvane$", "ctrl+e",
                          [&] { return !Named(program, kTitle).empty(); });
    }
    // This overload hides the inherited one of the same name, so the call below has to be
    // qualified.
    bool PickWithKeys(Process& program, const std::string& to, int steps, const std::string& shown) {
        return ExportDisplay::PickWithKeys(program, kTitle, to, steps, shown);
    }

    static constexpr const char* kTitle = "^Экспорт этикетки$";
    std::string labels_;
};

TEST_F(ExportDisplayTest, TheSampleLabelIsExportedTwiceAsPngWithItsNextNumbers) {
    const std::string label = Label("sample-label.qx", "sample.qx");
    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    ASSERT_TRUE(Shows(program, "Сыр «Российский» 200 г")) << last_;
    // Both rounds run in one process. The second shows that the first export's number is not given
    // again, and that the choice opens on PDF again although PNG was picked before.
    for (int n = 1; n <= 2; ++n) {
        ASSERT_TRUE(Choice(program)) << program.Err();
        ASSERT_TRUE(Shows(program, "push button | PDF (.pdf) |")) << last_;
        ASSERT_TRUE(PickWithKeys(program, "PDF (.pdf)", 2, "PNG (.png)")) << last_;
        // The resolution ends as it began. What the step leaves is the focus on this button, from
        // which the two Tabs below are counted.
        ASSERT_TRUE(PickWithKeys(program, "300 dpi", 2, "300 dpi")) << last_;
        // From the resolution past "Отмена" to "Продолжить".
        ASSERT_TRUE(PressOn(program, kTitle, "Tab") && PressOn(program, kTitle, "Tab"));
        ASSERT_TRUE(CloseByKey(program, kTitle, "Return")) << program.Err();
        ASSERT_TRUE(WindowOf(program, "^Подтверждение$")) << program.Err();
        ASSERT_TRUE(Shows(program, "Экспортировать этикетки с указанными номерами?")) << last_;
        ASSERT_TRUE(CloseByKey(program, "^Подтверждение$", "Return")) << program.Err();
        // The save panel carries the same title.
        const std::string png = out_ + "/" + std::to_string(n) + ".png";
        // The choice must already be gone here, or the path could be typed into it instead of the
        // panel.
        ASSERT_TRUE(TypeInto(program, kTitle, png)) << program.Err();
        ASSERT_TRUE(Until([&] { return fs::exists(png); }, 60s)) << program.Err();
        // A file exists as soon as it is created, perhaps before its last bytes are written; the
        // pause lets the picture be finished before it is decoded.
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(Decoded(png, "Code128"), (std::vector<std::string>{"ART-58040-17"})) << n;
        // Only the top right part, 45% of the width and 60% of the height, is searched for the
        // Data Matrix.
        const std::vector<std::string> matrix = Decoded(png, "DataMatrix", "45%x60%+0+0");
        ASSERT_EQ(matrix.size(), 1u) << n;
        // The expected tail is eight characters long because n has one digit: 21000001 in the
        // first round, 21000002 in the second.
        EXPECT_EQ(matrix[0].substr(matrix[0].size() - 8), "2100000" + std::to_string(n))
            << matrix[0];
    }
    // Numbers 1 and 2 are used, so 3 is next. jq prints a line per counter, so the match also
    // requires that the store holds exactly one.
    EXPECT_EQ(
        Trim(Tool({"jq", "-r", ".counters[]", Profile() + "/field-counters.json"}).value_or("")),
        "3");
}

// The toolbar's "Экспорт" works on a label opened from the command line, as its key does;
// a screen reader presses it, so a disabled button fails here.
TEST_F(ExportDisplayTest, TheToolbarsExportButtonOpensTheChoice) {
    const std::string label = Label("sample-label.qx", "sample.qx");
    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    ASSERT_TRUE(Shows(program, "Сыр «Российский» 200 г")) << last_;
    ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, "--button", std::to_string(program.Pid()), "Экспорт"}))
        << program.Err();
    ASSERT_TRUE(Until([&] { return !Named(program, kTitle).empty(); })) << Windows();
    ASSERT_TRUE(Shows(program, "push button | PDF (.pdf) |")) << last_;
    ASSERT_TRUE(CloseByKey(program, kTitle, "Escape")) << program.Err();
    // Leaving the choice with Escape must not write a file.
    EXPECT_TRUE(fs::is_empty(out_));
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// "Экспорт последовательности" from the File menu on the label's one Code 128: the form
// taken as it opens with Return, a folder typed into its panel, three files that decode to
// 1, 2 and 3.
TEST_F(ExportDisplayTest, TheBarcodeSequenceWritesThreeFilesThatDecode) {
    JsonValue document = StrictJson::ParseDocument(
        FileText(std::string(DADUZ_TEST_DATA) + "/labels/barcodes-linear.qx"));
    JsonValue::Array& elements = document.Find("elements")->Items();
    // elements refers into document, so the cut shows in the file written below. With one element
    // left, Control+A selects just that barcode.
    elements.resize(1);
    const std::string label = labels_ + "/code128.qx";
    { std::ofstream(label) << JsonWriter::Indented(document); }
    // The temporary stream above closes at the end of its statement, so the label is complete on
    // disk before the program opens it.
    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    constexpr const char* kForm = "^Последовательность штрихкодов$";
    ASSERT_TRUE(PressOn(program, "^Daduz Dorvane$", "ctrl+a"));
    ASSERT_TRUE(OpenByMenu(program, "Down", kForm, "Экспорт последовательности")) << program.Err();
    ASSERT_TRUE(Shows(program, "Количество 1–10000")) << last_;
    ASSERT_TRUE(CloseByKey(program, kForm, "Return")) << program.Err();
    // The panel's title carries the count and the resolution, so finding it also checks that the
    // form was accepted with 3 pictures at 300 DPI.
    ASSERT_TRUE(TypeInto(program, "^Папка для 3 PNG, 300 DPI$", out_)) << program.Err();
    // Waiting for all three files first lets one pause below serve for the whole set. The names
    // have five digits, from barcode-00001.png to barcode-00003.png.
    for (int n = 1; n <= 3; ++n) {
        const std::string png = out_ + "/barcode-0000" + std::to_string(n) + ".png";
        ASSERT_TRUE(Until([&] { return fs::exists(png); }, 60s)) << program.Err();
    }
    std::this_thread::sleep_for(500ms);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(Decoded(out_ + "/barcode-0000" + std::to_string(n) + ".png", "Code128"),
                  (std::vector<std::string>{std::to_string(n)}));
    }
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// The export choice still opens and is accepted as it stands; the refusal comes after it and names
// the element at fault. The test relies on index 4 of the sample's elements being the barcode that
// the message names.
TEST_F(ExportDisplayTest, ALabelWhoseBarcodeCannotBeDrawnIsStoppedWithItsList) {
    JsonValue document =
        StrictJson::ParseDocument(FileText(std::string(DADUZ_TEST_DATA) + "/sample-label.qx"));
    // Code 128 refuses a character outside its set.
    (*document.Find("elements"))[4].Set("barcodeValue", JsonValue::String("ART\xE2\x82\xAC"));
    const std::string label = labels_ + "/broken.qx";
    { std::ofstream(label) << JsonWriter::Indented(document); }
    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    // Taken once the window is up, so that a store written before that is not blamed on the
    // export.
    const std::string before = Stores();
    ASSERT_TRUE(Choice(program)) << program.Err();
    ASSERT_TRUE(CloseByKey(program, kTitle, "Return")) << program.Err();
    ASSERT_TRUE(Shows(program, "Печать и экспорт недоступны")) << last_;
    EXPECT_NE(last_.find("«Штрихкод артикула»"), std::string::npos) << last_;
    ASSERT_TRUE(CloseByKey(program, "^Сообщение$", "Return")) << program.Err() << Windows();
    EXPECT_TRUE(fs::is_empty(out_));
    EXPECT_EQ(Stores(), before);
}

// The order matters: the table is connected while its file exists, the file is then removed, and
// only after that does the program start and find the source gone.
TEST_F(ExportDisplayTest, ATableLabelWhoseFileIsGoneAsksAndEscapeWritesNothing) {
    const std::string label = Label("labels/table-article.qx", "table.qx");
    const std::string csv = temp_ + "/small.csv";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/tables/small.csv", csv);
    {
        // The table connected as the label's main source, in the program's own profile.
        Paths::ResetRootForTesting();
        // The program has not run yet, so its profile folder has to be made here.
        fs::create_directories(Profile());
        DataWindowState state(Profile());
        const TableData table =
            TableReader::CSV(FileText(csv), std::nullopt, "auto", true, {}, nullptr, 1);
        // Every column is connected, by index from zero: a table of three gives 0, 1 and 2.
        std::set<int32_t> columns;
        for (int32_t i = 0; i < static_cast<int32_t>(table.Columns().size()); ++i)
            columns.insert(i);
        const std::string id =
            TableRefresh::StoreConnectedTable(state, table, csv, "Товары", columns, false, false);
        DaduzSourcesFile sources(Profile() + "/daduz-data.json");
        // The source is tied to the id inside the label file, not to its path, so the id is read
        // from the copy that the program will open.
        const std::string labelId =
            StrictJson::ParseDocument(FileText(label)).Find("id")->AsString();
        ASSERT_EQ(sources.SetDaduzSources(labelId, id, {}, {}), std::nullopt);
        Paths::ResetRootForTesting();
    }
    fs::remove(csv);
    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    const std::string before = Stores();
    const std::string question = "^Подтверждение$";
    // Not Choice(), which waits for the export choice: here the same key must bring up the
    // question first.
    ASSERT_TRUE(PressUntil(program, "^Daduz Dorvane$", "ctrl+e", [&] {
        return !Named(program, question).empty();
    })) << program.Err();
    ASSERT_TRUE(Shows(program, "Использовать сохранённые значения для вывода?")) << last_;
    EXPECT_NE(last_.find("Товары: Файл не найден: small.csv"), std::string::npos) << last_;
    ASSERT_TRUE(CloseByKey(program, question, "Escape")) << program.Err();
    // No export choice follows, nothing is written.
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(Named(program, kTitle).empty());
    EXPECT_TRUE(fs::is_empty(out_));
    EXPECT_EQ(Stores(), before);
}

}  // namespace
}  // namespace daduz::testing
