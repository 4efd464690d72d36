// A PDF of code labels made by the program's own chain: label documents with GS1 DataMatrix
// elements, built into scenes by the scene builder (symbols from the barcode engine shim)
// and written by the PDF writer, then read back by our reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "codes/CodePdfFixtures.h"
#include "codes/HonestCodeStore.h"
#include "codes/HonestPdfCodes.h"
#include "core/base/FileBytes.h"
#include "core/base/Guid.h"
#include "core/document/Program.h"
#include "core/json/JsonReader.h"
#include "core/storage/Paths.h"
#include "render/budget/OperationBudget.h"
#include "render/build/SceneBuilder.h"
#include "render/pdf/PdfPipeline.h"
#include "render/text/TextShaper.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

// Temporary files of the writer in the test's own folder.
class FolderEnvironment final : public IPdfEnvironment {
  public:
    explicit FolderEnvironment(fs::path folder) : folder_(std::move(folder)) {}
    std::string PrepareTemporaryPath() override {
        // A new GUID on each call keeps two temporary files in the shared folder from getting the
        // same name.
        return (folder_ / ("pdf-" + Guid::New().Hex() + ".tmp")).string();
    }
    std::unique_ptr<IPdfBudget> CreateBudget() override {
        return std::make_unique<AccountedPdfBudget>();
    }
    void DeleteTemporary(const std::string& path) override { fs::remove(path); }

  private:
    fs::path folder_;
};

// Keeps one parsed template plus a DataMatrix and a QR element taken out of it. Page copies these
// and overwrites only id, kind, name, value and geometry, so every other setting of an element
// comes from the template file.
class LabelDocuments {
  public:
    LabelDocuments() {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        template_ = JsonReader::Parse(FileBytes::ReadAll(
            fs::path(DADUZ_TEST_DATA) / "labels/barcodes-matrix.qx", 64u << 20));
        // The loop runs to the end, so with several elements of one kind the last is kept.
        for (const JsonValue& e : template_.Find("elements")->Items()) {
            if (e.Find("kind")->AsString() == "dataMatrix") {
                matrix_ = e;
            }
            if (e.Find("kind")->AsString() == "qr") {
                qr_ = e;
            }
        }
        JsonValue* daduz = template_.Find("daduz");
        // The page has to hold the grid that Page lays out. The fourth column starts at 6 + 3 × 36
        // = 114 mm and ends at 138, the sixth row starts at 6 + 5 × 32 = 166 mm and ends at 190.
        daduz->Set("widthMM", JsonValue::Integer(150));
        daduz->Set("heightMM", JsonValue::Integer(200));
        daduz->Set("name", JsonValue::String("150 × 200 мм"));
    }

    // A page: GS1 codes in a grid of 4 × 6 cells, then plain DataMatrix texts, then a QR
    // code (a picture without DataMatrix symbols) when `cover`.
    JsonValue Page(const std::vector<std::string>& codes, const std::vector<std::string>& plain,
                   bool cover) const {
        JsonValue doc = template_;
        JsonValue elements = JsonValue::MakeArray();
        int cell = 0;
        // One cell counter runs through all three groups, so an element's place depends on how
        // many came before it. The element is taken by value, which leaves the stored matrix_ and
        // qr_ unchanged.
        auto place = [&](JsonValue e, const std::string& kind, const std::string& value) {
            e.Set("id", JsonValue::String(Guid::New().Hyphenated()));
            e.Set("kind", JsonValue::String(kind));
            e.Set("name", JsonValue::String(kind + std::to_string(cell)));
            e.Set("barcodeValue", JsonValue::String(value));
            // Cell 5 is column 1, row 1, so x = 42 and y = 38. A page has room for 24 elements:
            // cell 24 would start at y = 198 and run off the 200 mm height.
            e.Set("xMM", JsonValue::Integer(6 + (cell % 4) * 36));
            e.Set("yMM", JsonValue::Integer(6 + (cell / 4) * 32));
            e.Set("widthMM", JsonValue::Integer(24));
            e.Set("heightMM", JsonValue::Integer(24));
            elements.Push(std::move(e));
            ++cell;
        };
        for (const std::string& code : codes) {
            // Rewrites the raw code in bracketed form by fixed offsets: 14 characters from 2, 13
            // from 18 and the tail from 34. Characters 31 to 33 are left out and "(93)" stands in
            // their place, so a code with a serial of another length would be cut wrongly.
            place(matrix_, "gs1DataMatrix",
                  "(01)" + code.substr(2, 14) + "(21)" + code.substr(18, 13) + "(93)" +
                      code.substr(34));
        }
        for (const std::string& text : plain) {
            place(matrix_, "dataMatrix", text);
        }
        if (cover) {
            place(qr_, "qr", "Daduz Dorvane");
        }
        doc.Set("elements", std::move(elements));
        return doc;
    }

