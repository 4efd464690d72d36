/*
 * Drives ControlledPdfFile::Append, which adds an incremental update after a PDF's existing bytes
 * to give each page a new MediaBox while its drawing keeps its distance from the top edge. The
 * tests make small files with cairo, some then edited byte by byte, and call Append through a
 * fresh descriptor. Results are checked three ways: against the raw bytes, through qpdf and the
 * poppler tools as independent readers, and by error code. ErrorCode maps success to "none", so
 * tables can list accepted and refused inputs side by side. The last two tests call the Line and
 * Decimal helpers directly.
 */
#include "render/pdf/ControlledPdfFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <regex>

#include "core/base/Errors.h"
#include "render/PdfTestTools.h"
#include "render/pdf/PdfCancelled.h"

namespace daduz {
namespace {

using pdftest::Box;
using pdftest::Quote;
using pdftest::ReadFile;
using pdftest::Shell;
using pdftest::TempDir;
using pdftest::WriteFile;

// A4 is 210 x 297 mm, and 210 / 25.4 * 72 gives this width in points. Both constants keep full
// double precision, so they differ slightly from the six decimals cairo writes, and the tests
// below rely on that difference.
constexpr double kA4Width = 595.2755905511812;
constexpr double kA4Height = 841.8897637795277;

// Owns one descriptor for a scope. It is opened for reading and writing because Append has to read
// the old cross-reference table and write the update through the same descriptor. If the
// constructor throws, the destructor does not run, so a failed open is not closed.
class Fd {
  public:
    explicit Fd(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        if (fd_ < 0) {
            throw std::runtime_error("cannot open " + path.string());
        }
    }
    ~Fd() { ::close(fd_); }
    int Get() const { return fd_; }

  private:
    int fd_;
};

// The descriptor is closed before this returns or an exception leaves it, so callers can read the
// file or hand it to another program straight away. The default token has no stop source behind it
// and can't report a stop request.
void AppendTo(const std::filesystem::path& path, std::vector<PdfPageSize> sizes,
              std::stop_token cancel = {}) {
    Fd fd(path);
    ControlledPdfFile::Append(fd.Get(), sizes, cancel);
}

// Catches PraloError alone: any other exception passes through and fails the test instead of
// turning into a code. The field is expected to be empty because these errors concern the whole
// file, not one named input.
std::string ErrorCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const PraloError& error) {
        EXPECT_EQ(error.Field(), "");
        return error.Code();
    }
    return "none";
}

// qpdf reads the whole file, update included, and finds nothing wrong.
void ExpectQpdfClean(const std::filesystem::path& path) {
    pdftest::Outcome check = Shell("qpdf --check " + Quote(path));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("No syntax or stream encoding errors found"), std::string::npos)
        << check.output;
    // Checked apart from the success message, so that a file qpdf had to complain about fails even
    // if the message is printed as well.
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
}

// pdfinfo's page boxes with runs of spaces folded into one.
std::string Boxes(const std::filesystem::path& path) {
    // Page 9 lies beyond the end of the test files; pdfinfo stops at the last page, so one command
    // serves them all.
    std::string text = Shell("pdfinfo -box -f 1 -l 9 " + Quote(path)).output;
    return std::regex_replace(text, std::regex(" +"), " ");
}

// The page dictionary qpdf resolves for page `page`, as text.
std::string PageObject(const std::filesystem::path& path, int page) {
    pdftest::Outcome pages = Shell("qpdf --show-pages " + Quote(path));
    std::regex line("page " + std::to_string(page) + ": (\\d+) 0 R");
    std::smatch m;
    if (!std::regex_search(pages.output, m, line)) {
        return "no page " + std::to_string(page) + ": " + pages.output;
    }
    return Shell("qpdf --show-object=" + m[1].str() + " " + Quote(path)).output;
}

// Each test gets its own directory and a new two-page file, so tests may overwrite it freely. The
// order of the members matters: file is built from dir. The tests use original as the reference
// for earlier bytes and as the source of edited copies.
struct CairoTwoPages : ::testing::Test {
    TempDir dir;
    std::filesystem::path file = dir / "two.pdf";
    std::string original;

