// One label document per row of a CSV file, printed as TSPL jobs and read back: every row's
// cells come out of the printer as they stand in the table, braces included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/base/Guid.h"
#include "core/culture/PrintClock.h"
#include "core/document/DocumentValues.h"
#include "data/BatchPreparation.h"
#include "data/TableReader.h"
#include "print/PrintTestSupport.h"
#include "print/jobs/DaduzPrinterJob.h"
#include "render/SceneBuildSupport.h"
#include "render/build/SceneBuilder.h"

namespace daduz {
namespace {

// Writes a twenty-row CSV file, runs it with a label template through batch preparation, and
// checks every resulting document in two ways. The first compares the glyphs of its scene with
// those of the same template filled in by hand. The second turns the scene into a TSPL job, parses
// the job back into a picture and decodes its Code 128 barcode. The clock is fixed before any of
// this, so both scenes of a pair are built for the same moment.
constexpr const char* kNameElement = "82e2aa5d-8c32-4def-906b-a97b9f7d26a0";
constexpr const char* kBarcodeElement = "e687294f-cdf5-468b-a2df-198a30b44e76";

// Prepared and hand-typed documents go through this same builder with the same constant 42, so
// that value cannot make their scenes differ.
Scene Build(const JsonValue& document) {
    return SceneBuilder([](const JsonValue&) { return int64_t{42}; })
        .Build(document, &test::Shaper());
}

// The template with the two bound elements holding the texts as typed.
JsonValue Typed(JsonValue document, const std::string& name, const std::string& code) {
    for (JsonValue& element : test::Elements(document).Items()) {
        const std::string& id = element.Find("id")->AsString();
        if (id == kNameElement)
            element.Set("text", JsonValue::String(name));
        if (id == kBarcodeElement)
            element.Set("barcodeValue", JsonValue::String(code));
    }
    return document;
}

// The profile serves twice: it shapes the job, and its bit polarity tells the parser which bit
// value is black. Decoding starts from the job's bytes, not from the scene, so rasterising and the
// printer language are covered too.
std::vector<std::string> Code128Of(const Scene& scene) {
    const DaduzPrinterProfile profile = test::Example();
    const std::vector<uint8_t> job =
        DaduzPrinterJob::Tspl(profile, DaduzPrinterJob::Raster(scene, profile), 1, true);
    int width = 0;
    int height = 0;
    const std::vector<uint8_t> grey = test::GreyOfPbm(
        test::Pbm(test::ParseTspl(job, profile.TsplBitmapOneIsBlack)), 16, width, height);
    return test::Decode(grey, width, 0, 0, width, height, ZXing::BarcodeFormat::Code128);
}

TEST(BatchPrintTest, EveryRowPrintsItsOwnCells) {
    test::Definitions();
    PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 14, 9, 30, 0, 180));
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("batch-print-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string csv = (folder / "rows.csv").string();
    {
        // The inner scope closes the stream, so the rows are written out before the reader opens
        // the file.
        std::ofstream out(csv, std::ios::binary);
        out << "Товар;Код\n";
        // i = 1 writes "Сыр 1;ART-1", while i = 5 writes "{x};{x}" and so puts braces into both
        // bound columns. That row comes back as index 4.
        for (int i = 1; i <= 20; ++i)
            out << (i == 5 ? std::string("{x};{x}")
                           : "Сыр " + std::to_string(i) + ";ART-" + std::to_string(i))
                << "\n";
    }
    const TableData table =
        TableReader::CSV(TableReader::ReadCsvFile(csv), std::nullopt, "auto", true, {}, nullptr, 1);
    // The file has 21 lines, the first holding the column names that the bindings refer to. A
    // different count stops the test here, because the final loop indexes these rows by item
    // number.
    ASSERT_EQ(table.Rows().size(), 20u);

    BatchRequest request;
    request.Table = table;
    request.Template = test::ReadLabel("sample-label.qx");
    request.Title = "rows.csv";
    request.Bindings = {{kNameElement, "Товар"}, {kBarcodeElement, "Код"}};
    request.QuantityMode = "row";
    // Row numbers are zero-based and in table order, which lets item i be compared with table row
    // i below.
    for (int32_t i = 0; i < 20; ++i)
        request.Rows.push_back(i);
    BatchCallbacks callbacks;
    callbacks.sameContext = [] { return true; };
    callbacks.encodeBarcode = [](JsonValue&) {};
    // The program's own document check, as printing by rows runs it.
    callbacks.validateDocument = [](const JsonValue& document) {
        DocumentValues::Validate(document, [](const JsonValue&) {});
    };
    callbacks.barcodeErrors = [](const JsonValue&) { return std::vector<std::string>{}; };
    int ids = 0;
    callbacks.nextId = [&] {
        ++ids;
        return Guid::New().Hyphenated();
    };
    callbacks.modifiedAt = [] { return "2026-03-14T09:30:00Z"; };
    callbacks.progress = [](int32_t, int32_t) {};
    WorkQueue queue;
    // The callbacks are moved away, but the request is not: its template is needed again for the
    // hand-typed labels.
    const BatchResult result =
        RunToEnd(queue, BatchPreparation::PrepareAsync(request, {}, std::move(callbacks)));
    ASSERT_EQ(result.Items.size(), 20u);

    // The braces of the table are stored as markers, never as a field token.
    const JsonValue& braces = result.Items[4].Document;
    // The expected bytes are U+FDD0, "x", U+FDD1 in UTF-8: two Unicode noncharacters take the
    // place of the opening and closing brace.
    for (const JsonValue& element : braces.Find("elements")->Items())
        if (element.Find("id")->AsString() == kNameElement)
            EXPECT_EQ(element.Find("text")->AsString(), "\xEF\xB7\x90x\xEF\xB7\x91");

    for (size_t i = 0; i < result.Items.size(); ++i) {
        const std::string& name = table.Rows()[i][0];
        const std::string& code = table.Rows()[i][1];
        const Scene printed = Build(result.Items[i].Document);
        // The text draws exactly the glyphs of the cell typed into the label by hand.
        const Scene typed = Build(Typed(request.Template, name, code));
        // Two empty glyph lists would compare equal, so a label that draws no text has to fail
        // first.
        ASSERT_FALSE(printed.Glyphs().empty());
        EXPECT_EQ(printed.Glyphs(), typed.Glyphs()) << name;
        // Exactly one barcode must be read: none, or a second one, fails just as a wrong text
        // does. For item 4 the expected text is "{x}", so the markers must print as braces again.
        EXPECT_EQ(Code128Of(printed), std::vector<std::string>{code}) << name;
    }
    // Releases the fixed moment, which would otherwise carry over to later tests in this process.
    PrintClock::FixForTesting(std::nullopt);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace daduz
