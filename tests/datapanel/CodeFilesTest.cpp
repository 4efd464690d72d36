// Reloading a label's code files from their sources over a real code store, and the lines
// of the marking-code card.
#include "datapanel/CodeFileRefresh.h"
#include "datapanel/HonestCard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "codes/CodeVault.h"
#include "codes/HonestCodeStore.h"
#include "codes/HonestFiles.h"
#include "core/base/Errors.h"
#include "data/DataTestState.h"
#include "data/TableData.h"

namespace daduz::testing {
namespace {

const std::string kGtin = "04600000000008";

// Builds a code in GS1 form: 01 with the GTIN, 21 with the serial, a group separator, then the
// tail. Code(1) has the serial S000000000001, whose 13 characters fit the buffer. The last literal
// is split because "\x1D93d" would be read as one long hex escape.
std::string Code(int n, const std::string& gtin = kGtin) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "S%012d", n);
    return "01" + gtin + "21" + serial + "\x1D" "93dGVz";
}

class CodeFilesTest : public DataStateTest {
  protected:
    void SetUp() override {
        DataStateTest::SetUp();
        // The vault and the snapshot are reset through static calls, so without these two lines
        // state could pass from one test to the next.
        CodeVault::ResetForTesting();
        HonestCodeStore::InvalidateSnapshot();
        store_ = std::make_unique<HonestCodeStore>(profile_ + "/honest-codes.json");
        // The same organisation is named in Load when the source is built; change both together.
        store_->SelectOrganisation("1234567894");
        dir_ = root_ + "/files";
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // The store goes before the base fixture is torn down, the reverse of SetUp.
        store_.reset();
        HonestCodeStore::InvalidateSnapshot();
        DataStateTest::TearDown();
    }
    // A code file written and loaded: its record in the store.
    HonestFile Load(const std::string& name, int from, int count, const std::string& extra = "") {
        // The name identifies the record in the search below, so each test has to use a different
        // name for each file.
        const std::string path = dir_ + "/" + name;
        std::string text;
        std::vector<std::string> lines;
        for (int i = from; i < from + count; ++i) {
            text += Code(i) + "\n";
            lines.push_back(Code(i));
        }
        // The stream is a temporary, so the file is flushed and closed before the import starts.
        // extra goes only to the file, not to the imported lines.
        std::ofstream(path, std::ios::binary) << text << extra;
        store_->Import(name, lines, HonestFiles::Source(name, "1234567894", path));
        for (const HonestFile& file : store_->AllFiles())
            if (file.Name == name)
                return file;
        throw std::logic_error("not loaded");
    }
    // Sums over products, so a code that is read again must not raise the total.
    int32_t Loaded() {
        int32_t total = 0;
        for (const HonestProduct& p : store_->Products())
            total += p.Loaded;
        return total;
    }
    // Runs the whole refresh to its end and returns the report. The callback stands in for the
    // file panel: it notes the name it was asked for and answers with picked_.
    std::string Refresh(std::vector<HonestFile> files) {
        return Run(CodeFileRefresh::Run(CodeFileRefresh::Targets(files), *store_,
                                        [this](std::string name) -> Task<std::optional<std::string>> {
                                            asked_.push_back(name);
                                            co_return picked_;
                                        }));
    }

    std::unique_ptr<HonestCodeStore> store_;
    std::string dir_;
    // Grows through the whole test, so an expected list covers all the refreshes so far.
    std::vector<std::string> asked_;
    // Empty means that the user cancelled the panel.
    std::optional<std::string> picked_;
};