    void SetUp() override {
        pdftest::WriteCairoPdf(
            file, {{kA4Width, kA4Height, Box(10, 10, 50, 50)}, {200, 100, Box(0, 0, 20, 20)}});
        original = ReadFile(file);
    }
};

TEST_F(CairoTwoPages, AppendsExactBoxesAndKeepsEveryEarlierByte) {
    // Page 1 is asked for the size it nominally has already, page 2 grows from 200 x 100 to 300 x
    // 150.5. This covers a tiny shift and a large one in a single update.
    AppendTo(file, {{kA4Width, kA4Height}, {300, 150.5}});
    std::string updated = ReadFile(file);

    ASSERT_GT(updated.size(), original.size());
    EXPECT_EQ(updated.compare(0, original.size(), original), 0);
    // The line feed is written even though cairo's file already ends in one, so the update starts
    // on its own line whatever the last old byte is.
    EXPECT_EQ(updated[original.size()], '\n');
    ExpectQpdfClean(file);

    // cairo wrote 595.275591 x 841.889764; the update holds the asked-for box.
    EXPECT_NE(PageObject(file, 1).find("/MediaBox [ 0 0 595.275590551 841.88976378 ]"),
              std::string::npos)
        << PageObject(file, 1);
    // The page's old stream, object 4, now runs between two new ones: 12 saves the graphics state
    // and shifts the origin, 13 restores the state. New numbers start at 12 because the old /Size
    // is 12, covering objects 0 to 11.
    EXPECT_NE(PageObject(file, 1).find("/Contents [ 12 0 R 4 0 R 13 0 R ]"), std::string::npos);
    EXPECT_NE(PageObject(file, 2).find("/MediaBox [ 0 0 300 150.5 ]"), std::string::npos);
    EXPECT_NE(PageObject(file, 2).find("/Contents [ 14 0 R 8 0 R 15 0 R ]"), std::string::npos);

    std::string update = updated.substr(original.size());
    // The shift is new height minus old height: 841.88976378 - 841.889764 = -0.00000022. /Length
    // counts the line feed before endstream: 2 bytes for "q\n", 10 for the fixed operands, 11 for
    // the number, 3 for " cm" and 1 for the line feed make 27.
    EXPECT_NE(
        update.find("12 0 obj\n<< /Length 27 >>\nstream\nq\n1 0 0 1 0 -0.00000022 cm\nendstream"),
        std::string::npos)
        << update;
    // 150.5 - 100 = 50.5, a number of 4 characters instead of 11, hence 20 bytes.
    EXPECT_NE(update.find("14 0 obj\n<< /Length 20 >>\nstream\nq\n1 0 0 1 0 50.5 cm\n"),
              std::string::npos);
    EXPECT_NE(update.find("13 0 obj\n<< /Length 2 >>\nstream\nQ\nendstream\nendobj\n"),
              std::string::npos);

    // The text "startxref\n" is 10 bytes long, so this starts at the digits of the old table's
    // offset. The update must name that offset as /Prev, or readers could not reach the objects it
    // leaves unchanged.
    std::string oldXref = original.substr(original.rfind("startxref\n") + 10);
    oldXref = oldXref.substr(0, oldXref.find('\n'));
    // Two pages with two new streams each add objects 12 to 15, and /Size is the highest number
    // plus one.
    EXPECT_NE(update.find("/Size 16"), std::string::npos);
    EXPECT_NE(update.find(" /Prev " + oldXref + " >>\nstartxref\n"), std::string::npos) << update;
    EXPECT_EQ(update.substr(update.size() - 6), "%%EOF\n");

    std::string boxes = Boxes(file);
    EXPECT_NE(boxes.find("Page 1 MediaBox: 0.00 0.00 595.28 841.89"), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("Page 2 MediaBox: 0.00 0.00 300.00 150.50"), std::string::npos) << boxes;
}

