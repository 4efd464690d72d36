/*
 * Runs whole exports and reads the written files back with outside tools, so the checks rest on
 * what a decoder or converter sees. A test puts the label, format and target on the shared owner_,
 * sets the dialog answers and calls Export(). That gives "1" for a written file, a text starting
 * with "failed: " for a refusal, and "-1" or "0" when the run ends early without one. Where
 * nothing may be used up, the test compares Stores() taken before and after the call, and several
 * also check that no leftovers remain beside the target.
 */
#include "output/LabelExport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "data/WatchedFiles.h"
#include "output/ExportFixture.h"

namespace daduz::testing {
namespace {

class LabelExportTest : public ExportTest {
  protected:
    // The sample label's DataMatrix stands at its top right; ZXing finds it alone there.
    static std::vector<std::string> MatrixOf(const std::string& page) {
        const std::string crop = page + ".matrix.png";
        // The crop is 45% of the width and 60% of the height, measured from the top right corner.
        // +repage drops the offset that the crop would otherwise keep in the PNG.
        Sh("convert " + Q(page) + " -gravity NorthEast -crop 45%x60%+0+0 +repage " + Q(crop));
        return Decoded(crop, "DataMatrix");
    }
};

TEST_F(LabelExportTest, TheSampleLabelIsExportedTwiceWithTheNextNumberEachTime) {
    owner_->label = Fixture("sample-label.qx");
    owner_->file = temp_ + "/labels/sample-label.qx";
    // The counter starts at 1, so the first pass prints 000001 and the second 000002, which leaves
    // 3 as the stored next number.
    for (int n = 1; n <= 2; ++n) {
        const std::string pdf = out_ + "/" + std::to_string(n) + ".pdf";
        owner_->target = pdf;
        ASSERT_EQ(Export(), "1") << n;
        ASSERT_EQ(Sh("pdftoppm -r 300 -png " + Q(pdf) + " " + Q(out_ + "/p" + std::to_string(n))),
                  "");
        // pdftoppm adds the page number to the name it is given, so the first export's page is
        // p1-1.png.
        const std::string page = out_ + "/p" + std::to_string(n) + "-1.png";
        EXPECT_EQ(Decoded(page, "Code128"), (std::vector<std::string>{"ART-58040-17"}));
        const std::vector<std::string> matrix = MatrixOf(page);
        ASSERT_EQ(matrix.size(), 1u) << n;
        // (01)04601234567893 (11) the print date (21) the counter, six digits.
        EXPECT_EQ(matrix[0].substr(0, 18), "010460123456789311");
        // The fixed head is 2 + 14 + 2 = 18 characters and the date takes six more, so the counter
        // group begins at 24: "21" and then "000001" on the first pass. The date itself is not
        // compared, as it changes with the day of the run.
        EXPECT_EQ(matrix[0].substr(24), "2100000" + std::to_string(n));
    }
    EXPECT_EQ(Sh("jq -r '.counters[]' " + Q(CountersPath())), "3\n");
    // The numbers were asked about once per export, in the export's words.
    EXPECT_EQ(dialogs_.Ids(), (std::vector<std::string>{"print-counters", "print-counters"}));
    // shown[1] is the second export's question, hence number 000002.
    EXPECT_EQ(
        dialogs_.shown[1].Text,
        "Экспортировать этикетки с указанными номерами?\nСчётчик «Номер»: 000002 (1 этикетка)");
    EXPECT_EQ(owner_->chooserTitle, "Экспорт этикетки");
    EXPECT_EQ(owner_->offeredFormats, ExportChoice::DefaultFormats());
    EXPECT_EQ(owner_->panelTitle, "Экспорт этикетки");
    EXPECT_EQ(owner_->suggested, "Сыр «Российский» 200 г.pdf");
    EXPECT_EQ(owner_->suggestedExtension, "pdf");
    // The label's own folder does not exist: the documents folder is none too.
    EXPECT_EQ(owner_->panelFolder, std::nullopt);
    EXPECT_EQ(owner_->status, "");
    // One refresh of the counter view for each of the two exports.
    EXPECT_EQ(owner_->counterViews, 2);
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(LabelExportTest, EachFormatIsWhatItsOwnReaderReads) {
    owner_->label = Fixture("sample-label.qx");
    owner_->choice = ExportChoice::Result{"svg", 300};
    owner_->target = out_ + "/label.svg";
    ASSERT_EQ(Export(), "1");
    // The decoder needs pixels, so the SVG is drawn at 300 dpi first; the white background fills
    // what the drawing leaves transparent.
    ASSERT_EQ(Sh("rsvg-convert -d 300 -p 300 -b white -o " + Q(out_ + "/svg.png") + " " +
                 Q(out_ + "/label.svg")),
              "");
    EXPECT_EQ(Decoded(out_ + "/svg.png", "Code128"), (std::vector<std::string>{"ART-58040-17"}));

    owner_->choice = ExportChoice::Result{"jpeg", 300};
    owner_->target = out_ + "/label.jpg";
    ASSERT_EQ(Export(), "1");
    // The format is called "jpeg", but the suggested name and extension use "jpg".
    EXPECT_EQ(owner_->suggested, "Сыр «Российский» 200 г.jpg");
    EXPECT_EQ(owner_->suggestedExtension, "jpg");
    EXPECT_EQ(Sh("identify -format '%m %x %y %U %w' " + Q(out_ + "/label.jpg")),
              "JPEG 300 300 PixelsPerInch 686");

    owner_->choice = ExportChoice::Result{"png", 600};
    owner_->target = out_ + "/label.png";
    // With a documents folder that exists, the save panel opens there; the first test has none and
    // expects no folder.
    owner_->documents = temp_;
    ASSERT_EQ(Export(), "1");
    EXPECT_EQ(owner_->panelFolder, temp_);
    // The width is rounded for each resolution by itself: 1371 pixels at 600 dpi, not twice the
    // 686 found at 300.
    EXPECT_EQ(Sh("identify -format '%m %w' " + Q(out_ + "/label.png")), "PNG 1371");
    // ZXing's own scaling trips over a picture this fine; read at full size.
    EXPECT_EQ(Decoded(out_ + "/label.png", "Code128 -noscale"),
              (std::vector<std::string>{"ART-58040-17"}));
}

TEST_F(LabelExportTest, TheSelectedBarcodeIsExportedAlone) {
    owner_->label = Fixture("labels/barcodes-linear.qx");
    const std::string first = test::Id(test::Elements(*owner_->label)[0]);
    owner_->selected = first;
    owner_->choice = ExportChoice::Result{"png", 300};
    owner_->target = out_ + "/code.png";
    // The argument true exports the selected barcode instead of the whole label.
    ASSERT_EQ(Export(true), "1");
    EXPECT_EQ(owner_->suggested, "Линейные коды — штрихкод.png");
    EXPECT_EQ(Decoded(out_ + "/code.png"), (std::vector<std::string>{"123456"}));
    // The picture is the barcode's own size, not the label's.
    EXPECT_LT(std::stoi(Sh("identify -format '%h' " + Q(out_ + "/code.png"))), 300);

    // Nothing selected, or a text: the writer's own refusals.
    owner_->selected.reset();
    EXPECT_EQ(Export(true), "failed: Выберите один штрихкод");
    // Changed on a copy that then replaces the owner's label. The selection has to be set again,
    // because the case above cleared it, and without it the earlier refusal would come back.
    JsonValue hidden = *owner_->label;
    test::Elements(hidden).Items()[0].Set("hidden", JsonValue::Bool(true));
    owner_->label = hidden;
    owner_->selected = first;
    EXPECT_EQ(Export(true),
              "failed: Скрытый штрихкод нельзя экспортировать. Включите видимость слоя.");
    // Still the one panel of the successful export: both refusals came before a target was asked
    // for.
    EXPECT_EQ(owner_->panels, 1);
}

TEST_F(LabelExportTest, ATableLabelExportsThePreviewedRow) {
    owner_->label = Fixture("labels/table-article.qx");
    Connect(*owner_->label, std::string(DADUZ_TEST_DATA) + "/tables/small.csv");
    // Rows count from 0, so 1 is the table's second row and the barcode reads A-2; an export that
    // sets no row gives A-1, as the tests of saved values below show.
    owner_->Rows().Set(owner_->label->Find("id")->AsString(), 1);
    owner_->choice = ExportChoice::Result{"png", 300};
    owner_->target = out_ + "/row.png";
    ASSERT_EQ(Export(), "1");
    EXPECT_EQ(Decoded(out_ + "/row.png", "Code128"), (std::vector<std::string>{"A-2"}));
    // The same label with the row's values written in draws the same picture.
    JsonValue written = Fixture("labels/table-article.qx");
    // Without its variables the label depends on no table, so the texts written in below are what
    // gets drawn.
    written.Remove("variables");
    test::Elements(written).Items()[0].Set("text", JsonValue::String("Кофе"));
    test::Elements(written).Items()[1].Set("barcodeValue", JsonValue::String("A-2"));
    owner_->label = written;
    owner_->target = out_ + "/written.png";
    ASSERT_EQ(Export(), "1");
    // compare counts the differing pixels and prints the count to stderr, which is why stderr is
    // redirected. null: discards the difference picture, and the closing true hides the exit
    // status, which is not zero when pictures differ.
    EXPECT_EQ(Sh("compare -metric AE " + Q(out_ + "/row.png") + " " + Q(out_ + "/written.png") +
                 " null: 2>&1; true"),
              "0");
    // No counters, no question.
    EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(LabelExportTest, ATableThatCannotBeReadStopsTheWholeLabelButNotItsOtherBarcodes) {
    JsonValue label = Fixture("labels/table-article.qx");
    JsonValue plain = test::Element("code128", 3, 36, 40, 3);
    plain.Set("barcodeValue", JsonValue::String("PLAIN-1"));
    // The added barcode has a fixed value and shares the label with elements that read the table,
    // so one label serves both halves of the test.
    test::Elements(label).Items().push_back(plain);
    owner_->label = label;
    const std::string id = Connect(label, std::string(DADUZ_TEST_DATA) + "/tables/small.csv");
    // The stored copy of the table is damaged.
    for (const auto& entry : fs::directory_iterator(owner_->State().Library().Folder()))
        if (entry.path().filename().string().find(id) != std::string::npos)
            test::WriteFile(entry.path().string(), "damaged");
    // Without this the library could answer from memory and the damaged file would go unread.
    owner_->State().Library().ResetCache();
    owner_->target = out_ + "/row.pdf";
    // One element without its row is enough to refuse the whole label; nothing is exported in
    // part.
    EXPECT_EQ(Export(), "failed: Нет строки для вывода");
    // A barcode that reads no table goes out (its low bars asked about).
    dialogs_.answers["output-warnings"] = "yes";
    owner_->selected = test::Id(plain);
    owner_->choice = ExportChoice::Result{"png", 300};
    owner_->target = out_ + "/plain.png";
    // The message is built from the last dialog only if there is one, since back() on an empty
    // vector is undefined.
    EXPECT_EQ(Export(true), "1") << (dialogs_.shown.empty() ? "" : dialogs_.shown.back().Text);
    EXPECT_EQ(Decoded(out_ + "/plain.png"), (std::vector<std::string>{"PLAIN-1"}));
}

TEST_F(LabelExportTest, AMissingTableFileIsAskedAboutOnEveryExport) {
    const std::string csv = temp_ + "/small.csv";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/tables/small.csv", csv);
    owner_->label = Fixture("labels/table-article.qx");
    Connect(*owner_->label, csv, true);
    // Removed after connecting, so the library already holds the saved values that the second
    // export prints.
    fs::remove(csv);
    owner_->target = out_ + "/saved.pdf";
    const std::string before = Stores();
    dialogs_.answers["print-saved-table"] = "cancel";
    EXPECT_EQ(Export(), "-1");
    EXPECT_FALSE(fs::exists(out_ + "/saved.pdf"));
    EXPECT_EQ(dialogs_.shown.back().Text,
              "Товары: Файл не найден: small.csv\nИспользовать сохранённые значения для вывода?");
    dialogs_.answers["print-saved-table"] = "yes";
    EXPECT_EQ(Export(), "1");
    Sh("pdftoppm -r 300 -png " + Q(out_ + "/saved.pdf") + " " + Q(out_ + "/saved"));
    EXPECT_EQ(Decoded(out_ + "/saved-1.png"), (std::vector<std::string>{"A-1"}));
    // One question per export: the first was cancelled and the second answered yes, and neither
    // answer spares the next export its question.
    EXPECT_EQ(dialogs_.Ids(), (std::vector<std::string>{"print-saved-table", "print-saved-table"}));
    EXPECT_EQ(Stores(), before);
}

TEST_F(LabelExportTest, AWatchedTableReplacedByAFifoOrAnOversizedFileIsAskedAbout) {
    const std::string csv = temp_ + "/small.csv";
    for (const char* replacement : {"fifo", "oversized"}) {
        // copy_file fails if the target exists, while removing a path that is not there is no
        // error, so each run can begin with both lines.
        fs::remove(csv);
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/tables/small.csv", csv);
        owner_->label = Fixture("labels/table-article.qx");
        Connect(*owner_->label, csv, true);
        fs::remove(csv);
        if (std::string(replacement) == "fifo") {
            // Opening a FIFO for reading normally blocks until a writer comes, so code that simply
            // opened this path would hang the test.
            ASSERT_EQ(::mkfifo(csv.c_str(), 0600), 0);
        } else {
            std::ofstream big(csv, std::ios::binary);
            big << "Артикул;Наименование\n";
            // Seeking past the end and writing one byte gives a file of 64 MiB + 1 = 67108865
            // bytes without writing all that data.
            big.seekp(64 * 1024 * 1024);
            big << "x";
        }
        // The window's watch looks at the files as its timer would; nothing waits on the FIFO.
        for (int pass = 0; pass < 3; ++pass)
            RunToEnd(queue_, WatchedFiles::PollWatched(owner_->State()));
        // dialogs_ lives through both runs, so the first run's question must go before Ids() is
        // compared with a single entry.
        dialogs_.shown.clear();
        dialogs_.answers["print-saved-table"] = "yes";
        owner_->choice = ExportChoice::Result{"png", 300};
        owner_->target = out_ + "/" + replacement + ".png";
        const std::string before = Stores();
        EXPECT_EQ(Export(), "1") << replacement;
        ASSERT_EQ(dialogs_.Ids(), (std::vector<std::string>{"print-saved-table"})) << replacement;
        // "Товары", then "Товары (2)": each run connects the table again.
        EXPECT_EQ(dialogs_.shown[0].Text.rfind("Товары", 0), 0u) << dialogs_.shown[0].Text;
        EXPECT_NE(dialogs_.shown[0].Text.find(": Файл недоступен для чтения."), std::string::npos)
            << dialogs_.shown[0].Text;
        // The saved values print.
        EXPECT_EQ(Decoded(*owner_->target, "Code128"), (std::vector<std::string>{"A-1"}))
            << replacement;
        EXPECT_EQ(Stores(), before);
        fs::remove(csv);
    }
}

TEST_F(LabelExportTest, MarkingCodesAreTakenOncePerExportedFile) {
    LoadCodes(3);
    owner_->label = Fixture("labels/honest-sign.qx");
    owner_->choice = ExportChoice::Result{"png", 300};
    std::vector<std::string> read;
    // Each pass writes its own file and so takes a code of its own: of three loaded codes two end
    // up printed, one stays free and none is left in reserve.
    for (int n = 1; n <= 2; ++n) {
        owner_->target = out_ + "/code" + std::to_string(n) + ".png";
        ASSERT_EQ(Export(), "1");
        const std::vector<std::string> codes = Decoded(*owner_->target, "DataMatrix");
        ASSERT_EQ(codes.size(), 1u);
        read.push_back(codes[0]);
    }
    EXPECT_NE(read[0], read[1]);
    // "01" followed by the product's 14 digits, 04600000000008. The rest of the code differs
    // between the two files, so only this part is looked for.
    for (const std::string& code : read)
        EXPECT_NE(code.find("0104600000000008"), std::string::npos) << code;
    // A run with marking codes asks nothing.
    EXPECT_TRUE(dialogs_.shown.empty());
    EXPECT_EQ(Sh(std::string(DADUZ_CODES_TOOL) + " products"),
              "04600000000008 Название не указано: загружено 3, свободно 1, в резерве 0, "
              "напечатано 2\n");
}

TEST_F(LabelExportTest, WithoutAFreeCodeTheShortageIsShownAndNothingWritten) {
    // One code is loaded, but for another product. Codes are counted per product, so the question
    // still says one is needed and none is there.
    LoadCodes(1, "04600000000015");
    owner_->label = Fixture("labels/honest-sign.qx");
    owner_->target = out_ + "/none.pdf";
    // "yes" takes the offer to load codes: the code window opens once, and the export still ends
    // without a file.
    dialogs_.answers["mark-shortage"] = "yes";
    const std::string before = Stores();
    EXPECT_EQ(Export(), "-1");
    ASSERT_EQ(dialogs_.Ids(), (std::vector<std::string>{"mark-shortage"}));
    EXPECT_EQ(dialogs_.shown[0].Title, "Печать");
    EXPECT_EQ(dialogs_.shown[0].Text, "Нужно 1 кодов, есть 0\n04600000000008");
    EXPECT_EQ(dialogs_.shown[0].Plan.Buttons.back().Action.Caption, "Загрузить коды");
    EXPECT_EQ(owner_->codeWindows, 1);
    // The shortage is found before the save panel would open.
    EXPECT_EQ(owner_->panels, 0);
    EXPECT_FALSE(fs::exists(out_ + "/none.pdf"));
    EXPECT_EQ(Stores(), before);
}

TEST_F(LabelExportTest, EveryQuestionDeclinedWritesNothing) {
    JsonValue broken = Fixture("sample-label.qx");
    // Element 4 is the article barcode, and an empty value cannot be encoded.
    test::Elements(broken).Items()[4].Set("barcodeValue", JsonValue::String(""));
    // asked shows how far each run got. Cancelling the format dialog comes before any question,
    // and a barcode error is reported in place of the question about numbers. The save panel opens
    // after that question, so the last two cases list it although they stop later.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> asked;
    } cases[] = {
        {"the format dialog cancelled", [&] { owner_->choice.reset(); }, {}},
        {"the numbers declined",
         [&] { dialogs_.answers["print-counters"] = "cancel"; },
         {"print-counters"}},
        {"an unencodable barcode", [&] { owner_->label = broken; }, {"message"}},
        {"the save panel cancelled", [&] { owner_->target.reset(); }, {"print-counters"}},
        {"the label edited while the panel was open",
         [&] { owner_->onSave = [&] { ++owner_->version; }; },
         {"print-counters"}},
    };
    // The cases share owner_ and dialogs_, so everything a case may change is set back first.
    // arrange runs after these defaults, or they would overwrite what it sets up.
    for (const Case& c : cases) {
        owner_->label = Fixture("sample-label.qx");
        owner_->choice = ExportChoice::Result{"pdf", 300};
        owner_->target = out_ + "/never.pdf";
        owner_->onSave = nullptr;
        dialogs_.answers["print-counters"] = "yes";
        dialogs_.shown.clear();
        // Taken before the run, so numbers reserved for a declined export must be back in the
        // store by the time it returns.
        const std::string before = Stores();
        c.arrange();
        const std::string answer = Export();
        EXPECT_TRUE(answer == "-1" || answer == "0") << c.name << ": " << answer;
        EXPECT_EQ(dialogs_.Ids(), c.asked) << c.name;
        EXPECT_FALSE(fs::exists(out_ + "/never.pdf")) << c.name;
        EXPECT_EQ(Stores(), before) << c.name;
    }
    // A successful export leaves the status empty, as the first test shows; these runs leave its
    // text alone.
    EXPECT_EQ(owner_->status, "не тронута");
}

TEST_F(LabelExportTest, AnUnencodableBarcodeIsListedByItsName) {
    JsonValue broken = Fixture("sample-label.qx");
    test::Elements(broken).Items()[4].Set("barcodeValue", JsonValue::String(""));
    owner_->label = broken;
    owner_->target = out_ + "/never.pdf";
    EXPECT_EQ(Export(), "-1");
    ASSERT_EQ(dialogs_.Ids(), (std::vector<std::string>{"message"}));
    // \x1F parts the heading from the list of errors. The comparison ends after the barcode's
    // name, so the reason that follows may be worded freely.
    const std::string head =
        "Печать и экспорт недоступны. Исправьте перечисленные ниже ошибки.\x1F«Штрихкод "
        "артикула»: ";
    EXPECT_EQ(dialogs_.shown[0].Text.substr(0, head.size()), head);
}

TEST_F(LabelExportTest, RefusedTargetsReserveNothing) {
    owner_->label = Fixture("labels/honest-counter.qx");
    LoadCodes(5);
    // A first export leaves both stores in place.
    owner_->target = out_ + "/first.pdf";
    ASSERT_EQ(Export(), "1");
    fs::create_directories(out_ + "/folder.pdf");
    test::WriteFile(out_ + "/mine.pdf", "precious");
    fs::create_symlink(out_ + "/mine.pdf", out_ + "/link.pdf");
    ASSERT_EQ(::mkfifo((out_ + "/fifo.pdf").c_str(), 0600), 0);
    // Mode 0500 lets the owner list and enter the folder but not create files in it. The mode is
    // put back at the end, so that the folder's contents can be removed again.
    fs::create_directories(out_ + "/locked");
    ::chmod((out_ + "/locked").c_str(), 0500);
    // refusal is only the start of the expected answer: "failed: DIRECTORY_MISSING: " matches
    // whatever detail follows it.
    struct Case {
        std::string target;
        std::string refusal;
    } cases[] = {
        {out_ + "/link.pdf", "failed: SYMLINK_REFUSED: " + out_ + "/link.pdf"},
        {out_ + "/fifo.pdf",
         "failed: Не удалось заменить файл: " + out_ + "/fifo.pdf (это не обычный файл)"},
        {out_ + "/folder.pdf",
         "failed: Не удалось заменить файл: " + out_ + "/folder.pdf (это папка)"},
        {out_ + "/missing/out.pdf", "failed: DIRECTORY_MISSING: "},
        {"relative.pdf", "failed: LOCAL_FILE_REQUIRED: "},
        {"", "failed: Выберите файл на устройстве."},
        {root_ + "/runtime/profile/inside.pdf", "failed: PROTECTED_ROOT: "},
    };
    for (const Case& c : cases) {
        owner_->target = c.target;
        // Taken anew for each target, so a failure names the target that used up a number or a
        // code.
        const std::string before = Stores();
        const std::string answer = Export();
        EXPECT_EQ(answer.substr(0, c.refusal.size()), c.refusal) << c.target;
        EXPECT_EQ(Stores(), before) << c.target;
        EXPECT_TRUE(Leftovers().empty()) << c.target;
    }
    // The link pointed at this file, so its old text shows that the export did not write through
    // the link.
    EXPECT_EQ(test::ReadFile(out_ + "/mine.pdf"), "precious");
    // A folder the user may not write to: refused, except for root, who may.
    owner_->target = out_ + "/locked/out.pdf";
    const std::string before = Stores();
    const std::string answer = Export();
    // Root passes over the permission bits, so the same export succeeds there and does use up its
    // number and code.
    if (::geteuid() == 0) {
        EXPECT_EQ(answer, "1");
    } else {
        EXPECT_EQ(answer.substr(0, 8), "failed: ");
        EXPECT_EQ(Stores(), before);
    }
    EXPECT_TRUE(Leftovers().empty());
    ::chmod((out_ + "/locked").c_str(), 0700);
}

TEST_F(LabelExportTest, ATargetTurnedIntoALinkAfterThePanelIsRefused) {
    owner_->label = Fixture("sample-label.qx");
    const std::string target = out_ + "/late.pdf";
    test::WriteFile(out_ + "/other.pdf", "other");
    owner_->target = target;
    // The label's version may be read before the panel too. The flag holds the link back until the
    // target has been chosen, when the name is still free.
    bool armed = false;
    owner_->onSave = [&] { armed = true; };
    // The still-current check reads the label's version after the panel: the name becomes
    // a link then, before anything is written.
    owner_->onChangeKey = [&] {
        // The version can be read more than once, and create_symlink throws if the name exists,
        // hence the second condition.
        if (armed && !fs::is_symlink(target)) {
            fs::create_symlink(out_ + "/other.pdf", target);
        }
    };
    const std::string before = Stores();
    const std::string answer = Export();
    EXPECT_EQ(answer.substr(0, 8), "failed: ") << answer;
    // Unchanged text here means that nothing was written through the link.
    EXPECT_EQ(test::ReadFile(out_ + "/other.pdf"), "other");
    EXPECT_EQ(Stores(), before);
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(LabelExportTest, RefusedPicturesStopBeforeAnythingIsWritten) {
    for (const char* name :
         {"labels/refused/image-too-wide.qx", "labels/refused/image-png-declared-jpeg.qx"}) {
        owner_->label = Fixture(name);
        owner_->target = out_ + "/picture.pdf";
        const std::string before = Stores();
        const std::string answer = Export();
        // The two pictures are refused for different reasons, so just the common prefix is
        // compared.
        EXPECT_EQ(answer.substr(0, 8), "failed: ") << name << ": " << answer;
        EXPECT_FALSE(fs::exists(out_ + "/picture.pdf")) << name;
        EXPECT_EQ(Stores(), before) << name;
    }
}

}  // namespace
}  // namespace daduz::testing