TEST_F(CodeFilesTest, AFileStillInPlaceIsReadAgainWithoutAsking) {
    HonestFile a = Load("a.txt", 1, 10);
    std::ofstream(a.Source, std::ios::app) << Code(11) << "\n" << Code(12) << "\n";
    EXPECT_EQ(Refresh({a}), "");
    EXPECT_TRUE(asked_.empty());
    // The file now has 12 lines, ten of them loaded before: 10 + 2, not 10 + 12.
    EXPECT_EQ(Loaded(), 12);

    // Moved away: asked for by its name; a cancelled panel skips it silently.
    std::filesystem::rename(a.Source, dir_ + "/moved.txt");
    EXPECT_EQ(Refresh({a}), "");
    // A single entry also proves that the first refresh did not ask.
    EXPECT_EQ(asked_, (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(CodeFileRefresh::PickTitle("a.txt"), "Укажите файл кодов «a.txt»");
    // Picked at its new place, with one more code there.
    std::ofstream(dir_ + "/moved.txt", std::ios::app) << Code(13) << "\n";
    picked_ = dir_ + "/moved.txt";
    // The old record is passed again, still with the old path, so the panel is asked and its
    // answer is used.
    EXPECT_EQ(Refresh({a}), "");
    EXPECT_EQ(Loaded(), 13);
}

TEST_F(CodeFilesTest, SourcesThatAreNoPlainFileAreRefused) {
    HonestFile a = Load("a.txt", 1, 3);
    const std::string fifo = dir_ + "/fifo.txt", link = dir_ + "/link.txt", folder = dir_ + "/dir.txt";
    // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(a.Source, link);
    std::filesystem::create_directory(folder);
    for (const std::string& path : {fifo, link, folder}) {
        picked_ = path;
        HonestFile moved = a;
        // The recorded source must not exist, otherwise the refresh would read it and never ask
        // for the picked path.
        moved.Source = dir_ + "/gone.txt";
        // Refused at once, never a wait on the FIFO.
        EXPECT_ANY_THROW(Refresh({moved})) << path;
    }
    // None of the three refusals may cost the codes already loaded.
    EXPECT_EQ(Loaded(), 3);
}

TEST_F(CodeFilesTest, SixtyFourMebibytesAreReadAndOneByteMoreIsRefused) {
    const std::string exact = dir_ + "/exact.txt";
    // The comma expression creates the file first, because resize_file needs an existing one, and
    // then yields its path.
    std::filesystem::resize_file((std::ofstream(exact), exact), CodeFileRefresh::kLimit);
    // The file is all zero bytes without a line break, so it comes back as one entry.
    EXPECT_EQ(CodeFileRefresh::ReadText(exact, "exact.txt").size(), 1u);
    std::filesystem::resize_file(exact, CodeFileRefresh::kLimit + 1);
    try {
        CodeFileRefresh::ReadText(exact, "exact.txt");
        ADD_FAILURE() << "read past the cap";
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Файл кодов «exact.txt» больше 64 МБ");
    }

    // The run stops at the file too large; the one before it stays reloaded.
    HonestFile a = Load("a.txt", 1, 2);
    HonestFile b = Load("b.txt", 20, 2);
    std::ofstream(a.Source, std::ios::app) << Code(3) << "\n";
    std::filesystem::resize_file(b.Source, CodeFileRefresh::kLimit + 1);
    try {
        // The order matters: a is reloaded before b stops the run.
        Refresh({a, b});
        ADD_FAILURE() << "refreshed a file over the cap";
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Файл кодов «b.txt» больше 64 МБ");
    }
    // Three codes from a, with the one just appended, and the two that b had before. A failed
    // reload keeps the old codes of its file.
    EXPECT_EQ(Loaded(), 5);
}

TEST_F(CodeFilesTest, LinesAndReports) {
    // The byte-order mark is dropped; left in, it would become part of the first code.
    EXPECT_EQ(CodeFileRefresh::Lines("\xEF\xBB\xBF" "a\nb\n"), CodeFileRefresh::Lines("a\nb\n"));
    // Only the line feed splits. The carriage return stays on the line, so later steps have to
    // cope with it.
    EXPECT_EQ(CodeFileRefresh::Lines("a\r\nb"), (std::vector<std::string>{"a\r", "b"}));
    for (const char* pdf : {"CODES.PDF", "/x/a.Pdf", "a.pdf"})
        EXPECT_TRUE(CodeFileRefresh::IsPdf(pdf)) << pdf;
    // The ending has to be a real extension: a bare "pdf" or one in the middle of the name does
    // not count.
    for (const char* text : {"a.txt", "pdf", "a.pdf.txt", ""})
        EXPECT_FALSE(CodeFileRefresh::IsPdf(text)) << text;
    // With a single file its name is left out, as there is nothing to tell apart.
    EXPECT_EQ(CodeFileRefresh::Report({{"a.txt", "Пропущена 1 строка (2): пустая строка."}}, 1),
              "Пропущена 1 строка (2): пустая строка.");
    // With several files each text gets its file name, and a file with nothing to say is skipped.
    // The line break in a name is replaced so that the report stays on one line.
    EXPECT_EQ(CodeFileRefresh::Report({{"a.txt", "X."}, {"b.txt", ""}, {"c\nd.txt", "Y."}}, 3),
              "a.txt — X. c\uFFFDd.txt — Y.");

    // A refresh whose source has a byte-order mark and a bad line reports that line.
    HonestFile a = Load("a.txt", 1, 2);
    std::ofstream(a.Source, std::ios::binary | std::ios::trunc)
        << "\xEF\xBB\xBF" << Code(1) << "\n" << "not a code\n" << Code(2) << "\n";
    const std::string report = Refresh({a});
    EXPECT_NE(report.find("(2)"), std::string::npos) << report;
    EXPECT_EQ(Loaded(), 2);
}

// The time zone is set to UTC so that the dates in the rows do not depend on the machine.
TEST(HonestCardTest, FilesProductsAndTheirRanOutRows) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    HonestFile a{"a1", "a.txt", *DateTimeOffset::Parse("2026-03-05T09:00:00Z"), "ООО Ромашка"};
    a.Keys = {{"04600000000008", {}}, {"04600000000015", {}}, {"04600000000022", {}}};
    HonestFile empty{"e1", "empty.txt", *DateTimeOffset::Parse("2026-03-06T09:00:00Z")};
    // Has no load time, so its row shows the name alone, without a date.
    HonestFile earlier{"earlier", "Загружено раньше"};
    // Each entry is a GTIN, the free codes and the total. File a1 adds up to 4 + 0 + 0 free of 5 +
    // 3 + 2, shown as 4 of 10. Its products are listed out of GTIN order on purpose, as the rows
    // must be sorted.
    const std::map<std::string, HonestCard::Counts> counts = {
        {"a1", {{"04600000000008", 4, 5}, {"04600000000022", 0, 3}, {"04600000000015", 0, 2}}},
        {"e1", {{"04600000000008", 0, 5}}},
        {"earlier", {{"04600000000008", 1234, 10000}}},
    };
    // The first name is the text for an unnamed product; it must not reach the card, which shows
    // the GTIN instead.
    const std::vector<HonestProduct> products = {
        {"04600000000015", "Название не указано"}, {"04600000000022", "Кружка"}};
    const std::map<std::string, std::string> articles = {{"04600000000022", "KR-1"}};
    using K = HonestCard::Line::Kind;
    EXPECT_EQ(HonestCard::Lines({a, empty, earlier}, counts, products, articles),
              (std::vector<HonestCard::Line>{
                  {K::File, "a.txt · загружен 05.03.2026", "свободно 4 из 10", false},
                  {K::Organisation, "ООО Ромашка", "", false},
                  // By GTIN: no name and no article, then the article with the name.
                  {K::Product, "товар 04600000000015", "закончились", true},
                  {K::Product, "KR-1 · Кружка", "закончились", true},
                  // Ran out as a whole: no product rows.
                  {K::File, "empty.txt · загружен 06.03.2026", "закончились", true},
                  {K::File, "Загружено раньше", "свободно 1\u00A0234 из 10\u00A0000", false},
              }));
    // Every product still has codes: the file row alone.
    EXPECT_EQ(HonestCard::Lines({a}, {{"a1", {{"04600000000008", 1, 1}}}}, {}, {}).size(), 2u);
}

TEST(HonestCardTest, TheFirstRowsArticleOfAGtin) {
    // The column is found in spite of the spaces around its title. The 13-digit GTIN is padded
    // with a zero, so the first two rows are one product and the first article, A-1, wins. For the
    // other product the first row has no article; D-1 from a later row is not taken, and the
    // product is left out.
    const TableData table = TableData::Make(
        {"Название", " Артикул ", "GTIN"},
        {{"a", "A-1", "4600000000008"}, {"b", "A-2", "04600000000008"}, {"c", "", "04600000000015"},
         {"d", "D-1", "04600000000015"}},
        {2, 3, 4, 5});
    EXPECT_EQ(HonestCard::Articles(table),
              (std::map<std::string, std::string>{{"04600000000008", "A-1"}}));
    EXPECT_EQ(HonestCard::ArticleColumn({"x", "SKU"}), 1);
    EXPECT_EQ(HonestCard::ArticleColumn({"АРТИКУЛ"}), 0);
    // The whole title has to match, not its beginning; -1 means that there is no such column.
    EXPECT_EQ(HonestCard::ArticleColumn({"артикулы"}), -1);
}

TEST(HonestCardTest, AnEmptyReportClearsOnlyItsOwnText) {
    struct Case {
        std::string shown, previous, text;
        // Empty means that the status line is left alone, while an empty string clears it.
        // "Сохранено" survives an empty report because it is not the text the previous report had
        // put there.
        std::optional<std::string> after;
    } cases[] = {
        {"Сохранено", "", "Загружено 10 кодов", "Загружено 10 кодов"},
        {"Загружено 10 кодов", "Загружено 10 кодов", "", ""},
        {"Сохранено", "Загружено 10 кодов", "", std::nullopt},
        {"", "", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HonestCard::StatusAfterReport(c.shown, c.previous, c.text), c.after) << c.shown;
}

}  // namespace
}  // namespace daduz::testing