TEST_F(CairoTwoPages, CrossReferenceSectionListsEachNewObjectInAscendingOrder) {
    AppendTo(file, {{kA4Width, kA4Height}, {200, 100}});
    std::string update = ReadFile(file).substr(original.size());
    // The leading line feed keeps the search from matching the end of "startxref"; adding 1 then
    // skips it.
    std::string section = update.substr(update.rfind("\nxref\n") + 1);
    // Expects a subsection of its own for each object: a header with count 1, then a 20-byte entry
    // made of a ten-digit offset, generation 00000, the letter n, a space and a line feed.
    std::regex subsection("(\\d+) 1\n(\\d{10}) 00000 n \n");
    std::vector<int> numbers;
    for (std::sregex_iterator it(section.begin(), section.end(), subsection), end; it != end;
         ++it) {
        numbers.push_back(std::stoi((*it)[1].str()));
        long offset = std::stol((*it)[2].str());
        // Offsets count from the start of the whole file, not of the update, so the full file is
        // read here. The first bytes at the offset must be the header of the very object the entry
        // names.
        std::string at = ReadFile(file).substr(static_cast<size_t>(offset), 12);
        EXPECT_EQ(at.rfind((*it)[1].str() + " 0 obj\n", 0), 0u) << at;
    }
    // Page objects 2 and 6 of cairo's file, then the shift objects.
    EXPECT_EQ(numbers, (std::vector<int>{2, 6, 12, 13, 14, 15}));
}

// The drawing keeps its place against the top edge when the box grows or shrinks: a black
// square at the top-left corner is still there in poppler's rendering of the new box.
TEST(ControlledPdfFile, DrawingStaysAtTheTopEdgeOfTheNewBox) {
    // The old height is 200, so these cases shift the drawing up by 100 and down by 80. PDF
    // coordinates start at the bottom left; without the shift the square would leave the top edge
    // when the box grows and be cut off when it shrinks.
    for (double newHeight : {300.0, 120.0}) {
        TempDir dir;
        auto file = dir / "square.pdf";
        pdftest::WriteCairoPdf(file, {{200, 200, Box(0, 0, 40, 40)}});
        AppendTo(file, {{200, newHeight}});
        ExpectQpdfClean(file);
        // At 72 dpi one point is one pixel, so the 40-point square covers pixels 0 to 39 in both
        // directions: 35 is inside it and 45 outside.
        ASSERT_EQ(Shell("pdftoppm -r 72 -gray " + Quote(file) + " " + Quote(dir / "page")).status,
                  0);
        pdftest::Gray gray = pdftest::ReadPgm(dir / "page-1.pgm");
        ASSERT_EQ(gray.width, 200);
        ASSERT_EQ(gray.height, static_cast<int>(newHeight));
        EXPECT_LT(gray.At(5, 5), 30) << "square left the top edge, height " << newHeight;
        EXPECT_LT(gray.At(35, 35), 30);
        EXPECT_GT(gray.At(45, 5), 225);
        EXPECT_GT(gray.At(5, 45), 225);
        EXPECT_GT(gray.At(100, static_cast<int>(newHeight) - 5), 225);
    }
}

// qpdf writes "trailer <<" on one line, which the table reader does not take for the end of
// the table; with its own layout otherwise (qdf: dictionaries over many lines, comments before
// objects) and that one line split, the update goes through. Cross-reference streams never do.
TEST(ControlledPdfFile, QpdfLayoutsAreReadAsTheTableRulesSay) {
    TempDir dir;
    auto source = dir / "source.pdf";
    pdftest::WriteCairoPdf(source, {{100, 100, Box(0, 0, 10, 10)}, {100, 100, nullptr}});
    struct Case {
        std::string options;
        bool splitTrailerLine;
        std::string code;
    };
    for (const Case& c :
         std::vector<Case>{{"--qdf --static-id", false, "PDF_CONTROLLED_STRUCTURE"},
                           {"--static-id", false, "PDF_CONTROLLED_STRUCTURE"},
                           {"--qdf --static-id", true, "none"},
                           {"--static-id", true, "none"},
                           {"--object-streams=generate", false, "PDF_CONTROLLED_STRUCTURE"}}) {
        auto file = dir / "rewritten.pdf";
        ASSERT_EQ(Shell("qpdf " + c.options + " " + Quote(source) + " " + Quote(file)).status, 0);
        if (c.splitTrailerLine) {
            std::string bytes = ReadFile(file);
            // Swapping the space for a line feed keeps the length at 10 bytes, so no offset in the
            // file moves. The search runs from the end to reach the final trailer.
            bytes.replace(bytes.rfind("trailer <<"), 10, "trailer\n<<");
            WriteFile(file, bytes);
        }
        SCOPED_TRACE(c.options + (c.splitTrailerLine ? " split" : ""));
        EXPECT_EQ(ErrorCode([&] { AppendTo(file, {{150, 80}, {60.25, 90}}); }), c.code);
        if (c.code == "none") {
            ExpectQpdfClean(file);
            std::string boxes = Boxes(file);
            EXPECT_NE(boxes.find("Page 1 MediaBox: 0.00 0.00 150.00 80.00"), std::string::npos)
                << boxes;
            EXPECT_NE(boxes.find("Page 2 MediaBox: 0.00 0.00 60.25 90.00"), std::string::npos)
                << boxes;
        }
    }
}

