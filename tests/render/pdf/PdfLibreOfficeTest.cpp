// A PDF made by another producer (LibreOffice Writer: its own object layout, embedded
// subset fonts, Cyrillic text) read as pages and drawn like poppler's own tool draws it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "core/storage/Paths.h"
#include "render/PdfTestTools.h"
#include "render/pdf/PopplerPdfPages.h"

namespace daduz {
namespace {

const std::string kFile = std::string(DADUZ_TEST_DATA) + "/pdf/libreoffice/labels-150x100.pdf";

TEST(PdfFromLibreOffice, PagesAreDescribedAndDrawnAsPopplerDrawsThem) {
    const auto selection = Paths::Selection::Make(kFile, false);
    const PopplerPdfPages::PageInfo info = PopplerPdfPages::Inspect(selection, 2);
    EXPECT_EQ(info.Count, 3);
    EXPECT_EQ(info.Page, 2);
    // Writer keeps page sizes in hundredths of a millimetre.
    EXPECT_NEAR(info.WidthPt, 150 / 25.4 * 72, 0.05);
    EXPECT_NEAR(info.HeightPt, 100 / 25.4 * 72, 0.05);
    EXPECT_EQ(info.Rotation, 0);

    const PopplerPdfPages::PageImage image = PopplerPdfPages::Render(selection, 2, 600);
    ASSERT_EQ(image.Width, 600);
    ASSERT_EQ(image.Height, 400);
    const pdftest::Rgba ours = pdftest::ReadPng(image.Png->data(), image.Png->size());

    const pdftest::TempDir dir;
    const auto prefix = dir.Path() / "ref";
    ASSERT_EQ(pdftest::Shell("pdftoppm -gray -f 2 -l 2 -scale-to 600 -singlefile " +
                             pdftest::Quote(kFile) + " " + pdftest::Quote(prefix))
                  .status,
              0);
    const pdftest::Gray ref = pdftest::ReadPgm(prefix.string() + ".pgm");
    ASSERT_EQ(ref.width, 600);
    ASSERT_EQ(ref.height, 400);

    // Our picture is transparent where the page is empty: lay it on white, compare in grey.
    long ink = 0;
    double difference = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 600; ++x) {
            const unsigned char* p = ours.At(x, y);
            const double a = p[3] / 255.0;
            const double grey = (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) * a + 255 * (1 - a);
            difference += std::abs(grey - ref.At(x, y));
            ink += p[3] > 128 ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 2000) << "the text of page 2 is drawn";
    EXPECT_LT(difference / (600.0 * 400.0), 3.0) << "mean grey difference against pdftoppm";
}

}  // namespace
}  // namespace daduz
