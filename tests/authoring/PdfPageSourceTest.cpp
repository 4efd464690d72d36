#include "authoring/PdfPageSource.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/base/Base64.h"
#include "core/base/Errors.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kPdfChangedText = "PDF изменился во время выбора страницы";

namespace fs = std::filesystem;

class PdfPageSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "daduz-pdfsource-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/pdf/a4.pdf", dir_ / "a4.pdf");
    }
    void TearDown() override { fs::remove_all(dir_); }

    Paths::Selection File() const {
        return Paths::Selection::Make((dir_ / "a4.pdf").string(), false);
    }

    fs::path dir_;
};

std::string Failure(const std::function<void()>& action) {
    try {
        action();
    } catch (const PraloError& error) {
        return error.Code();
    } catch (const InvalidDataError& error) {
        return error.what();
    }
    return "none";
}

// The page drawn for the document is checked without a second decode and stores exactly the
// PNG drawn; a picture that is not the one its pixels were kept with (here cut short) is
// decoded in full and refused; a file changed after it was read is refused before either.
TEST_F(PdfPageSourceTest, AConfirmedPageIsTheDrawnFileAndAnyOtherIsCheckedInFull) {
    const PdfPageSource source = PdfPageSource::Of(File());
    const PdfPages::PageImage page = PdfPages::RenderPicture(source.Bytes, 1, 512).get();
    const CheckedPicture picture = source.Confirm(File(), page);
    EXPECT_EQ(picture.Width(), page.Width);
    EXPECT_EQ(picture.Height(), page.Height);
    EXPECT_EQ(picture.Mime(), "image/png");
    EXPECT_EQ(*Base64::Decode(*picture.Base64()), *page.Png);

    PdfPages::PageImage cut = page;
    cut.Png = std::make_shared<const std::vector<uint8_t>>(page.Png->begin(), page.Png->end() - 30);
    EXPECT_EQ(Failure([&] { source.Confirm(File(), cut); }), "IMAGE_FORMAT");

    const PdfPages::PageImage plain = PdfPages::RenderBytes(source.Bytes, 1, 512).get();
    EXPECT_EQ(*Base64::Decode(*source.Confirm(File(), plain).Base64()), *page.Png);

    std::ofstream(dir_ / "a4.pdf", std::ios::app) << "\n% changed\n";
    EXPECT_EQ(Failure([&] { source.Confirm(File(), page); }), kPdfChangedText);
}

}  // namespace
}  // namespace daduz