// Changes the first match and throws if there is none. Without the throw, an edit that no longer
// fits cairo's output would leave the file untouched and its case would test nothing.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    if (at == std::string::npos) {
        throw std::runtime_error("fixture lacks " + from);
    }
    return text.replace(at, from.size(), to);
}

// Edits of cairo's own bytes; each must be refused (or passed) as the layout rules say.
TEST_F(CairoTwoPages, EditedLayoutsAreRefusedWithTheirCodes) {
    // The heading "xref\n0 12\n" takes 10 bytes and each entry 20, so entry 0 starts at 10 and
    // entry 1 at 30. Checking the free-list head first proves that this arithmetic fits before the
    // cases reuse secondEntry.
    std::string firstEntry = original.substr(original.find("xref\n0 12\n") + 10, 20);
    ASSERT_EQ(firstEntry, "0000000000 65535 f \n");
    std::string secondEntry = original.substr(original.find("xref\n0 12\n") + 30, 20);
    struct Case {
        const char* name;
        std::function<std::string(std::string)> edit;
        std::vector<PdfPageSize> sizes;
        const char* code;
    };
    const std::vector<PdfPageSize> two = {{100, 100}, {100, 100}};
    // The first 18 bytes of an entry reach through its letter n. These pads bring the line to 63
    // and 64 bytes without the line feed, one on each side of the limit for a table line.
    const std::string pad63(63 - 18, ' ');
    const std::string pad64(64 - 18, ' ');
    // Edits inside objects keep the length, so the table's offsets stay true and the edited detail
    // is what decides the result. For example, the contents array gains two brackets and gives up
    // two spaces. Edits that change the length sit after the start of the table, so the objects
    // and the table itself stay where they were.
    std::vector<Case> cases = {
        {"as written", [](std::string s) { return s; }, two, "none"},
        {"one size too few",
         [](std::string s) { return s; },
         {{100, 100}},
         "PDF_CONTROLLED_STRUCTURE"},
        {"one size too many",
         [](std::string s) { return s; },
         {{1, 1}, {2, 2}, {3, 3}},
         "PDF_CONTROLLED_STRUCTURE"},
        {"no sizes", [](std::string s) { return s; }, {}, "OUTPUT_LIMIT"},
        {"empty file", [](std::string) { return std::string(); }, two, "OUTPUT_LIMIT"},
        {"contents array",
         [](std::string s) { return Replaced(s, "/Contents 4 0 R\n   ", "/Contents [4 0 R]\n "); },
         two, "PDF_CONTROLLED_PAGE_STRUCTURE"},
        {"box not at the origin",
         [](std::string s) { return Replaced(s, "/MediaBox [ 0 0 200", "/MediaBox [ 1 0 200"); },
         two, "PDF_CONTROLLED_PAGE_STRUCTURE"},
        {"box height not a number",
         [](std::string s) { return Replaced(s, "200 100 ]", "200 1.0.]"); }, two,
         "PDF_CONTROLLED_PAGE_STRUCTURE"},
        {"generation 1", [](std::string s) { return Replaced(s, "\n3 0 obj\n", "\n3 1 obj\n"); },
         two, "PDF_CONTROLLED_STRUCTURE"},
        {"no %%EOF", [](std::string s) { return s.substr(0, s.size() - 6); }, two,
         "PDF_CONTROLLED_STRUCTURE"},
        {"white space after %%EOF", [](std::string s) { return s + "\r\n  \n"; }, two, "none"},
        {"startxref past the end",
         [](std::string s) { return Replaced(s, "startxref\n", "startxref\n9"); }, two,
         "PDF_CONTROLLED_STRUCTURE"},
        {"startxref beyond 64 bits",
         [](std::string s) {
             // The twenty nines exceed the largest unsigned 64-bit value, about 1.8e19, even
             // before the file's own digits that follow them. The number must be refused, not
             // wrapped round to a plausible offset.
             return Replaced(s, "startxref\n", "startxref\n99999999999999999999");
         },
         two, "PDF_CONTROLLED_STRUCTURE"},
        {"startxref not at xref",
         [](std::string s) { return Replaced(s, "\nxref\n", "\nxreff\n"); }, two,
         "PDF_CONTROLLED_STRUCTURE"},
        {"no /Size", [](std::string s) { return Replaced(s, "/Size 12", "/Siez 12"); }, two,
         "PDF_CONTROLLED_STRUCTURE"},
        {"/Size over a million",
         [](std::string s) { return Replaced(s, "/Size 12", "/Size 1000001"); }, two,
         "OPERATION_STAGING_CAP"},
        {"/Size beyond 64 bits",
         [](std::string s) { return Replaced(s, "/Size 12", "/Size 99999999999999999999"); }, two,
         "OPERATION_STAGING_CAP"},
        {"subsection past /Size", [](std::string s) { return Replaced(s, "/Size 12", "/Size 11"); },
         two, "PDF_CONTROLLED_STRUCTURE"},
        {"bad subsection header",
         [](std::string s) { return Replaced(s, "xref\n0 12\n", "xref\n0  12\n"); }, two,
         "PDF_CONTROLLED_STRUCTURE"},
        {"entry of 63 bytes",
         [&](std::string s) {
             return Replaced(s, secondEntry, secondEntry.substr(0, 18) + pad63 + "\n");
         },
         two, "none"},
        {"entry of 64 bytes",
         [&](std::string s) {
             return Replaced(s, secondEntry, secondEntry.substr(0, 18) + pad64 + "\n");
         },
         two, "PDF_CONTROLLED_STRUCTURE"},
        {"entries ending in CR LF",
         [](std::string s) {
             // The first "xref\n" is the table's own keyword, as the one in "startxref" comes
             // later. Each replacement swaps two bytes for two, so entries stay 20 bytes long and
             // the bound in to remains correct.
             size_t from = s.find("xref\n");
             size_t to = s.find("trailer");
             for (size_t at = s.find(" \n", from); at < to; at = s.find(" \n", at)) {
                 s.replace(at, 2, "\r\n");
             }
             return s;
         },
         two, "none"},
        {"entry not shaped",
         [&](std::string s) { return Replaced(s, secondEntry, "000000015 000000 n \n"); }, two,
         "PDF_CONTROLLED_STRUCTURE"},
        {"in-use entry at startxref",
         [&](std::string s) {
             // Takes the table's own offset from the end of the file and pads it with zeros to ten
             // digits, then puts it in place of the offset of entry 1. The entry is well formed,
             // so the refusal comes from where it points: an object has to start before the table.
             std::string xref = s.substr(s.rfind("startxref\n") + 10);
             xref = xref.substr(0, xref.find('\n'));
             std::string at = std::string(10 - xref.size(), '0') + xref;
             return Replaced(s, secondEntry, at + secondEntry.substr(10));
         },
         two, "PDF_CONTROLLED_STRUCTURE"},
    };
    for (const Case& c : cases) {
        auto file = dir / "edited.pdf";
        // The edit gets its own copy of the bytes and the file is rewritten each time, so no case
        // sees the update of the one before.
        WriteFile(file, c.edit(original));
        EXPECT_EQ(ErrorCode([&] { AppendTo(file, c.sizes); }), c.code) << c.name;
        if (std::string(c.code) == "none") {
            ExpectQpdfClean(file);
        }
    }
}

