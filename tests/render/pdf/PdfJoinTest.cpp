/*
 * Draws small PDFs with cairo, feeds them as strings to a PdfJoin that writes into a capped stream
 * over a temporary file, and has qpdf, pdftotext and pdfinfo judge the result from outside. A run
 * has a fixed order: Add per part, Finish, then JoinedFile::Close, which flushes the stream before
 * a tool opens the path. Refused parts are mostly made by editing the text of one good part, and
 * the stream's length shows whether such a part left bytes behind.
 */
#include "render/pdf/PdfJoin.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/base/Errors.h"
#include "render/PdfTestTools.h"
#include "render/pdf/PdfCappedStream.h"

namespace daduz {
namespace {

using pdftest::Box;
using pdftest::CairoPage;
using pdftest::Quote;
using pdftest::ReadFile;
using pdftest::Shell;
using pdftest::TempDir;

// A page with `text` in cairo's own font and a box, so a part carries a font, its widths,
// its descriptor and its file as objects that refer to each other.
CairoPage Page(double width, const std::string& text) {
    // The text is captured by value because the drawing runs later, inside WriteCairoPdf, after
    // this function has returned. The height is fixed at 200, which the size check on the joined
    // pages relies on.
    return {width, 200, [text](cairo_t* cr) {
                Box(10, 10, 30, 20)(cr);
                cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                                       CAIRO_FONT_WEIGHT_NORMAL);
                cairo_set_font_size(cr, 14);
                cairo_move_to(cr, 10, 80);
                cairo_show_text(cr, text.c_str());
            }};
}

std::string Part(const TempDir& dir, const std::string& name, const std::vector<CairoPage>& pages) {
    const auto path = dir / name;
    pdftest::WriteCairoPdf(path, pages);
    return ReadFile(path);
}

class JoinedFile {
  public:
    explicit JoinedFile(const TempDir& dir)
        : path_(dir / "joined.pdf"), fd_(::open(path_.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0600)),
          stream_(fd_) {}
    ~JoinedFile() { ::close(fd_); }
    PdfCappedStream& Stream() { return stream_; }
    const std::filesystem::path& Close() {
        stream_.Flush();
        return path_;
    }

  private:
    // Declaration order is initialisation order: the descriptor is opened from path_ and the
    // stream is built on fd_, so these three cannot be reordered.
    std::filesystem::path path_;
    int fd_;
    PdfCappedStream stream_;
};

// Parts joined in order are one valid document of all their pages, each part's text on
// its own pages, each page its own box, the first part's information kept.
TEST(PdfJoin, PartsBecomeOneDocumentInTheirOrder) {
    TempDir dir;
    const std::vector<std::string> parts = {
        Part(dir, "a.pdf", {Page(100, "alpha one"), Page(110, "alpha two")}),
        Part(dir, "b.pdf", {Page(120, "beta one")}),
        Part(dir, "c.pdf", {Page(130, "gamma one"), Page(140, "gamma two"), Page(150, "gamma three")}),
    };
    JoinedFile file(dir);
    PdfJoin join(file.Stream());
    std::vector<int32_t> counts;
    for (const std::string& part : parts) counts.push_back(join.Add(part));
    join.Finish();
    const auto& path = file.Close();
    EXPECT_EQ(counts, (std::vector<int32_t>{2, 1, 3}));
    EXPECT_EQ(join.Pages(), 6);
    EXPECT_EQ(Shell("qpdf --check " + Quote(path)).status, 0) << Shell("qpdf --check " + Quote(path)).output;
    const std::vector<std::string> texts = {"alpha one", "alpha two", "beta one", "gamma one", "gamma two", "gamma three"};
    // The widths rise by 10 per page across the borders between parts, so the index alone gives
    // the expected size: i = 3 is the first page of the third part, 100 + 30 = 130 wide.
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string page = "-f " + n + " -l " + n + " ";
        EXPECT_EQ(Shell("pdftotext " + page + Quote(path) + " -").output, texts[i] + "\n\n\f") << n;
        EXPECT_NE(Shell("pdfinfo " + page + Quote(path)).output.find(std::to_string(100 + 10 * i) + " x 200 pts"),
                  std::string::npos)
            << n;
    }
    EXPECT_NE(Shell("pdfinfo " + Quote(path)).output.find("Producer:        cairo"), std::string::npos);
}

// A part the join cannot read as that writer lays it out is refused before any of its
// bytes are written, and the parts before it still make a whole document.
TEST(PdfJoin, APartItCannotReadIsRefusedWhole) {
    TempDir dir;
    const std::string good = Part(dir, "good.pdf", {Page(100, "kept")});
    // Edits the first match in a copy of the good part. A pattern that is not found fails the
    // test, because the case would otherwise feed in an intact part.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    struct Case {
        const char* name;
        std::string part;
    };
    const Case cases[] = {
        {"not a PDF", "hello"},
        {"empty", ""},
        {"no startxref", replaced("startxref", "startxrex")},
        {"cut short", good.substr(0, good.size() / 2)},
        {"a catalog with more than its pages", replaced("/Type /Catalog", "/Type /Catalog /Outlines 1 0 R")},
        {"a tree of trees", replaced("/Type /Pages", "/Type /Pages /Parent 1 0 R")},
        {"a page count that lies", replaced("/Count 1", "/Count 2")},
        {"a reference to nothing", replaced("/Contents ", "/Contents 999 0 R /Old ")},
        {"a table entry off its object", replaced("0000000015 00000 n", "0000000016 00000 n")},
    };
    for (const Case& c : cases) {
        JoinedFile file(dir);
        PdfJoin join(file.Stream());
        join.Add(good);
        // Taken after the good part is in, so an equal length after the failed Add means that not
        // a byte of the refused part reached the stream.
        const int64_t before = file.Stream().Length();
        try {
            join.Add(c.part);
            ADD_FAILURE() << c.name << ": joined";
        } catch (const PraloError& e) {
            EXPECT_EQ(e.Code(), "PDF_CONTROLLED_STRUCTURE") << c.name;
        }
        EXPECT_EQ(file.Stream().Length(), before) << c.name;
        // The same join is finished after the refusal, so a failed Add must leave it as it was
        // after the good part: one page counted and a document qpdf accepts.
        join.Finish();
        const auto& path = file.Close();
        EXPECT_EQ(Shell("qpdf --check " + Quote(path)).status, 0) << c.name;
        EXPECT_EQ(join.Pages(), 1) << c.name;
    }
    JoinedFile none(dir);
    // Finishing with no part added is an error, not an empty document.
    PdfJoin empty(none.Stream());
    EXPECT_THROW(empty.Finish(), PraloError);
}

}  // namespace
}  // namespace daduz