    // The pages written by the PDF writer into `path`.
    void Write(const std::vector<JsonValue>& pages, const fs::path& path) const {
        static TextShaper shaper;
        PdfPipeline::Request request;
        request.PageCount = static_cast<int32_t>(pages.size());
        // The callback refers to the caller's pages, which is valid because get() below returns
        // the bytes before Write ends. The index goes straight into the vector and so counts from
        // 0, while the reader numbers the same pages from 1.
        request.Pages = [&](int32_t index) { return SceneBuilder::Compose(pages[index], &shaper); };
        const fs::path folder = path.parent_path();
        request.Environments = [folder] {
            return std::unique_ptr<IPdfEnvironment>(std::make_unique<FolderEnvironment>(folder));
        };
        const std::vector<uint8_t> bytes = PdfPipeline::PdfFile(std::move(request)).get();
        // The stream is a temporary that closes at the end of this statement, so the whole file is
        // written before the test opens it for reading.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

  private:
    JsonValue template_;
    JsonValue matrix_;
    JsonValue qr_;
};

// Compares two views of one PDF: Lines repeats a code for each symbol in page order, while Pages
// has one entry per distinct code or picture, in order of first appearance, with the pages it is
// on.
TEST(HonestPdfLabelsTest, PageMapOfLabelsWrittenByTheProgram) {
    testing::FixtureFolder folder;
    const LabelDocuments labels;
    std::vector<std::string> sheet;
    for (int i = 0; i < 24; ++i) {
        sheet.push_back(testing::Code(i));
    }
    // Numbers 900 and 901 lie outside the sheet's 0 to 23, so neither code can merge with one on
    // page 1.
    const std::string twice = testing::Code(900);
    const std::string spread = testing::Code(901);
    const std::vector<JsonValue> pages = {
        labels.Page(sheet, {}, false),                               // 1: 24 code labels
        labels.Page({spread}, {}, false),                            // 2
        labels.Page({}, {}, true),                                   // 3: a cover picture
        labels.Page({}, {}, false),                                  // 4: blank
        labels.Page({twice, twice, spread}, {"PLAIN TEXT"}, false),  // 5
        labels.Page({}, {}, true),                                   // 6: the cover again
    };
    const fs::path pdf = folder / "labels.pdf";
    labels.Write(pages, pdf);
    const HonestPdfCodes::Contents contents =
        HonestPdfCodes::Read(Paths::Selection::Make(pdf.string(), false)).get();
    EXPECT_EQ(contents.PageCount, 6);
    std::vector<std::string> lines = sheet;
    lines.insert(lines.end(), {spread, twice, twice, spread, "PLAIN TEXT"});
    EXPECT_EQ(contents.Lines, lines);
    // 24 sheet codes, then spread, the cover picture and twice make 27. The plain text of page 5
    // and the blank page 4 add no entry.
    ASSERT_EQ(contents.Pages.size(), 27u);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(contents.Pages[i].second, std::vector<int32_t>{1}) << i;
    }
    EXPECT_EQ(contents.Pages[24].first, HonestCodeStore::StoredKey(spread));
    EXPECT_EQ(contents.Pages[24].second, (std::vector<int32_t>{2, 5}));
    // The QR elements of pages 3 and 6 have different ids, yet both pages fall under one key, so
    // the key cannot depend on the element's id.
    EXPECT_EQ(contents.Pages[25].first.substr(0, 11), "page-image:");
    EXPECT_EQ(contents.Pages[25].second, (std::vector<int32_t>{3, 6}));
    EXPECT_EQ(contents.Pages[26].first, HonestCodeStore::StoredKey(twice));
    // Two symbols of the same code on page 5 still list that page once.
    EXPECT_EQ(contents.Pages[26].second, std::vector<int32_t>{5});
}

}  // namespace
}  // namespace daduz