TEST_F(CairoTwoPages, PageTreeTakenForAPageMakesOneObjectTooMany) {
    // A Pages object retyped as "/Type /Page " and carrying no box is a page without a box.
    std::string edited = Replaced(original, "/Type /Pages", "/Type /Page ");
    WriteFile(file, edited);
    // Three sizes match the two real pages plus the retyped object. The count therefore agrees,
    // and the error is the one for a bad page; a wrong count would give PDF_CONTROLLED_STRUCTURE.
    EXPECT_EQ(ErrorCode([&] {
                  AppendTo(file, {{1, 1}, {1, 1}, {1, 1}});
              }),
              "PDF_CONTROLLED_PAGE_STRUCTURE");
}

// A stream object is never read as a page, whatever its dictionary says: here the first
// content stream claims "/Type /Page" (same length, so every offset holds) and has no box.
TEST_F(CairoTwoPages, AStreamObjectIsNeverTakenForAPage) {
    // "/Type /Page " takes the 12 bytes of the line break, the indent and "/Filter ".
    const std::string from = "4 0 obj\n<< /Length 5 0 R\n   /Filter /FlateDecode\n>>\nstream";
    const std::string to = "4 0 obj\n<< /Length 5 0 R/Type /Page /FlateDecode\n>>\nstream";
    ASSERT_EQ(from.size(), to.size());
    WriteFile(file, Replaced(original, from, to));
    // Two sizes are enough, which shows that the stream was not counted as a third page.
    EXPECT_EQ(ErrorCode([&] { AppendTo(file, {{100, 100}, {50, 50}}); }), "none");
    const std::string update = ReadFile(file).substr(original.size());
    EXPECT_EQ(update.find("\n4 0 obj"), std::string::npos);
    EXPECT_NE(update.find("\n2 0 obj\n"), std::string::npos);
    // This searches the raw update, where the array has no inner spaces. The spaced form expected
    // from PageObject is qpdf's own formatting.
    EXPECT_NE(update.find("/MediaBox [0 0 50 50]"), std::string::npos) << update;
}

TEST_F(CairoTwoPages, CancellationStopsBeforeAnyObjectIsRead) {
    // The stop is requested before Append starts, so the outcome does not depend on timing.
    std::stop_source source;
    source.request_stop();
    EXPECT_THROW(AppendTo(file, {{1, 1}, {1, 1}}, source.get_token()), PdfCancelled);
    // Only the separating line feed was written.
    EXPECT_EQ(ReadFile(file), original + "\n");
}

TEST_F(CairoTwoPages, NonFiniteSizeIsAProgrammingFault) {
    EXPECT_THROW(AppendTo(file, {{1, 1}, {1, std::numeric_limits<double>::infinity()}}),
                 std::invalid_argument);
    // The bad value is in the second size, yet not even the separating line feed is there: all
    // sizes must be checked before the first write.
    EXPECT_EQ(ReadFile(file), original);
}

// An earlier update in the tail: the trailer that belongs to the final startxref is the one
// read, so the /Size and /Prev of the newest section are used.
TEST_F(CairoTwoPages, TheLastTrailerInTheTailIsRead) {
    AppendTo(file, {{kA4Width, kA4Height}, {200, 100}});
    // A second update is refused because the page now holds a contents array; the reason
    // must be the page, not a table beyond an old /Size.
    EXPECT_EQ(ErrorCode([&] {
                  AppendTo(file, {{1, 1}, {1, 1}});
              }),
              "PDF_CONTROLLED_PAGE_STRUCTURE");
}

// The file may grow to exactly 64 MiB and not a byte beyond.
TEST_F(CairoTwoPages, UpdateMayEndExactlyAtTheOutputCap) {
    auto padded = [&](size_t total) { return pdftest::PaddedBeforeXref(original, total); };
    // The update holds /Prev and startxref as plain decimals, so its length depends on their digit
    // count. At 60,000,000 bytes and near the cap of 67,108,864 both have eight digits, so the
    // growth measured here also holds there.
    const size_t probe = 60'000'000;
    WriteFile(file, padded(probe));
    AppendTo(file, {{1, 1}, {1, 1}});
    const size_t growth = std::filesystem::file_size(file) - probe;

    const size_t cap = static_cast<size_t>(ControlledPdfFile::kMaxFileBytes);
    WriteFile(file, padded(cap - growth));
    ASSERT_EQ(std::filesystem::file_size(file), cap - growth);
    EXPECT_EQ(ErrorCode([&] { AppendTo(file, {{1, 1}, {1, 1}}); }), "none");
    EXPECT_EQ(std::filesystem::file_size(file), cap);

    WriteFile(file, padded(cap - growth + 1));
    EXPECT_EQ(ErrorCode([&] { AppendTo(file, {{1, 1}, {1, 1}}); }), "OUTPUT_LIMIT");
    // A refused update may leave part of its bytes behind, so the test asks for no more than that
    // the cap holds.
    EXPECT_LE(std::filesystem::file_size(file), cap);

    WriteFile(file, padded(cap + 1));
    EXPECT_EQ(ErrorCode([&] { AppendTo(file, {{1, 1}, {1, 1}}); }), "OUTPUT_LIMIT");
    // A file already over the cap must be refused before anything is written, the line feed
    // included.
    EXPECT_EQ(std::filesystem::file_size(file), cap + 1);
}

TEST(ControlledPdfFile, LineStopsAtTheLimitAndDropsCarriageReturns) {
    int fd = ::memfd_create("lines", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string text = "xref\r\r\n" + std::string(63, 'a') + "\n" + std::string(64, 'b') + "\nlast";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // The write left the descriptor's position at the end, so it is the offset given to the Reader
    // that decides where reading starts.
    ControlledPdfFile::Reader reader(fd, 0);
    EXPECT_EQ(ControlledPdfFile::Line(reader, 1024), "xref");
    // With a limit of 64 a line may hold 63 bytes before its line feed; the next line, with 64, is
    // refused.
    EXPECT_EQ(ControlledPdfFile::Line(reader, 64), std::string(63, 'a'));
    EXPECT_EQ(ErrorCode([&] { ControlledPdfFile::Line(reader, 64); }), "PDF_CONTROLLED_STRUCTURE");
    ControlledPdfFile::Reader atEnd(fd, static_cast<int64_t>(text.size()) - 4);
    // The end of the file closes a line just as a line feed does. A further call returns an empty
    // string instead of failing, so callers can't take an empty result as an error.
    EXPECT_EQ(ControlledPdfFile::Line(atEnd, 1024), "last");
    EXPECT_EQ(ControlledPdfFile::Line(atEnd, 1024), "");
    ::close(fd);
}

TEST(ControlledPdfFile, DecimalHasNineDecimalsAtMostAndNoTrailingZeros) {
    struct Case {
        double value;
        const char* text;
    };
    // The values cover rounding at the ninth decimal and its effects: 9.9999999996 carries into
    // the whole part and gives 10, and -0.0000000004 rounds to zero and must lose its sign. 1e20
    // is beyond 64-bit integers and must still be written in full, since PDF numbers have no
    // exponent form.
    for (const Case& c : std::vector<Case>{
             {kA4Width, "595.275590551"},
             {kA4Height, "841.88976378"},
             {kA4Height - 841.89, "-0.00023622"},
             {0.0, "0"},
             {-0.0, "0"},
             {-0.0000000004, "0"},
             {0.0000000005, "0.000000001"},
             {2.0000000005, "2.000000001"},
             {9.9999999996, "10"},
             {-9.9999999996, "-10"},
             {150.5, "150.5"},
             {123, "123"},
             {1e20, "100000000000000000000"},
             {0.1 + 0.2, "0.3"},
         }) {
        EXPECT_EQ(ControlledPdfFile::Decimal(c.value), c.text) << c.value;
    }
    EXPECT_THROW(ControlledPdfFile::Decimal(std::nan("")), std::invalid_argument);
}

}  // namespace
}  // namespace daduz
